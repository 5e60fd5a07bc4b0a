// What a test leaves behind once its fixture has gone: no scratch root in
// its TMPDIR, no System V segment of a board it loaded, no process still
// running on its board, whichever way the test or its children ended.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "halyard/board/board.h"
#include "halyard/board/driver.h"
#include "halyard/board/gfx.h"
#include "halyard/hostroot.h"
#include "halyard/testing/board_fixture.h"

namespace {

namespace board = halyard::board;
using halyard::testing::RunInChild;
using halyard::testing::ScratchRoot;

// A TMPDIR of the test's own, so that what is left in it is the test's.
class OwnTmpdir : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/halyard-tmpdir.XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    dir_ = templ;
    const char* old = std::getenv("TMPDIR");
    if (old != nullptr) old_ = old;
    had_old_ = old != nullptr;
    ::setenv("TMPDIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    if (had_old_) ::setenv("TMPDIR", old_.c_str(), 1);
    else ::unsetenv("TMPDIR");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::vector<std::string> Left() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir_, ec)) out.push_back(e.path().string());
    return out;
  }
  std::string dir_, old_;
  bool had_old_ = false;
};

// The region pools' segment of the current root, as the library makes it.
int MakeRegionSegment() {
  return ::shmget(halyard::HostIpcKey(board::gfx::kRegionPoolShmKey), 80, IPC_CREAT | 0600);
}

bool SegmentOf(const std::string& root) {
  std::string old = halyard::HostRoot();
  ::setenv("HALYARD_ROOT", root.c_str(), 1);
  bool there = ::shmget(halyard::HostIpcKey(board::gfx::kRegionPoolShmKey), 0, 0) >= 0;
  if (old.empty()) ::unsetenv("HALYARD_ROOT");
  else ::setenv("HALYARD_ROOT", old.c_str(), 1);
  return there;
}

// A child that makes its own root and board and ends without any
// destructor (_exit, a crash, a death test's run): its root goes with the
// root it was made under, and so does its board's segment.
TEST_F(OwnTmpdir, ChildEndingAtOnceLeavesNothing) {
  std::string child_root_file;
  std::vector<std::string> child_roots;
  {
    ScratchRoot root;
    child_root_file = root.Host("/child-root");
    for (bool crash : {false, true}) {
      SCOPED_TRACE(crash ? "crashed" : "_exit");
      int rc = RunInChild([&] {
        ScratchRoot mine;
        if (board::Load() != 0 || MakeRegionSegment() < 0) return 2;
        FILE* f = std::fopen(child_root_file.c_str(), "w");
        std::fprintf(f, "%s", mine.path().c_str());
        std::fclose(f);
        if (crash) ::raise(SIGKILL);
        ::_exit(0);
      });
      EXPECT_EQ(rc, crash ? -1 : 0);
      FILE* f = std::fopen(child_root_file.c_str(), "r");
      ASSERT_NE(f, nullptr);
      char buf[512] = {};
      ASSERT_NE(std::fgets(buf, sizeof buf, f), nullptr);
      std::fclose(f);
      child_roots.push_back(buf);
      EXPECT_TRUE(SegmentOf(buf));
    }
  }
  for (const std::string& r : child_roots) EXPECT_FALSE(SegmentOf(r)) << r;
  EXPECT_EQ(Left(), std::vector<std::string>{});
}

// A test process that ends by exit() while its root is still there (no
// root around it to be nested in): the root and its board's segment go.
TEST_F(OwnTmpdir, ProcessExitingWithItsRootLeavesNothing) {
  const std::string made = dir_ + "/made";
  int rc = RunInChild([&] {
    ::unsetenv("HALYARD_ROOT");
    static auto* root = new ScratchRoot;  // never destroyed
    if (board::Load() != 0 || MakeRegionSegment() < 0) return 2;
    FILE* f = std::fopen(made.c_str(), "w");
    std::fprintf(f, "%s", root->path().c_str());
    std::fclose(f);
    std::exit(0);
  });
  EXPECT_EQ(rc, 0);
  FILE* f = std::fopen(made.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char buf[512] = {};
  ASSERT_NE(std::fgets(buf, sizeof buf, f), nullptr);
  std::fclose(f);
  ::unlink(made.c_str());
  EXPECT_FALSE(SegmentOf(buf));
  EXPECT_EQ(Left(), std::vector<std::string>{});
}

// A test that loaded a board and failed before unloading it, or a program
// that loaded one in the root: the root's end unloads it, segment and all.
TEST_F(OwnTmpdir, LoadedBoardGoesWithTheRoot) {
  std::string path;
  {
    ScratchRoot root;
    path = root.path();
    ASSERT_EQ(board::Load(), 0);
    ASSERT_GE(MakeRegionSegment(), 0);
  }
  EXPECT_FALSE(SegmentOf(path));
  EXPECT_EQ(Left(), std::vector<std::string>{});
}

// A process still running on the board (a program the test started, a
// sampler that program forked into its own session) ends with the root.
TEST_F(OwnTmpdir, ProcessesOnTheBoardEndWithTheRoot) {
  pid_t runner = -1;
  {
    ScratchRoot root;
    ASSERT_EQ(board::Load(), 0);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    runner = ::fork();
    if (runner == 0) {
      ::setsid();
      int fd = board::Open("/dev/QVOsal", O_RDWR);
      char c = fd >= 0 ? 'y' : 'n';
      (void)!::write(ready[1], &c, 1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(c, 'y');
  }
  int status = 0;
  ASSERT_EQ(::waitpid(runner, &status, 0), runner);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(Left(), std::vector<std::string>{});
}

}  // namespace
