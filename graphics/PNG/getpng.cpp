// The PNG loader: a PNG file or stream decoded by libpng straight into the
// caller's pixmap record, its buffers in device memory (so the chip can show
// them) or in the heap; palettes become the chip's colour tables, truecolour
// pixels AYCbCr words.
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "QVClut.h"
#include "QVPng.h"
#include "memory_library.h"
#include "os_task.h"
#include "QVAlphaMask.h"
#include "trace.h"

namespace {

constexpr uint32_t kPixelPlacement = 0x88021;
constexpr uint32_t kClutPlacement = 0xa0001;

uint32_t Low(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
const char* Bool(uint8_t b) { return b ? "TRUE" : "FALSE"; }

// The memory source: a read cursor that knows where the caller's buffer ends.
struct MemorySource {
  const uint8_t* cursor;
  const uint8_t* end;
};

// Everything one load holds, kept in memory so that a libpng error (longjmp)
// finds what to release.
struct Load {
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_infop endInfo = nullptr;
  png_bytepp rows = nullptr;
  ErrCode result = noError;
  // The palette's tRNS as the file gives it (ReadTransparency).
  bool haveTransparency = false;
  int transparencyCount = 0;
  uint8_t transparency[256] = {};
};

// libpng drops a whole tRNS that is longer than the palette; the loader
// reads the chunk itself, so that such a tRNS can be cut to the palette.
// As libpng would, it keeps the first one after the PLTE only.
int ReadTransparency(png_structp png, png_unknown_chunkp chunk) {
  auto* s = static_cast<Load*>(png_get_user_chunk_ptr(png));
  if (std::memcmp(chunk->name, "tRNS", 4) != 0) return 0;
  if (!s->haveTransparency && png_get_valid(png, s->info, PNG_INFO_PLTE) != 0) {
    s->haveTransparency = true;
    s->transparencyCount = chunk->size < sizeof s->transparency ? static_cast<int>(chunk->size) : 256;
    if (s->transparencyCount > 0) std::memcpy(s->transparency, chunk->data, static_cast<size_t>(s->transparencyCount));
  }
  return 1;
}

uint8_t* RowAt(const QVPixMap* p, uint32_t row) {
  return static_cast<uint8_t*>(p->baseAddr) + size_t{4} * p->pitch * row;
}

// The colour table of an indexed picture: n entries, the flag record, n
// converted entries. Returns false when it cannot be allocated.
bool BuildClut(Load* s, QVPixMap* p, uint8_t heap) {
  png_colorp palette = nullptr;
  int count = 0;
  if (png_get_PLTE(s->png, s->info, &palette, &count) == 0) count = 0;
  uint32_t n = QVClutSize(p->fmt);
  if (static_cast<uint32_t>(count) > n) n = static_cast<uint32_t>(count);
  uint32_t* clut;
  if (heap) {
    clut = static_cast<uint32_t*>(std::calloc(2 * n + 4, sizeof(uint32_t)));
  } else {
    auto* block = static_cast<uint8_t*>(
        xGetQVPhysMemory(8 * n + 40, 0, 0, kClutPlacement, "PNG clut buffer@0x%x", Low(p)));
    clut = block != nullptr ? reinterpret_cast<uint32_t*>(block + QV_CLUT_DEVICE_HEADER_BYTES) : nullptr;
  }
  if (clut == nullptr) return false;
  clut[n] = heap ? 0 : 1;  // the flags word of the record after the entries
  for (int i = 0; i < count; ++i)
    clut[i] = 0x80u << 24 | uint32_t{palette[i].red} << 16 | uint32_t{palette[i].green} << 8 |
              palette[i].blue;
  p->clut = clut;
  if (s->haveTransparency) {
    const int m = s->transparencyCount < count ? s->transparencyCount : count;
    for (int i = 0; i < m; ++i) {
      uint32_t alpha = s->transparency[i] >> 1;
      if (alpha == 127) alpha = 128;
      clut[i] = alpha << 24 | (clut[i] & 0xFFFFFFu);
    }
  }
  ConvertClutToAYCbCr(p, 0, static_cast<uint32_t>(count - 1));
  return true;
}

uint32_t Limit(uint32_t v, uint32_t lo, uint32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// RGBtoCbYCrY's arithmetic, for the loop below while its calls are not
// traced: the same word, without a call per pixel.
uint32_t CbYCrY(uint32_t r, uint32_t g, uint32_t b) {
  const int32_t R = static_cast<int32_t>(r), G = static_cast<int32_t>(g), B = static_cast<int32_t>(b);
  const uint32_t y = static_cast<uint32_t>((66 * R + 129 * G + 25 * B + 4224) >> 8) & 0xFF;
  const uint32_t cb = static_cast<uint32_t>((-38 * R - 74 * G + 112 * B + 32896) >> 8) & 0xFF;
  const uint32_t cr = static_cast<uint32_t>((112 * R - 94 * G - 18 * B + 32896) >> 8) & 0xFF;
  return cb << 24 | y << 16 | cr << 8 | y;
}

// One staging word to AYCbCr: a zero alpha takes black.
template <bool kTraced>
uint32_t ToAYCbCr(uint32_t word) {
  const uint32_t a = word >> 24;
  const uint32_t r = a == 0 ? 0 : (word >> 16) & 0xFF;
  const uint32_t g = a == 0 ? 0 : (word >> 8) & 0xFF;
  const uint32_t b = a == 0 ? 0 : word & 0xFF;
  const uint32_t c = kTraced ? RGBtoCbYCrY(r, g, b) : CbYCrY(r, g, b);
  const uint32_t yy = Limit(c & 0xFF, 16, 235);
  const uint32_t cb = Limit(c >> 24, 16, 240);
  const uint32_t cr = Limit((c >> 8) & 0xFF, 16, 240);
  return a << 24 | yy << 16 | cb << 8 | cr;
}

#if defined(__SSE2__)
// Eight words at a time. Every sum of CbYCrY lies in 0..65535, so 16-bit
// lanes that wrap give the same bits. Returns the pixels done.
int32_t ConvertEights(uint32_t* row, int32_t w) {
  const __m128i low = _mm_set1_epi32(0xFF);
  const __m128i zero = _mm_setzero_si128();
  auto lanes = [](int v) { return _mm_set1_epi16(static_cast<int16_t>(v)); };
  int32_t x = 0;
  for (; x + 8 <= w; x += 8) {
    __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
    __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + 4));
    __m128i a0 = _mm_srli_epi32(v0, 24), a1 = _mm_srli_epi32(v1, 24);
    // Pixels with alpha 0 take black.
    __m128i k0 = _mm_andnot_si128(_mm_cmpeq_epi32(a0, zero), low);
    __m128i k1 = _mm_andnot_si128(_mm_cmpeq_epi32(a1, zero), low);
    __m128i r = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(v0, 16), k0), _mm_and_si128(_mm_srli_epi32(v1, 16), k1));
    __m128i g = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(v0, 8), k0), _mm_and_si128(_mm_srli_epi32(v1, 8), k1));
    __m128i b = _mm_packs_epi32(_mm_and_si128(v0, k0), _mm_and_si128(v1, k1));
    __m128i y = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(r, lanes(66)), _mm_mullo_epi16(g, lanes(129))),
                              _mm_add_epi16(_mm_mullo_epi16(b, lanes(25)), lanes(4224)));
    __m128i cb = _mm_sub_epi16(_mm_add_epi16(_mm_mullo_epi16(b, lanes(112)), lanes(32896)),
                               _mm_add_epi16(_mm_mullo_epi16(r, lanes(38)), _mm_mullo_epi16(g, lanes(74))));
    __m128i cr = _mm_sub_epi16(_mm_add_epi16(_mm_mullo_epi16(r, lanes(112)), lanes(32896)),
                               _mm_add_epi16(_mm_mullo_epi16(g, lanes(94)), _mm_mullo_epi16(b, lanes(18))));
    y = _mm_min_epi16(_mm_max_epi16(_mm_srli_epi16(y, 8), lanes(16)), lanes(235));
    cb = _mm_min_epi16(_mm_max_epi16(_mm_srli_epi16(cb, 8), lanes(16)), lanes(240));
    cr = _mm_min_epi16(_mm_max_epi16(_mm_srli_epi16(cr, 8), lanes(16)), lanes(240));
    __m128i a = _mm_packs_epi32(a0, a1);
    __m128i lo = _mm_or_si128(cr, _mm_slli_epi16(cb, 8));  // Cb << 8 | Cr
    __m128i hi = _mm_or_si128(y, _mm_slli_epi16(a, 8));    // A << 8 | Y
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_unpacklo_epi16(lo, hi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x + 4), _mm_unpackhi_epi16(lo, hi));
  }
  return x;
}
#else
int32_t ConvertEights(uint32_t*, int32_t) { return 0; }
#endif

