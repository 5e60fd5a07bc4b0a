#include "QVClut.h"

#include <cstdlib>
#include <cstring>

#include "graphics_library.h"
#include "memory_library.h"
#include "psi_library.h"
#include "trace.h"

namespace {

constexpr const char* kFile = "Linux/ulib/QVGraphics";
constexpr uint32_t kAycbcrColours = kQVClutColoursAreAYCbCr;
constexpr uint32_t kPremultiplied = kQVClutKeepPremultiplied;
constexpr uint32_t kDevice = kQVPixMapInDeviceMemory | kQVPixMapInAuxDeviceMemory;

uint32_t Low(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// Whether a table lies in device memory, judged by its address; a process
// that never mapped device memory holds none.
bool InDeviceMemory(const void* p) { return qv_mem_offset != 0 && AddressIsInQVPhysMemory(p, 0, nullptr) != 0; }

// The table of a pixmap with N entries: RGB32 half, flags record, AYCbCr half.
struct Table {
  uint32_t n = 0;
  uint32_t* rgb = nullptr;
  ClutFlags* flags = nullptr;
  uint32_t* aycbcr = nullptr;
};

uint32_t Entries(const QVPixMap* p) { return QVClutSize(p->fmt & QV_FORMAT_CODE_MASK); }

// The pixmap's table, or none when it has no CLUT or its format no entries.
bool Open(QVPixMap* p, Table* t) {
  if (p->clut == nullptr) return false;
  t->n = Entries(p);
  if (t->n == 0) return false;
  t->rgb = p->clut;
  t->flags = reinterpret_cast<ClutFlags*>(p->clut + t->n);
  t->aycbcr = p->clut + t->n + 4;
  return true;
}

// The common range rule: first beyond the table refuses; last is clipped;
// a reversed pair is exchanged.
bool Range(const Table& t, uint32_t* first, uint32_t* last) {
  if (*first >= t.n) return false;
  if (*last >= t.n) *last = t.n - 1;
  if (*last < *first) {
    uint32_t k = *first;
    *first = *last;
    *last = k;
  }
  return true;
}

void Recrc(const Table& t) {
  // The bytes alpha, Y, Cb, Cr of each entry, most significant first.
  uint8_t bytes[4 * 256];
  for (uint32_t i = 0; i < t.n; ++i) {
    const uint32_t v = t.aycbcr[i];
    bytes[4 * i] = static_cast<uint8_t>(v >> 24);
    bytes[4 * i + 1] = static_cast<uint8_t>(v >> 16);
    bytes[4 * i + 2] = static_cast<uint8_t>(v >> 8);
    bytes[4 * i + 3] = static_cast<uint8_t>(v);
  }
  t.flags->AYCbCrClutCRC32Value = CalculateCRC(bytes, 4 * t.n);
}

void NeedMap(const QVPixMap* p, int line, const char* message) {
  if (p == nullptr) AssertPrint(kFile, line, message);
}

uint32_t Clip(int32_t v) {
  v >>= 16;
  return v < 0 ? 0u : v > 255 ? 255u : static_cast<uint32_t>(v);
}

// BT.601 studio range to RGB bytes, 16.16 fixed point.
uint32_t YCbCrToRgbBytes(uint32_t Y, uint32_t Cb, uint32_t Cr) {
  const int32_t y = static_cast<int32_t>(Y) - 16, cb = static_cast<int32_t>(Cb) - 128,
                cr = static_cast<int32_t>(Cr) - 128;
  const uint32_t r = Clip(76284 * y + 104595 * cr);
  const uint32_t g = Clip(76284 * y - 53280 * cr - 25690 * cb);
  const uint32_t b = Clip(76284 * y + 132186 * cb);
  return r << 16 | g << 8 | b;
}

// AYCbCr to RGB32 for a CLUT: alpha 0..255 becomes 0..127, and 255 stays 255.
uint32_t clutAYCbCrtoRGB32(uint32_t c) {
  const uint32_t a = c >> 24;
  const uint32_t alpha = a == 255 ? 255 : a / 2;
  return alpha << 24 | (AYCbCrtoRGB(c) & 0x00FFFFFFu);
}

uint32_t RgbToAycbcr(uint32_t rgb) {
  const uint32_t A = rgb >> 24;
  uint32_t R = (rgb >> 16) & 0xFF, G = (rgb >> 8) & 0xFF, B = rgb & 0xFF;
  if (A == 0) R = G = B = 0;  // a transparent entry converts as black
  const uint32_t alpha = A < 128 ? 2 * A : 255;
  const uint32_t w = RGBtoCbYCrY(R, G, B);
  auto clamp = [](uint32_t v, uint32_t lo, uint32_t hi) { return v < lo ? lo : v > hi ? hi : v; };
  const uint32_t Y = clamp(w & 0xFF, 16, 235), Cb = clamp(w >> 24, 16, 240), Cr = clamp((w >> 8) & 0xFF, 16, 240);
  return alpha << 24 | Y << 16 | Cb << 8 | Cr;
}

uint32_t Premultiply(uint32_t c) {
  const int32_t A = static_cast<int32_t>(c >> 24);
  const int32_t Y = (c >> 16) & 0xFF, Cb = (c >> 8) & 0xFF, Cr = c & 0xFF;
  if (A == 0) return 0xFF008080u;
  if (A == 255) return c & 0x00FFFFFFu;
  const uint32_t y = static_cast<uint32_t>((Y * A) >> 8);
  const uint32_t cb = static_cast<uint32_t>((Cb - 128) * A / 256 + 128);
  const uint32_t cr = static_cast<uint32_t>((Cr - 128) * A / 256 + 128);
  return static_cast<uint32_t>(255 - A) << 24 | y << 16 | cb << 8 | cr;
}

// The whole table refilled: from colours when given, else the default ramp.
ErrCode Fill(QVPixMap* p, const uint32_t* colours, uint32_t flags) {
  Table t;
  Open(p, &t);
  if (colours != nullptr) return SetQVClut(p, colours, flags, 0, t.n - 1);
  for (uint32_t i = 0; i < t.n; ++i) {
    const uint32_t alpha = (i == 0 || i == 255) ? 0 : 128;
    t.rgb[i] = alpha << 24 | i << 16 | i << 8 | i;
  }
  return ConvertClutToAYCbCr(p, 0, t.n - 1);
}

void Premultiplied(const Table& t, uint32_t first, uint32_t last) {
  for (uint32_t k = first; k <= last; ++k) t.aycbcr[k] = Premultiply(t.aycbcr[k]);
  Recrc(t);
}

}  // namespace

extern "C" {

uint32_t RGBtoCbYCrY(uint32_t red, uint32_t green, uint32_t blue) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P3, "RGBtoCbYCrY(%u,%u,%u)", red, green, blue);
  const int32_t R = red & 0xFF, G = green & 0xFF, B = blue & 0xFF;
  const uint32_t Y = static_cast<uint32_t>((66 * R + 129 * G + 25 * B + 4224) >> 8) & 0xFF;
  const uint32_t Cb = static_cast<uint32_t>((-38 * R - 74 * G + 112 * B + 32896) >> 8) & 0xFF;
  const uint32_t Cr = static_cast<uint32_t>((112 * R - 94 * G - 18 * B + 32896) >> 8) & 0xFF;
  const uint32_t w = Cb << 24 | Y << 16 | Cr << 8 | Y;
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P3, "RGBtoCbYCrY", "0x%08X", w);
  return w;
}

