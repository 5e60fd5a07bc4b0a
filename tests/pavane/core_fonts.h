// Test support: a tiny stand-in for the player's bitmap fonts, written into
// the scratch root so that utilFontHelperInit finds them.
#pragma once

#include <string>
#include <vector>

#include "bdf_fixture.h"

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

}  // namespace core_testing
