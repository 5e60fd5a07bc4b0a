// Frame headers of the compressed audio a transport stream carries: MPEG-1
// and MPEG-2 audio (layers I, II and III, ISO/IEC 11172-3 and 13818-3),
// AC-3 and E-AC-3 (ATSC A/52), AAC in ADTS (ISO/IEC 13818-7) and DTS core
// frames; and the header of SMPTE 302M PES payloads. Every header is read
// through one bounded bit reader.
//
// The frame parser takes the elementary stream in pieces of any size, finds
// the frame sync (a header whose length leads to another header of the same
// coding), follows it frame by frame, checks the AC-3 CRC, and counts what
// it had to skip when the sync was lost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace halyard::ts {

enum class AudioCoding : std::uint8_t { kNone, kMpeg, kAc3, kEac3, kAac, kDts, kSmpte302 };

struct AudioFrameInfo {
  AudioCoding coding = AudioCoding::kNone;
  int version = 0;  // MPEG: 1, 2 or 25 (2.5); AAC: 2 or 4
  int layer = 0;    // MPEG audio layer 1 to 3
  int sampleRate = 0;     // Hz
  int bitRate = 0;        // bit/s, 0 when the header does not say
  int front = 0, back = 0, lfe = 0;  // channels
  bool dualMono = false;  // two independent mono programmes
  int sampleWidth = 0;    // bits of a PCM sample (302M), 0 for compressed audio
  int samples = 0;        // samples per channel in one frame
  std::size_t bytes = 0;  // the whole frame
  bool crcChecked = false, crcOk = true;
};

// The header of a frame at p (n bytes there): its length, or 0 when there
// is no frame header of `coding` (kNone: of any coding) at p, or n is too
// short to tell.
std::size_t ReadAudioFrame(const std::uint8_t* p, std::size_t n, AudioCoding coding, AudioFrameInfo* out);
// The four-byte SMPTE 302M header of a PES payload: false when short or
// when its sizes do not fit.
bool ReadSmpte302(const std::uint8_t* p, std::size_t n, AudioFrameInfo* out);
// CRC-16 of AC-3 (x^16 + x^15 + x^2 + 1), most significant bit first.
std::uint16_t Crc16Ac3(const std::uint8_t* p, std::size_t n, std::uint16_t crc = 0);

struct AudioFrameCounters {
  std::uint64_t frames = 0;
  std::uint64_t syncLosses = 0;    // a frame did not follow where the last one ended
  std::uint64_t skippedBytes = 0;  // bytes passed over looking for a sync
  std::uint64_t crcErrors = 0;
};

class AudioFrameSink {
 public:
  virtual ~AudioFrameSink() = default;
  virtual void Frame(const AudioFrameInfo& frame) = 0;
};

class AudioFrameParser {
 public:
  explicit AudioFrameParser(AudioFrameSink* sink) : sink_(sink) {}
  void Feed(const std::uint8_t* data, std::size_t size);
  // Bytes were lost before the next Feed: the sync has to be found again.
  void Resync();
  bool locked() const { return locked_; }
  const AudioFrameCounters& counters() const { return counters_; }

 private:
  void Run();

  AudioFrameSink* sink_;
  AudioFrameCounters counters_;
  std::vector<std::uint8_t> buf_;
  std::size_t at_ = 0;  // first byte not consumed
  bool locked_ = false;
  AudioCoding coding_ = AudioCoding::kNone;
};

}  // namespace halyard::ts
