// A second process for the board's tests: a fork that runs a body, tells
// the parent it is done (with what the body returned), and then lives on,
// holding what it took, until it is killed.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <type_traits>

namespace halyard::testing {

class Child {
 public:
  // `body` returns nothing or a word (value()); with `exit` the child ends
  // as soon as it is done instead of living on.
  template <typename Body>
  explicit Child(Body body, bool exit = false) {
    int p[2];
    if (::pipe(p) != 0) return;
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(p[0]);
      ::alarm(30);
      std::uint32_t v = 0;
      if constexpr (std::is_void_v<decltype(body())>) {
        body();
      } else {
        v = static_cast<std::uint32_t>(body());
      }
      (void)!::write(p[1], &v, sizeof v);
      if (exit) ::_exit(0);
      for (;;) ::pause();
    }
    ::close(p[1]);
    ready_ = ::read(p[0], &value_, sizeof value_) == static_cast<ssize_t>(sizeof value_);
    ::close(p[0]);
  }
  ~Child() { End(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool ready() const { return ready_; }
  std::uint32_t value() const { return value_; }
  pid_t pid() const { return pid_; }
  void Kill() { ::kill(pid_, SIGKILL); }
  // Waits for the child; until then it is a zombie, which is as dead.
  void Reap() {
    if (pid_ <= 0) return;
    int st;
    ::waitpid(pid_, &st, 0);
    pid_ = -1;
  }
  void End() {
    if (pid_ <= 0) return;
    Kill();
    Reap();
  }

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
  std::uint32_t value_ = 0;
};

}  // namespace halyard::testing
