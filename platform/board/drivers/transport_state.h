// Inside the transport driver: the part of its state that every process of
// the board sees. The activity that feeds the demultiplexers runs in one
// process (transport_runtime.h); it publishes here what a second process may
// ask about: each input's source, position and clock lock, the elementary
// streams routed to the decoders, and the error counts of the statistics.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "halyard/board/transport.h"

namespace halyard::board::transport {

inline constexpr const char* kStateDriver = "transport.state";
inline constexpr int kMaxRoutes = 16;

struct SharedState {
  pthread_mutex_t lock;
  std::uint64_t serial;  // tells one load of the board from the next
  // Bumped whenever a decoder starts, stops or changes its PID; the feeding
  // process rebuilds its routes when it sees a new value.
  std::atomic<std::uint32_t> routeGeneration;
  std::int32_t feeder;  // process id of the process that feeds, 0 none
  InputRecord input[kInputs];
  std::uint32_t pesOverflows;
  std::uint32_t stc;  // 90 kHz, at the last publication
  std::int32_t routes;
  RouteRecord route[kMaxRoutes];
};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

// The shared state, or nullptr without a board.
SharedState* Shared();

}  // namespace halyard::board::transport
