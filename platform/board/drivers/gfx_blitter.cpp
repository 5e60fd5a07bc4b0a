// The simulated graphics driver "/dev/QVGFX", display part: the graphics
// display list of each display unit, the cursor and limits, and a blitter
// that really fills, copies (overlapping, scaled, between formats) and fades
// pixmap rectangles in device memory. Blits finish before the request
// returns, so waiting for them only counts the wait.
//
// Rectangles are in the pixmap's own coordinates: the pixmap covers
// {x, y, w, h}, and buffer column 0 is at x. A rectangle that reaches over
// the pixmap's edge is clipped; one that misses it (or is empty) is refused.
#include "halyard/board/gfx_blitter.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "halyard/board/driver.h"
#include "halyard/board/gfx.h"
#include "halyard/board/gfx_blocks.h"
#include "pixel_colour.h"

namespace halyard::board::gfx {
namespace {

constexpr const char* kDriverName = "gfx.display";
constexpr std::uint32_t kIllegalOperation = 3704;
constexpr std::uint32_t kOutOfOSResources = 3703;
constexpr std::uint32_t kNotFound = 3711;
constexpr std::uint8_t kRopCopy = 0xF0;

struct UnitList {
  std::uint32_t count;
  DisplayListEntry entries[kMaxDisplayListEntries];  // by level, bottom first
};

struct State {
  pthread_mutex_t lock;
  UnitList lists[kDisplayListUnits];
  CursorState cursor;
  BlitterCounters blt;
  QVBltVariables_t variables;
  std::uint32_t maxGdlBuffer;
};

State* S(Call& c) { return static_cast<State*>(c.state); }

// --- pixmaps in device memory ----------------------------------------------

// Format codes the blitter converts between through A8R8G8B8.
enum : std::uint8_t {
  kRGB32 = 0, kA8RGB16 = 1, kA8RGB8 = 2, kRGB24 = 4, kRGB16 = 5, kRGB8 = 6, kAYCbCr = 8,
  kRGB12 = 13, kRGB15 = 14, kARGB_LGM1 = 42, kAYCbCr_LGM1 = 43, kARGB_LGM2 = 44, kAYCbCr_LGM2 = 45,
};

// Entries of the colour table of the indexed formats whose pixels are
// plain indexes.
std::uint32_t TableEntries(std::uint8_t code) {
  switch (code) {
    case 7: return 256;
    case 11: return 2;
    case 12: case 28: return 16;
    default: return 0;
  }
}

bool ValidPixelSize(std::uint32_t p) {
  return p == 1 || p == 2 || p == 4 || p == 8 || p == 16 || p == 24 || p == 32;
}

// A pixmap's buffer seen through this request's view of device memory.
struct Surface {
  std::uint8_t* base = nullptr;
  std::uint32_t pitchBytes = 0, psize = 0;
  std::uint8_t code = 0;
  QVGfxRect area{};  // the pixmap's rectangle
  // The RGB32 half of an indexed pixmap's table in device memory, if any.
  const std::uint8_t* clut = nullptr;
  std::uint32_t entries = 0;
  std::uint32_t Colour(std::uint32_t index) const {
    std::uint32_t v = 0;  // an index beyond the table is transparent
    if (index < entries) std::memcpy(&v, clut + 4 * index, 4);
    return v;
  }

