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
inline constexpr std::uint32_t kVersion = 1;
inline constexpr int kMaxDrivers = 64;
inline constexpr int kMaxFaults = 16;
inline constexpr int kMaxFiles = 64;
inline constexpr int kNameLen = 64;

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

struct Header {
  std::uint32_t magic;  // written last by Load, cleared first by Unload
  std::uint32_t version;
  std::uint64_t total_size;
  pthread_mutex_t lock;  // guards faults, files and the counters
  std::uint32_t driver_count;
  DriverSlot drivers[kMaxDrivers];
  FaultSlot faults[kMaxFaults];
  std::uint32_t file_count;
  char files[kMaxFiles][kNameLen];
  std::uint64_t requests;
  std::uint64_t faults_hit;
};

// One mapping of one board state file. Never unmapped while the process
// lives: descriptors opened on it may still point here after an unload.
struct Mapping {
  std::string path;
  dev_t dev = 0;
  ino_t ino = 0;
  std::size_t size = 0;
  Header* header = nullptr;
  bool live() const { return header != nullptr && header->magic == kMagic; }
  void* StateOf(const char* driver_name) const;
};

// The registered drivers (complete before main()).
std::vector<Driver>& Drivers();
const Driver* FindHandler(const char* node, std::uint32_t request, RequestFn* fn);
bool NodeHasDriver(const std::string& node);

// The mapping of the board under the current root, or nullptr when none is
// loaded. Remaps when the root or the state file changed.
Mapping* Attach();

// Consumes one pending fault for (node, request); 0 when none applies.
int TakeFault(Mapping* m, const char* node, std::uint32_t request);

// Closes this process's driver ends of the FIFOs.
void ResetAllFifos();

}  // namespace halyard::board::detail
