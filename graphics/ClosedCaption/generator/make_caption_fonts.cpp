// Build helper: writes the caption glyph sets as constant C++ data from the
// X11 75 dpi bitmap fonts (read as BDF text from pcf2bdf). Characters the
// X11 fonts lack (box drawing, block, music note, fractions, the captions
// logo) are drawn here from the font's own cell.
//   make_caption_fonts OUT.cpp FONTDIR
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Glyph {
  int dx = 0, dy = 0, w = 0, h = 0, x = 0, y = 0;
  std::vector<std::vector<bool>> rows;  // top row first
};

struct Bdf {
  int ascent = 0, descent = 0;
  std::map<int, Glyph> glyphs;  // by Unicode
};

Bdf Read(const std::string& command) {
  Bdf f;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return f;
  std::string text;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  pclose(p);
  std::istringstream in(text);
  std::string line;
  Glyph g;
  int code = -1;
  bool bitmap = false;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    std::string key;
    l >> key;
    if (key == "FONT_ASCENT") l >> f.ascent;
    else if (key == "FONT_DESCENT") l >> f.descent;
    else if (key == "STARTCHAR") g = Glyph{}, code = -1, bitmap = false;
    else if (key == "ENCODING") l >> code;
    else if (key == "DWIDTH") l >> g.dx >> g.dy;
    else if (key == "BBX") l >> g.w >> g.h >> g.x >> g.y;
    else if (key == "BITMAP") bitmap = true;
    else if (key == "ENDCHAR") {
      if (code >= 0) f.glyphs[code] = g;
      bitmap = false;
    } else if (bitmap) {
      std::vector<bool> row(g.w);
      for (int c = 0; c < g.w; ++c) {
        int nib = c / 4;
        if (nib >= static_cast<int>(key.size())) break;
        int v = std::stoi(key.substr(nib, 1), nullptr, 16);
        row[c] = (v >> (3 - c % 4)) & 1;
      }
      g.rows.push_back(row);
    }
  }
  return f;
}

// A glyph of the cell drawn by `on(c, r)`, r from the top of the cell.
template <typename F>
Glyph Drawn(int w, int ascent, int descent, F on) {
  Glyph g;
  g.dx = w;
  g.w = w;
  g.h = ascent + descent;
  g.x = 0;
  g.y = -descent;
  for (int r = 0; r < g.h; ++r) {
    std::vector<bool> row(w);
    for (int c = 0; c < w; ++c) row[c] = on(c, r);
    g.rows.push_back(row);
  }
  return g;
}

Glyph Make(const Bdf& f, int code, int cellW) {
  int a = f.ascent, d = f.descent, h = a + d, w = cellW;
  int mx = w / 2, my = a - (a * 2) / 5;  // middle of the cell, near the x-height centre
  switch (code) {
    case 0x2500: return Drawn(w, a, d, [&](int, int r) { return r == my; });
    case 0x2502: return Drawn(w, a, d, [&](int c, int) { return c == mx; });
    case 0x250C: return Drawn(w, a, d, [&](int c, int r) { return (r == my && c >= mx) || (c == mx && r >= my); });
    case 0x2514: return Drawn(w, a, d, [&](int c, int r) { return (r == my && c >= mx) || (c == mx && r <= my); });
    case 0x2588: return Drawn(w, a, d, [&](int, int) { return true; });
    case 0x266A:  // a quaver: head at the bottom left, stem, flag
      return Drawn(w, a, d, [&](int c, int r) {
        int hx = w / 3, hy = a - 2, stem = hx + 1;
        bool head = (c - hx) * (c - hx) + (r - hy) * (r - hy) <= 2;
        bool st = c == stem && r >= 1 && r <= hy;
        bool flag = r >= 1 && r <= 3 && c > stem && c <= stem + (r == 2 ? 2 : 1) + 1;
        return head || st || flag;
      });
    default: break;
  }
  (void)h;
  return Glyph{};
}

