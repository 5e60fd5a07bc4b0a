// Test support: small stand-ins for the player's media, written into the
// scratch root: the bitmap fonts that utilFontHelperInit loads and the
// colour bars of the monitor-setup screen.
#pragma once

#include <string>
#include <vector>

#include <filesystem>

#include "bdf_fixture.h"
#include "mng_builder.h"

namespace core_testing {

// Every printable character is a 2-pixel-wide bar 4 rows high, advance 3,
// standing on the baseline.
inline std::string BarFont() {
  std::vector<bdf::Glyph> glyphs;
  for (int c = 32; c < 127; ++c) glyphs.push_back({c, 3, 0, 0, {"##", "##", "##", "##"}});
  return bdf::Font(glyphs);
}

inline void WritePlayerFonts(const halyard::testing::ScratchRoot& root) {
  for (const char* name : {"courb10", "courb12", "courb14", "courb18", "courbo18", "timb08", "timr08", "timr10",
                           "timb14", "timb18", "timbi18", "helvb08", "helvb10", "helvb12", "helvb24"})
    bdf::Write(root, name, BarFont());
}

inline void WriteColourBars(const halyard::testing::ScratchRoot& root) {
  namespace t = halyard::testing;
  const uint32_t w = 16, h = 8;
  t::Bytes indices(w * h);
  for (uint32_t i = 0; i < w * h; ++i) indices[i] = static_cast<uint8_t>(i % w / 4);
  const t::Bytes png = t::Cat({{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A},
                               t::IndexedImage(w, h, {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0}},
                                               indices)});
  std::filesystem::create_directories(root.Host("/udma/png"));
  t::WriteBytes(root.Host("/udma/png/colorbars.png"), png);
}

}  // namespace core_testing
