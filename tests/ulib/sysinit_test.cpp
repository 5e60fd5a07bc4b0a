// Bring-up and shutdown of the library in one and in several processes.
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "QVRegionPool.h"
#include "halyard/board/driver.h"
#include "halyard/board/gfx.h"
#include "library_fixture.h"
#include "memory_library.h"
#include "sysinit.h"
#include "trace.h"

using halyard::testing::InChild;
using halyard::testing::LibraryTest;

namespace {

using BringUp = LibraryTest;

QVSysInitShareVariables_t DriverBlock() {
  QVSysInitShareVariables_t b{};
  QVSysInit_GetSharedVariables(&b);
  return b;
}

bool RegionSegmentExists() {
  return ::shmget(halyard::HostIpcKey(QVREGION_SHM_KEY), 0, 0) >= 0;
}

TEST(Version, IsTheReleaseText) { EXPECT_STREQ(QVSysVersion(), "5.0Pro-344Eng"); }

TEST_F(BringUp, FirstProcessCreatesTheCellsWithTracingOff) {
  Ravelin_Init();
  ASSERT_EQ(QVSys_Inited, 1);
  const QVSysInitShareVariables_t& s = QVSysInitShare_struct;
  ASSERT_NE(s.QVSysInit_Counter, nullptr);
  EXPECT_EQ(*s.QVSysInit_Counter, 1u);
  EXPECT_EQ(*s.uModuleLevelDebug, 0u);
  EXPECT_EQ(*s.uPriorityLevelDebug, 0u);
  EXPECT_EQ(*s.uMaxNestingLevel, 0u);
  EXPECT_EQ(*s.UserPrintfTaskSpawned, 1);
  EXPECT_TRUE(AddressIsInReservedWindow(s.QVSysInit_Counter));
  EXPECT_NE(s.QVSysInit_Sema4, 0u);
  EXPECT_NE(aribTransactionQid[0], 0u);
  EXPECT_GE(VideoDeviceHandle, 0);
  EXPECT_EQ(idt_cpu_freq, 150000000u);
  EXPECT_NE(QVRegionMemCacheSema4, 0u);
  EXPECT_TRUE(RegionSegmentExists());
  // The driver keeps the block the library published.
  EXPECT_EQ(DriverBlock().QVSysInit_Counter, s.QVSysInit_Counter);
  Ravelin_Terminate();
  EXPECT_EQ(QVSys_Inited, 0);
  EXPECT_EQ(VideoDeviceHandle, -1);
  EXPECT_EQ(GraphicsInited, 0);
  EXPECT_EQ(QV_IREG_BASE, 0u);
  EXPECT_FALSE(RegionSegmentExists());
  EXPECT_EQ(DriverBlock().QVSysInit_Counter, nullptr);
}

TEST_F(BringUp, SecondInitInTheSameProcessOnlyCounts) {
  Ravelin_Init();
  Ravelin_Init();
  uint32_t* counter = QVSysInitShare_struct.QVSysInit_Counter;
  EXPECT_EQ(*counter, 2u);
  Ravelin_Terminate();
  EXPECT_EQ(*counter, 1u);  // the system state stays up
  EXPECT_EQ(DriverBlock().QVSysInit_Counter, counter);
  EXPECT_TRUE(RegionSegmentExists());
  Ravelin_Terminate();
  EXPECT_EQ(DriverBlock().QVSysInit_Counter, nullptr);
}

TEST_F(BringUp, TerminateWithoutInitDoesNothing) {
  testing::internal::CaptureStdout();
  Ravelin_Terminate();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(GraphicsInited, 0);
}

TEST_F(BringUp, ForkedProcessesShareTheStateAndTheLastTearsDown) {
  Ravelin_Init();
  const QVSysInitShareVariables_t s = QVSysInitShare_struct;
  qvtrace(0x20, 0x4, 3, 0);
  QVRegionShmData* seg = qvregion_shm_data;
  LOL* lol = seg->pGlobalLOL;

  // A forked child comes up as a second process: same counter, switches and
  // pools; it takes a region so the shared list heads move for both.
  int rc = InChild([&] {
    halyard::testing::ResetLibraryProcessState();
    Ravelin_Init();
    const QVSysInitShareVariables_t& c = QVSysInitShare_struct;
    if (c.QVSysInit_Counter != s.QVSysInit_Counter || *c.QVSysInit_Counter != 2) return 1;
    if (*c.uModuleLevelDebug != 0x20 || *c.uPriorityLevelDebug != 0x4 || *c.uMaxNestingLevel != 3) return 2;
    if (qvregion_shm_data->pGlobalLOL != lol || QVRegionMemCacheSema4 == 0) return 3;
    if (QVRegionAlloc(nullptr, sizeof(QVRegion)) == nullptr) return 4;
    Ravelin_Terminate();
    return *c.QVSysInit_Counter == 1 ? 0 : 5;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(*s.QVSysInit_Counter, 1u);
  EXPECT_EQ(seg->pGlobalLOL, lol + QVREGION_LOCAL_LOL);  // the child's region took 16 band nodes
  EXPECT_TRUE(RegionSegmentExists());

  Ravelin_Terminate();
  EXPECT_EQ(DriverBlock().QVSysInit_Counter, nullptr);
  EXPECT_FALSE(RegionSegmentExists());

  // A third process starts from scratch, with the switches back at 0.
  rc = InChild([&] {
    halyard::testing::ResetLibraryProcessState();
    Ravelin_Init();
    const QVSysInitShareVariables_t& c = QVSysInitShare_struct;
    if (c.QVSysInit_Counter == nullptr || *c.QVSysInit_Counter != 1) return 1;
    if (*c.uModuleLevelDebug != 0 || *c.uPriorityLevelDebug != 0 || *c.uMaxNestingLevel != 0) return 2;
    Ravelin_Terminate();
    return 0;
  });
  EXPECT_EQ(rc, 0);
}

// Starts qvapi_peer; returns the pipe to its standard input and its output.
struct Peer {
  FILE* in = nullptr;
  std::string outPath;
  explicit Peer(const std::string& dir, int n) {
    outPath = dir + "/peer" + std::to_string(n) + ".out";
    std::string cmd = std::string(HALYARD_BIN_DIR) + "/qvapi_peer hold > " + outPath + " 2>&1";
    in = ::popen(cmd.c_str(), "w");
  }
  std::string Output() const {
    std::string text;
    if (FILE* f = std::fopen(outPath.c_str(), "r")) {
      char buf[1024];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
      std::fclose(f);
    }
    return text;
  }
  bool WaitFor(const std::string& text) const {
    for (int i = 0; i < 1000; ++i) {
      if (Output().find(text) != std::string::npos) return true;
      ::usleep(10000);
    }
    return false;
  }
  int Finish() {
    std::fputs("go\n", in);
    int status = ::pclose(in);
    in = nullptr;
    return status;
  }
};

TEST_F(BringUp, SeparatelyStartedProgramsShareTheState) {
  Peer first(root().path(), 1);
  ASSERT_TRUE(first.WaitFor("counter=1 ")) << first.Output();
  Peer second(root().path(), 2);
  ASSERT_TRUE(second.WaitFor("counter=2 ")) << second.Output();
  // Same cells and pools in both.
  auto tail = [](const std::string& s) { return s.substr(s.find(" cells=")); };
  EXPECT_EQ(tail(first.Output()), tail(second.Output()));
  EXPECT_EQ(first.Finish(), 0);
  EXPECT_TRUE(RegionSegmentExists());  // the second still holds the system up
  EXPECT_EQ(*DriverBlock().QVSysInit_Counter, 1u);
  EXPECT_EQ(second.Finish(), 0);
  EXPECT_EQ(DriverBlock().QVSysInit_Counter, nullptr);
  EXPECT_FALSE(RegionSegmentExists());
  std::string out;
  EXPECT_EQ(halyard::testing::RunProgram("qvapi_peer", "", &out), 0);
  EXPECT_NE(out.find("counter=1 module=0x0 priority=0x0 nesting=0"), std::string::npos) << out;
}

TEST_F(BringUp, MissingSystemSemaphorePrintsAndLaterCallsFailCleanly) {
  ASSERT_EQ(halyard::board::gfx::DropSystemSemaphore(), 0);
  testing::internal::CaptureStdout();
  Ravelin_Init();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Sema4 Not initialized in the insmod\n");
  EXPECT_EQ(QVSys_Inited, 0);
  EXPECT_EQ(GraphicsInited, 1);  // the mappings were made
  EXPECT_EQ(VideoDeviceHandle, -1);
  EXPECT_EQ(QVSysInitShare_struct.QVSysInit_Counter, nullptr);

  testing::internal::CaptureStdout();
  EXPECT_EQ(Trace_Do_In(0x20, 0x4), 0u);
  EXPECT_EQ(Trace_Do_Out(0x20, 0x4), 0u);
  qvtrace(0x20, 0x4, 1, 0);
  Ravelin_Terminate();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "qvtrace: library not initialised\n");
  // Device memory and the window still work.
  void* p = OS_GraphicsMalloc(16);
  EXPECT_NE(p, nullptr);
  OS_GraphicsFree(p);
}

TEST_F(BringUp, ConcurrentFirstProcessesMakeOneSetOfCells) {
  // Several processes racing to be first: one counter, all of them counted
  // while they live, and none once they have ended without shutting down.
  constexpr int kProcs = 4;
  int up[2], go[2];
  ASSERT_EQ(::pipe(up), 0);
  ASSERT_EQ(::pipe(go), 0);
  pid_t pids[kProcs];
  for (int i = 0; i < kProcs; ++i) {
    std::fflush(nullptr);
    pids[i] = ::fork();
    if (pids[i] == 0) {
      ::alarm(30);
      ::close(go[1]);
      halyard::testing::ResetLibraryProcessState();
      Ravelin_Init();
      char c = QVSys_Inited ? 'u' : 'x';
      (void)!::write(up[1], &c, 1);
      (void)!::read(go[0], &c, 1);  // all up at once, until the parent has looked
      std::fflush(nullptr);
      ::_exit(0);  // leaves without shutting down
    }
  }
  ::close(go[0]);
  for (int i = 0; i < kProcs; ++i) {
    char c = 0;
    ASSERT_EQ(::read(up[0], &c, 1), 1);
    EXPECT_EQ(c, 'u');
  }
  QVSysInitShareVariables_t b = DriverBlock();
  ASSERT_NE(b.QVSysInit_Counter, nullptr);
  EXPECT_EQ(*b.QVSysInit_Counter, static_cast<uint32_t>(kProcs));
  ::close(go[1]);
  for (pid_t pid : pids) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  ::close(up[0]);
  ::close(up[1]);
  halyard::board::ReapDeadHolders();
  EXPECT_EQ(*b.QVSysInit_Counter, 0u);
}

}  // namespace
