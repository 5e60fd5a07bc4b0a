// Loading 720x480 PNG (palette, RGB, RGBA) and JPEG (RGB32, YCbCr)
// pictures into pixmaps in device memory, against bare libpng and libjpeg
// decoding the same files into the same layout in plain memory: 8-bit
// indices, 32-bit words and, for the YCbCr pixmap, libjpeg's YCbCr samples.
// Both sides of the JPEG rows use the fast integer inverse DCT the loader
// uses. The pictures are written at start-up into the scratch root.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "QVJpeg.h"
#include "QVPixMapCreate.h"
#include "QVPng.h"
#include "ratio_main.h"
#include "scratch_board.h"

namespace {

constexpr int kW = 720, kH = 480;

// A picture with smooth areas, edges and some grain, as menus and stills
// have: value of channel c at (x, y).
std::uint8_t Sample(int x, int y, int c, std::uint32_t& noise) {
  // The generator state belongs to the caller and advances once per call. The same seed and call
  // order therefore give the same picture on every run.
  noise = noise * 1664525u + 1013904223u;
  double v = 128 + 100 * std::sin((x + 40 * c) / 60.0) * std::cos((y - 25 * c) / 45.0);
  // Roughly one 48x32 tile in five is replaced by a steep ramp that wraps at 256, which supplies
  // the hard edges.
  if (((x / 48) + (y / 32)) % 5 == 0) v = (x * 3 + y * (c + 1)) & 0xFF;
  // Three bits of noise, 0 to 7, become an offset of -3 to 4. It can leave the byte range, so the
  // result is clamped before the cast: 255 + 4 goes back to 255.
  v += static_cast<int>((noise >> 24) & 7) - 3;
  return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

std::string WritePng(const std::string& dir, const char* name, int type) {
  std::string path = dir + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  // With null handlers libpng falls back on its own error and warning functions.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, kW, kH, 8, type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The palette has to be set before png_write_info, which writes it ahead of the image data. In
  // this type a sample serves as an index, so all 256 entries are filled.
  if (type == PNG_COLOR_TYPE_PALETTE) {
    std::vector<png_color> palette(256);
    for (int i = 0; i < 256; ++i)
      palette[i] = {static_cast<png_byte>(i), static_cast<png_byte>(255 - i), static_cast<png_byte>(i * 7)};
    png_set_PLTE(png, info, palette.data(), 256);
  }
  png_write_info(png, info);
  const int channels = type == PNG_COLOR_TYPE_PALETTE ? 1 : type == PNG_COLOR_TYPE_RGB ? 3 : 4;
  std::vector<png_byte> row(static_cast<std::size_t>(kW) * channels);
  std::uint32_t noise = 1;
  for (int y = 0; y < kH; ++y) {
    // Alpha is computed from the position and draws no noise, so the RGB and RGBA files hold the
    // same colours.
    for (int x = 0; x < kW; ++x)
      for (int c = 0; c < channels; ++c) row[x * channels + c] = c == 3 ? static_cast<png_byte>(x ^ y) : Sample(x, y, c, noise);
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return path;
}

std::string WriteJpeg(const std::string& dir) {
  std::string path = dir + "/picture.jpg";
  FILE* f = std::fopen(path.c_str(), "wb");
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  // The error manager must be in place before jpeg_create_compress, which can already report
  // through it.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = kW;
  c.image_height = kH;
  c.input_components = 3;
  // jpeg_set_defaults chooses its settings from the input colour space, so this has to be assigned
  // first.
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 85, TRUE);  // 4:2:0 by default
  jpeg_start_compress(&c, TRUE);
  std::vector<JSAMPLE> row(static_cast<std::size_t>(kW) * 3);
  std::uint32_t noise = 1;
  // jpeg_write_scanlines advances next_scanline, and that is what ends the loop.
  while (c.next_scanline < c.image_height) {
    for (int x = 0; x < kW; ++x)
      for (int k = 0; k < 3; ++k) row[x * 3 + k] = Sample(x, static_cast<int>(c.next_scanline), k, noise);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::fclose(f);
  return path;
}

struct Files {
  std::string palette, rgb, rgba, jpeg;
};
const Files& Pictures() {
  // The first call writes all four files and later calls return the same paths. The benchmarks ask
  // for a path before their timed loop, so the writing is not measured.
  static Files f = [] {
    const std::string& dir = halyard::bench::ScratchBoard::Get().root();
    return Files{WritePng(dir, "palette.png", PNG_COLOR_TYPE_PALETTE), WritePng(dir, "rgb.png", PNG_COLOR_TYPE_RGB),
                 WritePng(dir, "rgba.png", PNG_COLOR_TYPE_RGB_ALPHA), WriteJpeg(dir)};
  }();
  return f;
}

void PngOurs(benchmark::State& state, const std::string& path) {
  // Loading and freeing are both timed, as the peer also allocates and frees its pixels on each
  // pass.
  for (auto _ : state) {
    QVPixMap map{};
    if (GetPNG(path.c_str(), &map, 1, 0) != noError) return state.SkipWithError("GetPNG failed");
    benchmark::DoNotOptimize(map.baseAddr);
    FreePNG(&map);
  }
}

// libpng on its own: indices for a palette, 32-bit words B, G, R, A in
// memory (the pixmap's RGB32 words) for truecolour.
void PngPeer(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    FILE* f = std::fopen(path.c_str(), "rb");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_read_info(png, info);
    const int type = png_get_color_type(png, info);
    if (type != PNG_COLOR_TYPE_PALETTE) {
      png_set_bgr(png);
      // RGBA already has a fourth byte; only RGB needs one added to reach 32 bits a pixel.
      if (type == PNG_COLOR_TYPE_RGB) png_set_filler(png, 0x80, PNG_FILLER_AFTER);
    }
    // Must follow the transformations, since it updates the row size that is read next: 720 bytes
    // for the palette picture, 2880 for the other two.
    png_read_update_info(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    auto* pixels = static_cast<png_byte*>(std::malloc(rowBytes * h));
    std::vector<png_bytep> rows(h);
    // libpng wants one pointer per row; these all point into a single block, so the rows lie back
    // to back.
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = pixels + rowBytes * y;
    png_read_image(png, rows.data());
    benchmark::DoNotOptimize(pixels[rowBytes * h - 1]);
    std::free(pixels);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
  }
}

void JpegOurs(benchmark::State& state, std::uint8_t format) {
  const std::string& path = Pictures().jpeg;
  for (auto _ : state) {
    QVPixMap* map = nullptr;
    if (GetJPEG(path.c_str(), &map, format, 0, 128) != noError) return state.SkipWithError("GetJPEG failed");
    benchmark::DoNotOptimize(map->baseAddr);
    FreeQVPixMap(map);
  }
}

// libjpeg on its own: 32-bit words B, G, R, X for RGB32, three YCbCr
// samples a pixel for YCbCr, decoded straight into one buffer.
void JpegPeer(benchmark::State& state, J_COLOR_SPACE space) {
  const std::string& path = Pictures().jpeg;
  for (auto _ : state) {
    FILE* f = std::fopen(path.c_str(), "rb");
    jpeg_decompress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_decompress(&c);
    jpeg_stdio_src(&c, f);
    jpeg_read_header(&c, TRUE);
    // Both settings belong between jpeg_read_header, which fills in defaults, and
    // jpeg_start_decompress, which acts on them.
    c.out_color_space = space;
    c.dct_method = JDCT_IFAST;
    jpeg_start_decompress(&c);
    // The output size is read after the start call has fixed it. A row takes 720 * 4 = 2880 bytes
    // as RGB32 and 720 * 3 = 2160 as YCbCr.
    const std::size_t rowBytes = static_cast<std::size_t>(c.output_width) * c.output_components;
    auto* pixels = static_cast<JSAMPLE*>(std::malloc(rowBytes * c.output_height));
    while (c.output_scanline < c.output_height) {
      // output_scanline counts the rows already delivered, so it gives the place of the next one
      // and ends the loop.
      JSAMPROW rows[1] = {pixels + rowBytes * c.output_scanline};
      jpeg_read_scanlines(&c, rows, 1);
    }
    jpeg_finish_decompress(&c);
    benchmark::DoNotOptimize(pixels[rowBytes * c.output_height - 1]);
    std::free(pixels);
    jpeg_destroy_decompress(&c);
    std::fclose(f);
  }
}

// Registration happens while this constant is initialised. The lambdas capture only a member
// pointer, format or colour space, so no picture is written until a benchmark runs. Each row
// registers an "/ours" and a "/peer" entry, and its target, 1 / 1.2 or about 0.83, is stored under
// the name without the suffix.
const int registered = [] {
  auto png = [](const char* row, const std::string Files::*file) {
    benchmark::RegisterBenchmark((std::string(row) + "/ours").c_str(),
                                 [file](benchmark::State& s) { PngOurs(s, Pictures().*file); })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string(row) + "/peer").c_str(),
                                 [file](benchmark::State& s) { PngPeer(s, Pictures().*file); })->Unit(benchmark::kMicrosecond);
  };
  png("PNG load 720x480 palette", &Files::palette);
  png("PNG load 720x480 RGB", &Files::rgb);
  png("PNG load 720x480 RGBA", &Files::rgba);
  auto jpeg = [](const char* row, std::uint8_t format, J_COLOR_SPACE space) {
    benchmark::RegisterBenchmark((std::string(row) + "/ours").c_str(),
                                 [format](benchmark::State& s) { JpegOurs(s, format); })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string(row) + "/peer").c_str(),
                                 [space](benchmark::State& s) { JpegPeer(s, space); })->Unit(benchmark::kMicrosecond);
  };
  // The pixmap format and the libjpeg colour space must describe the same layout, or the two sides
  // would do different work.
  jpeg("JPEG load 720x480 RGB32", RGB32, JCS_EXT_BGRX);
  jpeg("JPEG load 720x480 YCbCr", YCbCr, JCS_YCbCr);
  // Within 1.2 times the peer's time.
  for (const char* row : {"PNG load 720x480 palette", "PNG load 720x480 RGB", "PNG load 720x480 RGBA",
                          "JPEG load 720x480 RGB32", "JPEG load 720x480 YCbCr"})
    halyard::bench::Targets()[row] = 1 / 1.2;
  return 0;
}();

}  // namespace
HALYARD_RATIO_MAIN()
