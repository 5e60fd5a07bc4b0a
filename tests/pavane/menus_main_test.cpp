// The main menu from the MENU key's point of view: an item leads to its
// second-level menu and the display is handed back afterwards; EXIT leaves;
// "Stop decoder" asks the player to stop.
#include <gtest/gtest.h>

#include <thread>

#include "displaylist.h"
#include "menus_fixture.h"
#include "startup.h"

using menus_testing::MenusTest;
using menus_testing::WaitFor;

namespace {

TEST_F(MenusTest, ItemLeadsToItsMenuAndTheScreenComesBack) {
  // OK on the first item (video parameters), EXIT in that menu.
  Press({MENU_KEY_OK, MENU_KEY_EXIT});
  UIMenu();
  EXPECT_EQ(menuPanelInitialized, 1);
  EXPECT_EQ(bFirstTime, 0);
  EXPECT_EQ(uiMenuDisplay, 0);
  EXPECT_EQ(dlInstalled, nullptr);
  EXPECT_EQ(dlMainMenu->dlBusy, 0u);
  EXPECT_EQ(dlParams->dlList[0].pixmap, nullptr);  // the chooser is gone
  // The picture stays for the next MENU key; menu shutdown frees it.
  ASSERT_NE(dlMainMenu->dlList[0].pixmap, nullptr);
}

TEST_F(MenusTest, ExitWithTheScreenHiddenEndsInExit) {
  demoHide = 1;
  Press({MENU_KEY_EXIT});
  UIMenu();
  EXPECT_EQ(demoHide, 1);
  EXPECT_EQ(uiMenuDisplay, 0);
  EXPECT_EQ(dlInstalled, nullptr);
  EXPECT_TRUE(Drain().empty());
  demoHide = 0;
}

TEST_F(MenusTest, StopDecoderGivesTheStopSemaphore) {
  stopSema4RVP = OS_CreateBinarySemaphore("stopSema4RVP", 1, 0);
  ASSERT_NE(stopSema4RVP, 0u);
  std::thread menu(UIMenu);
  ASSERT_TRUE(WaitFor([] { return bFirstTime == 0; }));
  // A jump is remembered; higher then moves up, item 1 wrapping to 11.
  mousekey = 0;
  ASSERT_EQ(halyard::board::ir::PointerEvent(MENU_KEY_POINTER_MOVED, 100, 200), 0);
  ASSERT_TRUE(WaitFor([] { return mousekey == MENU_KEY_POINTER_MOVED; }));
  Move(300);
  Press({MENU_KEY_OK});
  menu.join();
  EXPECT_EQ(OS_TakeSemaphore_NoWait(stopSema4RVP), 0);
  OS_DeleteSemaphore(stopSema4RVP);
  stopSema4RVP = 0;
}

}  // namespace
