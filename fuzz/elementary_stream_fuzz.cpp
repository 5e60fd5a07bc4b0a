// The decoders' side of the board's transport: 188-byte packets of one PID
// (the input after its first byte) reassembled into PES packets, each one's
// bytes read as an MPEG video stream and as compressed audio, in pieces cut
// where the first byte says. What comes out must stay within the input.
#include <algorithm>
#include <vector>

#include "halyard/ts/audio_frames.h"
#include "halyard/ts/mpeg_video.h"
#include "halyard/ts/pes_assembler.h"
#include "support.h"

namespace {

using halyard::fuzz::Check;
namespace ts = halyard::ts;

class Video : public ts::MpegVideoSink {
 public:
  void Picture(const ts::MpegPictureEvent& e) override {
    Check(e.picture != nullptr && e.sequenceDisplay != nullptr, "a picture comes with its records");
    if (e.sequence != nullptr) {
      Check(e.sequence->width != 0 && e.sequence->height != 0, "a sequence in force has a size");
      Check(e.sequence->FrameRate() >= 0 && e.sequence->FrameRate() <= 60 * 4 * 32, "a frame rate in range");
    }
    Check(e.pictureDisplay->offsets <= 3, "at most three frame centre offsets");
  }
};

class Audio : public ts::AudioFrameSink {
 public:
  explicit Audio(std::size_t fed) : fed_(fed) {}
  void Frame(const ts::AudioFrameInfo& f) override {
    Check(f.bytes > 0 && f.bytes <= fed_, "a frame lies within what was fed");
    Check(f.sampleRate > 0 && f.samples > 0, "a frame has a rate and samples");
    Check(f.front + f.back + f.lfe <= 8, "at most eight channels");
  }
  std::size_t fed_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] % 97;  // how the units are cut for the parsers
  constexpr std::size_t kLimit = 1 << 16;
  ts::PesAssembler pes(kLimit);
  Video video;
  ts::MpegVideoParser vp(&video);
  std::size_t total = 0;
  Audio audio(0);
  ts::AudioFrameParser ap(&audio);
  auto unit = [&](const ts::PesUnit& u) {
    Check(u.size <= kLimit, "a unit stays within the limit");
    std::vector<std::uint8_t> copy(u.data, u.data + u.size);  // reads past it show
    if (u.discontinuity) {
      vp.Resync();
      ap.Resync();
    }
    total += copy.size();
    audio.fed_ = total;
    for (std::size_t at = 0; at < copy.size(); at += piece) {
      std::size_t n = std::min(piece, copy.size() - at);
      vp.Feed(copy.data() + at, n);
      ap.Feed(copy.data() + at, n);
    }
    ts::AudioFrameInfo pcm;
    if (ts::ReadSmpte302(copy.data(), copy.size(), &pcm)) Check(pcm.bytes == copy.size(), "302M is the unit");
  };
  for (std::size_t at = 1; at + ts::kPacketSize <= size; at += ts::kPacketSize) {
    ts::PacketHeader h;
    if (ts::ParsePacket(data + at, &h) != ts::PacketStatus::kOk) continue;
    pes.Packet(h, unit);
  }
  pes.Flush(unit);
  Check(vp.counters().pictures <= total, "no more pictures than bytes");
  return 0;
}