// A string of the font's glyphs set side by side as one glyph (fractions,
// the service mark), with `pad` columns on each side.
bool Pixel(const Glyph& g, int left, int ascent, int col, int r) {
  int top = ascent - g.y - g.h;
  int cc = col - left - g.x, rr = r - top;
  return cc >= 0 && cc < g.w && rr >= 0 && rr < g.h && g.rows[rr][cc];
}
Glyph Compose(const Bdf& f, const std::string& text, int pad) {
  int w = 2 * pad;
  for (char ch : text) w += f.glyphs.at(ch).dx;
  return Drawn(w, f.ascent, f.descent, [&](int col, int r) {
    int left = pad;
    for (char ch : text) {
      const Glyph& g = f.glyphs.at(ch);
      if (Pixel(g, left, f.ascent, col, r)) return true;
      left += g.dx;
    }
    return false;
  });
}

// The captions logo: the letters CC of the font inside a frame.
Glyph Logo(const Bdf& f) {
  Glyph g = Compose(f, "CC", 2);
  int w = g.w, h = g.h;
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c)
      if (r == 0 || r == h - 1 || c == 0 || c == w - 1) g.rows[r][c] = true;
  return g;
}

// Byte code -> Unicode, and what the byte shows when the font lacks it.
struct Slot {
  int byte;
  int unicode;
  int fallback;  // Unicode of a glyph to use instead, 0 = draw
  const char* composed = nullptr;  // drawn from these characters instead
};
std::vector<Slot> Slots() {
  std::vector<Slot> s;
  for (int b = 0x20; b <= 0x7E; ++b) s.push_back({b, b, 0});
  s.push_back({0x7F, 0x266A, 0});
  const int extra[][3] = {{0x84, 0x250C, 0}, {0x85, 0x2026, 0}, {0x86, 0x2514, 0}, {0x87, -1, 0},
                          {0x88, 0x2502, 0}, {0x89, 0x2500, 0}, {0x8A, 0x0160, 0}, {0x8C, 0x0152, 0},
                          {0x90, 0x2588, 0}, {0x91, 0x2018, '\''}, {0x92, 0x2019, '\''}, {0x93, 0x201C, '"'},
                          {0x94, 0x201D, '"'}, {0x95, 0x2022, 0xB7}, {0x99, 0x2122, 0},
                          {0x9A, 0x0161, 0},   {0x9C, 0x0153, 0},     {0x9F, 0x0178, 0}};
  for (const auto& e : extra) s.push_back({e[0], e[1], e[2]});
  const std::pair<int, const char*> composed[] = {
      {0x96, "1/8"}, {0x97, "3/8"}, {0x98, "5/8"}, {0x9B, "7/8"}, {0x9D, "SM"}};
  for (const auto& [byte, text] : composed) s.push_back({byte, 0, 0, text});
  for (int b = 0xA0; b <= 0xFF; ++b) s.push_back({b, b, 0});
  return s;
}