void ConvertToAYCbCr(QVPixMap* p) {
  // While RGBtoCbYCrY's calls would print nothing, its arithmetic is done
  // here, eight pixels at a time.
  const bool traced = Trace_Enabled(TRACE_GRAPHICS, TRACE_P3) != 0;
  for (int32_t y = 0; y < p->h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(RowAt(p, static_cast<uint32_t>(y)));
    int32_t x = traced ? 0 : ConvertEights(row, p->w);
    for (; x < p->w; ++x) row[x] = traced ? ToAYCbCr<true>(row[x]) : ToAYCbCr<false>(row[x]);
  }
}

// Repeats each row's last index up to the next row.
void FillIndex8Tails(QVPixMap* p) {
  const uint32_t rowBytes = 4 * p->pitch;
  if (p->w <= 0 || (rowBytes - static_cast<uint32_t>(p->w)) % 4 == 0) return;
  for (int32_t y = 0; y < p->h; ++y) {
    uint8_t* row = RowAt(p, static_cast<uint32_t>(y));
    std::memset(row + p->w, row[p->w - 1], rowBytes - static_cast<uint32_t>(p->w));
  }
}

// Steps 3 to 10 of a load, once the source is installed. libpng errors
// (a damaged or truncated stream) land here as badFormatError.
ErrCode Decode(Load* s, QVPixMap* p, uint8_t bLoadImage, uint8_t heap, bool keepRGB32) {
  if (setjmp(png_jmpbuf(s->png))) return badFormatError;
  static constexpr png_byte kTransparency[] = {'t', 'R', 'N', 'S', '\0'};
  png_set_keep_unknown_chunks(s->png, PNG_HANDLE_CHUNK_ALWAYS, kTransparency, 1);
  png_set_read_user_chunk_fn(s->png, s, ReadTransparency);
  png_read_info(s->png, s->info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colourType = 0;
  png_get_IHDR(s->png, s->info, &width, &height, &depth, &colourType, nullptr, nullptr, nullptr);
  p->x = p->y = 0;
  p->w = static_cast<int32_t>(width);
  p->h = static_cast<int32_t>(height);
  p->clut = nullptr;
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    switch (depth) {
      case 1: p->fmt = INDEX1; break;
      case 4: p->fmt = INDEX4; break;
      case 8: p->fmt = INDEX8; break;
      default: return badFormatError;
    }
    if (!bLoadImage) return noError;
    if (!BuildClut(s, p, heap)) return outOfQVPhysMemoryError;
  } else if (colourType == PNG_COLOR_TYPE_RGB || colourType == PNG_COLOR_TYPE_RGB_ALPHA) {
    if (!bLoadImage) return noError;
    if (depth != 8 && depth != 16) return badFormatError;
    const bool alpha = colourType == PNG_COLOR_TYPE_RGB_ALPHA;
    if (depth == 16) png_set_strip_16(s->png);
    if (alpha || depth == 8) {
      // Staging words A<<24|R<<16|G<<8|B in the CPU's order.
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
      if (alpha)
        png_set_swap_alpha(s->png);
      else
        png_set_filler(s->png, 0x80, PNG_FILLER_BEFORE);
#else
      png_set_bgr(s->png);
      if (!alpha) png_set_filler(s->png, 0x80, PNG_FILLER_AFTER);
#endif
      p->fmt = RGB32;
    } else {
      p->fmt = RGB24;  // red, green, blue bytes
    }
  } else {
    return badFormatError;
  }
  png_set_interlace_handling(s->png);
  png_read_update_info(s->png, s->info);
  png_get_IHDR(s->png, s->info, &width, &height, nullptr, nullptr, nullptr, nullptr, nullptr);
  p->x = p->y = 0;
  p->w = static_cast<int32_t>(width);
  p->h = static_cast<int32_t>(height);
  const int32_t size = QVGDLEBufferSize(p);
  // A header may claim more than any buffer holds; and each packed row
  // must fit in the pitch.
  if (size < 0 || png_get_rowbytes(s->png, s->info) > size_t{4} * p->pitch) return badFormatError;

  if (heap) {
    if ((p->fmt & QV_FORMAT_CODE_MASK) != INDEX8) {
      std::printf("GetPNG: Incorrect pixmap format (requires INDEX8)");
      return badFormatError;
    }
    p->baseAddr = std::calloc(size == 0 ? 1 : static_cast<size_t>(size), 1);
    if (p->baseAddr == nullptr) return badFormatError;
  } else {
    p->baseAddr = xGetQVPhysMemory(static_cast<uint32_t>(size), 0, 0, kPixelPlacement, "PNG buffer");
    if (p->baseAddr == nullptr) return outOfQVPhysMemoryError;
  }
  p->baseAddr2 = nullptr;
  p->ext = nullptr;

  s->rows = static_cast<png_bytepp>(std::malloc(sizeof(png_bytep) * (height == 0 ? 1 : height)));
  if (s->rows == nullptr) return outOfCPUMemoryError;
  for (png_uint_32 i = 0; i < height; ++i) s->rows[i] = RowAt(p, i);
  png_read_image(s->png, s->rows);

  if ((p->fmt & QV_FORMAT_CODE_MASK) == RGB32 && !keepRGB32) {
    p->fmt = AYCbCr;
    ConvertToAYCbCr(p);
  }
  if ((p->fmt & QV_FORMAT_CODE_MASK) == INDEX8) FillIndex8Tails(p);
  return noError;
}

