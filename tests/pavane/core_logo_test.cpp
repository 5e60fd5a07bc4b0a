// The logo: decoded once by the logo task, its first frame kept as the
// logo entry; and the genlock task and switch.
#include <gtest/gtest.h>

#include <filesystem>

#include "genlock_task.h"
#include "graphics_fixture.h"
#include "logo.h"
#include "mng_builder.h"
#include "os_task.h"

using halyard::testing::Bytes;
using halyard::testing::GraphicsTest;
namespace mng = halyard::testing;

namespace {

// An animation of `frames` frames of w x h indexed pixels.
Bytes Animation(int frames, uint32_t w, uint32_t h) {
  Bytes out = mng::Cat({mng::MngSignature(), mng::Mhdr(w, h, 100, static_cast<uint32_t>(frames)), mng::Fram(10)});
  for (int k = 0; k < frames; ++k) {
    std::vector<mng::Rgb> palette = {{0, 0, 0}, {uint8_t(40 * k), 200, 100}};
    Bytes indices(w * h, static_cast<uint8_t>(k % 2));
    out = mng::Cat({out, mng::IndexedImage(w, h, palette, indices)});
  }
  return mng::Cat({out, mng::Mend()});
}

class Logo : public GraphicsTest {
 protected:
  void WriteLogo(const Bytes& file) {
    std::filesystem::create_directories(root().Host("/udma/mng"));
    mng::WriteBytes(root().Host(LOGO_MNG_PATH), file);
  }
};

TEST_F(Logo, MissingFileLeavesNoLogo) {
  testing::internal::CaptureStdout();
  DecodeMNG();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nLogo MNG file not found\n");
  EXPECT_EQ(bMNGReady, 0);
  EXPECT_EQ(mnglogofound, 0);
  LogoInit();  // returns at once
  EXPECT_EQ(logoInitialized, 0u);
  EXPECT_EQ(logoList.pixmap, nullptr);
  LogoDestroy();
  EXPECT_EQ(LogoPixMaps, nullptr);
}

TEST_F(Logo, FirstFrameBecomesTheEntry) {
  WriteLogo(Animation(3, 24, 12));
  // The task decodes and ends.
  ASSERT_NE(OS_SpawnTask(MNGDecodeTask, "tMNGTask", 100, 8192, 0), 0u);
  OS_TASK_ID task = 0;
  const uint32_t start = OS_GetTickCount();
  while (OS_FindTaskByName("tMNGTask", &task) == noError && OS_GetTickCount() - start < 2000) OS_Delay(2);
  LogoInit();
  EXPECT_EQ(bMNGReady, 1);
  EXPECT_EQ(mnglogofound, 1);
  EXPECT_EQ(logoInitialized, 1u);
  ASSERT_NE(logoList.pixmap, nullptr);
  EXPECT_EQ(logoList.pixmap, LogoPixMaps[0]);
  EXPECT_EQ(logoList.installedPixmap, logoList.pixmap);
  EXPECT_EQ(logoList.width, 24);
  EXPECT_EQ(logoList.height, 12);
  EXPECT_EQ(logoList.globalAlpha, 128u);
  EXPECT_EQ(logoList.hFactor, 1u);
  EXPECT_EQ(logoList.vFactor, 1u);
  EXPECT_EQ(logoList.depth, 1u);
  EXPECT_EQ(logoList.clipRegion, nullptr);
  EXPECT_EQ(logoList.pixmap->fmt & QV_FORMAT_CODE_MASK, INDEX8);
  QVPixMap* first = logoList.pixmap;
  LogoInit();  // a second call changes nothing
  EXPECT_EQ(logoList.pixmap, first);
  LogoDestroy();  // frees frame 0 (ASan sees a leak or a double free otherwise)
  EXPECT_EQ(LogoPixMaps, nullptr);
  EXPECT_EQ(bMNGReady, 0);
  EXPECT_EQ(logoInitialized, 0u);
  EXPECT_EQ(mnglogofound, 1);
}

TEST_F(Logo, DecodedButNeverShownIsFreedWithTheAnimation) {
  WriteLogo(Animation(2, 8, 8));
  DecodeMNG();
  ASSERT_EQ(bMNGReady, 1);
  DecodeMNG();  // already decoded
  LogoDestroy();
  EXPECT_EQ(LogoPixMaps, nullptr);
  EXPECT_EQ(bMNGReady, 0);
}

TEST(GenlockSwitch, OnlyWithTheBoardPresent) {
  struct Case {
    int8_t present;
    int8_t before;
    int8_t toggled;
  };
  for (const Case& c : {Case{0, 0, 0}, Case{1, 0, 1}, Case{1, 1, 0}}) {
    bGLPresent = c.present;
    bGLActive = c.before;
    ToggleGenlock();
    EXPECT_EQ(isGLactive(), c.toggled) << int(c.present) << int(c.before);
  }
  bGLPresent = 0;
  SetGenlock(1);
  EXPECT_EQ(isGLactive(), 0);
  bGLPresent = 1;
  SetGenlock(7);
  EXPECT_EQ(isGLactive(), 1);
  SetGenlock(0);
  EXPECT_EQ(isGLactive(), 0);
}

// Without a running display the task waits a second a period and ends at
// its next wake-up once told to.
TEST_F(Logo, GenlockTaskEndsWhenNoLongerAlive) {
  bGLAlive = 1;
  ASSERT_NE(OS_SpawnTask(GenlockTask, "tGLTask", 90, 8192, 0), 0u);
  OS_TASK_ID id = 0;
  EXPECT_EQ(OS_FindTaskByName("tGLTask", &id), noError);
  bGLAlive = 0;
  const uint32_t start = OS_GetTickCount();
  while (OS_FindTaskByName("tGLTask", &id) == noError && OS_GetTickCount() - start < 500) OS_Delay(5);
  EXPECT_NE(OS_FindTaskByName("tGLTask", &id), noError);
}

}  // namespace
