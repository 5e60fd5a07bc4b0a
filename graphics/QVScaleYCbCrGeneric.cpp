// Generic YCbCr samplers: pixel pairs split into full pixels that carry the
// pair's chroma, resampled, and paired again.
#include "QVScaleYCbCrGeneric.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "QVScaleYCbCrSimd.h"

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

// The down-samplers' phase walk does not depend on the pixels, so for a
// factor below 1024 (each destination pixel then weighs 1024 in all, and no
// sum passes 255 x 1024) it is worked out once per call and then applied to
// every line, or to every column at once.
bool WalkIsRegular(uint32_t factor) { return factor >= 1 && factor < 1024; }

// Phase after the lead-in and its correction; *restart is the last lead
// pixel whose step restarted the accumulators (-1: none), *restartWeight
// its weight, *corrected whether the correction replaced them.
uint32_t LeadPhase(uint32_t factor, uint32_t lead, int64_t* restart, uint32_t* restartWeight,
                   bool* corrected) {
  uint32_t f = 0;
  *restart = -1;
  *restartWeight = 0;
  for (uint32_t j = 0; j < lead; ++j) {
    f += factor;
    if (f >= 1024) {
      f -= 1024;
      *restart = j;
      *restartWeight = f;
    }
  }
  *corrected = lead != 0 && f + factor >= 1024;
  if (*corrected) f = 1024 - f;
  return f;
}

// Y, Cb and Cr of a pixel in three 21-bit fields of one 64-bit word: one
// multiply-add weighs all three, and sums of up to 2048 pixels, or weighted
// sums of total weight 1024, stay inside their fields.
using Lanes = uint64_t;
constexpr int kCbLane = 21, kCrLane = 42;
inline Lanes PixelLanes(uint32_t y, uint32_t word) {
  return Lanes{y} | Lanes{Byte(word, 24)} << kCbLane | Lanes{Byte(word, 8)} << kCrLane;
}
// A sum of weight 1024 back to a line-buffer entry (Y, Cb, Cr).
inline uint32_t EntryOf(Lanes sum) {
  return static_cast<uint32_t>(sum >> 10 & 0xFF) << 24 |
         static_cast<uint32_t>(sum >> (kCbLane + 10) & 0xFF) << 16 |
         static_cast<uint32_t>(sum >> (kCrLane + 10) & 0xFF) << 8;
}

// Where each destination pixel of a line takes its weights: the pixel that
// completed the one before (carry, with the phase left after it), the
// pixels after it at `factor` each, and the completing pixel (its part).
struct LineSchedule {
  uint32_t produced = 0;
  uint16_t carry[kYCbCrLineEntries], carryWeight[kYCbCrLineEntries];
  uint16_t last[kYCbCrLineEntries], part[kYCbCrLineEntries];
};

void ScheduleLine(uint32_t factor, uint32_t f, uint32_t srcLength, uint32_t dstLength,
                  LineSchedule* s) {
  uint32_t carry = 0, carryWeight = 0, o = 0;
  for (uint32_t i = 0; i < srcLength && o < dstLength; ++i) {
    f += factor;
    if (f < 1024) continue;
    f -= 1024;
    s->carry[o] = static_cast<uint16_t>(carry);
    s->carryWeight[o] = static_cast<uint16_t>(carryWeight);
    s->last[o] = static_cast<uint16_t>(i);
    s->part[o] = static_cast<uint16_t>(factor - f);
    carry = i;
    carryWeight = f;
    ++o;
  }
  s->produced = o;
}

