// Generic RGB32 samplers and copies. Four 8-bit channels, never converted.
#include "QVScaleRGB32.h"

#include <algorithm>
#include <limits>

namespace {

const char kFile[] = "QVScaleRGB32.cpp";


// Channel 0 is the top byte and channel 3 the lowest, the order Pack expects.
inline uint32_t Channel(uint32_t v, int i) { return (v >> (24 - 8 * i)) & 0xFFu; }

// The parts are joined without masking, so each must already be at most 255 or it spills into the
// channel above.
inline uint32_t Pack(const uint32_t c[4]) { return c[0] << 24 | c[1] << 16 | c[2] << 8 | c[3]; }

// The index counts elements, not bytes: one byte per element for an indexed source, four
// otherwise. The palette is read only for indexed sources.
inline uint32_t Sample(bool indexed, const void* base, uint32_t index, const uint32_t* clut) {
  if (indexed) return clut[static_cast<const uint8_t*>(base)[index]];
  return static_cast<const uint32_t*>(base)[index];
}

// Each source sample adds step to the phase, and a destination pixel is complete when the phase
// reaches 1024, so its weights sum to 1024. With step 768 the first pixel is (768 * q0 + 256 * q1)
// >> 10, and the remaining 512 of q1 opens the second.
uint32_t DownSample(bool indexed, uint32_t srcCount, const void* src, uint32_t* dst,
                    const uint32_t* clut, uint32_t step, uint32_t srcStep, uint32_t dstStep,
                    const void* lineStart, uint32_t skip, uint32_t dstCount) {
  uint32_t acc[4] = {0, 0, 0, 0};
  uint32_t phase = 0, last = 0, out = 0;
  // The lead-in runs the same walk without writing anything, so that the first real sample meets
  // the phase and partial sums it would have had in a walk from lineStart.
  for (uint32_t j = 0; j < skip; ++j) {
    const uint32_t q = Sample(indexed, lineStart, j * srcStep, clut);
    phase += step;
    if (phase >= 1024) {
      phase -= 1024;
      // Assigned, not added: the sums so far belong to a pixel before the portion and are dropped.
      for (int i = 0; i < 4; ++i) acc[i] = Channel(q, i) * phase;
    } else {
      for (int i = 0; i < 4; ++i) acc[i] += Channel(q, i) * step;
    }
  }
  for (uint32_t n = 0; n < srcCount; ++n) {
    // Tested before the sample is read, so no source beyond the last needed pixel is touched.
    if (out == dstCount) return 0;
    const uint32_t q = Sample(indexed, src, n * srcStep, clut);
    phase += step;
    if (phase >= 1024) {
      // At most one destination pixel completes per source sample; for steps up to 1024 the phase
      // therefore stays below 1024 here.
      phase -= 1024;
      uint32_t value[4];
      // A step above 1024 (an enlargement cut to a short destination) can
      // sum past 255; clamp so a channel never carries into its neighbour.
      for (int i = 0; i < 4; ++i)
        value[i] = std::min<uint32_t>((acc[i] + Channel(q, i) * (step - phase)) >> 10, 255);
      last = Pack(value);
      dst[out * dstStep] = last;
      // The part of this sample past the pixel boundary starts the next pixel.
      for (int i = 0; i < 4; ++i) acc[i] = Channel(q, i) * phase;
      ++out;
    } else {
      for (int i = 0; i < 4; ++i) acc[i] += Channel(q, i) * step;
    }
  }
  // A source that runs out early repeats its last finished pixel; if none was finished, last is
  // still 0 and the whole run is filled with 0.
  for (; out < dstCount; ++out) dst[out * dstStep] = last;
  return 0;
}

// Pixel only sets the byte size of the column offset, while indexed selects how samples are read,
// so the two arguments must describe the same format.
template <typename Pixel>
uint32_t CopyRect(bool indexed, QVPixMap* srcPixMap, QVPixMap* dstPixMap, const QV_RECT* srcRect,
                  const QV_RECT* dstRect, const char* message) {
  // The loops take both dimensions from srcRect, which is why dstRect has to match it.
  if (srcRect->w != dstRect->w || srcRect->h != dstRect->h) AssertPrint(kFile, __LINE__, message);
  if (srcRect->h == 0) return 0;
  // The pitch counts 4-byte units even for an INDEX8 pixmap, but columns count pixels: 2 rows down
  // and 3 columns in at pitch 20 is 2 * 20 * 4 + 3 = 163 bytes.
  auto* s = static_cast<const uint8_t*>(srcPixMap->baseAddr) +
            static_cast<intptr_t>(srcRect->y - srcPixMap->y) * srcPixMap->pitch * 4 +
            static_cast<intptr_t>(srcRect->x - srcPixMap->x) * static_cast<intptr_t>(sizeof(Pixel));
  auto* d = static_cast<uint8_t*>(dstPixMap->baseAddr) +
            (static_cast<intptr_t>(dstRect->y - dstPixMap->y) * dstPixMap->pitch +
             (dstRect->x - dstPixMap->x)) * 4;
  for (int32_t row = 0; row < srcRect->h; ++row) {
    auto* line = reinterpret_cast<uint32_t*>(d);
    for (int32_t col = 0; col < srcRect->w; ++col)
      line[col] = Sample(indexed, s, static_cast<uint32_t>(col), srcPixMap->clut);
    s += srcPixMap->pitch * 4;
    d += dstPixMap->pitch * 4;
  }
  return 0;
}

}  // namespace

