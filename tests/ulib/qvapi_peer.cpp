// A separately started program that brings the library up, reports what it
// sees, waits for a line on standard input and shuts the library down.
// Used by the multi-process bring-up tests.
#include <cstdio>
#include <cstring>

#include "QVRegionPool.h"
#include "sysinit.h"

int main(int argc, char** argv) {
  bool hold = argc > 1 && std::strcmp(argv[1], "hold") == 0;
  Ravelin_Init();
  const QVSysInitShareVariables_t& s = QVSysInitShare_struct;
  if (s.QVSysInit_Counter == nullptr) return 2;
  std::printf("counter=%u module=0x%x priority=0x%x nesting=%u cells=%p,%p lol=%p rect=%p sema=%u\n",
              *s.QVSysInit_Counter, *s.uModuleLevelDebug, *s.uPriorityLevelDebug, *s.uMaxNestingLevel,
              static_cast<void*>(s.QVSysInit_Counter), static_cast<void*>(s.uModuleLevelDebug),
              static_cast<void*>(qvregion_shm_data->pGlobalLOL),
              static_cast<void*>(qvregion_shm_data->pGlobalRectList), QVRegionMemCacheSema4);
  std::fflush(stdout);
  if (hold) {
    char line[16];
    if (std::fgets(line, sizeof line, stdin) == nullptr) return 3;
  }
  Ravelin_Terminate();
  std::printf("done\n");
  return 0;
}
