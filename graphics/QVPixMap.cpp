#include "QVPixMap.h"

#include <cstdio>
#include <cstring>

#include "trace.h"

namespace {

constexpr const char* kFile = "Linux/ulib/QVGraphics";
constexpr int kNone = -1;  // the format has no such size

// How a colour value of the format is judged transparent or opaque.
enum class Alpha : uint8_t {
  kNone,        // no rule: the lookup rejects the code
  kArgb,        // alpha byte, 0..128 scale: < 0x01000000 / bit 31
  kAycbcr,      // alpha byte, 0..255 scale: < 0x01000000 / top byte 0xFF
  kNever,       // no alpha: never transparent, always opaque
  kClut,        // index into the RGB32 half of the CLUT, judged as kArgb
  kAlpha4,      // 0 / 15
  kRgb12,       // bits 12-15 all 0 / all 1
  kRgb15,       // bit 15 clear / set
};

struct FormatInfo {
  uint8_t code;
  int8_t pixelBits;
  int8_t alphaBits;
  int16_t clutEntries;
  Alpha rule;
  const char* name;
};

constexpr FormatInfo kFormats[] = {
    {RGB32, 32, 8, 0, Alpha::kArgb, "RGB32\t\t "},
    {ALPHA8_RGB16, 24, 8, 0, Alpha::kArgb, "ALPHA8_RGB16  "},
    {ALPHA8_RGB8, 16, 8, 0, Alpha::kArgb, "ALPHA8_RGB8   "},
    {INDEX8_ALPHA8, 16, 8, 256, Alpha::kArgb, "INDEX8_ALPHA8 "},
    {RGB24, 24, 0, 0, Alpha::kNever, "RGB24\t \t "},
    {RGB16, 16, 0, 0, Alpha::kNever, "RGB16\t\t "},
    {RGB8, 8, 0, 0, Alpha::kNever, "RGB8\t         "},
    {INDEX8, 8, 8, 256, Alpha::kClut, "INDEX8\t\t "},
    {AYCbCr, 32, 8, 0, Alpha::kAycbcr, "AYCbCr        "},
    {ALPHA4, 4, 4, 0, Alpha::kAlpha4, "ALPHA4\t\t "},
    {YCbCr, 16, 0, 0, Alpha::kNever, "YCbCr\t\t "},
    {INDEX1, 1, 8, 2, Alpha::kClut, "INDEX1\t\t "},
    {INDEX4, 4, 8, 16, Alpha::kClut, "INDEX4\t     "},
    {RGB12, 16, 4, 0, Alpha::kRgb12, "RGB12\t\t "},
    {RGB15, 16, 1, 0, Alpha::kRgb15, "RGB15\t\t "},
    {WRMASK, kNone, kNone, kNone, Alpha::kNone, "WRMASK        "},
    {YCbCr_PLANAR, 8, 0, 0, Alpha::kNever, "YCbCr_PLANAR  "},
    {INDEX4Cursor, 4, 8, 16, Alpha::kClut, "INDEX4Cursor  "},
    {QV2x_420, kNone, 0, 0, Alpha::kNone, "QV2x_420     "},
    {QV2x_420_AMR2, kNone, 0, 0, Alpha::kNone, "QV2x_420_AMR2"},
    {QV2x_420_AMR4, kNone, 0, 0, Alpha::kNone, "QV2x_420_AMR4"},
    {QV2x_422, kNone, 0, 0, Alpha::kNone, "QV2x_422     "},
    {QV3xx_420, kNone, 0, 0, Alpha::kNone, "QV3xx_420     "},
    {QV3xx_422, kNone, 0, 0, Alpha::kNone, "QV3xx_422\t "},
    {ARGB_LGM1, 32, 8, 0, Alpha::kArgb, "ARGB_LGM1     "},
    {AYCbCr_LGM1, 32, 8, 0, Alpha::kAycbcr, "AYCbCr_LGM1\t "},
    {ARGB_LGM2, 32, 8, 0, Alpha::kArgb, "ARGB_LGM2     "},
    {AYCbCr_LGM2, 32, 8, 0, Alpha::kAycbcr, "AYCbCr_LGM2\t "},
};

const FormatInfo* FindCode(uint32_t code) {
  for (const FormatInfo& f : kFormats)
    if (f.code == code) return &f;
  return nullptr;
}

// The lookups ignore bits 24-31 and bit 7; bits 8-23 make it no format.
const FormatInfo* FindLookup(int format) {
  const uint32_t v = static_cast<uint32_t>(format);
  if ((v & 0x00FFFF00u) != 0) return nullptr;
  return FindCode(v & QV_FORMAT_CODE_MASK);
}

uint32_t SizeOrAssert(int format, int (*pick)(const FormatInfo&), int line, const char* message) {
  const FormatInfo* f = FindLookup(format);
  if (f == nullptr || pick(*f) == kNone) AssertPrint(kFile, line, message);
  return static_cast<uint32_t>(pick(*f));
}

uint32_t PixelBits(int format) {
  return SizeOrAssert(format, [](const FormatInfo& f) -> int { return f.pixelBits; }, __LINE__,
                      "Bad fmt in QVPixelSize");
}

bool IsLgmRange(uint32_t code) { return code >= 40 && code <= 45; }

// A size that does not fit the INT32 result cannot be allocated: -1.
int32_t FitSize(uint64_t bytes) { return bytes > INT32_MAX ? -1 : static_cast<int32_t>(bytes); }

bool ArgbTransparent(uint32_t v) { return v < 0x01000000u; }
bool ArgbOpaque(uint32_t v) { return (v & 0x80000000u) != 0; }

// The CLUT entry of an indexed colour, or null when the pixmap has no CLUT
// or the index lies beyond it (the answer is then FALSE either way).
const uint32_t* ClutEntry(const QVPixMap* p, const FormatInfo& f, uint32_t index) {
  if (p->clut == nullptr || f.clutEntries <= 0 || index >= static_cast<uint32_t>(f.clutEntries))
    return nullptr;
  return &p->clut[index];
}

const FormatInfo& PixmapFormat(QVPixMap* p, int line, const char* message) {
  if (p == nullptr) AssertPrint(kFile, line, message);
  const FormatInfo* f = FindCode(p->fmt & QV_FORMAT_CODE_MASK);
  if (f == nullptr || f->rule == Alpha::kNone) AssertPrint(kFile, line, message);
  return *f;
}

}  // namespace

