// The PNG writer: a pixmap in INDEX8 goes out as an 8-bit paletted PNG with
// a full transparency table, the direct formats (RGB12, RGB32, YCbCr,
// AYCbCr) as 8-bit truecolour with alpha, converted one row at a time.
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "QVClut.h"
#include "QVPng.h"
#include "trace.h"

extern "C" {
uint8_t pngExtAlpha = 1;
FILE* fpout = nullptr;
}

namespace {

// The pitch counts 32-bit words, so a row starts at 4 * pitch * row bytes: with pitch 10, row 3
// begins at byte 120. The size_t factor widens the product where size_t is 64 bits.
const uint32_t* SourceRow(const QVPixMap* p, uint32_t row) {
  return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(p->baseAddr) +
                                           size_t{4} * p->pitch * row);
}

// What one call holds; lives in memory so that a libpng error (longjmp)
// finds every resource to release.
struct WriteState {
  // png and info stay null until PutPNG creates them, and Release relies on that to tell how far a
  // call got.
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_colorp palette = nullptr;
  png_bytep trans = nullptr;
  // One pointer per picture row. The pointers lead into the pixmap or to rowBuffer, so Release
  // frees this array and never the rows through it.
  png_bytepp rows = nullptr;
  uint32_t* rowBuffer = nullptr;
};

// Works on a state filled to any point, since free accepts null and the libpng structures are
// tested first. Clearing the pointers makes a second call harmless.
void Release(WriteState* s) {
  std::free(s->rows);
  std::free(s->rowBuffer);
  std::free(s->palette);
  std::free(s->trans);
  s->rows = nullptr;
  s->rowBuffer = nullptr;
  s->palette = nullptr;
  s->trans = nullptr;
  if (s->png != nullptr) png_destroy_write_struct(&s->png, s->info != nullptr ? &s->info : nullptr);
  s->png = nullptr;
  s->info = nullptr;
}

using RowConverter = uint32_t* (*)(QVPixMap*, uint32_t, uint32_t*);

// The null answer doubles as PutPNG's format test, so a format added here is accepted there at
// once. INDEX8 also gets null, because its rows go out unconverted.
RowConverter ConverterOf(uint32_t code) {
  switch (code) {
    case RGB12: return ConvertRGB12Row_RGB32;
    case RGB32: return ConvertPixMapRGB32Row_PngRGB32;
    case YCbCr: return ConvertYCbCrRow_RGB32;
    case AYCbCr: return ConvertAYCbCrRow_RGB32;
    default: return nullptr;
  }
}

