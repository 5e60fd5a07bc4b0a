// A stream file under the root played through the disk streamer: the PAT
// and PMTs are delivered, parsed, and their PIDs and stream types are what
// ffprobe said of the same file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "graphics_library.h"
#include "halyard/board/transport.h"
#include "halyard/testing/board_fixture.h"
#include "mpeg_si.h"
#include "pes_library.h"
#include "transport_library.h"
#include "ts_builder.h"

namespace {

namespace fs = std::filesystem;
namespace tp = halyard::board::transport;

struct ProbeStream {
  std::string codec;
  int pid;
};
struct ProbeProgram {
  int number = 0, pmtPid = 0, pcrPid = 0;
  std::vector<ProbeStream> streams;
};

// The [PROGRAM] blocks of `ffprobe -show_programs -show_streams`.
std::vector<ProbeProgram> ReadProbe(const std::string& path) {
  // A file that cannot be opened gives an empty list, which the test refuses before it plays
  // anything.
  std::ifstream in(path);
  std::vector<ProbeProgram> programs;
  std::string line, codec;
  // Only lines inside a program block count. Stream entries elsewhere in the output belong to no
  // program here and must not be added to the last one.
  bool inProgram = false;
  while (std::getline(in, line)) {
    if (line == "[PROGRAM]") {
      programs.emplace_back();
      inProgram = true;
    } else if (line == "[/PROGRAM]") {
      inProgram = false;
    } else if (inProgram) {
      auto eq = line.find('=');
      // Section markers such as [STREAM] have no equals sign and are skipped.
      if (eq == std::string::npos) continue;
      std::string key = line.substr(0, eq), value = line.substr(eq + 1);
      ProbeProgram& p = programs.back();
      if (key == "program_num") p.number = std::stoi(value);
      if (key == "pmt_pid") p.pmtPid = std::stoi(value);
      if (key == "pcr_pid") p.pcrPid = std::stoi(value);
      if (key == "codec_name") codec = value;
      // A stream is added when its id line arrives, with the codec read before it, so this relies
      // on codec_name being printed ahead of id. The id is in hex with a 0x prefix, which stoi
      // accepts in base 16, while the other numbers are decimal.
      if (key == "id") p.streams.push_back({codec, std::stoi(value, nullptr, 16)});
    }
  }
  return programs;
}

// Gives -1 for a codec that is not listed. No stream_type has that value, so a fixture with a new
// codec fails the comparison until it is added here.
int StreamTypeOf(const std::string& codec) {
  if (codec == "mpeg2video") return 0x02;
  if (codec == "mp2") return 0x03;
  if (codec == "ac3") return 0x81;
  return -1;
}

// Copies the fixture named by the parameter into the board's file tree and starts TU_TSD2, which
// receives the stream.
class StreamFileTest : public halyard::testing::BoardTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    fs::create_directories(root().Host("/udma/streams"));
    fs::copy_file(std::string(HALYARD_TEST_DATA) + "/transport/" + GetParam() + ".ts",
                  root().Host(std::string("/udma/streams/") + GetParam() + ".ts"));
    tsd_ = Demux_getTSD(tp::TU_TSD2);
    ASSERT_NE(tsd_, 0u);
    Demux_tsdStart(tsd_, 0x8000);
  }
  void TearDown() override {
    // The streamer is stopped first, while the board it plays into is still set up.
    CancelDiskStream();
    BoardTest::TearDown();
  }
  // Keeps the file playing in real time while the test reads its tables.
  void EnsureStreaming() {
    DiskStreamerStatus st{};
    ASSERT_EQ(diskStreamerGetInfo(&st), noError);
    // A running stream is left where it is. A restart happens only after the file has played to
    // its end, so that the next table can still arrive.
    if (st.active) return;
    std::string path = std::string("/udma/streams/") + GetParam() + ".ts";
    ASSERT_EQ(StreamTransportFromDisk(path.c_str(), tp::kStreamPaced), noError);
  }
  TSD_HANDLE tsd_ = 0;
};

