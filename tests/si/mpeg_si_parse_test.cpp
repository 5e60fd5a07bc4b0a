// The PAT and PMT parsers on sections built in code: good tables, the
// edge cases of the selection of PIDs, and bad sections that must give
// their error without a crash or a leak.
#include <gtest/gtest.h>

#include <ostream>

#include <cstdlib>
#include <string>
#include <vector>

#include "mpeg_si.h"
#include "ts_builder.h"

namespace {

using tsb::Bytes;

// A data array on the heap, as ReadPSIData hands it out (user addresses).
class Array {
 public:
  // Takes the sections by value and keeps them, so what a parser writes into a section lands in
  // this copy and the test's own Bytes stay as built. sectPtr holds addresses inside sections_,
  // and a_ points into raw_, so an Array has to stay alive and in place while a parser uses it.
  explicit Array(std::vector<Bytes> sections, std::uint16_t pid = 0x100) : sections_(std::move(sections)) {
    // With no sections there is still room for one pointer: numSections is 0 and maxSections is 1.
    std::size_t n = sections_.size() ? sections_.size() : 1;
    raw_.resize(halyard::board::transport::PSIDataArrayBytes(n) + 8);
    a_ = reinterpret_cast<PSIDataArray*>(raw_.data());
    a_->pid = pid;
    a_->numSections = static_cast<int>(sections_.size());
    a_->maxSections = static_cast<int>(n);
    for (std::size_t i = 0; i < sections_.size(); ++i) a_->sectPtr[i] = reinterpret_cast<std::uintptr_t>(sections_[i].data());
  }
  PSIDataArray* get() { return a_; }

