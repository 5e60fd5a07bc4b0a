// Partial transport and live recording on a real board: a fixture stream
// played through the disk streamer into TU_TSD2, the TSD's output file read
// back packet by packet and its tables parsed with the SI library.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <set>

#include "../ulib/stdout_death.h"
#include "halyard/board/board.h"
#include "halyard/board/transport.h"
#include "halyard/board/transport_pvr.h"
#include "halyard/testing/board_fixture.h"
#include "halyard/ts/ts_packet.h"
#include "mpeg_si.h"
#include "partial_transport.h"
#include "pes_library.h"
#include "psi_library.h"
#include "ts_builder.h"

namespace {

namespace fs = std::filesystem;
namespace tp = halyard::board::transport;
namespace ts = halyard::ts;
using tsb::Bytes;

constexpr std::uint16_t kPmtPid = 0x100, kVideo = 0x101, kAudio = 0x102, kExtraPmt = 0x1F0;

Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The packets of a stream by PID, in order.
std::map<std::uint16_t, std::vector<Bytes>> ByPid(const Bytes& stream) {
  std::map<std::uint16_t, std::vector<Bytes>> out;
  EXPECT_EQ(stream.size() % ts::kPacketSize, 0u);
  for (std::size_t at = 0; at + ts::kPacketSize <= stream.size(); at += ts::kPacketSize) {
    EXPECT_EQ(stream[at], ts::kSyncByte);
    out[ts::PacketPid(&stream[at])].emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(at),
                                                 stream.begin() + static_cast<std::ptrdiff_t>(at + ts::kPacketSize));
  }
  return out;
}

// Whole sections carried by the packets of one PID.
std::vector<Bytes> Sections(const std::vector<Bytes>& packets) {
  std::vector<Bytes> out;
  Bytes current;
  for (const Bytes& p : packets) {
    ts::PacketHeader h;
    if (ts::ParsePacket(p.data(), &h) != ts::PacketStatus::kOk || !h.hasPayload) continue;
    const std::uint8_t* d = h.payload;
    std::size_t n = h.payloadSize;
    if (h.payloadUnitStart) {
      current.clear();
      d += 1 + d[0];
      n -= 1 + h.payload[0];
    }
    current.insert(current.end(), d, d + n);
    while (current.size() >= 3 && current[0] != 0xFF) {
      std::size_t length = 3 + (((current[1] & 0x0F) << 8) | current[2]);
      if (current.size() < length) break;
      out.emplace_back(current.begin(), current.begin() + static_cast<std::ptrdiff_t>(length));
      current.erase(current.begin(), current.begin() + static_cast<std::ptrdiff_t>(length));
    }
  }
  return out;
}

class PartialTransport : public halyard::testing::BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    fs::create_directories(root().Host("/udma/streams"));
    fs::copy_file(std::string(HALYARD_TEST_DATA) + "/transport/mpeg2_mp2_480i.ts", root().Host("/udma/streams/in.ts"));
    input_ = ReadAll(root().Host("/udma/streams/in.ts"));
    tsd_ = Demux_getTSD(tp::TU_TSD2);
    ASSERT_NE(tsd_, 0u);
    Demux_tsdStart(tsd_, 0x8000);
  }
  void Play() {
    ASSERT_EQ(StreamTransportFromDisk("/udma/streams/in.ts", 0), noError);
    ASSERT_TRUE(tp::WaitStreamerIdle(10000));
  }
  Bytes Output() { return ReadAll(root().Host(tp::PartialOutputPath(2))); }

  Bytes input_;
  TSD_HANDLE tsd_ = 0;
};

