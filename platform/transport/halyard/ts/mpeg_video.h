// The headers of an MPEG-1 or MPEG-2 video elementary stream (ISO/IEC
// 13818-2 6.2): sequence header and extension, sequence display extension,
// group of pictures, picture header, picture coding, display and copyright
// extensions. The parser takes the stream in pieces of any size (start codes
// may straddle them), reads every header through one bounded bit reader and
// reports each picture when its first slice begins, with the headers in
// force for it. Slice data is skipped, not copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace halyard::ts {

struct MpegSequence {
  std::uint16_t width = 0, height = 0;  // with the extension's high bits
  std::uint8_t aspect = 0;              // aspect_ratio_information
  std::uint8_t frameRateCode = 0;
  std::uint8_t frameRateExtN = 0, frameRateExtD = 0;
  std::uint32_t bitRate = 0;  // units of 400 bit/s, with the extension's high bits
  std::uint32_t vbvSize = 0;  // units of 16 kbit, with the extension's high bits
  bool constrained = false;
  bool mpeg2 = false;  // a sequence extension follows the header
  std::uint8_t profileLevel = 0;
  bool progressive = false;
  std::uint8_t chroma = 1;  // 1 4:2:0, 2 4:2:2, 3 4:4:4
  bool lowDelay = false;
  // Frames per second from the code and the extension; 0 for a code the
  // standard leaves reserved.
  double FrameRate() const;
};

struct MpegSequenceDisplay {
  bool valid = false;
  std::uint8_t videoFormat = 5;  // 5: unspecified
  bool colourDescription = false;
  std::uint8_t primaries = 0, transfer = 0, matrix = 0;
  std::uint16_t displayWidth = 0, displayHeight = 0;
};

struct MpegGop {
  std::uint32_t timeCode = 0;  // the 25 bits as they stand
  bool closed = false, broken = false;
};

struct MpegPicture {
  std::uint16_t temporalReference = 0;
  std::uint8_t codingType = 0;  // 1 I, 2 P, 3 B (4 D in MPEG-1)
  std::uint16_t vbvDelay = 0;
  bool fullPelForward = false, fullPelBackward = false;
  std::uint8_t forwardCode = 0, backwardCode = 0;  // MPEG-1
  bool extraBit = false;
  std::uint8_t extraInformation = 0;  // the first byte of it, when any
  // Picture coding extension (MPEG-2).
  bool codingExtension = false;
  std::uint8_t fCode[2][2] = {};
  std::uint8_t intraDcPrecision = 0;
  std::uint8_t structure = 3;  // 1 top field, 2 bottom field, 3 frame
  bool topFieldFirst = false, framePredFrameDct = false, concealmentVectors = false, qScaleType = false,
       intraVlcFormat = false, alternateScan = false, repeatFirstField = false, chroma420Type = false,
       progressiveFrame = false, compositeDisplay = false;
  bool vAxis = false;
  std::uint8_t fieldSequence = 0;
  bool subCarrier = false;
  std::uint8_t burstAmplitude = 0, subCarrierPhase = 0;
};

struct MpegPictureDisplay {
  bool valid = false;
  std::uint8_t offsets = 0;
  std::int16_t horizontal[3] = {}, vertical[3] = {};
};

struct MpegCopyright {
  bool valid = false;
  bool flag = false;
  std::uint8_t identifier = 0;
  bool original = false;
  std::uint32_t number1 = 0, number2 = 0, number3 = 0;  // 20, 22 and 22 bits
};

// What a picture brings, handed over at its first slice.
struct MpegPictureEvent {
  const MpegSequence* sequence = nullptr;  // null before any sequence header
  const MpegSequenceDisplay* sequenceDisplay = nullptr;
  bool newSequence = false;  // a sequence header came before this picture
  const MpegGop* gop = nullptr;  // a GOP header came before this picture, else null
  const MpegPicture* picture = nullptr;
  const MpegPictureDisplay* pictureDisplay = nullptr;
  const MpegCopyright* copyright = nullptr;
};

struct MpegVideoCounters {
  std::uint64_t sequences = 0, gops = 0, pictures = 0, sequenceEnds = 0;
  std::uint64_t badHeaders = 0;  // too short, a marker bit 0, a forbidden value
  std::uint64_t pictureTypeErrors = 0;       // a coding type outside 1..3 (4 in MPEG-1)
  std::uint64_t pictureStructureErrors = 0;  // structure 0, or a field of a progressive sequence
  std::uint64_t slicesWithoutPicture = 0;    // slices before any picture header
};

class MpegVideoSink {
 public:
  virtual ~MpegVideoSink() = default;
  virtual void Picture(const MpegPictureEvent& event) = 0;
  virtual void SequenceEnd() {}
};

class MpegVideoParser {
 public:
  explicit MpegVideoParser(MpegVideoSink* sink) : sink_(sink) {}

  // The next bytes of the elementary stream.
  void Feed(const std::uint8_t* data, std::size_t size);
  // Bytes were lost before the next Feed: drop the header being read and
  // the picture not yet reported; the sequence stays in force.
  void Resync();
  const MpegVideoCounters& counters() const { return counters_; }
  const MpegSequence* sequence() const { return haveSequence_ ? &sequence_ : nullptr; }

 private:
  void StartCode(std::uint8_t code);
  void Finish();  // parses the header gathered since the last start code
  void Collect(const std::uint8_t* p, std::size_t n);
  void SequenceHeader();
  void Extension();
  void GopHeader();
  void PictureHeader();
  void EmitPicture();

  MpegVideoSink* sink_;
  MpegVideoCounters counters_;
  // Start codes over piece boundaries: the last two bytes seen, and a
  // prefix that ended a piece (its code byte is the next piece's first).
  std::uint8_t tail_[2] = {0xFF, 0xFF};
  bool codeNext_ = false;
  // The header being gathered: its start code (-1 none) and its bytes.
  int collecting_ = -1;
  std::vector<std::uint8_t> header_;
  // Which header the next extension belongs to.
  enum class Parent { kNone, kSequence, kPicture } parent_ = Parent::kNone;

  bool haveSequence_ = false;
  MpegSequence sequence_;
  MpegSequence pendingSequence_;  // a header read, its extension perhaps to come
  MpegSequenceDisplay sequenceDisplay_;
  bool sequencePending_ = false;
  bool newSequence_ = false;
  bool haveGop_ = false;
  MpegGop gop_;
  bool picturePending_ = false;
  MpegPicture picture_;
  MpegPictureDisplay pictureDisplay_;
  MpegCopyright copyright_;
};

}  // namespace halyard::ts
