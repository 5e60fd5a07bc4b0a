// What the transport hands the decoders: for a running video context and a
// playing audio stream, the PES packets of their PIDs, whole, with their
// time stamps. Checked against what ffprobe counted in each fixture.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "audio_gateway.h"
#include "audio_stream.h"
#include "halyard/board/transport.h"
#include "halyard/board/transport_blocks.h"
#include "pes_library.h"
#include "transport_library.h"
#include "video_fixture.h"
#include "video_context.h"
#include "video_context_ops.h"

namespace {

namespace fs = std::filesystem;
namespace tp = halyard::board::transport;

struct Packets {
  std::uint64_t count = 0, bytes = 0, lastPts = 0;
};

// "index packets bytes last_pts" lines the fixture script wrote.
std::map<int, Packets> EsSummary(const std::string& name) {
  std::ifstream in(std::string(HALYARD_TEST_DATA) + "/transport/" + name + ".es.txt");
  std::map<int, Packets> out;
  int index;
  Packets p;
  while (in >> index >> p.count >> p.bytes >> p.lastPts) out[index] = p;
  return out;
}

struct Fixture {
  const char* name;
  std::uint16_t video, audio;
};

class ElementaryStreams : public halyard::testing::VideoTest, public ::testing::WithParamInterface<Fixture> {
 protected:
  void SetUp() override {
    // Descriptors of the previous test's board.
    TransportTerminate();
    AudioTerminate();
    VideoTest::SetUp();
    fs::create_directories(root().Host("/udma/streams"));
    tsd_ = Demux_getTSD(tp::TU_TSD2);
    Demux_tsdStart(tsd_, 0x8000);
  }
  void TearDown() override {
    if (audio_ != nullptr) AUDIO_CloseStream(audio_);
    if (context_ != 0) DeleteQVVideoContext(&context_);
    Demux_tsdStop(tsd_);
    VideoTest::TearDown();
  }
  void Decode(std::uint16_t video, std::uint16_t audio) {
    ASSERT_EQ(CreateDigitalQVVideoContext(0, tsd_, video, video, 0, 0, 0, nullptr, 0, 0, 700, 1, &context_),
              noError);
    StartVideoContext(context_);
    ASSERT_EQ(AUDIO_OpenStream(&audio_, AudioInput_TRANSPORT, nullptr), noError);
    AUDIOTsdParam p{};
    p.Size = sizeof p;
    p.tsd = tsd_;
    p.pid = audio;
    p.pcrPID = video;
    ASSERT_EQ(AUDIO_setupTSD(audio_, &p), noError);
    ASSERT_EQ(AUDIO_play(audio_), noError);
  }
  void Play(const std::string& name) {
    fs::copy_file(std::string(HALYARD_TEST_DATA) + "/transport/" + name + ".ts", root().Host("/udma/streams/s.ts"),
                  fs::copy_options::overwrite_existing);
    ASSERT_EQ(StreamTransportFromDisk("/udma/streams/s.ts", 0), noError);
    ASSERT_TRUE(tp::WaitStreamerIdle(10000));
  }
  // The published route of `owner`, once it has `units` units.
  bool RouteWith(std::uint32_t owner, std::uint64_t units, tp::RouteRecord* out) {
    return halyard::testing::Eventually(
        [&] {
          tp::RouteRecord r[8];
          int n = tp::ReadRoutes(r, 8);
          for (int i = 0; i < n; ++i)
            if (r[i].owner == owner && r[i].units >= units) return *out = r[i], true;
          return false;
        },
        3000);
  }
  TSD_HANDLE tsd_ = 0;
  QVVideoContext context_ = 0;
  HAStream audio_ = nullptr;
};

TEST_P(ElementaryStreams, EveryPesPacketOfBothPidsArrives) {
  const Fixture& f = GetParam();
  std::map<int, Packets> expected = EsSummary(f.name);
  ASSERT_EQ(expected.size(), 2u);
  Decode(f.video, f.audio);
  Play(f.name);
  tp::RouteRecord video{}, audio{};
  ASSERT_TRUE(RouteWith(context_, expected[0].count, &video)) << "video PES packets";
  EXPECT_EQ(video.kind, tp::kRouteVideo);
  EXPECT_EQ(video.tsd, 2);
  EXPECT_EQ(video.pid, f.video);
  EXPECT_EQ(video.units, expected[0].count);  // one picture each
  EXPECT_EQ(video.bytes, expected[0].bytes);
  EXPECT_EQ(video.lastPts, expected[0].lastPts);
  EXPECT_EQ(video.damaged, 0u);
  // Audio PES packets hold several frames: the bytes are all there.
  std::uint32_t stream = audio_->streamId;
  ASSERT_TRUE(RouteWith(stream, 1, &audio));
  ASSERT_TRUE(halyard::testing::Eventually([&] {
    RouteWith(stream, 1, &audio);
    return audio.bytes == expected[1].bytes;
  }));
  EXPECT_EQ(audio.kind, tp::kRouteAudio);
  EXPECT_EQ(audio.pid, f.audio);
  EXPECT_EQ(audio.damaged, 0u);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ElementaryStreams,
                         ::testing::Values(Fixture{"sd480i_4x3_mp2_mono", 0x101, 0x102},
                                           Fixture{"mpeg2_ac3_1080i", 0x201, 0x202},
                                           Fixture{"hd720p24_16x9_aac_stereo", 0x101, 0x102}),
                         [](const auto& info) { return std::string(info.param.name); });

// Stopped decoders take nothing; the input still counts its packets.
TEST_F(ElementaryStreams, StoppedDecodersGetNothing) {
  ASSERT_EQ(CreateDigitalQVVideoContext(0, tsd_, 0x101, 0x101, 0, 0, 0, nullptr, 0, 0, 700, 1, &context_), noError);
  Play("sd480i_4x3_mp2_mono");
  tp::RouteRecord r[4];
  EXPECT_EQ(tp::ReadRoutes(r, 4), 0);
  tp::InputRecord in[tp::kInputs];
  ASSERT_TRUE(halyard::testing::Eventually([&] {
    return tp::ReadInputs(in) && in[2].counts.packets == 97196 / 188;
  }));
  EXPECT_STREQ(in[2].source, "/udma/streams/s.ts");
  EXPECT_EQ(in[2].streaming, 0);
}

}  // namespace
