// x86 vector forms of the YCbCr scalers' inner loops. Each writes exactly
// what the plain loop it stands for writes; the callers choose it only where
// the processor has the instructions (SSE2 always, SSSE3 where HaveSsse3)
// and keep the plain loop for the rest and for other processors.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
#define HALYARD_SCALE_SIMD 1
#else
#define HALYARD_SCALE_SIMD 0
#endif

#if HALYARD_SCALE_SIMD
namespace halyard::scaling {

bool HaveSsse3();

// --- the fixed-ratio kernels' one-axis 4 -> 3 members ----------------------

// H4to3: `blocks` (a multiple of 4) blocks of 4 words of one row onto 3
// words each. SSSE3.
void H4to3Row(const uint32_t* src, uint32_t* dst, uint32_t blocks);
// V4to3: `words` (a multiple of 4) words of four rows onto three rows.
void V4to3Rows(const uint32_t* const (&src)[4], uint32_t* const (&dst)[3], uint32_t words);

// --- the generic down-samplers -----------------------------------------------

// An output sample a * p[c] + b * p[c + 1] + d * p[c + 2], shifted right by
// 10: the weights add up to 1024, so it is a byte.
struct Tap3 {
  uint16_t c, a, b, d;
};

// `bytes` bytes of two or three rows weighed by `weights`, each sum shifted
// right by 10.
void WeighRows(const uint8_t* const* rows, const uint16_t* weights, int taps, uint8_t* out, size_t bytes);

// A line's pixels as planes: luma per pixel, chroma per word. SSSE3.
void PlanarizeLine(const uint32_t* words, uint32_t pixels, uint8_t* y, uint8_t* cb, uint8_t* cr);

// Destination pixels by three-tap sums from the planes (luma at pixel c,
// chroma at word c / 2), in groups of eight whose taps lie within 16 luma
// samples of the group's first; made once for all lines of a call. The
// planes are read up to 16 bytes past the last sample. SSSE3.
class TapGroups {
 public:
  // Taps of destination pixels first .. first + count - 1 (taps[k] is
  // pixel first + k). Groups start at `first`; what is left over, or a group
  // whose taps spread too far, is done one pixel at a time.
  TapGroups(const Tap3* taps, uint32_t first, uint32_t count);
  ~TapGroups();
  TapGroups(const TapGroups&) = delete;
  TapGroups& operator=(const TapGroups&) = delete;
  // Writes destination pixels first .. first + count - 1 of one line into
  // the output planes (one byte per pixel for each of Y, Cb, Cr).
  void Apply(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* oy, uint8_t* ocb, uint8_t* ocr) const;

 private:
  struct Group;
  const Tap3* taps_;
  uint32_t first_, count_, groups_;
  Group* group_;
};

// Pairs destination pixels 0 .. pixels - 1 of the output planes into words:
// Cb and Cr the means of the pair rounded up, Y0 and Y1 the pixels' luma.
// An odd last pixel merges into its word (Y0 replaced, Y1 kept, chroma
// averaged with the word's). SSSE3.
void PairLine(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint32_t pixels, uint32_t* words);

}  // namespace halyard::scaling
#endif  // HALYARD_SCALE_SIMD
