// Explicit big-endian access for every file and wire format. Structs are
// never written raw: fields go through these, whatever the host's order.
#pragma once

#include <cstdint>

namespace halyard {

// Works byte by byte, so p needs no alignment: 0x12 0x34 gives 0x1234.
inline std::uint16_t GetBE16(const void* p) {
  auto b = static_cast<const std::uint8_t*>(p);
  return static_cast<std::uint16_t>((b[0] << 8) | b[1]);
}
inline std::uint32_t GetBE32(const void* p) {
  auto b = static_cast<const std::uint8_t*>(p);
  // Each byte is widened before the shift, since a byte of 0x80 or more shifted by 24 would not
  // fit a signed int.
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) |
         (std::uint32_t{b[2]} << 8) | std::uint32_t{b[3]};
}
inline std::uint64_t GetBE64(const void* p) {
  auto b = static_cast<const std::uint8_t*>(p);
  // The first word is the high half; it must be 64 bits wide before a shift by 32.
  return (std::uint64_t{GetBE32(b)} << 32) | GetBE32(b + 4);
}
inline void PutBE16(void* p, std::uint16_t v) {
  auto b = static_cast<std::uint8_t*>(p);
  // The casts keep the low eight bits, so 0x1234 is stored as 0x12, 0x34.
  b[0] = static_cast<std::uint8_t>(v >> 8);
  b[1] = static_cast<std::uint8_t>(v);
}
inline void PutBE32(void* p, std::uint32_t v) {
  auto b = static_cast<std::uint8_t*>(p);
  b[0] = static_cast<std::uint8_t>(v >> 24);
  b[1] = static_cast<std::uint8_t>(v >> 16);
  b[2] = static_cast<std::uint8_t>(v >> 8);
  b[3] = static_cast<std::uint8_t>(v);
}
inline void PutBE64(void* p, std::uint64_t v) {
  auto b = static_cast<std::uint8_t*>(p);
  PutBE32(b, static_cast<std::uint32_t>(v >> 32));
  PutBE32(b + 4, static_cast<std::uint32_t>(v));
}

}  // namespace halyard
