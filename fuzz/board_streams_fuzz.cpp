// The board's decoders as the transport feeds them: an elementary stream cut
// into PES payloads for the video decoder (headers read at once, pictures
// kept for the screen) or the audio decoder, then the screen's decode of the
// kept pictures. Every input starts a fresh route in a slot that held
// another context, so nothing carries over. First byte: bit 0 audio (else
// video), bit 1 a discontinuity before every fourth unit, bit 2 every
// fourth unit damaged; second byte: the unit size in 16-byte steps.
#include <algorithm>
#include <memory>

#include "halyard/board/audio_stream.h"
#include "halyard/board/elementary_stream.h"
#include "halyard/board/video_stream.h"
#include "screen/video_frames.h"
#include "support.h"

namespace {

namespace board = halyard::board;
using halyard::fuzz::Check;

std::uint32_t round = 0;

void CheckFrame(const board::screen::VideoFrame& f) {
  Check(f.width > 0 && f.height > 0, "a decoded picture has a size");
  Check(f.lumaStride >= f.width && f.y.size() >= static_cast<std::size_t>(f.lumaStride) * f.height,
        "a decoded picture holds its luma");
  const std::size_t chromaRows = static_cast<std::size_t>((f.height + (1 << f.yShift) - 1) >> f.yShift);
  Check(f.cb.size() >= static_cast<std::size_t>(f.chromaStride) * chromaRows && f.cr.size() == f.cb.size(),
        "a decoded picture holds its chroma");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  halyard::fuzz::QuietStdout();
  halyard::fuzz::LoadBoard();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const bool audio = data[0] & 1, breaks = data[0] & 2, damage = data[0] & 4;
  const std::size_t piece = 16 * (1 + std::size_t{data[1]});
  // Two handles of one slot, taken in turn: the slot starts over each time.
  ++round;
  const std::uint32_t video = 0x1000u << (round & 1), stream = 16u << (round & 1);
  std::uint32_t n = 0;
  for (std::size_t at = 2; at < size; at += piece, ++n) {
    board::ElementaryUnit u;
    u.data = data + at;
    u.size = std::min(piece, size - at);
    u.streamId = audio ? 0xC0 : 0xE0;
    u.hasPts = u.hasDts = true;
    u.pts = u.dts = 3003ull * n;
    u.discontinuity = breaks && n % 4 == 3;
    u.damaged = damage && n % 4 == 1;
    u.routeStart = n == 0;
    if (audio)
      board::audio::OnElementaryStream(stream, u);
    else
      board::video::OnElementaryStream(video, u);
  }
  if (audio) {
    board::audio::AudioStreamView v{};
    if (board::audio::ReadAudioStream(stream, &v) && v.haveFrame)
      Check(v.info.samplingRate > 0 && v.counts.frames > 0, "a frame read gives a rate");
  } else {
    board::video::StreamView v{};
    board::video::ReadStream(video, &v);
    if (std::shared_ptr<const board::screen::VideoFrame> f = board::screen::CurrentFrame(video)) CheckFrame(*f);
  }
  return 0;
}
