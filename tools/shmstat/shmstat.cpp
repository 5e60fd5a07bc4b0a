// shmstat: prints the groups of the "/stats" segment that its arguments name.
#include <fcntl.h>
#include <strings.h>

#include <cstdio>

#include "halyard/shmem.h"

namespace {

using Dump = void (*)(const halyard::shmem_stats*);

struct Group {
  const char* tag;
  Dump dump;
};

// In the order "all" and no arguments print them.
constexpr Group kGroups[] = {
    {"ident", halyard::shmem_dump_ident}, {"video", halyard::shmem_dump_video},
    {"audio", halyard::shmem_dump_audio}, {"stats", halyard::shmem_dump_stats},
    {"sync", halyard::shmem_dump_sync},
};

void DumpAll(const halyard::shmem_stats* record) {
  for (const Group& g : kGroups) g.dump(record);
}

}  // namespace

int main(int argc, char** argv) {
  // Read-only: shmstat never writes the segment, which only its owner may.
  auto* record = static_cast<const halyard::shmem_stats*>(
      halyard::shmem_ipc_attach_shmem(halyard::kShmemName, halyard::kShmemSegmentSize, O_RDONLY));
  if (record == nullptr) {
    std::printf("Error: failed to find statistic data\n");
    return 0;
  }
  if (argc < 2) {
    DumpAll(record);
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    if (strcasecmp(argv[i], "all") == 0) {
      DumpAll(record);
      break;
    }
    const Group* found = nullptr;
    for (const Group& g : kGroups) {
      if (strcasecmp(argv[i], g.tag) == 0) found = &g;
    }
    if (found != nullptr) {
      found->dump(record);
    } else {
      std::printf("Error: unknown tag '%s' - try tag 'all'\n", argv[i]);
    }
  }
  return 0;
}
