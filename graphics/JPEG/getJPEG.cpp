// The JPEG loader. libjpeg's standard error manager would end the process
// on a damaged file; here its exit returns to the loader, which releases the
// decompressor, the file and any buffers and fails with badFormatError. A
// file that ends early is refused the same way rather than shown padded.
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#if defined(__x86_64__)
#include <tmmintrin.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "QVJpeg.h"
#include <jerror.h>
#include "QVPixMapCreate.h"
#include "QVAlphaMask.h"
#include "trace.h"

namespace {

uint32_t Low(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

struct ErrorManager {
  jpeg_error_mgr std;  // first: libjpeg sees only this part
  jmp_buf back;
};

[[noreturn]] void ErrorExit(j_common_ptr c) {
  (*c->err->output_message)(c);
  std::longjmp(reinterpret_cast<ErrorManager*>(c->err)->back, 1);
}

void EmitMessage(j_common_ptr c, int level) {
  if (level < 0 && c->err->msg_code == JWRN_JPEG_EOF) ErrorExit(c);
  if (level < 0) c->err->num_warnings++;
}

// Everything a call holds, in memory so that the error exit finds it.
struct Decode {
  ErrorManager err;
  jpeg_decompress_struct cinfo;
  bool created = false;
  JSAMPLE* row = nullptr;
  JSAMPROW* tables[3] = {nullptr, nullptr, nullptr};
  QVPixMap* pixmap = nullptr;
};

uint8_t* PixRow(QVPixMap* p, uint32_t row) {
  return static_cast<uint8_t*>(p->baseAddr) + size_t{4} * p->pitch * row;
}

bool Is420(const jpeg_decompress_struct& c) {
  return c.num_components == 3 && c.comp_info[0].h_samp_factor == 2 && c.comp_info[0].v_samp_factor == 2 &&
         c.comp_info[1].h_samp_factor == 1 && c.comp_info[1].v_samp_factor == 1 &&
         c.comp_info[2].h_samp_factor == 1 && c.comp_info[2].v_samp_factor == 1;
}

// Extends the written w x h corner of a plane of pw x ph over the rest:
// each row by its last sample, then the last row down. A plane with
// nothing written gets zeros.
void FillPlaneEdges(JSAMPROW* rows, uint32_t pw, uint32_t ph, uint32_t w, uint32_t h) {
  if (w == 0 || h == 0) {
    for (uint32_t y = 0; y < ph; ++y) std::memset(rows[y], 0, pw);
    return;
  }
  if (w < pw) {
    for (uint32_t y = 0; y < h; ++y) std::memset(rows[y] + w, rows[y][w - 1], pw - w);
  }
  for (uint32_t y = h; y < ph; ++y) std::memcpy(rows[y], rows[h - 1], pw);
}

// Pairs of YCbCr pixels to Cb<<24 | Y0<<16 | Cr<<8 | Y1 words, the chroma
// of a pair averaged (rounded down). Returns the pairs done.
uint32_t PackPairsPlain(const JSAMPLE* in, uint32_t* words, uint32_t pairs) {
  for (uint32_t k = 0; k < pairs; ++k) {
    const JSAMPLE* a = in + 6 * k;
    const JSAMPLE* b = a + 3;
    words[k] = ((uint32_t{a[1]} + b[1]) >> 1) << 24 | uint32_t{a[0]} << 16 | ((uint32_t{a[2]} + b[2]) >> 1) << 8 |
               b[0];
  }
  return pairs;
}

#if defined(__x86_64__)
// Four pairs of YCbCr pixels to their words, from the vector holding the
// first two pairs (at bytes 0 and 6) and the one holding the last two (at
// bytes 4 and 10). One shuffle takes two pairs to their words twice over:
// with the chroma of the pair's first pixel in the low half, of its second
// in the high half. The floor of the two halves' average is the word; the
// luma bytes are alike in both.
__attribute__((target("ssse3"))) __m128i FourPairs(__m128i a, __m128i b) {
  const __m128i first = _mm_setr_epi8(3, 2, 0, 1, 9, 8, 6, 7, 3, 5, 0, 4, 9, 11, 6, 10);
  const __m128i later = _mm_add_epi8(first, _mm_set1_epi8(4));
  const __m128i x = _mm_shuffle_epi8(a, first), y = _mm_shuffle_epi8(b, later);
  const __m128i lo = _mm_unpacklo_epi64(x, y), hi = _mm_unpackhi_epi64(x, y);
  return _mm_sub_epi8(_mm_avg_epu8(lo, hi), _mm_and_si128(_mm_xor_si128(lo, hi), _mm_set1_epi8(1)));
}

// Eight pairs (48 bytes in, 32 out) a step.
__attribute__((target("ssse3"))) uint32_t PackPairsSsse3(const JSAMPLE* in, uint32_t* words, uint32_t pairs) {
  uint32_t k = 0;
  for (; k + 8 <= pairs; k += 8) {
    const JSAMPLE* p = in + 6 * k;
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    // Bytes 0-11 and 12-23 (from 8), 24-35 and 36-47 (from 32).
    const __m128i w0 = FourPairs(v0, _mm_alignr_epi8(v1, v0, 8));
    const __m128i w1 = FourPairs(_mm_alignr_epi8(v2, v1, 8), v2);
    if (reinterpret_cast<uintptr_t>(words + k) % 16 == 0) {
      _mm_stream_si128(reinterpret_cast<__m128i*>(words + k), w0);
      _mm_stream_si128(reinterpret_cast<__m128i*>(words + k + 4), w1);
    } else {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(words + k), w0);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(words + k + 4), w1);
    }
  }
  return k + PackPairsPlain(in + 6 * k, words + k, pairs - k);
}

