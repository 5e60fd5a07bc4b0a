#include "io_util.h"

#include <unistd.h>

#include <cerrno>

namespace hly {

ssize_t ReadFull(int fd, void* buf, std::size_t n) {
  auto p = static_cast<char*>(buf);
  std::size_t done = 0;
  while (done < n) {
    ssize_t got = read(fd, p + done, n - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

ssize_t PreadFull(int fd, void* buf, std::size_t n, off_t offset) {
  auto p = static_cast<char*>(buf);
  std::size_t done = 0;
  while (done < n) {
    ssize_t got = pread(fd, p + done, n - done, offset + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

bool WriteFull(int fd, const void* buf, std::size_t n) {
  auto p = static_cast<const char*>(buf);
  std::size_t done = 0;
  while (done < n) {
    ssize_t put = write(fd, p + done, n - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return false;
    if (put == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}

bool PwriteFull(int fd, const void* buf, std::size_t n, off_t offset) {
  auto p = static_cast<const char*>(buf);
  std::size_t done = 0;
  while (done < n) {
    ssize_t put = pwrite(fd, p + done, n - done, offset + static_cast<off_t>(done));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return false;
    if (put == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}

bool ReadAll(int fd, std::vector<std::uint8_t>& out, std::size_t limit) {
  out.clear();
  constexpr std::size_t kChunk = 64 * 1024;
  for (;;) {
    std::size_t at = out.size();
    if (at > limit) return false;
    out.resize(at + kChunk);
    ssize_t got = ReadFull(fd, out.data() + at, kChunk);
    if (got < 0) return false;
    out.resize(at + static_cast<std::size_t>(got));
    if (static_cast<std::size_t>(got) < kChunk) return out.size() <= limit;
  }
}

}  // namespace hly
