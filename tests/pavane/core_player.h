// Test support: halyardd run as a child process on the test's board, with
// its output in a file, and what /proc tells of its signal handling.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "halyard/board/ir.h"
#include "halyard/hostroot.h"
#include "halyard/testing/wait_until.h"

namespace core_testing {

inline std::string BuildBinDir() {
  char exe[4096];
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "bin";
  std::string path(exe, static_cast<size_t>(n));
  path = path.substr(0, path.rfind('/'));  // .../tests
  return path.substr(0, path.rfind('/')) + "/bin";
}

// Polls `done` every 20 ms for at most `seconds`.
inline bool WaitUntil(const std::function<bool()>& done, double seconds) {
  return halyard::testing::WaitUntil(done, static_cast<int>(seconds * 1000), 20);
}

inline bool FileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

class Player {
 public:
  explicit Player(const std::string& logPath) : log_(logPath) {}
  ~Player() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      int st;
      ::waitpid(pid_, &st, 0);
    }
  }
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  bool Start() {
    const std::string bin = BuildBinDir() + "/halyardd";
    const pid_t test = ::getpid();
    pid_ = ::fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      // The player ends with the test, however the test ends.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != test) ::_exit(125);
      FILE* out = std::freopen(log_.c_str(), "w", stdout);
      if (out == nullptr) ::_exit(126);
      ::dup2(1, 2);
      ::execl(bin.c_str(), "halyardd", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    return true;
  }
  pid_t pid() const { return pid_; }
  void Signal(int sig) const { ::kill(pid_, sig); }

  // The main thread's signal masks from /proc (bit n-1 for signal n).
  uint64_t Mask(const char* field) const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
      if (line.rfind(key, 0) == 0) return std::stoull(line.substr(key.size()), nullptr, 16);
    return 0;
  }
  bool Blocks(int sig) const { return Mask("SigBlk") & (1ull << (sig - 1)); }
  bool Catches(int sig) const { return Mask("SigCgt") & (1ull << (sig - 1)); }

  // The interrupt handler is installed (start-up under way or done), and
  // start-up has completed once the interrupt is no longer blocked.
  bool WaitStarting(double seconds) {
    return WaitUntil([&] { return Catches(SIGINT); }, seconds);
  }
  bool WaitStarted(double seconds) {
    return WaitUntil([&] { return Running() && Catches(SIGINT) && !Blocks(SIGINT); }, seconds);
  }

  // Without settings the player starts with the monitor set-up, which waits
  // for the remote: take its first choices, OK at every step, until the
  // display settings are written (or start-up has gone on without them).
  bool CompleteMonitorSetup(double seconds) {
    const std::string settings = halyard::HostPath("/udma/settings/RVPDsp40.set");
    auto done = [&] { return FileExists(settings) || !Running() || (Catches(SIGINT) && !Blocks(SIGINT)); };
    return WaitUntil(
        [&] {
          if (done()) return true;
          halyard::board::ir::PressKey(257);
          return WaitUntil(done, 1.5);
        },
        seconds);
  }

  bool Running() {
    if (exited_) return false;
    int st;
    if (::waitpid(pid_, &st, WNOHANG) == pid_) {
      exited_ = true;
      status_ = st;
      return false;
    }
    return true;
  }
  // The wait status, or -1 when the player did not end in time.
  int Wait(double seconds) {
    WaitUntil([&] { return !Running(); }, seconds);
    return exited_ ? status_ : -1;
  }
  std::string Output() const {
    std::ifstream in(log_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  std::string log_;
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = 0;
};

}  // namespace core_testing