// One line by the schedule: prefix sums of the pixels' lanes turn the run of
// full-weight pixels of each destination pixel into one difference. The
// line's destination pixels (those past the last produced one repeat it)
// are then paired into words.
void DownLine(const uint32_t* src, const LineSchedule& s, uint32_t factor, Lanes lead,
              uint32_t dstLength, uint32_t* dst) {
  Lanes sum[kYCbCrLineEntries + 2];
  const uint32_t words = (s.last[s.produced - 1] + 2) / 2;
  Lanes run = 0;
  sum[0] = 0;
  for (uint32_t w = 0; w < words; ++w) {
    const uint32_t v = src[w];
    const Lanes chroma = Lanes{Byte(v, 24)} << kCbLane | Lanes{Byte(v, 8)} << kCrLane;
    run += chroma | Byte(v, 16);
    sum[2 * w + 1] = run;
    run += chroma | Byte(v, 0);
    sum[2 * w + 2] = run;
  }
  Lanes px[kYCbCrLineEntries];
  {
    const uint32_t e = s.last[0];
    px[0] = lead + factor * (sum[e] - sum[0]) + s.part[0] * (sum[e + 1] - sum[e]);
  }
  for (uint32_t o = 1; o < s.produced; ++o) {
    const uint32_t c = s.carry[o], e = s.last[o];
    px[o] = s.carryWeight[o] * (sum[c + 1] - sum[c]) + factor * (sum[e] - sum[c + 1]) +
            s.part[o] * (sum[e + 1] - sum[e]);
  }
  std::fill(px + s.produced, px + dstLength, px[s.produced - 1]);
  // Both pixels' lanes at once: the chroma means of the pair, rounded up.
  constexpr Lanes kBytes = 0xFFu | Lanes{0xFFu} << kCbLane | Lanes{0xFFu} << kCrLane;
  constexpr Lanes kOnes = 1u | Lanes{1u} << kCbLane | Lanes{1u} << kCrLane;
  for (uint32_t o = 0; o + 1 < dstLength; o += 2) {
    const Lanes a = px[o] >> 10 & kBytes, b = px[o + 1] >> 10 & kBytes;
    const Lanes mean = (a + b + kOnes) >> 1;
    dst[o / 2] = static_cast<uint32_t>(mean >> kCbLane & 0xFF) << 24 |
                 static_cast<uint32_t>(a & 0xFF) << 16 |
                 static_cast<uint32_t>(mean >> kCrLane & 0xFF) << 8 | static_cast<uint32_t>(b & 0xFF);
  }
  if (dstLength % 2 != 0) dst[dstLength / 2] = MergeLeft(dst[dstLength / 2], EntryOf(px[dstLength - 1]));
}

// The lead-in's sums for one line: from the last restart on, then the
// correction, as the walk leaves them.
Lanes LeadLanes(const uint32_t* lineStart, uint32_t factor, uint32_t lead, int64_t restart,
                uint32_t restartWeight, bool corrected, uint32_t correctedPhase) {
  auto pixel = [lineStart](uint32_t j) {
    const uint32_t w = lineStart[j / 2];
    return PixelLanes(j % 2 == 0 ? Byte(w, 16) : Byte(w, 0), w);
  };
  if (corrected) return correctedPhase * pixel(lead - 1);
  Lanes acc = 0;
  uint32_t j = 0;
  if (restart >= 0) {
    acc = restartWeight * pixel(static_cast<uint32_t>(restart));
    j = static_cast<uint32_t>(restart) + 1;
  }
  for (; j < lead; ++j) acc += factor * pixel(j);
  return acc;
}

// Column walk over whole words, in byte lanes: every byte of a word is one
// component and all take the same weights, so a row of words is a row of
// lanes. Columns go in chunks of kColumnChunk words.
constexpr uint32_t kColumnChunk = 256;

// Weights are below 1024: byte times weight is a 16 x 16 -> 32-bit product.
inline uint32_t Weighed(uint8_t v, uint16_t w) { return static_cast<uint32_t>(uint16_t{v}) * w; }