bool HaveSsse3() {
  static const bool have = __builtin_cpu_supports("ssse3");
  return have;
}
#endif

void PackPairs(const JSAMPLE* in, uint32_t* words, uint32_t pairs) {
#if defined(__x86_64__)
  if (HaveSsse3()) {
    PackPairsSsse3(in, words, pairs);
    return;
  }
#endif
  PackPairsPlain(in, words, pairs);
}

// RGB32 words straight from the library: it writes the colour bytes of
// each word in the word's order, the alpha byte is set after.
#if defined(JCS_EXTENSIONS)
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr J_COLOR_SPACE kWordSpace = JCS_EXT_XRGB;
#else
constexpr J_COLOR_SPACE kWordSpace = JCS_EXT_BGRX;
#endif
constexpr bool kDirectWords = true;
#else
constexpr J_COLOR_SPACE kWordSpace = JCS_RGB;
constexpr bool kDirectWords = false;
#endif

// Words of a row buffer into the pixmap with the alpha put in, four at a
// time with stores that pass the cache by: nothing reads the pixmap during
// the load, and the rows of a large picture would only push out the
// decoder's own tables. Returns the words done.
uint32_t StreamWords(const JSAMPLE* in, uint32_t* words, uint32_t width, uint32_t alpha) {
#if defined(__SSE2__)
  uint32_t k = 0;
  if (reinterpret_cast<uintptr_t>(words) % 4 != 0) return 0;
  for (; k < width && reinterpret_cast<uintptr_t>(words + k) % 16 != 0; ++k) {
    uint32_t word;
    std::memcpy(&word, in + 4 * k, 4);
    words[k] = (word & 0xFFFFFFu) | alpha;
  }
  const __m128i keep = _mm_set1_epi32(0xFFFFFF), a = _mm_set1_epi32(static_cast<int>(alpha));
  for (; k + 4 <= width; k += 4) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * k));
    _mm_stream_si128(reinterpret_cast<__m128i*>(words + k), _mm_or_si128(_mm_and_si128(v, keep), a));
  }
  return k;
#else
  (void)in, (void)words, (void)width, (void)alpha;
  return 0;
#endif
}

// The formats the library writes into the pixmap's rows as they are.
bool DecodesInPlace(uint8_t format) { return format == INDEX8 || format == RGB24; }

void ConvertRow(QVPixMap* p, const JSAMPLE* in, uint8_t* out, uint32_t width, uint8_t alpha) {
  switch (p->fmt) {
    case RGB32: {
      auto* words = reinterpret_cast<uint32_t*>(out);
      const uint32_t a = uint32_t{alpha} << 24;
      if (kDirectWords) {
        // The library's words with the alpha put in.
        uint32_t k = StreamWords(in, words, width, a);
        uint32_t word;
        for (; k < width; ++k) {
          std::memcpy(&word, in + 4 * k, 4);
          words[k] = (word & 0xFFFFFFu) | a;
        }
      } else {
        for (uint32_t k = 0; k < width; ++k)
          words[k] = a | uint32_t{in[3 * k]} << 16 | uint32_t{in[3 * k + 1]} << 8 | in[3 * k + 2];
      }
      break;
    }
    case YCbCr: {
      auto* words = reinterpret_cast<uint32_t*>(out);
      PackPairs(in, words, width / 2);
      if (width % 2 != 0) {
        const JSAMPLE* a = in + 3 * (width - 1);
        words[width / 2] = uint32_t{a[1]} << 24 | uint32_t{a[0]} << 16 | uint32_t{a[2]} << 8;
      }
      break;
    }
    default:
      AssertPrint("graphics/JPEG/getJPEG", __LINE__, "GetJPEG: Format not supported");
  }
}

