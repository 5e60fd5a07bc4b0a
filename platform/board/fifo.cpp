// The driver ends of the rtf FIFOs. Each process keeps one read-write
// descriptor per FIFO it posts to: the pipe then buffers records even
// before the user task has opened it, and a reader never sees end of file.
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <mutex>

#include "board_state.h"
#include "halyard/board/board.h"

namespace halyard::board {

namespace {

std::mutex fifo_mutex;
int driver_fd[kFifoCount] = {};  // fd + 1; 0 = not open

const bool fork_safe = [] {
  pthread_atfork([] { fifo_mutex.lock(); }, [] { fifo_mutex.unlock(); },
                 [] { fifo_mutex.unlock(); });
  return true;
}();

int DriverEnd(int id) {
  (void)fork_safe;
  if (id < 0 || id >= kFifoCount) {
    errno = EINVAL;
    return -1;
  }
  std::lock_guard<std::mutex> g(fifo_mutex);
  if (driver_fd[id] == 0) {
    if (detail::Attach() == nullptr) {
      errno = ENOENT;
      return -1;
    }
    std::string path = BoardFilePath("rtf" + std::to_string(id));
    int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    driver_fd[id] = fd + 1;
  }
  return driver_fd[id] - 1;
}

}  // namespace

ssize_t FifoPush(int id, const void* data, std::size_t length) {
  int fd = DriverEnd(id);
  if (fd < 0) return -1;
  if (length <= 4096) return ::write(fd, data, length);
  // A long record goes out in pieces; wait (at most a second) for room so
  // the record is never cut in the middle.
  auto p = static_cast<const char*>(data);
  std::size_t done = 0;
  timespec deadline = DeadlineAfterMs(1000);
  while (done < length) {
    ssize_t n = ::write(fd, p + done, length - done);
    if (n > 0) {
      done += n;
      continue;
    }
    if (n < 0 && errno != EAGAIN) return -1;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec > deadline.tv_sec ||
        (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec)) {
      errno = EAGAIN;
      return done > 0 ? static_cast<ssize_t>(done) : -1;
    }
    pollfd pfd{fd, POLLOUT, 0};
    ::poll(&pfd, 1, 10);
  }
  return static_cast<ssize_t>(done);
}

ssize_t FifoPull(int id, void* data, std::size_t length, int timeout_ms) {
  int fd = DriverEnd(id);
  if (fd < 0) return -1;
  pollfd pfd{fd, POLLIN, 0};
  int rc = ::poll(&pfd, 1, timeout_ms);
  if (rc < 0) return -1;
  if (rc == 0) return 0;
  ssize_t n = ::read(fd, data, length);
  if (n < 0 && errno == EAGAIN) return 0;
  return n;
}

void FifoReset(int id) {
  if (id < 0 || id >= kFifoCount) return;
  {
    std::lock_guard<std::mutex> g(fifo_mutex);
    if (driver_fd[id] != 0) {
      ::close(driver_fd[id] - 1);
      driver_fd[id] = 0;
    }
  }
  // Drain what a previous user left behind.
  std::string path = BoardFilePath("rtf" + std::to_string(id));
  int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  char buf[4096];
  while (::read(fd, buf, sizeof buf) > 0) {
  }
  ::close(fd);
}

namespace detail {
void ResetAllFifos() {
  std::lock_guard<std::mutex> g(fifo_mutex);
  for (int& fd : driver_fd) {
    if (fd != 0) ::close(fd - 1);
    fd = 0;
  }
}
}  // namespace detail

}  // namespace halyard::board
