// halyardd with one of its screens open (the main menu, a list, the
// information screen, the error-statistics screen, the monitor set-up
// opened from the menus): an interrupt stops it promptly and in order,
// without forcing its remote task down, starting anything again or saving
// anything; killed there with -9, the next player starts and plays.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "QVErrServ.h"
#include "core_board.h"
#include "halyard/board/ir.h"
#include "settings_fixture.h"

using core_testing::BoardFigures;
using core_testing::Figures;
using core_testing::Player;
using core_testing::WaitUntil;

namespace {

namespace gfx = halyard::board::gfx;
namespace ir = halyard::board::ir;

constexpr std::uint16_t kOk = 257, kExit = 267, kInfo = 268, kMenu = 271, kPointerMoved = 1024,
                        kPointerMenu = 1026;

// Something at `level` of the main display, `width` wide (0: any width).
std::function<bool()> Shown(std::uint32_t level, std::uint32_t width = 0) {
  return [=] {
    for (const gfx::DisplayListEntry& e : gfx::DisplayList(0))
      if (e.level == level && (width == 0 || e.w == static_cast<std::int32_t>(width))) return true;
    return false;
  };
}

struct Screen {
  const char* name;
  // Keys, a second apart; main-menu steps are pointer moves to these y.
  std::vector<std::uint16_t> keys;
  std::vector<std::uint32_t> menuSteps;  // after the keys, then OK
  std::function<bool()> shown;
};
void PrintTo(const Screen& s, std::ostream* os) { *os << s.name; }

// From item 1 of the main menu: a jump, then one step down per move.
std::vector<std::uint32_t> StepsDown(int steps) {
  std::vector<std::uint32_t> ys = {700};
  for (int i = 1; i <= steps; ++i) ys.push_back(700 - 4 * static_cast<std::uint32_t>(i));
  return ys;
}

const Screen kMonitorSetUp = {"MonitorSetUp", {kMenu}, StepsDown(5), Shown(3, 720)};  // the probe's message
const Screen kScreens[] = {
    {"MainMenu", {kMenu}, {}, Shown(5, 500)},
    {"StreamChooser", {kPointerMenu}, {}, Shown(1, 736)},
    {"MenuChoices", {kMenu, kOk}, {}, Shown(1, 736)},  // the video parameters
    {"InformationScreen", {kInfo}, {}, Shown(2)},
    {"ErrorStatistics", {kMenu}, StepsDown(7), [] { return IsErrorServicesRunning() == 1 && Shown(5)(); }},
    kMonitorSetUp,
};

// Each settings file's modification time, in nanoseconds.
std::map<std::string, long long> SettingsTimes(const std::string& directory) {
  std::map<std::string, long long> times;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    struct stat st {};
    if (::stat(entry.path().c_str(), &st) == 0)
      times[entry.path().filename().string()] = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
  }
  return times;
}

class PlayerScreens : public core_testing::DiskPlayerTest {
 protected:
  void SetUp() override {
    DiskPlayerTest::SetUp();
    // No monitor set-up at start, whose last OK could reach the menus.
    settings_testing::SaveSettings(5, true);
  }
  void TearDown() override {
    // A sampler of a killed player runs on; it is not the next one's.
    if (IsErrorServicesRunning()) StopErrorServiceTask();
    WaitUntil([] { return IsErrorServicesRunning() == 0; }, 10);
    DiskPlayerTest::TearDown();
  }
  // Presses the keys that open the screen and waits until it is up.
  static void Open(const Screen& s, Player& p) {
    using std::chrono::milliseconds;
    for (std::uint16_t key : s.keys) {
      ASSERT_EQ(ir::PressKey(key), 0);
      std::this_thread::sleep_for(milliseconds(1000));
    }
    for (std::uint32_t y : s.menuSteps) {
      ASSERT_EQ(ir::PointerEvent(kPointerMoved, 100, y), 0);
      std::this_thread::sleep_for(milliseconds(500));
    }
    if (!s.menuSteps.empty()) {
      ASSERT_EQ(ir::PressKey(kOk), 0);
    }
    ASSERT_TRUE(WaitUntil(s.shown, 30)) << p.Output();
    ASSERT_TRUE(WaitUntil([] { return ir::PendingEvents() == 0; }, 10));
    std::this_thread::sleep_for(milliseconds(1000));
  }
};

class ScreenOpen : public PlayerScreens, public ::testing::WithParamInterface<Screen> {};

TEST_P(ScreenOpen, InterruptStopsThePlayerPromptlyInOrder) {
  const Figures idle = BoardFigures();
  Player player(Log(1));
  StartPlaying(player);
  const std::string settings = root().Host("/udma/settings");
  const auto saved = SettingsTimes(settings);
  Open(GetParam(), player);

  const auto start = std::chrono::steady_clock::now();
  player.Signal(SIGINT);
  const int status = player.Wait(60);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << player.Output();
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The two-second grace and the shutdown; not five more seconds of
  // waiting for the remote task.
  EXPECT_LT(took, std::chrono::seconds(6));
  const std::string out = player.Output();
  for (const char* text : {"RemoteTask would not die", "VideoUserInterativeCycle"})
    EXPECT_EQ(out.find(text), std::string::npos) << out;
  EXPECT_EQ(SettingsTimes(settings), saved);  // nothing saved again
  EXPECT_EQ(BoardFigures(), idle);
  EXPECT_TRUE(WaitUntil([] { return IsErrorServicesRunning() == 0; }, 10));
}

TEST_P(ScreenOpen, KilledThereTheNextPlayerPlays) {
  const Figures idle = BoardFigures();
  {
    Player killed(Log(1));
    StartPlaying(killed);
    Open(GetParam(), killed);
    killed.Signal(SIGKILL);
    ASSERT_TRUE(WIFSIGNALED(killed.Wait(30)));
  }
  Player next(Log(2));
  StartPlaying(next);
  StopInOrder(next);
  EXPECT_EQ(BoardFigures(), idle);
}

// The user's own way out of the set-up opened from the menus, EXIT
// (panic), takes the saved settings back: the input starts again and the
// settings are saved.
TEST_F(PlayerScreens, ExitFromTheMonitorSetUpRestartsAndSaves) {
  Player player(Log(1));
  StartPlaying(player);
  const std::string settings = root().Host("/udma/settings");
  const auto saved = SettingsTimes(settings);
  Open(kMonitorSetUp, player);
  ASSERT_EQ(ir::PressKey(kOk), 0);  // the probe's first signal
  ASSERT_TRUE(WaitUntil(Shown(2, 720), 30)) << player.Output();  // the settings window
  ASSERT_TRUE(WaitUntil([] { return ir::PendingEvents() == 0; }, 10));
  ASSERT_EQ(ir::PressKey(kExit), 0);
  EXPECT_TRUE(WaitUntil([&] { return SettingsTimes(settings) != saved; }, 30));
  EXPECT_TRUE(WaitUntil(core_testing::PlaysTheStream, 30)) << player.Output();
  StopInOrder(player);
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenOpen, ::testing::ValuesIn(kScreens),
                         [](const ::testing::TestParamInfo<Screen>& info) { return std::string(info.param.name); });

}  // namespace