// The body after the structures exist. Returns 0 or 1.
int WriteImage(WriteState* s, QVPixMap* p, uint32_t code) {
  // A libpng error in any call below, including one raised by myPngWriteData, jumps back here and
  // becomes 1. Nothing is freed in this function: whatever was allocated hangs on s, which belongs
  // to PutPNG, and is released there.
  if (setjmp(png_jmpbuf(s->png))) return 1;
  const bool indexed = code == INDEX8;
  const uint32_t w = static_cast<uint32_t>(p->w);
  const uint32_t h = static_cast<uint32_t>(p->h);
  png_set_IHDR(s->png, s->info, w, h, 8, indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (indexed) {
    s->palette = static_cast<png_colorp>(std::calloc(256, sizeof(png_color)));
    if (s->palette == nullptr) {
      std::printf("Could not create palette \n");
      return 1;
    }
    // Reads 256 entries whatever the picture uses, so the colour table must hold that many. The
    // casts to png_byte keep the low eight bits, which drops the alpha and the higher colours.
    for (int i = 0; i < 256; ++i) {
      const uint32_t e = p->clut[i];
      s->palette[i].red = static_cast<png_byte>(e >> 16);
      s->palette[i].green = static_cast<png_byte>(e >> 8);
      s->palette[i].blue = static_cast<png_byte>(e);
    }
    png_set_PLTE(s->png, s->info, s->palette, 256);
    s->trans = static_cast<png_bytep>(std::calloc(256, 1));
    if (s->trans == nullptr) {
      std::printf(" could not create tRNS \n");
      return 1;
    }
    for (int i = 0; i < 256; ++i) {
      const uint32_t alpha = p->clut[i] >> 24;
      // Table alpha runs from 0 to 128 and is doubled for the file: 64 gives 128. Full alpha needs
      // its own case, because 2 * 128 = 256 would wrap to 0 and turn opaque entries transparent;
      // it takes 254, the double of 127.
      s->trans[i] = static_cast<png_byte>(alpha == 128 ? 254 : (2 * alpha) & 0xFF);
    }
    png_set_tRNS(s->png, s->info, s->trans, 256, nullptr);
  } else {
    // Row words are A<<24|R<<16|G<<8|B in the CPU's order; the file wants
    // red, green, blue, alpha.
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    png_set_swap_alpha(s->png);
#else
    // On a little-endian CPU such a word lies in memory as blue, green, red, alpha, so swapping
    // red and blue gives the file's order. It has to be set before the first row is written.
    png_set_bgr(s->png);
#endif
  }
  png_write_info(s->png, s->info);
  // At least one slot is requested, so that a null answer means lack of memory and not an empty
  // picture.
  s->rows = static_cast<png_bytepp>(std::malloc(sizeof(png_bytep) * (h == 0 ? 1 : h)));
  if (s->rows == nullptr) {
    std::printf("No memory to allocate row buffer\n");
    return 1;
  }
  if (indexed) {
    for (uint32_t i = 0; i < h; ++i)
      s->rows[i] = const_cast<png_bytep>(reinterpret_cast<const png_byte*>(SourceRow(p, i)));
    // The rows go out straight from the pixmap; libpng takes w bytes of each and leaves the
    // padding up to the pitch.
    png_write_image(s->png, s->rows);
  } else {
    s->rowBuffer = static_cast<uint32_t*>(std::calloc(w == 0 ? 1 : w, sizeof(uint32_t)));
    if (s->rowBuffer == nullptr) {
      std::printf("No memory to allocate row buffer\n");
      return 1;
    }
    const RowConverter convert = ConverterOf(code);
    // Every row is converted into the same rowBuffer, so each must be written before the next
    // conversion overwrites it. Collecting the pointers for one png_write_image call would repeat
    // the last row throughout the picture.
    for (uint32_t i = 0; i < h; ++i) {
      s->rows[i] = reinterpret_cast<png_bytep>(convert(p, i, s->rowBuffer));
      png_write_rows(s->png, &s->rows[i], 1);
    }
  }
  png_write_end(s->png, nullptr);
  return 0;
}

}  // namespace

