// Whole reads and writes over a descriptor, retried across EINTR and
// partial transfers, so callers see all-or-error.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hly {

// Reads up to n bytes; fewer only at end of file. -1 on error.
ssize_t ReadFull(int fd, void* buf, std::size_t n);
// The same at an offset, without moving the file position.
ssize_t PreadFull(int fd, void* buf, std::size_t n, off_t offset);
// Writes all n bytes; false (errno set) on error.
bool WriteFull(int fd, const void* buf, std::size_t n);
// The same at an offset, without moving the file position.
bool PwriteFull(int fd, const void* buf, std::size_t n, off_t offset);
// Reads the rest of the file into out; false on error or past `limit` bytes.
bool ReadAll(int fd, std::vector<std::uint8_t>& out, std::size_t limit);

}  // namespace hly
