// MPEG video headers: streams written field by field in the test, read back
// whole and in pieces of every size, with the values at their extremes.
#include "halyard/ts/mpeg_video.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace halyard::ts;
using Bytes = std::vector<std::uint8_t>;

class BitWriter {
 public:
  BitWriter& Put(std::uint32_t value, unsigned bits) {
    for (unsigned i = bits; i-- > 0;) {
      if (n_ % 8 == 0) out_.push_back(0);
      if (value >> i & 1) out_.back() |= static_cast<std::uint8_t>(0x80 >> (n_ % 8));
      ++n_;
    }
    return *this;
  }
  BitWriter& Code(std::uint8_t code) {
    while (n_ % 8 != 0) Put(0, 1);
    return Put(0x000001, 24).Put(code, 8);
  }
  const Bytes& bytes() const { return out_; }

 private:
  Bytes out_;
  std::size_t n_ = 0;
};

struct Seq {
  std::uint32_t width = 720, height = 480, aspect = 2, rate = 4, bitRate = 750, vbv = 112;
  bool mpeg2 = true, progressive = false;
  std::uint32_t chroma = 1, profile = 0x48, rateN = 0, rateD = 0, lowDelay = 0;
  bool display = false;
  std::uint32_t displayWidth = 0, displayHeight = 0, primaries = 1;
};

void Sequence(BitWriter& w, const Seq& s) {
  w.Code(0xB3).Put(s.width & 0xFFF, 12).Put(s.height & 0xFFF, 12).Put(s.aspect, 4).Put(s.rate, 4);
  w.Put(s.bitRate & 0x3FFFF, 18).Put(1, 1).Put(s.vbv & 0x3FF, 10).Put(0, 1).Put(0, 1).Put(0, 1);
  if (!s.mpeg2) return;
  w.Code(0xB5).Put(1, 4).Put(s.profile, 8).Put(s.progressive, 1).Put(s.chroma, 2);
  w.Put(s.width >> 12, 2).Put(s.height >> 12, 2).Put(s.bitRate >> 18, 12).Put(1, 1).Put(s.vbv >> 10, 8);
  w.Put(s.lowDelay, 1).Put(s.rateN, 2).Put(s.rateD, 5);
  if (s.display) {
    w.Code(0xB5).Put(2, 4).Put(2, 3).Put(1, 1).Put(s.primaries, 8).Put(1, 8).Put(1, 8);
    w.Put(s.displayWidth, 14).Put(1, 1).Put(s.displayHeight, 14);
  }
}

struct Pic {
  std::uint32_t type = 1, temporal = 0, structure = 3;
  bool tff = true, rff = false, progressiveFrame = false;
  bool displayExt = false, copyright = false;
};

void Picture(BitWriter& w, const Pic& p, bool mpeg2 = true) {
  w.Code(0x00).Put(p.temporal, 10).Put(p.type, 3).Put(0xFFFF, 16);
  if (p.type == 2 || p.type == 3) w.Put(0, 1).Put(7, 3);
  if (p.type == 3) w.Put(0, 1).Put(7, 3);
  w.Put(0, 1);
  if (mpeg2) {
    w.Code(0xB5).Put(8, 4).Put(1, 4).Put(2, 4).Put(3, 4).Put(4, 4).Put(2, 2).Put(p.structure, 2);
    w.Put(p.tff, 1).Put(1, 1).Put(0, 1).Put(1, 1).Put(0, 1).Put(1, 1).Put(p.rff, 1).Put(1, 1);
    w.Put(p.progressiveFrame, 1).Put(0, 1);
  }
  if (p.displayExt) {  // an interlaced frame without repeat: two offsets
    w.Code(0xB5).Put(7, 4);
    w.Put(static_cast<std::uint16_t>(-16), 16).Put(1, 1).Put(32, 16).Put(1, 1);
    w.Put(48, 16).Put(1, 1).Put(static_cast<std::uint16_t>(-64), 16).Put(1, 1);
  }
  if (p.copyright) {
    w.Code(0xB5).Put(4, 4).Put(1, 1).Put(0x5A, 8).Put(1, 1).Put(0, 7).Put(1, 1);
    w.Put(0xABCDE, 20).Put(1, 1).Put(0x3FFFFF, 22).Put(1, 1).Put(0x123456, 22);
  }
  // Two slices with a little data, some of it looking almost like a start code.
  w.Code(0x01).Put(0x000000, 24).Put(0x02, 8).Put(0x0000FF, 24);
  w.Code(0x02).Put(0xDEADBEEF, 32);
}

void Gop(BitWriter& w, std::uint32_t timeCode, bool closed) {
  w.Code(0xB8).Put(timeCode, 25).Put(closed, 1).Put(0, 1);
}

struct Seen {
  MpegSequence sequence;
  MpegSequenceDisplay display;
  bool newSequence = false, gop = false;
  MpegGop gopHeader;
  MpegPicture picture;
  MpegPictureDisplay pictureDisplay;
  MpegCopyright copyright;
};

