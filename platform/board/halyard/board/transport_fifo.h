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
// FIFO ids in use by `holder` (a board::Holder).
int FifosHeldBy(std::uint32_t holder);
// Makes `to` the holder of FIFO `id` (a driver that keeps serving an id
// whose holder ended); false when the id is not taken.
bool HandOverFifo(int id, std::uint32_t to);
// Gives FIFO `id` back from the board side, whoever holds it.
void ReleaseFifoId(int id);

}  // namespace halyard::board::transport