 private:
  std::vector<Bytes> sections_;
  std::vector<std::uint8_t> raw_;
  PSIDataArray* a_;
};

class MpegSiParse : public ::testing::Test {
 protected:
  // ShowMPEGErrors is a global that changes what the parsers return, and some tests leave it at 1,
  // so each test of this fixture starts from 0.
  void SetUp() override { ShowMPEGErrors = 0; }
};

// Program 2 stands in both sections with the same PID. The merged table holds programs 1, 2 and 3,
// so program 3 lands at index 2. Program 0 is not counted: its PID 0x10 goes to network_PID.
TEST_F(MpegSiParse, PatOfTwoSectionsKeepsOneDuplicate) {
  Bytes s0 = tsb::PatSection(7, 3, 0, 1, {{0, 0x10}, {1, 0x100}, {2, 0x200}});
  Bytes s1 = tsb::PatSection(7, 3, 1, 1, {{2, 0x200}, {3, 0x300}});
  for (int show : {0, 1}) {
    ShowMPEGErrors = show;
    Array a({s0, s1}, 0);
    MPEG_PAT* pat = nullptr;
    // The duplicate is reported only while ShowMPEGErrors is set. Even with the warning the table
    // is complete and has to be freed.
    ASSERT_EQ(ParsePAT(a.get(), &pat), show ? badFormatWarning : noError);
    EXPECT_EQ(pat->transport_stream_id, 7);
    EXPECT_EQ(pat->version_number, 3);
    EXPECT_TRUE(pat->isWholePAT);
    EXPECT_TRUE(pat->networkPIDPresent);
    EXPECT_EQ(pat->network_PID, 0x10);
    ASSERT_EQ(pat->numPrograms, 3);
    EXPECT_EQ(pat->programs[2].program_number, 3);
    EXPECT_EQ(pat->programs[2].program_map_PID, 0x300);
    FreePAT(pat);
  }
}

// ParsePatSection takes one bare section instead of an array. This is section 0 of a table whose
// last section is 2, so the result cannot be a whole PAT.
TEST_F(MpegSiParse, PatSection) {
  Bytes s = tsb::PatSection(9, 1, 0, 2, {{5, 0x50}, {0, 0x1F}});
  MPEG_PAT* pat = nullptr;
  ASSERT_EQ(ParsePatSection(s.data(), &pat), noError);
  EXPECT_FALSE(pat->isWholePAT);
  EXPECT_EQ(pat->last_section_number, 2);
  EXPECT_EQ(pat->numPrograms, 1);
  EXPECT_EQ(pat->network_PID, 0x1F);
  FreePAT(pat);
  Bytes other = s;
  other[0] = 0x02;
  EXPECT_EQ(ParsePatSection(other.data(), &pat), badFormatError);
  // On an error this parser clears the out pointer, whereas ParsePAT leaves it untouched, as
  // BadSections checks below.
  EXPECT_EQ(pat, nullptr);
}

// One input that must be refused; pmt chooses between ParsePMT and ParsePAT, and want is the exact
// error.
struct BadCase {
  const char* name;
  std::vector<Bytes> sections;
  bool pmt;
  ErrCode want;
};
// GoogleTest finds this by argument lookup and prints the case's name in messages instead of a
// dump of its bytes.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

// Changes one byte of a copy and recomputes the CRC, so the edited field is the only thing wrong
// with the section.
Bytes Edited(Bytes s, std::size_t at, std::uint8_t value, bool fixCrc = true) {
  s[at] = value;
  if (fixCrc) tsb::FixCrc(&s);
  return s;
}

// A PMT for program 1 with a registration descriptor, an MPEG-2 video stream that carries a video
// stream descriptor, and an AC-3 stream. Its length is 12 header bytes, 6 of program descriptors,
// 10 and 5 for the streams and 4 of CRC, 37 in all. The printer test relies on these very bytes.
Bytes GoodPmt() {
  return tsb::PmtSection(1, 0, 0x101, tsb::Descriptor(0x05, "HDMV"),
                         {{0x02, 0x101, tsb::Descriptor(0x02, Bytes{0x1A, 0x48, 0x5F})}, {0x81, 0x102, {}}});
}

std::vector<BadCase> BadCases() {
  Bytes pat0 = tsb::PatSection(1, 0, 0, 1, {{1, 0x100}});
  Bytes pat1 = tsb::PatSection(1, 0, 1, 1, {{2, 0x200}});
  // Continues pat0 correctly except for its version, 4 instead of 0; sections of one table must
  // agree on it.
  Bytes pat1v = tsb::PatSection(1, 4, 1, 1, {{2, 0x200}});
  Bytes pmt = GoodPmt();
  // Sections must stand in the array in the order of their section_number, hence the swapped pair.
  // Byte 11 of a PMT is the low byte of program_info_length, so 0xF0 there claims 240 bytes of a
  // 37-byte section. The short PMT has a one-byte body, where PCR_PID and program_info_length
  // alone need four.
  return {
      {"pat_no_sections", {}, false, noDataError},
      {"pat_bad_table_id", {Edited(pat0, 0, 0x02)}, false, badFormatError},
      {"pat_sections_out_of_order", {pat1, pat0}, false, badFormatError},
      {"pat_version_differs", {pat0, pat1v}, false, badFormatError},
      {"pmt_no_sections", {}, true, noDataError},
      {"pmt_bad_table_id", {Edited(pmt, 0, 0x00)}, true, badFormatError},
      // program_info_length past the section end.
      {"pmt_program_info_too_long", {Edited(pmt, 11, 0xF0)}, true, badFormatError},
      {"pmt_too_short", {tsb::Section(0x02, 1, 0, true, 0, 0, Bytes{0xE1})}, true, badFormatError},
  };
}

class BadSections : public ::testing::TestWithParam<BadCase> {};

// Each case runs with ShowMPEGErrors off and on, since an error must be the same either way,
// unlike the warning for a duplicate program.
TEST_P(BadSections, GiveTheirErrorAndKeepTheOutPointer) {
  for (int show : {0, 1}) {
    ShowMPEGErrors = show;
    Array a(GetParam().sections);
    // An empty list is passed as a null array, so the noDataError cases are about a null pointer
    // and not about numSections being 0.
    PSIDataArray* data = GetParam().sections.empty() ? nullptr : a.get();
    if (GetParam().pmt) {
      // A marker that is never dereferenced. If a failing parser stored anything, even null, the
      // comparison after the call would show it.
      MPEG_PMT* pmt = reinterpret_cast<MPEG_PMT*>(0x1);
      EXPECT_EQ(ParsePMT(data, &pmt), GetParam().want);
      EXPECT_EQ(pmt, reinterpret_cast<MPEG_PMT*>(0x1));
    } else {
      MPEG_PAT* pat = reinterpret_cast<MPEG_PAT*>(0x1);
      EXPECT_EQ(ParsePAT(data, &pat), GetParam().want);
      EXPECT_EQ(pat, reinterpret_cast<MPEG_PAT*>(0x1));
    }
  }
  // This suite does not derive from MpegSiParse and has no SetUp to reset the global, so it puts
  // back 0 itself.
  ShowMPEGErrors = 0;
}

// The case names become test names, which GoogleTest limits to letters, digits and underscores and
// requires to be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Table, BadSections, ::testing::ValuesIn(BadCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A stream entry that overruns ends the stream loop without an error and the streams before it are
// kept, while an overrun of program_info_length refuses the whole section.
TEST_F(MpegSiParse, PmtStreamDescriptorsPastTheEndStopTheWalk) {
  // The second stream's ES_info_length claims more than the section has.
  Bytes s = tsb::PmtSection(1, 0, 0x101, {}, {{0x02, 0x101, {}}, {0x03, 0x102, Bytes{0x0A, 0x01, 0x00}}});
  // The fixed part of a PMT is 12 bytes and there are no program descriptors; the first stream
  // takes 5 more, so the second starts at 17. Its ES_info_length has its low byte at 21, and 0x40
  // claims 64 bytes where 3 are present.
  std::size_t second = 12 + 5;
  s[second + 4] = 0x40;
  tsb::FixCrc(&s);
  Array a({s});
  MPEG_PMT* pmt = nullptr;
  ASSERT_EQ(ParsePMT(a.get(), &pmt), noError);
  EXPECT_EQ(pmt->numStreams, 1);
  FreePMT(pmt);
}

// Two parsed PMT records are the same table.
void ExpectSamePmt(const MPEG_PMT* a, const MPEG_PMT* b) {
  EXPECT_EQ(a->program_number, b->program_number);
  EXPECT_EQ(a->version_number, b->version_number);
  EXPECT_EQ(a->current_next_indicator, b->current_next_indicator);
  EXPECT_EQ(a->PCR_PID, b->PCR_PID);
  // An ASSERT in a helper returns from the helper only; the calling test goes on and can still
  // free its records.
  ASSERT_EQ(Bytes(a->descriptors, a->descriptors + a->descriptor_length),
            Bytes(b->descriptors, b->descriptors + b->descriptor_length));
  // The counts have to agree before the loop, which uses a's count to index both records.
  ASSERT_EQ(a->numStreams, b->numStreams);
  for (int i = 0; i < a->numStreams; ++i) {
    SCOPED_TRACE(i);
    // MpegPmtStreams is used instead of the streams member because a record can hold more streams
    // than that array declares.
    const MPEG_PMT_stream& x = MpegPmtStreams(a)[i];
    const MPEG_PMT_stream& y = MpegPmtStreams(b)[i];
    EXPECT_EQ(x.stream_type, y.stream_type);
    EXPECT_EQ(x.elementary_PID, y.elementary_PID);
    EXPECT_EQ(Bytes(x.descriptors, x.descriptors + x.descriptor_length),
              Bytes(y.descriptors, y.descriptors + y.descriptor_length));
  }
}

// Stream 0's ES descriptors as its encoder wrote them, of which it counted
// `declared` bytes in ES_info_length; what the record holds for them.
struct Iso639Case {
  const char* name;
  Bytes written;
  // Smaller than written.size() where the encoder left out the audio type byte, so the stray byte
  // would be read as the start of the next stream.
  std::uint16_t declared;
  bool alone;  // stream 0 is the last stream: its bytes end the stream loop
  Bytes parsed;
};

// A complete ISO 639 descriptor with one language has 4 body bytes: three letters and the audio
// type. With length 3 it is short, and mending makes the length 4 and raises ES_info_length by
// one. In the first case 5 declared bytes become 6 and the stray 0x01 becomes the audio type. A
// descriptor such as deu, already of length 4, is left alone.
std::vector<Iso639Case> Iso639Cases() {
  const Bytes eng = {0x0A, 0x03, 'e', 'n', 'g'};
  const Bytes deu = {0x0A, 0x04, 'd', 'e', 'u', 0x00};
  return {
      // The encoder wrote the audio type byte but counted only the language.
      {"short_one_takes_the_next_byte", tsb::Cat({eng, Bytes{0x01}}), 5, false, {0x0A, 0x04, 'e', 'n', 'g', 0x01}},
      {"after_another_descriptor", tsb::Cat({Bytes{0x52, 0x01, 0x30}, eng, Bytes{0x01}}), 8, false,
       {0x52, 0x01, 0x30, 0x0A, 0x04, 'e', 'n', 'g', 0x01}},
      {"after_a_complete_one", tsb::Cat({deu, eng, Bytes{0x01}}), 11, false,
       tsb::Cat({deu, Bytes{0x0A, 0x04, 'e', 'n', 'g', 0x01}})},
      // The first takes the second's tag; the second is left as it was.
      {"only_the_first_of_two", tsb::Cat({eng, eng, Bytes{0x02}}), 10, false,
       tsb::Cat({Bytes{0x0A, 0x04, 'e', 'n', 'g'}, eng, Bytes{0x02}})},
      // The byte after it would be the CRC's.
      {"none_past_the_stream_loop", eng, 5, true, eng},
  };
}

class Iso639FixUp : public ::testing::TestWithParam<Iso639Case> {};

TEST_P(Iso639FixUp, MendsTheSectionAndTheFollowingStreamIsFound) {
  const Iso639Case& c = GetParam();
  std::vector<tsb::Stream> streams = {{0x03, 0x102, c.written}};
  // The following stream shows whether the walk resumes at the right byte: its PID is read
  // correctly only if the stray byte was taken into stream 0.
  if (!c.alone) streams.push_back({0x02, 0x101, {}});
  Bytes s = tsb::PmtSection(1, 0, 0x101, {}, streams);
  // The builder wrote the true length, so it is replaced here. Stream 0 starts at byte 12 and its
  // ES_info_length is at 15 and 16. The shift binds tighter than the OR: a declared length of 5
  // gives F0 05, the upper four bits being reserved ones.
  s[15] = static_cast<std::uint8_t>(0xF0 | c.declared >> 8);
  s[16] = static_cast<std::uint8_t>(c.declared);
  tsb::FixCrc(&s);
  Array a({s});
  MPEG_PMT* pmt = nullptr;
  ASSERT_EQ(ParsePMT(a.get(), &pmt), noError);
  ASSERT_EQ(pmt->numStreams, c.alone ? 1 : 2);
  const MPEG_PMT_stream& st = MpegPmtStreams(pmt)[0];
  EXPECT_EQ(Bytes(st.descriptors, st.descriptors + st.descriptor_length), c.parsed);
  if (!c.alone) {
    EXPECT_EQ(MpegPmtStreams(pmt)[1].elementary_PID, 0x101);
  }
  // The section itself holds the mended lengths, ES_info_length's reserved
  // bits kept.
  const auto* section = reinterpret_cast<const std::uint8_t*>(a.get()->sectPtr[0]);
  // The parser writes into the section it is given, so the check reads the Array's copy and not s,
  // which still has the declared length.
  EXPECT_EQ(section[15], 0xF0 | c.parsed.size() >> 8);
  EXPECT_EQ(section[16], c.parsed.size() & 0xFF);
  EXPECT_EQ(Bytes(section + 17, section + 17 + c.parsed.size()), c.parsed);
  // Nothing is left to mend: flattened, the record parses back the same.
  std::uint8_t* flat = nullptr;
  std::uint32_t length = 0;
  ASSERT_EQ(FlattenPMT(pmt, &flat, &length), noError);
  // Array gets its own copy of the flattened bytes, so the buffer can be released right after.
  // FlattenPMT hands out memory that the caller releases with free.
  Array again({Bytes(flat, flat + length)});
  std::free(flat);
  MPEG_PMT* back = nullptr;
  ASSERT_EQ(ParsePMT(again.get(), &back), noError);
  // This holds for the cases in this table. FlattenOfAMendedIso639ParsesBackWithTheOneItHid has
  // bytes for which a second parse mends once more.
  ExpectSamePmt(pmt, back);
  FreePMT(back);
  FreePMT(pmt);
}

INSTANTIATE_TEST_SUITE_P(Table, Iso639FixUp, ::testing::ValuesIn(Iso639Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Streams and program descriptors that go into a PMT, and what GetElementaryPIDs must pick from
// it. A PID of 0 means that none was found.
struct PidCase {
  const char* name;
  std::vector<tsb::Stream> streams;
  Bytes programDescriptors;
  ErrCode want;
  std::uint16_t video, second, audio;
  std::uint32_t audioType;
};
void PrintTo(const PidCase& c, std::ostream* os) { *os << c.name; }

// A CA descriptor (tag 0x09): two bytes of CA_system_ID, then three reserved bits and the CA_PID,
// so E1 00 is PID 0x100.
Bytes Ca() { return tsb::Descriptor(0x09, Bytes{0x06, 0x04, 0xE1, 0x00}); }

std::vector<PidCase> PidCases() {
  // The first video gives video, and each later one replaces second: of 0x101, 0x103 and 0x104 the
  // last is reported, not 0x103. A CA descriptor on the program or on the chosen audio turns the
  // result into scrambledWarning, but the PIDs are still filled in. A private stream of type 0x06
  // counts as audio only if its registration descriptor says BSSD.
  return {
      {"video_and_mp2", {{0x02, 0x101, {}}, {0x03, 0x102, {}}}, {}, noError, 0x101, 0, 0x102, AudioType_MPEG_1},
      {"three_videos", {{0x02, 0x101, {}}, {0x01, 0x103, {}}, {0x80, 0x104, {}}, {0x04, 0x105, {}}}, {}, noError,
       0x101, 0x104, 0x105, AudioType_MPEG_2},
      {"ca_on_audio", {{0x02, 0x101, {}}, {0x81, 0x102, Ca()}}, {}, scrambledWarning, 0x101, 0, 0x102,
       AudioType_AC3},
      {"ca_on_program", {{0x0F, 0x102, {}}}, Ca(), scrambledWarning, 0, 0, 0x102, AudioType_AAC},
      {"smpte302", {{0x06, 0x110, tsb::Descriptor(0x05, "BSSD")}}, {}, noError, 0, 0, 0x110, AudioType_SMPTE302},
      {"private_without_bssd", {{0x06, 0x110, tsb::Descriptor(0x05, "AC-3")}}, {}, notFoundError, 0, 0, 0, 0},
      {"nothing_usable", {{0x05, 0x110, {}}}, {}, notFoundError, 0, 0, 0, 0},
  };
}

class ElementaryPids : public ::testing::TestWithParam<PidCase> {};

TEST_P(ElementaryPids, ChoosesAsThePlayerExpects) {
  const PidCase& c = GetParam();
  Bytes s = tsb::PmtSection(1, 0, 0x1FF, c.programDescriptors, c.streams);
  Array a({s});
  MPEG_PMT* pmt = nullptr;
  ASSERT_EQ(ParsePMT(a.get(), &pmt), noError);
  // 9 is no expected result, so a passing check proves that each output was written, including the
  // zeros for streams that were not found.
  std::uint16_t video = 9, second = 9, audio = 9, pcr = 9;
  std::uint32_t type = 9;
  EXPECT_EQ(GetElementaryPIDs(pmt, &video, &audio, &pcr, &second, &type, nullptr), c.want);
  EXPECT_EQ(video, c.video);
  EXPECT_EQ(second, c.second);
  EXPECT_EQ(audio, c.audio);
  EXPECT_EQ(type, c.audioType);
  // No stream uses PID 0x1FF, so this value can only come from the PMT's PCR_PID. It is filled in
  // even when the result is notFoundError.
  EXPECT_EQ(pcr, 0x1FF);
  FreePMT(pmt);
}

INSTANTIATE_TEST_SUITE_P(Table, ElementaryPids, ::testing::ValuesIn(PidCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A null video pointer does not promote the first video to second. It is still recognized and
// skipped, so a table with a single video gives 0 for second.
TEST_F(MpegSiParse, WithoutAVideoOutputTheFirstVideoIsPassedOver) {
  // These names go only into SCOPED_TRACE, so unlike the parameter tables they may contain spaces.
  struct Case {
    const char* name;
    std::vector<tsb::Stream> streams;
    std::uint16_t second;
  } cases[] = {
      {"one video", {{0x02, 0x101, {}}, {0x03, 0x102, {}}}, 0},
      {"three videos", {{0x02, 0x101, {}}, {0x01, 0x103, {}}, {0x80, 0x104, {}}, {0x03, 0x102, {}}}, 0x104},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Array a({tsb::PmtSection(1, 0, 0x1FF, {}, c.streams)});
    MPEG_PMT* pmt = nullptr;
    ASSERT_EQ(ParsePMT(a.get(), &pmt), noError);
    std::uint16_t second = 9, audio = 9;
    // Null is accepted for outputs the caller does not want; here video, PCR and audio type are
    // left out.
    EXPECT_EQ(GetElementaryPIDs(pmt, nullptr, &audio, nullptr, &second, nullptr, nullptr), noError);
    EXPECT_EQ(second, c.second);
    EXPECT_EQ(audio, 0x102);
    FreePMT(pmt);
  }
}

// The language descriptors are complete, 4 body bytes each, so the parse has nothing to mend and
// the flattened section can be compared with the original byte for byte.
TEST_F(MpegSiParse, FlattenThenParseRoundTrip) {
  std::vector<tsb::Stream> streams;
  for (int i = 0; i < 40; ++i)  // more than the 32 the record declares
    streams.push_back({static_cast<std::uint8_t>(i % 2 ? 0x03 : 0x02), static_cast<std::uint16_t>(0x100 + i),
                       i % 3 ? Bytes{} : tsb::Descriptor(0x0A, Bytes{'d', 'e', 'u', 0})});
  Bytes original = tsb::PmtSection(0x1234, 7, 0x100, Ca(), streams);
  Array a({original});
  MPEG_PMT* pmt = nullptr;
  ASSERT_EQ(ParsePMT(a.get(), &pmt), noError);
  ASSERT_EQ(pmt->numStreams, 40);
  std::uint8_t* flat = nullptr;
  std::uint32_t length = 0;
  ASSERT_EQ(FlattenPMT(pmt, &flat, &length), noError);
  EXPECT_EQ(Bytes(flat, flat + length), original);
  // Running the CRC over a section together with its own CRC field gives 0, which is how a valid
  // section is recognized.
  EXPECT_EQ(CalculateCRC(flat, length), 0u);
  std::free(flat);
  FreePMT(pmt);
}

TEST_F(MpegSiParse, FlattenOfAMendedIso639ParsesBackWithTheOneItHid) {
  // The first stream's 3-byte language descriptor is mended to 4 bytes, and
  // its ES_info_length (one short: the encoder counted the language only)
  // takes the stray byte at its end. The mended descriptor takes the next
  // descriptor's tag, so in the section flattened from the record the walk
  // meets "0A 03" (that descriptor's length and first body byte) and mends
  // it in turn: the first stream takes the next stream's first byte.
  Bytes first = tsb::Cat({tsb::Descriptor(0x0A, Bytes{'e', 'n', 'g'}),
                          tsb::Descriptor(0x52, Bytes{0x03, 'f', 'r', 'a', 1, 2, 3, 4, 5, 6}), Bytes{0x00}});
  std::vector<tsb::Stream> streams = {{0x03, 0x110, first}};
  for (int i = 1; i < 10; ++i)
    streams.push_back({0x03, static_cast<std::uint16_t>(0x110 + i), tsb::Descriptor(0x0A, Bytes{'d', 'e', 'u', 0})});
  Bytes original = tsb::PmtSection(1, 2, 0x110, {}, streams);
  // The first stream has 5 + 12 + 1 = 18 descriptor bytes, of which 17 are now declared; mending
  // brings the length back to 18.
  original[16] -= 1;  // ES_info_length of the first stream
  tsb::FixCrc(&original);
  Array a({original});
  MPEG_PMT* pmt = nullptr;
  ASSERT_EQ(ParsePMT(a.get(), &pmt), noError);
  ASSERT_EQ(pmt->numStreams, 10);
  const MPEG_PMT_stream& mended = MpegPmtStreams(pmt)[0];
  ASSERT_EQ(mended.descriptor_length, 18);
  std::uint8_t* flat = nullptr;
  std::uint32_t length = 0;
  ASSERT_EQ(FlattenPMT(pmt, &flat, &length), noError);
  Bytes section(flat, flat + length);
  std::free(flat);
  Array again({section}, a.get()->pid);
  MPEG_PMT* back = nullptr;
  ASSERT_EQ(ParsePMT(again.get(), &back), noError);
  EXPECT_EQ(back->program_number, pmt->program_number);
  EXPECT_EQ(back->PCR_PID, pmt->PCR_PID);
  // The first stream has taken a byte of the second, so the walk goes on one byte late and the
  // later streams are no longer comparable. Only the first is checked.
  ASSERT_GE(back->numStreams, 1);
  const MPEG_PMT_stream& twice = MpegPmtStreams(back)[0];
  EXPECT_EQ(twice.elementary_PID, 0x110);
  Bytes want(mended.descriptors, mended.descriptors + mended.descriptor_length);
  // Bytes 0 to 5 are the mended descriptor, 0A 04 'e' 'n' 'g' 52. The next pair, 0A 03, stands at
  // 6 and 7, so its length at index 7 becomes 4 and the list grows from 18 to 19 bytes.
  want[7] = 0x04;
  want.push_back(0x03);  // the second stream's stream_type
  EXPECT_EQ(Bytes(twice.descriptors, twice.descriptors + twice.descriptor_length), want);
  FreePMT(back);
  FreePMT(pmt);
}

TEST_F(MpegSiParse, StreamsPastThe32DeclaredAreReached) {
  std::vector<tsb::Stream> streams;
  // All 40 streams are private, and only index 37, beyond the 32 declared, is marked BSSD. Finding
  // audio at 0x200 + 37 = 0x225 therefore shows that the search covers the whole list.
  for (int i = 0; i < 40; ++i)
    streams.push_back({0x06, static_cast<std::uint16_t>(0x200 + i), i == 37 ? tsb::Descriptor(0x05, "BSSD") : Bytes{}});
  Array a({tsb::PmtSection(1, 0, 0x200, {}, streams)});
  MPEG_PMT* pmt = nullptr;
  ASSERT_EQ(ParsePMT(a.get(), &pmt), noError);
  ASSERT_EQ(pmt->numStreams, 40);
  EXPECT_EQ(MpegPmtStreams(pmt)[39].elementary_PID, 0x227);
  EXPECT_EQ(isSMPTE302(pmt, 37), 1);
  std::uint16_t audio = 0;
  std::uint32_t type = 0;
  EXPECT_EQ(GetElementaryPIDs(pmt, nullptr, &audio, nullptr, nullptr, &type, nullptr), noError);
  EXPECT_EQ(audio, 0x225);
  EXPECT_EQ(type, AudioType_SMPTE302);
  testing::internal::CaptureStdout();
  PrintPMT(pmt);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("  40 streams\n"), std::string::npos);
  EXPECT_NE(out.find("elementary_PID = 551 = 0x0227"), std::string::npos);
  FreePMT(pmt);
}

TEST_F(MpegSiParse, GetMpegDescriptor) {
  // The descriptors start at offsets 0, 6 and 12, and the list is 18 bytes long.
  Bytes list = tsb::Cat({tsb::Descriptor(0x0A, Bytes{1, 2, 3, 0}), tsb::Descriptor(0x05, "BSSD"),
                         tsb::Descriptor(0x0A, Bytes{4, 5, 6, 0})});
  const std::uint8_t* d = nullptr;
  // The index counts from 0 among descriptors of the wanted tag, so 1 is the second 0x0A. The
  // result points at its tag byte inside the caller's list; nothing is copied.
  ASSERT_EQ(GetMpegDescriptor(list.data(), static_cast<std::uint16_t>(list.size()), 0x0A, 1, &d), noError);
  EXPECT_EQ(d, list.data() + 12);
  EXPECT_EQ(GetMpegDescriptor(list.data(), static_cast<std::uint16_t>(list.size()), 0x0A, 2, &d), notFoundError);
  // Without its last byte the descriptor at 12 runs past the end, which is reported as a malformed
  // list and not as a missing descriptor.
  EXPECT_EQ(GetMpegDescriptor(list.data(), static_cast<std::uint16_t>(list.size() - 1), 0x0A, 1, &d), badFormatError);
}

TEST_F(MpegSiParse, CrcOfTheCheckStringAndOfASection) {
  // The published check value of CRC-32/MPEG-2, which has no bit reflection and no final
  // inversion. An empty input therefore returns the initial value, all ones, as the next line
  // expects.
  EXPECT_EQ(CalculateCRC(reinterpret_cast<const std::uint8_t*>("123456789"), 9), 0x0376E6E7u);
  EXPECT_EQ(CalculateCRC(nullptr, 0), 0xFFFFFFFFu);
  Bytes s = GoodPmt();
  EXPECT_EQ(CalculateCRC(s.data(), static_cast<std::uint32_t>(s.size())), 0u);
}

TEST_F(MpegSiParse, PrintersWriteTheirTexts) {
  Bytes s = GoodPmt();
  Array a({s}, 0x100);
  MPEG_PMT* pmt = nullptr;
  ASSERT_EQ(ParsePMT(a.get(), &pmt), noError);
  ::testing::internal::CaptureStdout();
  PrintPMT(pmt);
  PrintPAT(nullptr);
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Program Mapping Table (PMT) PID 256 = 0x0100\n"), std::string::npos);
  EXPECT_NE(out.find("    stream_type = 0x00000002 = MPEG 2 video or MPEG 1 constrained parameter video\n"),
            std::string::npos);
  EXPECT_NE(out.find("    stream_type = 0x00000081 = AC-3 Audio\n"), std::string::npos);
  // The descriptor is dumped from its tag on: tag 05, length 04, then the letters HDMV in hex.
  EXPECT_NE(out.find("  1 descriptor:\n    MPEG-registration_descriptor\n 05 04 48 44 4D 56\n"), std::string::npos) << out;
  EXPECT_NE(out.find("NULL Program Association Table\n"), std::string::npos);
  ASSERT_NE(pmt->streams[0].videoStreamDescriptor, nullptr);
  // The body's first byte 0x1A is 0 0011 0 1 0 in bits: the multiple-rate flag is 0, the rate code
  // is 3, and then come the MPEG-1, constrained and still flags.
  EXPECT_EQ(pmt->streams[0].videoStreamDescriptor->frame_rate_code, 3u);
  EXPECT_EQ(pmt->streams[0].videoStreamDescriptor->profile_and_level_indication, 0x48);
  FreePMT(pmt);
}

TEST_F(MpegSiParse, VideoDecodeControlDescriptorIsReadWhereverItIs) {
  // valid, still_picture_flag, sequence_end_code_flag, video_decode_format
  // from a stream's descriptors.
  const Bytes first = tsb::Descriptor(0xC8, Bytes{0x44});
  const Bytes second = tsb::Descriptor(0xC8, Bytes{0x98});
  const struct {
    const char* name;
    VideoDecodeControlDescriptor want;
    Bytes descriptors;
  } cases[] = {
      {"after_another", {1, 1, 0, 6}, tsb::Cat({tsb::Descriptor(0x52, Bytes{1}), second})},
      {"first_of_two", {1, 0, 1, 1}, tsb::Cat({first, second})},
      {"empty_body", {1, 0, 0, 0}, tsb::Descriptor(0xC8, Bytes{})},
      {"none", {0, 0, 0, 0}, tsb::Descriptor(0x52, Bytes{1})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Array a({tsb::PmtSection(1, 0, 0x101, {}, {{0x02, 0x101, c.descriptors}})});
    MPEG_PMT* pmt = nullptr;
    ASSERT_EQ(ParsePMT(a.get(), &pmt), noError);
    const VideoDecodeControlDescriptor& v = MpegPmtStreams(pmt)[0].videoDecodeControlDescriptor;
    // The valid flag tells an empty descriptor, which sets it and leaves the fields 0, from a
    // missing one, which leaves it 0.
    EXPECT_EQ(v.valid, c.want.valid);
    EXPECT_EQ(v.still_picture_flag, c.want.still_picture_flag);
    EXPECT_EQ(v.sequence_end_code_flag, c.want.sequence_end_code_flag);
    EXPECT_EQ(v.video_decode_format, c.want.video_decode_format);
    FreePMT(pmt);
  }
}

TEST_F(MpegSiParse, VideoStreamDescriptorReadsWhatItsBodyHolds) {
  // multiple_frame_rate_flag, frame_rate_code, MPEG_1_only_flag,
  // constrained_parameter_flag, still_picture_flag, then the MPEG-2 fields
  // only when MPEG_1_only_flag is 0 and the body has them; an empty body
  // warns at every read.
  const std::string overrun = "Warning: bitBuffer Overrun!  1\nWarning: bitBuffer Overrun!  4\n"
                              "Warning: bitBuffer Overrun!  1\nWarning: bitBuffer Overrun!  1\n"
                              "Warning: bitBuffer Overrun!  1\n";
  // 0xA2 is 1 0100 0 1 0 in bits, so the rate code is 4, and 0xBF starts with 10 1, chroma format
  // 2 and the extension flag. The MPEG-2 fields are read together or not at all: with only two
  // body bytes even the 0x48 that is present is not stored, and no overrun is printed.
  const struct {
    const char* name;
    Bytes body;
    VideoStreamDescriptor want;
    std::string printed;
  } cases[] = {
      {"mpeg2", Bytes{0xA2, 0x48, 0xBF}, {1, 4, 0, 1, 0, 0x48, 2, 1}, ""},
      {"mpeg2_fields_cut", Bytes{0x22, 0x48}, {0, 4, 0, 1, 0, 0, 0, 0}, ""},
      {"mpeg1_only", Bytes{0x1D, 0x48, 0xBF}, {0, 3, 1, 0, 1, 0, 0, 0}, ""},
      {"flags_alone", Bytes{0x9F}, {1, 3, 1, 1, 1, 0, 0, 0}, ""},
      {"empty", Bytes{}, {0, 0, 0, 0, 0, 0, 0, 0}, overrun},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Another descriptor follows directly, so a read past the body would pick up its bytes, and
    // the fields expected to be 0 would show it.
    Array a({tsb::PmtSection(1, 0, 0x101, {}, {{0x02, 0x101, tsb::Cat({tsb::Descriptor(0x02, c.body), tsb::Descriptor(0x52, Bytes{1})})}})});
    MPEG_PMT* pmt = nullptr;
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(ParsePMT(a.get(), &pmt), noError);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed);
    const VideoStreamDescriptor* v = MpegPmtStreams(pmt)[0].videoStreamDescriptor;
    // The record exists even for an empty body, with all its fields 0.
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->multiple_frame_rate_flag, c.want.multiple_frame_rate_flag);
    EXPECT_EQ(v->frame_rate_code, c.want.frame_rate_code);
    EXPECT_EQ(v->MPEG_1_only_flag, c.want.MPEG_1_only_flag);
    EXPECT_EQ(v->constrained_parameter_flag, c.want.constrained_parameter_flag);
    EXPECT_EQ(v->still_picture_flag, c.want.still_picture_flag);
    EXPECT_EQ(v->profile_and_level_indication, c.want.profile_and_level_indication);
    EXPECT_EQ(v->chroma_format, c.want.chroma_format);
    EXPECT_EQ(v->frame_rate_extension_flag, c.want.frame_rate_extension_flag);
    FreePMT(pmt);
  }
}

TEST_F(MpegSiParse, VideoStreamDescriptorNamesTheRatesItsCodeAllows) {
  // ISO/IEC 13818-2 frame rates, each with the rates a multiple-rate stream
  // may also hold.
  const struct {
    std::uint32_t code;
    const char* rates;
  } cases[] = {{0, "reserved"}, {1, "23.976"}, {2, "24, 23.976"}, {4, "29.97, 23.976"},
               {8, "60, 23.976, 24, 29.97, 30, 59.94"}, {9, "reserved"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    VideoStreamDescriptor v{};
    v.multiple_frame_rate_flag = 1;
    v.frame_rate_code = c.code;
    v.MPEG_1_only_flag = 1;
    ::testing::internal::CaptureStdout();
    PrintVideoStreamDescriptor("", &v);
    std::string out = ::testing::internal::GetCapturedStdout();
    // The code's own rate comes first, then the others allowed. The closing bracket is part of the
    // text searched for, so a surplus rate at the end of the list fails too.
    EXPECT_NE(out.find("  frame_rate_code=" + std::to_string(c.code) + " (" + c.rates + ")\n"), std::string::npos)
        << out;
  }
}

}  // namespace
