// Generic YCbCr samplers: pixel pairs split into full pixels that carry the
// pair's chroma, resampled, and paired again.
#include "QVScaleYCbCrGeneric.h"

#include <algorithm>

uint32_t SourceMem[kYCbCrLineEntries];
uint32_t DestMem[kYCbCrLineEntries];

namespace {

inline uint32_t Byte(uint32_t v, int shift) { return (v >> shift) & 0xFFu; }

void Unpack(const uint32_t* words, uint32_t pixels, uint32_t* entries) {
  for (uint32_t w = 0; w < (pixels + 1) / 2; ++w) {
    const uint32_t v = words[w];
    const uint32_t chroma = Byte(v, 24) << 16 | Byte(v, 8) << 8;
    entries[2 * w] = Byte(v, 16) << 24 | chroma;
    entries[2 * w + 1] = Byte(v, 0) << 24 | chroma;
  }
}

inline uint32_t Mean(uint32_t a, uint32_t b) { return (a + b + 1) / 2; }

// Merges one pixel (line-buffer entry layout) into the word that holds it
// as its left pixel: Y0 replaced, Y1 kept, chroma averaged with the old.
uint32_t MergeLeft(uint32_t word, uint32_t entry) {
  return Mean(Byte(entry, 16), Byte(word, 24)) << 24 | Byte(entry, 24) << 16 |
         Mean(Byte(entry, 8), Byte(word, 8)) << 8 | Byte(word, 0);
}

void Repair(const uint32_t* entries, uint32_t pixels, uint32_t* words) {
  for (uint32_t o = 0; o + 1 < pixels; o += 2) {
    const uint32_t a = entries[o], b = entries[o + 1];
    words[o / 2] = Mean(Byte(a, 16), Byte(b, 16)) << 24 | Byte(a, 24) << 16 |
                   Mean(Byte(a, 8), Byte(b, 8)) << 8 | Byte(b, 24);
  }
  if (pixels % 2 != 0) words[pixels / 2] = MergeLeft(words[pixels / 2], entries[pixels - 1]);
}

// The 1/1024 phase walk shared by the down-samplers, over N components
// given at bit positions `shifts`.
template <int N>
class PhaseWalk {
 public:
  PhaseWalk(uint32_t factor, const int (&shifts)[N]) : factor_(factor), shifts_(shifts) {}

  void Lead(uint32_t v) {
    f_ += factor_;
    if (f_ >= 1024) {
      f_ -= 1024;
      for (int i = 0; i < N; ++i) acc_[i] = Byte(v, shifts_[i]) * f_;
    } else {
      for (int i = 0; i < N; ++i) acc_[i] += Byte(v, shifts_[i]) * factor_;
    }
  }
  void Correct(uint32_t lastLead) {
    if (f_ + factor_ < 1024) return;
    f_ = 1024 - f_;
    for (int i = 0; i < N; ++i) acc_[i] = Byte(lastLead, shifts_[i]) * f_;
  }
  // True when v completes a destination pixel, written to *out.
  bool Step(uint32_t v, uint32_t* out) {
    f_ += factor_;
    if (f_ < 1024) {
      for (int i = 0; i < N; ++i) acc_[i] += Byte(v, shifts_[i]) * factor_;
      return false;
    }
    f_ -= 1024;
    const uint32_t part = factor_ - f_;
    uint32_t r = 0;
    for (int i = 0; i < N; ++i) {
      // A factor above 1024 (never sent by the dispatcher) would carry; clamp.
      r |= std::min<uint32_t>((acc_[i] + Byte(v, shifts_[i]) * part) >> 10, 255) << shifts_[i];
      acc_[i] = Byte(v, shifts_[i]) * f_;
    }
    *out = r;
    return true;
  }

 private:
  uint32_t factor_;
  const int (&shifts_)[N];
  uint32_t f_ = 0;
  uint32_t acc_[N] = {};
};

constexpr int kEntryShifts[3] = {24, 16, 8};       // Y, Cb, Cr of a line-buffer entry
constexpr int kWordShifts[4] = {24, 16, 8, 0};     // Cb, Y0, Cr, Y1 of a word
constexpr int kLeftPixelShifts[3] = {24, 16, 8};   // Cb, Y0, Cr of a word

inline uint32_t Even(uint32_t n) { return n + (n & 1); }

}  // namespace

