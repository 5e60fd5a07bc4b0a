// The composed picture as a PNG file: 8-bit RGB rows, written to a file
// beside the target and renamed over it, so a reader never sees half a file.
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "halyard/board/screen.h"

namespace halyard::board::screen {
namespace {

bool Encode(FILE* f, const Picture& picture) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  std::vector<png_byte> row(std::size_t{picture.width} * 3);
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, picture.width, picture.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Screenshots are made often and looked at once: fast compression, and
  // one cheap filter instead of trying all five on every row.
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_write_info(png, info);
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    for (std::uint32_t x = 0; x < picture.width; ++x) {
      const std::uint32_t v = picture.At(x, y);
      row[3 * x] = static_cast<png_byte>(v >> 16);
      row[3 * x + 1] = static_cast<png_byte>(v >> 8);
      row[3 * x + 2] = static_cast<png_byte>(v);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WritePng(const Picture& picture, const std::string& path, std::string* error) {
  if (picture.width == 0 || picture.height == 0 ||
      picture.pixels.size() != std::size_t{picture.width} * picture.height) {
    *error = "empty picture";
    return false;
  }
  const std::string temp = path + ".part";
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (f == nullptr) {
    *error = std::strerror(errno);
    return false;
  }
  const bool encoded = Encode(f, picture);
  const bool closed = std::fclose(f) == 0;
  if (!encoded || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
    *error = !encoded ? "PNG encoding failed" : std::strerror(errno);
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace halyard::board::screen
