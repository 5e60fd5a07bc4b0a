#include "index_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>

#include "halyard/bigendian.h"
#include "halyard/bytereader.h"
#include "halyard/fullio.h"

namespace {

// Position of entry n counted from `base`, or -1 when it cannot be addressed.
off_t EntryPosition(std::int64_t base, unsigned long n) {
  constexpr std::int64_t kMax = std::numeric_limits<off_t>::max();
  if (base < 0 || n > static_cast<unsigned long>((kMax - kIndexHeaderSize - base) / kIndexEntrySize)) {
    return -1;
  }
  return static_cast<off_t>(base + kIndexHeaderSize + static_cast<std::int64_t>(n) * kIndexEntrySize);
}

}  // namespace

int index_initialize(IndexFile* idx) {
  idx->version = 0;
  idx->fd = -1;
  idx->base_offset = 0;
  return 0;
}

int index_valid(const IndexFile* idx) { return idx->fd >= 0 ? 1 : 0; }

int index_open(const char* path, IndexFile* idx) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::uint8_t head[8];
  bool ok = idx->base_offset <= 0 || lseek(fd, idx->base_offset, SEEK_SET) == idx->base_offset;
  ok = ok && halyard::ReadFull(fd, head, sizeof head) == static_cast<ssize_t>(sizeof head) &&
       halyard::GetBE32(head) == kIndexMagic;
  if (!ok) {
    close(fd);
    return 0;
  }
  idx->fd = fd;
  idx->version = halyard::GetBE32(head + 4);
  return 1;
}

int index_create(const char* path, IndexFile* idx) {
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return 0;
  std::uint8_t head[kIndexHeaderSize] = {};
  halyard::PutBE32(head, kIndexMagic);
  halyard::PutBE32(head + 4, kIndexVersion);
  halyard::PutBE16(head + 24, kIndexEntrySize);
  if (!halyard::WriteFull(fd, head, sizeof head)) {
    std::perror("write");
    std::printf("%d: index file header write failure\n", fd);
    close(fd);
    return 0;
  }
  idx->fd = fd;
  idx->version = kIndexVersion;
  idx->base_offset = 0;
  return 1;
}

int index_save_dp(IndexFile* idx, unsigned long n, const IndexEntry* entry) {
  // Positioned writes: one system call per entry.
  off_t at = EntryPosition(0, n);
  if (at < 0) {
    std::printf("index file lseek failure for frame #%lu\n", n);
    return 0;
  }
  std::uint8_t b[kIndexEntrySize] = {};
  halyard::PutBE64(b, static_cast<std::uint64_t>(entry->offset));
  halyard::PutBE32(b + 8, entry->frame);
  halyard::PutBE32(b + 12, static_cast<std::uint32_t>(entry->size));
  std::memcpy(b + 16, entry->flags, 4);
  if (!halyard::PwriteFull(idx->fd, b, sizeof b, at)) {
    std::perror("write");
    std::printf("%d: index file write failure for frame #%lu\n", idx->fd, n);
    return 0;
  }
  return 1;
}

int index_read_dp(IndexFile* idx, unsigned long n, IndexEntry* entry) {
  if (idx->version != kIndexVersion) return 0;
  off_t at = EntryPosition(idx->base_offset, n);
  if (at < 0) {
    std::printf("index file lseek failure for frame #%lu\n", n);
    return 0;
  }
  std::uint8_t b[kIndexEntrySize];
  if (halyard::PreadFull(idx->fd, b, sizeof b, at) != static_cast<ssize_t>(sizeof b)) {
    std::printf("index file read failure for frame#%lu\n", n);
    return 0;
  }
  halyard::ByteReader in(b, sizeof b);
  entry->offset = static_cast<std::int64_t>(in.be64());
  entry->frame = in.be32();
  entry->size = static_cast<std::int32_t>(in.be32());
  in.bytes(entry->flags, 4);
  // A frame cannot start before its file or have a negative length.
  if (entry->offset < 0 || entry->size < 0) {
    std::printf("index file bad entry for frame#%lu (offset %" PRId64 ", size %" PRId32 ")\n", n,
                entry->offset, entry->size);
    return 0;
  }
  return 1;
}

int index_close(IndexFile* idx) {
  int ok = 1;
  if (idx->fd >= 0 && close(idx->fd) != 0) {
    std::printf("%d: index file close failure: %s\n", idx->fd, std::strerror(errno));
    ok = 0;
  }
  idx->fd = -1;
  return ok;
}
