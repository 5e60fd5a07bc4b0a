// Fixed-ratio block kernels from YCbCr 4:2:2 into YCbCr 4:2:2: luma and the
// two chroma components resampled each on its own with area weights and
// fixed integer rounding.
#pragma once

#include "QVScalingJob.h"

extern "C" {

uint32_t H3to4V8to9_YCbCr_YCbCr(ScalingJob* job);
uint32_t H9to8V2to3_YCbCr_YCbCr(ScalingJob* job);
uint32_t H8to3V3to1_YCbCr_YCbCr(ScalingJob* job);
uint32_t V4to3_YCbCr_YCbCr(ScalingJob* job);
uint32_t H3to1V3to2_YCbCr_YCbCr(ScalingJob* job);
uint32_t H2to1V2to1_YCbCr_YCbCr(ScalingJob* job);
uint32_t H8to3V9to4_YCbCr_YCbCr(ScalingJob* job);
uint32_t H4to3_YCbCr_YCbCr(ScalingJob* job);
uint32_t H3to2_V2to3_YCbCr_YCbCr(ScalingJob* job);
uint32_t V8to9_YCbCr_YCbCr(ScalingJob* job);
uint32_t H3to2V3to4_YCbCr_YCbCr(ScalingJob* job);
uint32_t H4to3V3to2_YCbCr_YCbCr(ScalingJob* job);
uint32_t H4to3V9to8_YCbCr_YCbCr(ScalingJob* job);

}  // extern "C"
