// The invariants of the region algebra and of its node pools, each checked
// by one function; the self-check hooks run them at the exit of every
// region and pool operation in debug and test builds, and are compiled out
// of the Release builds that are measured and shipped.
#pragma once

#include <cstdint>

#include "QVRegionPool.h"

extern "C" {

// Null when the region's bands hold every invariant: no band is empty, the
// pieces of a band share its rows, are not empty, are sorted and do not
// overlap, and no band overlaps the one above. With `simplified`, also the
// merges simplification makes: no two touching pieces of a band, and no two
// touching bands with the same pieces, share a tag. Else what is wrong,
// with the band's number in *band.
const char* QVRegionMalformation(const QVRegion* region, uint8_t simplified, int* band);

// Null when the shared pools hold every invariant: the free lists end and
// lie in the reserved window, no node is on a list twice, and the chunk
// tables match their counters. Else what is wrong. Takes no lock.
const char* QVRegionPoolMalformation(void);

// What the hooks call (they let an empty piece pass: a region made from an
// empty rectangle keeps one): on a broken invariant, says where and what on
// standard error and aborts (the pool check gives the pools' lock back
// first, so that the board's other processes do not wait for it).
void QVRegionSelfCheck(const QVRegion* region, const char* where);
void QVRegionPoolSelfCheck(const char* where);
// 1 when this build runs the self-checks (debug and test builds).
uint8_t QVRegionSelfChecksBuiltIn(void);

}  // extern "C"

#if defined(HALYARD_SELF_CHECKS)
// Checks the region when the operation returns, whichever way it returns.
struct QVRegionExitCheck {
  const QVRegion* region;
  const char* where;
  ~QVRegionExitCheck() { QVRegionSelfCheck(region, where); }
};
#define QVREGION_CHECK_AT_EXIT(region) const QVRegionExitCheck qvregion_exit_check_{(region), __func__}
// With the pools' lock held.
#define QVREGION_POOL_SELF_CHECK() QVRegionPoolSelfCheck(__func__)
struct QVRegionPoolExitCheck {
  const char* where;
  ~QVRegionPoolExitCheck() { QVRegionPoolSelfCheck(where); }
};
#define QVREGION_POOL_CHECK_AT_EXIT() const QVRegionPoolExitCheck qvregion_pool_exit_check_{__func__}
#else
#define QVREGION_CHECK_AT_EXIT(region) ((void)0)
#define QVREGION_POOL_SELF_CHECK() ((void)0)
#define QVREGION_POOL_CHECK_AT_EXIT() ((void)0)
#endif