  std::uint8_t* Row(std::int32_t r) const { return base + static_cast<std::size_t>(r) * pitchBytes; }
  std::uint32_t Get(std::int32_t c, std::int32_t r) const {
    const std::uint8_t* p = Row(r);
    switch (psize) {
      case 32: { std::uint32_t v; std::memcpy(&v, p + 4 * c, 4); return v; }
      case 24: p += 3 * c; return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
      case 16: { std::uint16_t v; std::memcpy(&v, p + 2 * c, 2); return v; }
      case 8: return p[c];
      default: {  // pixels of a byte, the first in the high bits
        const std::uint32_t bit = static_cast<std::uint32_t>(c) * psize;
        const std::uint32_t shift = 8 - psize - bit % 8;
        return (p[bit / 8] >> shift) & ((1u << psize) - 1);
      }
    }
  }
  void Put(std::int32_t c, std::int32_t r, std::uint32_t v) const {
    std::uint8_t* p = Row(r);
    switch (psize) {
      case 32: std::memcpy(p + 4 * c, &v, 4); return;
      case 24: p += 3 * c; p[0] = static_cast<std::uint8_t>(v >> 16); p[1] = static_cast<std::uint8_t>(v >> 8);
        p[2] = static_cast<std::uint8_t>(v); return;
      case 16: { const auto h = static_cast<std::uint16_t>(v); std::memcpy(p + 2 * c, &h, 2); return; }
      case 8: p[c] = static_cast<std::uint8_t>(v); return;
      default: {
        const std::uint32_t bit = static_cast<std::uint32_t>(c) * psize;
        const std::uint32_t shift = 8 - psize - bit % 8;
        const std::uint32_t mask = ((1u << psize) - 1) << shift;
        p[bit / 8] = static_cast<std::uint8_t>((p[bit / 8] & ~mask) | ((v << shift) & mask));
      }
    }
  }
};

// Device memory for the length of one request, through the board's file,
// so that a request works whatever the caller has mapped.
class DeviceView {
 public:
  DeviceView() {
    void* p = MapBoardFile(kDeviceMemoryFile, nullptr, kDeviceMemorySize, PROT_READ | PROT_WRITE, MAP_SHARED, 0);
    base_ = p == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(p);
  }
  ~DeviceView() {
    if (base_ != nullptr) ::munmap(base_, kDeviceMemorySize);
  }
  DeviceView(const DeviceView&) = delete;
  DeviceView& operator=(const DeviceView&) = delete;
  bool ok() const { return base_ != nullptr; }
  // The surface of a pixmap record, false when its buffer does not lie
  // wholly in device memory or its layout is not one the blitter knows.
  bool Open(Addr record, Surface* s) const {
    if (record == 0 || base_ == nullptr) return false;
    const auto* p = reinterpret_cast<const QVGfxPixMap*>(record);
    if (p->w <= 0 || p->h <= 0 || !ValidPixelSize(p->psize)) return false;
    if (static_cast<std::uint64_t>(p->pitch) * 32 < static_cast<std::uint64_t>(p->w) * p->psize) return false;
    const std::uint64_t bytes = static_cast<std::uint64_t>(p->pitch) * 4 * static_cast<std::uint64_t>(p->h);
    if (p->baseAddr < QV_DEVICE_MEMORY_ADDRESS) return false;
    const std::uint64_t off = p->baseAddr - QV_DEVICE_MEMORY_ADDRESS;
    if (off + bytes > kDeviceMemorySize) return false;
    s->base = base_ + off;
    s->pitchBytes = p->pitch * 4;
    s->psize = p->psize;
    s->code = p->fmt & 0x7F;
    s->area = QVGfxRect{p->x, p->y, p->w, p->h};
    const std::uint32_t n = TableEntries(s->code);
    if (n != 0 && p->clut >= QV_DEVICE_MEMORY_ADDRESS &&
        p->clut - QV_DEVICE_MEMORY_ADDRESS + 4ull * n <= kDeviceMemorySize) {
      s->clut = base_ + (p->clut - QV_DEVICE_MEMORY_ADDRESS);
      s->entries = n;
    }
    return true;
  }

 private:
  std::uint8_t* base_ = nullptr;
};

bool ReadRect(Addr a, QVGfxRect* r) {
  if (a == 0) return false;
  *r = *reinterpret_cast<const QVGfxRect*>(a);
  return r->w > 0 && r->h > 0;
}

// r clipped to the area, in 64 bits so that no corner overflows.
bool Clip(const QVGfxRect& r, const QVGfxRect& area, QVGfxRect* out) {
  const std::int64_t x0 = std::max<std::int64_t>(r.x, area.x), y0 = std::max<std::int64_t>(r.y, area.y);
  const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{r.x} + r.w, std::int64_t{area.x} + area.w);
  const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{r.y} + r.h, std::int64_t{area.y} + area.h);
  if (x1 <= x0 || y1 <= y0) return false;
  *out = QVGfxRect{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0), static_cast<std::int32_t>(x1 - x0),
                   static_cast<std::int32_t>(y1 - y0)};
  return true;
}

