// The error-statistics screen on a loaded board: the page fonts written as
// "code fonts" whose glyphs carry their character code in their pixels, so
// the text a screen shows can be read back from the pixmap; a device-memory
// INDEX8 screen pixmap; the statistics sampler seeded and stopped.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "QVErrServ.h"
#include "UtilErrorService.h"
#include "UtilText.h"
#include "bdf_fixture.h"
#include "graphics_fixture.h"
#include "halyard/board/board.h"
#include "halyard/board/gfx_errstats.h"
#include "halyard/testing/wait_until.h"

namespace errstat {

using halyard::testing::NowMs;

// Palette indices of the eight colour slots, as the player passes them.
constexpr uint32_t kSlot[ES_COLOURS] = {255, 254, 253, 252, 251, 250, 249, 248};

// Two 5-pixel rows per printable code: a marker pixel and the code's high
// nibble over an empty pixel and its low nibble; the advance tells the
// fonts apart.
inline std::string CodeFont(int advance) {
  std::string s = "STARTFONT 2.1\nSIZE 10 75 75\nCHARS 95\n";
  for (int c = 32; c < 127; ++c) {
    char rows[16];
    std::snprintf(rows, sizeof rows, "%02X\n%02X\n", 0x80 | (c >> 4) << 3, (c & 15) << 3);
    s += "STARTCHAR c\nENCODING " + std::to_string(c) + "\nDWIDTH " + std::to_string(advance) +
         " 0\nBBX 5 2 0 0\nBITMAP\n" + rows + "ENDCHAR\n";
  }
  return s + "ENDFONT\n";
}
constexpr int kBold18Advance = 8;  // timb18, the menu, help and wide pages
constexpr int kRegular10Advance = 7;
constexpr int kRegular08Advance = 6;

// The text written with a code font of `advance` at (x, baseline) in
// palette index `colour` of pixmap `p`; "" when none starts there.
inline std::string TextIn(const QVPixMap* p, int x, int baseline, uint32_t colour, int advance) {
  std::string out;
  const int y = baseline - 2;
  if (y < 0 || y + 1 >= p->h) return out;
  auto ink = [&](int col, int row) { return halyard::testing::PixelAt(p, col, row) == colour; };
  for (; x + 4 < p->w && ink(x, y) && !ink(x, y + 1); x += advance) {
    int code = 0;
    for (int row = y; row <= y + 1; ++row)
      for (int b = 1; b <= 4; ++b) code = code << 1 | (ink(x + b, row) ? 1 : 0);
    out += char(code);
  }
  return out;
}

// The service task has taken every event posted to it and waits for the
// next: its queue, as the board's status shows it, has handed over all it
// was sent and has one waiter.
inline bool ServiceIdle() {
  char id[16];
  std::snprintf(id, sizeof id, "0x%08X", errServQ);
  const std::string status = halyard::board::Status();
  const std::size_t at = status.find(std::string("queue ") + id);
  if (at == std::string::npos) return false;
  const std::string line = status.substr(at, status.find('\n', at) - at);
  unsigned long long sent = 0, received = 0;
  unsigned waiters = 0;
  const std::size_t s = line.find(" sent ");
  return s != std::string::npos &&
         std::sscanf(line.c_str() + s, " sent %llu received %llu waiters %u", &sent, &received, &waiters) == 3 &&
         sent == received && waiters == 1;
}

inline bool WaitFor(const std::function<bool()>& done, int timeout_ms = 15000) {
  return halyard::testing::WaitUntil(done, timeout_ms, 10);
}

class ScreenTest : public halyard::testing::GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    bdf::Write(root(), "timb18", CodeFont(kBold18Advance));
    bdf::Write(root(), "timr10", CodeFont(kRegular10Advance));
    bdf::Write(root(), "timr08", CodeFont(kRegular08Advance));
    ::testing::internal::CaptureStdout();  // the other twelve fonts are missing
    utilFontHelperInit();
    ::testing::internal::GetCapturedStdout();
  }
  void TearDown() override {
    if (IsErrorServicesRunning()) {
      ::testing::internal::CaptureStdout();
      StartStopErrorServices(0);
      ::testing::internal::GetCapturedStdout();
      EXPECT_TRUE(WaitFor([] { return IsErrorServicesRunning() == 0; }));
      const long long end = NowMs() + 5000;
      int status = 0;
      while (NowMs() < end && ::waitpid(-1, &status, WNOHANG) == 0) ::usleep(5000);
    }
    utilFontHelperDestroy();
    delete screen_;
    GraphicsTest::TearDown();
  }

  // The player's screen: INDEX8 in device memory at (0, 0), cleared to 249.
  QVPixMap* Screen(int32_t w, int32_t h) {
    screen_ = new halyard::testing::PixMap(0, 0, w, h, INDEX8, kQVPixMapInDeviceMemory, true, 249);
    EXPECT_EQ(screen_->result, noError);
    return screen_->p;
  }

  static void Seed(const std::function<void(halyard::board::errstats::Counters&)>& edit) {
    ASSERT_TRUE(halyard::board::errstats::Update(edit));
  }
  static float Value(uint32_t id, int32_t instance) {
    float v = -12345.0f;
    QVStatistics(id, instance, &v);
    return v;
  }

  uint32_t Pixel(int x, int y) const { return halyard::testing::PixelAt(screen_->p, x, y); }

  std::string TextAt(int x, int baseline, uint32_t colour, int advance) const {
    return TextIn(screen_->p, x, baseline, colour, advance);
  }

  halyard::testing::PixMap* screen_ = nullptr;
};

}  // namespace errstat