ErrCode RunDecode(Decode* d, FILE* file, uint8_t format, uint8_t heap, uint8_t alpha) {
  jpeg_decompress_struct* c = &d->cinfo;
  c->err = jpeg_std_error(&d->err.std);
  d->err.std.error_exit = ErrorExit;
  d->err.std.emit_message = EmitMessage;
  if (setjmp(d->err.back)) return badFormatError;
  jpeg_CreateDecompress(c, JPEG_LIB_VERSION, sizeof(*c));
  d->created = true;
  jpeg_stdio_src(c, file);
  jpeg_read_header(c, TRUE);
  if (format == INDEX8) {
    c->quantize_colors = TRUE;
    c->desired_number_of_colors = 252;
    c->out_color_space = JCS_RGB;
  } else if (format == YCbCr || format == YCbCr_PLANAR) {
    c->out_color_space = JCS_YCbCr;
  } else {
    c->out_color_space = format == RGB32 ? kWordSpace : JCS_RGB;
  }
  c->dct_method = JDCT_IFAST;
  if (format == YCbCr_PLANAR) {
    // Only 4:2:0 YCbCr pictures have the plane layout.
    if (c->jpeg_color_space != JCS_YCbCr || !Is420(*c)) return badFormatError;
    c->raw_data_out = TRUE;
    jpeg_start_decompress(c);
    ErrCode r = GetRawJPEG(c, &d->pixmap, heap);
    if (r == noError) jpeg_finish_decompress(c);
    return r;
  }
  // The pixmap first: a picture too large for it is refused before the
  // decoder sets up its buffers for the whole picture.
  jpeg_calc_output_dimensions(c);
  const uint32_t width = c->output_width;
  const uint32_t components = static_cast<uint32_t>(c->output_components);
  ErrCode r = CreateQVPixMap(0, 0, static_cast<int32_t>(width), static_cast<int32_t>(c->output_height), format,
                             nullptr, 0, 0, heap ? 0 : 1, &d->pixmap, "GetJPEG", 0);
  if (r >= generalError) return r;
  jpeg_start_decompress(c);
  // Formats the library writes as they are stored go straight into the
  // pixmap's rows; the others pass through one row buffer.
  const bool inPlace = DecodesInPlace(format);
  // The row buffer starts 4 bytes past a 16-byte boundary: the library
  // writes aligned rows with stores that pass the cache by, and this row is
  // read again at once.
  JSAMPLE* row = nullptr;
  if (!inPlace) {
    d->row = static_cast<JSAMPLE*>(std::malloc(size_t{width} * components + 16));
    if (d->row == nullptr) return QV_JPEG_NO_ROW_BUFFER;
    row = d->row + (16 - reinterpret_cast<uintptr_t>(d->row) % 16 + 4) % 16;
  }
  QVPixMap* p = d->pixmap;
  if (p->w != static_cast<int32_t>(width) || p->h != static_cast<int32_t>(c->output_height))
    std::printf("         rounding occured: (%dx%d)\n", p->w, p->h);
  if (format == INDEX8 && p->clut != nullptr) {
    for (int i = 0; i < c->actual_number_of_colors; ++i)
      p->clut[i] = 0x80u << 24 | uint32_t{c->colormap[0][i]} << 16 | uint32_t{c->colormap[1][i]} << 8 |
                   c->colormap[2][i];
  }
  while (c->output_scanline < c->output_height) {
    uint8_t* out = PixRow(p, c->output_scanline);
    JSAMPROW rows[1] = {inPlace ? out : row};
    if (jpeg_read_scanlines(c, rows, 1) == 1 && !inPlace) ConvertRow(p, row, out, width, alpha);
  }
#if defined(__SSE2__)
  _mm_sfence();  // the streamed rows are in memory before the pixmap is handed over
#endif
  jpeg_finish_decompress(c);
  return noError;
}

}  // namespace