uint32_t CbYCrYtoRGB(uint32_t cbycry, uint8_t second) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P3, "CbYCrYtoRGB(0x%08X,%d)", cbycry, second);
  uint32_t rgb = 0;
  if (second <= 1) {
    const uint32_t Y = second ? cbycry & 0xFF : (cbycry >> 16) & 0xFF;
    rgb = 0x80000000u | YCbCrToRgbBytes(Y, cbycry >> 24, (cbycry >> 8) & 0xFF);
  }
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P3, "CbYCrYtoRGB", "0x%08X", rgb);
  return rgb;
}

uint32_t AYCbCrtoRGB(uint32_t c) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P3, "AYCbCrtoRGB(0x%08X)", c);
  const uint32_t rgb = (c & 0xFF000000u) | YCbCrToRgbBytes((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P3, "AYCbCrtoRGB", "0x%08X", rgb);
  return rgb;
}

ErrCode CreateQVClut(QVPixMap* pixmap, const uint32_t* colours, uint32_t flags) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P3, "CreateQVClut(0x%08X,0x%08X,0x%02X)", Low(pixmap), Low(colours), flags);
  NeedMap(pixmap, __LINE__, "CreateQVClut: called with NULL map.");
  ErrCode result = noError;
  const uint32_t n = Entries(pixmap);
  const uint32_t code = pixmap->fmt & QV_FORMAT_CODE_MASK;
  if (pixmap->clut == nullptr && n != 0) {
    uint32_t* table = nullptr;
    if ((flags & kDevice) != 0) {
      const bool top = (flags & kQVPixMapAllocFromTop) != 0;
      auto* block = static_cast<uint8_t*>(xGetQVPhysMemory(
          8 * n + 40, top ? 1 : 0, (flags & kQVPixMapInAuxDeviceMemory) ? displayUnit_aux : displayUnit_main,
          top ? 0x21u : 0xA0001u, "Clut@0x%08X", Low(pixmap)));
      if (block == nullptr) {
        result = outOfQVPhysMemoryError;
      } else {
        if (code == INDEX4) {
          // Header words 2 to 5: the bytes 0 to 15 in order.
          for (uint8_t i = 0; i < 16; ++i) block[8 + i] = i;
        }
        table = reinterpret_cast<uint32_t*>(block + QV_CLUT_DEVICE_HEADER_BYTES);
      }
    } else if (code != INDEX1) {
      table = static_cast<uint32_t*>(std::malloc(8 * n + 16));
      if (table == nullptr) result = outOfCPUMemoryError;
    }
    if (table != nullptr) {
      pixmap->clut = table;
      Table t;
      Open(pixmap, &t);
      t.flags->flags = flags;
      t.flags->opflags = 0;
      std::memcpy(&t.flags->mark, QV_CLUT_MARK, 4);
      t.flags->AYCbCrClutCRC32Value = 0;
      result = Fill(pixmap, colours, flags);
    }
  }
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P3, "CreateQVClut", "%s", ErrorString(result));
  return result;
}

