#pragma once

#include <cstddef>
#include <cstdint>

// CRC-32 over the reflected polynomial 0xEDB88320 as the transfer protocol
// computes it: the register starts at the caller's value (0 for a fresh
// check, not 0xFFFFFFFF) and is complemented once at the end.
// crc32("abc", 3, 0) == 0x359A672F.
std::uint32_t crc32(const void* data, std::size_t len, std::uint32_t crc);
