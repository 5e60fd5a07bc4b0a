// Processes that come and go on one board: bring-up and tear-down count
// the living ones, a process killed or failing inside them never leaves
// the system semaphore taken, the print relay outlives the process that
// started it, and nothing of theirs stays in the FIFO pool.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ostream>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "halyard/board/board.h"
#include "halyard/board/driver.h"
#include "halyard/board/gfx.h"
#include "halyard/board/gfx_blocks.h"
#include "halyard/board/osal.h"
#include "halyard/board/transport_fifo.h"
#include "library_fixture.h"
#include "memory_library.h"
#include "os_kernel.h"
#include "sysinit.h"

namespace {

namespace board = halyard::board;
namespace osal = halyard::board::osal;
namespace tp = halyard::board::transport;
using halyard::testing::InChild;
using halyard::testing::LibraryTest;
using halyard::testing::NowMs;
using halyard::testing::RunProgram;

using Lifetime = LibraryTest;

std::uint32_t LiveCount() {
  QVSysInitShareVariables_t b{};
  QVSysInit_GetSharedVariables(&b);
  return b.QVSysInit_Counter != nullptr ? *b.QVSysInit_Counter : 0;
}

// A forked process that brings the library up and, on the word, shuts it
// down and ends. While it waits it delays in ticks, as a living library
// process does. Its standard output goes to `out` when given.
class UpProcess {
 public:
  explicit UpProcess(const std::string& out = "") {
    int up[2], go[2];
    if (::pipe(up) != 0 || ::pipe(go) != 0) return;
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::alarm(60);
      ::close(up[0]);
      ::close(go[1]);
      if (!out.empty() && std::freopen(out.c_str(), "w", stdout) == nullptr) ::_exit(9);
      halyard::testing::ResetLibraryProcessState();
      Ravelin_Init();
      char c = QVSys_Inited ? 'u' : 'x';
      (void)!::write(up[1], &c, 1);
      ::fcntl(go[0], F_SETFL, O_NONBLOCK);
      while (::read(go[0], &c, 1) != 1) OS_Delay(1);
      Ravelin_Terminate();
      std::fflush(nullptr);
      ::_exit(0);
    }
    ::close(up[1]);
    ::close(go[0]);
    go_ = go[1];
    char c = 0;
    up_ = ::read(up[0], &c, 1) == 1 && c == 'u';
    ::close(up[0]);
  }
  ~UpProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      int st;
      ::waitpid(pid_, &st, 0);
    }
    if (go_ >= 0) ::close(go_);
  }
  bool up() const { return up_; }
  // Shuts it down; its exit status.
  int End() {
    char c = 'g';
    (void)!::write(go_, &c, 1);
    int st = 0;
    ::waitpid(pid_, &st, 0);
    pid_ = -1;
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }

 private:
  pid_t pid_ = -1;
  int go_ = -1;
  bool up_ = false;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A up, B up, A ends, B ends, seventy times: the count follows the living
// processes, the last one tears down, and no FIFO id stays taken. The print
// relay that A started keeps serving once A has ended: B takes it over.
TEST_F(Lifetime, OverlappingPairsLeaveNothingBehind) {
  const std::string out = root().Host("/b.out");
  for (int pair = 0; pair < (getenv("PAIRS") ? atoi(getenv("PAIRS")) : 70); ++pair) {
    SCOPED_TRACE("pair " + std::to_string(pair));
    UpProcess a;
    ASSERT_TRUE(a.up());
    UpProcess b(pair == 0 ? out : "");
    ASSERT_TRUE(b.up());
    EXPECT_EQ(LiveCount(), 2u);
    ASSERT_EQ(a.End(), 0);
    EXPECT_EQ(LiveCount(), 1u);
    if (pair == 0) {
      // The relay reaches B once B has taken it over (at its next delay).
      bool printed = false;
      for (int i = 0; i < 300 && !printed; ++i) {
        board::ReapDeadHolders();
        if (osal::KernelPrint("qv: after the first ended\n"))
          for (int j = 0; j < 20 && !printed; ++j, ::usleep(5000))
            printed = ReadFile(out).find("qv: after the first ended\n") != std::string::npos;
      }
      EXPECT_TRUE(printed) << ReadFile(out);
    }
    ASSERT_EQ(b.End(), 0);
    QVSysInitShareVariables_t block{};
    QVSysInit_GetSharedVariables(&block);
    EXPECT_EQ(block.QVSysInit_Counter, nullptr) << "the last one tore the system down";
    board::ReapDeadHolders();
    ASSERT_EQ(tp::FifosInUse(), 0);
  }
  EXPECT_EQ(osal::PrintRelayFifo(), 0);
}

