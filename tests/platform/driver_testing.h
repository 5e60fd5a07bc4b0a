// Helpers of the driver tests: requests on a node, and the records waiting
// in an rtf FIFO, read where the library reads them.
#pragma once

#include <fcntl.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "halyard/board/board.h"
#include "halyard/board/driver.h"
#include "halyard/board/transport_fifo.h"
#include "child_process.h"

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

// Each of `requests` on `node` with `block` fails with `err`.
inline void ExpectEachRefused(const NodeFd& node, std::initializer_list<std::uint32_t> requests, void* block,
                              int err) {
  for (std::uint32_t request : requests) {
    int got = 0;
    EXPECT_EQ(node.Request(request, block, &got), -1) << std::hex << request;
    EXPECT_EQ(got, err) << std::hex << request;
  }
}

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
