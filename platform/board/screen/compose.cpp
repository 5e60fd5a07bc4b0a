// The display composer: what a unit shows, bottom first.
//   1. The unit's background colour.
//   2. The video plane (video_plane.cpp). The aux unit, unless it is a
//      surface of its own (dual surface), shows the main unit's video plane
//      (and with the "video and graphics" settings the main unit's graphics
//      too) fitted into its output by its aux setting.
//   3. The unit's graphics display list, lowest level first: each pixmap
//      at its own x and y, magnified by its horizontal and vertical factors
//      (0 counts as 1), its pixels blended by their alpha times the entry's
//      global alpha (1 to 128, 128 opaque). A global alpha of 0 switches
//      the factor off: the chooser and the message boxes list their
//      pixmaps with 0 and rely on their pixels' alpha. The caption plane is
//      one of these entries, at its caption level.
//   4. The ARIB planes of the unit's model (0 main, 1 aux), as the plane
//      composer arranges them.
//   5. On the main unit the cursor, while it is shown.
// Blending is "source over": out = src * a + dst * (1 - a), a = pixel
// alpha times global factor; premultiplied pixels add src * factor.
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <climits>

#include "halyard/board/arib.h"
#include "halyard/board/driver.h"
#include "halyard/board/gfx.h"
#include "halyard/board/gfx_blitter.h"
#include "halyard/board/screen.h"
#include "halyard/board/video.h"
#include "pixel_colour.h"
#include "screen/canvas.h"
#include "screen/layout.h"
#include "screen/pixmap_source.h"
#include "screen/video_plane.h"

namespace halyard::board::screen {
namespace {

constexpr std::uint32_t kMaxFactor = 16;

// Device memory, read-only, for the length of one composition.
class DeviceMemory {
 public:
  DeviceMemory() {
    void* p = MapBoardFile(gfx::kDeviceMemoryFile, nullptr, gfx::kDeviceMemorySize, PROT_READ, MAP_SHARED, 0);
    base_ = p == MAP_FAILED ? nullptr : static_cast<const std::uint8_t*>(p);
  }
  ~DeviceMemory() {
    if (base_ != nullptr) ::munmap(const_cast<std::uint8_t*>(base_), gfx::kDeviceMemorySize);
  }
  DeviceMemory(const DeviceMemory&) = delete;
  DeviceMemory& operator=(const DeviceMemory&) = delete;
  const std::uint8_t* base() const { return base_; }

 private:
  const std::uint8_t* base_ = nullptr;
};

Layer PixmapLayer(const PixmapSource& source) {
  Layer l;
  l.columns = source.width();
  l.rows = source.height();
  l.row = [&source](std::int32_t y, std::uint32_t* out) { source.Row(y, out); };
  l.premultiplied = source.premultiplied();
  l.from = Area{0, 0, source.width(), source.height()};
  return l;
}

void ComposeGraphics(std::uint32_t unit, const DeviceMemory& mem, Picture& picture) {
  for (const gfx::DisplayListEntry& e : gfx::DisplayList(unit)) {
    PixmapSource source;
    const PixmapLayout layout{e.fmt, e.psize, e.pitch, e.w, e.h, e.bufferOffset, e.hasClut, e.clutOffset};
    if (!source.Open(mem.base(), gfx::kDeviceMemorySize, layout)) continue;
    const std::uint32_t h = std::clamp<std::uint32_t>(e.hScale, 1, kMaxFactor);
    const std::uint32_t v = std::clamp<std::uint32_t>(e.vScale, 1, kMaxFactor);
    Layer l = PixmapLayer(source);
    auto magnified = [](std::int32_t size, std::uint32_t factor) {
      return static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{size} * factor, INT32_MAX));
    };
    l.to = Area{e.x, e.y, magnified(e.w, h), magnified(e.h, v)};
    l.factor = e.alpha == 0 ? 255 : Alpha128(e.alpha);
    Draw(picture, l);
  }
}

// The rule at a plane pixel: the newest mark that covers it decides.
PixelRule MarkAt(const std::vector<arib::RectMark>& marks, std::int32_t x, std::int32_t y) {
  for (auto m = marks.rbegin(); m != marks.rend(); ++m) {
    const QVGfxRect& r = m->rect;
    if (x >= r.x && y >= r.y && std::int64_t{x} < std::int64_t{r.x} + r.w && std::int64_t{y} < std::int64_t{r.y} + r.h)
      return m->kind == arib::RectMark::kTransparent ? PixelRule::kClear
             : m->kind == arib::RectMark::kOpaque    ? PixelRule::kOpaque
                                                     : PixelRule::kAsDrawn;
  }
  return PixelRule::kAsDrawn;
}

