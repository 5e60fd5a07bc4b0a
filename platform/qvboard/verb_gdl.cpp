// gdl: prints what the graphics display list of each display unit holds,
// bottom level first, and the cursor.
#include <cstdio>

#include "halyard/board/gfx_blitter.h"
#include "verbs.h"

namespace {

namespace gfx = halyard::board::gfx;

int GdlVerb(const std::vector<std::string>& args) {
  if (!args.empty()) return qvboard::Error("usage: gdl");
  gfx::CursorState cursor{};
  // Doubles as the test for a loaded board, so it comes before the lists are read although the
  // cursor is printed last.
  if (!gfx::Cursor(&cursor)) return qvboard::Error("gdl: no board is loaded");
  // Indexed by unit number. If the number of units grows, a name must be added here, or the new
  // slot is a null pointer handed to %s.
  const char* names[gfx::kDisplayListUnits] = {"main", "aux"};
  for (std::uint32_t unit = 0; unit < gfx::kDisplayListUnits; ++unit) {
    const std::vector<gfx::DisplayListEntry> list = gfx::DisplayList(unit);
    std::printf("%s: %zu entries\n", names[unit], list.size());
    // Entries are printed in the order DisplayList gives them. Only the low seven bits of the
    // format are shown, so 0x85 prints as 5.
    for (const gfx::DisplayListEntry& e : list)
      std::printf("  level %u pixmap 0x%08X %dx%d at %d,%d fmt %u alpha %u scale %u/%u buffer 0x%08X%s\n", e.level,
                  static_cast<unsigned>(e.pixmap), e.w, e.h, e.x, e.y, e.fmt & 0x7Fu, e.alpha, e.hScale, e.vScale,
                  e.bufferOffset, e.extended ? "" : " plain");
  }
  std::printf("cursor %s at %d,%d shape %u %u %u\n", cursor.shown ? "shown" : "hidden", cursor.x, cursor.y,
              cursor.shape[0], cursor.shape[1], cursor.shape[2]);
  return 0;
}

}  // namespace

QVBOARD_VERB(gdl, {"gdl", "", "show the graphics display lists and the cursor", GdlVerb})
