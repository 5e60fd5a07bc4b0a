// Fixed-ratio block kernels from INDEX8 into RGB32: area-weighted averages
// of one to four palette colours, with fully transparent colours lending
// their weight to the visible ones.
#pragma once

#include "QVScalingJob.h"

extern "C" {

uint32_t H3to4V8to9_INDEX8_RGB32_Clut64(ScalingJob* job);
uint32_t H3to2V2to3_INDEX8_RGB32_Clut64(ScalingJob* job);
uint32_t H4to3V3to2_INDEX8_RGB32_Clut64(ScalingJob* job);
uint32_t H9to8V2to3_INDEX8_RGB32_Clut64(ScalingJob* job);
uint32_t H4to3V9to8_INDEX8_RGB32_Clut64(ScalingJob* job);
uint32_t H3to2V3to4_INDEX8_RGB32_Clut64(ScalingJob* job);
uint32_t V4to3_INDEX8_RGB32_Clut64(ScalingJob* job);
uint32_t V8to9_INDEX8_RGB32_Clut64(ScalingJob* job);
uint32_t H4to3_INDEX8_RGB32_Clut64(ScalingJob* job);

}  // extern "C"
