// Small BDF fonts written by the tests: glyphs given as rows of '#' and '.',
// turned into the file's hexadecimal rows.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "halyard/testing/board_fixture.h"

namespace bdf {

struct Glyph {
  int code;
  int dwidthX;
  int bbxX, bbxY;
  std::vector<std::string> rows;  // top row first, '#' ink
};

// One BITMAP row in hexadecimal, two digits per 8 columns as BDF writes it.
inline std::string HexRow(const std::string& row) {
  std::string out;
  const size_t bytes = (row.size() + 7) / 8;
  for (size_t b = 0; b < bytes; ++b) {
    unsigned v = 0;
    for (size_t i = 0; i < 8; ++i) {
      size_t c = b * 8 + i;
      v = (v << 1) | (c < row.size() && row[c] == '#' ? 1u : 0u);
    }
    static const char* kHex = "0123456789ABCDEF";
    out += kHex[v >> 4];
    out += kHex[v & 15];
  }
  return out;
}

inline std::string Char(const Glyph& g) {
  const int w = g.rows.empty() ? 0 : int(g.rows[0].size());
  std::string s = "STARTCHAR c" + std::to_string(g.code) + "\nENCODING " + std::to_string(g.code) +
                  "\nSWIDTH 500 0\nDWIDTH " + std::to_string(g.dwidthX) + " 0\nBBX " +
                  std::to_string(w) + " " + std::to_string(g.rows.size()) + " " +
                  std::to_string(g.bbxX) + " " + std::to_string(g.bbxY) + "\nBITMAP\n";
  for (const std::string& r : g.rows) s += HexRow(r) + "\n";
  return s + "ENDCHAR\n";
}

inline std::string Font(const std::vector<Glyph>& glyphs) {
  std::string s =
      "STARTFONT 2.1\nFONT -test-fixed\nSIZE 8 75 75\nFONTBOUNDINGBOX 8 8 0 -2\n"
      "STARTPROPERTIES 2\nFONT_ASCENT 6\nFONT_DESCENT 2\nENDPROPERTIES\nCHARS " +
      std::to_string(glyphs.size()) + "\n";
  for (const Glyph& g : glyphs) s += Char(g);
  return s + "ENDFONT\n";
}

// Writes `text` as the font file `name` under the root's /udma/fonts/.
inline void Write(const halyard::testing::ScratchRoot& root, const std::string& name,
                  const std::string& text) {
  std::filesystem::create_directories(root.Host("/udma/fonts"));
  std::ofstream(root.Host("/udma/fonts/" + name + ".bdf"), std::ios::binary) << text;
}

}  // namespace bdf
