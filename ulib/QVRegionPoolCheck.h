// The invariants of the region node pools, checked by one function; the
// self-check hooks run it at the exit of every pool change in the builds
// that ask for them (HALYARD_SELF_CHECKS).
#pragma once

#include <cstdint>

#include "QVRegionPool.h"

extern "C" {

// Null when the shared pools hold every invariant: the free lists end and
// lie in the reserved window, no node is on a list twice, and the chunk
// tables match their counters. Else what is wrong. Takes no lock.
const char* QVRegionPoolMalformation(void);

// What the hooks call: on a broken invariant, gives the pools' lock back (so
// that the board's other processes do not wait for it), says where and what
// on standard error and aborts.
void QVRegionPoolSelfCheck(const char* where);
// 1 when this build runs the self-checks.
uint8_t QVRegionSelfChecksBuiltIn(void);

}  // extern "C"

#if defined(HALYARD_SELF_CHECKS)
// With the pools' lock held.
#define QVREGION_POOL_SELF_CHECK() QVRegionPoolSelfCheck(__func__)
struct QVRegionPoolExitCheck {
  const char* where;
  ~QVRegionPoolExitCheck() { QVRegionPoolSelfCheck(where); }
};
#define QVREGION_POOL_CHECK_AT_EXIT() const QVRegionPoolExitCheck qvregion_pool_exit_check_{__func__}
#else
#define QVREGION_POOL_SELF_CHECK() ((void)0)
#define QVREGION_POOL_CHECK_AT_EXIT() ((void)0)
#endif