// Follows the chain a player uses: the PAT gives each program's PMT PID, the PMT gives the
// streams, and GetElementaryPIDs chooses among them. Each step is compared with the ffprobe text
// of the same file.
TEST_P(StreamFileTest, PatAndPmtMatchFfprobe) {
  std::vector<ProbeProgram> probe =
      ReadProbe(std::string(HALYARD_TEST_DATA) + "/transport/" + GetParam() + ".ffprobe.txt");
  ASSERT_FALSE(probe.empty());
  EnsureStreaming();
  MPEG_PAT* pat = nullptr;
  ASSERT_EQ(GetPAT(tsd_, &pat, 300), noError);
  ASSERT_NE(pat, nullptr);
  ASSERT_EQ(pat->numPrograms, probe.size());
  for (const ProbeProgram& want : probe) {
    SCOPED_TRACE("program " + std::to_string(want.number));
    // Stays -1 if the PAT does not list the program, and the comparison below then fails.
    int pmtPid = -1;
    for (int i = 0; i < pat->numPrograms; ++i)
      if (pat->programs[i].program_number == want.number) pmtPid = pat->programs[i].program_map_PID;
    ASSERT_EQ(pmtPid, want.pmtPid);

    // Reading the tables of earlier programs takes time, and the file may have ended meanwhile.
    EnsureStreaming();
    MPEG_PMT* pmt = nullptr;
    ASSERT_EQ(GetPMT(tsd_, static_cast<std::uint16_t>(pmtPid), static_cast<std::uint16_t>(want.number), &pmt, 300),
              noError);
    // Both lists are indexed by the same counter below, so their lengths must agree first.
    ASSERT_EQ(pmt->numStreams, static_cast<int>(want.streams.size()));
    EXPECT_EQ(pmt->PCR_PID, want.pcrPid);
    EXPECT_EQ(pmt->PID, pmtPid);
    for (int i = 0; i < pmt->numStreams; ++i) {
      EXPECT_EQ(pmt->streams[i].elementary_PID, want.streams[i].pid);
      EXPECT_EQ(pmt->streams[i].stream_type, StreamTypeOf(want.streams[i].codec)) << want.streams[i].codec;
    }

    std::uint16_t video = 0, audio = 0, pcr = 0, second = 0;
    std::uint32_t audioType = 0;
    ASSERT_EQ(GetElementaryPIDs(pmt, &video, &audio, &pcr, &second, &audioType, nullptr), noError);
    // The expected choice is the first video and the first stream that is not video, in the order
    // of the table. The fixtures' audio is either AC-3 or MP2, hence only two audio types.
    int wantVideo = 0, wantAudio = 0;
    std::uint32_t wantType = 0;
    for (const ProbeStream& s : want.streams) {
      if (s.codec == "mpeg2video" && wantVideo == 0) wantVideo = s.pid;
      if (s.codec != "mpeg2video" && wantAudio == 0) {
        wantAudio = s.pid;
        wantType = s.codec == "ac3" ? AudioType_AC3 : AudioType_MPEG_1;
      }
    }
    EXPECT_EQ(video, wantVideo);
    EXPECT_EQ(audio, wantAudio);
    EXPECT_EQ(audioType, wantType);
    EXPECT_EQ(pcr, want.pcrPid);
    FreePMT(pmt);
  }
  FreePAT(pat);
  // Both getters must have removed their section monitors, and every section block must have been
  // given back, once the tables are freed.
  EXPECT_EQ(tp::ActivePsiMonitors(), 0);
  EXPECT_EQ(tp::OutstandingSectionBlocks(), 0);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, StreamFileTest,
                         ::testing::Values("mpeg2_mp2_480i", "mpeg2_ac3_1080i", "multi_program"));

class StreamerTest : public halyard::testing::BoardTest {
 protected:
  // The 480i fixture as /udma/streams/a.trp, and TU_TSD2 started for it.
  TSD_HANDLE StreamFileAndTsd() {
    fs::create_directories(root().Host("/udma/streams"));
    fs::copy_file(std::string(HALYARD_TEST_DATA) + "/transport/mpeg2_mp2_480i.ts",
                  root().Host("/udma/streams/a.trp"));
    TSD_HANDLE tsd = Demux_getTSD(tp::TU_TSD2);
    Demux_tsdStart(tsd, 0x8000);
    return tsd;
  }
};

