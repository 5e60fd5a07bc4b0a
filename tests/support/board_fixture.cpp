#include "halyard/testing/board_fixture.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "halyard/board/board.h"
#include "halyard/board/driver.h"

namespace halyard::testing {

namespace board = halyard::board;

namespace {

// The roots this process made (a forked child inherits the list, but not
// the roots: those are its parent's to remove).
struct MadeRoot {
  std::string path;
  pid_t pid;
};
std::vector<MadeRoot>& MadeRoots() {
  static auto* roots = new std::vector<MadeRoot>;  // never destroyed
  return *roots;
}

bool MadeHere(const std::string& path) {
  for (const MadeRoot& r : MadeRoots())
    if (r.path == path && r.pid == ::getpid()) return true;
  return false;
}

bool IsDirectory(const char* path) {
  struct stat st;
  return path != nullptr && *path != '\0' && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Stops what still runs on the board of the current root (the test is
// over: a program it started, a sampler that program forked), then
// unloads it.
void EndBoard() {
  if (!board::IsLoaded()) return;
  const pid_t self = ::getpid();
  auto others = [self] {
    std::vector<int> pids = board::LivingHolderPids();
    std::erase(pids, self);
    return pids;
  };
  // Children of ours are left for their owners to reap (their pids stay
  // theirs meanwhile); a killed process counts as ended once it is a zombie.
  for (int pid : others()) ::kill(pid, SIGKILL);
  for (int i = 0; i < 1000 && !others().empty(); ++i) ::usleep(2000);
  board::ReapDeadHolders();
  board::Unload();
}

// Ends the boards of `root` and of the roots nested in it, innermost first.
void EndBoardsUnder(const std::string& root) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(root, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("halyard-test.", 0) == 0 && entry.is_directory(ec)) EndBoardsUnder(entry.path().string());
  }
  ::setenv("HALYARD_ROOT", root.c_str(), 1);
  EndBoard();
}

// A process that ends without its roots' destructors (exit() from a
// test, a sanitizer's report) ends its boards and removes its roots here:
// nobody else would.
void EndOwnRoots() {
  const pid_t self = ::getpid();
  for (const MadeRoot& r : MadeRoots()) {
    if (r.pid != self) continue;
    EndBoardsUnder(r.path);
    std::error_code ec;
    std::filesystem::remove_all(r.path, ec);
  }
}

}  // namespace

extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

ScratchRoot::ScratchRoot() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::atexit(EndOwnRoots);
    if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(EndOwnRoots);
  });
  const char* old = std::getenv("HALYARD_ROOT");
  // Made in a process that did not make the current root (a forked child,
  // a death test's own run of the program): it goes inside that root, so
  // that it is removed with it even when this process ends without
  // removing its own.
  const char* tmp = std::getenv("TMPDIR");
  std::string parent = tmp && *tmp ? tmp : "/tmp";
  if (IsDirectory(old) && !MadeHere(old)) parent = old;
  std::string templ = parent + "/halyard-test.XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed";
    return;
  }
  path_ = buf.data();
  MadeRoots().push_back({path_, ::getpid()});
  if (old != nullptr) {
    had_old_root_ = true;
    old_root_ = old;
  }
  ::setenv("HALYARD_ROOT", path_.c_str(), 1);
}

ScratchRoot::~ScratchRoot() {
  if (!path_.empty()) {
    // Nothing that ran on its boards outlives the root, nor what those
    // boards made outside it (System V segments).
    EndBoardsUnder(path_);
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    auto& roots = MadeRoots();
    for (auto it = roots.begin(); it != roots.end(); ++it) {
      if (it->path == path_ && it->pid == ::getpid()) {
        roots.erase(it);
        break;
      }
    }
  }
  if (had_old_root_) {
    ::setenv("HALYARD_ROOT", old_root_.c_str(), 1);
  } else {
    ::unsetenv("HALYARD_ROOT");
  }
}

void BoardTest::SetUp() {
  root_ = std::make_unique<ScratchRoot>();
  ASSERT_EQ(board::Load(), 0) << "board load failed: " << std::strerror(errno);
}

void BoardTest::TearDown() { root_.reset(); }

int RunProgram(const std::string& name, const std::string& args, std::string* output) {
  std::string cmd = std::string(HALYARD_BIN_DIR) + "/" + name + " " + args + " 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (p == nullptr) return -1;
  std::string out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int status = ::pclose(p);
  if (output != nullptr) *output = out;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunInChild(const std::function<int()>& body, int timeout_s) {
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ::alarm(static_cast<unsigned>(timeout_s));
    int rc = body();
    std::fflush(nullptr);
    ::_exit(rc);
  }
  int status = 0;
  long long deadline = NowMs() + 1000LL * (timeout_s + 2);
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (NowMs() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    ::usleep(2000);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

long long NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

}  // namespace halyard::testing
