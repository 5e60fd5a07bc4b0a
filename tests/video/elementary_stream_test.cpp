// What the transport hands the decoders: for a running video context and a
// playing audio stream, the PES packets of their PIDs, whole, with their
// time stamps. Checked against what ffprobe counted in each fixture.
#include <gtest/gtest.h>

#include <ostream>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>
#include <cstring>
#include <cstddef>

#include "audio_gateway.h"
#include "audio_stream.h"
#include "halyard/board/audio_stream.h"
#include "halyard/board/transport.h"
#include "halyard/board/transport_blocks.h"
#include "pes_library.h"
#include "transport_library.h"
#include "display_unit.h"
#include "graphics_errstats.h"
#include "mpeg_si.h"
#include "psi_library.h"
#include "video_display.h"
#include "video_fixture.h"
#include "video_context.h"
#include "video_context_ops.h"

namespace {

namespace fs = std::filesystem;
namespace tp = halyard::board::transport;

// One line of a summary file. The tests read index 0 as the video stream and index 1 as the audio
// stream.
struct Packets {
  std::uint64_t count = 0, bytes = 0, lastPts = 0;
};

// "index packets bytes last_pts" lines the fixture script wrote.
std::map<int, Packets> EsSummary(const std::string& name) {
  // A file that cannot be opened, or a line that does not parse, ends the loop without an error. A
  // missing summary therefore comes back as an empty map, which the size check in
  // EveryPesPacketOfBothPidsArrives catches.
  std::ifstream in(std::string(HALYARD_TEST_DATA) + "/transport/" + name + ".es.txt");
  std::map<int, Packets> out;
  int index;
  Packets p;
  while (in >> index >> p.count >> p.bytes >> p.lastPts) out[index] = p;
  return out;
}

// A test stream and the PIDs to decode from it. The name is the common stem of the .ts file that
// Play copies and the .es.txt file that EsSummary reads.
struct Fixture {
  const char* name;
  std::uint16_t video, audio;
};
// googletest finds this through the argument's namespace and prints the name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const Fixture& c, std::ostream* os) { *os << c.name; }

// The user procedure's events, counted by code.
struct Events {
  // Guards seen, which Count writes while a test polls it through Of.
  std::mutex mu;
  std::map<std::uint32_t, int> seen;
  int Of(std::uint32_t code) {
    std::lock_guard<std::mutex> lock(mu);
    // The index operator adds a zero entry for a code not seen yet, so an event that never came
    // reads as 0. It also means that Of changes the map and needs the lock like a writer.
    return seen[code];
  }
};
// param is the address of the Events that Decode passed when it created the context. That object
// has to outlive the context: it is a member of the fixture, and TearDown deletes the context
// before the members go.
void Count(QVVideoContext, VideoUserProcEvent event, std::uintptr_t param) {
  auto* e = reinterpret_cast<Events*>(param);
  std::lock_guard<std::mutex> lock(e->mu);
  ++e->seen[event];
}
// The event codes are bit positions here, so the mask has one bit set for each event asked for.
// The shift binds tighter than the bitwise or, so no parentheses are needed.
constexpr std::uint32_t kEvents = 1u << importantChange | 1u << firstSliceReached | 1u << sequenceEndReceived;

class StreamTest : public halyard::testing::VideoTest {
 protected:
  // The old board's state has to go before VideoTest::SetUp prepares this test's, and the streams
  // directory can only be made once root() is set up. The input opened is TSD 2, which is why the
  // tests look at element 2 of the per-input arrays.
  void SetUp() override {
    // Descriptors of the previous test's board.
    TransportTerminate();
    AudioTerminate();
    VideoTest::SetUp();
    fs::create_directories(root().Host("/udma/streams"));
    tsd_ = Demux_getTSD(tp::TU_TSD2);
    Demux_tsdStart(tsd_, 0x8000);
  }
  // Undoes the set-up backwards: the audio stream and the video context go before the TSD that
  // feeds them is stopped, and the base class comes last. The checks for null and zero are needed
  // because StoppedDecodersGetNothing opens no audio stream, and a failed assertion in Decode can
  // leave either handle unset.
  void TearDown() override {
    if (audio_ != nullptr) AUDIO_CloseStream(audio_);
    if (context_ != 0) DeleteQVVideoContext(&context_);
    Demux_tsdStop(tsd_);
    VideoTest::TearDown();
  }
  // Joins a video context and an audio stream to the one TSD and starts both, before any packet is
  // played, so that neither misses the beginning of the stream. ASSERT macros return from the
  // function they stand in and so need a void one; the handles are therefore passed on through
  // members.
  void Decode(std::uint16_t video, std::uint16_t audio) {
    ASSERT_EQ(CreateDigitalQVVideoContext(0, tsd_, video, video, 0, 0, 0, Count, kEvents,
                                          reinterpret_cast<std::uintptr_t>(&events_), 700, 1, &context_),
              noError);
    StartVideoContext(context_);
    ASSERT_EQ(AUDIO_OpenStream(&audio_, AudioInput_TRANSPORT, nullptr), noError);
    // The braces zero the members that are not set below.
    AUDIOTsdParam p{};
    p.Size = sizeof p;
    p.tsd = tsd_;
    p.pid = audio;
    // The audio stream is given the video PID as its PCR PID, so both decoders are set to the same
    // clock source.
    p.pcrPID = video;
    ASSERT_EQ(AUDIO_setupTSD(audio_, &p), noError);
    ASSERT_EQ(AUDIO_play(audio_), noError);
  }
  // Each play replaces s.ts, so overwriting must be allowed: several tests play more than once. On
  // return the streamer has finished sending, but the decoders may still be working on what they
  // got, so callers poll for the results with Eventually instead of reading them once.
  void Play(const std::string& name) {
    fs::copy_file(std::string(HALYARD_TEST_DATA) + "/transport/" + name + ".ts", root().Host("/udma/streams/s.ts"),
                  fs::copy_options::overwrite_existing);
    // This is the path as the board sees it; the copy above wrote the same file through its host
    // path.
    ASSERT_EQ(StreamTransportFromDisk("/udma/streams/s.ts", 0), noError);
    ASSERT_TRUE(tp::WaitStreamerIdle(10000));
  }
  // The published route of `owner`, once it has `units` units.
  bool RouteWith(std::uint32_t owner, std::uint64_t units, tp::RouteRecord* out) {
    // The test is "at least" and not "exactly", so surplus units do not end in a timeout here but
    // in the caller's comparison of the exact count, which gives the clearer message.
    return halyard::testing::Eventually(
        [&] {
          tp::RouteRecord r[8];
          int n = tp::ReadRoutes(r, 8);
          // The comma expression copies the record first and then yields true. Without a match out
          // is left alone, so after a timeout the caller still has its earlier contents.
          for (int i = 0; i < n; ++i)
            if (r[i].owner == owner && r[i].units >= units) return *out = r[i], true;
          return false;
        },
        3000);
  }
  // Zero and null mean "not opened" to TearDown.
  TSD_HANDLE tsd_ = 0;
  QVVideoContext context_ = 0;
  HAStream audio_ = nullptr;
  Events events_;
};

// StreamTest supplies the board and the decoders, WithParamInterface supplies GetParam; TEST_P
// needs both in one class.
class ElementaryStreams : public StreamTest, public ::testing::WithParamInterface<Fixture> {};

TEST_P(ElementaryStreams, EveryPesPacketOfBothPidsArrives) {
  const Fixture& f = GetParam();
  std::map<int, Packets> expected = EsSummary(f.name);
  // One line for video and one for audio. Without this check the index operator below would invent
  // a zero record for a missing line, and the comparisons would be made against it.
  ASSERT_EQ(expected.size(), 2u);
  Decode(f.video, f.audio);
  Play(f.name);
  tp::RouteRecord video{}, audio{};
  // A route is found by its owner: the context handle for video, the streamId for audio.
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
  // One unit is enough here, because the number of audio PES packets is not what the summary
  // counts; see the frame count in AudioInfo.
  ASSERT_TRUE(RouteWith(stream, 1, &audio));
  // The inner call only refreshes the record, so its result is not needed. The condition is
  // equality, so too many bytes fail just as too few do.
  ASSERT_TRUE(halyard::testing::Eventually([&] {
    RouteWith(stream, 1, &audio);
    return audio.bytes == expected[1].bytes;
  }));
  EXPECT_EQ(audio.kind, tp::kRouteAudio);
  EXPECT_EQ(audio.pid, f.audio);
  EXPECT_EQ(audio.damaged, 0u);
}

// The last argument makes the fixture's name the end of the test's name. googletest accepts only
// letters, digits and underscores there and needs each name to be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Fixtures, ElementaryStreams,
                         ::testing::Values(Fixture{"sd480i_4x3_mp2_mono", 0x101, 0x102},
                                           Fixture{"mpeg2_ac3_1080i", 0x201, 0x202},
                                           Fixture{"hd720p24_16x9_aac_stereo", 0x101, 0x102}),
                         [](const auto& info) { return std::string(info.param.name); });

