#include "halyard/testing/board_fixture.h"

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>
#include <cstdlib>
#include <filesystem>

#include "halyard/board/board.h"

namespace halyard::testing {

ScratchRoot::ScratchRoot() {
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/halyard-test.XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed";
    return;
  }
  path_ = buf.data();
  if (const char* old = std::getenv("HALYARD_ROOT")) {
    had_old_root_ = true;
    old_root_ = old;
  }
  ::setenv("HALYARD_ROOT", path_.c_str(), 1);
}

ScratchRoot::~ScratchRoot() {
  if (had_old_root_) {
    ::setenv("HALYARD_ROOT", old_root_.c_str(), 1);
  } else {
    ::unsetenv("HALYARD_ROOT");
  }
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

void BoardTest::SetUp() {
  root_ = std::make_unique<ScratchRoot>();
  ASSERT_EQ(board::Load(), 0) << "board load failed: " << std::strerror(errno);
}

void BoardTest::TearDown() {
  board::Unload();
  root_.reset();
}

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