TEST_F(StreamerTest, MissingFileAndLongPathAreRefused) {
  EXPECT_EQ(StreamTransportFromDisk("/udma/streams/none.ts", 0), generalError);
  // The path is 14 + 120 + 3 = 137 characters long and is refused for its length with rangeError,
  // whereas a missing file gives generalError.
  std::string longPath = "/udma/streams/" + std::string(120, 'x') + ".ts";
  EXPECT_EQ(StreamTransportFromDisk(longPath.c_str(), 0), rangeError);
  DiskStreamerStatus st{};
  ASSERT_EQ(diskStreamerGetInfo(&st), noError);
  // A refused start leaves the streamer idle.
  EXPECT_EQ(st.active, 0u);
}

TEST_F(StreamerTest, StatusFollowsPauseResumeSeekAndEnd) {
  TSD_HANDLE tsd = StreamFileAndTsd();
  ASSERT_EQ(StreamTransportFromDisk("/udma/streams/a.trp", tp::kStreamPaced), noError);
  DiskStreamerStatus st{};
  ASSERT_EQ(diskStreamerGetInfo(&st), noError);
  EXPECT_STREQ(st.fileName, "/udma/streams/a.trp");
  EXPECT_NE(st.active, 0u);
  diskStreamerPause();
  ASSERT_EQ(diskStreamerGetInfo(&st), noError);
  EXPECT_EQ(st.paused, 1);
  // The position is compared with itself 30 ticks later; paced playback would have moved on in
  // that time.
  std::uint32_t held = st.position;
  OS_Delay(30);
  ASSERT_EQ(diskStreamerGetInfo(&st), noError);
  EXPECT_EQ(st.position, held);
  diskStreamerResume();
  // The pause is lifted first, so that the streamer runs, meets the position past the last packet
  // and goes idle.
  diskStreamerSeek(st.totalPackets);  // past the end: the stream ends
  EXPECT_TRUE(tp::WaitStreamerIdle(2000));
  ASSERT_EQ(diskStreamerGetInfo(&st), noError);
  EXPECT_EQ(st.active, 0u);
  // Fast mode plays the whole file and ends by itself.
  ASSERT_EQ(StreamTransportFromDisk("/udma/streams/a.trp", 0), noError);
  EXPECT_TRUE(tp::WaitStreamerIdle(5000));
  ASSERT_EQ(diskStreamerGetInfo(&st), noError);
  EXPECT_EQ(st.active, 0u);
  EXPECT_EQ(st.position, st.totalPackets);
  // The packet count register holds only the low 16 bits of the count, so the full count is
  // reduced modulo 65536 to compare.
  EXPECT_EQ(tp::TsdPackets(2) % 65536, Demux_getTSDPacketCountHash(tsd));
  // The count covers the paced part as well as the full fast run, so it is at least one whole
  // file.
  EXPECT_GE(tp::TsdPackets(2), st.totalPackets);
}

// However soon after a start or resume it comes, a pause holds the stream
// where the status says it is.
TEST_F(StreamerTest, PauseHoldsWhereverItLands) {
  StreamFileAndTsd();
  // Seventeen delays from 0 to 400 microseconds move the pause across the streamer's start. Each
  // is tried twice, in round 0 after a start and in round 1 after a resume.
  for (int delay = 0; delay <= 400; delay += 25) {
    SCOPED_TRACE("pause " + std::to_string(delay) + " us in");
    ASSERT_EQ(StreamTransportFromDisk("/udma/streams/a.trp", tp::kStreamPaced), noError);
    for (int round = 0; round < 2; ++round) {
      if (round > 0) diskStreamerResume();
      std::this_thread::sleep_for(std::chrono::microseconds(delay));
      diskStreamerPause();
      DiskStreamerStatus st{};
      ASSERT_EQ(diskStreamerGetInfo(&st), noError);
      const std::uint32_t held = st.position;
      // Position and delivered packets are checked separately: the status could stand still while
      // packets already on their way still reached the demultiplexer.
      const std::uint64_t packets = tp::TsdPackets(2);
      OS_Delay(5);
      ASSERT_EQ(diskStreamerGetInfo(&st), noError);
      EXPECT_EQ(st.position, held);
      EXPECT_EQ(tp::TsdPackets(2), packets);
    }
    // The stream is still paused here; cancelling it lets the next delay begin with a new start.
    CancelDiskStream();
  }
}

