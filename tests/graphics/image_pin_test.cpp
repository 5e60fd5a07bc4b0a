// Pins the pixels the PNG and JPEG loaders produce: every loader and format
// over busy pictures of awkward sizes (PNGs written here in every colour
// type and depth the loader takes, JPEGs from the fixtures) is hashed, the
// result code, geometry, every defined pixel byte and the colour table. The
// hashes were taken from the loaders before they were tuned for speed (the
// JPEG one again once the raw planes were filled to the pixmap's edge).
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "QVJpeg.h"
#include "QVPixMapCreate.h"
#include "QVPng.h"
#include "image_files.h"
#include "library_fixture.h"

using namespace halyard::testing;

namespace {

struct Hash {
  std::uint64_t h = 14695981039346656037ull;
  void Add(const void* data, std::size_t n) {
    auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  }
  void Add(std::uint32_t v) { Add(&v, sizeof v); }
};

struct Random {
  std::uint32_t state;
  std::uint32_t Next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
};

// A PNG of `w` x `h` in the colour type and depth, with busy pixels (runs,
// gradients and noise, alpha 0 among them) and for palettes a tRNS.
void WritePng(const std::string& path, int w, int h, int type, int depth, bool interlaced, std::uint32_t seed) {
  FILE* f = std::fopen(path.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, w, h, depth, type, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  Random rnd{seed};
  if (type == PNG_COLOR_TYPE_PALETTE) {
    int n = depth == 8 ? 200 : 1 << depth;
    std::vector<png_color> palette(n);
    for (auto& c : palette) c = {static_cast<png_byte>(rnd.Next()), static_cast<png_byte>(rnd.Next()),
                                 static_cast<png_byte>(rnd.Next())};
    png_set_PLTE(png, info, palette.data(), n);
    std::vector<png_byte> alpha = {0, 1, 127, 128, 254, 255, 77};
    png_set_tRNS(png, info, alpha.data(), std::min(n, static_cast<int>(alpha.size())), nullptr);
  }
  png_write_info(png, info);
  const int channels = type == PNG_COLOR_TYPE_PALETTE ? 1 : type == PNG_COLOR_TYPE_RGB ? 3 : 4;
  const std::size_t rowBytes = (static_cast<std::size_t>(w) * channels * depth + 7) / 8;
  std::vector<std::vector<png_byte>> rows(h, std::vector<png_byte>(rowBytes));
  for (int y = 0; y < h; ++y)
    for (std::size_t i = 0; i < rowBytes; ++i) {
      std::uint32_t v = (y * 7 + i * 3) & 0xFF;
      if ((i / 16 + y / 8) % 3 == 0) v = rnd.Next();
      if ((i / 5 + y) % 7 == 0) v = 0;
      // Palette indices stay inside the 200 colours of an 8-bit palette.
      if (type == PNG_COLOR_TYPE_PALETTE && depth == 8) v %= 200;
      rows[y][i] = static_cast<png_byte>(v);
    }
  std::vector<png_bytep> pointers;
  for (auto& r : rows) pointers.push_back(r.data());
  png_write_image(png, pointers.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

// The bytes of a row that a load defines. The PNG loader fills an INDEX8
// row's tail up to the pitch when the tail is not whole words; the JPEG
// loader writes the pixels alone, and the tail holds whatever the memory
// held before.
std::size_t RowBytes(const QVPixMap& p, bool index8TailsFilled) {
  const std::size_t w = static_cast<std::size_t>(p.w);
  switch (p.fmt & QV_FORMAT_CODE_MASK) {
    case INDEX1: return (w + 7) / 8;
    case INDEX4: return (w + 1) / 2;
    case INDEX8: return index8TailsFilled && (4 * p.pitch - w) % 4 != 0 ? 4 * p.pitch : w;
    case RGB24: return 3 * w;
    case YCbCr: return 4 * ((w + 1) / 2);
    default: return 4 * w;
  }
}

void AddPixmap(Hash& hash, const QVPixMap& p, bool index8TailsFilled) {
  hash.Add(static_cast<std::uint32_t>(p.fmt));
  hash.Add(static_cast<std::uint32_t>(p.w));
  hash.Add(static_cast<std::uint32_t>(p.h));
  hash.Add(p.pitch);
  if (p.baseAddr == nullptr) return;
  const auto* base = static_cast<const std::uint8_t*>(p.baseAddr);
  if ((p.fmt & QV_FORMAT_CODE_MASK) == YCbCr_PLANAR) {
    hash.Add(base, static_cast<std::size_t>(p.w) * p.h * 3 / 2);
  } else {
    for (int y = 0; y < p.h; ++y) hash.Add(base + std::size_t{4} * p.pitch * y, RowBytes(p, index8TailsFilled));
  }
  if (p.clut != nullptr) hash.Add(p.clut, 4 * QVClutSize(p.fmt));
}

class ImagePin : public LibraryTest {};

TEST_F(ImagePin, LoadedPixelsStayAsTheyWere) {
  struct Png {
    const char* name;
    int w, h, type, depth;
    bool interlaced;
  };
  const Png pngs[] = {
      {"pal1", 123, 77, PNG_COLOR_TYPE_PALETTE, 1, false},  {"pal4", 123, 77, PNG_COLOR_TYPE_PALETTE, 4, false},
      {"pal8", 123, 77, PNG_COLOR_TYPE_PALETTE, 8, false},  {"pal8w", 120, 33, PNG_COLOR_TYPE_PALETTE, 8, false},
      {"rgb8", 123, 77, PNG_COLOR_TYPE_RGB, 8, false},      {"rgb8i", 123, 77, PNG_COLOR_TYPE_RGB, 8, true},
      {"rgb16", 123, 77, PNG_COLOR_TYPE_RGB, 16, false},    {"rgba8", 123, 77, PNG_COLOR_TYPE_RGB_ALPHA, 8, false},
      {"rgba16", 61, 40, PNG_COLOR_TYPE_RGB_ALPHA, 16, false},
  };
  Hash png;
  std::uint32_t seed = 1;
  ::testing::internal::CaptureStdout();
  for (const Png& f : pngs) {
    const std::string path = root().path() + "/" + f.name + ".png";
    WritePng(path, f.w, f.h, f.type, f.depth, f.interlaced, seed++);
    const Bytes file = ReadBytes(path);
    for (int way = 0; way < 4; ++way) {
      QVPixMap map{};
      ErrCode r = way == 0   ? GetPNG(path.c_str(), &map, 1, 0)
                  : way == 1 ? GetPNG(path.c_str(), &map, 1, 1)
                  : way == 2 ? GetPNGfromMemory(file.data(), &map, 1, 0, file.size())
                             : GetPNGAlpha(path.c_str(), &map);
      png.Add(static_cast<std::uint32_t>(r));
      if (r == noError) AddPixmap(png, map, true);
      FreePNG(&map);
    }
  }
  std::string printed = ::testing::internal::GetCapturedStdout();
  png.Add(printed.data(), printed.size());

  Hash jpeg;
  ::testing::internal::CaptureStdout();
  for (const char* name : {"testsrc420.jpg", "testsrc444.jpg", "grad420.jpg", "three.jpg", "w5.jpg", "grey.jpg"}) {
    const std::string path = ImageFixture(name);
    for (std::uint8_t format : {RGB32, RGB24, INDEX8, YCbCr, YCbCr_PLANAR})
      for (std::uint8_t heap : {0, 1}) {
        QVPixMap* map = nullptr;
        ErrCode r = GetJPEG(path.c_str(), &map, format, heap, format == RGB32 && heap ? 77 : 128);
        jpeg.Add(static_cast<std::uint32_t>(r));
        if (r == noError) AddPixmap(jpeg, *map, false);
        FreeQVPixMap(map);
      }
    QVPixMap* map = nullptr;
    ErrCode r = GetJPEGAlpha(path.c_str(), &map);
    jpeg.Add(static_cast<std::uint32_t>(r));
    if (r == noError) AddPixmap(jpeg, *map, false);
    FreeQVPixMap(map);
  }
  printed = ::testing::internal::GetCapturedStdout();
  jpeg.Add(printed.data(), printed.size());

  EXPECT_EQ(png.h, 0xf92ab5de9f2eec83ull) << std::hex << "png 0x" << png.h;
  EXPECT_EQ(jpeg.h, 0x53c44815df5090e8ull) << std::hex << "jpeg 0x" << jpeg.h;
}

}  // namespace