void FreeQVClut(QVPixMap* pixmap) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P3, "FreeQVClut(0x%08X)", Low(pixmap));
  if (pixmap != nullptr && pixmap->clut != nullptr) {
    if (InDeviceMemory(pixmap->clut))
      FreeQVPhysMemory(reinterpret_cast<uint8_t*>(pixmap->clut) - QV_CLUT_DEVICE_HEADER_BYTES);
    else
      std::free(pixmap->clut);
    pixmap->clut = nullptr;
  }
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P3, "FreeQVClut", "void");
}

ErrCode ResetQVClut(QVPixMap* pixmap, const uint32_t* colours, uint32_t flags) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P3, "ResetQVClut(0x%08X,0x%08X,0x%02X)", Low(pixmap), Low(colours), flags);
  NeedMap(pixmap, __LINE__, "ResetQVClut: called with NULL map.");
  ErrCode result;
  Table t;
  if (pixmap->clut == nullptr) {
    result = CreateQVClut(pixmap, colours, flags);
  } else if (!Open(pixmap, &t)) {
    result = illegalOperationError;
  } else {
    const uint32_t form = kAycbcrColours | kPremultiplied;
    t.flags->flags = (t.flags->flags & ~form) | (flags & form);
    result = Fill(pixmap, colours, flags);
  }
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P3, "ResetQVClut", "%s", ErrorString(result));
  return result;
}

