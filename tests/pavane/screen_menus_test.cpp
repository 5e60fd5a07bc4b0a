// The player's graphics as the viewer sees them, from the board's composed
// picture of the main unit: the main menu opened first has its colours,
// follows the pointer and goes with Exit; the information screen's box
// lies where the layout puts it for the output.
#include <gtest/gtest.h>

#include <ostream>

#include <chrono>
#include <thread>

#include "screen_player.h"

namespace {

using namespace screen_testing;

constexpr std::uint32_t kYellow = 0xFFFF00, kCyan = 0x00FFFF;  // the chooser's highlight and text colours

// The frame of the highlighted item is 4 pixels wide along the band's edge.
std::uint32_t FrameLeft(const screen::Picture& p, int item) {
  return p.At(kMenuX + 1, kMenuY + 48 * (item - 1) + 20);
}

TEST_F(PlayerScreen, MainMenuShowsFollowsThePointerAndLeavesWithExit) {
  StartPlayer(k1080i, {"mpeg2_ac3_1080i"});
  ASSERT_TRUE(core_testing::WaitUntil([] { return Listed(2); }, 60)) << "no information screen\n" << Log();
  // The first menu of the run, before any chooser has been open.
  screen::Picture shot;
  ASSERT_TRUE(OpenMainMenu(&shot)) << std::hex << BandInside(shot, 1) << "\n" << Log();
  EXPECT_EQ(FrameLeft(shot, 1), kCyan);
  EXPECT_EQ(FrameLeft(shot, 2), kYellow);
  for (int item = 2; item <= 11; ++item) EXPECT_EQ(BandInside(shot, item), kYellow) << item;

  // A jump of the pointer is remembered; the next move upwards on the
  // pointer's grid steps the highlight down one item.
  PointerTo(960, 600);
  PointerTo(960, 590);
  ASSERT_TRUE(WaitForScreen([](const screen::Picture& p) { return FrameLeft(p, 2) == kCyan; }, 10, &shot))
      << std::hex << FrameLeft(shot, 2);
  EXPECT_EQ(FrameLeft(shot, 1), kYellow);

  // After a move the navigator drops whatever comes within an eighth of a
  // second; a key pressed later counts.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  Key("Exit");
  ASSERT_TRUE(WaitForScreen([](const screen::Picture& p) { return BandInside(p, 1) != kYellow; }, 10, &shot));
  EXPECT_NE(BandInside(shot, 11), kYellow);
  EXPECT_NE(FrameLeft(shot, 2), kCyan);
}

struct InfoCase {
  const char* name;
  Output output;
  std::int32_t x, y;  // the box's place: infoX, and the banner's height + 4
};
void PrintTo(const InfoCase& c, std::ostream* os) { *os << c.name; }

class InformationScreen : public PlayerScreen, public ::testing::WithParamInterface<InfoCase> {};

// The box (900 x 616, its background the table's 0x60FFFFFF at global alpha
// 128) lightens what lies under it: compared with the same picture after
// Exit has hidden the screen, points inside it are lighter and points
// around it unchanged. At 1280 x 720 the layout puts the box at y 106, so
// that its last rows fall below the frame.
TEST_P(InformationScreen, BoxLiesWhereTheLayoutPutsIt) {
  const InfoCase& c = GetParam();
  StartPlayer(c.output, {"mpeg2_ac3_1080i"});
  ASSERT_TRUE(core_testing::WaitUntil([] { return Listed(2); }, 60)) << "no information screen\n" << Log();
  const screen::Picture shown = Shot();
  Key("Exit");
  ASSERT_TRUE(core_testing::WaitUntil([] { return !Listed(2); }, 10));
  const screen::Picture hidden = Shot();
  ASSERT_EQ(shown.width, c.output.width);
  ASSERT_EQ(shown.height, c.output.height);
  const std::int32_t w = 900, h = 616, height = static_cast<std::int32_t>(c.output.height);
  const std::int32_t bottom = std::min(c.y + h, height) - 1;
  auto lighter = [&](std::int32_t x, std::int32_t y) {
    const std::uint32_t under = hidden.At(x, y);
    std::uint32_t want = 0;
    for (int shift = 0; shift < 24; shift += 8)
      want |= (191 + (under >> shift & 0xFF) * 64 / 255) << shift;
    return Close(shown.At(x, y), want);
  };
  auto same = [&](std::int32_t x, std::int32_t y) { return Close(shown.At(x, y), hidden.At(x, y)); };
  for (std::int32_t y : {c.y, c.y + h / 2, bottom}) {
    EXPECT_TRUE(lighter(c.x + 1, y)) << "left edge, row " << y;
    EXPECT_TRUE(lighter(c.x + w - 2, y)) << "right edge, row " << y;
    EXPECT_TRUE(same(c.x - 2, y)) << "left of the box, row " << y;
    EXPECT_TRUE(same(c.x + w + 2, y)) << "right of the box, row " << y;
  }
  for (std::int32_t x : {c.x + w / 2, c.x + w - 100}) {
    EXPECT_TRUE(lighter(x, c.y + 1)) << "top edge, column " << x;
    EXPECT_TRUE(lighter(x, bottom)) << "bottom edge, column " << x;
    if (c.y + h + 2 < height) {
      EXPECT_TRUE(same(x, c.y + h + 2)) << "below the box, column " << x;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Screen, InformationScreen,
                         ::testing::Values(InfoCase{"at1080i", k1080i, 192, 132}, InfoCase{"at720p", k720p, 60, 106}),
                         [](const ::testing::TestParamInfo<InfoCase>& i) { return std::string(i.param.name); });

}  // namespace
