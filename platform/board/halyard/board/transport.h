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
// Packets that reached TSD `index` (0..3) while it ran.
std::uint64_t TsdPackets(int index);
// Section data arrays and single sections handed out and not yet returned.
int OutstandingSectionBlocks();
// Active PSI monitors, PES devices and TSC monitors of this process.
int ActivePsiMonitors();

// --- What the demultiplexers carry, published for every process ------------

inline constexpr int kInputs = 4;  // TSD 0 .. TSD 3
inline constexpr std::uint64_t kNoPts = ~std::uint64_t{0};

// Counts of one transport input, as the statistics read them; 32 bits that
// wrap, as a chip's counters do.
struct InputCounters {
  std::uint32_t packets, dropped;
  std::uint32_t tsErrors;         // transport_error_indicator set
  std::uint32_t continuity;       // continuity counter jumps
  std::uint32_t discontinuities;  // signalled by the adaptation field
  std::uint32_t pcrPackets, pcrResets, pcrLate;
  std::uint32_t sectionPackets, sectionBytes, crcErrors;
  std::uint32_t psiSync, psiMemory, psiTooBig, psiOverflow;
  std::uint32_t pesErrors;
  std::uint32_t syncLost, syncGain;
};

struct InputRecord {
  std::uint8_t started, streaming, paused, pcrLocked, pcrLockEnabled;
  std::int32_t pcrPid;  // -1: none set
  char source[128];     // the stream file (or other source) that feeds it
  std::uint64_t position, totalPackets;
  InputCounters counts;
};

enum RouteKind : std::uint8_t { kRouteNone = 0, kRouteVideo = 1, kRouteAudio = 2 };

// One elementary stream the demultiplexer hands to a decoder.
struct RouteRecord {
  std::uint8_t kind;  // RouteKind
  std::int8_t tsd;
  std::uint16_t pid;
  std::uint32_t owner;  // video context handle or audio stream id
  std::uint64_t units, bytes, damaged;
  std::uint64_t lastPts;  // 90 kHz; kNoPts before the first
};

// The inputs as last published (false without a board), and the routes.
bool ReadInputs(InputRecord (&out)[kInputs]);
int ReadRoutes(RouteRecord* out, int max);
// Tells the feeding process that a decoder started, stopped or moved to
// another PID (called by the video and audio drivers).
void RoutesChanged();
// Clears the error counts of every input (the statistics' reset).
void ResetStatistics();

}  // namespace halyard::board::transport