// A digital decoder takes its stream from its creation until it is
// stopped; stopped decoders take nothing, the input still counts its packets.
TEST_F(StreamTest, StoppedDecodersGetNothing) {
  // Made directly and not through Decode: there is no StartVideoContext call and no audio stream,
  // so exactly one route is expected, and it must fill without a start.
  ASSERT_EQ(CreateDigitalQVVideoContext(0, tsd_, 0x101, 0x101, 0, 0, 0, nullptr, 0, 0, 700, 1, &context_), noError);
  tp::RouteRecord routes[4];
  Play("sd480i_4x3_mp2_mono");
  ASSERT_TRUE(halyard::testing::Eventually([&] { return tp::ReadRoutes(routes, 4) == 1 && routes[0].units == 60; }));
  StopVideoContext(context_);
  Play("sd480i_4x3_mp2_mono");
  tp::InputRecord in[tp::kInputs];
  // The input goes on counting over both plays: 97196 bytes are 517 packets of 188, so two plays
  // make 2 * 97196 / 188 = 1034. Waiting for that total proves that the second play passed through
  // before the routes are found empty.
  ASSERT_TRUE(halyard::testing::Eventually([&] {
    return tp::ReadInputs(in) && in[2].counts.packets == 2 * 97196 / 188;
  }));
  EXPECT_EQ(tp::ReadRoutes(routes, 4), 0);
  EXPECT_STREQ(in[2].source, "/udma/streams/s.ts");
  // The source still names the file after its end; only this flag tells that nothing is being
  // sent.
  EXPECT_EQ(in[2].streaming, 0);
}