// With no stream playing no PAT can arrive. The getter has to give up after its 20 ticks, store no
// table and take down its monitor.
TEST_F(StreamerTest, GetPatTimesOutWithoutAStreamAndLeavesNoMonitor) {
  TSD_HANDLE tsd = Demux_getTSD(tp::TU_TSD2);
  Demux_tsdStart(tsd, 0x8000);
  MPEG_PAT* pat = nullptr;
  EXPECT_EQ(GetPAT(tsd, &pat, 20), timeoutError);
  EXPECT_EQ(pat, nullptr);
  EXPECT_EQ(tp::ActivePsiMonitors(), 0);
}

// A getter giving up must leave another one's semaphore alone: the board
// keeps one semaphore per name for every process.
TEST_F(StreamerTest, GetterTimingOutLeavesAWaitingOneAlone) {
  fs::create_directories(root().Host("/udma/streams"));
  TSD_HANDLE tsd = Demux_getTSD(tp::TU_TSD2);
  Demux_tsdStart(tsd, 0x8000);
  ASSERT_NE(GraphicsInit(), 0);
  struct Case {
    const char* name;
    // The timeout is in OS ticks, and the getter frees whatever table it received, so only the
    // error code comes back.
    std::function<ErrCode(std::uint32_t)> get;
    std::uint16_t pid;
    tsb::Bytes section;
  };
  const Case cases[] = {
      {"GetPAT",
       [&](std::uint32_t timeout) {
         MPEG_PAT* pat = nullptr;
         ErrCode r = GetPAT(tsd, &pat, timeout);
         // Also reached after a timeout, when pat is null.
         FreePAT(pat);
         return r;
       },
       0, tsb::PatSection(5, 0, 0, 0, {{1, 0x100}})},
      {"GetPMT",
       [&](std::uint32_t timeout) {
         MPEG_PMT* pmt = nullptr;
         ErrCode r = GetPMT(tsd, 0x100, 1, &pmt, timeout);
         FreePMT(pmt);
         return r;
       },
       0x100, tsb::PmtSection(1, 0, 0x101, {}, {{0x02, 0x101, {}}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first getter waits in a thread of its own for up to five seconds. The future is declared
    // inside the loop body, and its destructor waits for the thread, so the captured references
    // stay valid.
    auto waiting = std::async(std::launch::async, [&] { return c.get(5 * OS_GetTicksPerSecond()); });
    // The second getter may start only once the first is really waiting, which its monitor shows.
    // The loop gives up after 500 rounds, so a getter that never starts cannot hang the test.
    for (int i = 0; i < 500 && tp::ActivePsiMonitors() < 1; ++i) OS_Delay(1);
    EXPECT_EQ(tp::ActivePsiMonitors(), 1);
    // Nothing is playing yet, so this one is bound to time out while the other still waits for the
    // same table.
    EXPECT_EQ(c.get(20), timeoutError);
    std::uint8_t cc = 0;
    tsb::Bytes packets = tsb::Packetize(c.pid, &cc, {c.section, c.section});
    // The temporary stream is closed at the end of the statement, so the file is complete on disk
    // before it is played.
    std::ofstream(root().Host("/udma/streams/t.ts"), std::ios::binary)
        .write(reinterpret_cast<const char*>(packets.data()), static_cast<std::streamsize>(packets.size()));
    EXPECT_EQ(StreamTransportFromDisk("/udma/streams/t.ts", 0), noError);
    // The section is sent only after the other getter gave up. If that one had removed or used up
    // the shared semaphore, the waiting getter would not get its table and would return an error.
    EXPECT_EQ(waiting.get(), noError);
    EXPECT_TRUE(tp::WaitStreamerIdle(5000));
    EXPECT_EQ(tp::ActivePsiMonitors(), 0);
  }
}

}  // namespace
