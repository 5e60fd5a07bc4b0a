// The front-panel LCD driver against the simulated module on the I2C bus:
// the bytes of every command, what the screen shows, bar graphs, keys and
// the failures.
#include "lcd.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../ulib/stdout_death.h"
#include "halyard/board/board.h"
#include "halyard/board/i2c.h"
#include "halyard/board/lcd_module.h"
#include "halyard/testing/board_fixture.h"
#include "halyard/testing/wait_until.h"
#include "os_kernel.h"
#include "qv_errors.h"

namespace i2c = halyard::board::i2c;
namespace lcd = halyard::board::lcd;
namespace board = halyard::board;
using halyard::testing::NowMs;
using halyard::testing::RunProgram;
using Bytes = std::vector<int>;

namespace {

class LcdTest : public halyard::testing::BoardTest {
 protected:
  void TearDown() override {
    OsalTerminate();
    BoardTest::TearDown();
  }
  static lcd::Screen Screen() {
    lcd::Screen s;
    EXPECT_TRUE(lcd::ReadScreen(&s));
    return s;
  }
  // The bytes of the bus's last transfer.
  static Bytes LastWrite() {
    std::vector<i2c::LogEntry> log = i2c::Log();
    if (log.empty()) return {};
    const i2c::LogEntry& e = log.back();
    return Bytes(e.data, e.data + std::min<std::size_t>(e.count, i2c::kLogData));
  }
};

constexpr int E = 254;

struct CommandCase {
  const char* name;
  std::function<int()> call;
  Bytes bytes;
};

TEST_F(LcdTest, CommandsSendTheirBytesAsOneWrite) {
  const CommandCase cases[] = {
      {"clear", [] { return lcdClearScreen(); }, {E, 'X'}},
      {"home", [] { return lcdHome(); }, {E, 'H'}},
      {"position", [] { return lcdSetPosition(5, 2); }, {E, 'G', 5, 2}},
      {"wrap on", [] { return lcdAutoLineWrap(1); }, {E, 'C'}},
      {"wrap off", [] { return lcdAutoLineWrap(0); }, {E, 'D'}},
      {"scroll on", [] { return lcdAutoScroll(1); }, {E, 'C', E, 'Q'}},
      {"scroll off", [] { return lcdAutoScroll(0); }, {E, 'R'}},
      {"backlight on", [] { return lcdBacklight(1, 180); }, {E, 'B', 180}},
      {"backlight off", [] { return lcdBacklight(0, 999); }, {E, 'F'}},
      {"cursor on", [] { return lcdCursor(1); }, {E, 'J'}},
      {"cursor off", [] { return lcdCursor(0); }, {E, 'K'}},
      {"blink on", [] { return lcdBlink(2); }, {E, 'S'}},
      {"blink off", [] { return lcdBlink(0); }, {E, 'T'}},
      {"bump on", [] { return lcdBumpCursor(1); }, {E, 'L'}},
      {"bump off", [] { return lcdBumpCursor(0); }, {E, 'M'}},
      {"contrast", [] { return lcdContrast(0x178); }, {E, 'P', 0x78}},
      {"bar mode", [] { return lcdSetHorizontalBarGraphMode(); }, {E, 'h'}},
      {"bar right cut", [] { return lcdHorizontalBarGraph(3, 1, 0, 95); }, {E, '|', 3, 1, 0, 90}},
      {"bar right fits", [] { return lcdHorizontalBarGraph(3, 1, 0, 90); }, {E, '|', 3, 1, 0, 90}},
      {"bar right last", [] { return lcdHorizontalBarGraph(20, 2, 0, 50); }, {E, '|', 20, 2, 0, 5}},
      {"bar left cut", [] { return lcdHorizontalBarGraph(3, 1, 1, 40); }, {E, '|', 3, 1, 1, 10}},
      {"bar left first", [] { return lcdHorizontalBarGraph(1, 1, 7, 40); }, {E, '|', 1, 1, 1, 0}},
      {"bar negative", [] { return lcdHorizontalBarGraph(4, 2, 5, -3); }, {E, '|', 4, 2, 1, 0}},
      {"bar negative right", [] { return lcdHorizontalBarGraph(4, 2, 0, -3); }, {E, '|', 4, 2, 0, 0}},
      {"program", [] { return lcdProgram(); }, {E, '3', 'P'}},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t before = i2c::Log().size();
    EXPECT_EQ(c.call(), 0);
    std::vector<i2c::LogEntry> log = i2c::Log();
    ASSERT_EQ(log.size(), before + 1);
    EXPECT_EQ(log.back().address, std::string(c.name) == "program" ? 0x1050 : 0x50);
    EXPECT_EQ(log.back().mode, 0u);
    EXPECT_EQ(LastWrite(), c.bytes);
  }
}

TEST_F(LcdTest, InitShowsTheBannerAndDefinesTheCustomCharacters) {
  ASSERT_EQ(lcdPrintf("old text"), 0);
  ASSERT_EQ(lcdInit(), 0);
  lcd::Screen s = Screen();
  EXPECT_EQ(s.line[0], "Ravelin9 Linux 5.0  ");
  EXPECT_EQ(s.line[1], std::string(20, ' '));
  EXPECT_EQ(s.column, 1);
  EXPECT_EQ(s.row, 2);
  EXPECT_FALSE(s.wrap);
  EXPECT_EQ(s.contrast, 120);
  EXPECT_EQ(s.unknown_commands, 0u);
  const std::uint8_t rows[4][8] = {{0, 0, 1, 2, 21, 11, 23, 15},
                                   {16, 8, 16, 8, 20, 26, 29, 30},
                                   {23, 11, 5, 2, 1, 2, 1, 0},
                                   {29, 26, 21, 8, 16, 0, 0, 0}};
  for (int n = 0; n < 4; ++n) EXPECT_EQ(std::memcmp(s.custom[n], rows[n], 8), 0) << n;
  // Character 0's definition starts with zero bytes and still goes out whole.
  bool found = false;
  for (const i2c::LogEntry& e : i2c::Log()) {
    if (e.count == 11 && e.data[1] == 'N' && e.data[2] == 0) {
      found = true;
      EXPECT_EQ(Bytes(e.data, e.data + 11), (Bytes{E, 'N', 0, 0, 0, 1, 2, 21, 11, 23, 15}));
    }
  }
  EXPECT_TRUE(found);
}

TEST_F(LcdTest, InitProgramsAModuleThatLostItsAddress) {
  ASSERT_EQ(lcd::SetAddress(0x5A), 0);
  ASSERT_EQ(lcdInit(), 0);
  lcd::Screen s = Screen();
  EXPECT_EQ(s.address, 0x50);
  EXPECT_EQ(s.line[0], "Ravelin9 Linux 5.0  ");
  std::vector<i2c::LogEntry> log = i2c::Log();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0].error, ENXIO);
  EXPECT_EQ(log[1].address, 0x1050);
  EXPECT_EQ(Bytes(log[1].data, log[1].data + 3), (Bytes{E, '3', 'P'}));
  EXPECT_EQ(log[2].error, 0);
  EXPECT_EQ(Bytes(log[2].data, log[2].data + 2), (Bytes{E, 'X'}));
}