ErrCode SetQVClut(QVPixMap* pixmap, const uint32_t* colours, uint32_t flags, uint32_t first, uint32_t last) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P3, "SetQVClut(0x%08X,0x%08X,0x%02X,%u,%u)", Low(pixmap), Low(colours),
             flags, first, last);
  NeedMap(pixmap, __LINE__, "SetQVClut: called with NULL map.");
  ErrCode result = illegalOperationError;
  Table t;
  if (colours != nullptr && Open(pixmap, &t) && Range(t, &first, &last)) {
    result = noError;
    if ((flags & kAycbcrColours) != 0) {
      for (uint32_t k = first; k <= last; ++k) t.aycbcr[k] = colours[k - first];
      ConvertClutToRGB32(pixmap, first, last);
      if ((t.flags->flags & kPremultiplied) != 0)
        Premultiplied(t, first, last);
      else
        Recrc(t);
    } else {
      for (uint32_t k = first; k <= last; ++k) t.rgb[k] = colours[k - first];
      result = ConvertClutToAYCbCr(pixmap, first, last);
    }
  }
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P3, "SetQVClut", "%s", ErrorString(result));
  return result;
}

ErrCode SetQVPremultClut(QVPixMap* pixmap, const uint32_t* colours, uint32_t flags, uint32_t first,
                         uint32_t last) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P3, "SetQVPremultClut(0x%08X,0x%08X,0x%02X,%u,%u)", Low(pixmap),
             Low(colours), flags, first, last);
  NeedMap(pixmap, __LINE__, "SetQVPremultClut: called with NULL map.");
  ErrCode result = illegalOperationError;
  Table t;
  if (colours != nullptr && Open(pixmap, &t) && Range(t, &first, &last) &&
      (t.flags->flags & kPremultiplied) != 0 && (flags & kAycbcrColours) != 0) {
    for (uint32_t k = first; k <= last; ++k) t.aycbcr[k] = colours[k - first];
    Recrc(t);
    result = noError;
  }
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P3, "SetQVPremultClut", "%s", ErrorString(result));
  return result;
}

ErrCode GetQVClut(QVPixMap* pixmap, uint32_t* destination, uint32_t flags, uint32_t first, uint32_t last,
                  uint32_t* flagsCopy) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P3, "GetQVClut(0x%08X,0x%08X,0x%02X,%u,%u,0x%08X)", Low(pixmap),
             Low(destination), flags, first, last, Low(flagsCopy));
  NeedMap(pixmap, __LINE__, "GetQVClut: called with NULL map.");
  ErrCode result = illegalOperationError;
  Table t;
  if (destination != nullptr && Open(pixmap, &t) && Range(t, &first, &last)) {
    const uint32_t* from = (flags & kAycbcrColours) != 0 ? t.aycbcr : t.rgb;
    for (uint32_t k = first; k <= last; ++k) destination[k - first] = from[k];
    if (flagsCopy != nullptr) *flagsCopy = t.flags->flags;
    result = noError;
  }
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P3, "GetQVClut", "%s", ErrorString(result));
  return result;
}

ErrCode ConvertClutToAYCbCr(QVPixMap* pixmap, uint32_t first, uint32_t last) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P3, "ConvertClutToAYCbCr(0x%08X,%u,%u)", Low(pixmap), first, last);
  NeedMap(pixmap, __LINE__, "ConvertClutToAYCbCr: called with NULL map.");
  ErrCode result = illegalOperationError;
  Table t;
  if (Open(pixmap, &t) && Range(t, &first, &last)) {
    for (uint32_t k = first; k <= last; ++k) t.aycbcr[k] = RgbToAycbcr(t.rgb[k]);
    if ((t.flags->flags & kPremultiplied) != 0)
      Premultiplied(t, first, last);
    else
      Recrc(t);
    result = noError;
  }
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P3, "ConvertClutToAYCbCr", "%s", ErrorString(result));
  return result;
}

ErrCode ConvertClutToRGB32(QVPixMap* pixmap, uint32_t first, uint32_t last) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P3, "ConvertClutToRGB32(0x%08X,%u,%u)", Low(pixmap), first, last);
  NeedMap(pixmap, __LINE__, "ConvertClutToRGB32: called with NULL map.");
  ErrCode result = illegalOperationError;
  Table t;
  if (Open(pixmap, &t) && Range(t, &first, &last)) {
    for (uint32_t k = first; k <= last; ++k) t.rgb[k] = clutAYCbCrtoRGB32(t.aycbcr[k]);
    result = noError;
  }
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P3, "ConvertClutToRGB32", "%s", ErrorString(result));
  return result;
}

