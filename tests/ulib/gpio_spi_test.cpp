// The GPIO and SPI front ends against the simulated drivers, the SDI
// board's FPGA on slave 0 included.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "gpio_library.h"
#include "halyard/board/board.h"
#include "halyard/board/gpio.h"
#include "halyard/board/sdi.h"
#include "halyard/board/spi.h"
#include "halyard/testing/board_fixture.h"
#include "spi_library.h"

namespace board = halyard::board;
namespace gpio = halyard::board::gpio;
namespace sdi = halyard::board::sdi;
namespace spi = halyard::board::spi;

namespace {

// Each test starts as a fresh process would: no node open yet.
class FrontEndTest : public halyard::testing::BoardTest {
 protected:
  void SetUp() override {
    ForgetNodes();
    BoardTest::SetUp();
  }
  void TearDown() override {
    ForgetNodes();
    BoardTest::TearDown();
  }
  static void ForgetNodes() {
    if (gpioFd >= 0) board::Close(gpioFd);
    gpioFd = -1;
    SpiTerminate();
  }
  // The SPI set-up every user of the bus makes.
  static void SetUpMaster() {
    ASSERT_EQ(SPIInit(), 0);
    ASSERT_EQ(SPIInitMaster(0, 0, 0, 8, 500), 0);
  }
};

// --- GPIO ------------------------------------------------------------------

TEST_F(FrontEndTest, OutputPinsDriveTheLineAndReadBack) {
  const std::uint32_t pins[] = {0, 4, 5, 30, 63};
  for (std::uint32_t pin : pins) {
    SCOPED_TRACE(pin);
    ASSERT_EQ(qv_GPIOConfig(pin, 1), 0);
    EXPECT_EQ(qv_SetGPIO(pin), 0);
    EXPECT_EQ(gpio::Pin(pin).level, 1);
    EXPECT_EQ(qv_ReadGPIO(pin), 1);
    EXPECT_EQ(qv_ResetGPIO(pin), 0);
    EXPECT_EQ(gpio::Pin(pin).level, 0);
    EXPECT_EQ(qv_ReadGPIO(pin), 0);
    EXPECT_EQ(gpio::Pin(pin).direction, 1);
  }
}

TEST_F(FrontEndTest, InputPinReadsTheOutsideLevelNotItsLatch) {
  ASSERT_EQ(qv_GPIOConfig(12, 0), 0);
  EXPECT_EQ(qv_SetGPIO(12), 0);  // latched, but the pin does not drive
  EXPECT_EQ(qv_ReadGPIO(12), 0);
  ASSERT_EQ(gpio::SetInputLevel(12, 1), 0);
  EXPECT_EQ(qv_ReadGPIO(12), 1);
  ASSERT_EQ(gpio::SetInputLevel(12, 0), 0);
  EXPECT_EQ(qv_ReadGPIO(12), 0);
  // As an output it shows the latched level.
  ASSERT_EQ(qv_GPIOConfig(12, 1), 0);
  EXPECT_EQ(qv_ReadGPIO(12), 1);
}

TEST_F(FrontEndTest, PinOutsideTheBoardFails) {
  EXPECT_EQ(qv_SetGPIO(gpio::kPinCount), -1);
  EXPECT_EQ(qv_ReadGPIO(1000), -1);
  EXPECT_EQ(qv_GPIOConfig(64, 1), -1);
  EXPECT_EQ(qv_pinConfig(64, 1, 0), -1);
}

TEST_F(FrontEndTest, PinConfigurationIsCheckedBack) {
  EXPECT_EQ(qv_pinConfig(9, 2, 0), 0);
  EXPECT_EQ(qv_check_pinConfig(9, 2), 1);
  EXPECT_EQ(qv_check_pinConfig(9, 3), 0);
  EXPECT_EQ(qv_check_pinConfig(10, 2), 0);
}

TEST_F(FrontEndTest, MissingGpioNodeIsReportedAndRetried) {
  ASSERT_EQ(board::InjectFault(gpio::kNode, board::kFaultOpen, ENOENT, 1), 0);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(qv_ReadGPIO(3), -1);
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "GPIO open : No such file or directory\n");
  EXPECT_LT(gpioFd, 0);
  // The next call opens the node again.
  EXPECT_EQ(qv_ReadGPIO(3), 0);
  EXPECT_GE(gpioFd, 0);
}