TEST_F(PartialTransport, PassesTheChosenPidsAndSendsTheReplacementTables) {
  Bytes pat = tsb::PatSection(7, 3, 0, 0, {{0x55, kPmtPid}});
  Bytes pmt = tsb::PmtSection(0x55, 1, kVideo, {}, {{2, kVideo, {}}, {3, kAudio, {}}});
  Bytes extra = tsb::PmtSection(0x56, 0, kVideo, {}, {{2, kVideo, {}}});
  ASSERT_EQ(RecordStreamLive_Init(tsd_, 2, 1, 0, 0), noError);
  RecordStreamLive_Start(tsd_, 1);
  EXPECT_EQ(PartialTransport_IncludePID(tsd_, 0x10000 | kVideo), noError);  // low 16 bits
  EXPECT_EQ(PartialTransport_IncludePID(tsd_, kAudio), noError);
  EXPECT_EQ(PartialTransport_IncludePID(tsd_, 0), noError);        // replaced all the same
  EXPECT_EQ(PartialTransport_IncludePID(tsd_, kPmtPid), noError);  // likewise
  EXPECT_EQ(PartialTransport_StartReplacePAT(tsd_, pat.data(), static_cast<std::uint32_t>(pat.size()), 9000), noError);
  EXPECT_EQ(PartialTransport_StartReplacePMT(tsd_, kPmtPid, pmt.data(), static_cast<std::uint32_t>(pmt.size()), 9000),
            noError);
  EXPECT_EQ(PartialTransport_StartInsertPMT(tsd_, kExtraPmt, extra.data(), static_cast<std::uint32_t>(extra.size()),
                                            9000),
            noError);
  EXPECT_EQ(PartialTransport_InsertDIT(tsd_, 1), noError);
  Play();
  RecordStreamLive_Stop(tsd_, 0);
  RecordStreamLive_Deactivate(tsd_);

  auto in = ByPid(input_);
  auto out = ByPid(Output());
  std::set<std::uint16_t> pids;
  for (auto& [pid, packets] : out) pids.insert(pid);
  EXPECT_EQ(pids, (std::set<std::uint16_t>{0, kPmtPid, kVideo, kAudio, tp::kDitPid, kExtraPmt}));
  // The elementary streams pass unchanged and complete.
  ASSERT_FALSE(in[kVideo].empty());
  ASSERT_FALSE(in[kAudio].empty());
  EXPECT_EQ(out[kVideo], in[kVideo]);
  EXPECT_EQ(out[kAudio], in[kAudio]);

  // Only the replacement tables, each whole with a right CRC.
  auto pats = Sections(out[0]);
  ASSERT_FALSE(pats.empty());
  for (const Bytes& s : pats) {
    EXPECT_EQ(s, pat);
    EXPECT_EQ(CalculateCRC(s.data(), static_cast<std::uint32_t>(s.size())), 0u);
  }
  MPEG_PAT* parsed = nullptr;
  ASSERT_EQ(ParsePatSection(pats[0].data(), &parsed), noError);
  EXPECT_EQ(parsed->transport_stream_id, 7);
  ASSERT_EQ(parsed->numPrograms, 1);
  EXPECT_EQ(parsed->programs[0].program_number, 0x55);
  EXPECT_EQ(parsed->programs[0].program_map_PID, kPmtPid);
  FreePAT(parsed);

  for (std::uint16_t pid : {kPmtPid, kExtraPmt}) {
    auto pmts = Sections(out[pid]);
    ASSERT_FALSE(pmts.empty()) << pid;
    for (const Bytes& s : pmts) EXPECT_EQ(s, pid == kPmtPid ? pmt : extra);
    Bytes section = pmts[0];
    std::vector<std::uint8_t> arrayBytes(tp::PSIDataArrayBytes(1));
    auto* array = reinterpret_cast<PSIDataArray*>(arrayBytes.data());
    array->pid = pid;
    array->numSections = 1;
    array->maxSections = 1;
    array->sectPtr[0] = reinterpret_cast<tp::Addr>(section.data());
    MPEG_PMT* p = nullptr;
    ASSERT_EQ(ParsePMT(array, &p), noError);
    EXPECT_EQ(p->program_number, pid == kPmtPid ? 0x55 : 0x56);
    EXPECT_EQ(p->PCR_PID, kVideo);
    ASSERT_EQ(p->numStreams, pid == kPmtPid ? 2 : 1);
    EXPECT_EQ(p->streams[0].elementary_PID, kVideo);
    FreePMT(p);
  }
  auto dits = Sections(out[tp::kDitPid]);
  ASSERT_EQ(dits.size(), 1u);  // inserted once
  EXPECT_EQ(dits[0], (Bytes{0x7E, 0x70, 0x01, 0xFF}));
}

TEST_F(PartialTransport, RecordsOnlyWhileStartedAndExcludedPidsStayOut) {
  ASSERT_EQ(RecordStreamLive_Init(tsd_, 2, 1, 0, 0), noError);
  EXPECT_EQ(PartialTransport_IncludePID(tsd_, kVideo), noError);
  EXPECT_EQ(PartialTransport_IncludePID(tsd_, kAudio), noError);
  Play();  // not started yet
  EXPECT_TRUE(Output().empty());
  auto in = ByPid(input_);
  std::size_t oneRun = (in[kVideo].size() + in[kAudio].size()) * ts::kPacketSize;

  RecordStreamLive_Start(tsd_, 1);
  Play();
  EXPECT_EQ(Output().size(), oneRun);
  RecordStreamLive_Stop(tsd_, 0);
  Play();
  EXPECT_EQ(Output().size(), oneRun);
  RecordStreamLive_Start(tsd_, 0);  // continues the output
  PartialTransport_ExcludePID(tsd_, kAudio);
  Play();
  EXPECT_EQ(Output().size(), oneRun + in[kVideo].size() * ts::kPacketSize);
  RecordStreamLive_Start(tsd_, 1);  // a new output
  EXPECT_TRUE(Output().empty());
  RecordStreamLive_Deactivate(tsd_);
}

