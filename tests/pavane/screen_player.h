// Test support for looking at the player's screen: halyardd as a child
// process on the test's board with saved settings for a chosen output (so
// it starts without the monitor set-up), the bar fonts, and sample streams
// as its stream files; what the main unit shows, composed by the board.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core_fonts.h"
#include "core_player.h"
#include "halyard/board/gfx_blitter.h"
#include "halyard/board/ir.h"
#include "halyard/board/screen.h"
#include "halyard/testing/board_fixture.h"
#include "settings_files.h"
#include "video_display.h"

namespace screen_testing {

namespace screen = halyard::board::screen;

struct Output {
  StandardVideoDisplay display;
  StandardTiming timing;
  std::uint32_t width, height;
};
inline constexpr Output k1080i{SMPTE_274M_StandardDisplay, FORMAT_1920_1080_30x_I_16x9, 1920, 1080};
inline constexpr Output k720p{SMPTE_296M_StandardDisplay, FORMAT_1280__720_60__P_16x9, 1280, 720};

// Channels within `tolerance` of each other.
inline bool Close(std::uint32_t a, std::uint32_t b, int tolerance = 3) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)) > tolerance) return false;
  return true;
}

// The main menu at 1920 x 1080 on a 16:9 display sits at (30 + 250,
// 50 + 120); item n's band covers its rows 48 (n - 1) to 48 (n - 1) + 39.
// Its bands are the chooser's highlight colour, opaque yellow.
inline constexpr std::uint32_t kMenuX = 280, kMenuY = 170, kMenuBand = 0xFFFF00;
inline std::uint32_t BandInside(const screen::Picture& p, int item) {
  return p.At(kMenuX + 50, kMenuY + 48 * (item - 1) + 20);
}

class PlayerScreen : public halyard::testing::BoardTest {
 protected:
  void TearDown() override {
    if (player_ != nullptr && player_->Running()) {
      player_->Signal(SIGINT);
      player_->Wait(60);
    }
    player_.reset();
    halyard::testing::BoardTest::TearDown();
  }

  // Each sample stream (a file of tests/data/transport, without ".ts")
  // becomes a stream file of `repeats` copies, in the order given.
  void StartPlayer(const Output& output, const std::vector<std::string>& streams, int repeats = 15) {
    core_testing::WritePlayerFonts(root());
    core_testing::WriteColourBars(root());
    std::filesystem::create_directories(root().Host("/udma/settings"));
    std::filesystem::create_directories(root().Host("/udma/streams"));
    for (std::size_t i = 0; i < streams.size(); ++i) {
      std::ifstream in(std::string(HALYARD_TEST_DATA) + "/transport/" + streams[i] + ".ts", std::ios::binary);
      const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      ASSERT_FALSE(data.empty()) << streams[i];
      std::ofstream out(root().Host("/udma/streams/" + std::to_string(i) + "_" + streams[i] + ".trp"),
                        std::ios::binary);
      for (int k = 0; k < repeats; ++k) out << data;
    }
    QVVideoDisplay* display = nullptr;
    DetailedVideoTiming* timing = nullptr;
    ASSERT_EQ(GetStandardQVVideoDisplay(output.display, &display), noError);
    for (std::uint32_t i = 0; i < display->numDetailedTimings; ++i)
      if (display->detailedTimings[i].atsc == output.timing) timing = &display->detailedTimings[i];
    ASSERT_NE(timing, nullptr);
    const std::uint32_t inputs[13] = {1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    ASSERT_EQ(WriteRVPDisplayFile(display, timing, 0, 0, 0x108080, 1, inputs), noError);
    ASSERT_EQ(WriteRVPInputFile(5), noError);  // disk playback: the first stream file
    DOLBYAC3Param* ac3 = nullptr;
    AACParam* aac = nullptr;
    MPEGParam* mpg = nullptr;
    PROLOGICParams* pl = nullptr;
    BASSParams* bass = nullptr;
    ReadRVPAudioSelFile(&ac3, &aac, &mpg, &pl, &bass);  // the defaults, saved
    ASSERT_EQ(WriteRVPAudioSelFile(ac3, aac, mpg, pl, bass), noError);
    player_ = std::make_unique<core_testing::Player>(root().Host("/halyardd.log"));
    ASSERT_TRUE(player_->Start());
    ASSERT_TRUE(player_->WaitStarted(90)) << player_->Output();
  }

  static screen::Picture Shot() {
    screen::Picture p;
    EXPECT_EQ(screen::Compose(0, &p), screen::Status::kComposed);
    return p;
  }
  // Waits (bounded) until the main unit's picture satisfies `ok`.
  static bool WaitForScreen(const std::function<bool(const screen::Picture&)>& ok, double seconds,
                            screen::Picture* last = nullptr) {
    screen::Picture p;
    const bool done = core_testing::WaitUntil(
        [&] { return screen::Compose(0, &p) == screen::Status::kComposed && ok(p); }, seconds);
    if (last != nullptr) *last = p;
    return done;
  }
  static bool Listed(std::uint32_t level) {
    for (const halyard::board::gfx::DisplayListEntry& e : halyard::board::gfx::DisplayList(0))
      if (e.level == level) return true;
    return false;
  }
  static void Key(const char* name) {
    ASSERT_EQ(halyard::board::ir::PressKey(static_cast<std::uint16_t>(halyard::board::ir::KeyCodeByName(name))), 0)
        << name;
  }
  static void PointerTo(std::uint32_t x, std::uint32_t y) {
    const int code = halyard::board::ir::KeyCodeByName("PointerMove");
    ASSERT_GT(code, 0);
    ASSERT_EQ(halyard::board::ir::PointerEvent(static_cast<std::uint16_t>(code), x, y), 0);
  }
  std::string Log() const { return player_ != nullptr ? player_->Output() : ""; }

  // Opens the main menu (MENU). News of the program redraws the
  // information screen, which takes whatever list is installed off the
  // screen, the menu too: while the player starts, the menu may need
  // asking again.
  bool OpenMainMenu(screen::Picture* shot) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      Key("Menu");
      if (WaitForScreen([](const screen::Picture& p) { return BandInside(p, 1) == kMenuBand; }, 10, shot))
        return true;
      Key("Exit");
    }
    return false;
  }

  std::unique_ptr<core_testing::Player> player_;
};

}  // namespace screen_testing