extern "C" {

// png_error does not return: it jumps to the setjmp in WriteImage, so this may run only while that
// function is active.
void myPngWriteData(png_structp png, png_bytep data, png_size_t length) {
  FILE* f = static_cast<FILE*>(png_get_io_ptr(png));
  // A full disk must not pass for a written picture.
  if (std::fwrite(data, 1, length, f) != length) png_error(png, "Write Error");
}

// Two 16-bit pixels share a word, the left one in the high half. Each colour's four bits become
// the high bits of its byte, and alpha 0 to 7 is multiplied by 32 while 8 and above give 254. For
// example 0x3F80 becomes 0x60F08000.
uint32_t* ConvertRGB12Row_RGB32(QVPixMap* pixmap, uint32_t row, uint32_t* out) {
  const uint32_t* src = SourceRow(pixmap, row);
  for (int32_t k = 0; k < pixmap->w; ++k) {
    const uint32_t word = src[k / 2];
    const uint32_t px = (k % 2 == 0) ? word >> 16 : word & 0xFFFFu;
    const uint32_t a = px >> 12;
    const uint32_t alpha = a < 8 ? a * 32 : 254;
    out[k] = alpha << 24 | ((px >> 8) & 0xFu) << 20 | ((px >> 4) & 0xFu) << 12 | (px & 0xFu) << 4;
  }
  return out;
}

// Two neighbouring pixels share one word, and k % 2 tells CbYCrYtoRGB which of them is wanted. The
// format has no alpha, so each pixel gets 254, the value opaque pixels also get in the other
// formats converted here.
uint32_t* ConvertYCbCrRow_RGB32(QVPixMap* pixmap, uint32_t row, uint32_t* out) {
  const uint32_t* src = SourceRow(pixmap, row);
  for (int32_t k = 0; k < pixmap->w; ++k)
    out[k] = 0xFE000000u | (CbYCrYtoRGB(src[k / 2], static_cast<uint8_t>(k % 2)) & 0xFFFFFFu);
  return out;
}

// The word from AYCbCrtoRGB is stored whole, top byte included, so the file's alpha is what that
// function returns; pngExtAlpha has no effect here.
uint32_t* ConvertAYCbCrRow_RGB32(QVPixMap* pixmap, uint32_t row, uint32_t* out) {
  const uint32_t* src = SourceRow(pixmap, row);
  for (int32_t k = 0; k < pixmap->w; ++k) out[k] = AYCbCrtoRGB(src[k]);
  return out;
}

uint32_t* ConvertPixMapRGB32Row_PngRGB32(QVPixMap* pixmap, uint32_t row, uint32_t* out) {
  const uint32_t* src = SourceRow(pixmap, row);
  for (int32_t k = 0; k < pixmap->w; ++k) {
    uint32_t a = src[k] >> 24;
    // Doubling 128 would wrap to 0 in eight bits, so it is lowered to 127 first and comes out as
    // 254. With pngExtAlpha clear, 128 is stored as 127 and lower values stay as they are.
    if (a == 128) a = 127;
    const uint32_t alpha = pngExtAlpha ? (2 * a) & 0xFFu : a;
    out[k] = alpha << 24 | (src[k] & 0xFFFFFFu);
  }
  return out;
}

// The open file is kept in the global fpout, so calls must not overlap.
int PutPNG(QVPixMap* pixmap, const char* path) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P2, "PutPNG(0x%08X,%s)",
             static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pixmap)), path);
  int result = 0;
  fpout = std::fopen(path, "wb");
  if (fpout == nullptr) {
    std::printf("Could not open output file %s\n", path);
    result = 1;
  } else {
    const uint32_t code = pixmap != nullptr ? pixmap->fmt & QV_FORMAT_CODE_MASK : 0xFFu;
    // A paletted pixmap without its table cannot be written.
    const bool accepted = pixmap != nullptr && (code == INDEX8 ? pixmap->clut != nullptr
                                                               : ConverterOf(code) != nullptr);
    WriteState s;
    if (!accepted) {
      std::printf("wrong input format \n");
      result = 1;
    } else if ((s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr)) ==
               nullptr) {
      std::printf("write struct  not created \n");
      result = -1;
    } else if ((s.info = png_create_info_struct(s.png)) == nullptr) {
      std::printf(" info struct not created \n");
      result = -1;
    } else {
      png_set_write_fn(s.png, fpout, myPngWriteData, nullptr);
      png_set_write_status_fn(s.png, nullptr);
      result = WriteImage(&s, pixmap, code);
    }
    // Reached on success and on each failure after the file was opened, with s possibly still
    // empty.
    Release(&s);
    // Buffered bytes may reach the disk only at this point, so a failed close turns a success into
    // 1. An earlier failure keeps its own code.
    if (std::fclose(fpout) != 0 && result == 0) result = 1;
    fpout = nullptr;
  }
  if (result == -1) {
    QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P2, "PutPNG", "%d", result);
  } else {
    QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P2, "PutPNG", "%s", ErrorString(static_cast<uint32_t>(result)));
  }
  return result;
}

}  // extern "C"