extern "C" {

ErrCode GetRawJPEG(j_decompress_ptr c, QVPixMap** pixmap, uint8_t bHeapMemory) {
  *pixmap = nullptr;
  // The frame's MCU counts, from its size and sampling: once a progressive
  // or non-interleaved picture has started, the decompressor's own MCU
  // counts describe its last scan, which may hold the luma alone.
  const uint32_t mcuWidth = static_cast<uint32_t>(c->max_h_samp_factor) * DCTSIZE;
  const uint32_t mcuHeight = static_cast<uint32_t>(c->max_v_samp_factor) * DCTSIZE;
  const uint32_t W = (c->image_width + mcuWidth - 1) / mcuWidth * 16;
  const uint32_t H = (c->image_height + mcuHeight - 1) / mcuHeight * 16;
  QVPixMap* p = nullptr;
  ErrCode r = CreateQVPixMap(0, 0, static_cast<int32_t>(W), static_cast<int32_t>(H), YCbCr_PLANAR, nullptr, 0, 0,
                             bHeapMemory ? 0 : 1, &p, "GetRawJPEG", 0);
  if (r >= generalError) return r;
  // Published at once, so that a decoding error frees it with the call.
  *pixmap = p;
  // The tables come from the decompressor's own pool: a decoding error
  // releases them with the decompressor.
  JSAMPROW* tables[3];
  for (auto& t : tables) {
    t = static_cast<JSAMPROW*>((*c->mem->alloc_large)(reinterpret_cast<j_common_ptr>(c), JPOOL_IMAGE,
                                                      (H == 0 ? 1 : H) * sizeof(JSAMPROW)));
    std::fill(t, t + H, nullptr);
  }
  auto* base = static_cast<uint8_t*>(p->baseAddr);
  const size_t n = size_t{W} * H;
  for (uint32_t i = 0; i < H; ++i) tables[0][i] = base + size_t{i} * W;
  for (uint32_t i = 0; i < H / 2; ++i) {
    tables[1][i] = base + n + size_t{i} * (W / 2);
    tables[2][i] = base + n + n / 4 + size_t{i} * (W / 2);
  }
  const JDIMENSION lines = static_cast<JDIMENSION>(c->max_v_samp_factor * DCTSIZE);
  uint32_t r0 = 0;
  while (c->output_scanline < c->output_height && r0 + lines <= H) {
    JSAMPARRAY planes[3] = {tables[0] + r0, tables[1] + r0 / 2, tables[2] + r0 / 2};
    JDIMENSION got = jpeg_read_raw_data(c, planes, lines);
    if (got == 0) break;
    r0 += got;
  }
  // The library writes a plane's whole blocks only: the luma of a picture
  // whose size is not whole MCUs leaves columns and rows of the pixmap
  // unwritten. They get the picture's edge, as block padding does.
  for (int ci = 0; ci < 3; ++ci) {
    const jpeg_component_info& comp = c->comp_info[ci];
    const uint32_t pw = ci == 0 ? W : W / 2, ph = ci == 0 ? H : H / 2;
    const uint32_t rowsRead = ci == 0 ? r0 : r0 / 2;
    FillPlaneEdges(tables[ci], pw, ph, std::min(pw, comp.width_in_blocks * DCTSIZE),
                   std::min({ph, comp.height_in_blocks * DCTSIZE, rowsRead}));
  }
  return noError;
}

ErrCode GetJPEG(const char* path, QVPixMap** pixmap, uint8_t format, uint8_t bHeapMemory, uint8_t alpha) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P2, "GetJPEG(%s,0x%08X,%d,%s,%d)", path, Low(pixmap), format,
             bHeapMemory ? "TRUE" : "FALSE", alpha);
  *pixmap = nullptr;
  if (format != RGB32 && format != RGB24 && format != INDEX8 && format != YCbCr && format != YCbCr_PLANAR)
    AssertPrint("graphics/JPEG/getJPEG", __LINE__, "GetJPEG: Format not supported");
  FILE* file = std::fopen(path, "rb");
  ErrCode r;
  if (file == nullptr) {
    std::printf("GetJPEG: can't open %s\n", path);
    r = notFoundError;
  } else {
    auto* d = new Decode;
    r = RunDecode(d, file, format, bHeapMemory, alpha);
    std::free(d->row);
    if (d->created) jpeg_destroy_decompress(&d->cinfo);
    if (r == noError) {
      *pixmap = d->pixmap;
    } else {
      FreeQVPixMap(d->pixmap);
    }
    delete d;
    std::fclose(file);
  }
  if (r == QV_JPEG_NO_ROW_BUFFER) {
    QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P2, "GetJPEG", "0x%08X,%d", Low(pixmap), -3);
  } else {
    QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P2, "GetJPEG", "0x%08X,%s", Low(pixmap), ErrorString(r));
  }
  return r;
}

ErrCode GetJPEGAlpha(const char* path, QVPixMap** pixmap) {
  QVTRACE_IN(TRACE_GRAPHICS, TRACE_P2, "GetJPEGAlpha(%s,0x%08X)", path, Low(pixmap));
  ErrCode r = GetJPEG(path, pixmap, RGB32, 0, 128);
  if (r != noError) {
    std::printf("GetJPEGAlpha: error:%s\n", ErrorString(r));
  } else {
    QVPixMap* p = *pixmap;
    if ((p->fmt & QV_FORMAT_CODE_MASK) != RGB32)
      AssertPrint("graphics/JPEG/getJPEG", __LINE__, "GetJPEGAlpha only supports 24 bit pixmaps");
    QVLuminanceToAlpha(p);
  }
  QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P2, "GetJPEGAlpha", "%d", static_cast<int>(r));
  return r;
}

}  // extern "C"