// One load from a file (path) or a bounded memory stream (mem).
ErrCode LoadPNG(const char* path, MemorySource* mem, QVPixMap* p, uint8_t bLoadImage, uint8_t heap,
                bool keepRGB32) {
  Load s;
  s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (s.png != nullptr) s.info = png_create_info_struct(s.png);
  if (s.info != nullptr) s.endInfo = png_create_info_struct(s.png);
  if (s.endInfo == nullptr) {
    if (s.png != nullptr) png_destroy_read_struct(&s.png, s.info != nullptr ? &s.info : nullptr, nullptr);
    return outOfCPUMemoryError;
  }
  FILE* file = nullptr;
  if (path != nullptr) {
    file = std::fopen(path, "rb");
    if (file == nullptr) {
      std::printf("Could not open %s\n", path);
      png_destroy_read_struct(&s.png, &s.info, &s.endInfo);
      return notFoundError;
    }
    png_set_read_fn(s.png, file, myPngReadData);
  } else {
    png_set_read_fn(s.png, mem, myPngReadDataMem);
  }
  ErrCode result = Decode(&s, p, bLoadImage, heap, keepRGB32);
  std::free(s.rows);
  png_destroy_read_struct(&s.png, &s.info, &s.endInfo);
  if (file != nullptr) std::fclose(file);
  return result;
}

}  // namespace