// What the board reads from each fixture's video stream: the values its
// encoder was given (scripts/make-transport-fixtures).
struct Picture {
  // The expected header values of one fixture. The PIDs and the name are in the nested Fixture.
  Fixture f;
  std::uint16_t width, height;
  std::uint32_t aspect, rateCode;
  float rate;
  bool progressive;
  std::uint32_t bitRate, vbv;  // 400 bit/s, 16 kbit; ffmpeg writes 0x3FFFF for a variable rate
  bool display;                // a sequence display extension, of the coded size
  // Compared only when display is true; the other rows hold 0.
  std::uint32_t primaries;
};
void PrintTo(const Picture& c, std::ostream* os) { *os << c.f.name; }
constexpr std::uint32_t kVariable = 0x3FFFF;

class Headers : public StreamTest, public ::testing::WithParamInterface<Picture> {};

TEST_P(Headers, AreTheStreamsOwn) {
  const Picture& p = GetParam();
  Decode(p.f.video, p.f.audio);
  // Nothing is known before the stream comes.
  EXPECT_EQ(GetMPEGSequenceHeader(context_), nullptr);
  EXPECT_EQ(GetVideoContextInformation(context_, contextInfoHorizontalResolution), 0u);
  Play(p.f.name);
  // In MPEG-2 video the sequence, GOP and picture headers come before the first slice, so once
  // this event is in, all the getters below have something to return.
  ASSERT_TRUE(halyard::testing::Eventually([&] { return events_.Of(firstSliceReached) == 1; }));
  SequenceHeader* s = GetMPEGSequenceHeader(context_);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->horizontal_size, p.width);
  EXPECT_EQ(s->vertical_size, p.height);
  EXPECT_EQ(s->aspect_ratio_information, p.aspect);
  EXPECT_EQ(s->frame_rate_code, p.rateCode);
  // The tolerance covers the rounding in the table: 30000/1001 is 29.97003, the row says 29.97.
  EXPECT_NEAR(s->frame_rate, p.rate, 0.01);
  EXPECT_EQ(s->progressive_sequence, p.progressive);
  // 1 is 4:2:0.
  EXPECT_EQ(s->chroma_format, 1u);
  EXPECT_TRUE(s->MPEG2);
  // Bits 4 to 6 hold the profile and the low four bits the level: 0x48, Main profile at Main
  // level, gives 0x48 >> 4 & 7 = 4. The level is left out because it differs with the picture
  // size.
  EXPECT_EQ(s->profile_and_level_indication >> 4 & 7, 4);  // Main profile
  EXPECT_EQ(s->bit_rate, p.bitRate);
  EXPECT_EQ(s->vbv_buffer_size, p.vbv);
  EXPECT_EQ(s->generationNumber, 1u);  // repeated before every GOP, never changed
  FreeMPEGSequenceHeader(s);
  SequenceDisplayExtension* d = GetMPEGSequenceDisplayExtension(context_);
  ASSERT_NE(d, nullptr);
  // A stream without the extension still gives a record, with valid false, so the null check above
  // holds for every row.
  EXPECT_EQ(d->valid, p.display);
  if (p.display) {
    EXPECT_EQ(d->display_horizontal_size, p.width);
    EXPECT_EQ(d->display_vertical_size, p.height);
    EXPECT_TRUE(d->color_description);
    EXPECT_EQ(d->color_primaries, p.primaries);
    EXPECT_EQ(d->video_format, 5u);  // unspecified
  }
  FreeMPEGSequenceDisplayExtension(d);
  GopHeader* g = GetMPEGGopHeader(context_);
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(g->valid);
  FreeMPEGGopHeader(g);
  PictureHeader* ph = GetMPEGPictureHeader(context_);
  ASSERT_NE(ph, nullptr);
  // 1 to 3 are I, P and B pictures. Which one is current depends on how far decoding has come, so
  // any of them is accepted.
  EXPECT_GE(ph->picture_coding_type, 1u);
  EXPECT_LE(ph->picture_coding_type, 3u);
  // 3 is a frame picture. The interlaced fixtures are coded this way too, so interlacing shows in
  // progressive_frame and not here.
  EXPECT_EQ(ph->picture_structure, 3u);
  EXPECT_EQ(ph->progressive_frame, p.progressive);
  FreeMPEGPictureHeader(ph);
  // The streams carry neither extension: each record comes back not valid and
  // goes back through its own free (a leak shows under the sanitizer).
  PictureDisplayExtension* pd = GetMPEGPictureDisplayExtension(context_);
  ASSERT_NE(pd, nullptr);
  EXPECT_FALSE(pd->valid);
  FreeMPEGPictureDisplayExtension(pd);
  CopyrightExtension* c = GetMPEGCopyrightExtension(context_);
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(c->valid);
  FreeMPEGCopyrightExtension(c);
  // The same values through the context's information and frame rate.
  EXPECT_EQ(GetVideoContextInformation(context_, contextInfoHorizontalResolution), p.width);
  EXPECT_EQ(GetVideoContextInformation(context_, contextInfoVerticalResolution), p.height);
  EXPECT_EQ(GetVideoContextInformation(context_, contextInfoSrcAspectRatio), p.aspect);
  EXPECT_EQ(GetVideoContextInformation(context_, contextInfoProgressive), p.progressive ? 1u : 0u);
  EXPECT_EQ(GetVideoContextInformation(context_, contextInfoChromaFormat), 1u);
  // The header counts in units of 400 bit/s and the context reports bit/s: 2500 becomes 1000000.
  // Even the variable-rate value fits 32 bits, as 0x3FFFF * 400 = 104857200.
  EXPECT_EQ(GetVideoContextInformation(context_, contextInfoBitRate), p.bitRate * 400);
  // The length of a frame on the 90 kHz clock, rounded to the nearest tick: 25 Hz gives 3600,
  // 29.97 Hz gives 3003, and 59.94 Hz gives 1501.5, which becomes 1502.
  EXPECT_EQ(GetVideoContextInformation(context_, contextInfoTicksPerFrame),
            static_cast<std::uint32_t>(90000 / p.rate + 0.5));
  EXPECT_NEAR(GetVideoContextFrameRate(context_), p.rate, 0.01);
  std::map<int, Packets> expected = EsSummary(p.f.name);
  // All pictures must be in before the events are counted below. Only then have the repeated
  // sequence headers been read, and a count of one shows that they raised no further event.
  EXPECT_TRUE(halyard::testing::Eventually([&] {
    return GetVideoContextInformation(context_, contextInfoInputFrameCount) == expected[0].count;
  }));
  // The first sequence is news once; its repetitions are not.
  EXPECT_EQ(events_.Of(importantChange), 1);
}

