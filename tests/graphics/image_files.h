// Test helpers for image files: reading a fixture, and editing PNG-style
// chunk streams (length, type, data, CRC-32) to make damaged files.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace halyard::testing {

using Bytes = std::vector<uint8_t>;

inline std::string ImageFixture(const std::string& name) {
  return std::string(HALYARD_TEST_DATA) + "/images/" + name;
}

inline Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const Bytes& b) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
}

inline void PutBE32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<uint8_t>(v >> (24 - 8 * i));
}

inline uint32_t GetBE32(const Bytes& b, size_t at) {
  return uint32_t{b.at(at)} << 24 | uint32_t{b.at(at + 1)} << 16 | uint32_t{b.at(at + 2)} << 8 | b.at(at + 3);
}

// One chunk: length, type, data, CRC over type and data.
inline Bytes Chunk(const char type[4], const Bytes& data) {
  Bytes out(8);
  PutBE32(out, 0, static_cast<uint32_t>(data.size()));
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(type[i]);
  out.insert(out.end(), data.begin(), data.end());
  uint32_t crc = static_cast<uint32_t>(crc32(0, out.data() + 4, static_cast<uInt>(data.size() + 4)));
  out.resize(out.size() + 4);
  PutBE32(out, out.size() - 4, crc);
  return out;
}

// Offset of the first chunk of the given type after the 8-byte signature,
// or npos.
inline size_t FindChunk(const Bytes& file, const char type[4]) {
  size_t at = 8;
  while (at + 12 <= file.size()) {
    if (std::equal(type, type + 4, file.begin() + static_cast<long>(at) + 4)) return at;
    at += 12 + GetBE32(file, at);
  }
  return std::string::npos;
}

// Recomputes the CRC of the chunk at `at` after its data was edited.
inline void FixCrc(Bytes& file, size_t at) {
  const uint32_t len = GetBE32(file, at);
  PutBE32(file, at + 8 + len, static_cast<uint32_t>(crc32(0, file.data() + at + 4, len + 4)));
}

}  // namespace halyard::testing
