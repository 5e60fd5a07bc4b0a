#include "db_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

// Repeats a positioned transfer until len bytes have moved; a call that moves
// nothing or fails (other than EINTR) fails the whole transfer.
template <class Buf, class Io>
int TransferAll(int fd, Buf* buf, std::size_t len, off_t off, Io io) {
  while (len > 0) {
    ssize_t n = io(fd, buf, len, off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    buf += n;
    len -= static_cast<std::size_t>(n);
    off += n;
  }
  return 0;
}

}  // namespace

int db_read_at(int fd, void* buf, std::size_t len, off_t off) {
  return TransferAll(fd, static_cast<char*>(buf), len, off, pread);
}

int db_write_at(int fd, const void* buf, std::size_t len, off_t off) {
  return TransferAll(fd, static_cast<const char*>(buf), len, off, pwrite);
}

off_t db_file_size(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  return st.st_size;
}

int db_open_locked(const char* path, bool create) {
  if (path == nullptr) return -1;
  int flags = O_RDWR | O_CLOEXEC | (create ? O_CREAT | O_EXCL : 0);
  int fd = open(path, flags, 0600);
  if (fd < 0) return -1;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

int db_close_reporting(int fd, bool flushed, const char* fn, const char* what) {
  int rc = 0;
  if (!flushed) {
    std::fprintf(stderr, "%s(): Can't flush %s header on disk.\n", fn, what);
    rc = -1;
  }
  if (close(fd) != 0) {
    std::fprintf(stderr, "%s(): Can't close the %s database.\n", fn, what);
    rc = -1;
  }
  return rc;
}
