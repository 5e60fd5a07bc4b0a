// Inside the board library: the layout of the shared state file and this
// process's view of it. Not for drivers (they see driver.h).
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "halyard/board/driver.h"

namespace halyard::board::detail {

inline constexpr std::uint32_t kMagic = 0x51564244u;  // "QVBD"
inline constexpr std::uint32_t kVersion = 2;
inline constexpr int kMaxDrivers = 64;
inline constexpr int kMaxFaults = 16;
inline constexpr int kMaxMade = 256;
inline constexpr int kMadePathLen = 112;
inline constexpr int kNameLen = 64;
inline constexpr int kMaxHolders = 128;

struct DriverSlot {
  char name[kNameLen];
  std::uint64_t offset;
  std::uint64_t size;
};

struct FaultSlot {
  char node[kNameLen];  // "" for every node
  std::uint32_t request;
  std::int32_t err;
  std::uint32_t remaining;
};

enum HolderState : std::uint32_t { kHolderFree = 0, kHolderLive, kHolderReaping };

// A process the board has seen issue requests.
struct HolderSlot {
  std::uint32_t id;  // (generation << 16) | (slot + 1); 0 while free
  std::uint32_t state;
  std::int32_t pid;
  std::uint64_t start;  // start time in clock ticks after boot (/proc/PID/stat)
  std::int32_t reaper_pid;  // while kHolderReaping: who releases it
  std::uint64_t reaper_start;
  std::uint32_t nodes;  // open descriptors of driver nodes
  char comm[16];
};

struct Header {
  std::uint32_t magic;  // written last by Load, cleared first by Unload
  std::uint32_t version;
  std::uint64_t total_size;
  pthread_mutex_t lock;  // guards faults, the holders and the counters
  std::uint32_t driver_count;
  DriverSlot drivers[kMaxDrivers];
  FaultSlot faults[kMaxFaults];
  // What loading made under the root, in order (fixed paths): unload
  // removes these and nothing else. Written while loading only.
  std::uint32_t made_count;
  char made[kMaxMade][kMadePathLen];
  std::uint64_t requests;
  std::uint64_t faults_hit;
  // Guarded by `lock`.
  std::uint32_t holder_generation;
  std::uint64_t holders_released;
  std::int64_t last_reap_ms;  // CLOCK_MONOTONIC, for the reap on open
  HolderSlot holders[kMaxHolders];
};

// One mapping of one board state file. Never unmapped while the process
// lives: descriptors opened on it may still point here after an unload.
struct Mapping {
  std::string path;
  dev_t dev = 0;
  ino_t ino = 0;
  std::size_t size = 0;
  Header* header = nullptr;
  // This process as a holder of this board (re-recorded after a fork).
  Holder holder = kBoardHolder;
  int holder_pid = 0;
  bool live() const { return header != nullptr && header->magic == kMagic; }
  void* StateOf(const char* driver_name) const;
  // StateOf for each registered driver, by its index in Drivers(); found
  // when the mapping is made, so that a request looks up no name.
  std::vector<void*> states;
};

// The registered drivers (complete before main()).
std::vector<Driver>& Drivers();
const Driver* FindHandler(const char* node, std::uint32_t request, RequestFn* fn);
bool NodeHasDriver(const std::string& node);

// The requests a node answers, found once per node (the first driver of the
// node that answers a request serves it, as with FindHandler).
struct NodeHandler {
  std::uint32_t request;
  RequestFn fn;
  std::size_t driver;  // index in Drivers()
};
struct NodeHandlers {
  std::vector<NodeHandler> by_request;  // sorted by request
  const NodeHandler* Find(std::uint32_t request) const;
};
// Null when no driver serves the node. The table lives as long as the process.
const NodeHandlers* HandlersOf(const std::string& node);

// The mapping of the board under the current root, or nullptr when none is
// loaded. Remaps when the root or the state file changed.
Mapping* Attach();

// Consumes one pending fault for (node, request); 0 when none applies.
int TakeFault(Mapping* m, const char* node, std::uint32_t request);

// Holders (holders.cpp). Reaps when the last reap is older than 100 ms.
void ReapSoon(Mapping* m);
// Releases every holder whose process ended; how many.
int ReapDead(Mapping* m);
Holder HolderOf(Mapping* m);
void CountNodeDescriptor(Mapping* m, int delta);
// "holders: ..." lines of the status.
void HolderStatus(Mapping* m, std::string& out);

// Closes this process's driver ends of the FIFOs.
void ResetAllFifos();

}  // namespace halyard::board::detail