class Recorder : public MpegVideoSink {
 public:
  void Picture(const MpegPictureEvent& e) override {
    Seen s;
    if (e.sequence != nullptr) s.sequence = *e.sequence;
    s.display = *e.sequenceDisplay;
    s.newSequence = e.newSequence;
    s.gop = e.gop != nullptr;
    if (e.gop != nullptr) s.gopHeader = *e.gop;
    s.picture = *e.picture;
    s.pictureDisplay = *e.pictureDisplay;
    s.copyright = *e.copyright;
    pictures.push_back(s);
  }
  void SequenceEnd() override { ++ends; }
  std::vector<Seen> pictures;
  int ends = 0;
};

// Feeds `es` in pieces of `piece` bytes (0: whole).
Recorder Parse(const Bytes& es, std::size_t piece, MpegVideoCounters* counters = nullptr) {
  Recorder r;
  MpegVideoParser p(&r);
  if (piece == 0) piece = es.size();
  for (std::size_t at = 0; at < es.size(); at += piece) p.Feed(es.data() + at, std::min(piece, es.size() - at));
  if (counters != nullptr) *counters = p.counters();
  return r;
}

TEST(MpegVideo, HeadersOfAStreamInPiecesOfAnySize) {
  Seq seq;
  seq.display = true;
  seq.displayWidth = 704;
  seq.displayHeight = 480;
  BitWriter w;
  Sequence(w, seq);
  Gop(w, 0x1ABCDE, true);
  Pic i;
  i.displayExt = true;
  i.copyright = true;
  Picture(w, i);
  Pic b;
  b.type = 3;
  b.temporal = 1023;
  b.rff = true;
  Picture(w, b);
  w.Code(0xB7);
  for (std::size_t piece : {0, 1, 2, 3, 5, 7, 64}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    MpegVideoCounters c;
    Recorder r = Parse(w.bytes(), piece, &c);
    ASSERT_EQ(r.pictures.size(), 2u);
    EXPECT_EQ(r.ends, 1);
    const Seen& a = r.pictures[0];
    EXPECT_EQ(a.sequence.width, 720);
    EXPECT_EQ(a.sequence.height, 480);
    EXPECT_EQ(a.sequence.aspect, 2);
    EXPECT_NEAR(a.sequence.FrameRate(), 29.97, 0.01);
    EXPECT_EQ(a.sequence.bitRate, 750u);
    EXPECT_EQ(a.sequence.vbvSize, 112u);
    EXPECT_TRUE(a.sequence.mpeg2);
    EXPECT_EQ(a.sequence.profileLevel, 0x48);
    EXPECT_TRUE(a.display.valid);
    EXPECT_EQ(a.display.displayWidth, 704);
    EXPECT_EQ(a.display.displayHeight, 480);
    EXPECT_EQ(a.display.primaries, 1);
    EXPECT_TRUE(a.newSequence);
    ASSERT_TRUE(a.gop);
    EXPECT_EQ(a.gopHeader.timeCode, 0x1ABCDEu);
    EXPECT_TRUE(a.gopHeader.closed);
    EXPECT_EQ(a.picture.codingType, 1);
    EXPECT_TRUE(a.picture.topFieldFirst);
    EXPECT_EQ(a.picture.fCode[1][1], 4);
    EXPECT_EQ(a.picture.intraDcPrecision, 2);
    ASSERT_TRUE(a.pictureDisplay.valid);
    EXPECT_EQ(a.pictureDisplay.offsets, 2);
    EXPECT_EQ(a.pictureDisplay.horizontal[0], -16);
    EXPECT_EQ(a.pictureDisplay.vertical[1], -64);
    ASSERT_TRUE(a.copyright.valid);
    EXPECT_EQ(a.copyright.identifier, 0x5A);
    EXPECT_EQ(a.copyright.number1, 0xABCDEu);
    EXPECT_EQ(a.copyright.number2, 0x3FFFFFu);
    EXPECT_EQ(a.copyright.number3, 0x123456u);
    const Seen& p = r.pictures[1];
    EXPECT_FALSE(p.newSequence);
    EXPECT_FALSE(p.gop);
    EXPECT_EQ(p.picture.codingType, 3);
    EXPECT_EQ(p.picture.temporalReference, 1023);
    EXPECT_TRUE(p.picture.repeatFirstField);
    EXPECT_FALSE(p.pictureDisplay.valid);  // extensions belong to their own picture
    EXPECT_FALSE(p.copyright.valid);
    EXPECT_EQ(c.badHeaders, 0u);
    EXPECT_EQ(c.sequences, 1u);
    EXPECT_EQ(c.pictures, 2u);
  }
}