TEST_F(PartialTransport, TablesRepeatAtTheirIntervalUntilStopped) {
  Bytes pat = tsb::PatSection(9, 0, 0, 0, {{1, kPmtPid}});
  ASSERT_EQ(RecordStreamLive_Init(tsd_, 2, 1, 0, 0), noError);
  RecordStreamLive_Start(tsd_, 1);
  EXPECT_EQ(PartialTransport_IncludePID(tsd_, 0), noError);
  EXPECT_EQ(PartialTransport_StartReplacePAT(tsd_, pat.data(), static_cast<std::uint32_t>(pat.size()), 9000), noError);
  // Paced by the PCR: two seconds of stream, a PAT every 100 ms of the STC.
  long long start = halyard::testing::NowMs();
  ASSERT_EQ(StreamTransportFromDisk("/udma/streams/in.ts", tp::kStreamPaced), noError);
  ASSERT_TRUE(tp::WaitStreamerIdle(20000));
  long long elapsed = halyard::testing::NowMs() - start;
  auto pats = Sections(ByPid(Output())[0]);
  EXPECT_GE(pats.size(), 5u);
  EXPECT_LE(pats.size(), static_cast<std::size_t>(elapsed / 100 + 2));
  for (const Bytes& s : pats) EXPECT_EQ(s, pat);

  // Without the replacement the stream's own PAT passes again.
  PartialTransport_StopReplacePAT(tsd_);
  RecordStreamLive_Start(tsd_, 1);
  Play();
  EXPECT_EQ(ByPid(Output())[0], ByPid(input_)[0]);
  RecordStreamLive_Deactivate(tsd_);
}

TEST_F(PartialTransport, SectionLengthsAndFormats) {
  ASSERT_EQ(RecordStreamLive_Init(tsd_, 2, 1, 0, 0), noError);
  Bytes largest = tsb::Section(0x7F, 1, 0, true, 0, 0, Bytes(1012, 0x11));
  ASSERT_EQ(largest.size(), 1024u);
  Bytes tooLarge = largest;
  tooLarge.push_back(0);
  Bytes badCrc = tsb::PatSection(1, 0, 0, 0, {{1, 0x20}});
  badCrc.back() ^= 1;
  Bytes wrongLength = tsb::PatSection(1, 0, 0, 0, {{1, 0x20}});
  auto len = [](const Bytes& b) { return static_cast<std::uint32_t>(b.size()); };

  EXPECT_EQ(PartialTransport_InsertSIT(tsd_, largest.data(), len(largest)), noError);
  EXPECT_EQ(PartialTransport_StartReplaceEIT_SIT(tsd_, largest.data(), len(largest), 324000), noError);
  // Too long: refused before any request, so a pending fault stays pending.
  ASSERT_EQ(halyard::board::InjectFault("/dev/QVTransport", tp::kPartialInsertSIT, EIO), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(PartialTransport_InsertSIT(tsd_, tooLarge.data(), len(tooLarge)), badFormatError);
  EXPECT_EQ(PartialTransport_StartReplacePAT(tsd_, tooLarge.data(), len(tooLarge), 9000), badFormatError);
  EXPECT_EQ(PartialTransport_StartReplacePMT(tsd_, 0x100, tooLarge.data(), len(tooLarge), 9000), badFormatError);
  EXPECT_EQ(PartialTransport_StartInsertPMT(tsd_, 0x100, tooLarge.data(), len(tooLarge), 9000), badFormatError);
  EXPECT_EQ(PartialTransport_StartReplaceEIT_SIT(tsd_, tooLarge.data(), len(tooLarge), 9000), badFormatError);
  EXPECT_EQ(PartialTransport_InsertSIT(tsd_, largest.data(), len(largest)), generalError);  // the fault
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("Warning: PartialTransport_InsertSIT: sitSectionLength too large\n"), std::string::npos);
  EXPECT_NE(printed.find("Warning: PartialTransport_StartReplacePMT: newPmtSectionLength too large\n"),
            std::string::npos);
  EXPECT_NE(printed.find("PartialTransport_InsertSIT: ioctl failed\n: Input/output error\n"), std::string::npos);

  // The driver refuses sections it cannot send as they stand.
  EXPECT_EQ(PartialTransport_StartReplacePAT(tsd_, badCrc.data(), len(badCrc), 9000), badFormatError);
  EXPECT_EQ(PartialTransport_StartReplacePAT(tsd_, wrongLength.data(), len(wrongLength) - 1, 9000), badFormatError);
  EXPECT_EQ(PartialTransport_StartReplacePMT(tsd_, 0x2000, wrongLength.data(), len(wrongLength), 9000),
            illegalOperationError);
  RecordStreamLive_Deactivate(tsd_);
}

