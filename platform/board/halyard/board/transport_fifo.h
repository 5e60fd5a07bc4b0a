// The FIFO-number pool of the transport driver ("/dev/QVTransport"):
// requests 0x1000f (take a free rtf id) and 0x10010 (give it back).
#pragma once

#include <cstdint>

namespace halyard::board::transport {

inline constexpr const char* kNode = "/dev/QVTransport";
inline constexpr const char* kFifoPoolDriver = "transport.fifo";

enum Request : std::uint32_t {
  kGetFifo = 0x1000f,
  kReleaseFifo = 0x10010,
};

struct GetFifoBlock {
  std::int32_t id;  // out
};
struct ReleaseFifoBlock {
  std::int32_t id;
  std::uint32_t result;  // out, cleared by the caller
};

// Number of FIFO ids in use (board side, for tests).
int FifosInUse();

}  // namespace halyard::board::transport
