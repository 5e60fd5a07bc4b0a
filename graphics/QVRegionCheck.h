// The invariants of the region algebra, each checked by one function; the
// self-check hooks run them at the exit of every region operation in the
// builds that ask for them (HALYARD_SELF_CHECKS). The pools' own checks are
// QVRegionPoolCheck.h.
#pragma once

#include <cstdint>

#include "QVRegionPool.h"
#include "QVRegionPoolCheck.h"

extern "C" {

// Null when the region's bands hold every invariant: no band is empty, the
// pieces of a band share its rows, are not empty, are sorted and do not
// overlap, and no band overlaps the one above. With `simplified`, also the
// merges simplification makes: no two touching pieces of a band, and no two
// touching bands with the same pieces, share a tag. Else what is wrong,
// with the band's number in *band.
const char* QVRegionMalformation(const QVRegion* region, uint8_t simplified, int* band);

// What the hook calls (it lets an empty piece pass: a region made from an
// empty rectangle keeps one): on a broken invariant, says where and what on
// standard error and aborts.
void QVRegionSelfCheck(const QVRegion* region, const char* where);

}  // extern "C"

#if defined(HALYARD_SELF_CHECKS)
// Checks the region when the operation returns, whichever way it returns.
struct QVRegionExitCheck {
  const QVRegion* region;
  const char* where;
  ~QVRegionExitCheck() { QVRegionSelfCheck(region, where); }
};
#define QVREGION_CHECK_AT_EXIT(region) const QVRegionExitCheck qvregion_exit_check_{(region), __func__}
#else
#define QVREGION_CHECK_AT_EXIT(region) ((void)0)
#endif