// --- colour conversion through A8R8G8B8 (alpha 0..128, as in RGB32) ----------

bool IsARGB(std::uint8_t c) { return c == kRGB32 || c == kARGB_LGM1 || c == kARGB_LGM2; }
bool IsAYCbCr(std::uint8_t c) { return c == kAYCbCr || c == kAYCbCr_LGM1 || c == kAYCbCr_LGM2; }
bool Convertible(std::uint8_t c) {
  return IsARGB(c) || IsAYCbCr(c) || c == kA8RGB16 || c == kA8RGB8 || c == kRGB24 || c == kRGB16 ||
         c == kRGB8 || c == kRGB12 || c == kRGB15;
}

using colour::Clamp8;
using colour::Expand;
std::uint32_t Narrow(std::uint32_t v, int bits) { return (v * ((1u << bits) - 1) + 127) / 255; }

std::uint32_t Pack(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return a << 24 | r << 16 | g << 8 | b;
}

std::uint32_t YccToArgb(std::uint32_t v) {
  const std::uint32_t a = v >> 24;
  return (a == 255 ? 0x80u : a / 2) << 24 | colour::YccToRgb(v >> 16 & 0xFF, v >> 8 & 0xFF, v & 0xFF);
}

std::uint32_t ArgbToYcc(std::uint32_t v) {
  const std::uint32_t a = v >> 24;
  const std::int32_t r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
  const std::uint32_t y = Clamp8((66 * r + 129 * g + 25 * b + 4224) >> 8);
  const std::uint32_t cb = Clamp8((-38 * r - 74 * g + 112 * b + 32896) >> 8);
  const std::uint32_t cr = Clamp8((112 * r - 94 * g - 18 * b + 32896) >> 8);
  return Pack(a >= 0x80 ? 255 : 2 * a, y, cb, cr);
}

std::uint32_t ToArgb(std::uint8_t code, std::uint32_t v) {
  using colour::Rgb332;
  using colour::Rgb565;
  switch (code) {
    case kA8RGB16: return (v >> 16 & 0xFF) << 24 | Rgb565(v & 0xFFFF);
    case kA8RGB8: return (v >> 8 & 0xFF) << 24 | Rgb332(v & 0xFF);
    case kRGB24: return 0x80000000u | (v & 0xFFFFFF);
    case kRGB16: return 0x80000000u | Rgb565(v);
    case kRGB8: return 0x80000000u | Rgb332(v);
    case kRGB12: {
      const std::uint32_t a = v >> 12 & 15;
      return Pack(a == 15 ? 0x80 : a * 8, Expand(v >> 8 & 15, 4), Expand(v >> 4 & 15, 4), Expand(v & 15, 4));
    }
    case kRGB15:
      return Pack(v & 0x8000 ? 0x80 : 0, Expand(v >> 10 & 31, 5), Expand(v >> 5 & 31, 5), Expand(v & 31, 5));
    default: return IsAYCbCr(code) ? YccToArgb(v) : v;
  }
}

std::uint32_t FromArgb(std::uint8_t code, std::uint32_t v) {
  const std::uint32_t a = v >> 24, r = v >> 16 & 0xFF, g = v >> 8 & 0xFF, b = v & 0xFF;
  const std::uint32_t p565 = Narrow(r, 5) << 11 | Narrow(g, 6) << 5 | Narrow(b, 5);
  const std::uint32_t p332 = Narrow(r, 3) << 5 | Narrow(g, 3) << 2 | Narrow(b, 2);
  switch (code) {
    case kA8RGB16: return a << 16 | p565;
    case kA8RGB8: return a << 8 | p332;
    case kRGB24: return v & 0xFFFFFF;
    case kRGB16: return p565;
    case kRGB8: return p332;
    case kRGB12: return (a >= 0x80 ? 15 : std::min<std::uint32_t>(a / 8, 14)) << 12 | Narrow(r, 4) << 8 | Narrow(g, 4) << 4 | Narrow(b, 4);
    case kRGB15: return (a >= 0x80 ? 0x8000u : 0u) | Narrow(r, 5) << 10 | Narrow(g, 5) << 5 | Narrow(b, 5);
    default: return IsAYCbCr(code) ? ArgbToYcc(v) : v;
  }
}