ErrCode ConvertAYCbCrClutToPremultiplied(QVPixMap* pixmap, uint32_t first, uint32_t last) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P3, "ConvertAYCbCrClutToPremultiplied(0x%08X,%u,%u)", Low(pixmap), first,
             last);
  NeedMap(pixmap, __LINE__, "ConvertAYCbCrClutToPremultiplied: called with NULL map.");
  ErrCode result = illegalOperationError;
  Table t;
  if (Open(pixmap, &t) && Range(t, &first, &last) && (t.flags->flags & kPremultiplied) != 0) {
    Premultiplied(t, first, last);
    result = noError;
  }
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P3, "ConvertAYCbCrClutToPremultiplied", "%s", ErrorString(result));
  return result;
}

uint32_t* GetAYCbCrClutAddr(QVPixMap* pixmap) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P3, "GetAYCbCrClutAddr(0x%08X)", Low(pixmap));
  NeedMap(pixmap, __LINE__, "GetAYCbCrClutAddr: called with NULL map.");
  Table t;
  uint32_t* addr = Open(pixmap, &t) ? t.aycbcr : nullptr;
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P3, "GetAYCbCrClutAddr", "0x%08X", Low(addr));
  return addr;
}

uint32_t GetAYCbCrClutCRC(QVPixMap* pixmap) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P3, "GetAYCbCrClutCRC(0x%08X)", Low(pixmap));
  NeedMap(pixmap, __LINE__, "GetAYCbCrClutCRC: called with NULL map.");
  Table t;
  const uint32_t crc = Open(pixmap, &t) ? t.flags->AYCbCrClutCRC32Value : 0;
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P3, "GetAYCbCrClutCRC", "0x%08X", crc);
  return crc;
}

uint32_t GetQVClutFlag(QVPixMap* pixmap) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P3, "GetQVClutFlag(0x%08X)", Low(pixmap));
  NeedMap(pixmap, __LINE__, "GetQVClutFlag: called with NULL map.");
  Table t;
  const uint32_t flags = Open(pixmap, &t) ? t.flags->flags : 0;
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P3, "GetQVClutFlag", "0x%08X", flags);
  return flags;
}

ErrCode GetQVClutStatus(QVPixMap* pixmap, uint8_t* inDeviceMemory, uint8_t* premultiplied) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P3, "GetQVClutStatus(0x%08X,0x%08X,0x%08X)", Low(pixmap),
             Low(inDeviceMemory), Low(premultiplied));
  NeedMap(pixmap, __LINE__, "GetQVClutStatus: called with NULL map.");
  Table t;
  if (Open(pixmap, &t)) {
    if (inDeviceMemory != nullptr) *inDeviceMemory = InDeviceMemory(pixmap->clut);
    if (premultiplied != nullptr) *premultiplied = (t.flags->flags & kPremultiplied) != 0;
  }
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P3, "GetQVClutStatus", "%s", ErrorString(noError));
  return noError;
}

ErrCode repairTexWarpClut(QVPixMap* pixmap, uint32_t, uint8_t skip) {
  if (skip != 0) return noError;
  NeedMap(pixmap, __LINE__, "repairTexWarpClut: called with NULL srcMap!");
  Table t;
  if ((pixmap->fmt & QV_FORMAT_CODE_MASK) != INDEX8 || !Open(pixmap, &t)) return illegalOperationError;
  for (uint32_t k = 0; k < t.n; ++k) {
    uint32_t v = t.aycbcr[k];
    uint32_t a = v >> 24, y = (v >> 16) & 0xFF, cb = (v >> 8) & 0xFF, cr = v & 0xFF;
    if (a >= 1 && a <= 254) ++a;
    if (y >= 1 && y <= 254) ++y;
    if (cb >= 129 && cb <= 254) ++cb;
    if (cr >= 129 && cr <= 254) ++cr;
    t.aycbcr[k] = a << 24 | y << 16 | cb << 8 | cr;
  }
  Recrc(t);
  return noError;
}

}  // extern "C"
