// Audio frame headers: the fixtures' streams frame by frame, headers made
// in the test at the corners of their tables, and streams that lose sync.
#include "halyard/ts/audio_frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <utility>
#include <iterator>
#include <string>
#include <vector>

#include "halyard/ts/pes_assembler.h"

namespace {

using namespace halyard::ts;
using Bytes = std::vector<std::uint8_t>;

struct Recorder : AudioFrameSink {
  void Frame(const AudioFrameInfo& f) override { frames.push_back(f); }
  std::vector<AudioFrameInfo> frames;
};

// The elementary stream of `pid` in a fixture, PES packet by PES packet.
std::vector<Bytes> Units(const std::string& name, std::uint16_t pid) {
  std::ifstream in(std::string(HALYARD_TEST_DATA) + "/transport/" + name + ".ts", std::ios::binary);
  Bytes ts((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  PesAssembler a;
  std::vector<Bytes> out;
  auto sink = [&](const PesUnit& u) { out.emplace_back(u.data, u.data + u.size); };
  for (std::size_t at = 0; at + 188 <= ts.size(); at += 188) {
    PacketHeader h;
    if (ParsePacket(ts.data() + at, &h) == PacketStatus::kOk && h.pid == pid) a.Packet(h, sink);
  }
  a.Flush(sink);
  return out;
}

TEST(AudioFrames, FixturesParseFrameByFrame) {
  struct Case {
    const char* name;
    std::size_t frames;  // what ffprobe counted
    AudioCoding coding;
    int rate, front, back, lfe;
  };
  const Case cases[] = {
      {"sd480i_4x3_mp2_mono", 84, AudioCoding::kMpeg, 48000, 1, 0, 0},
      {"sd576i_16x9_mp2_stereo", 77, AudioCoding::kMpeg, 44100, 2, 0, 0},
      {"hd720p_16x9_mp2_lsf", 42, AudioCoding::kMpeg, 24000, 2, 0, 0},
      {"hd720p24_16x9_aac_stereo", 95, AudioCoding::kAac, 48000, 2, 0, 0},
      {"hd1080i_16x9_ac3_51", 63, AudioCoding::kAc3, 48000, 3, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder r;
    AudioFrameParser p(&r);
    for (const Bytes& u : Units(c.name, 0x102)) p.Feed(u.data(), u.size());
    EXPECT_EQ(r.frames.size(), c.frames);
    EXPECT_EQ(p.counters().syncLosses, 0u);
    EXPECT_EQ(p.counters().skippedBytes, 0u);
    EXPECT_EQ(p.counters().crcErrors, 0u);
    ASSERT_FALSE(r.frames.empty());
    const AudioFrameInfo& f = r.frames.back();
    EXPECT_EQ(f.coding, c.coding);
    EXPECT_EQ(f.sampleRate, c.rate);
    EXPECT_EQ(f.front, c.front);
    EXPECT_EQ(f.back, c.back);
    EXPECT_EQ(f.lfe, c.lfe);
  }
}

// Headers written bit by bit: each field at a corner of its table.
Bytes Bits(std::initializer_list<std::pair<std::uint32_t, unsigned>> fields, std::size_t size) {
  Bytes out(size, 0);
  std::size_t n = 0;
  for (auto [value, bits] : fields)
    for (unsigned i = bits; i-- > 0; ++n)
      if (value >> i & 1) out[n / 8] |= static_cast<std::uint8_t>(0x80 >> (n % 8));
  return out;
}

TEST(AudioFrames, HeadersAtTheCornersOfTheirTables) {
  struct Case {
    const char* name;
    Bytes header;
    std::size_t bytes;
    AudioCoding coding;
    int version, layer, rate, bitRate, front, back, lfe;
    bool dualMono;
    int samples;
  };
  const Case cases[] = {
      // MPEG-1 layer I, 448 kbit/s at 32 kHz with padding: (12 * 448000 / 32000 + 1) * 4.
      {"MPEG-1 layer I", Bits({{0x7FF, 11}, {3, 2}, {3, 2}, {1, 1}, {14, 4}, {2, 2}, {1, 1}, {0, 1}, {0, 2}}, 4), 676,
       AudioCoding::kMpeg, 1, 1, 32000, 448000, 2, 0, 0, false, 384},
      // MPEG-2.5 layer III, 8 kbit/s at 8 kHz, dual channel: 72 * 8000 / 8000.
      {"MPEG-2.5 layer III", Bits({{0x7FF, 11}, {0, 2}, {1, 2}, {1, 1}, {1, 4}, {2, 2}, {0, 1}, {0, 1}, {2, 2}}, 4), 72,
       AudioCoding::kMpeg, 25, 3, 8000, 8000, 2, 0, 0, true, 576},
      // AC-3 at 44.1 kHz, 640 kbit/s (code 37): 1393 + 1 words; 1/0 with LFE.
      {"AC-3 44.1 kHz", Bits({{0x0B77, 16}, {0, 16}, {1, 2}, {37, 6}, {8, 5}, {0, 3}, {1, 3}, {1, 1}}, 8), 2788,
       AudioCoding::kAc3, 0, 0, 44100, 640000, 1, 0, 1, false, 1536},
      // AC-3 1+1: dual mono; cmixlev is skipped for acmod 0? no: acmod 0 has none.
      {"AC-3 dual mono", Bits({{0x0B77, 16}, {0, 16}, {2, 2}, {0, 6}, {8, 5}, {0, 3}, {0, 3}, {0, 1}}, 8), 192,
       AudioCoding::kAc3, 0, 0, 32000, 32000, 2, 0, 0, true, 1536},
      // E-AC-3 at 24 kHz (fscod 3, fscod2 1), 3/2 with LFE, 2048 bytes.
      {"E-AC-3 reduced rate", Bits({{0x0B77, 16}, {0, 2}, {0, 3}, {1023, 11}, {3, 2}, {1, 2}, {7, 3}, {1, 1}, {16, 5}}, 8),
       2048, AudioCoding::kEac3, 0, 0, 22050, 2048 * 8 * 22050 / 1536, 3, 2, 1, false, 1536},
      // AAC 7.1 at 96 kHz, two raw blocks.
      {"AAC 7.1", Bits({{0xFFF, 12}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {0, 4}, {0, 1}, {7, 3}, {0, 4}, {800, 13}, {0x7FF, 11}, {1, 2}}, 7),
       800, AudioCoding::kAac, 4, 0, 96000, 800 * 8 * 96000 / 2048, 5, 2, 1, false, 2048},
      // DTS 3/2 with LFE at 48 kHz, 1536 kbit/s, 2012-byte frames of 512 samples.
      {"DTS core", Bits({{0x7FFE8001u, 32}, {1, 1}, {31, 5}, {0, 1}, {15, 7}, {2011, 14}, {9, 6}, {13, 4}, {24, 5},
                         {0, 10}, {2, 2}}, 11),
       2012, AudioCoding::kDts, 0, 0, 48000, 1536000, 3, 2, 1, false, 512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AudioFrameInfo f;
    ASSERT_EQ(ReadAudioFrame(c.header.data(), c.header.size(), AudioCoding::kNone, &f), c.bytes);
    EXPECT_EQ(f.coding, c.coding);
    EXPECT_EQ(f.version, c.version);
    EXPECT_EQ(f.layer, c.layer);
    EXPECT_EQ(f.sampleRate, c.rate);
    EXPECT_EQ(f.bitRate, c.bitRate);
    EXPECT_EQ(f.front, c.front);
    EXPECT_EQ(f.back, c.back);
    EXPECT_EQ(f.lfe, c.lfe);
    EXPECT_EQ(f.dualMono, c.dualMono);
    EXPECT_EQ(f.samples, c.samples);
    // Cut short, or asked for another coding, it is no header.
    EXPECT_EQ(ReadAudioFrame(c.header.data(), 3, AudioCoding::kNone, &f), 0u);
    AudioCoding other = c.coding == AudioCoding::kMpeg ? AudioCoding::kAac : AudioCoding::kMpeg;
    EXPECT_EQ(ReadAudioFrame(c.header.data(), c.header.size(), other, &f), 0u);
  }
  // Reserved values are no headers.
  const Bytes reserved[] = {
      Bits({{0x7FF, 11}, {1, 2}, {2, 2}, {1, 1}, {1, 4}, {0, 2}}, 4),   // MPEG version 01
      Bits({{0x7FF, 11}, {3, 2}, {2, 2}, {1, 1}, {15, 4}, {0, 2}}, 4),  // bit rate 15
      Bits({{0x0B77, 16}, {0, 16}, {3, 2}, {0, 6}, {8, 5}}, 8),          // fscod 3
      Bits({{0xFFF, 12}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {13, 4}}, 7),   // AAC rate 13
  };
  for (const Bytes& b : reserved) {
    AudioFrameInfo f;
    EXPECT_EQ(ReadAudioFrame(b.data(), b.size(), AudioCoding::kNone, &f), 0u);
  }
}

TEST(AudioFrames, Crc16OfAc3) {
  // Bit at a time from the polynomial: the oracle for the table.
  auto bitwise = [](const std::uint8_t* p, std::size_t n) {
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < n; ++i) {
      crc ^= static_cast<std::uint16_t>(p[i] << 8);
      for (int b = 0; b < 8; ++b) crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x8005 : crc << 1);
    }
    return crc;
  };
  Bytes data(300);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 131 + 7);
  for (std::size_t n : {0, 1, 2, 17, 300}) EXPECT_EQ(Crc16Ac3(data.data(), n), bitwise(data.data(), n)) << n;
}

TEST(AudioFrames, Smpte302Header) {
  // 8 channels of 24 bits: 4 pairs of 7 bytes per sample time, 10 times.
  Bytes pes = Bits({{280, 16}, {3, 2}, {0, 8}, {2, 2}, {0, 4}}, 4 + 280);
  AudioFrameInfo f;
  ASSERT_TRUE(ReadSmpte302(pes.data(), pes.size(), &f));
  EXPECT_EQ(f.coding, AudioCoding::kSmpte302);
  EXPECT_EQ(f.sampleRate, 48000);
  EXPECT_EQ(f.sampleWidth, 24);
  EXPECT_EQ(f.front + f.back, 8);
  EXPECT_EQ(f.samples, 10);
  EXPECT_FALSE(ReadSmpte302(pes.data(), pes.size() - 1, &f));  // the size must be the packet's
}

// A fixture's frames with bytes taken out and one corrupted: the parser
// loses the sync, finds it again, and the CRC tells the damaged frame.
TEST(AudioFrames, LostSyncAndBadCrcAreCounted) {
  Bytes es;
  for (const Bytes& u : Units("hd1080i_16x9_ac3_51", 0x102)) es.insert(es.end(), u.begin(), u.end());
  AudioFrameInfo first;
  std::size_t frame = ReadAudioFrame(es.data(), es.size(), AudioCoding::kNone, &first);
  ASSERT_EQ(frame, 1536u);  // 384 kbit/s at 48 kHz
  es.erase(es.begin() + static_cast<std::ptrdiff_t>(frame * 3 + 100), es.begin() + static_cast<std::ptrdiff_t>(frame * 3 + 400));
  es[frame * 10 + 200] ^= 0x40;
  Recorder r;
  AudioFrameParser p(&r);
  for (std::size_t at = 0; at < es.size(); at += 500) p.Feed(es.data() + at, std::min<std::size_t>(500, es.size() - at));
  // The cut frame runs into the next one: its CRC fails, the sync is lost
  // and found again at the frame after, which was swallowed.
  EXPECT_EQ(p.counters().syncLosses, 1u);
  EXPECT_EQ(p.counters().crcErrors, 2u);  // the cut frame and the corrupted one
  EXPECT_EQ(p.counters().skippedBytes, frame - 300);
  EXPECT_EQ(r.frames.size(), 62u);
}

}  // namespace
