// The I2C bus driver ("/dev/QVi2c") and the models of the devices on it.
// Requests are plain indexes: 0 reads into the caller's buffer, 1 writes
// from it. A transfer to an address no device answers fails with ENXIO
// (no acknowledge), as the bus driver reports it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "halyard/board/types.h"

namespace halyard::board::i2c {

inline constexpr const char* kNode = "/dev/QVi2c";
inline constexpr const char* kDriver = "i2c";

enum Request : std::uint32_t {
  kRead = 0,
  kWrite = 1,
};

// Bits 0 to 7 of the address word: the 8-bit bus address (write form);
// bits 8 to 15: transfer flags.
inline constexpr std::uint16_t BusAddress(std::uint16_t word) { return word & 0xFF; }
inline constexpr std::uint16_t Flags(std::uint16_t word) { return word >> 8; }

// Largest transfer the bus driver takes in one request.
inline constexpr std::uint32_t kMaxTransfer = 16384;  // a DSP code image goes in one

struct Block {
  std::uint16_t address;    // address word
  std::uint32_t mode;       // 0 plain, 1 subaddress sent ahead of the data
  std::uint32_t subaddress;
  Addr buffer;              // caller's data
  std::uint32_t count;
  std::uint32_t result;     // out
};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(Block, buffer) == 12 && offsetof(Block, result) == 20 && sizeof(Block) == 24);
#endif

// One transfer as a device model sees it.
struct Transfer {
  bool read;
  std::uint16_t address;
  std::uint32_t mode;
  std::uint32_t subaddress;
  std::uint8_t* data;  // count bytes: filled by a read, taken by a write
  std::uint32_t count;
};

// A device on the bus. `answers` says whether it acknowledges this address
// word; `transfer` returns the result word (>= 0), or -errno to fail the
// request. Both run under the bus lock, so transfers never interleave.
struct Device {
  const char* name;
  bool (*answers)(std::uint16_t address);
  int (*transfer)(Transfer& t);
};
void RegisterDevice(const Device& device);

#define HALYARD_I2C_DEVICE(ident, ...)                 \
  namespace {                                          \
  const bool ident##_i2c_registered = [] {             \
    ::halyard::board::i2c::RegisterDevice(__VA_ARGS__); \
    return true;                                       \
  }();                                                 \
  }

// The bus's transaction log (the most recent kLogEntries transfers).
inline constexpr std::size_t kLogEntries = 256;
inline constexpr std::size_t kLogData = 32;
struct LogEntry {
  std::uint32_t sequence;
  std::uint8_t read;
  std::uint16_t address;
  std::uint32_t mode;
  std::uint32_t subaddress;
  std::uint32_t count;
  std::int32_t error;   // 0, or the errno the request failed with
  std::uint8_t data[kLogData];  // first bytes of the transfer
};
// Oldest first. Empty without a board.
std::vector<LogEntry> Log();
void ClearLog();

}  // namespace halyard::board::i2c
