#include "select.h"

#include <poll.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "trace.h"

namespace {

enum class Dir { kIn, kOut };

int WaitOnce(int fd, Dir dir, int ms) {
  pollfd p{};
  p.fd = fd;
  p.events = dir == Dir::kIn ? POLLIN : POLLOUT;
  return poll(&p, 1, ms);
}

int Wait(int fd, int ms, Dir dir) {
  if (fd < 0) return -1;
  const bool out = dir == Dir::kOut;
  if (ms < 0) {
    for (;;) {
      int r = WaitOnce(fd, dir, -1);
      if (r >= 0) return r;
      if (errno != EINTR) {
        std::perror("select");
        return r;
      }
      if (out) vrnlibtrace(200, "%s:%d> EINTR\n", "select", 207);
    }
  }
  std::time_t second = std::time(nullptr);
  for (;;) {
    int r = WaitOnce(fd, dir, ms);
    if (r > 0) return r;
    if (r == 0) {
      if (out) vrnlibtrace(200, "%s:%d> not selout2\n", "select", 187);
      return 0;
    }
    int err = errno;
    std::printf(out ? "selout2 errno: %d\n" : "selin2 errno: %d\r\n", err);
    errno = err;
    if (err != EINTR) {
      std::perror("select");
      return r;
    }
    std::time_t now = std::time(nullptr);
    if (now != second) {
      ms -= static_cast<int>(now - second) * 1000;
      second = now;
    }
    if (ms < 0) {
      if (out) {
        vrnlibtrace(200, "%s:%d> not selout1\n", "select", 180);
        return 0;
      }
      errno = err;
      std::perror("select");
      return r;
    }
  }
}

}  // namespace

int selectin(int fd, int ms) { return Wait(fd, ms, Dir::kIn); }
int selectout(int fd, int ms) { return Wait(fd, ms, Dir::kOut); }
