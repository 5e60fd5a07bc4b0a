// The video plane of a unit: each placed context's picture in its place,
// the contexts stacked by their level (a reshuffled context, level -1, on
// top). The single display's context fills its window by the aspect-ratio
// adjustment, with black bars where the picture does not reach; a context
// placed with a position (several contexts, picture-in-picture) shows its
// region of interest scaled into that position. Of contexts at one level
// the one reshuffled last lies on top. A stopped context (one that takes
// no stream) shows black; a paused or single-stepped one keeps its last
// picture.
#include "screen/video_plane.h"

#include <algorithm>

#include "halyard/board/elementary_stream.h"
#include "halyard/board/video.h"
#include "halyard/board/video_ops.h"
#include "pixel_colour.h"
#include "screen/layout.h"
#include "screen/video_frames.h"

namespace halyard::board::screen {
namespace {

constexpr double kCinemascope = 2.35;

struct Shown {
  std::uint32_t handle;
  video::PlacementView place;
  video::ContextImage image;
};

Area ToArea(const video::Rect& r) { return Area{r.x, r.y, r.w, r.h}; }

RowReader FrameRows(const VideoFrame& f) {
  return [&f](std::int32_t y, std::uint32_t* out) {
    const std::uint8_t* luma = &f.y[std::size_t(y) * f.lumaStride];
    const std::size_t c = std::size_t(y >> f.yShift) * f.chromaStride;
    const std::uint8_t* cb = &f.cb[c];
    const std::uint8_t* cr = &f.cr[c];
    for (std::int32_t x = 0; x < f.width; ++x)
      out[x] = 0xFF000000u | colour::YccToRgb(luma[x], cb[x >> f.xShift], cr[x >> f.xShift]);
  };
}

}  // namespace

void ComposeVideo(std::uint32_t unit, const video::UnitOutput& output, Picture& picture) {
  if (!video::VideoPlaneShown(unit)) return;
  // The decoders that take a stream: a context that is not one shows black.
  EsSource decoding[video::kMaxContexts];
  const int decoders = video::StreamingContexts(decoding, video::kMaxContexts);
  auto decodes = [&](std::uint32_t handle) {
    return std::any_of(decoding, decoding + decoders, [&](const EsSource& s) { return s.owner == handle; });
  };
  std::vector<Shown> shown;
  for (std::uint32_t handle : video::Contexts()) {
    Shown s{handle, {}, {}};
    if (!video::Placement(handle, &s.place) || !s.place.placed || video::ReadContextImage(handle, &s.image) != 0)
      continue;
    if ((s.place.single ? s.place.unit : s.image.unit) == unit) shown.push_back(s);
  }
  std::stable_sort(shown.begin(), shown.end(),
                   [](const Shown& a, const Shown& b) {
                     return a.place.level != b.place.level ? a.place.level < b.place.level
                                                           : a.place.shuffled < b.place.shuffled;
                   });
  const double pixelAspect = output.aspectRatio > 0 && output.width > 0 && output.height > 0
                                 ? output.aspectRatio * output.height / output.width
                                 : 1.0;
  const Area screen{0, 0, static_cast<std::int32_t>(output.width), static_cast<std::int32_t>(output.height)};
  for (const Shown& s : shown) {
    const Area window = Intersect(ToArea(s.place.single ? s.place.window : s.place.position), screen);
    if (window.w == 0 || window.h == 0) continue;
    Fill(picture, window, 0);  // black where no picture reaches
    if (!decodes(s.handle)) continue;
    const std::shared_ptr<const VideoFrame> shot = CurrentFrame(s.handle);
    if (shot == nullptr) continue;
    const VideoFrame& frame = *shot;
    const Area whole{0, 0, frame.width, frame.height};
    Area from = Intersect(ToArea(s.place.region), whole);
    if (from.w == 0 || from.h == 0) from = whole;
    Area to = window;
    if (s.place.single) {
      double aspect = frame.aspect > 0 ? frame.aspect : double(frame.width) / frame.height;
      aspect = aspect * from.w / frame.width * frame.height / from.h;
      if (s.place.adjustment == kCinemascopeAdjustment && aspect < kCinemascope) {
        const auto band = static_cast<std::int32_t>(from.h * aspect / kCinemascope);
        from = Area{from.x, from.y + (from.h - band) / 2, from.w, std::max(band, 1)};
        aspect = kCinemascope;
      }
      to = FitArea(window, pixelAspect, aspect, AdjustmentFit(s.place.adjustment));
    }
    Layer layer;
    layer.columns = frame.width;
    layer.rows = frame.height;
    layer.row = FrameRows(frame);
    layer.from = from;
    layer.to = to;
    layer.clip = window;
    Draw(picture, layer);
  }
}

}  // namespace halyard::board::screen