// Aspect codes: 1 is square samples, 2 is 4:3, 3 is 16:9. Rate codes: 1 is 23.976, 3 is 25, 4 is
// 29.97 and 7 is 59.94 Hz. The code and the rate in a row have to agree, since the test checks
// both.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, Headers,
    ::testing::Values(
        Picture{{"sd480i_4x3_mp2_mono", 0x101, 0x102}, 720, 480, 2, 4, 29.97f, false, kVariable, 5, false, 0},
        Picture{{"sd576i_16x9_mp2_stereo", 0x101, 0x102}, 720, 576, 3, 3, 25.0f, false, 750, 112, true, 2},
        Picture{{"hd720p_16x9_mp2_lsf", 0x101, 0x102}, 1280, 720, 3, 7, 59.94f, true, kVariable, 7, false, 0},
        Picture{{"hd720p24_16x9_aac_stereo", 0x101, 0x102}, 1280, 720, 3, 1, 23.976f, true, kVariable, 5, false, 0},
        Picture{{"hd1080i_16x9_ac3_51", 0x101, 0x102}, 1920, 1080, 3, 4, 29.97f, false, 2500, 56, true, 1},
        Picture{{"mpeg2_ac3_1080i", 0x201, 0x202}, 1920, 1080, 3, 4, 29.97f, false, kVariable, 5, false, 0},
        Picture{{"mpeg2_mp2_480i", 0x101, 0x102}, 720, 480, 1, 4, 29.97f, false, kVariable, 7, false, 0}),
    [](const auto& info) { return std::string(info.param.f.name); });

// A picture size that changes half way is one change, reported once; the
// headers then describe the new pictures.
TEST_F(StreamTest, ChangeOfPictureSizeIsReportedOnce) {
  Decode(0x101, 0x102);
  Play("size_change");
  ASSERT_TRUE(halyard::testing::Eventually([&] {
    return GetVideoContextInformation(context_, contextInfoInputFrameCount) == 60;
  }));
  // One for the first sequence found and one for the new size.
  EXPECT_EQ(events_.Of(importantChange), 2);
  SequenceHeader* s = GetMPEGSequenceHeader(context_);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->horizontal_size, 1280);
  EXPECT_EQ(s->vertical_size, 720);
  EXPECT_EQ(s->aspect_ratio_information, 3u);
  // Goes up with the change of content, not with each header: Headers sees 1 after many
  // repetitions of a single sequence.
  EXPECT_EQ(s->generationNumber, 2u);
  FreeMPEGSequenceHeader(s);
  // The same stream again: the decoder started before it, nothing changed.
  Play("size_change");
  ASSERT_TRUE(halyard::testing::Eventually([&] {
    // The frame count runs on over plays while the decoder is not restarted: 60 and 60.
    return GetVideoContextInformation(context_, contextInfoInputFrameCount) == 120;
  }));
  EXPECT_EQ(events_.Of(importantChange), 4);  // 1280x720 back to 720x480, and again
  // A decoder started again reports the sequence it finds as news.
  StopVideoContext(context_);
  StartVideoContext(context_);
  Play("size_change");
  // The replay after the restart adds two more to the four: the sequence it starts with and the
  // change half way.
  ASSERT_TRUE(halyard::testing::Eventually([&] { return events_.Of(importantChange) == 6; }));
  // Once for each start of the decoder. The second play, which had no restart before it, added
  // none.
  EXPECT_EQ(events_.Of(firstSliceReached), 2);
}