// On a scale where a source sample is D wide and a destination pixel S wide, pixel i covers S * i
// to S * i + S. With S no larger than D it touches at most two samples. For S 2 and D 3, pixel 0
// copies sample 0, pixel 1 blends samples 0 and 1 equally, and pixel 2 copies sample 1.
uint32_t GenUpSampleBounded(bool indexed, uint32_t S, uint32_t D, uint32_t passes, uint32_t count,
                            const void* src, const uint32_t* clut, uint32_t* dst,
                            uint32_t srcStep, uint32_t dstStep, uint32_t srcPitch,
                            uint32_t dstPitch, uint32_t start, uint32_t srcAvail) {
  // A count of 0 is treated like 1, so sample 0 is still read.
  const uint32_t lastSample = srcAvail == 0 ? 0 : srcAvail - 1;
  const size_t elem = indexed ? 1 : 4;
  auto* s = static_cast<const uint8_t*>(src);
  for (uint32_t pass = 0; pass < passes; ++pass) {
    // The index is absolute within the reference and also addresses dst, so both src and dst must
    // point at the reference origin, not at the portion's start.
    for (uint32_t i = start; i < start + count; ++i) {
      const uint32_t pos = S * i;
      const uint32_t k = pos / D;
      const uint32_t p = Sample(indexed, s, std::min(k, lastSample) * srcStep, clut);
      uint32_t value = p;
      // A blend is needed only when the pixel starts inside sample k and ends beyond it; ending
      // exactly on the boundary is a plain copy.
      if (pos != k * D && pos + S > (k + 1) * D) {
        // The two weights sum to S, so dividing by S below keeps each channel within 255; the
        // division truncates.
        const uint32_t w1 = (k + 1) * D - pos, w2 = pos + S - (k + 1) * D;
        const uint32_t q = Sample(indexed, s, std::min(k + 1, lastSample) * srcStep, clut);
        uint32_t c[4];
        for (int ch = 0; ch < 4; ++ch) c[ch] = (w1 * Channel(p, ch) + w2 * Channel(q, ch)) / S;
        value = Pack(c);
      }
      dst[i * dstStep] = value;
    }
    // Here the source pitch counts elements, so it is scaled by the element size, unlike the fixed
    // factor of 4 in CopyRect.
    s += static_cast<size_t>(srcPitch) * elem;
    dst += dstPitch;
  }
  return 0;
}

extern "C" {

uint32_t GenDownSample_RGB32_RGB32(uint32_t srcCount, const void* src, uint32_t* dst,
                                   const uint32_t* clut, uint32_t step, uint32_t srcStep,
                                   uint32_t dstStep, const void* lineStart, uint32_t skip,
                                   uint32_t dstCount) {
  return DownSample(false, srcCount, src, dst, clut, step, srcStep, dstStep, lineStart, skip,
                    dstCount);
}

uint32_t GenDownSample_INDEX8_RGB32(uint32_t srcCount, const void* src, uint32_t* dst,
                                    const uint32_t* clut, uint32_t step, uint32_t srcStep,
                                    uint32_t dstStep, const void* lineStart, uint32_t skip,
                                    uint32_t dstCount) {
  return DownSample(true, srcCount, src, dst, clut, step, srcStep, dstStep, lineStart, skip,
                    dstCount);
}

uint32_t GenUpSample_RGB32_RGB32(uint32_t S, uint32_t D, uint32_t passes, uint32_t count,
                                 const void* src, const uint32_t* clut, uint32_t* dst,
                                 uint32_t srcStep, uint32_t dstStep, uint32_t srcPitch,
                                 uint32_t dstPitch, uint32_t start) {
  // The maximum count in effect switches off the clamp, so the caller must make sure that the
  // sample after the last one blended is readable.
  return GenUpSampleBounded(false, S, D, passes, count, src, clut, dst, srcStep, dstStep, srcPitch,
                            dstPitch, start, std::numeric_limits<uint32_t>::max());
}

uint32_t GenUpSample_INDEX8_RGB32(uint32_t S, uint32_t D, uint32_t passes, uint32_t count,
                                  const void* src, const uint32_t* clut, uint32_t* dst,
                                  uint32_t srcStep, uint32_t dstStep, uint32_t srcPitch,
                                  uint32_t dstPitch, uint32_t start) {
  return GenUpSampleBounded(true, S, D, passes, count, src, clut, dst, srcStep, dstStep, srcPitch,
                            dstPitch, start, std::numeric_limits<uint32_t>::max());
}

uint32_t CopyINDEX8toRGB32(QVPixMap* srcPixMap, QVPixMap* dstPixMap, const QV_RECT* srcRect,
                           const QV_RECT* dstRect) {
  return CopyRect<uint8_t>(true, srcPixMap, dstPixMap, srcRect, dstRect,
                           "CopyINDEX8toRGB32 : Rects dimensions are not same");
}

uint32_t CopyRGB32toRGB32(QVPixMap* srcPixMap, QVPixMap* dstPixMap, const QV_RECT* srcRect,
                          const QV_RECT* dstRect) {
  return CopyRect<uint32_t>(false, srcPixMap, dstPixMap, srcRect, dstRect,
                            "CopyRGB32toRGB32: Rects dimensions are not same");
}

}  // extern "C"
