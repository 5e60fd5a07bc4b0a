// The list chooser walked with the pointer, the main-menu navigator, the
// number entry and the parameter chooser, driven by keys pressed on the
// simulated receiver.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "displaylist.h"
#include "menus_fixture.h"
#include "stdout_death.h"

using halyard::testing::PixelAt;
using menus_testing::MenusTest;

namespace {

const char* const kFive[] = {"zero", "one", "two", "three", "four"};

// The colour of row i's text in the chooser's pixmap (the test font draws
// a bar standing on the baseline at the left margin).
std::uint32_t RowColour(const Choose* choose, int row, int pitch) {
  return PixelAt(choose->chooseDLE->pixmap, 8, (row + 2) * pitch - 8 - 1);
}

enum Step { kDown, kUp };

struct WalkCase {
  const char* name;
  std::int32_t start;
  std::vector<Step> moves;
  int finalKey;
  std::uint32_t result;
  std::int32_t current;  // chooseCurrent afterwards
  std::int32_t lit;      // the row drawn highlighted
};
void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class ChooserWalk : public MenusTest, public ::testing::WithParamInterface<WalkCase> {
 protected:
  // Runs the chooser on another thread through the moves and the final key.
  std::uint32_t Walk(Choose* choose, const WalkCase& c) {
    std::uint32_t result = 0;
    std::thread menu([&] { result = ChooseRun(choose); });
    // Down: y 0 always moves down; up: a y above the last (every walk starts
    // down, since the last height is remembered from earlier walks).
    std::uint32_t upY = 10;
    for (Step s : c.moves) {
      if (s == kDown) {
        Move(0);
        upY = 10;
      } else {
        Move(upY);
        upY += 10;
      }
    }
    Press({c.finalKey});
    menu.join();
    return result;
  }
};

TEST_P(ChooserWalk, FollowsThePointerAndEndsOnTheKey) {
  const WalkCase& c = GetParam();
  Choose* choose = ChooseCreate(&dlMenu->dlList[0], kFive, 5, c.start);
  ASSERT_NE(choose, nullptr);
  EXPECT_EQ(RowColour(choose, c.start, 20), 253u);
  EXPECT_EQ(Walk(choose, c), c.result);
  EXPECT_EQ(choose->chooseCurrent, c.current);
  for (int row = 0; row < 5; ++row) EXPECT_EQ(RowColour(choose, row, 20), row == c.lit ? 253u : 254u) << "row " << row;
  ChooseDestroy(choose);
  EXPECT_EQ(dlMenu->dlList[0].pixmap, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChooserWalk,
    ::testing::Values(WalkCase{"OkAtOnce", 2, {}, MENU_KEY_OK, 2, 2, 2},
                      WalkCase{"ClickAfterDown", 0, {kDown}, MENU_KEY_POINTER_CLICK, 1, 1, 1},
                      WalkCase{"ExitKeepsTheWalk", 0, {kDown, kDown}, MENU_KEY_EXIT, kMenuNoChoice, 2, 2},
                      WalkCase{"MenuGoesBack", 0, {kDown, kDown}, MENU_KEY_MENU, kMenuNoChoice, 0, 2},
                      WalkCase{"PointerMenuGoesBack", 1, {kDown}, MENU_KEY_POINTER_MENU, kMenuNoChoice, 1, 2},
                      WalkCase{"NoWrapAtTheEnd", 4, {kDown, kDown}, MENU_KEY_OK, 4, 4, 4},
                      WalkCase{"NoWrapAtTheStart", 1, {kDown, kUp, kUp, kUp}, MENU_KEY_OK, 0, 0, 0},
                      WalkCase{"DownThenUp", 0, {kDown, kDown, kUp}, MENU_KEY_OK, 1, 1, 1},
                      WalkCase{"OtherKeysIgnored", 3, {}, MENU_KEY_OK, 3, 3, 3}),
    [](const ::testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

// On an output narrower than 1280 (here none at all) the list is small;
// from 16 items on it takes the 10-point font and 16-pixel rows.
TEST_F(MenusTest, SmallOutputLayoutByItemCount) {
  std::vector<const char*> items(40, "item");
  struct Case {
    int count;
    utilFont* font;
    int pitch;
  };
  for (const Case& c : {Case{15, fontCourierBold14, 20}, Case{16, fontCourierBold10, 16}, Case{40, fontCourierBold10, 16}}) {
    Choose* choose = ChooseCreate(&dlMenu->dlList[0], items.data(), c.count, c.count - 1);
    ASSERT_NE(choose, nullptr);
    EXPECT_EQ(choose->chooseFont, c.font) << c.count;
    QVPixMap* p = dlMenu->dlList[0].pixmap;
    EXPECT_EQ(p->w, 336);
    EXPECT_EQ(p->h, 364);
    EXPECT_EQ(p->x, 40);
    EXPECT_EQ(p->y, 96);
    EXPECT_EQ(p->clut[253], 0x80FFFF00u);
    EXPECT_EQ(p->clut[254], 0x8000FFFFu);
    EXPECT_EQ(p->clut[255], 0x30000000u);
    EXPECT_EQ(p->clut[130], 0x60820000u);
    EXPECT_EQ(dlMenu->dlList[0].installedPixmap, p);
    // The first row sits one row below the top.
    if (c.count < 20) {
      EXPECT_EQ(RowColour(choose, c.count - 1, c.pitch), 253u) << c.count;
    }
    EXPECT_EQ(PixelAt(p, 0, 0), 255u);
    ChooseDestroy(choose);
  }
}

TEST_F(MenusTest, ListsBeyondFortyItemsAreRefused) {
  std::vector<const char*> items(41, "item");
  EXPECT_LIB_DEATH(ChooseCreate(&dlMenu->dlList[0], items.data(), 41, 0), "listSize >40");
  EXPECT_LIB_DEATH(ChooseCreate(&dlMenu->dlList[0], items.data(), 3, 3), "current > listSize");
}

struct NumberCase {
  const char* name;
  std::vector<int> keys;
  std::int32_t value;
};
void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }

class NumberEntry : public MenusTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(NumberEntry, ReadsDigitsUntilOk) {
  std::vector<int> keys = GetParam().keys;
  for (int k : keys) ASSERT_EQ(halyard::board::ir::PressKey(static_cast<std::uint16_t>(k)), 0);
  EXPECT_EQ(SetParamUsingRemote(), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NumberEntry,
    ::testing::Values(NumberCase{"FortyTwo", {'0', '4', '2', MENU_KEY_OK}, 42},
                      NumberCase{"OkAlone", {MENU_KEY_OK}, 0},
                      NumberCase{"ExitCancels", {'4', MENU_KEY_EXIT}, -1},
                      NumberCase{"PointerIgnored", {'7', MENU_KEY_POINTER_MOVED, MENU_KEY_POINTER_CLICK, MENU_KEY_OK}, 7},
                      NumberCase{"SixDigitsKept", {'1', '2', '3', '4', '5', '6', '7', '8', MENU_KEY_OK}, 123456}),
    [](const ::testing::TestParamInfo<NumberCase>& info) { return std::string(info.param.name); });

// The parameter chooser shows the list on its own display list and gives
// the index back through the pointer.
TEST_F(MenusTest, ParameterChooserReturnsTheChoice) {
  std::uint32_t index = 3;
  Press({MENU_KEY_OK});
  EXPECT_EQ(CreateAndChooseMenuParams(kFive, 5, &index), 0u);
  EXPECT_EQ(index, 3u);
  EXPECT_EQ(dlParams->dlBusy, 1u);  // stays up until the next panel or list
  EXPECT_EQ(dlParams->dlList[0].pixmap, nullptr);

  Press({MENU_KEY_EXIT});
  EXPECT_EQ(CreateAndChooseMenuParams(kFive, 5, &index), 0u);
  EXPECT_EQ(index, kMenuNoChoice);
}

// The main menu's navigator wraps between items 11 and 1 and its frame
// follows; EXIT leaves it with 0.
TEST_F(MenusTest, MainMenuNavigatorWraps) {
  ASSERT_EQ(InitMenuPixMaps(), 0u);
  QVPixMap* p = dlMainMenu->dlList[0].pixmap;
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->w, 500);
  EXPECT_EQ(p->h, 520);
  EXPECT_EQ(p->x, 30);
  EXPECT_EQ(p->y, 50);
  EXPECT_EQ(dlMainMenu->dlList[0].depth, 5u);
  EXPECT_EQ(dlMainMenu->dlList[0].globalAlpha, 128u);
  // The bands of the items, with a gap of 8 rows between them.
  EXPECT_EQ(PixelAt(p, 250, 20), 253u);
  EXPECT_EQ(PixelAt(p, 250, 44), 249u);
  // Frame of item n: left bar at column 0 of its band.
  auto framed = [&](int item) { return PixelAt(p, 1, (item - 1) * 48 + 20) == 254u; };

  std::uint8_t first = 1;
  std::int32_t item = -1;
  std::thread menu([&] { item = ChooseParams(&first); });
  ASSERT_TRUE(menus_testing::WaitFor([&] { return first == 0; }));
  EXPECT_TRUE(framed(1));
  // A jump (not 4 pixels from the last height) is only remembered; the next
  // event then decides: higher moves up, 1 wrapping to 11.
  mousekey = 0;
  ASSERT_EQ(halyard::board::ir::PointerEvent(MENU_KEY_POINTER_MOVED, 100, 200), 0);
  ASSERT_TRUE(menus_testing::WaitFor([] { return mousekey == MENU_KEY_POINTER_MOVED; }));
  Move(300);
  EXPECT_TRUE(framed(11));
  EXPECT_FALSE(framed(1));
  Move(296);  // 4 lower: down, 11 wrapping to 1
  EXPECT_TRUE(framed(1));
  Move(292);  // down to 2
  Press({MENU_KEY_OK});
  menu.join();
  EXPECT_EQ(item, 2);
  EXPECT_TRUE(framed(2));
  EXPECT_FALSE(framed(1));
  EXPECT_FALSE(framed(11));

  std::thread again([&] { item = ChooseParams(&first); });
  Press({MENU_KEY_EXIT});
  again.join();
  EXPECT_EQ(item, 0);
  FreeMenuPixMaps();
}

}  // namespace