TEST_F(PartialTransport, FailedRequestsPrintTheirMessage) {
  struct Case {
    std::uint32_t request;
    std::function<std::uint32_t(TSD_HANDLE)> call;  // the result, 0 for none
    std::uint32_t result;
    const char* message;
  };
  Bytes pat = tsb::PatSection(1, 0, 0, 0, {{1, 0x20}});
  const Case cases[] = {
      {tp::kRecordStreamLiveInit, [](TSD_HANDLE t) { return RecordStreamLive_Init(t, 2, 1, 0, 0); }, generalError,
       "RecordStreamLive_Init: ioctl failed\n: Input/output error\n"},
      {tp::kPartialIncludePID, [](TSD_HANDLE t) { return PartialTransport_IncludePID(t, 0x101); }, generalError,
       "PartialTransport_IncludePID: ioctl failed\n: Input/output error\n"},
      {tp::kPartialInsertDIT, [](TSD_HANDLE t) { return PartialTransport_InsertDIT(t, 0); }, generalError,
       "PartialTransport_InsertDIT: ioctl failed\n: Input/output error\n"},
      {tp::kPartialStartReplacePAT,
       [&pat](TSD_HANDLE t) {
         return PartialTransport_StartReplacePAT(t, pat.data(), static_cast<std::uint32_t>(pat.size()), 9000);
       },
       generalError, "PartialTransport_StartReplacePAT: ioctl failed\n: Input/output error\n"},
      {tp::kRecordStreamLiveStart, [](TSD_HANDLE t) { RecordStreamLive_Start(t, 1); return 0u; }, 0,
       "RecordStreamLive_Start: ioctl failed\n: Input/output error\n"},
      {tp::kPartialStopReplacePMT, [](TSD_HANDLE t) { PartialTransport_StopReplacePMT(t, 0x100); return 0u; }, 0,
       "PartialTransport_StopReplacePMT: ioctl failed\n: Input/output error\n"},
  };
  ASSERT_EQ(RecordStreamLive_Init(tsd_, 2, 1, 0, 0), noError);
  for (const Case& c : cases) {
    ASSERT_EQ(halyard::board::InjectFault("/dev/QVTransport", c.request, EIO), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(c.call(tsd_), c.result) << c.message;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
  }
  // A TSD the driver does not know fails the request.
  testing::internal::CaptureStdout();
  EXPECT_EQ(PartialTransport_IncludePID(0x1234, 0x101), generalError);
  RecordStreamLive_Stop(0x1234, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "PartialTransport_IncludePID: ioctl failed\n: Invalid argument\n"
            "RecordStreamLive_Stop: ioctl failed\n: Invalid argument\n");
  RecordStreamLive_Deactivate(tsd_);
}

TEST(PartialTransportDeath, NullHandlesAndSectionsAreProgrammingErrors) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::uint8_t section[4] = {};
  EXPECT_LIB_DEATH(RecordStreamLive_Init(0, 2, 1, 0, 0),
                   "ASSERT Failure at partialTransport_library line [0-9]+: RecordStreamLive_Init: tsd is NULL");
  EXPECT_LIB_DEATH(PartialTransport_ExcludePID(0, 1), "PartialTransport_ExcludePID: tsd is NULL");
  EXPECT_LIB_DEATH(PartialTransport_StartReplacePAT(0, section, 4, 9000), "PartialTransport_StartReplacePAT: tsd is NULL");
  EXPECT_LIB_DEATH(PartialTransport_StartReplacePMT(1, 0x100, nullptr, 4, 9000),
               "PartialTransport_StartReplacePMT: newPmtSection is NULL");
  EXPECT_LIB_DEATH(PartialTransport_InsertSIT(1, nullptr, 4), "PartialTransport_InsertSIT: sitSection is NULL");
}

}  // namespace
