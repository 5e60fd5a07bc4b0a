// The board file: defaults that depend on the board, and the two tuner
// module bays' reset, bus switch and input selection pins.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "QVPlatform.h"
#include "halyard/board/board.h"
#include "sysinit.h"
#include "halyard/board/gpio.h"
#include "tuner_module_fixture.h"

namespace {

using namespace tuner_testing;
namespace gpio = halyard::board::gpio;
using Drives = std::vector<gpio::PinDrive>;

// Every test here starts with no bay active and an empty record of pin drives, so the drives it
// compares are those of its own calls.
class ModuleBaysTest : public TunerModuleTest {
 protected:
  void SetUp() override {
    TunerModuleTest::SetUp();
    // The active bay is a global that an earlier test may have left at 1 or 2; disconnecting sets
    // it back to 255. Printed swallows the message this prints.
    Printed([] { RavelinG9_PVR_NIM_Disconnect(); });
    gpio::ClearPinDrives();
  }
};

TEST_F(ModuleBaysTest, BoardDefaults) {
  QVVideoDisplay* display = Ravelin_DefaultQVVideoDisplay();
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(display->standard, static_cast<std::uint32_t>(AllFormatsDisplay));
  // The number is pinned as well as the name, so renumbering the enumeration fails here even
  // though the line above would still pass.
  EXPECT_EQ(display->standard, 7407u);
  EXPECT_EQ(Ravelin_DefaultForce(), ForcePCMonitor);
  EXPECT_EQ(Ravelin_DefaultQVAuxVideoSetting(), showAuxVideoAndGraphicsWide);
  EXPECT_EQ(Ravelin_DefaultbackgroundColor(), 0x108080u);
  EXPECT_STREQ(Ravelin_getRootDir(), "/udma/");

  // The timing is checked against the display units, which need the library.
  DetailedVideoTiming* timing = reinterpret_cast<DetailedVideoTiming*>(1);
  // timing starts as a non-null dummy pointer, so the null seen below must have come from the
  // call. The dummy is never dereferenced.
  std::string out = Printed([&] { timing = Ravelin_DefaultQVDetailedVideoTiming(); });
  EXPECT_EQ(timing, nullptr);
  EXPECT_NE(out.find("GetStandardSupportedVideoTiming returned generalError\n"), std::string::npos);

  Ravelin_Init();
  DetailedVideoTiming* expected = nullptr;
  // The same format is asked of the library directly. The board's default must then be that very
  // entry, which is why the pointers are compared and not only the fields.
  ASSERT_EQ(GetStandardSupportedVideoTiming(FORMAT_1920_1080_30x_I_16x9, display, &expected), noError);
  out = Printed([&] { timing = Ravelin_DefaultQVDetailedVideoTiming(); });
  EXPECT_EQ(out, "");
  ASSERT_NE(timing, nullptr);
  EXPECT_EQ(timing, expected);
  EXPECT_EQ(timing->horizontalActivePixels, 1920);
  EXPECT_EQ(timing->verticalActiveLines, 1080);
  EXPECT_FALSE(timing->progressive);
  Ravelin_Terminate();
}

TEST_F(ModuleBaysTest, ResetSequencesDriveTheBayPinsInOrder) {
  struct Case {
    std::function<int()> reset;
    std::string message;
    std::uint32_t reset_pin, a, b, c;
  };
  const Case cases[] = {
      {RavelinG9_PVR_NIM_ModuleResetBay1, "PVR NIM: Resetting PVR NIM in Bay #1.\n", 30, 31, 32, 33},
      {RavelinG9_PVR_NIM_ModuleResetBay2, "PVR NIM: Resetting PVR NIM in Bay #2.\n", 3, 4, 5, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    gpio::ClearPinDrives();
    int rc = -1;
    EXPECT_EQ(Printed([&] { rc = c.reset(); }), c.message);
    EXPECT_EQ(rc, 0);
    // Twelve drives in a fixed order: reset low, the three other pins low, high and low again,
    // reset high, then the last pin low once more. For bay 1 that is 30 low; 31, 32, 33 low, high,
    // low; 30 high; 33 low.
    const Drives expected = {{c.reset_pin, 0}, {c.a, 0}, {c.b, 0}, {c.c, 0}, {c.a, 1}, {c.b, 1},
                             {c.c, 1},         {c.a, 0}, {c.b, 0}, {c.c, 0}, {c.reset_pin, 1},
                             {c.c, 0}};
    EXPECT_EQ(gpio::PinDrives(), expected);
    EXPECT_EQ(gpio::Pin(c.reset_pin).latch, 1);
    EXPECT_EQ(gpio::Pin(c.a).latch, 0);
  }
  EXPECT_EQ(ravelinActiveNIMBay, 255);  // a reset connects nothing
}

TEST_F(ModuleBaysTest, ConnectSwitchesOneBayAndDisconnectTouchesNoPin) {
  struct Case {
    std::function<int()> connect;
    std::string message;
    int result;
    std::uint32_t bus_switch;
  };
  const Case cases[] = {
      {RavelinG9_PVR_NIM_ConnectNIMBay1, "PVR NIM: Connecting I2C/SPI buses for NIM Bay1.\n", 1, 31},
      {RavelinG9_PVR_NIM_ConnectNIMBay2, "PVR NIM: Connecting I2C/SPI buses for NIM Bay2.\n", 2, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    gpio::ClearPinDrives();
    // Zero is neither bay's result, so a connect that returned nothing useful would show.
    int rc = 0;
    EXPECT_EQ(Printed([&] { rc = c.connect(); }), c.message);
    EXPECT_EQ(rc, c.result);
    EXPECT_EQ(ravelinActiveNIMBay, c.result);
    // Connecting drives one pin only, the first one after the reset pin in the sequence above: 31
    // for bay 1, 4 for bay 2.
    EXPECT_EQ(gpio::PinDrives(), (Drives{{c.bus_switch, 1}}));

    gpio::ClearPinDrives();
    EXPECT_EQ(Printed([&] { rc = RavelinG9_PVR_NIM_Disconnect(); }),
              "PVR NIM: Disconnecting I2C/SPI buses for NIM Bays.\n");
    EXPECT_EQ(rc, 255);
    EXPECT_EQ(ravelinActiveNIMBay, 255);
    EXPECT_TRUE(gpio::PinDrives().empty());
    // Disconnecting changes the active bay variable and nothing on the board. The switch pin goes
    // low again only when a reset sequence drives it.
    EXPECT_EQ(gpio::Pin(c.bus_switch).latch, 1);  // left as it was
  }
}

TEST_F(ModuleBaysTest, InputSelectionDrivesTheActiveBaysSelectPins) {
  struct Case {
    const char* name;
    void (*select)();
    int first, second;
    bool second_first;
  };
  // The two numbers are the levels of the bay's first and second select pin, and the flag says
  // that the second is driven first. Where one pin ends high, the other is driven low before it:
  // aux lowers the second pin, then raises the first. The two are therefore not high together
  // during a change.
  const Case cases[] = {
      {"aux", RavelinG9_PVR_NIM_PVR_SDSelectAuxIn, 1, 0, true},
      {"s-video", RavelinG9_PVR_NIM_PVR_SDSelectSVideoIn, 0, 0, false},
      {"yuv", RavelinG9_PVR_NIM_PVR_SDSelectYUVIn, 0, 0, false},
      {"tuner", RavelinG9_PVR_NIM_PVR_SDSelectTunerIn, 0, 1, false},
  };
  const std::pair<std::function<int()>, std::pair<std::uint32_t, std::uint32_t>> bays[] = {
      {RavelinG9_PVR_NIM_ConnectNIMBay1, {32, 33}},
      {RavelinG9_PVR_NIM_ConnectNIMBay2, {5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous round left bay 2 connected, so the bay has to be dropped before the refusal
    // without an active bay can be tested.
    Printed([] { RavelinG9_PVR_NIM_Disconnect(); });
    gpio::ClearPinDrives();
    EXPECT_EQ(Printed(c.select), "PVR NIM: No NIM Bay is active\n");
    EXPECT_TRUE(gpio::PinDrives().empty());
    for (const auto& [connect, pins] : bays) {
      Printed([&] { connect(); });
      // Connecting drives the bus switch pin, which must not count among the selection's drives.
      gpio::ClearPinDrives();
      EXPECT_EQ(Printed(c.select), "");
      gpio::PinDrive first{pins.first, static_cast<std::uint32_t>(c.first)};
      gpio::PinDrive second{pins.second, static_cast<std::uint32_t>(c.second)};
      // For aux in bay 2 this gives pin 6 low, then pin 5 high; for the tuner input it gives 5
      // low, then 6 high.
      const Drives expected = c.second_first ? Drives{second, first} : Drives{first, second};
      EXPECT_EQ(gpio::PinDrives(), expected);
    }
  }
}

TEST_F(ModuleBaysTest, PinCallsFailWithoutTheGpioNode) {
  halyard::board::ClearFaults();
  // Setting a pin high and setting it low are separate requests to the node, so each can be made
  // to fail alone. This one fails the high drives in the middle of the sequence.
  ASSERT_EQ(halyard::board::InjectFault(gpio::kNode, gpio::kSetPin, EIO, 100), 0);
  int rc = 0;
  Printed([&] { rc = RavelinG9_PVR_NIM_ModuleResetBay1(); });
  EXPECT_EQ(rc, 0);  // the last call is a reset, which still goes
  // The sequence ends by driving a pin low, and its return value is that last call's result.
  // Earlier failures do not show in it, so -1 appears only once the low request fails too.
  ASSERT_EQ(halyard::board::InjectFault(gpio::kNode, gpio::kResetPin, EIO, 100), 0);
  Printed([&] { rc = RavelinG9_PVR_NIM_ModuleResetBay2(); });
  EXPECT_EQ(rc, -1);
  halyard::board::ClearFaults();
}

}  // namespace