TEST_F(FrontEndTest, GpioNodeOfAnUnloadedBoard) {
  ASSERT_EQ(board::Unload(), 0);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(qv_SetGPIO(3), -1);
  EXPECT_EQ(qv_SetGPIO(3), -1);
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "GPIO open : No such file or directory\nGPIO open : No such file or directory\n");
  ASSERT_EQ(board::Load(), 0);
  EXPECT_EQ(qv_SetGPIO(3), 0);
}

TEST_F(FrontEndTest, RefusedGpioRequestGivesMinusOne) {
  ASSERT_EQ(board::InjectFault(gpio::kNode, gpio::kSetPin, EIO, 1), 0);
  EXPECT_EQ(qv_SetGPIO(3), -1);
  EXPECT_EQ(qv_SetGPIO(3), 0);
}

TEST_F(FrontEndTest, WatchdogsAndResetReachTheBoard) {
  EXPECT_EQ(QV3SIOWDStart(500, 1, 2, 3), 0);
  // A timer that was never started cannot be reloaded.
  EXPECT_EQ(QV3_EPC_wdTimer_Reload(0), -1);
  EXPECT_EQ(QV3_EPC_wdTimer_Start(250), 0);
  EXPECT_EQ(QV3_EPC_wdTimer_Reload(0), 0);
  EXPECT_EQ(QV3_EPC_wdTimer_Reload(0), 0);
  EXPECT_EQ(QV3Reset(7), 0);
  gpio::WatchdogView w = gpio::Watchdog();
  EXPECT_EQ(w.sio_starts, 1u);
  EXPECT_EQ(w.sio_timeout, 500u);
  EXPECT_EQ(w.epc_starts, 1u);
  EXPECT_EQ(w.epc_period, 250u);
  EXPECT_EQ(w.epc_reloads, 2u);
  EXPECT_EQ(w.resets, 1u);
  EXPECT_EQ(w.last_reset, 7u);
  ASSERT_EQ(board::InjectFault(gpio::kNode, gpio::kBoardReset, EIO, 1), 0);
  EXPECT_EQ(QV3Reset(1), -1);
  EXPECT_EQ(gpio::Watchdog().resets, 1u);
}

// --- SPI -------------------------------------------------------------------

TEST_F(FrontEndTest, RegisterWriteIsOneSelectPeriodOnTheBus) {
  SetUpMaster();
  sdi::ClearLogs();
  ASSERT_EQ(SPISelectSlave(0), 0);
  std::uint8_t bytes[] = {0x83, 0x5A};
  EXPECT_EQ(SPIWrite(0, bytes, 2), 0);
  EXPECT_EQ(SPIUnSelectSlave(0), 0);
  EXPECT_EQ(sdi::GetRegister(3), 0x5A);
  EXPECT_EQ(sdi::SpiLog(), "select 0\nwrite 0 0x83\nwrite 0 0x5a\nunselect 0\n");

  sdi::ClearLogs();
  ASSERT_EQ(SPISelectSlave(0), 0);
  std::uint8_t b = 0x03;
  EXPECT_EQ(SPIWrite(0, &b, 1), 0);
  EXPECT_EQ(SPIRead(0, &b, 1), 0);
  EXPECT_EQ(SPIUnSelectSlave(0), 0);
  EXPECT_EQ(b, 0x5A);
  EXPECT_EQ(sdi::SpiLog(), "select 0\nwrite 0 0x03\nread 0 0x5a\nunselect 0\n");
}