TEST_F(LcdTest, InitWithoutAModuleReturnsTheFailedWrite) {
  ASSERT_EQ(lcd::SetAddress(0), 0);
  EXPECT_EQ(lcdInit(), -1);
  EXPECT_EQ(i2c::Log().size(), 3u);  // clear, program, clear: nothing more
}

TEST_F(LcdTest, TextLandsAtTheCursorAndWrapsOnlyWhenAsked) {
  ASSERT_EQ(lcdClearScreen(), 0);
  ASSERT_EQ(lcdSetPosition(3, 2), 0);
  ASSERT_EQ(lcdPrintf("%d%%", 42), 0);
  EXPECT_EQ(Screen().line[1], "  42%               ");

  ASSERT_EQ(lcdAutoLineWrap(0), 0);
  ASSERT_EQ(lcdSetPosition(15, 1), 0);
  ASSERT_EQ(lcdPrintf("abcdefghij"), 0);
  EXPECT_EQ(Screen().line[0], "              abcdef");
  EXPECT_EQ(Screen().line[1], "  42%               ");

  ASSERT_EQ(lcdAutoLineWrap(1), 0);
  ASSERT_EQ(lcdSetPosition(18, 1), 0);
  ASSERT_EQ(lcdPrintf("WXYZ"), 0);
  EXPECT_EQ(Screen().line[0], "              abcWXY");
  EXPECT_EQ(Screen().line[1], "Z 42%               ");

  ASSERT_EQ(lcdHome(), 0);
  ASSERT_EQ(lcdPrintf("1\n2"), 0);
  EXPECT_EQ(Screen().line[0].substr(0, 2), "1 ");
  EXPECT_EQ(Screen().line[1].substr(0, 2), "2 ");
}