// How a source pixel becomes a destination pixel. Indexed pixels become
// colours through the source's table; none is known into an indexed
// format other than the source's own, nor for the video layouts.
class Conversion {
 public:
  Conversion(const Surface& s, const Surface& d) : s_(s), d_(d) {
    if (s.code == d.code || (IsARGB(s.code) && IsARGB(d.code)) || (IsAYCbCr(s.code) && IsAYCbCr(d.code)))
      kind_ = s.psize == d.psize ? kSame : kNone;
    else if (s.entries != 0 && Convertible(d.code))
      kind_ = kIndexed;
    else if (Convertible(s.code) && Convertible(d.code))
      kind_ = kThrough;
  }
  bool known() const { return kind_ != kNone; }
  std::uint32_t operator()(std::uint32_t v) const {
    switch (kind_) {
      case kThrough: return FromArgb(d_.code, ToArgb(s_.code, v));
      case kIndexed: return FromArgb(d_.code, s_.Colour(v));
      default: return v;
    }
  }

 private:
  enum Kind { kNone, kSame, kThrough, kIndexed };
  const Surface& s_;
  const Surface& d_;
  Kind kind_ = kNone;
};

// --- blitter ------------------------------------------------------------------

// Runs one blit under the driver's lock, so that blits of several tasks
// and processes follow one another as on the chip, and counts it.
template <typename Op>
std::uint8_t Serialised(State* s, Op op) {
  SharedLock g(&s->lock);
  const bool ok = op();
  if (ok) s->blt.accepted += 1, s->blt.finished += 1;
  else s->blt.refused += 1;
  return ok ? 1 : 0;
}

bool Fill(const QVBLTFill_t& b) {
  if (b.rop != kRopCopy) return false;
  DeviceView mem;
  Surface d;
  QVGfxRect r, c;
  if (!mem.Open(b.pixmap, &d) || !ReadRect(b.rect, &r) || !Clip(r, d.area, &c)) return false;
  const std::uint32_t v = d.psize == 32 ? b.colour : b.colour & ((1u << d.psize) - 1);
  for (std::int32_t row = c.y - d.area.y; row < c.y - d.area.y + c.h; ++row)
    for (std::int32_t col = c.x - d.area.x; col < c.x - d.area.x + c.w; ++col) d.Put(col, row, v);
  return true;
}

// Copies src (inside the source pixmap) to dst of the destination, scaled
// by nearest sample when the sizes differ; `op` turns each pixel. The
// source is read whole before anything is written, so overlaps are safe.
// `blend`, when given, combines each turned pixel with the one it covers.
template <typename Op>
bool Copy(Addr source, Addr destination, Addr sourceRect, Addr destinationRect, Op op,
          std::uint32_t (*blend)(std::uint32_t, std::uint32_t) = nullptr) {
  DeviceView mem;
  Surface s, d;
  QVGfxRect sr, dr;
  if (!mem.Open(source, &s) || !mem.Open(destination, &d) || !ReadRect(sourceRect, &sr) ||
      !ReadRect(destinationRect, &dr))
    return false;
  const Conversion convert(s, d);
  if (!convert.known()) return false;
  if (sr.w == dr.w && sr.h == dr.h) {
    // Unscaled: clip both rectangles by both pixmaps, keeping them aligned.
    QVGfxRect cs, cd;
    if (!Clip(sr, s.area, &cs)) return false;
    const std::int64_t mx = std::int64_t{dr.x} + (cs.x - sr.x), my = std::int64_t{dr.y} + (cs.y - sr.y);
    if (mx > INT32_MAX || my > INT32_MAX) return false;
    QVGfxRect moved{static_cast<std::int32_t>(mx), static_cast<std::int32_t>(my), cs.w, cs.h};
    if (!Clip(moved, d.area, &cd)) return false;
    sr = QVGfxRect{cs.x + (cd.x - moved.x), cs.y + (cd.y - moved.y), cd.w, cd.h};
    dr = cd;
  } else {
    QVGfxRect inside;
    if (!Clip(sr, s.area, &inside) || inside.w != sr.w || inside.h != sr.h) return false;
  }
  QVGfxRect cd;
  if (!Clip(dr, d.area, &cd)) return false;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(cd.w) * static_cast<std::size_t>(cd.h));
  std::size_t k = 0;
  for (std::int32_t y = cd.y; y < cd.y + cd.h; ++y) {
    const auto sy = static_cast<std::int32_t>(sr.y + (static_cast<std::int64_t>(y - dr.y) * sr.h) / dr.h);
    for (std::int32_t x = cd.x; x < cd.x + cd.w; ++x) {
      const auto sx = static_cast<std::int32_t>(sr.x + (static_cast<std::int64_t>(x - dr.x) * sr.w) / dr.w);
      pixels[k++] = op(convert(s.Get(sx - s.area.x, sy - s.area.y)));
    }
  }
  k = 0;
  for (std::int32_t y = cd.y; y < cd.y + cd.h; ++y)
    for (std::int32_t x = cd.x; x < cd.x + cd.w; ++x) {
      const std::uint32_t v = pixels[k++];
      d.Put(x - d.area.x, y - d.area.y, blend ? blend(v, d.Get(x - d.area.x, y - d.area.y)) : v);
    }
  return true;
}