void ComposeArib(std::uint32_t unit, const DeviceMemory& mem, Picture& picture) {
  for (const arib::Layer& plane : arib::Layers(static_cast<int>(unit))) {
    PixmapSource source;
    const PixmapLayout layout{plane.map.fmt,    plane.map.psize, plane.map.pitch,  plane.map.w,
                              plane.map.h,      plane.bufferOffset, plane.hasClut, plane.clutOffset};
    if (!source.Open(mem.base(), gfx::kDeviceMemorySize, layout)) continue;
    Layer l = PixmapLayer(source);
    l.from = Area{plane.source.x, plane.source.y, plane.source.w, plane.source.h};
    l.to = plane.wholeOutput ? Area{0, 0, static_cast<std::int32_t>(picture.width),
                                    static_cast<std::int32_t>(picture.height)}
                             : Area{plane.dest.x, plane.dest.y, plane.dest.w, plane.dest.h};
    if (!plane.marks.empty())
      l.rule = [&plane](std::int32_t x, std::int32_t y) { return MarkAt(plane.marks, x, y); };
    Draw(picture, l);
  }
}

// The board's pointer: an arrow with its tip at the cursor position.
constexpr std::array<const char*, 17> kArrow = {
    "X",         "XX",        "X.X",       "X..X",     "X...X",    "X....X",
    "X.....X",   "X......X",  "X.......X", "X........X", "X.....XXXXX", "X..X..X",
    "X.X X..X",  "XX  X..X",  "X    X..X", "     X..X", "      XX",
};

void ComposeCursor(Picture& picture) {
  gfx::CursorState c{};
  if (!gfx::Cursor(&c) || !c.shown) return;
  for (std::size_t r = 0; r < kArrow.size(); ++r)
    for (std::size_t k = 0; kArrow[r][k] != '\0'; ++k) {
      const std::int64_t x = std::int64_t{c.x} + static_cast<std::int64_t>(k), y = std::int64_t{c.y} + static_cast<std::int64_t>(r);
      if (kArrow[r][k] == ' ' || x < 0 || y < 0 || x >= picture.width || y >= picture.height) continue;
      picture.pixels[static_cast<std::size_t>(y) * picture.width + static_cast<std::size_t>(x)] =
          kArrow[r][k] == 'X' ? 0x000000u : 0xFFFFFFu;
    }
}

bool AuxShowsGraphics(std::uint32_t aux) { return aux == 3 || aux == 4 || aux == 6 || aux == 8 || aux == 10; }

Fit AuxFit(std::uint32_t aux) {
  if (aux == 7 || aux == 8) return Fit::kInside;
  if (aux == 9 || aux == 10) return Fit::kCover;
  return Fit::kStretch;
}

Picture Blank(const video::UnitOutput& o) {
  Picture p;
  p.width = o.width;
  p.height = o.height;
  const std::uint32_t bg = o.background;
  p.pixels.assign(std::size_t{p.width} * p.height, colour::YccToRgb(bg >> 16 & 0xFF, bg >> 8 & 0xFF, bg & 0xFF));
  return p;
}

// The aux output's copy of the main unit's pictures.
void MirrorMain(const video::UnitOutput& aux, const DeviceMemory& mem, Picture& picture) {
  video::UnitOutput main{};
  if (!video::Output(0, &main) || !main.active || main.width == 0 || main.height == 0) return;
  Picture m = Blank(main);
  ComposeVideo(0, main, m);
  if (AuxShowsGraphics(aux.aux)) ComposeGraphics(0, mem, m);
  const double pixelAspect = aux.aspectRatio > 0 ? double(aux.aspectRatio) * aux.height / aux.width : 1.0;
  const double mainAspect = main.aspectRatio > 0 ? main.aspectRatio : double(main.width) / main.height;
  const Area window{0, 0, static_cast<std::int32_t>(aux.width), static_cast<std::int32_t>(aux.height)};
  if (AuxFit(aux.aux) == Fit::kInside) Fill(picture, window, 0);
  Layer l;
  l.columns = static_cast<std::int32_t>(m.width);
  l.rows = static_cast<std::int32_t>(m.height);
  l.row = [&m](std::int32_t y, std::uint32_t* out) {
    for (std::uint32_t x = 0; x < m.width; ++x) out[x] = 0xFF000000u | m.At(x, static_cast<std::uint32_t>(y));
  };
  l.from = Area{0, 0, l.columns, l.rows};
  l.to = FitArea(window, pixelAspect, mainAspect, AuxFit(aux.aux));
  l.clip = window;
  Draw(picture, l);
}

}  // namespace

Status Compose(std::uint32_t unit, Picture* out) {
  if (unit > 1) return Status::kBadUnit;
  video::UnitOutput o{};
  if (!video::Output(unit, &o)) return Status::kNoBoard;
  if (!o.active || o.width == 0 || o.height == 0) return Status::kUnitOff;
  DeviceMemory mem;
  if (mem.base() == nullptr) return Status::kNoBoard;
  *out = Blank(o);
  if (unit == 1 && o.aux != 12)
    MirrorMain(o, mem, *out);
  else
    ComposeVideo(unit, o, *out);
  ComposeGraphics(unit, mem, *out);
  ComposeArib(unit, mem, *out);
  if (unit == 0) ComposeCursor(*out);
  return Status::kComposed;
}

}  // namespace halyard::board::screen
