// A board's root is a directory, however HALYARD_ROOT spells it: the same
// relative root given in two directories names two boards, with System V
// keys of their own; one directory reached through a symbolic link or with
// "//" is one board.
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "halyard/board/gfx.h"
#include "halyard/hostroot.h"
#include "halyard/testing/board_fixture.h"
#include "shell_command.h"
#include "toolrun.h"

namespace {

namespace fs = std::filesystem;
using halyard::test::ReadFile;
using halyard::testing::RunShell;
using halyard::testing::ScratchRoot;

// Runs `command` (a program of the build and its arguments) in directory
// `dir` with HALYARD_ROOT=root; its exit status and merged output.
int RunIn(const std::string& dir, const std::string& root, const std::string& command, std::string* out) {
  return RunShell("cd '" + dir + "' && HALYARD_ROOT='" + root + "' " + std::string(HALYARD_BIN_DIR) + "/" + command +
                      " 2>&1",
                  out);
}

// The key of the region pools' segment of an absolute root, as this
// process derives it (the probe prints the same key).
key_t KeyOf(const std::string& root_dir) {
  const char* old = std::getenv("HALYARD_ROOT");
  const std::string keep = old != nullptr ? old : "";
  ::setenv("HALYARD_ROOT", root_dir.c_str(), 1);
  const key_t key = halyard::HostIpcKey(halyard::board::gfx::kRegionPoolShmKey);
  if (old != nullptr) ::setenv("HALYARD_ROOT", keep.c_str(), 1);
  else ::unsetenv("HALYARD_ROOT");
  return key;
}

// The root and the key as a program started there sees them.
struct Seen {
  std::string root;
  long key = -1;
  bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s) { return os << "root=" << s.root << " key=" << s.key; }

Seen Probe(const std::string& dir, const std::string& root, const std::string& arg = "") {
  std::string out;
  EXPECT_EQ(RunIn(dir, root, "host_root_probe " + arg, &out), 0) << out;
  Seen s;
  const std::size_t k = out.find(" key=");
  if (out.rfind("root=", 0) != 0 || k == std::string::npos) {
    ADD_FAILURE() << out;
    return s;
  }
  s.root = out.substr(5, k - 5);
  s.key = std::strtol(out.c_str() + k + 5, nullptr, 10);
  return s;
}

// What a program should see with the root `root_dir`.
Seen Expected(const std::string& root_dir) { return {root_dir, KeyOf(root_dir)}; }

// A System V segment of this key exists.
bool SegmentOf(long key) { return ::shmget(static_cast<key_t>(key), 0, 0) >= 0; }

// A program that brings the library up on the board of `root` (given
// relative to `dir`) and holds it until ended.
class Peer {
 public:
  Peer(const std::string& dir, const std::string& root, const std::string& out) : out_(out) {
    const std::string cmd = "cd '" + dir + "' && HALYARD_ROOT='" + root + "' exec " + std::string(HALYARD_BIN_DIR) +
                            "/qvapi_peer hold > '" + out + "' 2>&1";
    pipe_ = ::popen(cmd.c_str(), "w");
  }
  ~Peer() { End(); }
  bool Up() const {
    for (int i = 0; i < 200; ++i) {
      if (ReadFile(out_).find("counter=1 ") != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  int End() {
    if (pipe_ == nullptr) return -1;
    std::fputs("end\n", pipe_);
    const int status = ::pclose(pipe_);
    pipe_ = nullptr;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  std::string out_;
  FILE* pipe_ = nullptr;
};

// HALYARD_ROOT=r in two directories: two boards up at once, each found by
// its own programs, with keys of their own, so that the library's segment
// of one survives the other's tear-down.
TEST(RelativeRoot, TwoDirectoriesAreTwoBoards) {
  ScratchRoot base;
  const std::string top = fs::canonical(base.path()).string();
  const std::string dirs[] = {top + "/a", top + "/b"};
  for (const std::string& d : dirs) {
    fs::create_directories(d + "/r");
    std::string out;
    ASSERT_EQ(RunIn(d, "r", "qvboard load", &out), 0) << out;
    EXPECT_EQ(out, "board loaded in " + d + "/r/dev\n");
  }
  for (const std::string& d : dirs) {
    std::string out;
    EXPECT_EQ(RunIn(d, "r", "qvboard status", &out), 0) << out;
    EXPECT_EQ(out.rfind("board: loaded (" + d + "/r/dev)\n", 0), 0u) << out;
    EXPECT_EQ(Probe(d, "r"), Expected(d + "/r"));
  }
  const long keys[] = {Probe(dirs[0], "r").key, Probe(dirs[1], "r").key};
  EXPECT_NE(keys[0], keys[1]);

  {
    Peer a(dirs[0], "r", top + "/a.out");
    ASSERT_TRUE(a.Up()) << ReadFile(top + "/a.out");
    Peer b(dirs[1], "r", top + "/b.out");
    ASSERT_TRUE(b.Up()) << ReadFile(top + "/b.out") << "\na second first process on its own board";
    EXPECT_TRUE(SegmentOf(keys[0]));
    EXPECT_TRUE(SegmentOf(keys[1]));
    EXPECT_EQ(b.End(), 0);
    EXPECT_FALSE(SegmentOf(keys[1]));
    EXPECT_TRUE(SegmentOf(keys[0])) << "the other board's tear-down took this one's segment";
    EXPECT_EQ(a.End(), 0);
    EXPECT_FALSE(SegmentOf(keys[0]));
  }

  std::string out;
  ASSERT_EQ(RunIn(dirs[1], "r", "qvboard unload", &out), 0) << out;
  EXPECT_EQ(RunIn(dirs[0], "r", "qvboard status", &out), 0) << "unloading one left the other: " << out;
  EXPECT_EQ(RunIn(dirs[0], "r", "qvboard unload", &out), 0) << out;
}

// Every spelling of one directory is one root, with one key; a board loaded
// under one spelling is the board of all of them.
TEST(RelativeRoot, OneDirectoryByAnyNameIsOneBoard) {
  ScratchRoot base;
  const std::string top = fs::canonical(base.path()).string();
  const std::string dir = top + "/a/r";
  fs::create_directories(dir);
  fs::create_directories(top + "/b");
  fs::create_directory_symlink("a/r", top + "/link");
  const std::string spellings[] = {
      "a/r", "./a/r", "a/r/", "a//r", "a/./r//", "b/../a/r", top + "//a/r", "link", "link/", "link/../r",
  };
  for (const std::string& s : spellings) EXPECT_EQ(Probe(top, s), Expected(dir)) << s;

  std::string out;
  ASSERT_EQ(RunIn(top, "link", "qvboard load", &out), 0) << out;
  EXPECT_EQ(out, "board loaded in " + dir + "/dev\n");
  EXPECT_EQ(RunIn(top, "a//r", "qvboard status", &out), 0) << out;
  EXPECT_EQ(out.rfind("board: loaded (" + dir + "/dev)\n", 0), 0u) << out;
  EXPECT_EQ(RunIn(top + "/a", "r/", "qvboard load", &out), 1);
  EXPECT_EQ(out, "qvboard: load: a board is already loaded in " + dir + "/dev\n");
  EXPECT_EQ(RunIn(top, "b/../a/r", "qvboard unload", &out), 0) << out;
  EXPECT_EQ(RunIn(top, "link", "qvboard status", &out), 1) << out;
}

// A program that changes directory (a daemon going to "/") keeps the root
// it was started with.
TEST(RelativeRoot, ChangingDirectoryKeepsTheRoot) {
  ScratchRoot base;
  const std::string top = fs::canonical(base.path()).string();
  fs::create_directories(top + "/a/r");
  EXPECT_EQ(Probe(top + "/a", "r", "/"), Expected(top + "/a/r"));
  EXPECT_EQ(Probe(top, "a/r", top + "/a"), Expected(top + "/a/r"));
}

// A root that is the host's "/" under another name is refused like "/".
TEST(RelativeRoot, TheHostRootByAnotherNameIsRefused) {
  ScratchRoot base;
  const std::string top = fs::canonical(base.path()).string();
  fs::create_directory_symlink("/", top + "/host");
  fs::create_directories(top + "/a");
  for (const std::string& root : {std::string("host"), std::string("a/../host/"), top + "/host//"}) {
    EXPECT_EQ(Probe(top, root), (Seen{"", halyard::board::gfx::kRegionPoolShmKey})) << root;
    for (const char* verb : {"load", "unload"}) {
      std::string out;
      EXPECT_EQ(RunIn(top, root, std::string("qvboard ") + verb, &out), 1) << out;
      EXPECT_NE(out.find("HALYARD_ROOT is not set (or is /)"), std::string::npos) << out;
    }
  }
}

}  // namespace

