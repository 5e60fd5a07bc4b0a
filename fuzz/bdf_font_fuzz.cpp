// The BDF font reader, then every character of the loaded font drawn into
// small heap pixmaps of each format the text renderer takes, at a pen
// position from the input, so that glyph boxes reaching outside the pixmap
// are exercised. The first five bytes place the pen; the font file follows.
#include <string>
#include <vector>

#include "QVPixMapCreate.h"
#include "UtilText.h"
#include "support.h"

namespace {
utilFontTable* table = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  halyard::fuzz::QuietStdout();
  halyard::fuzz::Root();
  table = utilFontTableCreate("/udma/fonts/", 10);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  halyard::fuzz::Input in(data, size);
  const auto x = static_cast<std::int8_t>(in.U8());
  const auto y = static_cast<std::int8_t>(in.U8());
  const std::uint8_t slots = in.U8();
  const std::uint16_t reserved = in.U16();
  (void)reserved;
  const halyard::fuzz::Bytes file = in.Rest();
  halyard::fuzz::WriteRootFile("/udma/fonts/f.bdf", file.data(), file.size());
  utilFont* font = utilFontCreate(table, "f", slots == 0 ? 256 : slots);
  if (font == nullptr) return 0;
  if (utilFontLoad(font) == 0) {
    std::string text;
    for (int c = 1; c < 128; ++c) text.push_back(static_cast<char>(c));
    for (std::uint8_t fmt : {std::uint8_t(RGB32), std::uint8_t(RGB16), std::uint8_t(INDEX8)}) {
      QVPixMap map{};
      map.fmt = fmt;
      map.w = 24;
      map.h = 16;
      std::vector<std::uint8_t> buffer(static_cast<std::size_t>(QVGDLEBufferSize(&map)));
      map.baseAddr = buffer.data();
      QV_RECT drawn{};
      utilFontPrint(font, x, y, &map, text.c_str(), 0x00FFFFFF, &drawn);
    }
  }
  // The player keeps a destroyed font's name and pool for its whole run;
  // here nothing refers to them after the input, so they are given back
  // (else every input would add its pool to the process).
  char* name = font->name;
  std::uint8_t* pool = font->glyphPool;
  utilFontDestroy(font);
  utilT_QVFree(name);
  utilT_QVFree(pool);
  return 0;
}
