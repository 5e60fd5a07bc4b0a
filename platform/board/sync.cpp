#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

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

namespace {

// The futex word of a condition: a count of broadcasts.
std::atomic_ref<std::uint32_t> Sequence(pthread_cond_t* c) {
  static_assert(sizeof(pthread_cond_t) >= 2 * sizeof(std::uint32_t) && alignof(pthread_cond_t) >= 4);
  return std::atomic_ref<std::uint32_t>(*reinterpret_cast<std::uint32_t*>(c));
}

// The word after it: how many waits are under way, so that a broadcast
// nobody waits for makes no system call. A waiter counts itself before its
// futex wait reads the sequence and a broadcaster bumps the sequence before
// it reads the count, so either the broadcaster sees the waiter or the
// waiter's wait sees the new sequence. A waiter whose process died leaves
// its count behind: broadcasts then wake in vain, which is harmless.
std::atomic_ref<std::uint32_t> Waiting(pthread_cond_t* c) {
  return std::atomic_ref<std::uint32_t>(reinterpret_cast<std::uint32_t*>(c)[1]);
}

}  // namespace

void InitSharedCond(pthread_cond_t* c) {
  std::memset(c, 0, sizeof *c);
}

void BroadcastShared(pthread_cond_t* c) {
  Sequence(c).fetch_add(1, std::memory_order_seq_cst);
  if (Waiting(c).load(std::memory_order_seq_cst) == 0) return;
  // Shared futex (no FUTEX_PRIVATE_FLAG): waiters are in other processes too.
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(c), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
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
  auto seq = Sequence(c);
  const std::uint32_t seen = seq.load(std::memory_order_acquire);
  Waiting(c).fetch_add(1, std::memory_order_seq_cst);
  UnlockShared(lock.mutex());
  // A broadcast after the load changes the word, so the wait returns at once.
  long rc = syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(c), FUTEX_WAIT_BITSET, seen, deadline, nullptr,
                    FUTEX_BITSET_MATCH_ANY);
  const bool timedOut = rc != 0 && errno == ETIMEDOUT;
  Waiting(c).fetch_sub(1, std::memory_order_seq_cst);
  LockShared(lock.mutex());
  return !timedOut;
}

}  // namespace halyard::board
