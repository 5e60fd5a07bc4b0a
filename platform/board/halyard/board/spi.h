// The SPI driver ("/dev/QVSpi"): the chip's SPI master. Slave 0 is the SDI
// board's FPGA (see sdi.h); other slaves have nothing attached.
#pragma once

#include <cstdint>
#include <vector>

#include "halyard/board/types.h"

namespace halyard::board::spi {

inline constexpr const char* kNode = "/dev/QVSpi";
inline constexpr const char* kDriver = "spi";

enum Request : std::uint32_t {
  kInit = 0,
  kInitMaster = 1,
  kWrite = 2,
  kRead = 3,
  kSelect = 4,
  kUnselect = 5,
};

// Result words the driver leaves.
inline constexpr std::uint32_t kNotReady = 3719;   // notActiveError: no init / master set-up
inline constexpr std::uint32_t kBadLength = 3728;  // rangeError: count over kMaxTransfer
inline constexpr std::uint32_t kMaxTransfer = 4096;

struct InitBlock {  // 0
  std::uint32_t result;
};
struct InitMasterBlock {  // 1: mode, phase, divider, word bits, clock
  std::uint8_t b0;
  std::uint8_t b1;
  std::uint8_t pad0[2];
  std::uint32_t w2;
  std::uint8_t b3;
  std::uint8_t pad1[3];
  std::uint32_t w4;
  std::uint32_t result;
};
struct TransferBlock {  // 2, 3
  std::uint8_t slave;
  std::uint8_t pad[3];
  Addr buffer;
  std::uint32_t count;
  std::uint32_t result;
};
struct SlaveBlock {  // 4 (result), 5 (no result word used)
  std::uint8_t slave;
  std::uint8_t pad[3];
  std::uint32_t result;
};

static_assert(sizeof(InitMasterBlock) == 20);
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(TransferBlock) == 16);
#endif

// A device model that can sit on a slave line in place of what the board
// wires there (a plug-in module whose buses are switched onto the bus).
// `answers` says whether it takes the line now; `select` tells it of the
// select being asserted (true) or released; `take` gets each byte written,
// `give` yields each byte read. All run under the bus lock.
struct Slave {
  const char* name;
  bool (*answers)(std::uint8_t slave);
  void (*select)(bool asserted);
  void (*take)(std::uint8_t byte);
  std::uint8_t (*give)();
};
void RegisterSlave(const Slave& slave);

#define HALYARD_SPI_SLAVE(ident, ...)                  \
  namespace {                                          \
  const bool ident##_spi_registered = [] {             \
    ::halyard::board::spi::RegisterSlave(__VA_ARGS__); \
    return true;                                       \
  }();                                                 \
  }

}  // namespace halyard::board::spi
