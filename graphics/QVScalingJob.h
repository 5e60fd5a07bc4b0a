// The argument record of every fixed-ratio block kernel: the first source and
// destination pixel of the whole blocks, the pitches and the block counts.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct ScalingJob {
  const void* srcAddr;    // first source pixel (a byte for INDEX8, a word for YCbCr)
  const uint32_t* clut;   // INDEX8 sources only
  uint32_t* dstAddr;      // first destination word
  uint32_t srcPitch;      // bytes for INDEX8, 32-bit words for YCbCr
  uint32_t dstPitch;      // 32-bit words
  uint32_t hBlocks;       // blocks per block row
  uint32_t vBlocks;       // block rows
};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(ScalingJob) == 28, "seven 32-bit fields on the board");
#endif

typedef uint32_t (*ScalingKernel)(ScalingJob* job);

}  // extern "C"