void AddRow(uint32_t* acc, const uint8_t* row, uint32_t lanes, uint16_t weight) {
  for (uint32_t k = 0; k < lanes; ++k) acc[k] += Weighed(row[k], weight);
}
void RestartRow(uint32_t* acc, const uint8_t* row, uint32_t lanes, uint16_t weight) {
  for (uint32_t k = 0; k < lanes; ++k) acc[k] = Weighed(row[k], weight);
}
void CompleteRow(uint32_t* acc, const uint8_t* row, uint8_t* out, uint32_t lanes, uint16_t part,
                 uint16_t f) {
  for (uint32_t k = 0; k < lanes; ++k) {
    out[k] = static_cast<uint8_t>((acc[k] + Weighed(row[k], part)) >> 10);
    acc[k] = Weighed(row[k], f);
  }
}

// Returns the number of rows produced (the same for every column).
uint32_t DownColumns(const uint32_t* srcAddr, uint32_t* dstAddr, uint32_t srcLength,
                     uint32_t dstLength, uint32_t factor, uint32_t srcStep, uint32_t dstStep,
                     uint32_t words, const uint32_t* srcColumnTop, uint32_t leadLines) {
  int64_t restart;
  uint32_t restartWeight;
  bool corrected;
  const uint32_t f0 = LeadPhase(factor, leadLines, &restart, &restartWeight, &corrected);
  uint32_t produced = 0;
  for (uint32_t c0 = 0; c0 < words; c0 += kColumnChunk) {
    const uint32_t lanes = std::min(kColumnChunk, words - c0) * 4;
    uint32_t acc[kColumnChunk * 4] = {};
    auto srcRow = [&](const uint32_t* base, uint32_t r) {
      return reinterpret_cast<const uint8_t*>(base + static_cast<size_t>(r) * srcStep + c0);
    };
    if (corrected) {
      RestartRow(acc, srcRow(srcColumnTop, leadLines - 1), lanes, static_cast<uint16_t>(f0));
    } else {
      uint32_t j = 0;
      if (restart >= 0) {
        RestartRow(acc, srcRow(srcColumnTop, static_cast<uint32_t>(restart)), lanes,
                   static_cast<uint16_t>(restartWeight));
        j = static_cast<uint32_t>(restart) + 1;
      }
      for (; j < leadLines; ++j) AddRow(acc, srcRow(srcColumnTop, j), lanes, static_cast<uint16_t>(factor));
    }
    uint32_t f = f0;
    produced = 0;
    for (uint32_t i = 0; i < srcLength && produced < dstLength; ++i) {
      f += factor;
      if (f < 1024) {
        AddRow(acc, srcRow(srcAddr, i), lanes, static_cast<uint16_t>(factor));
        continue;
      }
      f -= 1024;
      auto* out = reinterpret_cast<uint8_t*>(dstAddr + static_cast<size_t>(produced) * dstStep + c0);
      CompleteRow(acc, srcRow(srcAddr, i), out, lanes, static_cast<uint16_t>(factor - f),
                  static_cast<uint16_t>(f));
      ++produced;
    }
    if (produced == 0) return 0;
    const uint32_t* lastRow = dstAddr + static_cast<size_t>(produced - 1) * dstStep + c0;
    for (uint32_t o = produced; o < dstLength; ++o)
      std::copy(lastRow, lastRow + lanes / 4, dstAddr + static_cast<size_t>(o) * dstStep + c0);
  }
  return produced;
}

