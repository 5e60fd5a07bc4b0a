// The transport driver's activity in this process: the four TSDs and what
// listens to them (PSI monitors, PES devices, TSC monitors), the clocks and
// the disk streamer that feeds TU_TSD2. Shared by the driver's components.
#pragma once

#include <algorithm>
#include <bitset>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "halyard/board/driver.h"
#include "halyard/board/elementary_stream.h"
#include "halyard/board/transport.h"
#include "halyard/board/transport_blocks.h"
#include "halyard/ts/disk_streamer.h"
#include "halyard/ts/pes_assembler.h"
#include "halyard/ts/section_engine.h"

namespace halyard::board::transport {

inline constexpr int kTsdCount = 4;
inline constexpr int kDiskInput = 2;  // TU_TSD2, fed by the disk streamer
inline constexpr std::uint32_t kTsdHandleBase = 0x54530000;   // "TS" + index + 1
inline constexpr Addr kMonitorHandleBase = 0x50530000;        // "PS" + id
inline constexpr std::uint32_t kDeviceHandleBase = 0x44560000;  // "DV" + id

struct Runtime;
struct SharedState;

struct PsiMonitor final : ts::SectionSink {
  Runtime* rt = nullptr;
  std::uint32_t id = 0;
  int tsd = 0;
  std::uint16_t pid = 0;
  int fifo = 0;
  Addr filterAddr = 0;  // the caller's filter, for reset and modify
  bool cleanTransition = false;
  bool fifoFull = false;
  std::uint64_t droppedForFullFifo = 0;
  std::uint64_t memoryErrors = 0;
  std::unique_ptr<ts::SectionEngine> engine;

  void Post(std::uint32_t code, std::uint32_t data);
  void Event(int code) override;
  void Deliver(int code, const std::vector<const std::vector<std::uint8_t>*>& sections) override;
};

struct PesDevice {
  int tsd = 0;
  std::uint16_t pid = 0, pid2 = 0;
  bool started = false;
  std::uint32_t arrival = 0;  // id of its arrival FIFO entry, 0 none
  std::uint64_t packets = 0, pesStarts = 0, bytes = 0;
  int lastCc = -1;
};

struct TscMonitor {
  int tsd = 0;
  std::uint16_t pid = 0;
  int fifo = 0;
  int bits = -1;  // -1 until the first packet
};

struct DmaDevice {
  int tsd = 0;
  std::uint16_t pid = 0;
  bool started = false;
};

struct Tsd {
  bool started = false;
  std::uint16_t param = 0;
  std::uint16_t errorEvery = 0;
  std::uint32_t errorCounter = 0;
  std::uint64_t packets = 0, dropped = 0, corrupted = 0;
  int pcrPid = -1;
  bool pcrLock = true;
  std::uint32_t display = 0;
  int chainedTo = -1;
  std::bitset<8192> seen;
  // What feeds it, for the board-wide record ("" for the disk input, whose
  // name comes from the streamer).
  std::string source;
  // Statistics: counts since the last publication, the continuity counter
  // of every PID, the last PCR of the PCR PID.
  InputCounters delta{};
  std::int8_t cc[8192];
  int statsPcrPid = -1;
  bool havePcr = false;
  std::uint64_t lastPcr = 0;
  std::int64_t lastPcrNs = 0;
  Tsd() { std::fill(std::begin(cc), std::end(cc), std::int8_t{-1}); }
};

// An elementary stream handed to a decoder (elementary_stream.h).
struct EsRoute {
  RouteKind kind = kRouteNone;
  std::uint32_t owner = 0;
  int tsd = 0;
  std::uint16_t pid = 0;
  ts::PesAssembler pes;
  std::uint64_t units = 0, bytes = 0, damaged = 0;
  std::uint64_t lastPts = kNoPts;
  std::uint64_t headerErrors = 0, overflows = 0;  // already counted into the input
  bool fresh = true;  // nothing delivered yet
};

struct PcrRef {
  int tsd = 0;
  std::uint16_t pid = 0;
  bool havePcr = false;
  std::uint64_t lastPcr = 0;  // 27 MHz
};

struct Runtime {
  static Runtime& Get();