// The point at which a process is killed: a request it makes in bring-up
// or tear-down, where the board stops it.
struct KillPoint {
  const char* where;
  const char* node;
  std::uint32_t request;
  bool inTerminate;
};
void PrintTo(const KillPoint& c, std::ostream* os) { *os << c.where; }

class KilledInside : public LibraryTest, public ::testing::WithParamInterface<KillPoint> {};

// Killed there, the process leaves neither the system semaphore taken nor
// its share of the count: the next process brings the library up within
// seconds, counts one process, and tears the system down at its end.
TEST_P(KilledInside, NextProcessBringsUpAtOnce) {
  const KillPoint& k = GetParam();
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(30);
    halyard::testing::ResetLibraryProcessState();
    if (k.inTerminate) Ravelin_Init();
    board::InjectFault(k.node, k.request, board::kFaultStop);
    if (k.inTerminate) Ravelin_Terminate();
    else Ravelin_Init();
    ::_exit(3);  // not stopped
  }
  int st = 0;
  ASSERT_EQ(::waitpid(pid, &st, WUNTRACED), pid);
  ASSERT_TRUE(WIFSTOPPED(st)) << k.where << " status " << st;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &st, 0);
  const long long t0 = NowMs();
  int rc = InChild([] {
    halyard::testing::ResetLibraryProcessState();
    Ravelin_Init();
    if (!QVSys_Inited) return 1;
    if (*QVSysInitShare_struct.QVSysInit_Counter != 1) return 2;
    Ravelin_Terminate();
    return 0;
  });
  EXPECT_EQ(rc, 0) << k.where;
  EXPECT_LT(NowMs() - t0, 5000) << k.where;
  QVSysInitShareVariables_t block{};
  QVSysInit_GetSharedVariables(&block);
  EXPECT_EQ(block.QVSysInit_Counter, nullptr) << k.where;
  board::ReapDeadHolders();
  EXPECT_EQ(tp::FifosInUse(), 0) << k.where;
}

const KillPoint kKillPoints[] = {
    {"first_process_publishing_its_cells", "/dev/QVGFX", QVGFX_SYSINIT_SET, false},
    {"reading_the_clock_settings", osal::kNode, osal::kPllClockSettings, false},
    {"giving_the_semaphore_back", osal::kNode, osal::kGiveSemaphore, false},
    {"tearing_down", "/dev/QVGFX", QVGFX_SYSINIT_SET, true},
    {"taking_the_semaphore_to_tear_down", osal::kNode, osal::kTakeSemaphore, true},
};

INSTANTIATE_TEST_SUITE_P(Points, KilledInside, ::testing::ValuesIn(kKillPoints),
                         [](const auto& info) { return std::string(info.param.where); });

bool RegionSegmentExists() { return ::shmget(halyard::HostIpcKey(QVREGION_SHM_KEY), 0, 0) >= 0; }

// The last process up killed, twenty times: once the board has found it
// ended, nothing that only processes up used is left (the region pools'
// segment, the records in the reserved window), and the next process sets
// the system up afresh.
TEST_F(Lifetime, KilledLastProcessLeavesNothingBehind) {
  const int blocks = halyard::board::gfx::WindowBlocksInUse();
  for (int kill = 0; kill < 20; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    {
      UpProcess p;  // killed as it goes
      ASSERT_TRUE(p.up());
      EXPECT_TRUE(RegionSegmentExists());
    }
    board::ReapDeadHolders();
    EXPECT_FALSE(RegionSegmentExists());
    EXPECT_EQ(halyard::board::gfx::WindowBlocksInUse(), blocks);
    EXPECT_EQ(LiveCount(), 0u);
  }
  UpProcess last;
  ASSERT_TRUE(last.up());
  EXPECT_EQ(LiveCount(), 1u);
  EXPECT_EQ(last.End(), 0);
  EXPECT_FALSE(RegionSegmentExists());
  EXPECT_EQ(halyard::board::gfx::WindowBlocksInUse(), blocks);
}

// The board's unload takes the segment with it, also while a process is up.
TEST_F(Lifetime, UnloadRemovesTheRegionSegment) {
  UpProcess p;
  ASSERT_TRUE(p.up());
  ASSERT_TRUE(RegionSegmentExists());
  ASSERT_EQ(board::Unload(), 0);
  EXPECT_FALSE(RegionSegmentExists());
}

