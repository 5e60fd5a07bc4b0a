#include <time.h>

#include "halyard/board/driver.h"

namespace halyard::board {

void InitSharedMutex(pthread_mutex_t* m) {
  pthread_mutexattr_t a;
  pthread_mutexattr_init(&a);
  pthread_mutexattr_setpshared(&a, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&a, PTHREAD_MUTEX_ROBUST);
  pthread_mutex_init(m, &a);
  pthread_mutexattr_destroy(&a);
}

void InitSharedCond(pthread_cond_t* c) {
  pthread_condattr_t a;
  pthread_condattr_init(&a);
  pthread_condattr_setpshared(&a, PTHREAD_PROCESS_SHARED);
  pthread_condattr_setclock(&a, CLOCK_MONOTONIC);
  pthread_cond_init(c, &a);
  pthread_condattr_destroy(&a);
}

void LockShared(pthread_mutex_t* m) {
  // A holder that died left the data as it was mid-update; the records here
  // are small and each update leaves them usable, so carry on.
  if (pthread_mutex_lock(m) == EOWNERDEAD) pthread_mutex_consistent(m);
}

timespec DeadlineAfterMs(std::int64_t ms) {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  t.tv_sec += ms / 1000;
  t.tv_nsec += (ms % 1000) * 1000000;
  if (t.tv_nsec >= 1000000000) {
    t.tv_sec += 1;
    t.tv_nsec -= 1000000000;
  }
  return t;
}

timespec DeadlineAfterTicks(std::uint32_t ticks) {
  return DeadlineAfterMs(static_cast<std::int64_t>(ticks) * 1000 / kTicksPerSecond);
}

bool WaitShared(pthread_cond_t* c, SharedLock& lock, const timespec* deadline) {
  int rc = deadline == nullptr ? pthread_cond_wait(c, lock.mutex())
                               : pthread_cond_timedwait(c, lock.mutex(), deadline);
  if (rc == EOWNERDEAD) {
    pthread_mutex_consistent(lock.mutex());
    rc = 0;
  }
  return rc != ETIMEDOUT;
}

}  // namespace halyard::board
