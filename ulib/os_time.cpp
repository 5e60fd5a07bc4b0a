// The tick clock and the tick delay.
#include <sys/time.h>

#include "os_kernel.h"

namespace {
OS_SEMAPHORE_ID DelaySemaphore = 0;
}

extern "C" {

std::uint32_t OS_GetTicksPerSecond(void) { return 100; }

// A second counts as 2^20 units here, so the count runs about 104.86 ticks
// per real second and wraps every 2048 seconds; callers take differences.
std::uint32_t OS_GetTickCount(void) {
  timeval tv;
  gettimeofday(&tv, nullptr);
  std::uint32_t w = ((static_cast<std::uint32_t>(tv.tv_sec) << 20) |
                     static_cast<std::uint32_t>(tv.tv_usec)) &
                    0x7FFFFFFFu;
  return w / 10000u;
}

int OS_Delay(std::uint32_t ticks) {
  if (DelaySemaphore == 0) {
    OS_SEMAPHORE_ID id = 0;
    if (OS_FindSemaphoreByName("Delay_Sema4", &id) == notFoundError)
      id = OS_CreateCountingSemaphore("Delay_Sema4", 1, 0);
    DelaySemaphore = id;
  }
  // Nobody gives it: the wait ends by time-out.
  return OS_TakeSemaphore_Wait(DelaySemaphore, ticks);
}

}  // extern "C"
