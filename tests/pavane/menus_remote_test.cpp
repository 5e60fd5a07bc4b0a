// The remote-control task asked to end while one of its screens waits for
// keys, as the player's stop asks it: the screen is left the way its own
// exit leaves it (chooser freed, lists taken down) and the task ends at
// once, rather than being deleted after five seconds in the middle of the
// screen; what the screen would have done with a key is not done.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "display_unit.h"
#include "displaylist.h"
#include "halyard/board/tuner_module.h"
#include "menus_fixture.h"

using halyard::testing::NowMs;
using menus_testing::MenusTest;
using menus_testing::WaitFor;

namespace {

namespace ir = halyard::board::ir;
namespace tm = halyard::board::tuner_module;

struct ScreenCase {
  const char* name;
  // Pressed one after the other; a pointer move (MENU_KEY_POINTER_MOVED)
  // goes to y 0, one row down in a list.
  std::vector<std::uint16_t> keys;
  std::function<bool()> shown;  // the screen is up and waits
};
void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

class RemoteTaskStop : public MenusTest, public ::testing::WithParamInterface<ScreenCase> {
 protected:
  void SetUp() override {
    MenusTest::SetUp();
    // The task drops keys while display 0 shows nothing.
    QVVideoDisplay* display = nullptr;
    DetailedVideoTiming* timing = nullptr;
    ASSERT_EQ(GetStandardQVVideoDisplay(AllFormatsDisplay, &display), 0u);
    ASSERT_EQ(GetStandardSupportedVideoTiming(FORMAT_1280__720_60x_P_16x9, display, &timing), 0u);
    ASSERT_LT(InitializeMainQVDisplay(display, timing, 0x108080, noForceColorSpace, 1), generalError);
    std::filesystem::create_directories(root().Host("/udma/streams"));
    std::ofstream(root().Host("/udma/streams/only.trp")) << "not a stream; never played";
  }
};

TEST_P(RemoteTaskStop, LeavesTheScreenAndEndsAtOnce) {
  const ScreenCase& c = GetParam();
  tm::Tuner before{};
  ASSERT_TRUE(tm::ReadTuner(&before));
  ASSERT_NE(RemoteInit(), 0u);
  for (std::uint16_t key : c.keys) {
    ASSERT_TRUE(WaitFor([] { return ir::PendingEvents() == 0; }));
    if (key == MENU_KEY_POINTER_MOVED) {
      Move(0);
    } else {
      ASSERT_EQ(ir::PressKey(key), 0);
    }
  }
  ASSERT_TRUE(WaitFor(c.shown));
  ASSERT_TRUE(WaitFor([] { return ir::PendingEvents() == 0; }));

  testing::internal::CaptureStdout();
  const long long start = NowMs();
  const int result = RemoteTerminate();
  const long long took = NowMs() - start;
  std::fflush(stdout);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, 0);
  EXPECT_LT(took, 1500);
  EXPECT_EQ(out.find("RemoteTask would not die"), std::string::npos) << out;
  EXPECT_EQ(remoteTaskID, 0u);
  EXPECT_EQ(uiMenuDisplay, 0);
  EXPECT_EQ(dlMenu->dlList[0].pixmap, nullptr);  // the choosers are gone
  EXPECT_EQ(dlParams->dlList[0].pixmap, nullptr);
  EXPECT_EQ(dlMainMenu->dlBusy, 0u);
  tm::Tuner after{};
  ASSERT_TRUE(tm::ReadTuner(&after));
  EXPECT_EQ(after.tunings, before.tunings);  // no channel was tuned
  EXPECT_TRUE(Drain().empty());              // nothing asked of video control
}

INSTANTIATE_TEST_SUITE_P(
    Screens, RemoteTaskStop,
    ::testing::Values(ScreenCase{"MainMenu", {MENU_KEY_MENU}, [] { return dlMainMenu->dlBusy != 0; }},
                      ScreenCase{"StreamChooser", {MENU_KEY_POINTER_MENU}, [] { return dlMenu->dlBusy != 0; }},
                      // Item 1 of the main menu: the video parameters' list.
                      ScreenCase{"MenuChoices", {MENU_KEY_MENU, MENU_KEY_OK},
                                 [] { return dlParams->dlBusy != 0; }},
                      // Its third item: a number for the decoder, on the panel.
                      ScreenCase{"VideoParameterNumber",
                                 {MENU_KEY_MENU, MENU_KEY_OK, MENU_KEY_POINTER_MOVED, MENU_KEY_POINTER_MOVED, MENU_KEY_OK},
                                 [] { return dl->dlBusy != 0; }},
                      // OK outside the menus asks for a channel number.
                      ScreenCase{"ChannelNumber", {MENU_KEY_OK}, [] { return dl->dlBusy != 0; }}),
    [](const ::testing::TestParamInfo<ScreenCase>& info) { return std::string(info.param.name); });

}  // namespace
