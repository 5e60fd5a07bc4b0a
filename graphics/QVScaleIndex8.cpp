// The palette kernels are driven by a table of phases per axis; the four
// channels of a pixel travel together in one 64-bit wide value.
#include "QVScaleIndex8.h"

namespace {

// A destination position on one axis: a copy of source position p (b == 0),
// or a * p + b * (p + 1).
struct Phase {
  uint8_t p, a, b;
  uint32_t Total() const { return b == 0 ? 1u : uint32_t{a} + b; }
};

struct KernelDef {
  uint8_t bw, bh, cw, ch;  // source and destination block, columns x rows
  Phase h[9];
  Phase v[9];
  bool equalWeightFill;  // vertical fill of H3to2V3to4
};

// A wide value: four 16-bit lanes in one 64-bit integer, from the top red,
// blue, alpha, green. No sum of this module reaches 65,536 in a lane, so
// additions and small multiplications never carry between lanes.
using Wide = uint64_t;
constexpr Wide kLaneOnes = 0x0001000100010001ull;
constexpr Wide kAlphaLane = 0x00000000FFFF0000ull;

constexpr Wide ColourPart(Wide w) { return w & ~kAlphaLane; }

Wide Entry(uint32_t clutWord) {
  const uint64_t a = clutWord >> 24;
  if (a < 5) return 0;
  const uint64_t r = (clutWord >> 16) & 0xFF, g = (clutWord >> 8) & 0xFF, b = clutWord & 0xFF;
  return r << 48 | b << 32 | (a > 128 ? 128 : a) << 16 | g;
}

// a * P + b * Q with the transparent fill.
Wide TwoTap(uint32_t a, Wide p, uint32_t b, Wide q) {
  if (p != 0 && q != 0) return a * p + b * q;
  if (p != 0) return a * p + b * ColourPart(p);
  if (q != 0) return a * ColourPart(q) + b * q;
  return 0;
}

// Lane-wise (t + c) >> k, dropping what each lane shifts out.
inline Wide AddShift(Wide t, uint64_t c, int k) {
  return ((t + c * kLaneOnes) >> k) & ((0xFFFFull >> k) * kLaneOnes);
}
// Lane-wise (t * m + c) >> 8: every lane's channel value in its low byte.
inline Wide MulAddShift8(Wide t, uint64_t m, uint64_t c) {
  return ((t * m + c * kLaneOnes) >> 8) & (0xFFull * kLaneOnes);
}

Wide Normalise(Wide t, uint32_t total) {
  switch (total) {
    case 2: return AddShift(t, 1, 1);
    case 4: return AddShift(t, 2, 2);
    case 8: return AddShift(t, 4, 3);
    case 3: return MulAddShift8(t, 85, 169);
    case 6: return MulAddShift8(AddShift(t, 5, 1), 85, 85);
    case 12: return MulAddShift8(AddShift(t, 10, 2), 85, 85);
    case 24: return MulAddShift8(AddShift(t, 20, 3), 85, 85);
    case 9: return MulAddShift8(AddShift(t, 1, 1), 57, 63);
    case 18: return MulAddShift8(AddShift(t, 2, 2), 57, 56);
    case 36: return MulAddShift8(AddShift(t, 4, 3), 57, 85);
    default: return t;  // total 1
  }
}

uint32_t Pack(Wide w, uint32_t total) {
  const Wide n = Normalise(w, total);
  const auto lane = [n](int shift) { return static_cast<uint32_t>((n >> shift) & 0xFF); };
  return lane(16) << 24 | lane(48) << 16 | lane(0) << 8 | lane(32);
}

uint32_t Run(const KernelDef& k, ScalingJob* job) {
  Wide palette[256];
  for (int i = 0; i < 256; ++i) palette[i] = Entry(job->clut[i]);
  const auto* srcRow = static_cast<const uint8_t*>(job->srcAddr);
  uint32_t* dstRow = job->dstAddr;
  for (uint32_t by = 0; by < job->vBlocks; ++by) {
    const uint8_t* src = srcRow;
    uint32_t* dst = dstRow;
    for (uint32_t bx = 0; bx < job->hBlocks; ++bx) {
      // Horizontal step: the row sums of every source row of the block.
      Wide rows[9][9];
      for (int r = 0; r < k.bh; ++r) {
        const uint8_t* line = src + static_cast<size_t>(r) * job->srcPitch;
        for (int c = 0; c < k.cw; ++c) {
          const Phase& ph = k.h[c];
          rows[r][c] = ph.b == 0 ? palette[line[ph.p]]
                                 : TwoTap(ph.a, palette[line[ph.p]], ph.b, palette[line[ph.p + 1]]);
        }
      }
      for (int j = 0; j < k.ch; ++j) {
        const Phase& pv = k.v[j];
        uint32_t* out = dst + static_cast<size_t>(j) * job->dstPitch;
        for (int c = 0; c < k.cw; ++c) {
          const Phase& ph = k.h[c];
          if (pv.b == 0 && ph.b == 0) {  // copy on both axes: the CLUT word as stored
            out[c] = job->clut[src[static_cast<size_t>(pv.p) * job->srcPitch + ph.p]];
            continue;
          }
          const uint32_t hTotal = ph.Total();
          if (pv.b == 0) {
            out[c] = Pack(rows[pv.p][c], hTotal);
            continue;
          }
          const Wide s0 = rows[pv.p][c];
          const Wide s1 = rows[pv.p + 1][c];
          if (k.equalWeightFill && ((s0 == 0) != (s1 == 0))) {
            // The present row sum paired with its own colour at its own weight.
            const uint32_t w = s0 == 0 ? pv.b : pv.a;
            const Wide present = (s0 == 0 ? s1 : s0) * w;
            out[c] = Pack(present + ColourPart(present), 2 * w * hTotal);
            continue;
          }
          const Wide sum = TwoTap(pv.a, s0, pv.b, s1);
          out[c] = sum == 0 ? 0 : Pack(sum, hTotal * pv.Total());
        }
      }
      src += k.bw;
      dst += k.cw;
    }
    srcRow += static_cast<size_t>(k.bh) * job->srcPitch;
    dstRow += static_cast<size_t>(k.ch) * job->dstPitch;
  }
  return 0;
}

constexpr Phase C(uint8_t p) { return {p, 1, 0}; }
constexpr Phase T(uint8_t p, uint8_t a, uint8_t b) { return {p, a, b}; }

constexpr KernelDef kH3to4V8to9{3, 8, 4, 9,
                                {C(0), T(0, 1, 2), T(1, 2, 1), C(2)},
                                {C(0), T(0, 1, 7), T(1, 2, 6), T(2, 3, 5), T(3, 4, 4), T(4, 5, 3),
                                 T(5, 6, 2), T(6, 7, 1), C(7)},
                                false};
constexpr KernelDef kH3to2V2to3{3, 2, 2, 3, {T(0, 2, 1), T(1, 1, 2)},
                                {C(0), T(0, 1, 1), C(1)}, false};
constexpr KernelDef kH4to3V3to2{4, 3, 3, 2, {T(0, 3, 1), T(1, 2, 2), T(2, 1, 3)},
                                {T(0, 2, 1), T(1, 1, 2)}, false};
constexpr KernelDef kH9to8V2to3{9, 2, 8, 3,
                                {T(0, 8, 1), T(1, 7, 2), T(2, 2, 1), T(3, 5, 4), T(4, 4, 5),
                                 T(5, 1, 2), T(6, 2, 7), T(7, 1, 8)},
                                {C(0), T(0, 1, 1), C(1)},
                                false};
constexpr KernelDef kH4to3V9to8{4, 9, 3, 8,
                                {T(0, 3, 1), T(1, 2, 2), T(2, 1, 3)},
                                {T(0, 8, 1), T(1, 7, 2), T(2, 6, 3), T(3, 5, 4), T(4, 4, 5),
                                 T(5, 3, 6), T(6, 2, 7), T(7, 1, 8)},
                                false};
constexpr KernelDef kH3to2V3to4{3, 3, 2, 4, {T(0, 2, 1), T(1, 1, 2)},
                                {C(0), T(0, 1, 2), T(1, 2, 1), C(2)}, true};
constexpr KernelDef kV4to3{1, 4, 1, 3, {C(0)}, {T(0, 3, 1), T(1, 1, 1), T(2, 1, 3)}, false};
constexpr KernelDef kV8to9{1, 8, 1, 9,
                           {C(0)},
                           {C(0), T(0, 1, 7), T(1, 1, 3), T(2, 3, 5), T(3, 1, 1), T(4, 5, 3),
                            T(5, 3, 1), T(6, 7, 1), C(7)},
                           false};
constexpr KernelDef kH4to3{4, 1, 3, 1, {T(0, 3, 1), T(1, 2, 2), T(2, 1, 3)}, {C(0)}, false};

}  // namespace

