// Whole reads and writes: the one loop every program uses to move a buffer
// across EINTR and partial transfers, so callers see all-or-error.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace halyard {

struct FullResult {
  std::size_t done;  // bytes moved
  bool failed;       // a step failed (errno tells why)
};

// `step(done, left)` moves up to `left` bytes after the `done` already moved
// and returns the count, 0 at the end of the data, or -1 with errno. The
// loop ends when n bytes have moved, a step moves 0, or a step fails with
// an errno other than EINTR.
template <typename Step>
FullResult MoveFull(std::size_t n, Step step) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t moved = step(done, n - done);
    if (moved < 0 && errno == EINTR) continue;
    if (moved < 0) return {done, true};
    if (moved == 0) break;
    done += static_cast<std::size_t>(moved);
  }
  return {done, false};
}

// Reads up to n bytes; fewer only at the end of the file. -1 on error.
ssize_t ReadFull(int fd, void* buf, std::size_t n);
// The same at an offset, without moving the file position.
ssize_t PreadFull(int fd, void* buf, std::size_t n, off_t offset);
// Writes all n bytes; false (errno set, EIO for a write that moves nothing)
// otherwise.
bool WriteFull(int fd, const void* buf, std::size_t n);
// The same at an offset, without moving the file position.
bool PwriteFull(int fd, const void* buf, std::size_t n, off_t offset);
// Reads the rest of the file into out; false on error or past `limit` bytes.
bool ReadAll(int fd, std::vector<std::uint8_t>& out, std::size_t limit);

}  // namespace halyard
