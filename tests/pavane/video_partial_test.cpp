// Partial transport: the PAT, PMT and SIT sections built for the shown
// program, and the program re-emitted on port 102 with them.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "halyard/board/transport_pvr.h"
#include "mpeg_si.h"
#include "video_fixture.h"

namespace {

using namespace videotest;
using Bytes = std::vector<std::uint8_t>;

Bytes Section(const std::uint8_t* p, std::uint32_t n) { return Bytes(p, p + n); }

// A section's CRC checks when the CRC over all of it, CRC included, is 0.
bool CrcOk(const Bytes& s) { return CalculateCRC(s.data(), static_cast<std::uint32_t>(s.size())) == 0; }

std::uint32_t SectionLength(const Bytes& s) { return ((s[1] & 0x0F) << 8) | s[2]; }

struct PmtFixture {
  MPEG_PMT pmt{};
  std::uint8_t programDescriptors[9] = {
      9, 4, 0x01, 0x00, 0xE1, 0x00,  // CA descriptor: left out
      14, 1, 0x00,                   // a too-short maximum bitrate descriptor
  };
  std::uint8_t videoDescriptors[5] = {14, 3, 0xC0, 0x01, 0x00};  // maximum_bitrate 0x100
  void Stream(int i, std::uint8_t type, std::uint16_t pid, std::uint8_t* d, std::size_t n) {
    pmt.streams[i].stream_type = type;
    pmt.streams[i].elementary_PID = pid;
    pmt.streams[i].descriptors = d;
    pmt.streams[i].descriptor_length = static_cast<std::uint16_t>(n);
  }
  PmtFixture() {
    pmt.program_number = 0x55;
    pmt.current_next_indicator = 1;
    pmt.PCR_PID = 0x101;
    pmt.descriptor_length = sizeof programDescriptors;
    pmt.descriptors = programDescriptors;
    pmt.numStreams = 3;
    Stream(0, 2, 0x101, videoDescriptors, sizeof videoDescriptors);
    Stream(1, 3, 0x102, nullptr, 0);
    Stream(2, 6, 0x103, nullptr, 0);  // not selected
  }
};

TEST(PartialSections, PATOfTheChosenProgramsWithAFreshVersionEachBuild) {
  MPEG_PAT_program programs[3] = {{1, 0x100}, {2, 0x200}, {3, 0x300}};
  MPEG_PAT pat{};
  pat.transport_stream_id = 0x1234;
  pat.current_next_indicator = 1;
  pat.numPrograms = 3;
  pat.networkPIDPresent = 1;
  pat.network_PID = 0x10;
  pat.programs = programs;
  std::uint32_t index[2] = {2, 0};
  std::uint8_t* a = nullptr;
  std::uint8_t* b = nullptr;
  std::uint32_t la = 0, lb = 0;
  ASSERT_EQ(BuildPAT(&pat, &la, &a, 2, index), noError);
  ASSERT_EQ(BuildPAT(&pat, &lb, &b, 2, index), noError);
  Bytes s = Section(a, la);
  ASSERT_EQ(s.size(), 8u + 4 + 8 + 4);
  EXPECT_TRUE(CrcOk(s));
  EXPECT_EQ(SectionLength(s), s.size() - 3);
  EXPECT_EQ(s[0], 0x00);
  EXPECT_EQ(s[3] << 8 | s[4], 0x1234);
  // Network entry first, then the programs in the order asked for.
  EXPECT_EQ(Bytes(s.begin() + 8, s.begin() + 20), (Bytes{0, 0, 0xE0, 0x10, 0, 3, 0xE3, 0x00, 0, 1, 0xE1, 0x00}));
  EXPECT_EQ(((b[5] >> 1) & 0x1F), (((a[5] >> 1) + 1) & 0x1F));
  EXPECT_EQ(a[5] & 1, 1);
  MPEG_PAT* parsed = nullptr;
  ASSERT_LT(ParsePatSection(a, &parsed), generalError);
  EXPECT_EQ(parsed->numPrograms, 2);
  FreePAT(parsed);
  OS_Free(&a);
  OS_Free(&b);

  struct Bad {
    std::uint32_t count;
    std::uint32_t index;
    ErrCode result;
  } bad[] = {{0, 0, noDataError}, {4, 0, notFoundError}, {1, 3, notFoundError}};
  for (const Bad& c : bad) {
    std::uint8_t* out = nullptr;
    std::uint32_t len = 7;
    std::uint32_t idx[4] = {c.index, 0, 0, 0};
    EXPECT_EQ(BuildPAT(&pat, &len, &out, c.count, idx), c.result);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(len, 7u);
  }
  // More programs than a section holds.
  std::vector<MPEG_PAT_program> many(300, MPEG_PAT_program{7, 0x700});
  std::vector<std::uint32_t> all(300);
  for (std::uint32_t i = 0; i < 300; ++i) all[i] = i;
  pat.programs = many.data();
  pat.numPrograms = 300;
  std::uint8_t* out = nullptr;
  std::uint32_t len = 0;
  EXPECT_EQ(BuildPAT(&pat, &len, &out, 300, all.data()), badFormatError);
  EXPECT_EQ(out, nullptr);
}

TEST(PartialSections, PMTLeavesOutCADescriptorsAndUnselectedStreams) {
  PmtFixture f;
  std::uint8_t* out = nullptr;
  std::uint32_t len = 0;
  ASSERT_EQ(BuildPMT(&f.pmt, &len, &out, 0x101, 0x102, 0x101), noError);
  Bytes s = Section(out, len);
  OS_Free(&out);
  EXPECT_TRUE(CrcOk(s));
  EXPECT_EQ(SectionLength(s), s.size() - 3);
  EXPECT_EQ(s[0], 0x02);
  EXPECT_EQ(s[3] << 8 | s[4], 0x55);
  EXPECT_EQ(Bytes(s.begin() + 8, s.begin() + 12), (Bytes{0xE1, 0x01, 0xF0, 3}));  // PCR, program_info_length 3
  EXPECT_EQ(Bytes(s.begin() + 12, s.begin() + 15), (Bytes{14, 1, 0x00}));
  // The video stream with its descriptor, then the audio stream; 0x103 is not there.
  Bytes streams(s.begin() + 15, s.end() - 4);
  EXPECT_EQ(streams, (Bytes{2, 0xE1, 0x01, 0xF0, 5, 14, 3, 0xC0, 0x01, 0x00, 3, 0xE1, 0x02, 0xF0, 0}));

  f.programDescriptors[7] = 9;  // a descriptor that runs past the area
  EXPECT_EQ(BuildPMT(&f.pmt, &len, &out, 0x101, 0x102, 0x101), badFormatError);
  EXPECT_EQ(BuildPMT(nullptr, &len, &out, 0x101, 0x102, 0x101), notFoundError);
  EXPECT_EQ(out, nullptr);
}

TEST(PartialSections, SITCarriesPeakRateAndNetwork) {
  MPEG_PAT_program programs[1] = {{0x55, 0x100}};
  MPEG_PAT pat{};
  pat.numPrograms = 1;
  pat.programs = programs;
  PmtFixture f;
  f.pmt.descriptor_length = 6;  // the CA descriptor only: the streams' rates count
  MPEG_PMT* pmts[1] = {&f.pmt};
  std::uint8_t* out = nullptr;
  std::uint32_t len = 0;
  ASSERT_EQ(BuildSIT(&pat, pmts, 1, &len, &out), noError);
  Bytes s = Section(out, len);
  OS_Free(&out);
  ASSERT_EQ(s.size(), 33u);
  EXPECT_TRUE(CrcOk(s));
  EXPECT_EQ(Bytes(s.begin(), s.begin() + 5), (Bytes{0x7F, 0xB0, 0x1E, 0xFF, 0xFF}));
  EXPECT_EQ(Bytes(s.begin() + 8, s.begin() + 12), (Bytes{0xF0, 0x13, 0x63, 0x08}));
  EXPECT_EQ(Bytes(s.begin() + 12, s.begin() + 15), (Bytes{0xC0, 0x01, 0x00}));
  EXPECT_EQ(Bytes(s.begin() + 20, s.begin() + 29), (Bytes{0xC2, 0x07, 'J', 'P', 'N', 'B', 'S', 0, 0}));

  // No rate anywhere: the default; a network PID is the identifier.
  f.pmt.streams[0].descriptor_length = 0;
  pat.networkPIDPresent = 1;
  pat.network_PID = 0x0ABC;
  ASSERT_EQ(BuildSIT(&pat, pmts, 1, &len, &out), noError);
  s = Section(out, len);
  OS_Free(&out);
  EXPECT_EQ(((s[12] & 0x3F) << 16) | (s[13] << 8) | s[14], 97026);
  EXPECT_EQ(s[27] << 8 | s[28], 0x0ABC);
  pmts[0] = nullptr;
  EXPECT_EQ(BuildSIT(&pat, pmts, 1, &len, &out), notFoundError);
}

// Packets of a transport file by PID.
std::map<std::uint16_t, std::vector<Bytes>> ByPid(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  Bytes all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::map<std::uint16_t, std::vector<Bytes>> out;
  for (std::size_t i = 0; i + 188 <= all.size(); i += 188) {
    std::uint16_t pid = static_cast<std::uint16_t>(((all[i + 1] & 0x1F) << 8) | all[i + 2]);
    out[pid].emplace_back(all.begin() + i, all.begin() + i + 188);
  }
  return out;
}

TEST_F(VideoControlTest, ShownProgramGoesOutOnPort102WithItsOwnTables) {
  const std::string output = root().Host(halyard::board::transport::PartialOutputPath(1));
  InPlayer([&] {
    // The SPI input is fed from the disk streamer through a chained
    // demultiplexer, as a live input would feed it.
    demux_ChainTSD(Demux_getTSD(114), Demux_getTSD(113));
    StartPlaying(1, kThreePrograms);
    EXPECT_EQ(Tsd, Demux_getTSD(113));
    PartialTransportToggle(1);
    ASSERT_TRUE(PrintedEventually("Partial Transport Activated\n"));
    EXPECT_TRUE(PrintedEventually("Partial Transport: ENABLED\n"));
    EXPECT_TRUE(partialActive);
    const std::uint32_t video = MasterProgram->videoPID, audio = MasterProgram->audioPID;
    const std::uint32_t pmtPid = MasterProgram->pmtPID;
    ASSERT_TRUE(PlayUntil(kThreePrograms, [&] {
      auto seen = ByPid(output);
      return seen[static_cast<std::uint16_t>(video)].size() > 10 && !seen[static_cast<std::uint16_t>(audio)].empty();
    }));
    auto out = ByPid(output);
    EXPECT_FALSE(out[static_cast<std::uint16_t>(audio)].empty());
    ASSERT_FALSE(out[0].empty());
    // The PAT on the output lists only the shown program.
    const Bytes& first = out[0].front();
    Bytes section(first.begin() + 5, first.begin() + 5 + 3 + (((first[6] & 0x0F) << 8) | first[7]));
    MPEG_PAT* parsed = nullptr;
    ASSERT_LT(ParsePatSection(section.data(), &parsed), generalError);
    EXPECT_EQ(parsed->numPrograms, 1);
    EXPECT_EQ(parsed->programs[0].program_map_PID, pmtPid);
    FreePAT(parsed);
    EXPECT_FALSE(out[static_cast<std::uint16_t>(pmtPid)].empty());
    for (auto& [pid, packets] : out) {
      EXPECT_TRUE(pid == 0 || pid == video || pid == audio || pid == pmtPid || pid == MasterProgram->pcrPID ||
                  pid == 0x1F)
          << "PID 0x" << std::hex << pid << " passed";
    }
    // A program change rebuilds the tables in place.
    VideoSetProgramIndex(2);
    EXPECT_TRUE(PlayUntil(kThreePrograms, [] { return Printed().find("Partial Transport Changed\n") != std::string::npos; }));
    PartialTransportToggle(0);
    EXPECT_TRUE(PrintedEventually("Partial Transport Deactivated\n"));
    EXPECT_TRUE(PrintedEventually("Partial Transport: DISABLED\n"));
    EXPECT_FALSE(partialEnabled);
    StopPlayer();
  });
}

TEST_F(VideoControlTest, PartialTransportNeedsALiveInput) {
  InPlayer([] {
    StartPlaying(5, kOneProgram);
    PartialTransportToggle(1);
    EXPECT_TRUE(PrintedEventually("Partial Transport: ENABLED\n"));
    EXPECT_FALSE(partialActive);  // stream files are not re-emitted
    // A stop keeps the wish but not the output.
    VideoStop();
    EXPECT_TRUE(Eventually([] { return pat == nullptr; }));
    EXPECT_TRUE(partialEnabled);
    StopPlayer();
  });
}

}  // namespace
