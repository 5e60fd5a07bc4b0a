// Types shared by the library and the simulated drivers.
#pragma once

#include <cstdint>

namespace halyard::board {

// Every field of a request block that holds an address (a buffer, a handler,
// a table the driver fills) is pointer-sized on the host; 32 bits on the
// board. One typedef, so an ILP32 build keeps the board's offsets.
using Addr = std::uintptr_t;
// A caller's pointer as a block's address field.
inline Addr A(const void* p) { return reinterpret_cast<Addr>(p); }

// Ticks of the OS layer: 100 per second.
inline constexpr std::uint32_t kTicksPerSecond = 100;

}  // namespace halyard::board