// Source over destination by the source pixel's own alpha (0 to 255).
std::uint32_t Over(std::uint32_t src, std::uint32_t dst) {
  const std::uint32_t a = src >> 24;
  std::uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const std::uint32_t s = src >> shift & 0xFF, t = dst >> shift & 0xFF;
    out |= ((s * a + t * (255 - a)) / 255) << shift;
  }
  const std::uint32_t da = dst >> 24;
  return out | (a + da * (255 - a) / 255) << 24;
}

int Blt(Call& c, QVBLT_t* b) {
  b->result = Serialised(S(c), [b] {
    return Copy(b->source, b->destination, b->sourceRect, b->destinationRect, [](std::uint32_t v) { return v; });
  });
  return 0;
}

int BltFill(Call& c, QVBLTFill_t* b) {
  b->result = Serialised(S(c), [b] { return Fill(*b); });
  return 0;
}

// Scales every channel of an ARGB pixel by alpha / 255: a fade, also of a
// pixmap into itself. With the blend modes 3, 4, 3, 2 the source is laid
// over the destination by its own pixel alpha instead.
int AlphaBlt(Call& c, QVAlphaBLT_t* b) {
  const std::uint32_t alpha = b->alpha;
  b->result = Serialised(S(c), [b, alpha] {
    if (b->source == 0 || b->destination == 0 ||
        !IsARGB(reinterpret_cast<const QVGfxPixMap*>(b->source)->fmt & 0x7F) ||
        !IsARGB(reinterpret_cast<const QVGfxPixMap*>(b->destination)->fmt & 0x7F))
      return false;
    if (b->word4 == 3 && b->word5 == 4 && b->word6 == 3 && b->word7 == 2)
      return Copy(b->source, b->destination, b->sourceRect, b->destinationRect, [](std::uint32_t v) { return v; },
                  Over);
    return Copy(b->source, b->destination, b->sourceRect, b->destinationRect, [alpha](std::uint32_t v) {
      std::uint32_t out = 0;
      for (int shift = 0; shift < 32; shift += 8) out |= ((v >> shift & 0xFF) * alpha / 255) << shift;
      return out;
    });
  });
  return 0;
}

// Masked blits and alpha fills: no part of the system asks for them, and
// this board does not serve them; they are refused, not failed.
int MaskBlt3(Call& c, QVMaskBLT3_t* b) {
  b->result = Serialised(S(c), [] { return false; });
  return 0;
}

int AlphaBltFill(Call& c, QVAlphaBLTFill_t* b) {
  b->result = Serialised(S(c), [] { return false; });
  return 0;
}

int BltWait(Call& c) {
  State* s = S(c);
  SharedLock g(&s->lock);
  s->blt.waits += 1;  // every accepted blit has already finished
  return 0;
}

int BatchStart(Call& c) {
  State* s = S(c);
  SharedLock g(&s->lock);
  s->blt.batchDepth += 1;
  return 0;
}

