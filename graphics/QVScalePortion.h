// Mapping of a portion of one reference rectangle into the other reference
// rectangle of a scaled copy, in both directions, widened to whole pixels and
// clamped to the reference it lands in.
#pragma once

#include "qv_rect.h"

extern "C" {

// srcPortionRect -> dstPortionRect. Reference widths and heights must not be 0.
void FindDstPortionRect(const QV_RECT* srcRefRect, const QV_RECT* dstRefRect,
                        const QV_RECT* srcPortionRect, QV_RECT* dstPortionRect);
// dstPortionRect -> srcPortionRect (same argument order as above).
void FindSrcPortionRect(const QV_RECT* srcRefRect, const QV_RECT* dstRefRect,
                        QV_RECT* srcPortionRect, const QV_RECT* dstPortionRect);

}  // extern "C"