TEST_F(LcdTest, ScrollingMovesTheSecondLineUp) {
  ASSERT_EQ(lcdAutoScroll(1), 0);
  ASSERT_EQ(lcdPrintf("first\nsecond\nthird"), 0);
  lcd::Screen s = Screen();
  EXPECT_TRUE(s.scroll);
  EXPECT_EQ(s.line[0], "second              ");
  EXPECT_EQ(s.line[1], "third               ");
}

TEST_F(LcdTest, OverlongTextIsCutTo255Bytes) {
  std::string text(300, 'q');
  ASSERT_EQ(lcdPrintf("%s", text.c_str()), 0);
  EXPECT_EQ(i2c::Log().back().count, 255u);
}

TEST_F(LcdTest, BarGraphsFillFivePixelCells) {
  ASSERT_EQ(lcdSetHorizontalBarGraphMode(), 0);
  ASSERT_EQ(lcdHorizontalBarGraph(3, 1, 0, 12), 0);
  const std::string full(1, static_cast<char>(lcd::kBarFull));
  auto partial = [](int n) { return std::string(1, static_cast<char>(lcd::kBarPartial + n)); };
  EXPECT_EQ(Screen().line[0], "  " + full + full + partial(2) + std::string(15, ' '));
  EXPECT_TRUE(Screen().bar_mode);

  // Leftwards from column 11: cells 10 down to 6.
  ASSERT_EQ(lcdPrintf("%c%c%c%c", E, 'G', 1, 2), 0);
  ASSERT_EQ(lcdPrintf("####################"), 0);
  ASSERT_EQ(lcdHorizontalBarGraph(11, 2, 1, 23), 0);
  EXPECT_EQ(Screen().line[1],
            std::string(5, ' ') + partial(3) + full + full + full + full + std::string(10, '#'));

  // A shorter bar clears what the longer one left; a cut bar fills the line.
  ASSERT_EQ(lcdHorizontalBarGraph(3, 1, 0, 95), 0);
  EXPECT_EQ(Screen().line[0], "  " + std::string(18, static_cast<char>(lcd::kBarFull)));
  ASSERT_EQ(lcdHorizontalBarGraph(3, 1, 0, 5), 0);
  EXPECT_EQ(Screen().line[0], "  " + full + std::string(17, ' '));
}

struct ButtonCase {
  int byte;
  int code;
};

