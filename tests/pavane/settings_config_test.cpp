// The start-up configuration: saved settings applied without a screen,
// the monitor-setup screen when they are unusable or GUIDE was pressed at
// boot (driven through the remote), EXIT restoring the saved settings, a
// later set-up from the menus, the start input, and saving everything.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "QVPixMapCreate.h"
#include "QVPng.h"
#include "audio_stream.h"
#include "display_unit.h"
#include "halyard/board/gfx_blitter.h"
#include "halyard/board/ir.h"
#include "halyard/testing/child_check.h"
#include "ir_library.h"
#include "saveconfiguration.h"
#include "settings_fixture.h"
#include "sysinit.h"
#include "halyard/testing/wait_until.h"

using namespace settings_testing;
namespace ir = halyard::board::ir;
namespace gfx = halyard::board::gfx;

namespace {

// These codes serve in both directions: the tests press them on the remote, and GetKBDEvent
// answers with the same numbers, so a pointer moved upwards arrives as 263, the same as kNext.
constexpr std::uint32_t kEnter = 257, kGuide = 258, kNext = 263, kExit = 267;

// False means the condition did not come true within the limit, 30 seconds unless the caller says
// otherwise.
bool Eventually(const std::function<bool()>& done, int ms = 30000) {
  return halyard::testing::WaitUntil(done, ms, 10);
}

// The setup screen is followed by display list level: its probe is awaited at level 3, its
// settings window at level 2.
bool ListedAtLevel(std::uint32_t level) {
  for (const gfx::DisplayListEntry& e : gfx::DisplayList(0)) {
    if (e.level == level) return true;
  }
  return false;
}

// A colour-bar picture for the setup screen, written with the PNG writer.
bool MakeColourBars() {
  ::mkdir(halyard::HostPath("/udma/png").c_str(), 0755);
  QVPixMap* p = nullptr;
  // Codes below generalError count as success here and in the checks below, so a warning does not
  // fail a test.
  if (CreateQVPixMap(0, 0, 64, 40, RGB32, nullptr, 1, 0x80FF0000u, 0, &p, "bars", 0) >= generalError) return false;
  int r = PutPNG(p, halyard::HostPath("/udma/png/colorbars.png").c_str());
  // Freed before the result is looked at, so the picture is released whether or not the write
  // worked.
  FreeQVPixMap(p);
  return r == 0;
}

// Gives null when the lookup sets nothing, so callers check the result before using it.
DetailedVideoTiming* Timing(StandardTiming format) {
  DetailedVideoTiming* t = nullptr;
  GetStandardSupportedVideoTiming(format, AllFormats(), &t);
  return t;
}

// Holds what one start-up read hands out. The presets, null and 99, differ from the results the
// tests expect, so a field still at its preset shows that the read did not write it; the interrupt
// test depends on this.
struct StartupRead {
  QVVideoDisplay* display = nullptr;
  DetailedVideoTiming* timing = nullptr;
  std::uint32_t force = 99, aux = 99, background = 99, aspect = 99;
  AACParam* aac = nullptr;
  DOLBYAC3Param* ac3 = nullptr;
  MPEGParam* mpg = nullptr;
  PROLOGICParams* pl = nullptr;
  BASSParams* bass = nullptr;
  std::uint32_t frequency = 99, band = 99, startInput = 99;
  // The table is both input and output: the caller passes 13 words, and the read rewrites some of
  // them in place, word 0 becoming the start input.
  ErrCode Run(std::uint32_t* table) {
    return ReadRVPConfiguration(&display, &timing, &force, &aux, &background, &aspect, 1, table, &aac, &ac3, &mpg,
                                &pl, &bass, &frequency, &band, &startInput);
  }
};

// Asks for the timing in force on the main output, as opposed to the one the read returned. It
// stays null when no timing has been set, which the case without a saved timing checks.
DetailedVideoTiming* CurrentMainTiming() {
  QVVideoDisplay* d = nullptr;
  DetailedVideoTiming* t = nullptr;
  GetCurrentQVVideoInformation(0, &d, &t);
  return t;
}

// Presses ENTER on the probe once it shows, then `keys` once the settings
// window is up, each after the one before was taken.
void DriveSetup(std::vector<std::uint32_t> keys) {
  // Runs on a thread of its own, because the read it drives does not return until the screen has
  // ended. If a window never shows, it gives up without pressing anything more.
  if (!Eventually([] { return ListedAtLevel(3); })) return;
  ir::PressKey(kEnter);
  if (!Eventually([] { return ListedAtLevel(2); })) return;
  for (std::uint32_t k : keys) {
    // Pressing the next key only once the queue is empty keeps a key meant for one level from
    // piling up behind the last. The result is ignored, so after a timeout the key is pressed all
    // the same.
    Eventually([] { return ir::PendingEvents() == 0; });
    ir::PressKey(static_cast<std::uint16_t>(k));
  }
}

class ConfigTest : public SettingsTest {
 protected:
  // Runs the body in a child process, so the displays, key queue and global settings it changes do
  // not reach the next scenario. The body returns 0 for success, and the parent test compares that
  // code.
  static int Scenario(const std::function<int()>& body) {
    return halyard::testing::RunInChild(
        [&] {
          Ravelin_Init();
          // A code of its own for a failed preparation, apart from the 1 that the pointer test
          // returns for a wrong key.
          if (!MakeColourBars()) return 2;
          return body();
        },
        90);
  }
};

TEST_F(ConfigTest, SavedSettingsAreAppliedWithoutTheScreen) {
  int rc = Scenario([] {
    // The first argument is the stored start input, the second whether a timing is saved with the
    // display.
    SaveSettings(5, true);
    CHILD_CHECK(RVPConfigurationInit() < generalError);
    std::uint32_t table[13] = {1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    StartupRead r;
    CHILD_CHECK(r.Run(table) < generalError);
    CHILD_CHECK(r.display != nullptr && r.timing != nullptr);
    CHILD_CHECK(SavedTiming() != nullptr);
    CHILD_CHECK(r.timing->horizontalActivePixels == SavedTiming()->horizontalActivePixels);
    // None of the expected values is the preset 99, so each of them must have been written by the
    // read.
    CHILD_CHECK(r.aux == 4 && r.force == 0 && r.background == 0x108080 && r.aspect == 1);
    CHILD_CHECK(r.startInput == 5 && table[0] == 5);
    CHILD_CHECK(table[4] == 0);  // word 2 is set: word 4 goes
    CHILD_CHECK(r.ac3 != nullptr && r.ac3->outNumChannels == 2);
    CHILD_CHECK(r.frequency == 0 && r.band == 0);
    CHILD_CHECK(g_vrn_settings.showProgramInformation == 0 && g_vrn_settings.iecSelectPair == 3);
    DetailedVideoTiming* current = CurrentMainTiming();
    // The returned timing alone would not prove that the output was set, so the timing in force is
    // compared as well.
    CHILD_CHECK(current != nullptr && current->horizontalActivePixels == SavedTiming()->horizontalActivePixels);
    CHILD_CHECK(gfx::DisplayList(0).empty());  // no screen was shown
    return 0;
  });
  EXPECT_EQ(rc, 0);
}

TEST_F(ConfigTest, StartInputAndTimingFollowTheFiles) {
  // The stored inputs 0, 3, 4 and 13 are expected to start input 1 instead, while 7 and 12 start
  // as stored. Only the last case has no saved timing.
  struct Case {
    std::uint32_t stored;
    bool timing;
    std::uint32_t start;
  } cases[] = {{3, true, 1}, {4, true, 1}, {0, true, 1}, {13, true, 1}, {7, true, 7}, {12, false, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    int rc = Scenario([&] {
      SaveSettings(c.stored, c.timing);
      CHILD_CHECK(RVPConfigurationInit() < generalError);
      // The odd words make the rewriting visible. With 7 stored, word 0 goes from 0x301 to 1 and
      // then to 7, word 1 from 5 to 1, and word 4 from 9 to 0. Word 12 keeps 0x1FF, which shows
      // that the cut to a byte stops before it.
      std::uint32_t table[13] = {0x301, 5, 1, 1, 9, 1, 1, 1, 1, 1, 1, 1, 0x1FF};
      StartupRead r;
      CHILD_CHECK(r.Run(table) < generalError);
      CHILD_CHECK(r.startInput == c.start && table[0] == c.start);
      // Words 0 to 11 are cut to their low byte; word 4 goes because word 2 is set;
      // the old input 1 is marked 1 again when another input starts.
      CHILD_CHECK(table[4] == 0 && table[12] == 0x1FF);
      // With 3 stored, input 1 starts and word 1 keeps its 5; with 7 stored, input 1 is no longer
      // the start input and its word is set back to 1.
      CHILD_CHECK(table[1] == (c.start == 1 ? 5u : 1u));
      // Without a timing the output follows the input: the displays are only disabled.
      CHILD_CHECK((r.timing != nullptr) == c.timing);
      CHILD_CHECK((CurrentMainTiming() != nullptr) == c.timing);
      return 0;
    });
    EXPECT_EQ(rc, 0);
  }
}

TEST_F(ConfigTest, MissingAudioSettingsRunTheScreen) {
  int rc = Scenario([] {
    SaveSettings(6, true);
    ::unlink(SettingsPath("RVPAC3Audio.set").c_str());
    CHILD_CHECK(RVPConfigurationInit() < generalError);
    // DriveSetup presses ENTER on the probe by itself, so these four are the choices in the
    // settings window. The thread has to start before the read, which blocks this one.
    std::thread driver(DriveSetup, std::vector<std::uint32_t>{kEnter, kEnter, kEnter, kEnter});
    std::uint32_t table[13] = {1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    StartupRead r;
    ErrCode result = r.Run(table);
    // Joined before the result is checked: leaving the body with the thread still joinable would
    // terminate the child.
    driver.join();
    CHILD_CHECK(result < generalError);
    // The first monitor description, aux entry and timing, then the first colour-space choice.
    QVVideoDisplay* first = nullptr;
    EnumerateStandardQVVideoDisplays(0, 1, &first);
    // Compares pointers: the screen must hand out the library's own description, not a copy. The
    // one read back from the file below is compared by name instead.
    CHILD_CHECK(r.display == first);
    CHILD_CHECK(r.timing != nullptr);
    CHILD_CHECK(r.startInput == 6);
    // The choice was saved; the audio file is back with the defaults.
    {
      QVVideoDisplay* d = nullptr;
      DetailedVideoTiming* t = nullptr;
      std::uint32_t aux = 99;
      CHILD_CHECK(ReadRVPDisplayFile(&d, &t, nullptr, &aux, nullptr, nullptr, nullptr) == noError);
      CHILD_CHECK(std::string(d->monitorName) == first->monitorName);
      CHILD_CHECK(t != nullptr && t->horizontalActivePixels == r.timing->horizontalActivePixels);
      CHILD_CHECK(aux == r.aux);
    }
    CHILD_CHECK(Exists("RVPAC3Audio.set"));
    std::uint32_t input = 0;
    // The input saved before the screen ran must survive it, although the display settings were
    // rewritten.
    CHILD_CHECK(ReadRVPInputFile(&input) == noError && input == 6);
    // The screen is gone.
    CHILD_CHECK(gfx::DisplayList(0).empty());
    return 0;
  });
  EXPECT_EQ(rc, 0);
}

TEST_F(ConfigTest, GuideAtBootThenExitRestoresTheSavedSettings) {
  int rc = Scenario([] {
    SaveSettings(2, true);
    CHILD_CHECK(RVPConfigurationInit() < generalError);
    ir::PressKey(kGuide);
    // The key has to be taken before the read starts, or the screen could receive GUIDE as one of
    // its own keys.
    CHILD_CHECK(Eventually([] { return ir::PendingEvents() == 0; }));
    // An empty queue shows that the key was taken, not that it has been acted on; the pause leaves
    // time for that.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The screen comes although the files are valid; EXIT on the first level.
    std::thread driver(DriveSetup, std::vector<std::uint32_t>{kNext, kExit});
    std::uint32_t table[13] = {1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    StartupRead r;
    ErrCode result = r.Run(table);
    driver.join();
    CHILD_CHECK(result < generalError);
    CHILD_CHECK(r.timing != nullptr && r.timing->horizontalActivePixels == SavedTiming()->horizontalActivePixels);
    CHILD_CHECK(r.display != nullptr && r.display->standard == AllFormatsDisplay);
    CHILD_CHECK(r.startInput == 2);
    // Leaving with EXIT must also put the saved timing back on the output, not just return it.
    DetailedVideoTiming* current = CurrentMainTiming();
    CHILD_CHECK(current != nullptr && current->horizontalActivePixels == SavedTiming()->horizontalActivePixels);
    return 0;
  });
  EXPECT_EQ(rc, 0);
}

TEST_F(ConfigTest, LaterSetupFromTheMenusRewritesTheSettings) {
  int rc = Scenario([] {
    SaveSettings(9, true);
    CHILD_CHECK(RVPConfigurationInit() < generalError);
    std::uint32_t table[13] = {1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    // An ordinary start-up comes first, so that the second read runs in a player that is already
    // configured.
    StartupRead first;
    CHILD_CHECK(first.Run(table) < generalError);

    CHILD_CHECK(RVPConfigurationInit() < generalError);
    std::thread driver(DriveSetup, std::vector<std::uint32_t>{kEnter, kEnter, kEnter, kEnter});
    QVVideoDisplay* display = nullptr;
    DetailedVideoTiming* timing = nullptr;
    std::uint32_t force = 99, aux = 99, background = 99;
    // The later set-up passes null for the aspect, the audio records, the tuner values and the
    // start input. The screen comes up here although valid settings are saved and GUIDE was not
    // pressed.
    ErrCode result = ReadRVPConfiguration(&display, &timing, &force, &aux, &background, nullptr, 1, table, nullptr,
                                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    driver.join();
    CHILD_CHECK(result < generalError);
    CHILD_CHECK(display != nullptr && timing != nullptr);
    // The outcome differs from start-up: these three files are gone afterwards, while the MPEG
    // audio and display files are there.
    CHILD_CHECK(!Exists("RVPAC3Audio.set") && !Exists("RVPAACAudio.set") && !Exists("RVPVarnholt.set"));
    CHILD_CHECK(Exists("RVPMPGAudio.set") && Exists("RVPDsp40.set"));
    std::uint32_t input = 0;
    // Input 9 was saved at the top, so the 1 shows that this set-up replaced the stored input.
    CHILD_CHECK(ReadRVPInputFile(&input) == noError && input == 1);
    return 0;
  });
  EXPECT_EQ(rc, 0);
}

TEST_F(ConfigTest, WriteConfigurationStoresEveryFile) {
  const std::uint32_t table[13] = {3, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  AudioRecords a;
  a.Read();
  // These settings reach their file through the global, not through an argument of the write; the
  // 3 is the output mode read back below.
  g_vrn_settings = VrnSettings{1, 0, 1, 3, 2};
  ASSERT_EQ(WriteRVPConfiguration(AllFormats(), nullptr, 0, 4, 0x108080, 1, table, 0, 0, a.ac3, a.aac, a.mpg, a.pl,
                                  a.bass, 0),
            noError);
  for (const char* name : {"RVPDsp40.set", "RVPAC3Audio.set", "RVPAACAudio.set", "RVPMPGAudio.set", "RVPPLAudio.set",
                           "RVPBRAudio.set", "RVPVarnholt.set"}) {
    EXPECT_TRUE(Exists(name)) << name;
  }
  EXPECT_FALSE(Exists("RVPInput.set"));  // input 0 is never stored
  // Zeroed first, so the 3 can only come from the file.
  VrnSettings maker{};
  EXPECT_EQ(ReadRVPVarnholt(&maker), noError);
  EXPECT_EQ(maker.iecOutputMode, 3u);

  // Null records are accepted and skipped; the last argument, 8, is the input to store.
  ASSERT_EQ(WriteRVPConfiguration(nullptr, nullptr, 0, 0, 0, 0, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, 8),
            noError);
  std::uint32_t input = 0;
  EXPECT_EQ(ReadRVPInputFile(&input), noError);
  EXPECT_EQ(input, 8u);
  ::rmdir(SettingsPath("RVPVarnholt.set").c_str());
  // A directory under the temporary name keeps a file from being written there. The call below
  // passes no records and input 0, yet still reports generalWarning, so these settings are written
  // on every call.
  ASSERT_EQ(::mkdir(SettingsPath("RVPVarnholt.set.new").c_str(), 0755), 0);
  EXPECT_EQ(WriteRVPConfiguration(nullptr, nullptr, 0, 0, 0, 0, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, 0),
            generalWarning);
}

TEST(SetupScreen, AuxListsByWhatTheMonitorSupports) {
  struct Case {
    std::uint8_t wide, narrow;
    std::vector<std::uint32_t> entries;
  } cases[] = {
      {1, 0, {2, 4, 5, 11, 6, 0}},
      {0, 1, {1, 3, 7, 9, 11, 8, 10, 0}},
      {1, 1, {1, 2, 3, 4, 7, 9, 5, 11, 8, 10, 6, 0}},
      {0, 0, {0}},
  };
  for (const Case& c : cases) {
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
      // Positions count from 1. For a monitor that is only wide, position 1 gives 2 and position 6
      // gives the closing 0; position 7, past the end, and position 0 both give noAuxVideo.
      EXPECT_EQ(GetAuxType(static_cast<std::uint32_t>(i + 1), c.wide, c.narrow), c.entries[i]);
    }
    EXPECT_EQ(GetAuxType(static_cast<std::uint32_t>(c.entries.size() + 1), c.wide, c.narrow), noAuxVideo);
    EXPECT_EQ(GetAuxType(0, c.wide, c.narrow), noAuxVideo);
  }
}

TEST_F(ConfigTest, PointerMovementsBecomeScreenKeys) {
  int rc = Scenario([] {
    kbdInit(1920, 1080, 0, 1);
    DetailedVideoTiming* t = Timing(FORMAT_1920_1080_30x_I_16x9);
    CHILD_CHECK(t != nullptr);
    struct Step {
      std::uint16_t code;
      std::uint32_t x, y;
      std::uint32_t key;
    } steps[] = {
        {1024, 100, 500, 263},  // y differs from the start (upward)
        {1024, 100, 600, 277},  // downward
        {1024, 50, 600, 260},   // same y inside the picture, moved left
        {1024, 80, 600, 1024},  // moved right: no screen key
        {1024, 80, 0, 263},     // y 0 counts as upward
        {1024, 80, 0, 263},     // same x and y 0
        {1025, 0, 0, 257},      // the button is ENTER
    };
    for (const Step& s : steps) {
      // The button has no position, so it goes in as a plain key press.
      if (s.code == 1025) {
        ir::PressKey(s.code);
      } else {
        ir::PointerEvent(s.code, s.x, s.y);
      }
      // Read back after each single event, so that a wrong key can be traced to its step.
      std::uint32_t key = GetKBDEvent(t);
      if (key != s.key) {
        // The parent sees only the return code, so the failing step is printed here.
        std::fprintf(stderr, "pointer %u at (%u, %u): key %u, expected %u\n", s.code, s.x, s.y, key, s.key);
        return 1;
      }
    }
    ir::PressKey(kExit);
    // A key of the remote comes through unchanged, even after pointer movements.
    CHILD_CHECK(GetKBDEvent(t) == kExit);
    return 0;
  });
  EXPECT_EQ(rc, 0);
}

// An interrupt of the player during the screen, held back as start-up holds
// it: at the probe, or on the first level. The screen ends at once; nothing
// is saved, set up or handed out, and the screen's pictures are gone.
TEST_F(ConfigTest, InterruptEndsTheScreenWithNothingSaved) {
  for (bool atLevels : {false, true}) {
    SCOPED_TRACE(atLevels ? "levels" : "probe");
    // Scenario cannot be used here, because it initialises the player before the body runs and the
    // signal has to be blocked earlier.
    int rc = halyard::testing::RunInChild(
        [atLevels] {
          sigset_t interrupt;
          sigemptyset(&interrupt);
          sigaddset(&interrupt, SIGINT);
          // Threads inherit the mask of the thread that creates them. Blocked this early, SIGINT
          // stays pending for the process instead of ending the child by its default action.
          pthread_sigmask(SIG_BLOCK, &interrupt, nullptr);  // before any task
          Ravelin_Init();
          CHILD_CHECK(MakeColourBars());
          // No settings are saved in this test, which is what brings the screen up.
          CHILD_CHECK(RVPConfigurationInit() < generalError);
          std::thread driver([atLevels] {
            if (!Eventually([] { return ListedAtLevel(3); })) return;
            if (atLevels) {
              ir::PressKey(kEnter);
              if (!Eventually([] { return ListedAtLevel(2); })) return;
            }
            ::kill(::getpid(), SIGINT);
          });
          std::uint32_t table[13] = {1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
          StartupRead r;
          const auto start = std::chrono::steady_clock::now();
          ErrCode result = r.Run(table);
          const auto took = std::chrono::steady_clock::now() - start;
          driver.join();
          CHILD_CHECK(result == userCancelError);
          // Bounds the whole read, including the wait for the windows, so a screen that sat out a
          // long timeout would fail.
          CHILD_CHECK(took < std::chrono::seconds(10));
          CHILD_CHECK(!Exists("RVPDsp40.set"));
          // The presets must be untouched: a cancelled read writes none of these results.
          CHILD_CHECK(r.display == nullptr && r.timing == nullptr && r.force == 99 && r.startInput == 99);
          CHILD_CHECK(gfx::DisplayList(0).empty());
          return 0;
        },
        40);
    EXPECT_EQ(rc, 0);
  }
}

}  // namespace
