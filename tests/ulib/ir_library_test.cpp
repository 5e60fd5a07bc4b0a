// The remote-control front end against the simulated receiver: keys pressed
// on the board reach kbdGetEvent in order; waits, failures and reopening.
#include "ir_library.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "halyard/board/board.h"
#include "halyard/board/ir.h"
#include "halyard/testing/board_fixture.h"
#include "halyard/testing/wait_until.h"
#include "qv_errors.h"

namespace ir = halyard::board::ir;
namespace board = halyard::board;
using halyard::testing::NowMs;
using halyard::testing::RunProgram;

namespace {

class IrTest : public halyard::testing::BoardTest {
 protected:
  void SetUp() override {
    IRTerminate();
    BoardTest::SetUp();
  }
  void TearDown() override {
    IRTerminate();
    BoardTest::TearDown();
  }
};

// Runs `call` with standard output captured; returns what it printed.
std::string Printed(const std::function<void()>& call) {
  std::fflush(stdout);
  ::testing::internal::CaptureStdout();
  call();
  std::fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

TEST_F(IrTest, KeysArriveInOrderWithThePointerPosition) {
  ASSERT_EQ(kbdInit(1920, 1080, 0, 1), 0);
  ASSERT_EQ(ir::PressKey(257), 0);
  ASSERT_EQ(ir::PressKey(271), 0);
  ASSERT_EQ(ir::PointerEvent(1024, 5000, 20), 0);  // x beyond the range
  ASSERT_EQ(ir::PressKey('5'), 0);
  ASSERT_EQ(ir::PointerEvent(1025, 100, 2000), 0);

  struct Want {
    int key;
    std::uint32_t x, y;
  };
  const Want wants[] = {{257, 960, 540}, {271, 960, 540}, {1024, 1919, 20}, {'5', 1919, 20},
                        {1025, 100, 1079}};
  std::uint32_t last_sequence = 0;
  for (const Want& w : wants) {
    std::uint32_t ev[3] = {};
    EXPECT_EQ(kbdGetEvent(1, ev), w.key);
    EXPECT_EQ(ev[0], w.x) << w.key;
    EXPECT_EQ(ev[1], w.y) << w.key;
    EXPECT_GT(ev[2], last_sequence);
    last_sequence = ev[2];
  }
  std::uint32_t ev[3] = {7, 7, 7};
  EXPECT_EQ(kbdGetEvent(1, ev), KBD_NO_KEY);
  EXPECT_EQ(ev[0], 100u);  // the driver reports where the pointer is
  EXPECT_EQ(ev[1], 1079u);
}

TEST_F(IrTest, WaitsEndByTimeOutOrByAKey) {
  ASSERT_EQ(kbdInit(1920, 1080, 0, 1), 0);
  long long t0 = NowMs();
  EXPECT_EQ(kbdGetEvent(1, nullptr), KBD_NO_KEY);
  EXPECT_LT(NowMs() - t0, 100);

  t0 = NowMs();
  EXPECT_EQ(kbdGetEvent(30, nullptr), KBD_NO_KEY);
  long long waited = NowMs() - t0;
  EXPECT_GE(waited, 280);
  EXPECT_LT(waited, 2000);

  // A key pressed from another process ends a wait without limit.
  std::thread presser([waiter = ::gettid()] {
    EXPECT_TRUE(halyard::testing::WaitUntil([waiter] { return halyard::testing::ThreadBlocked(waiter); }));
    std::string out;
    RunProgram("qvboard", "key Menu", &out);
  });
  std::uint32_t ev[3] = {};
  EXPECT_EQ(kbdGetEvent(-1, ev), 271);
  presser.join();
}

TEST_F(IrTest, UnloadingTheBoardEndsAWaitWithAFailure) {
  ASSERT_EQ(kbdInit(1920, 1080, 0, 1), 0);
  std::thread unloader([waiter = ::gettid()] {
    EXPECT_TRUE(halyard::testing::WaitUntil([waiter] { return halyard::testing::ThreadBlocked(waiter); }));
    board::Unload();
  });
  std::string out = Printed([] { EXPECT_EQ(kbdGetEvent(-1, nullptr), generalError); });
  unloader.join();
  EXPECT_EQ(out, "kbdGetEvent: ioctl failed\n: No such device\n");
  board::Load();  // for the fixture's unload
}

struct FailCase {
  const char* name;
  std::uint32_t request;
  std::function<int()> call;
  int result;  // what a failed request returns
};

TEST_F(IrTest, FailedRequestsPrintTheirNameAndReturnTheirFailureValue) {
  const FailCase cases[] = {
      {"kbdInit", ir::kInit, [] { return kbdInit(1920, 1080, 0, 1); }, generalError},
      {"kbdGetEvent", ir::kGetEvent, [] { return kbdGetEvent(1, nullptr); }, generalError},
      {"kbdReset", ir::kReset, [] { return kbdReset(); }, generalError},
      {"kbdKeyName", ir::kKeyName, [] { return static_cast<int>(kbdKeyName(257)); }, 0},
      {"kbdFlush", ir::kFlush, [] { return static_cast<int>(kbdFlush()); }, 0},
      {"kbdTest", ir::kTest, [] { return kbdTest(1); }, -1},
      {"ir_configure_clock", ir::kConfigureClock, [] { return ir_configure_clock(1, 2, 3, 4, 5); }, -1},
      {"ir_configure_mode", ir::kConfigureMode, [] { return ir_configure_mode(1, 2, 3, 4); }, -1},
      {"ir_stop", ir::kIrStop, [] { return ir_stop(0); }, -1},
      {"irb_write", ir::kIrbWrite, [] { return irb_write(1, 2); }, -1},
      {"ir_init", ir::kIrInit, [] { return ir_init(0); }, -1},
      {"ir_start", ir::kIrStart, [] { return ir_start(0); }, -1},
      {"irr_read", ir::kIrrRead, [] { return irr_read(1, 2); }, 0},
      {"rfr_read", ir::kRfrRead, [] { return rfr_read(1, 2); }, 0},
      {"irb_dma_write", ir::kIrbDmaWrite, [] { return irb_dma_write(1, 2); }, -1},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(board::InjectFault(ir::kNode, c.request, EIO), 0);
    int result = 0;
    std::string out = Printed([&] { result = c.call(); });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(out, std::string(c.name) + ": ioctl failed\n: Input/output error\n");
  }
  // The same calls succeed when the driver takes them.
  EXPECT_EQ(ir_init(0), 0);
  EXPECT_EQ(ir_start(0), 0);
  EXPECT_EQ(irb_dma_write(1, 2), 0);
  EXPECT_EQ(ir_configure_clock(1, 2, 3, 4, 5), 0);
  EXPECT_EQ(ir_reset_callback_cnt(1, 2, 3), 0);
  EXPECT_EQ(ir_terminate(0), 0);
}

TEST_F(IrTest, AFailedEventRequestLeavesTheRecordUntouched) {
  ASSERT_EQ(ir::PressKey(275), 0);
  ASSERT_EQ(board::InjectFault(ir::kNode, ir::kGetEvent, EINTR), 0);
  std::uint32_t ev[3] = {11, 22, 33};
  Printed([&] { EXPECT_EQ(kbdGetEvent(1, ev), generalError); });
  EXPECT_EQ(ev[0], 11u);
  EXPECT_EQ(ev[1], 22u);
  EXPECT_EQ(ev[2], 33u);
  // The key was not lost: the next read gets it.
  EXPECT_EQ(kbdGetEvent(1, ev), 275);
}

TEST_F(IrTest, AFailedOpenIsRetriedByTheNextCall) {
  ASSERT_EQ(board::InjectFault(ir::kNode, board::kFaultOpen, ENOENT), 0);
  int result = 0;
  std::string out = Printed([&] { result = kbdInit(1920, 1080, 0, 1); });
  EXPECT_EQ(result, generalError);
  EXPECT_EQ(out,
            "IR open\n: No such file or directory\n"
            "kbdInit: ioctl failed\n: No such file or directory\n");
  EXPECT_EQ(kbdInit(1920, 1080, 0, 1), 0);
}

TEST_F(IrTest, TerminateClosesAndTheNextCallReopens) {
  ASSERT_EQ(kbdInit(1920, 1080, 0, 1), 0);
  EXPECT_EQ(IRTerminate(), -1);
  EXPECT_EQ(IRTerminate(), -1);
  ASSERT_EQ(ir::PressKey(268), 0);
  EXPECT_EQ(kbdGetEvent(1, nullptr), 268);
}

TEST_F(IrTest, FlushResetAndKeyNames) {
  ASSERT_EQ(kbdInit(1920, 1080, 0, 1), 0);
  for (int k : {49, 50, 51}) ASSERT_EQ(ir::PressKey(static_cast<std::uint16_t>(k)), 0);
  EXPECT_EQ(kbdFlush(), 3u);
  EXPECT_EQ(kbdGetEvent(1, nullptr), KBD_NO_KEY);
  ASSERT_EQ(ir::PressKey(49), 0);
  EXPECT_EQ(kbdReset(), 0);
  EXPECT_EQ(ir::PendingEvents(), 0);
  EXPECT_NE(kbdKeyName(257), 0u);
  EXPECT_NE(kbdKeyName(257), kbdKeyName(271));
  EXPECT_EQ(kbdKeyName(9999), 0u);
}

TEST_F(IrTest, QvboardKeyTakesNamesAndCodesAndRejectsBadOnes) {
  std::string out;
  EXPECT_EQ(RunProgram("qvboard", "key ok", &out), 0) << out;
  EXPECT_EQ(RunProgram("qvboard", "key 0x30", &out), 0) << out;
  EXPECT_EQ(RunProgram("qvboard", "key 1024 10 20", &out), 0) << out;
  EXPECT_NE(RunProgram("qvboard", "key Nonsense", &out), 0);
  EXPECT_NE(RunProgram("qvboard", "key 65535", &out), 0);
  EXPECT_NE(RunProgram("qvboard", "key 1024", &out), 0);
  EXPECT_NE(RunProgram("qvboard", "key 70000", &out), 0);
  std::uint32_t ev[3] = {};
  EXPECT_EQ(kbdGetEvent(1, ev), 257);
  EXPECT_EQ(kbdGetEvent(1, ev), 48);
  EXPECT_EQ(kbdGetEvent(1, ev), 1024);
  EXPECT_EQ(ev[0], 10u);
  EXPECT_EQ(ev[1], 20u);
  EXPECT_EQ(kbdGetEvent(1, ev), KBD_NO_KEY);
}

// Every key that `key --list` names is one that qvboard presses: remote
// keys by name (arriving with their listed code), pointer events with a
// position, the keypad's keys through `lcd press`.
TEST_F(IrTest, QvboardListsEveryKeyItPresses) {
  ASSERT_EQ(kbdInit(1920, 1080, 0, 1), 0);
  std::string list;
  ASSERT_EQ(RunProgram("qvboard", "key --list", &list), 0) << list;
  std::istringstream lines(list);
  std::string line, section;
  std::set<std::string> names;
  while (std::getline(lines, line)) {
    if (line.rfind("  ", 0) != 0) {
      section = line.substr(0, line.find(':'));
      continue;
    }
    std::istringstream fields(line);
    std::string name;
    unsigned code = 0;
    fields >> name >> code;
    names.insert(name);
    std::string out;
    if (section == "front-panel keypad") {
      EXPECT_EQ(RunProgram("qvboard", "lcd press " + name, &out), 0) << name << ": " << out;
      continue;
    }
    const std::string args = section == "pointer" ? " 3 4" : "";
    ASSERT_EQ(RunProgram("qvboard", "key '" + name + "'" + args, &out), 0) << name << ": " << out;
    std::uint32_t ev[3] = {};
    EXPECT_EQ(kbdGetEvent(1, ev), static_cast<std::int32_t>(code)) << name;
  }
  for (const char* expected : {"0", "9", "OK", "Menu", "Exit", "Power", "PointerMove", "MenuButton", "A", "G"})
    EXPECT_EQ(names.count(expected), 1u) << expected << " missing from\n" << list;
  std::string out;
  EXPECT_NE(RunProgram("qvboard", "key Down", &out), 0);
  EXPECT_NE(out.find("unknown key 'Down' (qvboard key --list shows the keys)"), std::string::npos) << out;
}

}  // namespace