int BatchEnd(Call& c) {
  State* s = S(c);
  SharedLock g(&s->lock);
  if (s->blt.batchDepth > 0) s->blt.batchDepth -= 1;
  return 0;
}

// --- display list -----------------------------------------------------------

int Find(const UnitList& l, Addr pixmap) {
  for (std::uint32_t i = 0; i < l.count; ++i)
    if (l.entries[i].pixmap == pixmap) return static_cast<int>(i);
  return -1;
}

void RemoveAt(UnitList& l, int i) {
  std::memmove(&l.entries[i], &l.entries[i + 1], (l.count - i - 1) * sizeof(DisplayListEntry));
  l.count -= 1;
}

// Above every entry of its level and below the higher ones.
void InsertByLevel(UnitList& l, const DisplayListEntry& e) {
  std::uint32_t i = 0;
  while (i < l.count && l.entries[i].level <= e.level) ++i;
  std::memmove(&l.entries[i + 1], &l.entries[i], (l.count - i) * sizeof(DisplayListEntry));
  l.entries[i] = e;
  l.count += 1;
}

// The entry of a pixmap that can be shown: a buffer in device memory.
std::uint32_t MakeEntry(Addr pixmap, bool extended, const QVGDL_entryArgs_t* a, DisplayListEntry* e) {
  if (pixmap == 0) return kIllegalOperation;
  DeviceView mem;
  Surface s;
  if (!mem.Open(pixmap, &s)) return kIllegalOperation;
  const auto* p = reinterpret_cast<const QVGfxPixMap*>(pixmap);
  *e = DisplayListEntry{};
  e->pixmap = pixmap;
  e->extended = extended;
  e->alpha = 128;
  if (a != nullptr) {
    if (a->displayUnit >= kDisplayListUnits || a->alpha > 128) return kIllegalOperation;
    e->hScale = a->hScale, e->vScale = a->vScale, e->word5 = a->word5, e->word6 = a->word6;
    e->alpha = a->alpha, e->word8 = a->word8, e->flag = a->flag, e->level = a->level;
  }
  e->x = p->x, e->y = p->y, e->w = p->w, e->h = p->h, e->fmt = p->fmt;
  e->bufferOffset = static_cast<std::uint32_t>(p->baseAddr - QV_DEVICE_MEMORY_ADDRESS);
  e->pitch = p->pitch;
  e->psize = p->psize;
  if (p->clut >= QV_DEVICE_MEMORY_ADDRESS && p->clut - QV_DEVICE_MEMORY_ADDRESS < kDeviceMemorySize) {
    e->hasClut = true;
    e->clutOffset = static_cast<std::uint32_t>(p->clut - QV_DEVICE_MEMORY_ADDRESS);
  }
  return 0;
}

std::uint32_t InsertLocked(State* s, std::uint32_t unit, const DisplayListEntry& e) {
  UnitList& l = s->lists[unit];
  if (Find(l, e.pixmap) >= 0) return kIllegalOperation;
  if (l.count >= static_cast<std::uint32_t>(kMaxDisplayListEntries)) return kOutOfOSResources;
  InsertByLevel(l, e);
  return 0;
}

std::uint32_t Insert(State* s, std::uint32_t unit, DisplayListEntry e, Holder holder) {
  e.holder = holder;
  std::uint32_t result;
  {
    SharedLock g(&s->lock);
    result = InsertLocked(s, unit, e);
  }
  // A full list: the entries of ended processes go first.
  if (result == kOutOfOSResources && ReapDeadHolders() > 0) {
    SharedLock g(&s->lock);
    result = InsertLocked(s, unit, e);
  }
  return result;
}

std::uint32_t Remove(State* s, std::uint32_t unit, Addr pixmap) {
  if (unit >= kDisplayListUnits) return kIllegalOperation;
  SharedLock g(&s->lock);
  UnitList& l = s->lists[unit];
  const int i = Find(l, pixmap);
  if (i < 0) return kNotFound;
  RemoveAt(l, i);
  return 0;
}

int GdlInsert(Call& c, QVGDL_insertPixMap_t* b) {
  DisplayListEntry e;
  b->result = MakeEntry(b->pixmap, false, nullptr, &e);
  if (b->result == 0) {
    e.hScale = b->word1;  // the two words are kept as the entry's scale
    e.vScale = b->word2;
    b->result = Insert(S(c), 0, e, c.holder);
  }
  return 0;
}

