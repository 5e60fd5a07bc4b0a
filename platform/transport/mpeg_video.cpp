/*
 * Splits the byte stream at its start codes and turns the headers between them into sink events.
 * Feed finds each 00 00 01 prefix, gives the bytes up to it to Collect and the code after it to
 * StartCode, which first has Finish parse the header just gathered. A header is therefore read
 * only once the next start code arrives. Parsed headers wait in members, with parent_ telling
 * which one an extension adds to, until the first slice makes EmitPicture call the sink.
 */
#include "halyard/ts/mpeg_video.h"

#include <cstring>

#include "halyard/bitreader.h"

namespace halyard::ts {
namespace {

// Negative, so Collect drops slice bytes as it does for -1, yet distinct, so StartCode can tell a
// further slice of a picture from one that has no picture header.
constexpr int kInSlices = -2;  // collecting nothing, inside a picture's slices
constexpr int kSequenceHeader = 0xB3, kExtension = 0xB5, kGop = 0xB8, kPicture = 0x00, kSequenceEnd = 0xB7,
              kUserData = 0xB2;
// Enough for a sequence header with both matrices (140 bytes) and every
// extension the decoder reads; the rest of a longer header is not needed.
constexpr std::size_t kHeaderBytes = 256;

enum Extension : unsigned {
  kSequenceExtension = 1,
  kSequenceDisplayExtension = 2,
  kCopyrightExtension = 4,
  kPictureDisplayExtension = 7,
  kPictureCodingExtension = 8,
};

bool IsSlice(int code) { return code >= 0x01 && code <= 0xAF; }

}  // namespace

double MpegSequence::FrameRate() const {
  static constexpr double kRates[] = {0, 24000.0 / 1001, 24, 25, 30000.0 / 1001, 30, 50, 60000.0 / 1001, 60};
  if (frameRateCode == 0 || frameRateCode > 8) return 0;
  // Code 3 with frameRateExtN 1 and frameRateExtD 0 gives 25 * 2 / 1 = 50. With both zero, as when
  // no extension came, the table rate stands.
  return kRates[frameRateCode] * (frameRateExtN + 1) / (frameRateExtD + 1);
}

void MpegVideoParser::Resync() {
  collecting_ = -1;
  header_.clear();
  codeNext_ = false;
  // 0xFF cannot belong to a prefix, so zeros from before the gap never pair with a 0x01 after it.
  tail_[0] = tail_[1] = 0xFF;
  // newSequence_ and haveGop_ are left alone, so the next picture still reports a sequence or GOP
  // header read before the loss.
  picturePending_ = false;
  sequencePending_ = false;
  parent_ = Parent::kNone;
}

void MpegVideoParser::Collect(const std::uint8_t* p, std::size_t n) {
  if (collecting_ < 0 || header_.size() >= kHeaderBytes) return;
  if (n > kHeaderBytes - header_.size()) n = kHeaderBytes - header_.size();
  header_.insert(header_.end(), p, p + n);
}

void MpegVideoParser::Feed(const std::uint8_t* p, std::size_t n) {
  if (n == 0) return;
  std::size_t pos = 0;
  // The previous piece ended in 00 00 01, so the first byte here is the code itself.
  if (codeNext_) {
    codeNext_ = false;
    StartCode(p[0]);
    pos = 1;
  }
  // The two bytes before p[k], reaching back into the previous piece.
  auto before = [&](std::size_t k, std::size_t back) -> std::uint8_t {
    // tail_[1] is the byte just before this piece and tail_[0] the one before that: k = 0 with
    // back = 2 reads tail_[0], k = 1 with back = 2 reads tail_[1].
    return k >= back ? p[k - back] : tail_[2 - (back - k)];
  };
  while (pos < n) {
    std::size_t found = n;
    // A prefix ends in 0x01, so the search goes from one 0x01 to the next and tests the two bytes
    // before it.
    for (std::size_t k = pos; k < n;) {
      const void* q = std::memchr(p + k, 0x01, n - k);
      if (q == nullptr) break;
      k = static_cast<std::size_t>(static_cast<const std::uint8_t*>(q) - p);
      if (before(k, 1) == 0 && before(k, 2) == 0) {
        found = k;
        break;
      }
      ++k;
    }
    if (found == n) {
      Collect(p + pos, n - pos);
      break;
    }
    // This takes in the prefix bytes up to the 0x01 too, so header_ can hold a few bytes behind
    // the header's own.
    Collect(p + pos, found + 1 - pos);
    if (found + 1 == n) {
      codeNext_ = true;
      break;
    }
    StartCode(p[found + 1]);
    pos = found + 2;
  }
  // Updated only after the loop, because before() needs the previous piece's bytes until then. A
  // one-byte piece shifts the older byte down instead of losing it.
  if (n >= 2) {
    tail_[0] = p[n - 2];
    tail_[1] = p[n - 1];
  } else {
    tail_[0] = tail_[1];
    tail_[1] = p[0];
  }
}

void MpegVideoParser::StartCode(std::uint8_t code) {
  // Has to be read before Finish, which sets collecting_ to -1.
  bool inSlices = collecting_ == kInSlices;
  // Runs before the pending sequence is looked at, since parsing a sequence header or its
  // extension here is what fills pendingSequence_.
  Finish();
  // A sequence header and its extensions end at the first other header.
  if (sequencePending_ && code != kExtension && code != kUserData) {
    sequencePending_ = false;
    sequence_ = pendingSequence_;
    haveSequence_ = true;
    newSequence_ = true;
  }
  if (IsSlice(code)) {
    // EmitPicture clears picturePending_, so later slices of the picture report nothing. In a run
    // of slices without a picture header only the first is counted, as collecting_ is kInSlices
    // from then on.
    if (picturePending_) {
      EmitPicture();
    } else if (!inSlices) {
      ++counters_.slicesWithoutPicture;
    }
    collecting_ = kInSlices;
    header_.clear();
    return;
  }
  header_.clear();
  switch (code) {
    case kSequenceHeader:
    case kExtension:
    case kGop:
    case kPicture:
      collecting_ = code;
      break;
    case kSequenceEnd:
      collecting_ = -1;
      // A picture header that no slice followed is dropped here without being reported.
      picturePending_ = false;
      ++counters_.sequenceEnds;
      sink_->SequenceEnd();
      break;
    default:  // user data, sequence error, system start codes
      collecting_ = -1;
      break;
  }
}

void MpegVideoParser::Finish() {
  switch (collecting_) {
    case kSequenceHeader: SequenceHeader(); break;
    case kExtension: Extension(); break;
    case kGop: GopHeader(); break;
    case kPicture: PictureHeader(); break;
    default: break;
  }
  collecting_ = -1;
}

void MpegVideoParser::SequenceHeader() {
  BitReader r(header_.data(), header_.size());
  MpegSequence s;
  s.width = static_cast<std::uint16_t>(r.u(12));
  s.height = static_cast<std::uint16_t>(r.u(12));
  s.aspect = static_cast<std::uint8_t>(r.u(4));
  s.frameRateCode = static_cast<std::uint8_t>(r.u(4));
  s.bitRate = r.u(18);
  bool marker = r.flag();
  s.vbvSize = r.u(10);
  s.constrained = r.flag();
  if (!r.ok() || s.width == 0 || s.height == 0) {
    ++counters_.badHeaders;
    parent_ = Parent::kNone;
    return;
  }
  // These faults are only counted and the header is still used, whereas a short header or a zero
  // size above leaves the sequence in force untouched.
  if (!marker || s.aspect == 0 || s.frameRateCode == 0) ++counters_.badHeaders;
  ++counters_.sequences;
  // Held apart from sequence_ until StartCode meets a code other than an extension or user data,
  // so that no picture sees the header without its extension.
  pendingSequence_ = s;
  sequenceDisplay_ = MpegSequenceDisplay{};
  sequencePending_ = true;
  parent_ = Parent::kSequence;
}

// An extension counts only under the header it belongs to. An id that does not fit parent_ falls
// through all branches and changes no state.
void MpegVideoParser::Extension() {
  BitReader r(header_.data(), header_.size());
  unsigned id = r.u(4);
  bool ok = true;
  if (parent_ == Parent::kSequence && id == kSequenceExtension) {
    MpegSequence& s = pendingSequence_;
    s.mpeg2 = true;
    s.profileLevel = static_cast<std::uint8_t>(r.u(8));
    s.progressive = r.flag();
    s.chroma = static_cast<std::uint8_t>(r.u(2));
    // The header gave the low 12 bits and this adds two above them: 0xE00 (3584) with high bits 1
    // becomes 0x1E00, or 7680.
    s.width = static_cast<std::uint16_t>(s.width | r.u(2) << 12);
    s.height = static_cast<std::uint16_t>(s.height | r.u(2) << 12);
    s.bitRate |= r.u(12) << 18;
    ok = r.flag();
    s.vbvSize |= r.u(8) << 10;
    s.lowDelay = r.flag();
    s.frameRateExtN = static_cast<std::uint8_t>(r.u(2));
    s.frameRateExtD = static_cast<std::uint8_t>(r.u(5));
    if (s.chroma == 0) ok = false;
  } else if (parent_ == Parent::kSequence && id == kSequenceDisplayExtension) {
    MpegSequenceDisplay d;
    d.videoFormat = static_cast<std::uint8_t>(r.u(3));
    d.colourDescription = r.flag();
    if (d.colourDescription) {
      d.primaries = static_cast<std::uint8_t>(r.u(8));
      d.transfer = static_cast<std::uint8_t>(r.u(8));
      d.matrix = static_cast<std::uint8_t>(r.u(8));
    }
    d.displayWidth = static_cast<std::uint16_t>(r.u(14));
    ok = r.flag();
    d.displayHeight = static_cast<std::uint16_t>(r.u(14));
    d.valid = r.ok();
    if (d.valid) sequenceDisplay_ = d;
  } else if (parent_ == Parent::kPicture && id == kPictureCodingExtension) {
    MpegPicture& p = picture_;
    p.codingExtension = true;
    for (auto& pair : p.fCode)
      for (auto& f : pair) f = static_cast<std::uint8_t>(r.u(4));
    p.intraDcPrecision = static_cast<std::uint8_t>(r.u(2));
    p.structure = static_cast<std::uint8_t>(r.u(2));
    p.topFieldFirst = r.flag();
    p.framePredFrameDct = r.flag();
    p.concealmentVectors = r.flag();
    p.qScaleType = r.flag();
    p.intraVlcFormat = r.flag();
    p.alternateScan = r.flag();
    p.repeatFirstField = r.flag();
    p.chroma420Type = r.flag();
    p.progressiveFrame = r.flag();
    p.compositeDisplay = r.flag();
    if (p.compositeDisplay) {
      p.vAxis = r.flag();
      p.fieldSequence = static_cast<std::uint8_t>(r.u(3));
      p.subCarrier = r.flag();
      p.burstAmplitude = static_cast<std::uint8_t>(r.u(7));
      p.subCarrierPhase = static_cast<std::uint8_t>(r.u(8));
    }
    // sequence_ is already the one for this picture, because the picture's own start code made
    // StartCode put any pending sequence in force.
    bool progressiveSequence = haveSequence_ && sequence_.progressive;
    if (p.structure == 0 || (progressiveSequence && p.structure != 3)) ++counters_.pictureStructureErrors;
  } else if (parent_ == Parent::kPicture && id == kPictureDisplayExtension) {
    // How many frame centre offsets follow depends on the picture (6.3.12).
    const MpegPicture& p = picture_;
    unsigned n;
    // One offset for each time the frame or field is shown. n never exceeds 3, the size of the
    // arrays in MpegPictureDisplay.
    if (haveSequence_ && sequence_.progressive) {
      n = p.repeatFirstField ? (p.topFieldFirst ? 3 : 2) : 1;
    } else if (p.structure != 3) {
      n = 1;
    } else {
      n = p.repeatFirstField ? 3 : 2;
    }
    MpegPictureDisplay d;
    d.offsets = static_cast<std::uint8_t>(n);
    for (unsigned i = 0; i < n; ++i) {
      d.horizontal[i] = static_cast<std::int16_t>(r.u(16));
      ok &= r.flag();
      d.vertical[i] = static_cast<std::int16_t>(r.u(16));
      ok &= r.flag();
    }
    d.valid = r.ok();
    // A truncated extension leaves the cleared value from PictureHeader, or an earlier complete
    // one, in place.
    if (d.valid) pictureDisplay_ = d;
  } else if (parent_ == Parent::kPicture && id == kCopyrightExtension) {
    MpegCopyright c;
    c.flag = r.flag();
    c.identifier = static_cast<std::uint8_t>(r.u(8));
    c.original = r.flag();
    r.skip(7);
    ok &= r.flag();
    c.number1 = r.u(20);
    ok &= r.flag();
    c.number2 = r.u(22);
    ok &= r.flag();
    c.number3 = r.u(22);
    c.valid = r.ok();
    if (c.valid) copyright_ = c;
  }
  if (!r.ok() || !ok) ++counters_.badHeaders;
}

void MpegVideoParser::GopHeader() {
  BitReader r(header_.data(), header_.size());
  MpegGop g;
  g.timeCode = r.u(25);
  g.closed = r.flag();
  g.broken = r.flag();
  // Extensions after a GOP header belong to nothing read here, so they are ignored until the next
  // sequence or picture header.
  parent_ = Parent::kNone;
  if (!r.ok()) {
    ++counters_.badHeaders;
    return;
  }
  ++counters_.gops;
  gop_ = g;
  haveGop_ = true;
}

void MpegVideoParser::PictureHeader() {
  BitReader r(header_.data(), header_.size());
  MpegPicture p;
  p.temporalReference = static_cast<std::uint16_t>(r.u(10));
  p.codingType = static_cast<std::uint8_t>(r.u(3));
  p.vbvDelay = static_cast<std::uint16_t>(r.u(16));
  if (p.codingType == 2 || p.codingType == 3) {
    p.fullPelForward = r.flag();
    p.forwardCode = static_cast<std::uint8_t>(r.u(3));
  }
  if (p.codingType == 3) {
    p.fullPelBackward = r.flag();
    p.backwardCode = static_cast<std::uint8_t>(r.u(3));
  }
  // extra_information_picture: bytes flagged by a 1 bit, ended by a 0.
  for (int i = 0; r.flag() && i < 64; ++i) {
    std::uint8_t byte = static_cast<std::uint8_t>(r.u(8));
    // Only the first byte is kept; the others are read to reach the end of the list.
    if (!p.extraBit) p.extraInformation = byte;
    p.extraBit = true;
  }
  if (!r.ok()) {
    ++counters_.badHeaders;
    picturePending_ = false;
    parent_ = Parent::kNone;
    return;
  }
  bool mpeg2 = haveSequence_ && sequence_.mpeg2;
  // The picture is still kept and reported with the type it carries; only the counter tells of the
  // error.
  if (p.codingType == 0 || p.codingType > (mpeg2 ? 3 : 4)) ++counters_.pictureTypeErrors;
  picture_ = p;
  // Cleared for each picture, so that one without these extensions does not show the values of the
  // picture before it.
  pictureDisplay_ = MpegPictureDisplay{};
  copyright_ = MpegCopyright{};
  picturePending_ = true;
  parent_ = Parent::kPicture;
}

void MpegVideoParser::EmitPicture() {
  picturePending_ = false;
  parent_ = Parent::kNone;
  ++counters_.pictures;
  MpegPictureEvent e;
  // The event points at the parser's own members, which later headers overwrite, so a sink must
  // copy what it wants to keep.
  e.sequence = haveSequence_ ? &sequence_ : nullptr;
  e.sequenceDisplay = &sequenceDisplay_;
  e.newSequence = newSequence_;
  e.gop = haveGop_ ? &gop_ : nullptr;
  e.picture = &picture_;
  e.pictureDisplay = &pictureDisplay_;
  e.copyright = &copyright_;
  // Clears only the flag: gop_ keeps its contents, so e.gop stays good during the call below, and
  // the next picture reports no GOP unless a new header comes.
  haveGop_ = false;
  newSequence_ = false;
  sink_->Picture(e);
}

}  // namespace halyard::ts