#if HALYARD_SCALE_SIMD
// With a factor of 512 or more no destination pixel takes more than three
// source pixels (the one that completed the pixel before, at most one in
// full, the one that completes it), so a row of the destination is two or
// three source rows weighed; the rows go whole by vector. Returns the rows
// produced (0: none, or a walk that does not fit, left to the columns).
uint32_t DownRowsByTaps(const uint32_t* srcAddr, uint32_t* dstAddr, uint32_t srcLength, uint32_t dstLength,
                        uint32_t factor, uint32_t srcStep, uint32_t dstStep, uint32_t words,
                        const uint32_t* srcColumnTop, uint32_t leadLines) {
  struct Taps {
    const uint8_t* rows[3];
    uint16_t weights[3];
    int n = 0;
    bool Add(const uint32_t* row, uint32_t weight) {
      if (n == 3) return false;
      rows[n] = reinterpret_cast<const uint8_t*>(row);
      weights[n++] = static_cast<uint16_t>(weight);
      return true;
    }
  };
  std::vector<Taps> out;
  Taps acc;
  uint32_t f = 0;
  for (uint32_t j = 0; j < leadLines; ++j) {
    const uint32_t* row = srcColumnTop + static_cast<size_t>(j) * srcStep;
    f += factor;
    if (f >= 1024) {
      f -= 1024;
      acc = Taps{};
      acc.Add(row, f);
    } else if (!acc.Add(row, factor)) {
      return 0;
    }
  }
  if (leadLines != 0 && f + factor >= 1024) {
    f = 1024 - f;
    acc = Taps{};
    acc.Add(srcColumnTop + static_cast<size_t>(leadLines - 1) * srcStep, f);
  }
  for (uint32_t i = 0; i < srcLength && out.size() < dstLength; ++i) {
    const uint32_t* row = srcAddr + static_cast<size_t>(i) * srcStep;
    f += factor;
    if (f < 1024) {
      if (!acc.Add(row, factor)) return 0;
      continue;
    }
    f -= 1024;
    if (!acc.Add(row, factor - f)) return 0;
    if (acc.n == 1) acc.Add(row, 0);
    out.push_back(acc);
    acc = Taps{};
    acc.Add(row, f);
  }
  if (out.empty()) return 0;
  const auto produced = static_cast<uint32_t>(out.size());
  for (uint32_t o = 0; o < produced; ++o) {
    auto* row = reinterpret_cast<uint8_t*>(dstAddr + static_cast<size_t>(o) * dstStep);
    halyard::scaling::WeighRows(out[o].rows, out[o].weights, out[o].n, row, size_t{words} * 4);
  }
  const uint32_t* lastRow = dstAddr + static_cast<size_t>(produced - 1) * dstStep;
  for (uint32_t o = produced; o < dstLength; ++o)
    std::copy(lastRow, lastRow + words, dstAddr + static_cast<size_t>(o) * dstStep);
  return produced;
}

