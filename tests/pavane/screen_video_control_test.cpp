// Video control's layouts and captions on the composed screen, with video
// control running in the test's child: picture-in-picture puts the second
// program's picture where the layout says; a pop-on caption appears at the
// end of the caption and an erase takes it away.
#include <gtest/gtest.h>

#include "CCGraphics.h"
#include "halyard/board/captions.h"
#include "halyard/board/screen.h"
#include "video_fixture.h"

namespace {

using namespace videotest;
namespace screen = halyard::board::screen;
namespace cap = halyard::board::captions;

bool Red(std::uint32_t p) { return (p >> 16 & 0xFF) > 150 && (p >> 8 & 0xFF) < 60 && (p & 0xFF) < 60; }

screen::Picture Shot() {
  screen::Picture p;
  EXPECT_EQ(screen::Compose(0, &p), screen::Status::kComposed);
  return p;
}

// Red pixels, in percent, of an area of the screen.
int RedPercent(const screen::Picture& p, const QV_RECT& r) {
  int red = 0, all = 0;
  for (std::int32_t y = r.y; y < r.y + r.h; y += 4)
    for (std::int32_t x = r.x; x < r.x + r.w; x += 4, ++all)
      if (x >= 0 && y >= 0 && static_cast<std::uint32_t>(x) < p.width && static_cast<std::uint32_t>(y) < p.height)
        red += Red(p.At(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)));
  return all == 0 ? 0 : 100 * red / all;
}

QV_RECT Inset(const QV_RECT& r, std::int32_t by) { return QV_RECT{r.x + by, r.y + by, r.w - 2 * by, r.h - 2 * by}; }

TEST_F(VideoControlTest, PictureInPictureShowsTheSecondProgramWhereTheLayoutSays) {
  InPlayer([] {
    StartPlaying(5, kThreePrograms);
    VideoSetMultiContext(-1);  // two programs, picture-in-picture
    ASSERT_TRUE(Eventually([] { return multiContext != 0; }));
    ASSERT_TRUE(PlayUntil(kThreePrograms, [] { return pip_context != 0 && pop_context != 0; })) << Printed();
    const QV_RECT main = *pop_position, small = *pip_position;
    // The first program (red) fills the main picture, the second (a test
    // pattern) its third at the centre.
    screen::Picture shot;
    ASSERT_TRUE(PlayUntil(kThreePrograms, [&] {
      shot = Shot();
      return RedPercent(shot, QV_RECT{main.x + 8, main.y + 8, small.x - main.x - 16, main.h / 3}) > 95 &&
             RedPercent(shot, Inset(small, 8)) < 40;
    })) << RedPercent(shot, Inset(small, 8)) << "% red in the small picture";
    // Just outside the small picture, the main one.
    EXPECT_TRUE(Red(shot.At(static_cast<std::uint32_t>(small.x - 4), static_cast<std::uint32_t>(small.y + small.h / 2))));
    EXPECT_TRUE(Red(shot.At(static_cast<std::uint32_t>(small.x + small.w / 2), static_cast<std::uint32_t>(small.y - 4))));

    // Flipped, the pictures change places.
    VideoFlip();
    ASSERT_TRUE(PlayUntil(kThreePrograms, [&] {
      shot = Shot();
      return RedPercent(shot, Inset(small, 8)) > 95;
    })) << RedPercent(shot, Inset(small, 8)) << "% red in the small picture";
    EXPECT_LT(RedPercent(shot, QV_RECT{main.x + 8, main.y + 8, small.x - main.x - 16, main.h / 3}), 40);
    StopPlayer();
  });
}

std::uint8_t Odd(std::uint8_t c) { return __builtin_popcount(c & 0x7F) % 2 == 1 ? (c & 0x7F) : (c | 0x80); }
void Pair(std::uint8_t a, std::uint8_t b) { cap::Feed608(1, Odd(a), Odd(b)); }
void Twice(std::uint8_t a, std::uint8_t b) { Pair(a, b), Pair(a, b); }

// Pixels (of every other row and column) that differ between two pictures
// of the same still video by more than its pictures differ from one another.
int Changed(const screen::Picture& a, const screen::Picture& b) {
  if (a.width != b.width || a.height != b.height) return static_cast<int>(a.width * a.height);
  int n = 0;
  for (std::uint32_t y = 0; y < a.height; y += 2)
    for (std::uint32_t x = 0; x < a.width; x += 2) {
      const std::uint32_t p = a.At(x, y), q = b.At(x, y);
      bool differs = false;
      for (int shift = 0; shift < 24; shift += 8)
        differs = differs || std::abs(static_cast<int>(p >> shift & 0xFF) - static_cast<int>(q >> shift & 0xFF)) > 24;
      n += differs;
    }
  return n;
}

TEST_F(VideoControlTest, PopOnCaptionAppearsAndAnEraseTakesItAway) {
  InPlayer([] {
    StartPlaying(5, kOneProgram);
    SetCCType(0);  // native 608, field 1 channel 1
    ToggleClosedCaption();
    ShowClosedCaption();
    ASSERT_TRUE(PrintedEventually("CC is now ON\n")) << Printed();
    cap::Status status{};
    ASSERT_TRUE(Eventually([&] { return cap::GetStatus(&status) && status.enabled; }));
    // The program's picture, settled (the output may follow the picture).
    screen::Picture before = Shot();
    ASSERT_TRUE(Eventually([&] {
      const screen::Picture next = Shot();
      const bool settled = Changed(before, next) == 0 && (next.At(next.width / 2, next.height / 2) & 0xC0C0C0) != 0;
      before = next;
      return settled;
    }));
    Twice(0x14, 0x20);  // resume caption loading
    Twice(0x14, 0x70);  // preamble: row 15
    for (const char* t = "HELLO WORLD "; *t != 0; t += 2) Pair(static_cast<std::uint8_t>(t[0]), static_cast<std::uint8_t>(t[1]));
    // Loaded, not yet shown.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_LT(Changed(before, Shot()), 10);
    Twice(0x14, 0x2F);  // end of caption
    screen::Picture shown;
    ASSERT_TRUE(Eventually([&] { return Changed(before, shown = Shot()) > 100; })) << Changed(before, shown);
    Twice(0x14, 0x2C);  // erase displayed memory
    ASSERT_TRUE(Eventually([&] { return Changed(before, shown = Shot()) < 10; })) << Changed(before, shown);
    StopPlayer();
  });
}

}  // namespace