// The timing that fits a stream best has its picture's size, rate and scan.
TEST_F(StreamTest, BestTimingFitsTheStream) {
  struct Case {
    const char* name;
    std::int32_t width, height;
    bool progressive;
    float rate;
  };
  const Case cases[] = {{"hd1080i_16x9_ac3_51", 1920, 1080, false, 29.97f},
                        {"hd720p_16x9_mp2_lsf", 1280, 720, true, 59.94f}};
  QVVideoDisplay* all = nullptr;
  ASSERT_EQ(GetStandardQVVideoDisplay(AllFormatsDisplay, &all), noError);
  // One context takes both streams in turn, so the second case also shows that the timing follows
  // a change of stream.
  Decode(0x101, 0x102);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Play(c.name);
    // Until the new sequence header is read the context still describes the previous stream. The
    // widths of the two cases differ, so the width tells when the new one has arrived.
    ASSERT_TRUE(halyard::testing::Eventually([&] {
      return GetVideoContextInformation(context_, contextInfoHorizontalResolution) == static_cast<std::uint32_t>(c.width);
    }));
    DetailedVideoTiming* t = nullptr;
    ASSERT_EQ(GetBestVideoTimingForContext(all, context_, 0, &t), noError);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->horizontalActivePixels, c.width);
    EXPECT_EQ(t->verticalActiveLines, c.height);
    EXPECT_EQ(t->progressive != 0, c.progressive);
    // 0.05 is still narrow enough to tell 59.94 Hz from 60 Hz, which are 0.06 apart.
    EXPECT_NEAR(t->frameRate, c.rate, 0.05);
  }
}

// The audio decoder's information is each stream's own, and its callback
// hears of it once the first frame is read.
struct Sound {
  // The expected audio format of one fixture. The channels are split into front, back and
  // low-frequency, so 5.1 is 3, 2 and 1. A bitRate of 0 leaves the rate unchecked.
  Fixture f;
  std::uint32_t type;
  std::int32_t rate, front, back, lfe;
  std::uint32_t bitRate;
};
void PrintTo(const Sound& c, std::ostream* os) { *os << c.f.name; }
class AudioInfo : public StreamTest, public ::testing::WithParamInterface<Sound> {};

// Collects what the two callbacks are told, in order of arrival. The mutex covers both vectors, as
// the test reads them while the callbacks may still add to them.
struct Told {
  std::mutex mu;
  std::vector<AUDIOInfoParam> infos;
  std::vector<std::uint32_t> events;
};
ErrCode InfoProc(AUDIOInfoParam* info, std::uintptr_t param) {
  auto* t = reinterpret_cast<Told*>(param);
  std::lock_guard<std::mutex> lock(t->mu);
  // Stores a copy of the record, so the later comparison does not depend on the pointer staying
  // valid after the callback returns.
  t->infos.push_back(*info);
  return noError;
}
ErrCode EventProc(AUDIO_Event event, std::uintptr_t param) {
  auto* t = reinterpret_cast<Told*>(param);
  std::lock_guard<std::mutex> lock(t->mu);
  t->events.push_back(event);
  return noError;
}

TEST_P(AudioInfo, IsTheStreamsOwn) {
  const Sound& a = GetParam();
  Told told;
  Decode(a.f.video, a.f.audio);
  // Both callbacks are set before the play, otherwise the first frame could pass unheard.
  ASSERT_EQ(AUDIO_setGetInfoProc(audio_, InfoProc, reinterpret_cast<std::uintptr_t>(&told)), noError);
  ASSERT_EQ(AUDIO_setEventNotifier(audio_, EventProc, reinterpret_cast<std::uintptr_t>(&told), 3), noError);
  AUDIOInfoParam info{};
  info.Size = sizeof info;
  // The PID is known from AUDIO_setupTSD, before any data; the format has to wait for a frame.
  ASSERT_EQ(AUDIO_getInfo(audio_, &info), noError);
  EXPECT_EQ(info.samplingRate, 0);  // nothing before the first frame
  EXPECT_EQ(info.programID, a.f.audio);
  Play(a.f.name);
  std::map<int, Packets> expected = EsSummary(a.f.name);
  std::uint32_t stream = audio_->streamId;
  // The summary's audio count is compared with decoded frames, not with PES packets, which hold
  // several frames each. Once they are equal the whole stream is decoded and the error counters
  // below are final.
  ASSERT_TRUE(halyard::testing::Eventually([&] {
    halyard::board::audio::AudioStreamView v{};
    return halyard::board::audio::ReadAudioStream(stream, &v) && v.counts.frames == expected[1].count;
  }));
  ASSERT_EQ(AUDIO_getInfo(audio_, &info), noError);
  EXPECT_EQ(info.audioInput, static_cast<std::uint32_t>(AudioInput_TRANSPORT));
  EXPECT_EQ(info.audioType, a.type);
  EXPECT_EQ(info.programID, a.f.audio);  // the PID it plays
  EXPECT_EQ(info.samplingRate, a.rate);
  EXPECT_EQ(info.sampleWidth, 16);
  EXPECT_EQ(info.frontChannels, a.front);
  EXPECT_EQ(info.backChannels, a.back);
  EXPECT_EQ(info.subChannel, a.lfe);
  EXPECT_EQ(info.totalChannels, a.front + a.back + a.lfe);
  EXPECT_EQ(info.dualMono, 0);
  // Read afresh, because the view inside the lambda above was local to it.
  halyard::board::audio::AudioStreamView v{};
  ASSERT_TRUE(halyard::board::audio::ReadAudioStream(stream, &v));
  if (a.bitRate != 0) {
    EXPECT_EQ(v.bitRate, a.bitRate);  // 0: variable (AAC)
  }
  EXPECT_EQ(v.counts.errors, 0u);
  EXPECT_EQ(v.counts.repeated, 0u);
  EXPECT_EQ(v.counts.skipped, 0u);
  // The callback heard it once, the notifier of the first frame.
  ASSERT_TRUE(halyard::testing::Eventually([&] {
    std::lock_guard<std::mutex> lock(told.mu);
    return !told.infos.empty() && !told.events.empty();
  }));
  // Declared after told, so it is released before the mutex inside told is destroyed.
  std::lock_guard<std::mutex> lock(told.mu);
  ASSERT_EQ(told.infos.size(), 1u);
  // The callback's record has to match the one from AUDIO_getInfo byte for byte up to pad, whose
  // contents are not compared.
  EXPECT_EQ(std::memcmp(&told.infos[0], &info, offsetof(AUDIOInfoParam, pad)), 0);
  EXPECT_EQ(told.events, std::vector<std::uint32_t>{AUDIO_EventFirstFrameAcquired});
}

