// The tick clock and the tick delay.
#include <sys/time.h>

#include "os_kernel.h"

#include "halyard/board/board.h"

namespace {
OS_SEMAPHORE_ID DelaySemaphore = 0;
std::uint32_t DelayBoard = 0;  // the board the kept id is of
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
  // A board loaded since the id was found does not know it.
  halyard::board::IsLoaded();
  if (DelaySemaphore != 0 && DelayBoard != halyard::board::BoardGeneration()) DelaySemaphore = 0;
  for (int attempt = 0;; ++attempt) {
    if (DelaySemaphore == 0) {
      DelayBoard = halyard::board::BoardGeneration();
      OS_SEMAPHORE_ID id = 0;
      if (OS_FindSemaphoreByName("Delay_Sema4", &id) == notFoundError)
        id = OS_CreateCountingSemaphore("Delay_Sema4", 1, 0);
      DelaySemaphore = id;
    }
    // Nobody gives it: the wait ends by time-out.
    int rc = OS_TakeSemaphore_Wait(DelaySemaphore, ticks);
    // A reloaded board no longer knows the kept id: find it once more
    // instead of returning at once from every later delay.
    if (rc != notFoundError || attempt > 0) return rc;
    DelaySemaphore = 0;
  }
}

}  // extern "C"
