// The decoded pictures the video plane shows.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace halyard::board::screen {

// One decoded picture in 8-bit YCbCr, chroma subsampled by 1 << xShift
// across and 1 << yShift down.
struct VideoFrame {
  std::int32_t width = 0, height = 0;
  double aspect = 0;  // display aspect of the whole picture (width over height)
  std::int32_t lumaStride = 0, chromaStride = 0;
  int xShift = 1, yShift = 1;
  std::vector<std::uint8_t> y, cb, cr;
};

// The picture context `handle` shows: the newest one decoded from what it
// played, or null when there is none yet (the context then shows black).
std::shared_ptr<const VideoFrame> CurrentFrame(std::uint32_t handle);

}  // namespace halyard::board::screen