  // Everything below is guarded by mu.
  std::mutex mu;
  std::condition_variable pesArrived;
  Tsd tsds[kTsdCount];
  std::uint32_t nextId = 1;
  std::map<std::uint32_t, std::unique_ptr<PsiMonitor>> monitors;
  std::map<std::uint32_t, PesDevice> pes;
  std::map<std::uint32_t, int> arrivals;  // arrival handle -> FIFO id
  std::map<std::uint32_t, TscMonitor> tsc;
  std::map<std::uint32_t, DmaDevice> dma;
  std::map<std::uint32_t, PcrRef> pcrRefs;
  std::map<std::uint32_t, std::uint32_t> outstanding;  // window offset -> bytes
  std::uint64_t pesErrors = 0;
  std::int64_t stcOffset27 = 0;  // STC = monotonic 27 MHz clock + offset
  bool pcrEnabled = true;
  int gfxFd = -1;
  // Units that see every packet a running TSD takes (partial transport,
  // capture); called with mu held.
  std::vector<std::function<void(int index, const std::uint8_t* packet)>> taps;
  // The decoders' elementary streams, rebuilt when the board's route
  // generation moves.
  std::vector<std::unique_ptr<EsRoute>> routes;
  std::uint32_t routesSeen = 0;
  bool routesKnown = false;
  std::uint64_t streamerSyncLosses = 0;  // as last published

  // The 27 MHz system time clock.
  std::uint64_t Stc27();
  // Reserved-window memory through the graphics driver: the window offset,
  // or 0 when there is none. Freed by offset.
  std::uint32_t WindowAlloc(std::uint32_t size);
  void WindowFree(std::uint32_t offset);
  // Packets from a source into TSD `index`.
  void Feed(int index, const std::uint8_t* packets, std::size_t count);
  // Writes the inputs, routes and counts into the board-wide record; runs
  // five times a second while an input is started.
  void Publish();
  // Starts the publishing thread once.
  void StartPublisher();
  // Looks for the board anew and forgets the routes and counts of a
  // previous one (tests load many in one process); mu held. False without a
  // board. The requests that start an input call it; the packets' path uses
  // what it found.
  bool SameBoard();
  // Hands over the PES packets still open on TSD `index` (its source ended
  // or it stopped); mu held.
  void FlushRoutes(int index);
  // A new source begins to feed TSD `index` (a stream file starts): what
  // is open ends, continuity and the PCR are followed afresh; mu held.
  void NewSource(int index);
  // Forgets this process's activity on a board that is being unloaded, so
  // that a board loaded later starts from nothing (the taps stay).
  void Forget();

  // The disk streamer: its own lock; never called with mu held.
  ts::DiskStreamer streamer;

 private:
  void FeedOne(int index, const std::uint8_t* packet);
  void Count(Tsd& t, const ts::PacketHeader& h);
  std::uint64_t boardSerial_ = 0;
  SharedState* board_ = nullptr;  // as SameBoard last found it
  void RefreshRoutes();
  void Deliver(EsRoute& r, const ts::PesUnit& u);
  bool publisherStarted_ = false;
  bool wasActive_ = false;
  std::uint32_t flushedRuns_ = 0;  // the disk stream whose end was handed over
  std::uint64_t publishedOverflows = 0;
};

// TSD index of a handle, or -1.
int TsdIndex(std::uint32_t handle);
// Starts this process's reception of the tuner module's stream on TSD1
// (once per process; call it without mu held).
void StartTunerInput();
// Whether the reserved window is mapped in this process.
bool WindowMapped();

}  // namespace halyard::board::transport