TEST_F(LcdTest, ButtonsGiveTheirCodes) {
  const ButtonCase cases[] = {
      {'A', 1},  {'B', 2},  {'F', 3},  {'G', 4},    {'a', -1}, {'b', -2},
      {'f', -3}, {'g', -4}, {0xC1, 1}, {0xE7, -4}, {'Z', 0},  {0x80, 0},
  };
  for (const ButtonCase& c : cases) {
    ASSERT_EQ(lcd::PressButton(static_cast<std::uint8_t>(c.byte)), 0);
    EXPECT_EQ(lcdGetButton(), c.code) << c.byte;
  }
  EXPECT_EQ(lcdGetButton(), 0);  // nothing waiting
  ASSERT_EQ(lcd::PressButton('A'), 0);
  ASSERT_EQ(board::InjectFault(i2c::kNode, i2c::kRead, EIO), 0);
  EXPECT_EQ(lcdGetButton(), 0);  // failed read
  EXPECT_EQ(lcdGetButton(), 1);  // the key is still there
}

TEST_F(LcdTest, FlushAndWaitForButtons) {
  for (char k : {'A', 'B', 'g'}) ASSERT_EQ(lcd::PressButton(static_cast<std::uint8_t>(k)), 0);
  EXPECT_EQ(lcdFlushInput(), 0);
  EXPECT_EQ(lcdGetButton(), 0);

  long long t0 = NowMs();
  EXPECT_EQ(lcdWaitForButton(25), 0);  // three polls a tenth apart
  long long waited = NowMs() - t0;
  EXPECT_GE(waited, 250);
  EXPECT_LT(waited, 3000);

  ASSERT_EQ(lcd::PressButton('F'), 0);
  EXPECT_EQ(lcdWaitForButton(25), 3);

  // Without a limit it returns only when a key comes, here from qvboard.
  std::atomic<bool> returned{false};
  std::thread presser([&returned, waiter = ::gettid()] {
    EXPECT_TRUE(halyard::testing::WaitUntil([waiter] { return halyard::testing::ThreadBlocked(waiter); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // polls that find nothing
    EXPECT_FALSE(returned.load());
    std::string out;
    RunProgram("qvboard", "lcd press b", &out);
  });
  EXPECT_EQ(lcdWaitForButton(0), -2);
  returned = true;
  presser.join();
}

TEST_F(LcdTest, FailedWritesGiveTheirResults) {
  ASSERT_EQ(board::InjectFault(i2c::kNode, i2c::kWrite, EIO), 0);
  EXPECT_EQ(LCDPrintf("x"), static_cast<int>(generalError));
  EXPECT_EQ(LCDPrintf("x"), 0);
  ASSERT_EQ(board::InjectFault(i2c::kNode, board::kFaultOpen, ENODEV), 0);
  EXPECT_EQ(lcdContrast(3), -1);
  ASSERT_EQ(lcd::SetAddress(0), 0);
  EXPECT_EQ(lcdClearScreen(), -1);
  EXPECT_EQ(LCDPrintf("%s", "y"), static_cast<int>(generalError));
}

TEST_F(LcdTest, QvboardShowsTheScreen) {
  ASSERT_EQ(lcdPrintf("Menu"), 0);
  ASSERT_EQ(lcdHorizontalBarGraph(1, 2, 0, 7), 0);
  std::string out;
  ASSERT_EQ(RunProgram("qvboard", "lcd", &out), 0) << out;
  EXPECT_NE(out.find("|Menu                |\n|#|                  |\n"), std::string::npos) << out;
  EXPECT_NE(RunProgram("qvboard", "lcd press Q", &out), 0);
}

using LcdDeathTest = LcdTest;

TEST_F(LcdDeathTest, PositionsOffTheScreenAndLongBacklightsAreProgrammingErrors) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_LIB_DEATH(lcdSetPosition(0, 1), "ASSERT Failure at \\.\\./devices/lcd/lcd line 296");
  EXPECT_LIB_DEATH(lcdSetPosition(21, 1), "line 296");
  EXPECT_LIB_DEATH(lcdSetPosition(1, 3), "line 297");
  EXPECT_LIB_DEATH(lcdHorizontalBarGraph(0, 1, 0, 5), "line 591");
  EXPECT_LIB_DEATH(lcdHorizontalBarGraph(1, 0, 0, 5), "line 592");
  EXPECT_LIB_DEATH(lcdBacklight(1, 181), "line 398");
}

}  // namespace
