// Reading pixmaps for display. Alpha scales, as the pixel formats give
// them: the ARGB formats and the RGB32 half of a colour table run from 0
// (clear) to 128 (opaque, and any value with bit 31 set); the AYCbCr
// formats from 0 to 255; RGB12 has four bits of alpha, RGB15 one. Indexed
// pixels take their colour from the table's RGB32 half, the half that
// software sets and reads; an index beyond the table is clear.
#include "screen/pixmap_source.h"

#include <cstring>

#include "pixel_colour.h"

namespace halyard::board::screen {
namespace {

enum : std::uint8_t {
  kRGB32 = 0, kA8RGB16 = 1, kA8RGB8 = 2, kIndex8Alpha8 = 3, kRGB24 = 4, kRGB16 = 5, kRGB8 = 6, kIndex8 = 7,
  kAYCbCr = 8, kAlpha4 = 9, kYCbCr = 10, kIndex1 = 11, kIndex4 = 12, kRGB12 = 13, kRGB15 = 14,
  kYCbCrPlanar = 16, kIndex4Cursor = 28, kARGB_LGM1 = 42, kAYCbCr_LGM1 = 43, kARGB_LGM2 = 44, kAYCbCr_LGM2 = 45,
};

// Bits per pixel a format is stored with; 0 for what the display does not
// show. INDEX1 takes the 2 of the display-list rule or its own 1.
bool SizeFits(std::uint8_t code, std::uint32_t psize) {
  switch (code) {
    case kRGB32: case kAYCbCr: case kARGB_LGM1: case kAYCbCr_LGM1: case kARGB_LGM2: case kAYCbCr_LGM2:
      return psize == 32;
    case kA8RGB16: case kRGB24: return psize == 24;
    case kA8RGB8: case kIndex8Alpha8: case kRGB16: case kYCbCr: case kRGB12: case kRGB15: return psize == 16;
    case kRGB8: case kIndex8: case kYCbCrPlanar: return psize == 8;
    case kAlpha4: case kIndex4: case kIndex4Cursor: return psize == 4;
    case kIndex1: return psize == 1 || psize == 2;
    default: return false;
  }
}

std::uint32_t ClutEntries(std::uint8_t code) {
  switch (code) {
    case kIndex8: case kIndex8Alpha8: return 256;
    case kIndex1: return 2;
    case kIndex4: case kIndex4Cursor: return 16;
    default: return 0;
  }
}

// An RGB32-style word (alpha 0..128) as 8-bit ARGB.
std::uint32_t FromRgb32(std::uint32_t v) { return Alpha128(v >> 24) << 24 | (v & 0xFFFFFF); }

std::uint32_t FromAYCbCr(std::uint32_t v) {
  return (v & 0xFF000000u) | colour::YccToRgb(v >> 16 & 0xFF, v >> 8 & 0xFF, v & 0xFF);
}

}  // namespace

bool PixmapSource::Open(const std::uint8_t* memory, std::size_t memorySize, const PixmapLayout& l) {
  code_ = l.fmt & 0x7F;
  premultiplied_ = (l.fmt & 0x80) != 0;
  if (memory == nullptr || l.w <= 0 || l.h <= 0 || !SizeFits(code_, l.psize)) return false;
  if (std::uint64_t{l.pitch} * 32 < std::uint64_t(l.w) * l.psize) return false;
  std::uint64_t bytes = std::uint64_t{l.pitch} * 4 * std::uint64_t(l.h);
  if (code_ == kYCbCrPlanar) bytes += std::uint64_t{l.pitch} * 4 * std::uint64_t(l.h / 2);
  if (std::uint64_t{l.bufferOffset} + bytes > memorySize) return false;
  base_ = memory + l.bufferOffset;
  pitchBytes_ = l.pitch * 4;
  psize_ = l.psize;
  w_ = l.w;
  h_ = l.h;
  entries_ = ClutEntries(code_);
  clut_ = nullptr;
  if (entries_ != 0 && l.hasClut && std::uint64_t{l.clutOffset} + 4ull * entries_ <= memorySize)
    clut_ = memory + l.clutOffset;
  return true;
}

std::uint32_t PixmapSource::Value(const std::uint8_t* p, std::int32_t x) const {
  switch (psize_) {
    case 32: {
      std::uint32_t v;
      std::memcpy(&v, p + 4 * x, 4);
      return v;
    }
    case 24: p += 3 * x; return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
    case 16: {
      std::uint16_t v;
      std::memcpy(&v, p + 2 * x, 2);
      return v;
    }
    case 8: return p[x];
    default: {  // several pixels a byte, the first in the high bits
      const std::uint32_t bit = static_cast<std::uint32_t>(x) * psize_;
      return (p[bit / 8] >> (8 - psize_ - bit % 8)) & ((1u << psize_) - 1);
    }
  }
}

std::uint32_t PixmapSource::Indexed(std::uint32_t index) const {
  if (clut_ == nullptr || index >= entries_) return 0;
  std::uint32_t v;
  std::memcpy(&v, clut_ + 4 * index, 4);
  return FromRgb32(v);
}

void PixmapSource::Row(std::int32_t y, std::uint32_t* out) const {
  const std::uint8_t* row = base_ + static_cast<std::size_t>(y) * pitchBytes_;
  if (code_ == kYCbCrPlanar) {  // luma rows, then rows of Cb Cr pairs at half height
    const std::uint8_t* chroma = base_ + static_cast<std::size_t>(h_) * pitchBytes_ +
                                 static_cast<std::size_t>(y / 2) * pitchBytes_;
    for (std::int32_t x = 0; x < w_; ++x)
      out[x] = 0xFF000000u | colour::YccToRgb(row[x], chroma[x & ~1], chroma[x | 1]);
    return;
  }
  if (code_ == kYCbCr) {  // pixel pairs: Cb, Y0, Cr, Y1 from the word's top byte
    for (std::int32_t x = 0; x < w_; ++x) {
      std::uint32_t v;
      std::memcpy(&v, row + 4 * (x / 2), 4);
      out[x] = 0xFF000000u | colour::YccToRgb(x % 2 ? v & 0xFF : v >> 16 & 0xFF, v >> 24, v >> 8 & 0xFF);
    }
    return;
  }
  for (std::int32_t x = 0; x < w_; ++x) {
    const std::uint32_t v = Value(row, x);
    std::uint32_t argb;
    switch (code_) {
      case kRGB32: case kARGB_LGM1: case kARGB_LGM2: argb = FromRgb32(v); break;
      case kAYCbCr: case kAYCbCr_LGM1: case kAYCbCr_LGM2: argb = FromAYCbCr(v); break;
      case kA8RGB16: argb = Alpha128(v >> 16 & 0xFF) << 24 | colour::Rgb565(v & 0xFFFF); break;
      case kA8RGB8: argb = Alpha128(v >> 8 & 0xFF) << 24 | colour::Rgb332(v & 0xFF); break;
      case kIndex8Alpha8: {  // the pixel's alpha (high byte) over the table colour's
        const std::uint32_t c = Indexed(v & 0xFF);
        argb = ((c >> 24) * Alpha128(v >> 8 & 0xFF) + 127) / 255 << 24 | (c & 0xFFFFFF);
        break;
      }
      case kRGB24: argb = 0xFF000000u | v; break;
      case kRGB16: argb = 0xFF000000u | colour::Rgb565(v); break;
      case kRGB8: argb = 0xFF000000u | colour::Rgb332(v); break;
      case kAlpha4: argb = v * 17 << 24; break;  // a mask: black by the pixel's alpha
      case kRGB12:
        argb = colour::Expand(v >> 12 & 15, 4) << 24 | colour::Expand(v >> 8 & 15, 4) << 16 |
               colour::Expand(v >> 4 & 15, 4) << 8 | colour::Expand(v & 15, 4);
        break;
      case kRGB15:
        argb = (v & 0x8000 ? 0xFF000000u : 0u) | colour::Expand(v >> 10 & 31, 5) << 16 |
               colour::Expand(v >> 5 & 31, 5) << 8 | colour::Expand(v & 31, 5);
        break;
      default: argb = Indexed(v); break;  // INDEX8, INDEX4, INDEX4Cursor, INDEX1
    }
    out[x] = argb;
  }
}

}  // namespace halyard::board::screen
