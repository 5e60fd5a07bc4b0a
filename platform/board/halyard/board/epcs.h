// The instruction set of the SDI board's EPCS configuration flash, as the
// host speaks it over the GPIO lines: spoken by the flash update and
// answered by the simulated flash.
#pragma once

#include <cstdint>

namespace halyard::board::epcs {

enum Opcode : std::uint8_t {
  kWriteEnable = 0x06,
  kWriteDisable = 0x04,
  kReadStatus = 0x05,
  kWriteStatus = 0x01,
  kReadBytes = 0x03,
  kWriteBytes = 0x02,
  kReadId = 0xAB,
  kEraseSector = 0xD8,
  kEraseBulk = 0xC7,
};

// Bits of the status register.
inline constexpr std::uint8_t kStatusBusy = 0x01, kStatusWriteEnabled = 0x02;

inline constexpr std::uint32_t kPageSize = 256;
inline constexpr std::uint32_t kSectorSize = 65536;

}  // namespace halyard::board::epcs
