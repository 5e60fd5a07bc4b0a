// Several programs at once: the grid cells, picture-in-picture placement,
// flips and moves of the small picture.
#include <gtest/gtest.h>

#include "halyard/board/video_ops.h"
#include "video_context_ops.h"
#include "video_fixture.h"

namespace {

using namespace videotest;
namespace hv = halyard::board::video;

// A helper that returns a value cannot use ASSERT, so on failure it records the error and returns
// the rectangle as it stands, all zeros if nothing filled it.
hv::Rect PlacedAt(QVVideoContext c) {
  hv::PlacementView v{};
  EXPECT_TRUE(hv::Placement(c, &v));
  EXPECT_TRUE(v.placed);
  return v.position;
}

bool Same(const hv::Rect& a, const QV_RECT& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

// Sets the layout globals by hand and calls the placement directly, with no control task running
// that could change them.
TEST_F(VideoControlTest, GridCellsFillTheRowsThenTheLastRow) {
  InPlayer([] {
    screenRect = QV_RECT{0, 0, 1920, 1080};
    multiContext = 1;
    pip = 0;
    NumActivePrograms = 5;
    // Five programs in two rows put three in the first and two in the last. The first row's cells
    // are 1920 / 3 = 640 wide, the last row's 1920 / 2 = 960, and all are 1080 / 2 = 540 high.
    // Slot 3 lies in column 1 of the last row, so its centre is at 960 + 480 = 1440, 540 + 270 =
    // 810.
    NumRows = 2;
    struct Cell {
      std::int32_t centerX, centerY, cellWidth, cellHeight;
    } want[5] = {
        {320, 270, 640, 540}, {960, 270, 640, 540}, {1600, 270, 640, 540},  // three columns
        {1440, 810, 960, 540}, {480, 810, 960, 540},                        // two: slot 3 column 1, slot 4 column 0
    };
    for (std::uint32_t s = 0; s < 5; ++s) {
      ProgramEntry& e = ProgramList[s];
      e.slot = s;
      ASSERT_EQ(CreateDigitalQVVideoContext(0, Demux_getTSD(114), static_cast<std::uint16_t>(0x100 + s), 0x100,
                                            0, 0, 0, nullptr, 0, 0, 700, 1, &e.context),
                noError);
      ASSERT_EQ(PositionMultiContextProgram(&e), noError);
      EXPECT_EQ(e.centerX, want[s].centerX) << s;
      EXPECT_EQ(e.centerY, want[s].centerY) << s;
      EXPECT_EQ(e.cellWidth, want[s].cellWidth) << s;
      EXPECT_EQ(e.cellHeight, want[s].cellHeight) << s;
      // Pictures are shrunk to the cell, never enlarged, and centred in it.
      EXPECT_LE(e.scale, 1.0f);
      EXPECT_LE(e.position.w, e.cellWidth);
      EXPECT_LE(e.position.h, e.cellHeight);
      EXPECT_TRUE(Same(PlacedAt(e.context), e.position));
    }
    // Without rows nothing is placed.
    NumRows = 0;
    EXPECT_EQ(PositionMultiContextProgram(&ProgramList[0]), noError);
    for (auto& e : ProgramList) {
      if (e.context != 0) DeleteQVVideoContext(&e.context);
    }
  });
}

TEST_F(VideoControlTest, PictureInPictureFlipsAndMoves) {
  InPlayer([] {
    StartPlaying(5, kThreePrograms);
    VideoSetMultiContext(-1);  // two programs, picture-in-picture
    ASSERT_TRUE(Eventually([] { return multiContext != 0; }));
    ASSERT_TRUE(PlayUntil(kThreePrograms, [] { return pip_context != 0 && pop_context != 0; })) << Printed();
    EXPECT_TRUE(multiContext);
    EXPECT_TRUE(pip);
    EXPECT_EQ(NumActivePrograms, 2u);
    // These names stay with the contexts, not with their roles: after the first flip pip_context
    // equals main. The rectangles are copied by value because the comparisons below need the
    // layout from before the flip.
    const QVVideoContext main = pop_context, small = pip_context;
    const QV_RECT mainAt = *pop_position, smallAt = *pip_position;
    EXPECT_EQ(mainAt.x, 0);
    EXPECT_EQ(mainAt.y, 0);
    EXPECT_GT(smallAt.x, 0);
    EXPECT_LT(smallAt.w, mainAt.w);
    EXPECT_TRUE(Same(PlacedAt(main), mainAt));
    EXPECT_TRUE(Same(PlacedAt(small), smallAt));

    // Flipping swaps places and roles; twice gives the first layout back.
    VideoFlip();
    ASSERT_TRUE(Eventually([&] { return pip_context == main; }));
    // The roles and the board's placement are awaited separately, as pip_context may already have
    // changed while the pictures are still being moved.
    EXPECT_TRUE(Eventually([&] { return Same(PlacedAt(main), smallAt) && Same(PlacedAt(small), mainAt); }));
    VideoFlip();
    ASSERT_TRUE(Eventually([&] { return pip_context == small; }));
    EXPECT_TRUE(Eventually([&] { return Same(PlacedAt(small), smallAt) && Same(PlacedAt(main), mainAt); }));

    // The pointer at the right edge keeps moving the small picture right by
    // 16, inside the main picture.
    static std::int32_t point[2] = {1919, 540};
    std::int32_t x = pip_position->x;
    for (int i = 0; i < 3; ++i) {
      VideoMove(point);
      // Ends when the picture has moved or already touches the right edge, where x may stay as it
      // is. Away from the edge each move adds 16, so a start at 1200 would give 1216, 1232 and
      // 1248.
      ASSERT_TRUE(Eventually([&] { return pip_position->x > x || pip_position->x + pip_position->w >= mainAt.w; }));
      if (pip_position->x > x) {
        EXPECT_EQ(pip_position->x, x + 16);
      }
      x = pip_position->x;
    }
    EXPECT_LE(pip_position->x + pip_position->w, mainAt.x + mainAt.w);
    EXPECT_TRUE(Eventually([&] { return PlacedAt(small).x == pip_position->x; }));

    // Back to one program.
    VideoSetMultiContext(-1);
    ASSERT_TRUE(Eventually([] { return multiContext == 0; }));
    // The stream is played again because the single program needs its tables announced anew before
    // it can be shown.
    EXPECT_TRUE(PlayUntil(kThreePrograms, MasterShown)) << Printed();
    EXPECT_EQ(pip_context, 0u);
    StopPlayer();
  });
}

}  // namespace