// The 24000 Hz row is of type MPEG-2 because sampling rates below 32 kHz came to Layer II with
// MPEG-2 audio; the 44100 and 48000 Hz rows are MPEG-1.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, AudioInfo,
    ::testing::Values(Sound{{"sd480i_4x3_mp2_mono", 0x101, 0x102}, AudioType_MPEG_1, 48000, 1, 0, 0, 64000},
                      Sound{{"sd576i_16x9_mp2_stereo", 0x101, 0x102}, AudioType_MPEG_1, 44100, 2, 0, 0, 128000},
                      Sound{{"hd720p_16x9_mp2_lsf", 0x101, 0x102}, AudioType_MPEG_2, 24000, 2, 0, 0, 64000},
                      Sound{{"hd720p24_16x9_aac_stereo", 0x101, 0x102}, AudioType_AAC, 48000, 2, 0, 0, 0},
                      Sound{{"hd1080i_16x9_ac3_51", 0x101, 0x102}, AudioType_AC3, 48000, 3, 2, 1, 384000},
                      Sound{{"mpeg2_ac3_1080i", 0x201, 0x202}, AudioType_AC3, 48000, 1, 0, 0, 96000}),
    [](const auto& info) { return std::string(info.param.f.name); });

// Another process sees what each input carries: qvboard status.
TEST_F(StreamTest, StatusShowsWhatEachInputCarries) {
  Decode(0x101, 0x102);
  // The status line prints the input's PCR PID, so it has to be set for the text expected below.
  Demux_setPcrPid(tsd_, 0x101);
  Play("hd1080i_16x9_ac3_51");
  tp::RouteRecord r[4];
  // Two routes, with the video one first. Its 60 units are the number the status line has to show.
  ASSERT_TRUE(halyard::testing::Eventually([&] { return tp::ReadRoutes(r, 4) == 2 && r[0].units == 60; }));
  std::string out;
  ASSERT_EQ(halyard::testing::RunProgram("qvboard", "status", &out), 0) << out;
  // "0x" with eight digits and the terminating null takes 11 of the 16 bytes.
  char context[16];
  std::snprintf(context, sizeof context, "0x%08X", context_);
  const std::string expected[] = {
      "transport TSD 2: running, ended /udma/streams/s.ts at packet 2205 of 2205, PCR PID 0x0101",
      std::string("  PID 0x0101 -> video context ") + context + ": 1920x1080 I 29.97 Hz, 60 PES packets\n",
      "  PID 0x0102 -> audio stream " + std::to_string(audio_->streamId) + ": AC-3 48000 Hz 3/2.1, ",
  };
  // Each text is looked for anywhere in the output, so neither their order nor what stands around
  // them matters. The audio text stops after a comma because what follows it is not checked.
  for (const std::string& line : expected) EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

// --- statistics -------------------------------------------------------------------

std::vector<std::uint8_t> ReadFixture(const std::string& name) {
  std::ifstream in(std::string(HALYARD_TEST_DATA) + "/transport/" + name + ".ts", std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
// The PID is 13 bits: the low five of byte 1 and all of byte 2. The mask drops the three flag bits
// above them, so 0x41 0x01 gives 0x101 whether or not the packet starts a payload unit.
std::uint16_t PidOf(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[1] & 0x1F) << 8 | p[2]); }

void Ignore(std::uint32_t, usrPSIControl*, std::uintptr_t) {}

class Statistics : public StreamTest {
 protected:
  void SetUp() override {
    StreamTest::SetUp();
    // With the PAT monitored the section counters have something to count. The sections themselves
    // are of no interest, so the callback drops them.
    ASSERT_EQ(MonitorPAT(tsd_, 1, 0, psiContinuous, Ignore, 0, &pat_), noError);
  }
  void TearDown() override {
    // Cancelled first, while the TSD it watches is still running.
    if (pat_ != nullptr) CancelPSIPidMonitor(pat_);
    StreamTest::TearDown();
  }
  void PlayBytes(const std::vector<std::uint8_t>& ts) {
    // The stream object is a temporary: it is flushed and closed at the end of this statement, so
    // the file is complete before the streamer opens it.
    std::ofstream(root().Host("/udma/streams/s.ts"), std::ios::binary)
        .write(reinterpret_cast<const char*>(ts.data()), static_cast<std::streamsize>(ts.size()));
    ASSERT_EQ(StreamTransportFromDisk("/udma/streams/s.ts", 0), noError);
    ASSERT_TRUE(tp::WaitStreamerIdle(10000));
  }
  // The transport record once TSD 2 has counted `packets` packets.
  GroupTransportInformation Transport(std::uint32_t packets) {
    tp::InputRecord in[tp::kInputs];
    // EXPECT and not ASSERT, since this function returns a value. The comparison is exact and the
    // input counts over all plays, so a test that plays twice has to pass the sum.
    EXPECT_TRUE(halyard::testing::Eventually([&] { return tp::ReadInputs(in) && in[2].counts.packets == packets; }));
    GroupTransportInformation t{};
    GetGroupTransportInformation(&t);
    return t;
  }
  usrPSIControl* pat_ = nullptr;
};

TEST_F(Statistics, ACleanStreamCountsNoErrors) {
  Decode(0x101, 0x102);
  std::vector<std::uint8_t> ts = ReadFixture("hd1080i_16x9_ac3_51");
  PlayBytes(ts);
  // A packet is 188 bytes, so the size of the file gives the count to wait for.
  GroupTransportInformation t = Transport(static_cast<std::uint32_t>(ts.size() / 188));
  EXPECT_EQ(t.RetContinuityErrors[2], 0u);
  EXPECT_EQ(t.RetnumSectionCRCErrorsPack[2], 0u);
  EXPECT_EQ(t.RetnumTSErrorPacketsPack[2], 0u);
  EXPECT_EQ(t.RetDiscontinuityErrors[2], 0u);
  EXPECT_EQ(t.RetnumPESErrorsPack[2], 0u);
  EXPECT_EQ(t.RetnumPCRResetPack[2], 0u);
  EXPECT_EQ(t.RetnumPCRLatePack[2], 0u);
  // This and the next check show that packets were really examined; otherwise the zeros above
  // would prove nothing.
  EXPECT_GT(t.RetnumPCRPacketsPack[2], 0u);
  EXPECT_GT(t.RetnumSectionPacketsPack[2], 0u);  // the PAT's
  std::map<int, Packets> expected = EsSummary("hd1080i_16x9_ac3_51");
  GroupVideoInformation v{};
  // Waits until every picture has been put out, so that the error counts that follow cover the
  // whole stream.
  ASSERT_TRUE(halyard::testing::Eventually([&] {
    GetGroupVideoInformation(2, &v);
    return v.RetvideoInfoGlobalOutputFrameCount == expected[0].count;
  }));
  EXPECT_EQ(v.RetvideoInfoVLDErrorCount, 0u);
  EXPECT_EQ(v.RetvideoInfoFrameSkipCount, 0u);
  EXPECT_EQ(v.RetvideoInfoFrameRepeatCount, 0u);
  EXPECT_EQ(v.RetvideoInfoSkippedPictureHeaderCount, 0u);
  EXPECT_EQ(v.RetvideoInfoLatePTSCount, 0u);
  EXPECT_EQ(v.RetvideoInfoChroma, 1u);
  EXPECT_EQ(v.RetvideoInfoEnabled, 1u);
  std::uint32_t contexts = 0;
  GroupVideoContextInformation k{};
  GetGroupVideoContextInformation(&contexts, &k);
  ASSERT_EQ(contexts, 1u);
  EXPECT_EQ(k.RetcontextInfoPID[0], 0x101u);
  EXPECT_EQ(k.RetcontextInfoHorizontalResolution[0], 1920u);
  EXPECT_EQ(k.RetcontextInfoVerticalResolution[0], 1080u);
  EXPECT_EQ(k.RetcontextInfoInputFrameCount[0], expected[0].count);
  EXPECT_EQ(k.RetcontextInfoNumFrameError[0], 0u);
  GroupAudioInformation a{};
  // The audio arrays are indexed by audio input, the transport arrays by TSD number.
  ASSERT_TRUE(halyard::testing::Eventually([&] {
    GetGroupAudioInformation(&a);
    return a.RetAudioSamplingFrequency[AudioInput_TRANSPORT] == 48000;
  }));
  EXPECT_EQ(a.RetnumAudioErrors, 0u);
  EXPECT_EQ(a.RetAudioEncodeFormat[AudioInput_TRANSPORT], static_cast<std::uint32_t>(AudioType_AC3));
  EXPECT_EQ(a.RetNumAudioChannels[AudioInput_TRANSPORT], 6u);
  EXPECT_EQ(a.RetAudioBitRate[AudioInput_TRANSPORT], 384000u);
}

// Packets taken out of the video PID: each gap is a continuity error of
// the input, the pictures they belonged to are damaged and not shown.
TEST_F(Statistics, LostPacketsAreContinuityErrors) {
  Decode(0x101, 0x102);
  std::vector<std::uint8_t> in = ReadFixture("sd480i_4x3_mp2_mono"), ts;
  int video = 0, dropped = 0;
  for (std::size_t at = 0; at + 188 <= in.size(); at += 188) {
    // The count goes up only for packets of the video PID, because && skips the right side for the
    // others. The 37th, 74th and so on are dropped, so at least 36 packets lie between two losses
    // and each makes a gap of its own. The continuity counter has only four bits, and a run of 16
    // lost packets would not show in it.
    if (PidOf(&in[at]) == 0x101 && ++video % 37 == 0) {
      ++dropped;
      continue;
    }
    ts.insert(ts.end(), in.begin() + static_cast<std::ptrdiff_t>(at), in.begin() + static_cast<std::ptrdiff_t>(at + 188));
  }
  // Makes sure the fixture is long enough for the losses to mean something.
  ASSERT_GT(dropped, 5);
  PlayBytes(ts);
  // The total is that of the shortened stream, without the dropped packets.
  GroupTransportInformation t = Transport(static_cast<std::uint32_t>(ts.size() / 188));
  EXPECT_EQ(t.RetContinuityErrors[2], static_cast<std::uint32_t>(dropped));
  EXPECT_EQ(t.RetnumSectionCRCErrorsPack[2], 0u);
  GroupVideoInformation v{};
  ASSERT_TRUE(halyard::testing::Eventually([&] {
    GetGroupVideoInformation(2, &v);
    return v.RetvideoInfoVLDErrorCount > 0;
  }));
  EXPECT_EQ(v.RetvideoInfoFrameSkipCount, v.RetvideoInfoVLDErrorCount);  // damaged, not shown
  // Two losses can fall in the same picture, so there may be fewer damaged pictures than dropped
  // packets.
  EXPECT_LE(v.RetvideoInfoVLDErrorCount, static_cast<std::uint32_t>(dropped));
  // The statistics' reset clears what the board counted.
  ResetGlobalErrorStatistics();
  GetGroupTransportInformation(&t);
  EXPECT_EQ(t.RetContinuityErrors[2], 0u);
  GetGroupVideoInformation(2, &v);
  EXPECT_EQ(v.RetvideoInfoVLDErrorCount, 0u);
}

// The deliberate error corrupts one byte of every Nth packet: in a PAT
// section the CRC finds it, in an AC-3 frame the audio decoder does.
TEST_F(Statistics, DeliberateErrorsReachTheirCounters) {
  Decode(0x101, 0x102);
  constexpr int kEvery = 7;
  // Set before the play, so that the board's count of packets and the loop below both begin at the
  // first packet of the stream.
  Demux_deliberateError(tsd_, kEvery);
  std::vector<std::uint8_t> ts = ReadFixture("hd1080i_16x9_ac3_51");
  std::uint32_t pats = 0, audio = 0;
  for (std::size_t i = 0; (i + 1) * 188 <= ts.size(); ++i) {
    // Packets are counted from 1, so with an interval of 7 the indices hit are 6, 13, 20 and so
    // on.
    if ((i + 1) % kEvery != 0) continue;
    // The comparison adds 1 or 0. PID 0 carries the PAT.
    pats += PidOf(&ts[i * 188]) == 0;
    audio += PidOf(&ts[i * 188]) == 0x102;
  }
  // At least one packet of each kind must be hit, or the checks below would have nothing to find.
  ASSERT_GT(pats, 0u);
  ASSERT_GT(audio, 0u);
  PlayBytes(ts);
  GroupTransportInformation t = Transport(static_cast<std::uint32_t>(ts.size() / 188));
  EXPECT_EQ(t.RetnumSectionCRCErrorsPack[2], pats);
  EXPECT_EQ(t.RetContinuityErrors[2], 0u);  // nothing was lost
  std::uint32_t stream = audio_->streamId;
  halyard::board::audio::AudioStreamView a{};
  ASSERT_TRUE(halyard::testing::Eventually([&] {
    return halyard::board::audio::ReadAudioStream(stream, &a) && a.counts.frames > 0;
  }));
  // The number of frames that survive the corruption is not known beforehand, so the end is taken
  // to be reached when two reads 200 ms apart agree. The last read also leaves the final counts in
  // a.
  halyard::testing::Eventually([&] {  // the last PES packets come at the end
    std::uint32_t before = a.counts.frames;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    halyard::board::audio::ReadAudioStream(stream, &a);
    return a.counts.frames == before;
  });
  EXPECT_GT(a.counts.crcErrors, 0u);
  // Several corrupted packets can belong to one frame, which counts as one error, so the packets
  // hit are an upper bound.
  EXPECT_LE(a.counts.crcErrors, audio);
  EXPECT_LE(a.counts.crcErrors, a.counts.frames);
  GroupAudioInformation g{};
  GetGroupAudioInformation(&g);
  EXPECT_GE(g.RetnumAudioErrors, a.counts.crcErrors);
  Demux_deliberateError(tsd_, 0);
}

}  // namespace
