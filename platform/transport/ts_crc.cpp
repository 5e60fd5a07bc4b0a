#include "halyard/ts/ts_crc.h"

#include <array>

namespace halyard::ts {
namespace {

// Eight tables for slicing by eight bytes: table[0] is the classic
// byte-at-a-time table, table[k][i] the register after i followed by k zero
// bytes. Built once at first use (a function-local static is thread-safe).
using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

Tables BuildTables() {
  Tables t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i << 24;
    for (int bit = 0; bit < 8; ++bit) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
    t[0][i] = c;
  }
  for (int k = 1; k < 8; ++k) {
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = t[k - 1][i];
      t[k][i] = (c << 8) ^ t[0][c >> 24];
    }
  }
  return t;
}

const Tables& CrcTables() {
  static const Tables tables = BuildTables();
  return tables;
}

}  // namespace

std::uint32_t Crc32Mpeg(const void* data, std::size_t length, std::uint32_t crc) {
  const Tables& t = CrcTables();
  auto p = static_cast<const std::uint8_t*>(data);
  while (length >= 8) {
    std::uint32_t hi = crc ^ ((std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                              (std::uint32_t{p[2]} << 8) | p[3]);
    crc = t[7][hi >> 24] ^ t[6][(hi >> 16) & 0xFF] ^ t[5][(hi >> 8) & 0xFF] ^ t[4][hi & 0xFF] ^
          t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    p += 8;
    length -= 8;
  }
  while (length-- > 0) crc = (crc << 8) ^ t[0][(crc >> 24) ^ *p++];
  return crc;
}

}  // namespace halyard::ts
