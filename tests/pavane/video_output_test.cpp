// Output format steps, aspect-ratio steps, switching the outputs off, and
// the settings the menus read back.
#include <gtest/gtest.h>

#include "halyard/board/video_ops.h"
#include "video_context_ops.h"
#include "video_fixture.h"

namespace {

using namespace videotest;
namespace hv = halyard::board::video;

// Asks for positions 1, 2 and so on until one is refused, and returns the last that was accepted:
// with three timings, 4 fails and the result is 3. Position 0 is not asked for, as it stands for
// following the picture. The count holds for the current display and aux.
std::uint32_t SupportedTimings() {
  std::uint32_t n = 0;
  DetailedVideoTiming* t = nullptr;
  while (EnumerateSupportedVideoTimings(n + 1, display, static_cast<AuxVideoSetting>(aux), &t) < generalError) ++n;
  return n;
}

TEST_F(VideoControlTest, OutputFormatStepsThroughTheTimingsAndFollowsThePicture) {
  InPlayer([] {
    StartPlaying(5, kOneProgram);
    ASSERT_EQ(timing, nullptr);  // no configured timing: the output follows the picture
    ASSERT_EQ(timingEnumerator, 0u);
    EXPECT_TRUE(outputEqualsInputTimingMode);
    const std::uint32_t n = SupportedTimings();
    ASSERT_GE(n, 2u);
    // Positions 1 .. n, then following the picture again, then 1.
    for (std::uint32_t step = 1; step <= n + 2; ++step) {
      // The cycle has n + 1 positions, counting 0. With n = 3, steps 1 to 5 expect 1, 2, 3, 0, 1.
      const std::uint32_t want = step <= n ? step : step - n - 1;
      VideoNextOutputFormat();
      // Each step is awaited before the next is sent, since the control task carries it out later
      // and a skipped position would go unnoticed.
      ASSERT_TRUE(Eventually([&] { return timingEnumerator == want; })) << "step " << step;
      ASSERT_TRUE(Eventually([&] { return (timing == nullptr) == (want == 0); }));
      EXPECT_EQ(outputEqualsInputTimingMode != 0, want == 0);
      if (want != 0) {
        DetailedVideoTiming* t = nullptr;
        ASSERT_LT(EnumerateSupportedVideoTimings(want, display, static_cast<AuxVideoSetting>(aux), &t), generalError);
        EXPECT_TRUE(VideoTimingsEqual(timing, t, 1));
      }
    }
    // The menus read the configured or the running timing back.
    std::uint32_t a = 99;
    DetailedVideoTiming* t = nullptr;
    QVVideoDisplay* d = nullptr;
    GetAuxTimingAndDisplayInfo(&a, &t, &d);
    EXPECT_EQ(a, aux);
    EXPECT_EQ(t, timing);
    EXPECT_EQ(d, display);
    GetAuxTimingAndDisplayInfo(nullptr, nullptr, nullptr);
    StopPlayer();
  });
}

TEST_F(VideoControlTest, AspectRatioStepsByWhetherThePictureMatchesTheDisplay) {
  InPlayer([] {
    StartPlaying(5, kOneProgram);
    const QVVideoContext c = MasterProgram->context;
    // Decides which cycle applies. A matching picture alternates between 1 and 10, while any other
    // runs from 2 to 10, then 17, and returns to 1.
    const bool matches = DisplayAspectRatioMatchesContext(display, c) != 0;
    const std::vector<std::uint32_t> walk =
        matches ? std::vector<std::uint32_t>{10, 1, 10} : std::vector<std::uint32_t>{2, 3, 4, 5, 6, 7, 8, 9, 10, 17, 1};
    ASSERT_EQ(ARAdjustment, 1u);
    for (std::uint32_t want : walk) {
      VideoNextAspectRatio(1);
      ASSERT_TRUE(Eventually([&] { return ARAdjustment == want; })) << want;
      hv::PlacementView v{};
      // ARAdjustment is only the player's own setting; this checks that the value also reached the
      // board for the same context.
      ASSERT_TRUE(Eventually([&] { return hv::Placement(c, &v) && v.adjustment == want; })) << want;
    }
    StopPlayer();
  });
}

TEST_F(VideoControlTest, DisableOutputTakesThePictureOff) {
  InPlayer([] {
    StartPlaying(5, kOneProgram);
    const QVVideoContext c = MasterProgram->context;
    VideoDisableOutput();
    hv::PlacementView v{};
    // The context outlives the switch-off: its placement can still be queried, but reports that it
    // is not placed.
    EXPECT_TRUE(Eventually([&] { return hv::Placement(c, &v) && !v.placed; }));
    QVVideoDisplay* d = nullptr;
    DetailedVideoTiming* t = nullptr;
    EXPECT_TRUE(Eventually([&] {
      GetCurrentQVVideoInformation(0, &d, &t);
      return d == nullptr && t == nullptr;
    }));
    // Information updates on a dark display do nothing.
    VideoInfoUpdate(1);
    StopPlayer();
  });
}

TEST_F(VideoControlTest, BackgroundChangeSetsTheColourOrRestarts) {
  InPlayer([] {
    StartPlaying(5, kOneProgram);
    VideoBackgroundChange(0x808080, 0);
    EXPECT_EQ(backgroundColor, 0x808080u);
    // Colour bars restart video on the same input.
    const std::uint32_t serial = MasterProgram->serialNumber;
    VideoBackgroundChange(0xFFFFFFFFu, 0);
    EXPECT_TRUE(PlayUntil(kOneProgram, [&] { return MasterShown() && MasterProgram->serialNumber > serial; }))
        << Printed();
    EXPECT_EQ(currentInput, 5u);
    StopPlayer();
  });
}

}  // namespace