extern "C" {

uint32_t QVPixelSize(int format) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P3, "QVPixelSize(%d)", format);
  uint32_t r = PixelBits(format);
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P3, "QVPixelSize", "%u", r);
  return r;
}

uint32_t QVAlphaSize(int format) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P3, "QVAlphaSize(%d)", format);
  uint32_t r = SizeOrAssert(format, [](const FormatInfo& f) -> int { return f.alphaBits; },
                            __LINE__, "Bad fmt in QVAlphaSize");
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P3, "QVAlphaSize", "%u", r);
  return r;
}

uint32_t QVClutSize(int format) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P3, "QVClutSize(%d)", format);
  uint32_t r = SizeOrAssert(format, [](const FormatInfo& f) -> int { return f.clutEntries; },
                            __LINE__, "Bad fmt in QVClutSize");
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P3, "QVClutSize", "%u", r);
  return r;
}

int32_t QVGDLEBufferSize(QVPixMap* pixmap) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P3, "QVGDLEBufferSize(0x%08X)",
             static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pixmap)));
  if (pixmap == nullptr) AssertPrint(kFile, __LINE__, "QVGDLEBufferSize: NULL pixmap");
  const uint32_t code = pixmap->fmt & QV_FORMAT_CODE_MASK;
  const uint32_t psize = code == INDEX1 ? 2 : PixelBits(pixmap->fmt);
  pixmap->psize = static_cast<uint8_t>(psize);
  // Negative sizes are no layout; they count as nothing.
  int64_t w = pixmap->w < 0 ? 0 : pixmap->w;
  int64_t h = pixmap->h < 0 ? 0 : pixmap->h;
  if (IsLgmRange(code)) {
    w = (w + 7) / 8 * 8;
    h = (h + 31) / 32 < 16 ? (h + 63) / 64 * 64 : (h + 31) / 32 * 32;
    pixmap->w = w > INT32_MAX ? INT32_MAX : static_cast<int32_t>(w);
    pixmap->h = h > INT32_MAX ? INT32_MAX : static_cast<int32_t>(h);
  }
  const uint64_t align = IsLgmRange(code) ? 256 : 64;
  uint64_t row = (psize * static_cast<uint64_t>(w) + 7) / 8;
  row = (row + align - 1) / align * align;
  pixmap->pitch = static_cast<uint32_t>(row / 4);
  const uint64_t bytes = static_cast<uint64_t>(h) * (row / 4) * (code == YCbCr_PLANAR ? 6 : 4);
  int32_t r = FitSize(bytes);
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P3, "QVGDLEBufferSize", "%d", r);
  return r;
}

int32_t QVBLTBufferSize(QVPixMap* pixmap) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P3, "QVBLTBufferSize(0x%08X)",
             static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pixmap)));
  if (pixmap == nullptr) AssertPrint(kFile, __LINE__, "QVBLTBufferSize: NULL pixmap");
  int32_t r;
  if ((pixmap->fmt & QV_FORMAT_CODE_MASK) == YCbCr_PLANAR) {
    r = QVGDLEBufferSize(pixmap);
  } else {
    const uint32_t psize = PixelBits(pixmap->fmt);
    pixmap->psize = static_cast<uint8_t>(psize);
    const uint64_t w = pixmap->w < 0 ? 0 : pixmap->w;
    const uint64_t h = pixmap->h < 0 ? 0 : pixmap->h;
    const uint64_t pitch = (psize * w + 31) / 32;
    pixmap->pitch = static_cast<uint32_t>(pitch);
    r = FitSize(h * pitch * 4);
  }
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P3, "QVBLTBufferSize", "%d", r);
  return r;
}

