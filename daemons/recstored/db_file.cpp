#include "db_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "halyard/fullio.h"

int db_read_at(int fd, void* buf, std::size_t len, off_t off) {
  return halyard::PreadFull(fd, buf, len, off) == static_cast<ssize_t>(len) ? 0 : -1;
}

int db_write_at(int fd, const void* buf, std::size_t len, off_t off) {
  return halyard::PwriteFull(fd, buf, len, off) ? 0 : -1;
}

off_t db_file_size(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  return st.st_size;
}

bool db_short_file(int fd, off_t header_size, off_t* size) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (size != nullptr) *size = st.st_size;
  return st.st_size < header_size;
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

int db_create_begin(const char* path) {
  if (path == nullptr) return -1;
  struct stat st;
  if (lstat(path, &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  std::string dir(path);
  const auto slash = dir.rfind('/');
  dir = slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
  int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return -1;
    return db_open_locked(path, true);
  }
  // Locked before the name is given, so no other handle can take the new
  // database in between.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

int db_create_finish(int fd, const char* path) {
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  if (st.st_nlink != 0) return 0;  // created under its name
  // Linking fails when the name appeared meanwhile: creation stays
  // exclusive. The descriptor's own link needs a capability that a daemon
  // may lack; the path through /proc needs none.
  if (linkat(fd, "", AT_FDCWD, path, AT_EMPTY_PATH) == 0) return 0;
  if (errno == EEXIST) return -1;
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path, AT_SYMLINK_FOLLOW);
}

int db_remove_short(const char* path, off_t* size, off_t header_size) {
  int fd = db_open_locked(path, false);
  if (fd < 0) return -1;
  // The name must still be the locked file when it is removed.
  struct stat held, named;
  int rc = 0;
  if (fstat(fd, &held) != 0 || stat(path, &named) != 0) {
    rc = -1;
  } else if (held.st_ino == named.st_ino && held.st_dev == named.st_dev && db_short_file(fd, header_size, size)) {
    rc = unlink(path) == 0 ? 1 : -1;
  }
  const int saved = errno;
  close(fd);
  errno = saved;
  return rc;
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