// One failed give or take of the system semaphore (the request itself
// fails) leaves it neither taken nor counted wrong.
TEST_F(Lifetime, FailedSemaphoreRequestInBringUpLeavesItFree) {
  for (std::uint32_t request : {osal::kGiveSemaphore, osal::kTakeSemaphore}) {
    SCOPED_TRACE(request);
    ASSERT_EQ(board::InjectFault(osal::kNode, request, EIO), 0);
    int rc = InChild([] {
      halyard::testing::ResetLibraryProcessState();
      Ravelin_Init();
      if (!QVSys_Inited) return 1;
      Ravelin_Terminate();
      return 0;
    });
    EXPECT_EQ(rc, 0);
    const long long t0 = NowMs();
    UpProcess next;
    EXPECT_TRUE(next.up());
    EXPECT_LT(NowMs() - t0, 3000);
    EXPECT_EQ(LiveCount(), 1u);
    EXPECT_EQ(next.End(), 0);
  }
  board::ReapDeadHolders();
  EXPECT_EQ(tp::FifosInUse(), 0);
}

// A relay whose start request fails gives its FIFO id back once; the next
// first process starts a relay of its own.
TEST_F(Lifetime, FailedRelayStartGivesItsIdBackOnce) {
  ASSERT_EQ(board::InjectFault(osal::kNode, osal::kStartPrintRelay, EIO), 0);
  int rc = InChild([] {
    halyard::testing::ResetLibraryProcessState();
    Ravelin_Init();
    if (!QVSys_Inited || osal::PrintRelayFifo() != 0) return 1;
    // The relay task gives its id back (and only its own).
    for (int i = 0; i < 300 && tp::FifosHeldBy(board::CallerHolder()) != 0; ++i) OS_Delay(1);
    if (tp::FifosHeldBy(board::CallerHolder()) != 0) return 2;
    Ravelin_Terminate();
    return 0;
  });
  EXPECT_EQ(rc, 0);
  board::ReapDeadHolders();
  EXPECT_EQ(tp::FifosInUse(), 0);
  rc = InChild([] {
    halyard::testing::ResetLibraryProcessState();
    Ravelin_Init();
    if (osal::PrintRelayFifo() == 0) return 1;
    Ravelin_Terminate();
    return 0;
  });
  EXPECT_EQ(rc, 0);
  board::ReapDeadHolders();
  EXPECT_EQ(tp::FifosInUse(), 0);
}

// A process that brings the library up, takes a record of the reserved
// window, tears down and ends without freeing it (as a player whose
// start-up failed does).
int UpAndEndKeepingARecord() {
  return InChild([] {
    halyard::testing::ResetLibraryProcessState();
    Ravelin_Init();
    if (!QVSys_Inited || OS_GraphicsMalloc(0x40) == nullptr) return 1;
    Ravelin_Terminate();
    return 0;
  });
}

// Records of the reserved window are shared while processes are up, so an
// ended process's stay while another one is up; once nobody is up, nothing
// of it stays, whether it ended as the last one up or after its tear-down.
TEST_F(Lifetime, EndedProcessKeepsNoWindowRecordOnceNobodyIsUp) {
  const int blocks = halyard::board::gfx::WindowBlocksInUse();
  ASSERT_EQ(UpAndEndKeepingARecord(), 0);
  board::ReapDeadHolders();
  EXPECT_EQ(halyard::board::gfx::WindowBlocksInUse(), blocks) << "ended alone";
  std::string out;
  ASSERT_EQ(RunProgram("qvboard", "status", &out), 0);
  EXPECT_EQ(out.find("memory of ended process"), std::string::npos) << out;

  UpProcess other;
  ASSERT_TRUE(other.up());
  const int with_other = halyard::board::gfx::WindowBlocksInUse();
  ASSERT_EQ(UpAndEndKeepingARecord(), 0);
  board::ReapDeadHolders();
  EXPECT_EQ(halyard::board::gfx::WindowBlocksInUse(), with_other + 1) << "another process is up";
  ASSERT_EQ(other.End(), 0);
  board::ReapDeadHolders();
  EXPECT_EQ(halyard::board::gfx::WindowBlocksInUse(), blocks) << "the other one tore down";
}

// The status that finds a process ended lists the living ones only: not
// itself, though releasing what the ended one held asks who lives.
TEST_F(Lifetime, StatusAfterAKilledProcessListsOnlyTheLiving) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    {
      UpProcess p;  // killed as it goes
      ASSERT_TRUE(p.up());
    }
    std::string out;
    ASSERT_EQ(RunProgram("qvboard", "status", &out), 0);
    EXPECT_EQ(out.find("(qvboard)"), std::string::npos) << out;
    EXPECT_NE(out.find("processes: 0, "), std::string::npos) << "nothing lives on the board: " << out;
  }
}

}  // namespace