uint8_t QVColorIsTransparent(QVPixMap* pixmap, uint32_t colour) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P3, "QVColorIsTransparent(0x%08X,0x%08X)",
             static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pixmap)), colour);
  const FormatInfo& f = PixmapFormat(pixmap, __LINE__, "Bad fmt in QVColorIsTransparent");
  bool r = false;
  switch (f.rule) {
    case Alpha::kArgb:
    case Alpha::kAycbcr: r = ArgbTransparent(colour); break;
    case Alpha::kNever: r = false; break;
    case Alpha::kClut: {
      const uint32_t* e = ClutEntry(pixmap, f, colour);
      r = e != nullptr && ArgbTransparent(*e);
      break;
    }
    case Alpha::kAlpha4: r = colour == 0; break;
    case Alpha::kRgb12: r = (colour & 0xF000u) == 0; break;
    case Alpha::kRgb15: r = (colour & 0x8000u) == 0; break;
    case Alpha::kNone: break;
  }
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P3, "QVColorIsTransparent", "%s", r ? "TRUE" : "FALSE");
  return r;
}

uint8_t QVColorIsOpaque(QVPixMap* pixmap, uint32_t colour) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P3, "QVColorIsOpaque(0x%08X,0x%08X)",
             static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pixmap)), colour);
  const FormatInfo& f = PixmapFormat(pixmap, __LINE__, "Bad fmt in QVColorIsOpaque");
  bool r = false;
  switch (f.rule) {
    case Alpha::kArgb: r = ArgbOpaque(colour); break;
    case Alpha::kAycbcr: r = (colour >> 24) == 0xFFu; break;
    case Alpha::kNever: r = true; break;
    case Alpha::kClut: {
      const uint32_t* e = ClutEntry(pixmap, f, colour);
      r = e != nullptr && ArgbOpaque(*e);
      break;
    }
    case Alpha::kAlpha4: r = colour == 15; break;
    case Alpha::kRgb12: r = (colour & 0xF000u) == 0xF000u; break;
    case Alpha::kRgb15: r = (colour & 0x8000u) != 0; break;
    case Alpha::kNone: break;
  }
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P3, "QVColorIsOpaque", "%s", r ? "TRUE" : "FALSE");
  return r;
}

const char* PixmapFormatString(uint32_t format) {
  static char text[80];
  const FormatInfo* f = FindCode(format & QV_FORMAT_CODE_MASK);
  if (f == nullptr) AssertPrint(kFile, __LINE__, "PixmapFormatString: bad format");
  std::snprintf(text, sizeof text, "%s%s",
                (format & QV_PREMULTIPLIED_FORMAT) != 0 ? " Premultiplied-" : " NonPremultiplied-",
                f->name);
  return text;
}

ErrCode printQVPixMap(QVPixMap* pixmap) {
  if (pixmap == nullptr) {
    std::printf("printQVPixMap: NULL! \n");
    return noDataError;
  }
  auto low = [](const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); };
  std::printf("-- PixMap@ 0x%08x : x=%d y=%d, w=%d, h=%d  pitch=%d, psize=%d, fmt=%s\n",
              low(pixmap), pixmap->x, pixmap->y, pixmap->w, pixmap->h,
              static_cast<int>(pixmap->pitch), pixmap->psize, PixmapFormatString(pixmap->fmt));
  std::printf("   baseAddr@ 0x%08x, baseAddr2@ 0x%08x, ext@ 0x%08x \n", low(pixmap->baseAddr),
              low(pixmap->baseAddr2), low(pixmap->ext));
  const FormatInfo* f = FindCode(pixmap->fmt & QV_FORMAT_CODE_MASK);
  if (f != nullptr && f->clutEntries > 0 && pixmap->clut != nullptr) {
    std::printf("   clut[%d] = { \n     ", f->clutEntries);
    for (int i = 0; i < f->clutEntries; ++i) {
      std::printf("0x%08x, ", pixmap->clut[i]);
      if (i % 7 == 6) std::printf("\n     ");
    }
    std::printf(" }; \n");
  }
  return noError;
}

uint32_t GetGraphicsInformation(int selector) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P3, "GetGraphicsInformation(%d)", selector);
  // No selector is served yet; graphicsInfoARIBPixmapReplaced has no meaning
  // the rest of the system settles.
  std::printf("\nGetGraphicsInformation : bad selector");
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P3, "GetGraphicsInformation", "%u", 0u);
  return 0;
}

}  // extern "C"