extern "C" {

uint32_t H3to4V8to9_INDEX8_RGB32_Clut64(ScalingJob* job) { return Run(kH3to4V8to9, job); }
uint32_t H3to2V2to3_INDEX8_RGB32_Clut64(ScalingJob* job) { return Run(kH3to2V2to3, job); }
uint32_t H4to3V3to2_INDEX8_RGB32_Clut64(ScalingJob* job) { return Run(kH4to3V3to2, job); }
uint32_t H9to8V2to3_INDEX8_RGB32_Clut64(ScalingJob* job) { return Run(kH9to8V2to3, job); }
uint32_t H4to3V9to8_INDEX8_RGB32_Clut64(ScalingJob* job) { return Run(kH4to3V9to8, job); }
uint32_t H3to2V3to4_INDEX8_RGB32_Clut64(ScalingJob* job) { return Run(kH3to2V3to4, job); }
uint32_t V4to3_INDEX8_RGB32_Clut64(ScalingJob* job) { return Run(kV4to3, job); }
uint32_t V8to9_INDEX8_RGB32_Clut64(ScalingJob* job) { return Run(kV8to9, job); }
uint32_t H4to3_INDEX8_RGB32_Clut64(ScalingJob* job) { return Run(kH4to3, job); }

}  // extern "C"
