// Board-side view of the simulated transport driver, for tests and qvboard.
// The driver's activity (streaming, section engines, PES and TSC monitors)
// lives in the process that asked for it; these calls see that process's.
#pragma once

#include <cstdint>
#include <string>

namespace halyard::board::transport {

// The kernel symbol table the board publishes at load, as "/proc/ksyms"
// under the root: "ADDRESS NAME" or "ADDRESS NAME\t[MODULE]" per line.
inline constexpr const char* kKsymsPath = "/proc/ksyms";
inline constexpr const char* kTransportModule = "qvtransport";
inline constexpr const char* kVideoModule = "qvvideo";

// Waits until the disk streamer has no active stream; false on timeout.
bool WaitStreamerIdle(int timeout_ms);
// Packets that reached TSD `index` (0..3) while it ran, and that it dropped
// while stopped.
std::uint64_t TsdPackets(int index);
std::uint64_t TsdDroppedPackets(int index);
// Section data arrays and single sections handed out and not yet returned.
int OutstandingSectionBlocks();
// Active PSI monitors, PES devices and TSC monitors of this process.
int ActivePsiMonitors();
// The section engine's error counts of a monitor (by the driver's handle),
// as "name=value" pairs; "" for an unknown handle.
std::string MonitorCounters(std::uintptr_t kernPsiCtrl);

}  // namespace halyard::board::transport
