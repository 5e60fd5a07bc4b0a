// Index files (".m2v.idx", ".aif.idx"): a 512-byte header, then one 24-byte
// big-endian entry per frame. Operations return 1 for success and 0 for
// failure; their messages go to standard output.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t kIndexMagic = 0x28104229;
inline constexpr std::uint32_t kIndexVersion = 1;
inline constexpr int kIndexHeaderSize = 512;
inline constexpr int kIndexEntrySize = 24;

struct IndexEntry {
  std::int64_t offset;   // where the frame starts in the essence file
  std::uint32_t frame;   // frame number
  std::int32_t size;     // frame size in bytes
  std::uint8_t flags[4]; // carried unchanged
};

struct IndexFile {
  std::int64_t base_offset;  // 0 for an index file of its own
  std::uint32_t version;     // from the header
  int fd;                    // -1 when closed
};

int index_initialize(IndexFile* idx);
int index_valid(const IndexFile* idx);
int index_open(const char* path, IndexFile* idx);
int index_create(const char* path, IndexFile* idx);
int index_save_dp(IndexFile* idx, unsigned long n, const IndexEntry* entry);
int index_read_dp(IndexFile* idx, unsigned long n, IndexEntry* entry);
// Closes the handle; 0 when closing a written index failed.
int index_close(IndexFile* idx);
