// The player's pictures as the viewer sees them: the program it plays, the
// other program after a channel change, the menu over the playing picture.
// The multi-program sample's first program is solid red, the second a test
// pattern.
#include <gtest/gtest.h>

#include "screen_player.h"

namespace {

using namespace screen_testing;

bool Red(std::uint32_t p) { return (p >> 16 & 0xFF) > 150 && (p >> 8 & 0xFF) < 60 && (p & 0xFF) < 60; }

// Red pixels, in percent, of an area right of the information screen's box
// and inside the 3:2 picture (letterboxed to x 150 .. 1770 on 1920 x 1080).
int RedPercent(const screen::Picture& p) {
  int red = 0, all = 0;
  for (std::uint32_t y = 150; y < 1000; y += 10)
    for (std::uint32_t x = 1110; x < 1760; x += 10, ++all) red += Red(p.At(x, y));
  return 100 * red / all;
}

int LitPercent(const screen::Picture& p) {
  int lit = 0, all = 0;
  for (std::uint32_t y = 150; y < 1000; y += 10)
    for (std::uint32_t x = 1110; x < 1760; x += 10, ++all) lit += (p.At(x, y) & 0xC0C0C0) != 0;
  return 100 * lit / all;
}

TEST_F(PlayerScreen, ProgramShowsThenTheOtherAfterAChannelChange) {
  StartPlayer(k1080i, {"multi_program"}, 30);
  screen::Picture shot;
  ASSERT_TRUE(WaitForScreen([](const screen::Picture& p) { return RedPercent(p) > 95; }, 60, &shot))
      << RedPercent(shot) << "% red\n" << Log();
  // Beside the picture, the letterbox bars.
  EXPECT_EQ(shot.At(60, 540) & 0xF0F0F0, 0u);

  // The menu lies over the playing picture.
  ASSERT_TRUE(OpenMainMenu(&shot)) << Log();
  EXPECT_GT(RedPercent(shot), 95);
  Key("Exit");
  ASSERT_TRUE(WaitForScreen([](const screen::Picture& p) { return BandInside(p, 1) != kMenuBand; }, 10));

  // The other program's picture, not the black of a context that has none
  // yet.
  Key("ChUp");
  ASSERT_TRUE(WaitForScreen([](const screen::Picture& p) { return RedPercent(p) < 30 && LitPercent(p) > 50; }, 60,
                            &shot))
      << RedPercent(shot) << "% red, " << LitPercent(shot) << "% lit\n" << Log();
}

}  // namespace
