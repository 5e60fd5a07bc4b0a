// Test helper: reads a PNG file back with libpng's low-level interface and
// no transforms, so tests see the file's own header, palette, tRNS and rows.
#pragma once

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

namespace halyard::testing {

struct PngFile {
  bool ok = false;
  uint32_t width = 0, height = 0;
  int bitDepth = 0, colorType = -1, interlace = -1;
  std::vector<png_color> palette;
  std::vector<uint8_t> trns;
  std::vector<std::vector<uint8_t>> rows;  // as stored, unpacked bytes per row
};

// Fills *out from an open file; false on any libpng error.
inline bool ReadPngStream(FILE* f, PngFile* out) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  out->width = png_get_image_width(png, info);
  out->height = png_get_image_height(png, info);
  out->bitDepth = png_get_bit_depth(png, info);
  out->colorType = png_get_color_type(png, info);
  out->interlace = png_get_interlace_type(png, info);
  png_colorp pal = nullptr;
  int n = 0;
  if (png_get_PLTE(png, info, &pal, &n) != 0) out->palette.assign(pal, pal + n);
  png_bytep t = nullptr;
  int nt = 0;
  png_color_16p tc = nullptr;
  if (png_get_tRNS(png, info, &t, &nt, &tc) != 0 && t != nullptr) out->trns.assign(t, t + nt);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  out->rows.assign(out->height, std::vector<uint8_t>(rowBytes));
  std::vector<png_bytep> ptrs;
  for (auto& r : out->rows) ptrs.push_back(r.data());
  png_read_image(png, ptrs.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

inline PngFile ReadPngFile(const std::string& path) {
  PngFile out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return out;
  out.ok = ReadPngStream(f, &out);
  std::fclose(f);
  return out.ok ? out : PngFile{};
}

}  // namespace halyard::testing