extern "C" {

void myPngReadData(png_structp png, png_bytep data, png_size_t length) {
  FILE* f = static_cast<FILE*>(png_get_io_ptr(png));
  if (std::fread(data, 1, length, f) != length) png_error(png, "Read Error");
}

void myPngReadDataMem(png_structp png, png_bytep data, png_size_t length) {
  auto* src = static_cast<MemorySource*>(png_get_io_ptr(png));
  if (length > static_cast<size_t>(src->end - src->cursor)) png_error(png, "Read past the end of the stream");
  std::memcpy(data, src->cursor, length);
  src->cursor += length;
}

ErrCode GetPNG(const char* path, QVPixMap* pixmap, uint8_t bLoadImage, uint8_t bHeapMemory) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P2, "GetPNG(%s,0x%08X,%s,%s)", path, Low(pixmap), Bool(bLoadImage),
             Bool(bHeapMemory));
  ErrCode r = LoadPNG(path, nullptr, pixmap, bLoadImage, bHeapMemory, false);
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P2, "GetPNG", "0x%08X,%s", Low(pixmap), ErrorString(r));
  return r;
}

ErrCode GetPNGfromMemory(const uint8_t* buffer, QVPixMap* pixmap, uint8_t bLoadImage, uint8_t bHeapMemory,
                         size_t length) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P2, "GetPNG(%p,0x%08X,%s,%s)", static_cast<const void*>(buffer),
             Low(pixmap), Bool(bLoadImage), Bool(bHeapMemory));
  MemorySource mem{buffer, buffer + (buffer != nullptr ? length : 0)};
  ErrCode r = LoadPNG(nullptr, &mem, pixmap, bLoadImage, bHeapMemory, false);
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P2, "GetPNG", "0x%08X,%s", Low(pixmap), ErrorString(r));
  return r;
}

ErrCode GetPNGAlpha(const char* path, QVPixMap* pixmap) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P2, "GetPNGAlpha(%s,0x%08X)", path, Low(pixmap));
  // Loaded without the AYCbCr step, so that truecolour pictures stay RGB32.
  ErrCode r = LoadPNG(path, nullptr, pixmap, 1, 0, true);
  if (r == noError && (pixmap->fmt & QV_FORMAT_CODE_MASK) != RGB32) {
    std::printf("GetPNGAlpha only supports 24 bit pixmaps\n");
    FreePNG(pixmap);
    pixmap->baseAddr = nullptr;
    pixmap->clut = nullptr;
    r = badFormatError;
  } else if (r == noError) {
    QVLuminanceToAlpha(pixmap);
  }
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P2, "GetPNGAlpha", "0x%08X,%s", Low(pixmap), ErrorString(r));
  return r;
}

void FreePNG(QVPixMap* pixmap) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P2, "FreePNG(0x%08X)", Low(pixmap));
  if (pixmap != nullptr) {
    if (AddressIsInQVPhysMemory(pixmap->baseAddr, 0, nullptr))
      FreeQVPhysMemory(pixmap->baseAddr);
    else
      OS_Free(&pixmap->baseAddr);
    if (pixmap->clut != nullptr) {
      if (AddressIsInQVPhysMemory(pixmap->clut, 0, nullptr))
        FreeQVPhysMemory(reinterpret_cast<uint8_t*>(pixmap->clut) - QV_CLUT_DEVICE_HEADER_BYTES);
      else
        OS_Free(&pixmap->clut);
    }
  }
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P2, "FreePNG", "%s", "void");
}

}  // extern "C"
