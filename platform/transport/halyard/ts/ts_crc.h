// CRC-32 of MPEG-2 sections (ISO/IEC 13818-1 Annex A): polynomial 0x04C11DB7,
// most significant bit first, no reflection, no final inversion. A complete
// section including its CRC_32 field gives 0.
#pragma once

#include <cstddef>
#include <cstdint>

namespace halyard::ts {

constexpr std::uint32_t kCrcInit = 0xFFFFFFFFu;

// Continues `crc` over `length` bytes; length 0 returns crc unchanged.
// Uses carry-less multiplies where the CPU has them, tables elsewhere.
std::uint32_t Crc32Mpeg(const void* data, std::size_t length, std::uint32_t crc = kCrcInit);

// The same CRC from tables alone, what CPUs without carry-less multiplies run.
std::uint32_t Crc32MpegTables(const void* data, std::size_t length, std::uint32_t crc = kCrcInit);

}  // namespace halyard::ts
