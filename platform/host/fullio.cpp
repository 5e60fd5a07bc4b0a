/*
 * Adapts the read and write system calls to MoveFull, which retries and adds up partial transfers.
 * Reads turn its result into a count through Count, writes into a yes or no through All, and
 * ReadAll builds on ReadFull.
 */
#include "halyard/fullio.h"

#include <unistd.h>

namespace halyard {
namespace {

// After a failure the bytes already moved go unreported, though a plain read has advanced the file
// position past them.
ssize_t Count(FullResult r) { return r.failed ? -1 : static_cast<ssize_t>(r.done); }

bool All(FullResult r, std::size_t n) {
  if (r.failed) return false;
  if (r.done < n) {
    // A step that moved 0 bytes set no errno, so one is supplied here.
    errno = EIO;
    return false;
  }
  return true;
}

}  // namespace

ssize_t ReadFull(int fd, void* buf, std::size_t n) {
  auto* p = static_cast<char*>(buf);
  return Count(MoveFull(n, [&](std::size_t done, std::size_t left) { return read(fd, p + done, left); }));
}

ssize_t PreadFull(int fd, void* buf, std::size_t n, off_t offset) {
  auto* p = static_cast<char*>(buf);
  return Count(MoveFull(n, [&](std::size_t done, std::size_t left) {
    // pread leaves the position alone, so the offset must advance: after 4 bytes at 100, the next
    // step reads at 104.
    return pread(fd, p + done, left, offset + static_cast<off_t>(done));
  }));
}

bool WriteFull(int fd, const void* buf, std::size_t n) {
  const auto* p = static_cast<const char*>(buf);
  return All(MoveFull(n, [&](std::size_t done, std::size_t left) { return write(fd, p + done, left); }), n);
}

bool PwriteFull(int fd, const void* buf, std::size_t n, off_t offset) {
  const auto* p = static_cast<const char*>(buf);
  return All(MoveFull(n, [&](std::size_t done, std::size_t left) {
               return pwrite(fd, p + done, left, offset + static_cast<off_t>(done));
             }),
             n);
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
    // A short chunk means the end: 70000 bytes arrive as 65536 and 4464. A file of exactly 65536
    // needs a second read, which returns 0.
    if (static_cast<std::size_t>(got) < kChunk) return out.size() <= limit;
  }
}

}  // namespace halyard