extern "C" {

uint32_t GenUpSample_YCbCr_YCbCr_H(uint32_t srcRefLength, uint32_t dstRefLength,
                                   uint32_t lineCount, uint32_t srcLength, uint32_t dstLength,
                                   const uint32_t* srcAddr, uint32_t* dstAddr, uint32_t srcPitch,
                                   uint32_t dstPitch, uint32_t srcFirst, uint32_t dstFirst) {
  if (srcFirst + Even(srcLength) > kYCbCrLineEntries || dstLength > kYCbCrLineEntries)
    return YCBCR_LINE_TOO_LONG;
  if (srcLength == 0) return 0;
  // A blend past the portion's last pixel takes that pixel again.
  const uint32_t lastEntry = srcFirst + srcLength - 1;
  for (uint32_t line = 0; line < lineCount; ++line) {
    Unpack(srcAddr, srcLength, SourceMem + srcFirst);
    for (uint32_t o = 0; o < dstLength; ++o) {
      const uint32_t t = dstFirst + o;
      const uint32_t a = srcRefLength * t, b = a + srcRefLength;
      const uint32_t i = a / dstRefLength, edge = (i + 1) * dstRefLength;
      const uint32_t p = SourceMem[std::min(i, lastEntry)];
      if (a == i * dstRefLength || edge >= b) {
        DestMem[o] = p;
        continue;
      }
      const uint32_t q = SourceMem[std::min(i + 1, lastEntry)];
      const uint32_t w0 = edge - a, w1 = b - edge;
      uint32_t r = 0;
      for (int s : kEntryShifts) r |= ((w0 * Byte(p, s) + w1 * Byte(q, s)) / srcRefLength) << s;
      DestMem[o] = r;
    }
    Repair(DestMem, dstLength, dstAddr);
    srcAddr += srcPitch;
    dstAddr += dstPitch;
  }
  return 0;
}

uint32_t GenDnSample_YCbCr_YCbCr_H(uint32_t srcLength, uint32_t dstLength,
                                   const uint32_t* srcAddr, uint32_t* dstAddr, uint32_t factor,
                                   uint32_t /*reserved1*/, uint32_t /*reserved2*/,
                                   uint32_t lineCount, uint32_t srcPitch, uint32_t dstPitch,
                                   const uint32_t* srcLineStart, uint32_t leadPixels) {
  if (Even(leadPixels) > kYCbCrLineEntries || Even(srcLength) > kYCbCrLineEntries ||
      dstLength > kYCbCrLineEntries)
    return YCBCR_LINE_TOO_LONG;
  for (uint32_t line = 0; line < lineCount; ++line) {
    PhaseWalk<3> walk(factor, kEntryShifts);
    if (leadPixels != 0) {
      Unpack(srcLineStart, leadPixels, SourceMem);
      for (uint32_t j = 0; j < leadPixels; ++j) walk.Lead(SourceMem[j]);
      walk.Correct(SourceMem[leadPixels - 1]);
    }
    Unpack(srcAddr, srcLength, SourceMem);
    uint32_t produced = 0;
    for (uint32_t i = 0; i < srcLength && produced < dstLength; ++i)
      if (walk.Step(SourceMem[i], &DestMem[produced])) ++produced;
    // A line too short for one whole pixel holds its last source pixel.
    const uint32_t fill = produced != 0 ? DestMem[produced - 1]
                          : srcLength != 0 ? SourceMem[srcLength - 1]
                                           : 0;
    for (uint32_t o = produced; o < dstLength; ++o) DestMem[o] = fill;
    Repair(DestMem, dstLength, dstAddr);
    srcAddr += srcPitch;
    srcLineStart += srcPitch;
    dstAddr += dstPitch;
  }
  return 0;
}

uint32_t GenDnSample_YCbCr_YCbCr_V(uint32_t srcLength, uint32_t dstLength,
                                   const uint32_t* srcAddr, uint32_t* dstAddr, uint32_t factor,
                                   uint32_t srcStep, uint32_t dstStep, uint32_t width,
                                   uint32_t /*reserved1*/, uint32_t /*reserved2*/,
                                   const uint32_t* srcColumnTop, uint32_t leadLines) {
  auto column = [&]<int N>(uint32_t c, const int (&shifts)[N], bool merge) {
    PhaseWalk<N> walk(factor, shifts);
    for (uint32_t j = 0; j < leadLines; ++j) walk.Lead(srcColumnTop[j * srcStep + c]);
    if (leadLines != 0) walk.Correct(srcColumnTop[(leadLines - 1) * srcStep + c]);
    uint32_t produced = 0, last = 0;
    for (uint32_t i = 0; i < srcLength && produced < dstLength; ++i) {
      const uint32_t v = srcAddr[i * srcStep + c];
      uint32_t out;
      if (!walk.Step(v, &out)) continue;
      uint32_t& word = dstAddr[produced * dstStep + c];
      // out holds Cb, Y0, Cr at their word positions; Y1 stays.
      last = merge ? (Mean(Byte(out, 24), Byte(word, 24)) << 24 | (out & 0x00FF0000u) |
                      Mean(Byte(out, 8), Byte(word, 8)) << 8 | Byte(word, 0))
                   : out;
      word = last;
      ++produced;
    }
    if (produced == 0) {  // too short for one whole pixel: keep its last source word
      if (srcLength == 0) return;
      const uint32_t v = srcAddr[(srcLength - 1) * srcStep + c];
      last = merge ? MergeLeft(dstAddr[c], Byte(v, 16) << 24 | Byte(v, 24) << 16 | Byte(v, 8) << 8)
                   : v;
    }
    for (uint32_t o = produced; o < dstLength; ++o) dstAddr[o * dstStep + c] = last;
  };
  for (uint32_t c = 0; c < width / 2; ++c) column(c, kWordShifts, false);
  if (width % 2 != 0) column(width / 2, kLeftPixelShifts, true);
  return 0;
}

uint32_t CopyYCbCrtoYCbCr(QVPixMap* srcPixMap, QVPixMap* dstPixMap, const QV_RECT* srcRect,
                          const QV_RECT* dstRect) {
  if (srcRect->w != dstRect->w || srcRect->h != dstRect->h) {
    // Copying nothing is the orderly way out of a caller's size mismatch.
    LogPrint("CopyYCbCrtoYCbCr: Rects dimensions are not same\n");
    return 0xFFFFFFFFu;
  }
  auto first = [](QVPixMap* m, const QV_RECT* r) {
    return static_cast<uint32_t*>(m->baseAddr) +
           static_cast<intptr_t>(r->y - m->y) * m->pitch + (r->x - m->x) / 2;
  };
  const uint32_t* s = first(srcPixMap, srcRect);
  uint32_t* d = first(dstPixMap, dstRect);
  for (int32_t row = 0; row < srcRect->h; ++row) {
    std::copy(s, s + srcRect->w / 2, d);
    s += srcPixMap->pitch;
    d += dstPixMap->pitch;
  }
  return 0;
}

}  // extern "C"