TEST_F(FrontEndTest, FpgaAddressStepsAndVersionIsReadOnly) {
  SetUpMaster();
  ASSERT_EQ(SPISelectSlave(0), 0);
  std::uint8_t w[] = {0x80, 0x77, 0x11, 0x22};  // from register 0: 0 ignores, 1, 2 take
  EXPECT_EQ(SPIWrite(0, w, sizeof w), 0);
  EXPECT_EQ(SPIUnSelectSlave(0), 0);
  EXPECT_EQ(sdi::GetRegister(0), sdi::kDefaultVersion);
  EXPECT_EQ(sdi::GetRegister(1), 0x11);
  EXPECT_EQ(sdi::GetRegister(2), 0x22);

  ASSERT_EQ(SPISelectSlave(0), 0);
  std::uint8_t r[3] = {0x00};
  EXPECT_EQ(SPIWrite(0, r, 1), 0);
  EXPECT_EQ(SPIRead(0, r, 3), 0);
  EXPECT_EQ(SPIUnSelectSlave(0), 0);
  EXPECT_EQ(r[0], sdi::kDefaultVersion);
  EXPECT_EQ(r[1], 0x11);
  EXPECT_EQ(r[2], 0x22);
}

TEST_F(FrontEndTest, DriverRefusalsComeBackAsOutputWords) {
  std::uint8_t b = 0;
  // Before the master is set up nothing can be selected or moved.
  ASSERT_EQ(SPIInit(), 0);
  EXPECT_EQ(SPISelectSlave(0), static_cast<int>(spi::kNotReady));
  ASSERT_EQ(SPIInitMaster(0, 0, 0, 8, 500), 0);
  EXPECT_EQ(SPIWrite(0, &b, 1), static_cast<int>(spi::kNotReady));  // slave 0 not selected
  ASSERT_EQ(SPISelectSlave(0), 0);
  static std::uint8_t big[spi::kMaxTransfer + 1];
  EXPECT_EQ(SPIWrite(0, big, sizeof big), static_cast<int>(spi::kBadLength));
  EXPECT_EQ(SPIRead(0, nullptr, 1), -1);  // EFAULT
  EXPECT_EQ(SPIUnSelectSlave(0), 0);
}

TEST_F(FrontEndTest, AbsentBoardReadsThePullUp) {
  SetUpMaster();
  sdi::SetRegister(5, 0x33);
  ASSERT_EQ(sdi::SetFault(sdi::Fault::kAbsent, true), 0);
  ASSERT_EQ(SPISelectSlave(0), 0);
  std::uint8_t b[] = {0x85, 0x44};
  EXPECT_EQ(SPIWrite(0, b, 2), 0);
  EXPECT_EQ(SPIUnSelectSlave(0), 0);
  EXPECT_EQ(sdi::GetRegister(5), 0x33);
  ASSERT_EQ(SPISelectSlave(0), 0);
  b[0] = 0x05;
  EXPECT_EQ(SPIWrite(0, b, 1), 0);
  EXPECT_EQ(SPIRead(0, b, 1), 0);
  EXPECT_EQ(SPIUnSelectSlave(0), 0);
  EXPECT_EQ(b[0], 0xFF);
}

TEST_F(FrontEndTest, TerminateClosesAndTheNextCallReopens) {
  ASSERT_EQ(SPIInit(), 0);
  ASSERT_GE(spiFd, 0);
  EXPECT_EQ(SpiTerminate(), -1);
  EXPECT_EQ(spiFd, -1);
  EXPECT_EQ(SPIInit(), 0);
  EXPECT_GE(spiFd, 0);
}

TEST_F(FrontEndTest, MissingSpiNodeIsReportedAndRetried) {
  ASSERT_EQ(board::InjectFault(spi::kNode, board::kFaultOpen, ENODEV, 1), 0);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(SPIInit(), -1);
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "SPI open : No such device\n");
  EXPECT_EQ(SPIInit(), 0);
}

TEST_F(FrontEndTest, UnselectGivesZeroOrMinusOneNeverAWord) {
  SetUpMaster();
  EXPECT_EQ(SPIUnSelectSlave(0), 0);  // not selected: still 0
  ASSERT_EQ(board::InjectFault(spi::kNode, spi::kUnselect, EIO, 1), 0);
  EXPECT_EQ(SPIUnSelectSlave(0), -1);
}

}  // namespace
