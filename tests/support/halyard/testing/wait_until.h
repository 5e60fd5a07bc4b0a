// Waiting for what a test needs to have happened, instead of sleeping a
// fixed time and hoping it has.
#pragma once

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace halyard::testing {

// Generous: the deadline only keeps a broken test from hanging, it never
// decides a test on a loaded machine.
inline constexpr int kWaitDeadlineMs = 20000;

// Checks `done` every `poll_ms` until it holds or `deadline_ms` has passed;
// true when it held.
template <typename Predicate>
bool WaitUntil(Predicate&& done, int deadline_ms = kWaitDeadlineMs, int poll_ms = 2) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline_ms);
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(poll_ms));
  }
}

// Whether thread `tid` of process `pid` (this one by default) sleeps in a
// futex wait (a mutex, a condition or a semaphore of the board): how a test
// knows that another thread or process has reached the wait it is about to
// end.
inline bool ThreadBlocked(pid_t tid, pid_t pid = ::getpid()) {
  const std::string task = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid);
  std::ifstream syscall(task + "/syscall");
  long number = -1;
  if (!(syscall >> number) || number != SYS_futex) return false;
  std::ifstream stat(task + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t end = line.rfind(')');
  return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'S';
}

}  // namespace halyard::testing