// One field at a time at its extremes: it must come back, and only it.
TEST(MpegVideo, SequenceFieldsAtTheirExtremes) {
  struct Case {
    const char* name;
    void (*set)(Seq&);
    void (*check)(const MpegSequence&);
  };
  const Case cases[] = {
      {"largest size", [](Seq& s) { s.width = s.height = 0x3FFF; },
       [](const MpegSequence& m) { EXPECT_EQ(m.width, 0x3FFF); EXPECT_EQ(m.height, 0x3FFF); }},
      {"bit rate with its extension", [](Seq& s) { s.bitRate = 0x3FFFFFFF; },
       [](const MpegSequence& m) { EXPECT_EQ(m.bitRate, 0x3FFFFFFFu); }},
      {"VBV size with its extension", [](Seq& s) { s.vbv = 0x3FFFF; },
       [](const MpegSequence& m) { EXPECT_EQ(m.vbvSize, 0x3FFFFu); }},
      {"frame rate extension", [](Seq& s) { s.rate = 3; s.rateN = 3; s.rateD = 1; },
       [](const MpegSequence& m) { EXPECT_DOUBLE_EQ(m.FrameRate(), 50.0); }},
      {"reserved frame rate", [](Seq& s) { s.rate = 15; }, [](const MpegSequence& m) { EXPECT_EQ(m.FrameRate(), 0); }},
      {"4:4:4 progressive low delay", [](Seq& s) { s.chroma = 3; s.progressive = true; s.lowDelay = 1; },
       [](const MpegSequence& m) { EXPECT_EQ(m.chroma, 3); EXPECT_TRUE(m.progressive); EXPECT_TRUE(m.lowDelay); }},
      {"MPEG-1", [](Seq& s) { s.mpeg2 = false; s.aspect = 12; },
       [](const MpegSequence& m) { EXPECT_FALSE(m.mpeg2); EXPECT_EQ(m.aspect, 12); EXPECT_EQ(m.chroma, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Seq seq;
    c.set(seq);
    BitWriter w;
    Sequence(w, seq);
    Picture(w, Pic{}, seq.mpeg2);
    Recorder r = Parse(w.bytes(), 0);
    ASSERT_EQ(r.pictures.size(), 1u);
    c.check(r.pictures[0].sequence);
  }
}

TEST(MpegVideo, BadHeadersAreCountedAndPicturesKeepTheirSequence) {
  struct Case {
    const char* name;
    Bytes (*make)();
    std::size_t pictures;
    std::uint64_t badHeaders, typeErrors, structureErrors, orphanSlices;
  };
  const Case cases[] = {
      {"a sequence header cut short",
       [] {
         BitWriter w;
         w.Code(0xB3).Put(720, 12).Put(480, 12);
         Picture(w, Pic{});
         return w.bytes();
       },
       1, 1, 0, 0, 0},
      {"a picture coding type of 0 and 5",
       [] {
         BitWriter w;
         Sequence(w, Seq{});
         Pic p;
         p.type = 0;
         Picture(w, p);
         p.type = 5;
         Picture(w, p);
         return w.bytes();
       },
       2, 0, 2, 0, 0},
      {"a field picture in a progressive sequence",
       [] {
         BitWriter w;
         Seq s;
         s.progressive = true;
         Sequence(w, s);
         Pic p;
         p.structure = 1;
         Picture(w, p);
         return w.bytes();
       },
       1, 0, 0, 1, 0},
      {"slices with no picture header before them",
       [] {
         BitWriter w;
         Sequence(w, Seq{});
         w.Code(0x01).Put(0xAAAA, 16).Code(0x02).Put(0xAAAA, 16);
         Picture(w, Pic{});
         return w.bytes();
       },
       1, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MpegVideoCounters k;
    Recorder r = Parse(c.make(), 3, &k);
    EXPECT_EQ(r.pictures.size(), c.pictures);
    EXPECT_EQ(k.badHeaders, c.badHeaders);
    EXPECT_EQ(k.pictureTypeErrors, c.typeErrors);
    EXPECT_EQ(k.pictureStructureErrors, c.structureErrors);
    EXPECT_EQ(k.slicesWithoutPicture, c.orphanSlices);
  }
}

TEST(MpegVideo, ResyncDropsThePictureInProgress) {
  BitWriter w;
  Sequence(w, Seq{});
  Picture(w, Pic{});
  const Bytes& es = w.bytes();
  Recorder r;
  MpegVideoParser p(&r);
  // The picture header arrives, then bytes are lost before its slices.
  std::size_t cut = es.size() - 20;
  p.Feed(es.data(), cut - 12);
  p.Resync();
  p.Feed(es.data() + cut, es.size() - cut);
  EXPECT_TRUE(r.pictures.empty());
  ASSERT_NE(p.sequence(), nullptr);  // the sequence stays known
  BitWriter more;
  Picture(more, Pic{});
  p.Feed(more.bytes().data(), more.bytes().size());
  ASSERT_EQ(r.pictures.size(), 1u);
  EXPECT_EQ(r.pictures[0].sequence.width, 720);
}

}  // namespace