int GdlDelete(Call& c, QVGDL_deletePixMap_t* b) {
  b->result = b->pixmap == 0 ? kIllegalOperation : Remove(S(c), 0, b->pixmap);
  return 0;
}

int GdlInsertExt(Call& c, QVGDL_insertPixMapExtended_t* b) {
  DisplayListEntry e;
  b->result = MakeEntry(b->pixmap, true, &b->args, &e);
  if (b->result == 0) b->result = Insert(S(c), b->args.displayUnit, e, c.holder);
  return 0;
}

int GdlDeleteExt(Call& c, QVGDL_deletePixMapExtended_t* b) {
  b->result = b->pixmap == 0 ? kIllegalOperation : Remove(S(c), b->displayUnit, b->pixmap);
  return 0;
}

int GdlReplaceExt(Call& c, QVGDL_replacePixMapExtended_t* b) {
  DisplayListEntry e;
  b->result = b->oldPixmap == 0 ? kIllegalOperation : MakeEntry(b->newPixmap, true, &b->args, &e);
  if (b->result != 0) return 0;
  State* s = S(c);
  SharedLock g(&s->lock);
  UnitList& l = s->lists[b->args.displayUnit];
  const int old = Find(l, b->oldPixmap);
  if (old < 0) {
    b->result = kNotFound;
  } else if (b->newPixmap != b->oldPixmap && Find(l, b->newPixmap) >= 0) {
    b->result = kIllegalOperation;
  } else {
    RemoveAt(l, old);
    e.holder = c.holder;
    InsertByLevel(l, e);
  }
  return 0;
}

int ChangeAlpha(Call& c, QVGDL_changeAlpha_t* b) {
  State* s = S(c);
  SharedLock g(&s->lock);
  s->blt.globalAlpha = b->alpha;
  return 0;
}

// --- cursor and limits ------------------------------------------------------

int CursorPosition(Call& c, QVCursorPosition_t* b) {
  State* s = S(c);
  SharedLock g(&s->lock);
  s->cursor.x = b->x;
  s->cursor.y = b->y;
  return 0;
}

int CursorShow(Call& c, QVCursorShow_t* b) {
  State* s = S(c);
  SharedLock g(&s->lock);
  s->cursor.shown = b->show != 0;
  return 0;
}

int CursorShape(Call& c, QVCursorShape_t* b) {
  State* s = S(c);
  SharedLock g(&s->lock);
  s->cursor.shape[0] = b->word0, s->cursor.shape[1] = b->word1, s->cursor.shape[2] = b->word2;
  return 0;
}

int MinimumHeight(Call&, QVMinimumGraphicsHeight_t* b) {
  b->height = kMinimumGraphicsHeight;
  return 0;
}

int BltVariables(Call& c, QVBltVariables_t* b) {
  State* s = S(c);
  SharedLock g(&s->lock);
  *b = s->variables;
  return 0;
}

int SetMaxGdl(Call& c, QVSetMaxGDLBufferSize_t* b) {
  State* s = S(c);
  SharedLock g(&s->lock);
  if (b->size == 0) {
    b->result = kIllegalOperation;
  } else {
    s->maxGdlBuffer = b->size;
    b->result = 0;
  }
  return 0;
}

// The maximum size, and the entries on the lists.
int GetMaxGdl(Call& c, QVGetMaxGDLBufferSize_t* b) {
  State* s = S(c);
  SharedLock g(&s->lock);
  b->first = s->maxGdlBuffer;
  b->second = s->lists[0].count + s->lists[1].count;
  return 0;
}

int Load(void* state) {
  auto* s = static_cast<State*>(state);
  InitSharedMutex(&s->lock);
  s->blt.globalAlpha = 128;
  s->maxGdlBuffer = kDefaultMaxGDLBufferSize;
  return 0;
}

// The entries an ended process listed leave the lists.
void Release(void* state, Holder holder) {
  auto* s = static_cast<State*>(state);
  SharedLock g(&s->lock);
  for (UnitList& l : s->lists) {
    for (std::uint32_t i = l.count; i-- > 0;)
      if (l.entries[i].holder == holder) RemoveAt(l, static_cast<int>(i));
  }
}

