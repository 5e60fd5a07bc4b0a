// Writes the player's start-up media made from nothing but code: the logo
// animation (mng/meridellogo.mng) and the colour bars of the monitor-setup
// screen (png/colorbars.png), under the directory given (the media root,
// e.g. $HALYARD_ROOT/udma). Built by scripts/make-player-media with the
// MNG builder of the graphics tests.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "mng_builder.h"

namespace t = halyard::testing;

namespace {

// A plain 8-bit paletted PNG file.
t::Bytes Png(uint32_t w, uint32_t h, const std::vector<t::Rgb>& palette, const t::Bytes& indices) {
  return t::Cat({{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, t::IndexedImage(w, h, palette, indices)});
}

// Seven bars of 75 % colour over a strip of white, black and blue.
t::Bytes ColourBars() {
  const uint32_t w = 560, h = 240;
  const std::vector<t::Rgb> palette = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                                       {191, 0, 191},   {191, 0, 0},   {0, 0, 191},   {255, 255, 255},
                                       {16, 16, 16}};
  t::Bytes px(w * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t bar = x * 7 / w;
      px[y * w + x] = static_cast<uint8_t>(y < h * 3 / 4 ? bar : (bar % 3 == 0 ? 7 : bar % 3 == 1 ? 8 : 6));
    }
  return Png(w, h, palette, px);
}

// Four frames of a bar that sweeps under the letters of a block "H+".
t::Bytes Logo() {
  const uint32_t w = 160, h = 48;
  const std::vector<t::Rgb> palette = {{0, 0, 0}, {255, 255, 255}, {0, 96, 192}, {255, 192, 0}};
  auto letter = [](uint32_t x, uint32_t y) {
    const bool h = (x >= 16 && x < 24) || (x >= 48 && x < 56) || (x >= 16 && x < 56 && y >= 20 && y < 28);
    const bool plus = (x >= 84 && x < 92 && y >= 8 && y < 40) || (x >= 72 && x < 104 && y >= 20 && y < 28);
    return (y >= 8 && y < 40 && h) || plus;
  };
  const int frames = 4;
  t::Bytes out = t::Cat({t::MngSignature(), t::Mhdr(w, h, 100, frames), t::Fram(25)});
  for (int k = 0; k < frames; ++k) {
    t::Bytes px(w * h);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const bool sweep = x >= static_cast<uint32_t>(k) * w / frames && x < static_cast<uint32_t>(k + 1) * w / frames;
        px[y * w + x] = static_cast<uint8_t>(letter(x, y) ? 1 : y >= 42 ? (sweep ? 3 : 2) : 0);
      }
    out = t::Cat({out, t::IndexedImage(w, h, palette, px)});
  }
  return t::Cat({out, t::Mend()});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_player_media MEDIA_ROOT\n");
    return 2;
  }
  const std::string root = argv[1];
  std::filesystem::create_directories(root + "/mng");
  std::filesystem::create_directories(root + "/png");
  t::WriteBytes(root + "/mng/meridellogo.mng", Logo());
  t::WriteBytes(root + "/png/colorbars.png", ColourBars());
  return 0;
}
