// halyardd on a loaded board, as a child process: a complete start-up (the
// first one goes through the monitor set-up, answered with OK keys), the
// orderly stop on the interrupt signal (also when it comes during
// start-up), the default action of a second interrupt, and start-up steps
// that fail.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "QVErrServ.h"
#include "core_fonts.h"
#include "display_unit.h"
#include "video_display.h"
#include "halyard/board/gfx_blitter.h"
#include "halyard/board/ir.h"
#include "core_player.h"
#include "halyard/testing/board_fixture.h"
#include "library_fixture.h"
#include "os_kernel.h"
#include "settings_fixture.h"
#include "sysinit.h"

using core_testing::Player;
using halyard::testing::LibraryTest;

namespace {

class PlayerStartUp : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    core_testing::WritePlayerFonts(root());
    core_testing::WriteColourBars(root());
    // Where the player writes its settings (the board's load lays it out).
    ASSERT_TRUE(::mkdir(root().Host("/udma/settings").c_str(), 0755) == 0 || errno == EEXIST);
    Ravelin_Init();
    ASSERT_EQ(QVSys_Inited, 1);
  }
  void TearDown() override {
    Ravelin_Terminate();
    LibraryTest::TearDown();
  }
  std::string Log() const { return root().Host("/halyardd.log"); }
  static bool SemaphoreExists(const char* name) {
    OS_SEMAPHORE_ID id = 0;
    return OS_FindSemaphoreByName(name, &id) == noError && id != 0;
  }
};

TEST_F(PlayerStartUp, RunsUntilInterruptedThenStopsInOrder) {
  Player player(Log());
  ASSERT_TRUE(player.Start());
  ASSERT_TRUE(player.CompleteMonitorSetup(90)) << player.Output();
  ASSERT_TRUE(player.WaitStarted(60)) << player.Output();
  for (const char* name : {"stopSema4RVP", "openaudevent", "RvpDlSem"}) EXPECT_TRUE(SemaphoreExists(name)) << name;
  // The monitor set-up brought the aux output up with the main timing.
  QVVideoDisplay* auxDisplay = nullptr;
  DetailedVideoTiming* auxTiming = nullptr;
  GetCurrentQVVideoInformation(displayUnit_aux, &auxDisplay, &auxTiming);
  EXPECT_NE(auxDisplay, nullptr);
  QVVideoDisplay* mainDisplay = nullptr;
  DetailedVideoTiming* mainTiming = nullptr;
  GetCurrentQVVideoInformation(displayUnit_main, &mainDisplay, &mainTiming);
  if (auxTiming != nullptr && mainTiming != nullptr) {
    EXPECT_EQ(VideoTimingsEqual(auxTiming, mainTiming, 1), 1);
  }
  player.Signal(SIGINT);
  const int status = player.Wait(60);
  ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << player.Output();
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(SemaphoreExists("stopSema4RVP"));
  const std::string out = player.Output();
  // No logo in this root; the logo task says so once.
  const std::string missing = "\nLogo MNG file not found\n";
  ASSERT_NE(out.find(missing), std::string::npos) << out;
  EXPECT_EQ(out.find(missing, out.find(missing) + 1), std::string::npos);
  EXPECT_EQ(out.find("InitializeAuxQVDisplay returned"), std::string::npos) << out;
}