// The line sampler by taps: each destination pixel a * p[c] + b * p[c + 1]
// + d * p[c + 2] of the line's planes, made from the schedule; false when
// some pixel takes more (a factor below 512). A lead-in adds to the first
// pixel, which is then worked out on its own.
bool DownLinesByTaps(const uint32_t* srcAddr, uint32_t* dstAddr, const LineSchedule& s, uint32_t factor,
                     uint32_t srcLength, uint32_t dstLength, uint32_t lineCount, uint32_t srcPitch, uint32_t dstPitch,
                     const uint32_t* srcLineStart, uint32_t leadPixels, int64_t restart, uint32_t restartWeight,
                     bool corrected, uint32_t f0) {
  using halyard::scaling::Tap3;
  const uint32_t first = leadPixels == 0 ? 0 : 1;
  std::vector<Tap3> taps;
  for (uint32_t o = first; o < s.produced; ++o) {
    const uint32_t c = o == 0 ? 0 : s.carry[o], e = s.last[o];
    const uint32_t a = o == 0 ? factor : s.carryWeight[o];
    if (e == c + 1) {
      taps.push_back({static_cast<uint16_t>(c), static_cast<uint16_t>(a), s.part[o], 0});
    } else if (e == c + 2) {
      taps.push_back({static_cast<uint16_t>(c), static_cast<uint16_t>(a), static_cast<uint16_t>(factor), s.part[o]});
    } else {
      return false;
    }
  }
  const halyard::scaling::TapGroups groups(taps.data(), first, s.produced - first);
  // Planes with room for the windows read past their ends.
  alignas(16) uint8_t y[kYCbCrLineEntries + 32], cb[kYCbCrLineEntries / 2 + 32], cr[kYCbCrLineEntries / 2 + 32];
  alignas(16) uint8_t oy[kYCbCrLineEntries], ocb[kYCbCrLineEntries], ocr[kYCbCrLineEntries];
  const uint32_t words = (srcLength + 1) / 2;
  for (uint32_t line = 0; line < lineCount; ++line) {
    halyard::scaling::PlanarizeLine(srcAddr, srcLength, y, cb, cr);
    std::memset(y + 2 * words, 0, 32);
    std::memset(cb + words, 0, 32);
    std::memset(cr + words, 0, 32);
    if (first != 0) {
      Lanes sum = LeadLanes(srcLineStart, factor, leadPixels, restart, restartWeight, corrected, f0);
      const uint32_t e = s.last[0];
      auto lanes = [&](uint32_t k) {
        return Lanes{y[k]} | Lanes{cb[k / 2]} << kCbLane | Lanes{cr[k / 2]} << kCrLane;
      };
      for (uint32_t k = 0; k < e; ++k) sum += factor * lanes(k);
      const uint32_t entry = EntryOf(sum + s.part[0] * lanes(e));
      oy[0] = static_cast<uint8_t>(entry >> 24);
      ocb[0] = static_cast<uint8_t>(entry >> 16);
      ocr[0] = static_cast<uint8_t>(entry >> 8);
    }
    groups.Apply(y, cb, cr, oy, ocb, ocr);
    const uint32_t last = s.produced - 1;
    std::fill(oy + s.produced, oy + dstLength, oy[last]);
    std::fill(ocb + s.produced, ocb + dstLength, ocb[last]);
    std::fill(ocr + s.produced, ocr + dstLength, ocr[last]);
    halyard::scaling::PairLine(oy, ocb, ocr, dstLength, dstAddr);
    srcAddr += srcPitch;
    srcLineStart += srcPitch;
    dstAddr += dstPitch;
  }
  return true;
}
#endif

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
  if (WalkIsRegular(factor) && lineCount != 0) {
    int64_t restart;
    uint32_t restartWeight;
    bool corrected;
    const uint32_t f0 = LeadPhase(factor, leadPixels, &restart, &restartWeight, &corrected);
    LineSchedule schedule;
    ScheduleLine(factor, f0, srcLength, dstLength, &schedule);
    const uint32_t produced = schedule.produced;
    if (produced != 0) {
#if HALYARD_SCALE_SIMD
      if (factor >= 512 && halyard::scaling::HaveSsse3() &&
          DownLinesByTaps(srcAddr, dstAddr, schedule, factor, srcLength, dstLength, lineCount, srcPitch, dstPitch,
                          srcLineStart, leadPixels, restart, restartWeight, corrected, f0))
        return 0;
#endif
      for (uint32_t line = 0; line < lineCount; ++line) {
        const Lanes lead = leadPixels == 0 ? 0
                                           : LeadLanes(srcLineStart, factor, leadPixels, restart,
                                                       restartWeight, corrected, f0);
        DownLine(srcAddr, schedule, factor, lead, dstLength, dstAddr);
        srcAddr += srcPitch;
        srcLineStart += srcPitch;
        dstAddr += dstPitch;
      }
      return 0;
    }
  }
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
  bool rows = false;
#if HALYARD_SCALE_SIMD
  rows = factor >= 512 && factor < 1024 && width / 2 != 0 &&
         DownRowsByTaps(srcAddr, dstAddr, srcLength, dstLength, factor, srcStep, dstStep, width / 2, srcColumnTop,
                        leadLines) != 0;
#endif
  rows = rows || (WalkIsRegular(factor) && width / 2 != 0 &&
                  DownColumns(srcAddr, dstAddr, srcLength, dstLength, factor, srcStep, dstStep, width / 2,
                              srcColumnTop, leadLines) != 0);
  if (!rows)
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
