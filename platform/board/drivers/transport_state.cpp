// Transport driver, "/dev/QVTransport": the board-wide record of what the
// demultiplexers carry. No requests of its own; the feeding process writes
// it (transport_runtime.cpp), every process reads it, `qvboard status`
// shows it.
#include "transport_state.h"

#include <time.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "halyard/board/audio_stream.h"
#include "halyard/board/driver.h"
#include "halyard/board/transport_fifo.h"
#include "halyard/board/video_stream.h"

namespace halyard::board::transport {
namespace {

// Keeps the board-wide record of the transport inputs and of the streams routed to the decoders,
// and turns it into status text. Load prepares the record when the board comes up. ReadInputs and
// ReadRoutes then copy parts of it out under its lock, so callers work on a snapshot and not on
// the live record. RoutesChanged takes no lock: it raises an atomic counter that the feeding
// process compares with the value it saw last.
int Load(void* s) {
  auto* st = static_cast<SharedState*>(s);
  InitSharedMutex(&st->lock);
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // Seconds fill the upper half and nanoseconds the lower, with the process id folded into the top
  // 16 bits: second 1, nanosecond 5 and process 2 give 0x0002000100000005.
  st->serial = (static_cast<std::uint64_t>(now.tv_sec) << 32 ^ static_cast<std::uint64_t>(now.tv_nsec)) ^
               static_cast<std::uint64_t>(::getpid()) << 48;
  // Zero stays reserved, as Runtime's boardSerial_ starts there and must differ from the serial of
  // a loaded board.
  if (st->serial == 0) st->serial = 1;
  // PID 0 is a valid number, so "no PCR PID" has to be negative; Status tests for that.
  for (InputRecord& in : st->input) in.pcrPid = -1;
  return 0;
}

std::string Hex(std::uint32_t v, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, v);
  return text;
}

const char* AudioTypeName(std::uint32_t type) {
  static const char* const kNames[] = {"unknown", "PCM",     "AC-3",    "AAC",    "DTS",     "MPEG-1", "MPEG-2", "MPEG-4",
                                       "MPEG L1", "MPEG L2", "MPEG L3", "AIFF",   "sine",    "Dolby E", "SMPTE 302M"};
  return type < std::size(kNames) ? kNames[type] : "unknown";
}

// The picture or sound of a route, as its decoder read it.
std::string WhatItCarries(const RouteRecord& r) {
  char text[96];
  if (r.kind == kRouteVideo) {
    video::StreamView v{};
    if (!video::ReadStream(r.owner, &v) || !v.haveSequence) return "no sequence header yet";
    std::snprintf(text, sizeof text, "%ux%u %c %.2f Hz", v.sequence.horizontal_size, v.sequence.vertical_size,
                  v.sequence.progressive_sequence ? 'P' : 'I', static_cast<double>(v.sequence.frame_rate));
    return text;
  }
  // Every kind other than kRouteVideo ends up here, with the owner taken as an audio stream id.
  audio::AudioStreamView a{};
  if (!audio::ReadAudioStream(r.owner, &a) || !a.haveFrame) return "no frame yet";
  std::snprintf(text, sizeof text, "%s %d Hz %d/%d.%d", AudioTypeName(a.info.audioType), a.info.samplingRate,
                a.info.frontChannels, a.info.backChannels, a.info.subChannel);
  return text;
}

void Status(const void* s, std::string& out) {
  const auto* st = static_cast<const SharedState*>(s);
  for (int i = 0; i < kInputs; ++i) {
    const InputRecord& in = st->input[i];
    // A stopped input stays listed while it has a source name or a packet count left.
    if (!in.started && in.source[0] == 0 && in.counts.packets == 0) continue;
    out += "transport TSD " + std::to_string(i) + ": " + (in.started ? "running" : "stopped");
    if (in.source[0] != 0) {
      // The name may fill its array without a terminator, hence the bounded length.
      out += std::string(", ") + (in.streaming ? (in.paused ? "paused in " : "streaming ") : "ended ") +
             std::string(in.source, strnlen(in.source, sizeof in.source)) + " at packet " +
             std::to_string(in.position) + " of " + std::to_string(in.totalPackets);
    }
    out += ", PCR ";
    if (in.pcrPid < 0) {
      out += "PID none";
    } else {
      out += "PID " + Hex(static_cast<std::uint32_t>(in.pcrPid), 4) +
             (in.pcrLocked ? " locked" : in.pcrLockEnabled ? " not locked" : " lock disabled");
    }
    out += ", " + std::to_string(in.counts.packets) + " packets\n";
    // The second bound keeps a count above kMaxRoutes from reading past the table.
    for (int r = 0; r < st->routes && r < kMaxRoutes; ++r) {
      const RouteRecord& rt = st->route[r];
      if (rt.tsd != i) continue;
      out += std::string("  PID ") + Hex(rt.pid, 4) + " -> " +
             (rt.kind == kRouteVideo ? "video context " + Hex(rt.owner, 8) : "audio stream " + std::to_string(rt.owner)) +
             ": " + WhatItCarries(rt) + ", " + std::to_string(rt.units) + " PES packets\n";
    }
  }
}

}  // namespace

SharedState* Shared() { return DriverStateAs<SharedState>(kStateDriver); }

bool ReadInputs(InputRecord (&out)[kInputs]) {
  SharedState* st = Shared();
  if (st == nullptr) return false;
  SharedLock lock(&st->lock);
  // `out` is a reference to an array, so sizeof covers all inputs and not a pointer. Without a
  // board it is left untouched.
  std::memcpy(out, st->input, sizeof out);
  return true;
}

int ReadRoutes(RouteRecord* out, int max) {
  SharedState* st = Shared();
  if (st == nullptr) return 0;
  SharedLock lock(&st->lock);
  int n = 0;
  for (int i = 0; i < st->routes && i < kMaxRoutes && n < max; ++i) out[n++] = st->route[i];
  return n;
}

void RoutesChanged() {
  if (SharedState* st = Shared()) st->routeGeneration.fetch_add(1, std::memory_order_release);
}

void ResetStatistics() {
  SharedState* st = Shared();
  if (st == nullptr) return;
  SharedLock lock(&st->lock);
  // Only the counts go; source, position, PCR state and routes stay as published.
  for (InputRecord& in : st->input) in.counts = InputCounters{};
  st->pesOverflows = 0;
}

HALYARD_DRIVER(transport_state, nullptr,
               .name = kStateDriver, .node = kNode, .state_size = sizeof(SharedState), .load = Load,
               .status = Status)

}  // namespace halyard::board::transport