// A player that died after a stop was asked of it leaves the semaphore
// given under its name; the next player takes that for no request of its own.
TEST_F(PlayerStartUp, StaleStopOfADeadPlayerIsNotAStopRequest) {
  const OS_SEMAPHORE_ID stale = OS_CreateBinarySemaphore("stopSema4RVP", 1, 1);
  ASSERT_NE(stale, 0u);
  Player player(Log());
  ASSERT_TRUE(player.Start());
  ASSERT_TRUE(player.CompleteMonitorSetup(90)) << player.Output();
  ASSERT_TRUE(player.WaitStarted(60)) << player.Output();
  OS_Delay(4 * OS_GetTicksPerSecond());  // a stop takes at least its two-second grace
  ASSERT_TRUE(player.Running()) << player.Output();
  player.Signal(SIGINT);
  const int status = player.Wait(60);
  ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << player.Output();
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// With saved settings start-up waits on no one; an interrupt during it
// stays pending until start-up has completed and lets it in (the handler
// runs, and is reset, while the stop takes its grace), then the player
// stops in order.
TEST_F(PlayerStartUp, InterruptDuringStartUpWaitsForItToComplete) {
  settings_testing::SaveSettings(1, true);
  Player player(Log());
  ASSERT_TRUE(player.Start());
  ASSERT_TRUE(player.WaitStarting(60)) << player.Output();
  player.Signal(SIGINT);
  ASSERT_TRUE(core_testing::WaitUntil([&] { return !player.Catches(SIGINT) || !player.Running(); }, 60));
  EXPECT_TRUE(player.Running()) << player.Output();
  const int status = player.Wait(60);
  ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << player.Output();
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(SemaphoreExists("stopSema4RVP"));
}

// The monitor set-up waits on the user without end; an interrupt there
// ends it and the player stops as a stop does, at the probe and on the
// first level alike: soon, with status 0, nothing saved, nothing left shown.
TEST_F(PlayerStartUp, InterruptDuringTheMonitorSetUpStopsPromptlyInOrder) {
  namespace gfx = halyard::board::gfx;
  auto shownAt = [](std::uint32_t level) {
    return [level] {
      for (const gfx::DisplayListEntry& e : gfx::DisplayList(0))
        if (e.level == level) return true;
      return false;
    };
  };
  for (bool atLevels : {false, true}) {
    SCOPED_TRACE(atLevels ? "levels" : "probe");
    Player player(Log());
    ASSERT_TRUE(player.Start());
    ASSERT_TRUE(core_testing::WaitUntil(shownAt(3), 60)) << player.Output();  // the probe's message
    if (atLevels) {
      ASSERT_EQ(halyard::board::ir::PressKey(257), 0);
      ASSERT_TRUE(core_testing::WaitUntil(shownAt(2), 30)) << player.Output();  // the settings window
    }
    player.Signal(SIGINT);
    // Taken by the handler (which it resets, as any first interrupt) while
    // the stop takes its grace.
    ASSERT_TRUE(core_testing::WaitUntil([&] { return !player.Catches(SIGINT) || !player.Running(); }, 10));
    EXPECT_TRUE(player.Running()) << player.Output();
    const int status = player.Wait(15);
    ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << player.Output();
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(SemaphoreExists("stopSema4RVP"));
    EXPECT_FALSE(core_testing::FileExists(root().Host("/udma/settings/RVPDsp40.set")));
    EXPECT_TRUE(gfx::DisplayList(0).empty());
    EXPECT_TRUE(gfx::DisplayList(1).empty());
    const std::string out = player.Output();
    for (const char* failure : {"would not die", "ioctl failed", "returned"}) {
      EXPECT_EQ(out.find(failure), std::string::npos) << out;
    }
  }
}

TEST_F(PlayerStartUp, SecondInterruptTakesTheDefaultAction) {
  Player player(Log());
  ASSERT_TRUE(player.Start());
  ASSERT_TRUE(player.CompleteMonitorSetup(90)) << player.Output();
  ASSERT_TRUE(player.WaitStarted(60)) << player.Output();
  player.Signal(SIGINT);
  // The handler runs once; then the interrupt is no longer caught.
  ASSERT_TRUE(core_testing::WaitUntil([&] { return !player.Catches(SIGINT); }, 20));
  player.Signal(SIGINT);
  const int status = player.Wait(60);
  ASSERT_TRUE(WIFSIGNALED(status)) << status << "\n" << player.Output();
  EXPECT_EQ(WTERMSIG(status), SIGINT);
}

// With the board's semaphore table full the stop semaphore cannot be made:
// start-up ends at once with outOfOSResourcesError (3703, seen by the
// parent as 3703 & 0xFF).
TEST_F(PlayerStartUp, StopSemaphoreThatCannotBeMadeEndsStartUp) {
  std::vector<OS_SEMAPHORE_ID> filler;
  for (int i = 0; i < 100000; ++i) {
    const std::string name = "filler" + std::to_string(i);
    const OS_SEMAPHORE_ID id = OS_CreateBinarySemaphore(name.c_str(), 1, 0);
    if (id == 0) break;
    filler.push_back(id);
  }
  ASSERT_FALSE(filler.empty());
  Player player(Log());
  ASSERT_TRUE(player.Start());
  const int status = player.Wait(60);
  for (OS_SEMAPHORE_ID id : filler) OS_DeleteSemaphore(id);
  ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << player.Output();
  EXPECT_EQ(WEXITSTATUS(status), outOfOSResourcesError & 0xFF);
  EXPECT_NE(player.Output().find(" Creation of stopSema4RVP failed \n"), std::string::npos) << player.Output();
}

// Keys pressed on the board's remote reach the menus through the remote-
// control task: digits open the panel (depth 4) with the typed number; the
// task ends with the player.
TEST_F(PlayerStartUp, RemoteKeysReachTheMenus) {
  namespace gfx = halyard::board::gfx;
  auto panelShown = [] {
    for (const gfx::DisplayListEntry& e : gfx::DisplayList(0))
      if (e.level == 4 && e.alpha == 128) return true;
    return false;
  };
  Player player(Log());
  ASSERT_TRUE(player.Start());
  ASSERT_TRUE(player.CompleteMonitorSetup(90)) << player.Output();
  ASSERT_TRUE(player.WaitStarted(60)) << player.Output();
  ASSERT_FALSE(panelShown());
  for (int key : {52, 50}) ASSERT_EQ(halyard::board::ir::PressKey(static_cast<uint16_t>(key)), 0);
  EXPECT_TRUE(core_testing::WaitUntil(panelShown, 20)) << player.Output();
  player.Signal(SIGINT);
  const int status = player.Wait(60);
  ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << player.Output();
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(player.Output().find("RemoteTask would not die"), std::string::npos) << player.Output();
}

// "Error Services" of the main menu forks the statistics sampler; the
// player's shutdown stops it, so it does not outlive the player.
TEST_F(PlayerStartUp, SamplerStartedFromTheMenusEndsWithThePlayer) {
  namespace ir = halyard::board::ir;
  Player player(Log());
  ASSERT_TRUE(player.Start());
  ASSERT_TRUE(player.CompleteMonitorSetup(90)) << player.Output();
  ASSERT_TRUE(player.WaitStarted(60)) << player.Output();
  ASSERT_EQ(IsErrorServicesRunning(), 0);
  ASSERT_EQ(ir::PressKey(271), 0);  // MENU
  // The main menu is shown (depth 5) before the pointer moves over it.
  ASSERT_TRUE(core_testing::WaitUntil(
      [] {
        for (const halyard::board::gfx::DisplayListEntry& e : halyard::board::gfx::DisplayList(0))
          if (e.level == 5) return true;
        return false;
      },
      30))
      << player.Output();
  // A jump, then seven steps up: from item 1 to item 8; a move within an
  // eighth of a second of the one before is dropped.
  for (std::uint32_t y = 500; y >= 472; y -= 4) {
    ASSERT_EQ(ir::PointerEvent(1024, 100, y), 0);
    OS_Delay(OS_GetTicksPerSecond() / 2);
  }
  ASSERT_EQ(ir::PressKey(257), 0);  // OK
  ASSERT_TRUE(core_testing::WaitUntil([] { return IsErrorServicesRunning() == 1; }, 30)) << player.Output();
  player.Signal(SIGINT);
  const int status = player.Wait(60);
  ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << player.Output();
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(core_testing::WaitUntil([] { return IsErrorServicesRunning() == 0; }, 10));
}

// Without its colour bars the configuration cannot be set up: start-up ends
// with notFoundError (3711, seen by the parent as 3711 & 0xFF).
TEST_F(PlayerStartUp, ConfigurationThatCannotBeSetUpEndsStartUp) {
  ASSERT_EQ(::unlink(root().Host("/udma/png/colorbars.png").c_str()), 0);
  Player player(Log());
  ASSERT_TRUE(player.Start());
  const int status = player.Wait(60);
  ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << player.Output();
  EXPECT_EQ(WEXITSTATUS(status), notFoundError & 0xFF);
  EXPECT_NE(player.Output().find("RavelinPavane:Error in RVPConfigurationInit:notFoundError"), std::string::npos)
      << player.Output();
}

// With no board loaded the player says so and ends with a failure status
// instead of an assertion's abort.
TEST(PlayerWithoutBoard, SaysTheBoardIsNotLoaded) {
  halyard::testing::ScratchRoot root;
  std::string out;
  const int status = halyard::testing::RunProgram("halyardd", "", &out);
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find("halyardd: the board is not loaded"), std::string::npos) << out;
}

}  // namespace
