// Helpers of the driver tests: requests on a node, a second process that
// keeps what it took, and the records waiting in an rtf FIFO, read where
// the library reads them.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "halyard/board/board.h"
#include "halyard/board/driver.h"
#include "halyard/board/transport_fifo.h"

namespace halyard::testing {

// A descriptor of a node, opened at its first use (a fixture's member is
// made before the board is loaded) and closed with the object.
class NodeFd {
 public:
  explicit NodeFd(const char* node) : node_(node) {}
  ~NodeFd() {
    if (fd_ >= 0) board::Close(fd_);
  }
  NodeFd(const NodeFd&) = delete;
  NodeFd& operator=(const NodeFd&) = delete;
  int fd() const {
    if (fd_ < 0) fd_ = board::Open(node_, O_RDWR);
    return fd_;
  }
  // The request's result, and errno (0 on success) in *err.
  int Request(std::uint32_t request, void* block, int* err = nullptr) const {
    const int fd = this->fd();
    errno = 0;
    int r = board::Request(fd, request, block);
    if (err != nullptr) *err = r < 0 ? errno : 0;
    return r;
  }

 private:
  const char* node_;
  mutable int fd_ = -1;
};

// A forked process that runs `body` (what it returns comes back as value())
// and then lives on, holding what it took, until End() or destruction.
class LivingChild {
 public:
  explicit LivingChild(const std::function<std::uint32_t()>& body) {
    int p[2];
    if (::pipe(p) != 0) return;
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(p[0]);
      ::alarm(30);
      std::uint32_t v = body();
      (void)!::write(p[1], &v, sizeof v);
      for (;;) ::pause();
    }
    ::close(p[1]);
    ready_ = ::read(p[0], &value_, sizeof value_) == static_cast<ssize_t>(sizeof value_);
    ::close(p[0]);
  }
  ~LivingChild() { End(); }
  LivingChild(const LivingChild&) = delete;
  LivingChild& operator=(const LivingChild&) = delete;
  bool ready() const { return ready_; }
  std::uint32_t value() const { return value_; }
  void End() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int st;
    ::waitpid(pid_, &st, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
  std::uint32_t value_ = 0;
};

// A FIFO id from the transport driver's pool, 0 when none.
inline int TakeFifo(const NodeFd& transport) {
  board::transport::GetFifoBlock b{};
  return transport.Request(board::transport::kGetFifo, &b) == 0 ? b.id : 0;
}

// Everything posted to FIFO `id` so far, read from "/dev/rtf<id>" as a user
// task reads it. A marker pushed behind the records ends the read, so a
// missing record fails the test instead of blocking it.
inline std::vector<std::uint8_t> PostedTo(int id) {
  static const std::uint8_t kMarker[8] = {0xEE, 0x5A, 0xA5, 0xEE, 0x11, 0x22, 0x33, 0x44};
  std::vector<std::uint8_t> got;
  if (board::FifoPush(id, kMarker, sizeof kMarker) != static_cast<ssize_t>(sizeof kMarker)) return got;
  int fd = board::Open(("/dev/rtf" + std::to_string(id)).c_str(), O_RDONLY);
  if (fd < 0) return got;
  std::uint8_t buf[512];
  while (got.size() < sizeof kMarker ||
         std::memcmp(got.data() + got.size() - sizeof kMarker, kMarker, sizeof kMarker) != 0) {
    ssize_t n = board::Read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.insert(got.end(), buf, buf + n);
  }
  board::Close(fd);
  if (got.size() >= sizeof kMarker) got.resize(got.size() - sizeof kMarker);
  return got;
}

// The records of type T in what PostedTo returned (a trailing part ignored).
template <typename T>
std::vector<T> Records(const std::vector<std::uint8_t>& bytes) {
  std::vector<T> out(bytes.size() / sizeof(T));
  if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
  return out;
}

}  // namespace halyard::testing
