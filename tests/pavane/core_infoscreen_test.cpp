// The information screen: its layout for the output, the demo graphics
// task that keeps it on screen and takes it off after 30 seconds of system
// time clock, and the menus' request to keep it hidden.
#include <gtest/gtest.h>

#include <vector>

#include "UtilText.h"
#include "core_fonts.h"
#include "core_player.h"
#include "demo.h"
#include "display_unit.h"
#include "graphics_fixture.h"
#include "halyard/board/gfx_blitter.h"
#include "menus.h"

namespace gfx = halyard::board::gfx;
using halyard::testing::GraphicsTest;

namespace {

class InfoScreen : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    core_testing::WritePlayerFonts(root());
    utilFontHelperInit();
    DLDestroy(DLCreate(1));  // in the player the menus' lists come first
    QVVideoDisplay* d = nullptr;
    ASSERT_EQ(GetStandardQVVideoDisplay(PAL_StandardDisplay, &d), noError);
    for (uint32_t i = 0; i < d->numDetailedTimings && timing_ == nullptr; ++i)
      if (InitializeMainQVDisplay(d, &d->detailedTimings[i], 0x108080, noForceColorSpace, 1) == noError)
        GetCurrentQVVideoInformation(0, &display_, &timing_);
    ASSERT_NE(timing_, nullptr);
  }
  void TearDown() override {
    DemoTerminate();
    DLUninstall(nullptr);
    for (DL** list : {&infoscreen::dl, &infoscreen::dl2}) {
      if (*list != nullptr) DLDestroy(*list);
      *list = nullptr;
    }
    DisableMainQVDisplay();
    utilFontHelperDestroy();
    GraphicsTest::TearDown();
  }
  static std::vector<uint32_t> Levels() {
    std::vector<uint32_t> out;
    for (const gfx::DisplayListEntry& e : gfx::DisplayList(0)) out.push_back(e.level);
    return out;
  }
  QVVideoDisplay* display_ = nullptr;
  DetailedVideoTiming* timing_ = nullptr;
};

TEST_F(InfoScreen, IsLaidOutForTheOutputAndKeptOnScreenByItsTask) {
  ASSERT_EQ(timing_->horizontalActivePixels, 720);
  DemoNewInfo(0, display_, timing_, 5, 0);
  EXPECT_EQ(bTaskAlive, 1);
  EXPECT_EQ(bTaskRunning, 1);
  EXPECT_EQ(DemoIsVisible(), 1);
  // A narrow output: the 14-point font, a box 700 wide of 22 lines 18
  // apart at x 60, just below the banner.
  const int32_t bannerH = (timing_->verticalActiveLines * 80 / 1080 + 49) & ~1;
  DLE* box = &infoscreen::dl->dlList[2];
  ASSERT_NE(box->pixmap, nullptr);
  EXPECT_EQ(box->pixmap->w, 700);
  EXPECT_EQ(box->pixmap->h, 22 * 18);
  EXPECT_EQ(box->pixmap->x, 60);
  EXPECT_EQ(box->pixmap->y, bannerH + 4);
  EXPECT_EQ(box->globalAlpha, 128u);
  EXPECT_EQ(box->depth, 2u);
  DLE* banner = &infoscreen::dl->dlList[0];
  ASSERT_NE(banner->pixmap, nullptr);
  EXPECT_EQ(banner->pixmap->w, 2 * 720 + 1200);
  EXPECT_EQ(banner->pixmap->h, bannerH);
  EXPECT_EQ(banner->depth, 3u);
  // The task installs it at the next blanking: banner over box, no logo.
  ASSERT_TRUE(core_testing::WaitUntil([] { return Levels() == std::vector<uint32_t>{2, 3}; }, 10));
  DemoInvisible();
  EXPECT_TRUE(Levels().empty());
  DemoVisible();
  EXPECT_TRUE(core_testing::WaitUntil([] { return Levels().size() == 2; }, 10));
  EXPECT_STREQ(chromaFormatString(2), "4:2:2");
  EXPECT_STREQ(chromaFormatString(9), "?chroma?");
}

TEST_F(InfoScreen, StaysHiddenWhileTheMenusAskSo) {
  demoHide = 1;
  DemoNewInfo(0, display_, timing_, 5, 0);
  demoHide = 0;
  EXPECT_EQ(bTaskRunning, 0);
  EXPECT_EQ(DemoIsVisible(), 0);
  OS_Delay(20);
  EXPECT_TRUE(Levels().empty());
}

// Thirty seconds of the 90 kHz clock after the last start the screen goes
// and the task ends; the next information brings both back.
TEST_F(InfoScreen, LeavesTheScreenAfterThirtySeconds) {
  DemoNewInfo(0, display_, timing_, 1, 0);
  ASSERT_TRUE(core_testing::WaitUntil([] { return Levels().size() == 2; }, 10));
  EXPECT_TRUE(core_testing::WaitUntil([] { return bTaskAlive == 0; }, 45));
  EXPECT_TRUE(Levels().empty());
  DemoNewInfo(0, display_, timing_, 1, 0);
  EXPECT_EQ(bTaskAlive, 1);
  EXPECT_TRUE(core_testing::WaitUntil([] { return Levels().size() == 2; }, 10));
}

// The shutdown terminates the screen and frees its display lists while the
// video control task still runs: information it reports afterwards must not
// bring the screen or its task back onto the freed lists.
TEST_F(InfoScreen, InformationAfterTheTerminationIsIgnored) {
  DemoNewInfo(0, display_, timing_, 5, 0);
  ASSERT_EQ(bTaskAlive, 1);
  DemoTerminate();
  EXPECT_EQ(bTaskAlive, 0);
  DLUninstall(nullptr);
  for (DL** list : {&infoscreen::dl, &infoscreen::dl2}) {
    if (*list != nullptr) DLDestroy(*list);
    *list = nullptr;
  }
  DemoNewInfo(0, display_, timing_, 5, 0);
  EXPECT_EQ(bTaskAlive, 0);
  EXPECT_EQ(infoscreen::dl, nullptr);
  EXPECT_EQ(infoscreen::dl2, nullptr);
  OS_Delay(20);
  EXPECT_EQ(bTaskAlive, 0);
}

}  // namespace
