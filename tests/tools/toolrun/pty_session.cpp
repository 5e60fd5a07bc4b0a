/*
 * Runs a tool on a pseudo terminal, so a test can type to it and wait for its prompts as a user
 * would. ReadSome collects the program's output in raw_, and WaitFor searches the cleaned text
 * from mark_ onwards. Finish drains the output and collects the exit status, after which pid_ is
 * -1 and the destructor has no process left to kill.
 */
#include "pty_session.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace halyard::test {

PtySession::PtySession(const std::string& program, const std::vector<std::string>& args,
                       const std::string& root) {
  std::string path = std::string(HALYARD_BIN_DIR) + "/" + program;
  // execv wants writable char pointers, so argv points into these copies and into path. Neither
  // may change once the pointers are taken.
  std::vector<std::string> copies(args);
  std::vector<char*> argv;
  argv.push_back(path.data());
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 200;  // wide enough that no prompt wraps
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  if (pid_ == 0) {
    // The child alone gets these settings. A dumb terminal and an empty readline setup keep escape
    // sequences and personal key bindings out of the compared text.
    setenv("HALYARD_ROOT", root.c_str(), 1);
    setenv("TERM", "dumb", 1);
    setenv("INPUTRC", "/dev/null", 1);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
}

// A program that Finish has not collected is killed and waited for, so a failed test leaves no
// process or zombie behind.
PtySession::~PtySession() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

// Appends at most one chunk to raw_. False can mean a timeout, a failed poll or the end of the
// output; closed_ tells the last one apart.
bool PtySession::ReadSome(int timeout_ms) {
  if (closed_) return false;
  pollfd fd{master_, POLLIN, 0};
  int ready = poll(&fd, 1, timeout_ms);
  if (ready <= 0) return false;
  char buf[4096];
  ssize_t n = read(master_, buf, sizeof buf);
  if (n <= 0) {
    closed_ = true;  // EIO once the program's side is gone
    return false;
  }
  raw_.append(buf, static_cast<std::size_t>(n));
  return true;
}

bool PtySession::WaitFor(const std::string& text, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const std::string seen = Output();
    std::size_t at = seen.find(text, mark_);
    if (at != std::string::npos) {
      // The match is used up: waiting for the same prompt again needs a new occurrence behind this
      // one.
      mark_ = at + text.size();
      return true;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The search runs before this check, so text that arrived with the last read is still found.
    if (left.count() <= 0 || closed_) return false;
    ReadSome(static_cast<int>(left.count()));
  }
}

void PtySession::Send(const std::string& bytes) {
  // Readline reads typed keys one by one; a short pause lets it settle
  // between lines the way a person types.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("write to terminal failed");
    done += static_cast<std::size_t>(n);
  }
}

// The output is drained before the wait, because a program blocked on a full terminal buffer could
// never exit. Both steps share one deadline. The result is the exit status, the negated signal
// number (-15 for SIGTERM), or -1000 on a timeout, which no signal can produce.
int PtySession::Finish(int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!closed_ && std::chrono::steady_clock::now() < deadline) ReadSome(100);
  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
      return -1000;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? -WTERMSIG(status) : -1;
}

// The terminal turns each line feed into "\r\n", so "ab\r\n" comes back as "ab\n". A carriage
// return without a line feed behind it is kept.
std::string PtySession::Output() const {
  std::string out;
  for (std::size_t i = 0; i < raw_.size(); ++i) {
    if (raw_[i] == '\r' && i + 1 < raw_.size() && raw_[i + 1] == '\n') continue;
    out += raw_[i];
  }
  return out;
}

}  // namespace halyard::test