struct Set {
  const char* name;
  const char* x11;
  int pixelSize, maxWidth, maxHeight, metric;
};
constexpr Set kSets[] = {
    {"courb08", "courB08", 8, 8, 11, 6},   {"courb10", "courB10", 10, 11, 16, 9},
    {"courb12", "courB12", 12, 12, 17, 10}, {"courb14", "courB14", 14, 12, 20, 11},
    {"courb18", "courB18", 18, 17, 26, 15}, {"timb08", "timB08", 8, 12, 13, 7},
    {"timb10", "timB10", 10, 15, 17, 10},   {"timb12", "timB12", 12, 19, 20, 11},
    {"timbi08", "timBI08", 8, 16, 13, 7},   {"timbi10", "timBI10", 10, 19, 16, 10},
    {"timbi12", "timBI12", 12, 19, 19, 11}, {"helvb08", "helvB08", 8, 11, 13, 8},
    {"helvb10", "helvB10", 10, 15, 17, 11}, {"helvb12", "helvB12", 12, 18, 20, 12},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_caption_fonts OUT.cpp FONTDIR\n");
    return 2;
  }
  std::string dir = argv[2];
  std::ostringstream o;
  o << "// Generated by make_caption_fonts from the X11 75 dpi fonts: do not edit.\n"
       "#include \"CCFont.h\"\n\nextern \"C\" {\n";
  for (const Set& set : kSets) {
    Bdf f = Read("gzip -dc '" + dir + "/" + set.x11 + ".pcf.gz' | pcf2bdf");
    if (f.glyphs.empty() || f.glyphs.count('C') == 0) {
      std::fprintf(stderr, "make_caption_fonts: cannot read %s/%s.pcf.gz (xfonts-75dpi, pcf2bdf)\n", dir.c_str(),
                   set.x11);
      return 1;
    }
    std::vector<std::pair<int, Glyph>> glyphs;
    for (const Slot& s : Slots()) {
      Glyph g;
      if (s.composed != nullptr) g = Compose(f, s.composed, 0);
      else if (s.unicode == -1) g = Logo(f);
      else if (f.glyphs.count(s.unicode)) g = f.glyphs[s.unicode];
      else if (s.fallback != 0 && f.glyphs.count(s.fallback)) g = f.glyphs[s.fallback];
      else g = Make(f, s.unicode, f.glyphs['M'].dx);
      if (g.dx == 0 && g.rows.empty()) continue;
      glyphs.push_back({s.byte, g});
    }
    std::string n = set.name;
    o << "extern CCFont " << n << "Font;\n";
    o << "static uint32_t " << n << "GlyphBitmap[] = {";
    std::vector<size_t> offsets;
    size_t words = 0;
    for (auto& [byte, g] : glyphs) {
      offsets.push_back(words);
      int per = (g.w + 31) / 32;
      for (const auto& row : g.rows) {
        for (int k = 0; k < per; ++k) {
          uint32_t v = 0;
          for (int c = 0; c < 32 && k * 32 + c < g.w; ++c)
            if (row[k * 32 + c]) v |= 0x80000000u >> c;
          char hex[16];
          std::snprintf(hex, sizeof hex, "0x%X,", v);
          o << (words % 12 == 0 ? "\n  " : " ") << hex;
          ++words;
        }
      }
    }
    o << "\n  0};\n";
    o << "CCGlyph " << n << "Glyph[" << glyphs.size() << "] = {\n";
    for (size_t i = 0; i < glyphs.size(); ++i) {
      const Glyph& g = glyphs[i].second;
      o << "  {GLYPH_MAGIC, &" << n << "Font, " << glyphs[i].first << ", " << g.dx << ", " << g.dy << ", " << g.w
        << ", " << g.h << ", " << g.x << ", " << g.y << ", " << 4 * ((g.w + 31) / 32) << ", " << n
        << "GlyphBitmap + " << offsets[i] << "},\n";
    }
    o << "};\n";
    o << "CCGlyph* " << n << "GlyphPtr[256] = {";
    std::map<int, size_t> at;
    for (size_t i = 0; i < glyphs.size(); ++i) at[glyphs[i].first] = i;
    for (int b = 0; b < 256; ++b) {
      o << (b % 8 == 0 ? "\n  " : " ");
      if (at.count(b)) o << "&" << n << "Glyph[" << at[b] << "],";
      else o << "nullptr,";
    }
    o << "\n};\n";
    o << "CCFont " << n << "Font = {FONT_MAGIC, " << set.pixelSize << ", " << set.metric << ", " << set.maxWidth
      << ", " << set.maxHeight << ", 256, 0, 0, 0, " << n << "GlyphPtr};\n\n";
  }
  o << "}  // extern \"C\"\n";
  FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) return 1;
  std::string s = o.str();
  std::fwrite(s.data(), 1, s.size(), out);
  return std::fclose(out) == 0 ? 0 : 1;
}