void StatusLines(const void* state, std::string& out) {
  const auto* s = static_cast<const State*>(state);
  char line[200];
  std::snprintf(line, sizeof line,
                "gfx: display list main %u aux %u entries; cursor %s at %d,%d; blits %llu done, %llu refused\n",
                s->lists[0].count, s->lists[1].count, s->cursor.shown ? "shown" : "hidden", s->cursor.x,
                s->cursor.y, static_cast<unsigned long long>(s->blt.finished),
                static_cast<unsigned long long>(s->blt.refused));
  out += line;
  std::map<Holder, int> by_holder;
  for (const UnitList& l : s->lists)
    for (std::uint32_t i = 0; i < l.count; ++i) ++by_holder[l.entries[i].holder];
  for (const auto& [holder, count] : by_holder)
    out += "  display list entries of " + HolderLabel(holder) + ": " + std::to_string(count) + "\n";
}

constexpr RequestHandler kRequests[] = {
    {QVGFX_GDL_INSERT, WithBlock<GdlInsert>},
    {QVGFX_GDL_DELETE, WithBlock<GdlDelete>},
    {QVGFX_GDL_INSERT_EXT, WithBlock<GdlInsertExt>},
    {QVGFX_GDL_DELETE_EXT, WithBlock<GdlDeleteExt>},
    {QVGFX_GDL_REPLACE_EXT, WithBlock<GdlReplaceExt>},
    {QVGFX_GDL_CHANGE_ALPHA, WithBlock<ChangeAlpha>},
    {QVGFX_CURSOR_POSITION, WithBlock<CursorPosition>},
    {QVGFX_CURSOR_SHOW, WithBlock<CursorShow>},
    {QVGFX_MIN_GRAPHICS_HEIGHT, WithBlock<MinimumHeight>},
    {QVGFX_CURSOR_SHAPE, WithBlock<CursorShape>},
    {QVGFX_BLT_VARIABLES, WithBlock<BltVariables>},
    {QVGFX_SET_MAX_GDL_BUFFER, WithBlock<SetMaxGdl>},
    {QVGFX_GET_MAX_GDL_BUFFER, WithBlock<GetMaxGdl>},
    {QVGFX_BLT, WithBlock<Blt>},
    {QVGFX_BLT_FILL, WithBlock<BltFill>},
    {QVGFX_ALPHA_BLT, WithBlock<AlphaBlt>},
    {QVGFX_BLT_WAIT, BltWait},
    {QVGFX_MASK_BLT3, WithBlock<MaskBlt3>},
    {QVGFX_ALPHA_BLT_FILL, WithBlock<AlphaBltFill>},
    {QVGFX_BLT_BATCH_START, BatchStart},
    {QVGFX_BLT_BATCH_END, BatchEnd},
};

}  // namespace

std::vector<DisplayListEntry> DisplayList(std::uint32_t unit) {
  auto* s = DriverStateAs<State>(kDriverName);
  if (s == nullptr || unit >= kDisplayListUnits) return {};
  SharedLock g(&s->lock);
  return {s->lists[unit].entries, s->lists[unit].entries + s->lists[unit].count};
}

bool Cursor(CursorState* out) {
  auto* s = DriverStateAs<State>(kDriverName);
  if (s == nullptr) return false;
  SharedLock g(&s->lock);
  *out = s->cursor;
  return true;
}

bool Blitter(BlitterCounters* out) {
  auto* s = DriverStateAs<State>(kDriverName);
  if (s == nullptr) return false;
  SharedLock g(&s->lock);
  *out = s->blt;
  return true;
}

bool SetBltVariables(const QVBltVariables_t& values) {
  auto* s = DriverStateAs<State>(kDriverName);
  if (s == nullptr) return false;
  SharedLock g(&s->lock);
  s->variables = values;
  return true;
}

HALYARD_DRIVER(gfx_display, kRequests,
               .name = "gfx.display", .node = "/dev/QVGFX", .state_size = sizeof(State), .load = Load,
               .status = StatusLines, .release = Release)

}  // namespace halyard::board::gfx
