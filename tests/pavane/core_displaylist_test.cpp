// The player's display lists against the board's graphics display list:
// what install, reinstall and uninstall put there and take out again, and
// the misuses that end in an assertion.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "QVRegion.h"
#include "displaylist.h"
#include "graphics_fixture.h"
#include "stdout_death.h"
#include "halyard/board/gfx_blitter.h"
#include "menus.h"

namespace gfx = halyard::board::gfx;
using halyard::testing::GraphicsTest;
using halyard::testing::PixMap;

namespace {

using PlayerDisplayList = GraphicsTest;

// Display list entries hold a pixmap as a board address, so expected pixmaps are cast to that type
// for comparison.
halyard::board::Addr A(const QVPixMap* p) { return reinterpret_cast<halyard::board::Addr>(p); }

// Returns the pixmaps on display 0 in the board's own order, which the tests below expect to be
// ascending depth, not the order of the DL's entries.
std::vector<halyard::board::Addr> Listed() {
  std::vector<halyard::board::Addr> out;
  for (const gfx::DisplayListEntry& e : gfx::DisplayList(0)) out.push_back(e.pixmap);
  return out;
}

// Sets both scale factors alike and leaves hidden, clipRegion and the inserted state as they were.
void Fill(DLE& e, QVPixMap* p, uint32_t depth, uint32_t alpha = 128, uint32_t factor = 1) {
  e.pixmap = p;
  e.globalAlpha = alpha;
  e.hFactor = e.vFactor = factor;
  e.depth = depth;
}

TEST_F(PlayerDisplayList, InstallShowsVisibleEntriesAndUninstallTakesThemOut) {
  PixMap a(10, 20, 16, 8, INDEX8), b(0, 0, 16, 8, INDEX8), c(0, 0, 8, 8, INDEX8);
  DL* dl = DLCreate(4);
  ASSERT_NE(dl, nullptr);
  EXPECT_EQ(dl->dlMagic, DL_MAGIC);
  EXPECT_EQ(dl->dlSize, 4);
  Fill(dl->dlList[0], a.p, 4, 128, 2);
  Fill(dl->dlList[1], b.p, 2);
  dl->dlList[1].hidden = 1;  // neither inserted nor deleted
  Fill(dl->dlList[3], c.p, 5, 64);
  QV_RECT r{0, 0, 4, 4};
  // The test does not free this region: after the uninstall below, the entry's pointer to it must
  // be null.
  dl->dlList[3].clipRegion = NewQVRegionFromRect(&r, QVREGION_DEFAULT_TAG);

  DLInstall(dl);
  EXPECT_EQ(dl->dlBusy, 1u);
  EXPECT_EQ(dlInstalled, dl);
  EXPECT_EQ(dlinitial, 1u);
  // Four entries give two listed pixmaps: entry 1 is hidden and entry 2 was never filled. Depth 4
  // comes before depth 5.
  ASSERT_EQ(Listed(), (std::vector<halyard::board::Addr>{A(a.p), A(c.p)}));
  const gfx::DisplayListEntry e = gfx::DisplayList(0)[0];
  EXPECT_EQ(e.level, 4u);
  EXPECT_EQ(e.hScale, 2u);
  EXPECT_EQ(e.alpha, 128u);
  EXPECT_EQ(e.x, 10);
  EXPECT_EQ(e.y, 20);
  EXPECT_EQ(gfx::DisplayList(0)[1].alpha, 64u);
  EXPECT_TRUE(dl->dlList[0].inserted);
  EXPECT_FALSE(dl->dlList[1].inserted);

  // Null stands for whichever list is installed.
  DLUninstall(nullptr);
  EXPECT_TRUE(Listed().empty());
  EXPECT_EQ(dl->dlBusy, 0u);
  EXPECT_EQ(dlInstalled, nullptr);
  EXPECT_EQ(dlinitial, 0u);
  EXPECT_EQ(dl->dlList[3].clipRegion, nullptr);  // regions go, pixmaps stay
  EXPECT_EQ(dl->dlList[3].pixmap, c.p);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(dl->dlList[i].inserted) << i;
  DLDestroy(dl);
}

TEST_F(PlayerDisplayList, AListOfEmptyEntriesIsBusyButShowsNothing) {
  DL* dl = DLCreate(3);
  DLInstall(dl);
  EXPECT_EQ(dl->dlBusy, 1u);
  EXPECT_TRUE(Listed().empty());
  // Even an empty list has to be uninstalled first, because DLDestroy asserts on a busy one.
  DLUninstall(dl);
  EXPECT_EQ(dl->dlBusy, 0u);
  DLDestroy(dl);
}

// Two lists with the same pixmaps, exchanged after every install, as the
// information screen keeps itself on screen: the entries are replaced in
// place, never listed twice.
TEST_F(PlayerDisplayList, TwinListsReplaceTheirEntriesInPlace) {
  PixMap banner(0, 0, 32, 8, INDEX8), box(40, 50, 16, 16, INDEX8);
  DL* one = DLCreate(2);
  DL* two = DLCreate(2);
  Fill(one->dlList[0], banner.p, 3);
  Fill(one->dlList[1], box.p, 2);
  // The copy comes before the install, since DLCopy asserts on a busy source. Both lists now point
  // at the same two pixmaps.
  DLCopy(two, one);
  DLInstall(one);
  DL* shown = one;
  DL* next = two;
  for (int step = 1; step <= 3; ++step) {
    for (int i = 0; i < 2; ++i) {
      // The incoming list takes over the record of what is on the board, so its install can match
      // the entries already there.
      next->dlList[i].inserted = shown->dlList[i].inserted;
      next->dlList[i].installedPixmap = shown->dlList[i].pixmap;
    }
    // The position lives in the shared pixmap, so the install must carry the new x to the board:
    // 41, 42, then 43.
    box->x = 40 + step;
    DLInstall(next);
    ASSERT_EQ(Listed(), (std::vector<halyard::board::Addr>{A(box.p), A(banner.p)})) << step;
    EXPECT_EQ(gfx::DisplayList(0)[0].x, 40 + step);
    // Installing one list releases the other without a DLUninstall call, which lets the next step
    // install it again.
    EXPECT_EQ(shown->dlBusy, 0u);
    EXPECT_EQ(next->dlBusy, 1u);
    std::swap(shown, next);
  }
  DLUninstall(nullptr);
  EXPECT_TRUE(Listed().empty());
  DLDestroy(one);
  DLDestroy(two);
}

TEST_F(PlayerDisplayList, UninstallOfAnotherListLeavesTheInstalledOne) {
  PixMap a(0, 0, 8, 8, INDEX8);
  DL* shown = DLCreate(1);
  DL* other = DLCreate(1);
  Fill(shown->dlList[0], a.p, 1);
  DLInstall(shown);
  DLUninstall(other);
  EXPECT_EQ(Listed().size(), 1u);
  EXPECT_EQ(dlInstalled, shown);
  // The flag drops even though the list passed in was not the installed one and the board's entry
  // stays.
  EXPECT_EQ(dlinitial, 0u);
  DLUninstall(nullptr);
  DLUninstall(nullptr);  // nothing installed: only the flag
  EXPECT_EQ(dlinitial, 0u);
  EXPECT_TRUE(Listed().empty());
  DLDestroy(shown);
  DLDestroy(other);
}

TEST_F(PlayerDisplayList, MainMenuIsPlacedForTheOutputAndPutBack) {
  PixMap menu(100, 200, 16, 16, INDEX8);
  // dlMainMenu is a global that InsertMenuPixMaps works on, so the test swaps in its own list and
  // restores the old one at the end.
  DL* saved = dlMainMenu;
  dlMainMenu = DLCreate(1);
  Fill(dlMainMenu->dlList[0], menu.p, 4);
  // No display is running in this test: the narrow-output offsets.
  InsertMenuPixMaps();
  ASSERT_EQ(Listed().size(), 1u);
  // The offsets are 40 across and 10 down: 100 becomes 140 and 200 becomes 210. They reach the
  // board's entry only, as the pixmap is back at 100, 200 afterwards.
  EXPECT_EQ(gfx::DisplayList(0)[0].x, 140);
  EXPECT_EQ(gfx::DisplayList(0)[0].y, 210);
  EXPECT_EQ(menu->x, 100);
  EXPECT_EQ(menu->y, 200);
  InsertMenuPixMaps();  // again, in place
  EXPECT_EQ(Listed().size(), 1u);
  DLUninstall(nullptr);
  DLDestroy(dlMainMenu);
  dlMainMenu = saved;
}

TEST_F(PlayerDisplayList, MisusesEndInAssertions) {
  // In this style each death statement runs in a new process that repeats the test from its top,
  // so the lists here survive the assertions.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  DL* dl = DLCreate(2);
  DL* small = DLCreate(1);
  // Zero is refused too, although the message reads "size < 0".
  EXPECT_LIB_DEATH(DLCreate(0), "line [0-9]+: size < 0");
  EXPECT_LIB_DEATH(DLCopy(dl, small), "dlTarget->dlSize != dlSource->dlSize");
  EXPECT_LIB_DEATH(DLCopy(nullptr, small), "dlTarget = \\(DL \\*\\)0");
  DLInstall(dl);
  EXPECT_LIB_DEATH(DLInstall(dl), "\\(dl->dlBusy\\)");
  EXPECT_LIB_DEATH(DLDestroy(dl), "\\(dl->dlBusy\\)");
  // The sizes differ as well, 1 against 2, so this expects the busy check to come before the size
  // check.
  EXPECT_LIB_DEATH(DLCopy(small, dl), "\\(dlSource->dlBusy\\)");
  DLUninstall(nullptr);
  // Only the copy gets the dead magic, so dl itself can still be destroyed below.
  DL stale = *dl;
  stale.dlMagic = DL_DEAD;
  EXPECT_LIB_DEATH(DLInstall(&stale), "dl->dlMagic != DL_MAGIC");
  DLDestroy(dl);
  DLDestroy(small);
}

}  // namespace
