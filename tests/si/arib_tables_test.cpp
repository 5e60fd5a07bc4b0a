// ARIB tables parsed from sections written in the test: fields, section
// framing, the tables assembled from several sections, records owned by
// their chains, and sections cut short at every length.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "arib_builder.h"
#include "arib_descriptor_parse.h"
#include "arib_descriptors.h"
#include "arib_si.h"
#include "memchain.h"
#include "stdout_death.h"

namespace {

using aribt::Bytes;
using aribt::Desc;
using aribt::PsiData;

// The parsers take no size, only this pointer, and learn the section's extent from section_length
// in the bytes. The pointer lives as long as the vector, so the tests keep each section in a
// variable or a case row until its parse is done.
const std::uint8_t* P(const Bytes& b) { return b.data(); }

// The chain whose handle stands in the word before a record.
memChain* ChainOf(const void* record) {
  // Reads sizeof(memChain*) bytes in front of the record, so it may be given only a record pointer
  // that a parser handed back.
  return *reinterpret_cast<memChain* const*>(static_cast<const std::uint8_t*>(record) - sizeof(memChain*));
}

// gtest allows one stdout capture at a time, so `run` must not call Captured again. An ASSERT
// inside the lambda leaves only the lambda, and the test goes on after it.
std::string Captured(const std::function<void()>& run) {
  testing::internal::CaptureStdout();
  run();
  return testing::internal::GetCapturedStdout();
}

// Builds a service descriptor whose provider name is empty: the type, a zero length, then the name
// with its length. Service(0x01, "HAL1") gives 48 07 01 00 04 and the four letters, 9 bytes in
// all. The sizes are cast to 8 bits, so a name must stay below 253 bytes.
Bytes Service(std::uint8_t type, const std::string& name) {
  Bytes body = {type, 0};
  body.push_back(static_cast<std::uint8_t>(name.size()));
  body.insert(body.end(), name.begin(), name.end());
  return Desc(0x48, body);
}

// --- PAT and PMT -------------------------------------------------------------

TEST(AribPat, ProgramsAndTheNetworkPid) {
  // The arguments after the stream id are the version, section_number and last_section_number.
  // Program number 0 marks the network PID, so its entry exercises the other branch of the program
  // loop.
  Bytes s = tsb::PatSection(0x7FE1, 3, 0, 0, {{0, 0x0010}, {0x0400, 0x01F0}, {0x0408, 0x01F8}});
  AribPatSection* pat = nullptr;
  ASSERT_EQ(ParseAribPatSection(P(s), &pat), noError);
  EXPECT_EQ(ChainOf(pat)->magic, MEMCHAIN_MAGIC);
  EXPECT_EQ(pat->table_id, 0x00);
  EXPECT_EQ(pat->transport_stream_id, 0x7FE1);
  EXPECT_EQ(pat->version_number, 3);
  EXPECT_EQ(pat->current_next_indicator, 1);
  ASSERT_EQ(pat->numPrograms, 3);
  // Each entry carries one PID, and the program number picks the field that takes it. Program 0
  // fills network_PID and leaves program_map_PID at 0; programs[2] shows the reverse.
  EXPECT_EQ(pat->programs[0].network_PID, 0x0010);
  EXPECT_EQ(pat->programs[0].program_map_PID, 0);
  EXPECT_EQ(pat->programs[2].program_number, 0x0408);
  EXPECT_EQ(pat->programs[2].program_map_PID, 0x01F8);
  EXPECT_EQ(pat->programs[2].network_PID, 0);
  std::string out = Captured([&] { PrintAribPatSection(&pat); });
  EXPECT_NE(out.find("Program Association Table (PAT) = 0x00\n"), std::string::npos);
  EXPECT_NE(out.find("  3 programs\n"), std::string::npos);
  EXPECT_NE(out.find("    program #0: NetworkPID   = 16 = 0x0010\n"), std::string::npos);
  EXPECT_NE(out.find("    program #1024: ProgmamMapID = 496 = 0x01F0\n"), std::string::npos);
  EXPECT_EQ(FreeAribSection(pat), noError);
}

// Each refusal has one framing field out of range, and the message shows which check spoke. The
// length limit is met from both sides: 253 programs give 5 + 253 * 4 + 4 = 1021, which parses, and
// 1022 is refused. A length of 9 is the header's remainder plus the CRC, with no programs.
TEST(AribPat, FramingIsChecked) {
  struct Case {
    const char* name;
    Bytes section;
    ErrCode result;
    // Looked for anywhere in the captured output, so the parser may print more than this.
    const char* message;
  } cases[] = {
      {"section_number 1", tsb::PatSection(1, 0, 1, 1, {{1, 0x100}}), badFormatError, "PAT: section_number=1\n"},
      {"last_section_number 1", tsb::PatSection(1, 0, 0, 1, {{1, 0x100}}), badFormatError,
       "PAT: last_section_number=1\n"},
      {"next version", tsb::PatSection(1, 0, 0, 0, {{1, 0x100}}, false), badFormatError,
       "PAT: current_next_indicator=0\n"},
      {"length 1022", atsct::WithLength(tsb::PatSection(1, 0, 0, 0, {}), 1022), badFormatError,
       "PAT: section_length=1022\n"},
      {"no syntax indicator", [] { Bytes s = tsb::PatSection(1, 0, 0, 0, {}); s[1] &= 0x7F; return s; }(),
       badFormatError, "PAT: section_syntax_indicator not set\n"},
      {"length 1021", tsb::PatSection(1, 0, 0, 0, std::vector<tsb::Program>(253, {1, 0x100})), noError, ""},
      {"length 9: no programs", tsb::PatSection(1, 0, 0, 0, {}), noError, ""},
      {"wrong table", tsb::Section(0x02, 1, 0, true, 0, 0, {}), badFormatError, "invalid table_id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AribPatSection* pat = nullptr;
    ErrCode r = noError;
    std::string out = Captured([&] { r = ParseAribPatSection(P(c.section), &pat); });
    EXPECT_EQ(r, c.result);
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    // Only a successful parse leaves a record for the test to release.
    if (r == noError) FreeAribSection(pat);
  }
}

// A long-form header of `length` bytes at most (version 3, current, section
// 0 of 0), padded with zeros: too short for programs, loops or a CRC.
Bytes ShortSection(std::uint8_t tableId, std::uint32_t length) {
  // 0xB0 holds the syntax indicator, the reserved bits and zero upper length bits, so `length`
  // must stay below 256. 0xC7 is 11 00011 1 in binary: reserved bits, version 3, current.
  Bytes s = {tableId, 0xB0, static_cast<std::uint8_t>(length), 0x12, 0x34, 0xC7, 0x00, 0x00};
  // Length 5 gives the 8 header bytes and nothing more, and length 12 adds seven zeros. A length
  // below 5 would cut into the header.
  s.resize(3 + length);
  return s;
}

// The expected results fit a program count of (length - 9) / 4 in signed arithmetic. Length 5
// gives -4 / 4 = -1, which is 65535 in 16 bits and cannot be allocated. Lengths 6, 7 and 8 give
// -3, -2 and -1, which divide to 0, as does 3 / 4 for length 12.
TEST(AribPat, SectionsTooShortForProgramsOrCrc) {
  struct Case {
    std::uint32_t length;
    ErrCode result;
  } cases[] = {{5, outOfCPUMemoryError}, {6, noError}, {7, noError}, {8, noError}, {12, noError}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    Bytes section = ShortSection(0x00, c.length);
    std::size_t size = 0;
    // The heap block ends where the section ends, so a parser that reads one byte too many is
    // reported under ASan.
    auto exact = aribt::Exact(section, &size);
    AribPatSection* pat = nullptr;
    ErrCode r = noError;
    std::string out = Captured([&] { r = ParseAribPatSection(exact.get(), &pat); });
    ASSERT_EQ(r, c.result) << out;
    // Neither message may appear: the eight header bytes are there at every length tried, and the
    // current flag in them is set. The failure at length 5 must therefore come from the allocation
    // and not from a framing check.
    EXPECT_EQ(out.find("Overrun"), std::string::npos) << out;
    EXPECT_EQ(out.find("current_next_indicator"), std::string::npos) << out;
    if (r != noError) {
      // 65535 programs: more than the chain holds.
      EXPECT_NE(out.find("memLimit exceeded"), std::string::npos) << out;
      continue;
    }
    // The header fields are still delivered when there is no room for a program: 0x1234 comes from
    // bytes 3 and 4, the version and the flag from 0xC7.
    EXPECT_EQ(pat->transport_stream_id, 0x1234);
    EXPECT_EQ(pat->version_number, 3);
    EXPECT_EQ(pat->current_next_indicator, 1);
    EXPECT_EQ(pat->numPrograms, 0);
    FreeAribSection(pat);
  }
}

// Fixes program 0x0400, version 5 and PCR PID 0x01FF, which the tests below compare with. The
// program's own descriptors come last here so that they can be left out, while PmtSection wants
// them before the streams.
Bytes PmtWith(const std::vector<tsb::Stream>& streams, const Bytes& info = {}) {
  return tsb::PmtSection(0x0400, 5, 0x01FF, info, streams);
}

// A stream type the parser does not accept is reported but does not fail the section. Its entry
// stays in the array, so the index of a stream still matches its place in the section.
TEST(AribPmt, StreamsOfAcceptedTypes) {
  Bytes info = Desc(0x09, Bytes{0x00, 0x05, 0xE0, 0x20});
  Bytes s = PmtWith({{0x02, 0x0111, Desc(0x52, Bytes{0x00})}, {0x1B, 0x0112, Desc(0x52, Bytes{0x01})},
                     {0x0F, 0x0113, {}}},
                    info);
  AribPmtSection* pmt = nullptr;
  std::string out = Captured([&] { ASSERT_EQ(ParseAribPmtSection(P(s), &pmt), noError); });
  EXPECT_NE(out.find("PMT: Stream Type Error = 1b \n"), std::string::npos);
  EXPECT_EQ(pmt->program_number, 0x0400);
  EXPECT_EQ(pmt->pcr_PID, 0x01FF);
  // The loop length counts the tag and length bytes too: 2 + 4 = 6.
  EXPECT_EQ(pmt->descriptor_length, 6);
  EXPECT_EQ(pmt->numDescriptors, 1);
  EXPECT_EQ(pmt->descriptors[0], 0x09);
  ASSERT_EQ(pmt->numStreams, 3);
  EXPECT_EQ(pmt->streams[0].elementary_PID, 0x0111);
  EXPECT_EQ(pmt->streams[0].numDescriptors, 1);
  EXPECT_EQ(pmt->streams[1].stream_type, 0x1B);
  // The refused type 0x1B keeps its stream_type, but its PID 0x0112 is not stored. The next entry
  // is still read from the right place, so the parser has stepped over the refused entry's
  // descriptors.
  EXPECT_EQ(pmt->streams[1].elementary_PID, 0);
  EXPECT_EQ(pmt->streams[2].elementary_PID, 0x0113);
  // In the section record an empty loop has a pointer that is not null. The AribPmt table record
  // differs and gives null for one, as the table test below shows.
  EXPECT_NE(pmt->streams[2].descriptors, nullptr);
  out = Captured([&] { PrintAribPmtSection(&pmt); });
  EXPECT_NE(out.find(" <<* Error stream_type  = 0x1B *>>\n"), std::string::npos);
  EXPECT_NE(out.find("    [ES2].elementary_PID    = 0x0113\n"), std::string::npos);
  EXPECT_NE(out.find(" < Conditional Access Descriptor(0x09) > \n"), std::string::npos);
  FreeAribSection(pmt);
}

// numStreams is the number of entries in the section, 40, while only the first 32 are filled in.
// Code that walks the array by numStreams meets zeroed entries from index 32 on; the printer stops
// after index 31.
TEST(AribPmt, AtMost32StreamsAreRead) {
  std::vector<tsb::Stream> streams(40, {0x02, 0x0200, {}});
  // Every stream gets its own PID so that a value tells its index: stream 31 has 0x200 + 31 =
  // 0x21F.
  for (int i = 0; i < 40; ++i) streams[i].pid = static_cast<std::uint16_t>(0x200 + i);
  Bytes s = PmtWith(streams);
  AribPmtSection* pmt = nullptr;
  ASSERT_EQ(ParseAribPmtSection(P(s), &pmt), noError);
  ASSERT_EQ(pmt->numStreams, 40);
  EXPECT_EQ(pmt->streams[31].elementary_PID, 0x21F);
  EXPECT_EQ(pmt->streams[32].stream_type, 0);
  EXPECT_EQ(pmt->streams[39].elementary_PID, 0);
  std::string out = Captured([&] { PrintAribPmtSection(&pmt); });
  EXPECT_NE(out.find("[ES31]"), std::string::npos);
  EXPECT_EQ(out.find("[ES32]"), std::string::npos);
  FreeAribSection(pmt);
}

TEST(AribPmt, TableTakesThePidAndDropsEmptyLoops) {
  Bytes s = PmtWith({{0x02, 0x0111, {}}, {0x06, 0x0112, Desc(0x52, Bytes{0x07})}});
  // The PID is not part of a PMT section. It is handed in with the PsiData, and the parsed table
  // must report that same value.
  PsiData psi({s}, 0x01F0);
  AribPmt* t = nullptr;
  ASSERT_EQ(ParseAribPmt(psi.get(), &t), noError);
  EXPECT_EQ(t->pid, 0x01F0);
  EXPECT_EQ(t->program_number, 0x0400);
  EXPECT_EQ(t->version_number, 5);
  // Both empty loops, the program's and the first stream's, become null in the table record. A
  // caller has to test the pointer before reading a descriptor.
  EXPECT_EQ(t->descriptors, nullptr);
  ASSERT_EQ(t->numStreams, 2);
  EXPECT_EQ(t->streams[0].descriptors, nullptr);
  ASSERT_NE(t->streams[1].descriptors, nullptr);
  // Index 2 is the first body byte, after the tag and the length.
  EXPECT_EQ(t->streams[1].descriptors[2], 0x07);
  // The table's bytes are its own.
  EXPECT_NE(static_cast<const void*>(t->streams[1].descriptors), static_cast<const void*>(s.data()));
  EXPECT_EQ(FreeAribTable(t), noError);
}

// The parser tells a section that has not arrived from a table that is complete but has too many
// sections. The first is illegalOperationError, the second badFormatError.
TEST(AribPmt, MoreThanOneSectionIsRefused) {
  Bytes s0 = tsb::PmtSection(1, 0, 0x100, {}, {{0x02, 0x101, {}}}, 0, 1);
  Bytes s1 = tsb::PmtSection(1, 0, 0x100, {}, {{0x02, 0x102, {}}}, 1, 1);
  // An address that is never dereferenced. Finding it unchanged after the first call proves that a
  // refusal for a missing section does not write the output pointer.
  AribPmt* t = reinterpret_cast<AribPmt*>(8);
  PsiData missing({s0, {}});
  EXPECT_EQ(ParseAribPmt(missing.get(), &t), illegalOperationError);
  EXPECT_EQ(t, reinterpret_cast<AribPmt*>(8));
  PsiData both({s0, s1});
  Captured([&] { EXPECT_EQ(ParseAribPmt(both.get(), &t), badFormatError); });
}

// --- CAT, ECM, EMM -------------------------------------------------------------

TEST(AribCaSections, BodiesAndLoops) {
  Bytes body(20);
  for (int i = 0; i < 20; ++i) body[i] = static_cast<std::uint8_t>(i);
  Bytes ecm = tsb::Section(0x82, 0x1234, 2, true, 0, 0, body);
  AribEcmSection* e = nullptr;
  ASSERT_EQ(ParseAribEcmSection(P(ecm), &e), noError);
  EXPECT_EQ(e->version_number, 2);
  // body_length leaves out the header and the CRC: section_length is 5 + 20 + 4 = 29, and 29 - 9 =
  // 20.
  ASSERT_EQ(e->body_length, 20);
  EXPECT_EQ(e->body[19], 19);
  std::string out = Captured([&] { PrintAribEcmSection(&e); });
  // The dump has 16 bytes to a row, with a colon after the eighth. The 20 bytes therefore need a
  // second row at offset 0x10 that holds the last four, 0x10 to 0x13.
  EXPECT_NE(out.find("\n  00000000 00 01 02 03 04 05 06 07 : 08 09"), std::string::npos) << out;
  EXPECT_NE(out.find("\n  00000010 10 11 12 13 \n"), std::string::npos) << out;
  FreeAribSection(e);

  // An EMM may be longer than an ECM: this section_length is 4009, while the ECM parser refuses
  // 1022.
  Bytes emm = tsb::Section(0x85, 0xBEEF, 1, true, 0, 0, Bytes(4000, 0xAA));
  AribEmmSection* m = nullptr;
  ASSERT_EQ(ParseAribEmmSection(P(emm), &m), noError);
  EXPECT_EQ(m->table_id, 0x85);
  EXPECT_EQ(m->table_id_extension, 0xBEEF);
  EXPECT_EQ(m->body_length, 4000);
  FreeAribSection(m);

  Bytes cat = tsb::Section(0x01, 0xFFFF, 4, true, 0, 0, {});
  AribCatSection* c = nullptr;
  ASSERT_EQ(ParseAribCatSection(P(cat), &c), noError);
  EXPECT_EQ(c->descriptor_length, 0);
  EXPECT_EQ(c->numDescriptors, 0);
  // An empty CAT loop has length 0 and a pointer that is not null, so the length or the count has
  // to be tested, not the pointer.
  EXPECT_NE(c->descriptors, nullptr);
  FreeAribSection(c);
  Bytes cat2 = tsb::Section(0x01, 0xFFFF, 4, true, 0, 0,
                            tsb::Cat({Desc(0x09, Bytes{0, 5, 0xE0, 0x30}), Desc(0x09, Bytes{0, 6, 0xE0, 0x31})}));
  ASSERT_EQ(ParseAribCatSection(P(cat2), &c), noError);
  // Two descriptors of 2 + 4 bytes each make 12.
  EXPECT_EQ(c->descriptor_length, 12);
  EXPECT_EQ(c->numDescriptors, 2);
  FreeAribSection(c);
}

// The record types differ, so each row wraps its parser in a lambda that returns only the result.
// The section is built inside the lambda and is gone when it returns.
TEST(AribCaSections, FramingIsChecked) {
  struct Case {
    const char* name;
    std::function<ErrCode()> parse;
    const char* message;
  } cases[] = {
      {"ECM section 1",
       [] {
         Bytes s = tsb::Section(0x82, 1, 0, true, 1, 1, {1, 2});
         AribEcmSection* r;
         return ParseAribEcmSection(P(s), &r);
       },
       "ECM: section_number=1\n"},
      {"ECM length 1022",
       [] {
         Bytes s = atsct::WithLength(tsb::Section(0x82, 1, 0, true, 0, 0, {}), 1022);
         AribEcmSection* r;
         return ParseAribEcmSection(P(s), &r);
       },
       "ECM: section_length=1022\n"},
      {"EMM length 4094",
       [] {
         Bytes s = atsct::WithLength(tsb::Section(0x84, 1, 0, true, 0, 0, {}), 4094);
         AribEmmSection* r;
         return ParseAribEmmSection(P(s), &r);
       },
       "EMM: section_length=4094\n"},
      {"CAT next version",
       [] {
         Bytes s = tsb::Section(0x01, 1, 0, false, 0, 0, {});
         AribCatSection* r;
         return ParseAribCatSection(P(s), &r);
       },
       "CAT: current_next_indicator=0\n"},
      {"EMM with an ECM table id",
       [] {
         // 0x83 goes with the ECM id 0x82 used above, and the EMM parser must refuse it even
         // though 0x84 and 0x85 stand right next to it.
         Bytes s = tsb::Section(0x83, 1, 0, true, 0, 0, {});
         AribEmmSection* r;
         return ParseAribEmmSection(P(s), &r);
       },
       "invalid table_id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ErrCode r = noError;
    std::string out = Captured([&] { r = c.parse(); });
    EXPECT_EQ(r, badFormatError);
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
  }
}

// Unlike the PAT's count of programs, these are byte counts and are not divided by 4, so lengths 6
// to 8 also end in a huge number: 5 - 9 gives 65532 and 8 - 9 gives 65535 in 16 bits.
TEST(AribCaSections, LengthsBelowNineWrapTheCount) {
  // section_length - 9 wraps to 65532..65535 bytes, which the chain refuses;
  // the header itself is read whole.
  for (std::uint32_t length = 5; length <= 8; ++length) {
    SCOPED_TRACE(length);
    // The lambdas hide the three record types behind one signature, so one loop can try each table
    // at each length.
    struct Kind {
      std::uint8_t tableId;
      std::function<ErrCode(const std::uint8_t*)> parse;
    } kinds[] = {{0x01,
                  [](const std::uint8_t* s) {
                    AribCatSection* r = nullptr;
                    return ParseAribCatSection(s, &r);
                  }},
                 {0x82,
                  [](const std::uint8_t* s) {
                    AribEcmSection* r = nullptr;
                    return ParseAribEcmSection(s, &r);
                  }},
                 {0x84, [](const std::uint8_t* s) {
                    AribEmmSection* r = nullptr;
                    return ParseAribEmmSection(s, &r);
                  }}};
    for (const Kind& k : kinds) {
      SCOPED_TRACE(k.tableId);
      std::size_t size = 0;
      auto exact = aribt::Exact(ShortSection(k.tableId, length), &size);
      ErrCode r = noError;
      std::string out = Captured([&] { r = k.parse(exact.get()); });
      EXPECT_EQ(r, outOfCPUMemoryError) << out;
      // As with the short PAT, the refusal has to come from the allocation. An overrun or a
      // complaint about the current flag would mean that the header was misread.
      EXPECT_EQ(out.find("Overrun"), std::string::npos) << out;
      EXPECT_EQ(out.find("current_next_indicator"), std::string::npos) << out;
    }
  }
}

// --- TOT and DIT ---------------------------------------------------------------

TEST(AribTot, DateWindowAndTimeDigits) {
  // The 16-bit date is taken to lie in a window that starts at 49221. That value is kept, while
  // 49220 is counted as the next round: 49220 + 65536 = 114756. Time digits are turned into
  // characters one by one without a check for decimal digits, so 0xA gives '0' + 10, a colon.
  struct Case {
    std::uint16_t mjd;
    std::uint32_t time;
    std::uint32_t date;
    const char* text;
  } cases[] = {
      {0xC079, 0x123456, 49273, "123456"}, {49220, 0x000000, 114756, "000000"}, {49221, 0x235959, 49221, "235959"},
      {0, 0xA00000, 65536, ":00000"},
  };
  for (const Case& c : cases) {
    Bytes s = aribt::Tot(c.mjd, c.time, {});
    AribTotSection* t = nullptr;
    ASSERT_EQ(ParseAribTotSection(P(s), &t), noError);
    EXPECT_EQ(t->JST_date, c.date);
    EXPECT_STREQ(t->JST_time, c.text);
    // None of these sections has descriptors, and the pointer is still not null.
    EXPECT_NE(t->descriptors, nullptr);
    FreeAribSection(t);
  }
  Bytes lto = Desc(0x58, Bytes(13, 0x11));
  Bytes s = aribt::Tot(0xC079, 0x123456, lto);
  AribTotSection* t = nullptr;
  ASSERT_EQ(ParseAribTotSection(P(s), &t), noError);
  // 13 body bytes plus the tag and the length.
  EXPECT_EQ(t->descriptor_length, 15);
  EXPECT_EQ(t->numDescriptors, 1);
  std::string out = Captured([&] { PrintAribTotSection(&t); });
  EXPECT_NE(out.find("  JST Date          = 0x0000c079\n"), std::string::npos);
  EXPECT_NE(out.find(" < Local Time Offset Descriptor(0x58) > \n"), std::string::npos);
  FreeAribSection(t);
}

TEST(AribTotDit, ShortFormFraming) {
  Bytes tot = aribt::Tot(1, 2, {});
  // Sets section_syntax_indicator. The TOT is a short-form section, so the parser must refuse the
  // bit, just as the PAT parser refuses a section without it.
  tot[1] |= 0x80;
  AribTotSection* t = nullptr;
  Captured([&] { EXPECT_EQ(ParseAribTotSection(P(tot), &t), badFormatError); });

  AribDitSection* d = nullptr;
  Bytes dit = aribt::Dit(true);
  ASSERT_EQ(ParseAribDitSection(P(dit), &d), noError);
  EXPECT_EQ(d->table_id, 0x7E);
  EXPECT_EQ(d->transition_flag, 1);
  FreeAribSection(d);
  // The first body byte is a valid one with the transition flag set, so the only thing wrong is a
  // section_length of 2 instead of 1.
  Bytes two = tsb::ShortSection(0x7E, {0x80, 0});
  std::string out = Captured([&] { EXPECT_EQ(ParseAribDitSection(P(two), &d), badFormatError); });
  EXPECT_NE(out.find("DIT: section_length=2\n"), std::string::npos);
  Bytes syntax = aribt::Dit(false);
  syntax[1] |= 0x80;
  Captured([&] { EXPECT_EQ(ParseAribDitSection(P(syntax), &d), badFormatError); });
}

// --- NIT -------------------------------------------------------------------------

TEST(AribNit, OneSectionAndItsStreams) {
  Bytes network = Desc(0x40, "Halyard Net");
  Bytes s = aribt::Nit(0x0004, network,
                       {{0x4010, 0x0004, Desc(0x41, Bytes{0x04, 0x00, 0x01})}, {0x4011, 0x0004, {}}});
  AribNitSection* n = nullptr;
  ASSERT_EQ(ParseAribNitSection(P(s), &n), noError);
  EXPECT_EQ(n->network_id, 4);
  // The length covers whole descriptors: "Halyard Net" has 11 letters, and with the tag and the
  // length that is 13.
  EXPECT_EQ(n->descriptor_length, network.size());
  EXPECT_EQ(n->numDescriptors, 1);
  ASSERT_EQ(n->numTransportStreams, 2);
  EXPECT_EQ(n->transportStreams[0].transport_stream_id, 0x4010);
  EXPECT_EQ(n->transportStreams[0].numDescriptors, 1);
  EXPECT_EQ(n->transportStreams[1].descriptor_length, 0);
  // A stream without descriptors has length 0 but a pointer that is not null.
  EXPECT_NE(n->transportStreams[1].descriptors, nullptr);
  std::string out = Captured([&] { PrintAribNitSection(&n); });
  EXPECT_NE(out.find("  [TS1] transport_stream_id  = 0x4011\n"), std::string::npos);
  EXPECT_NE(out.find(" < Network Name Descriptor(0x40) > \n"), std::string::npos);
  FreeAribSection(n);
}

// The table takes its network descriptors from the first section alone, while the transport
// streams of both sections are joined in section order.
TEST(AribNit, TableGathersEverySection) {
  Bytes s0 = aribt::Nit(7, Desc(0x40, "first"), {{1, 7, {}}, {2, 7, {}}}, 0, 1);
  Bytes s1 = aribt::Nit(7, Desc(0x40, "second"), {{3, 7, Desc(0x41, Bytes{0, 1, 1})}}, 1, 1);
  PsiData psi({s0, s1});
  AribNit* t = nullptr;
  ASSERT_EQ(ParseAribNit(psi.get(), &t), noError);
  EXPECT_EQ(t->network_id, 7);
  // 2 + 5 bytes for "first". The 8 bytes of "second" do not appear, neither instead of these nor
  // added to them.
  EXPECT_EQ(t->descriptor_length, 7);
  EXPECT_EQ(t->descriptors[2], 'f');
  ASSERT_EQ(t->numTransportStreams, 3);
  // Index 2 is the only stream of the second section, placed after the two of the first.
  EXPECT_EQ(t->transportStreams[2].transport_stream_id, 3);
  EXPECT_EQ(t->transportStreams[2].descriptors[0], 0x41);
  FreeAribTable(t);

  // A marker address that is not dereferenced: with section 2 of 0 to 2 missing, the parser must
  // leave the output pointer alone.
  AribNit* untouched = reinterpret_cast<AribNit*>(8);
  PsiData gap({aribt::Nit(7, {}, {}, 0, 2), aribt::Nit(7, {}, {}, 1, 2), {}});
  EXPECT_EQ(ParseAribNit(gap.get(), &untouched), illegalOperationError);
  EXPECT_EQ(untouched, reinterpret_cast<AribNit*>(8));

  // The last two arguments are version 1 and a cleared current flag. The framing checks of a
  // single section thus also stop the whole table.
  PsiData next({aribt::Nit(7, {}, {}, 0, 0, 1, false)});
  std::string out = Captured([&] { EXPECT_EQ(ParseAribNit(next.get(), &t), badFormatError); });
  EXPECT_NE(out.find("NIT: current_next_indicator=0\n"), std::string::npos);
}

// 256 is the largest number of sections that last_section_number can express. Neither the section
// count nor the stream count may be kept in 8 bits, where 256 would become 0. Each stream id
// equals its section number, so the last slot shows that the order was kept.
TEST(AribNit, TableOf256Sections) {
  std::vector<Bytes> sections;
  for (int i = 0; i < 256; ++i) sections.push_back(aribt::Nit(9, {}, {{static_cast<std::uint16_t>(i), 9, {}}}, i, 255));
  PsiData psi(sections);
  AribNit* t = nullptr;
  ASSERT_EQ(ParseAribNit(psi.get(), &t), noError);
  ASSERT_EQ(t->numTransportStreams, 256);
  EXPECT_EQ(t->transportStreams[255].transport_stream_id, 255);
  FreeAribTable(t);
}

TEST(AribNit, ChainLimitRefusesABigTable) {
  std::vector<Bytes> sections;
  std::vector<aribt::Entry> streams(10, {1, 1, Bytes(80, 0x42)});
  // Replaces the filler with one well-formed descriptor of 82 bytes. Ten entries of 6 + 82 bytes
  // make 880, so each section keeps to a legal size and the refusal can come only from the sum: 20
  // * 10 * 82 = 16400 descriptor bytes.
  for (auto& e : streams) e.descriptors = Desc(0x42, Bytes(80, 0xFF));
  for (int i = 0; i < 20; ++i) sections.push_back(aribt::Nit(9, {}, streams, i, 19));
  PsiData psi(sections);
  AribNit* t = nullptr;
  std::string out = Captured([&] { EXPECT_EQ(ParseAribNit(psi.get(), &t), outOfCPUMemoryError); });
  EXPECT_NE(out.find("memLimit exceeded"), std::string::npos);
}

TEST(AribNit, EntriesMustFillTheLoop) {
  Bytes s = aribt::Nit(1, {}, {{1, 1, Desc(0x41, Bytes{0, 1, 1})}});
  // The entry's loop claims one byte more than the transport stream loop holds.
  std::size_t at = 3 + 5 + 2 + 2 + 4;
  // The offset adds up to 16: the 8 header bytes, the two loop lengths of 2 bytes each and the
  // entry's two ids. Byte 17 is the low byte of the entry's loop length and goes from 5 to 6, so
  // the entry needs 12 bytes of a loop that holds 11.
  s[at + 1] = static_cast<std::uint8_t>(s[at + 1] + 1);
  // The CRC is made to match the changed byte, so that the refusal is due to the loop and not to a
  // checksum.
  tsb::FixCrc(&s);
  AribNitSection* n = nullptr;
  EXPECT_EQ(ParseAribNitSection(P(s), &n), badFormatError);
}

// --- SDT ---------------------------------------------------------------------------

TEST(AribSdt, ServicesAndTheirChecks) {
  // After the service id a row gives the two EIT flags, the running status, the free CA mode and
  // the descriptors.
  Bytes s = aribt::Sdt(0x46, 0x4010, 4,
                       {{0x0400, 1, 1, 4, 1, Service(0x01, "HAL1")}, {0x0401, 0, 1, 2, 0, {}}});
  AribSdtSection* sdt = nullptr;
  ASSERT_EQ(ParseAribSdtSection(P(s), &sdt), noError);
  EXPECT_EQ(sdt->table_id, 0x46);
  EXPECT_EQ(sdt->original_network_id, 4);
  ASSERT_EQ(sdt->numServices, 2);
  EXPECT_EQ(sdt->services[0].EIT_schedule_flag, 1);
  EXPECT_EQ(sdt->services[0].free_CA_mode, 1);
  // The section carries running status 4 and 2, yet the record holds 0 for both services. The EIT
  // and SIT records further down do pass the value on.
  EXPECT_EQ(sdt->services[0].running_status, 0);
  EXPECT_EQ(sdt->services[1].running_status, 0);
  EXPECT_EQ(sdt->services[0].numDescriptors, 1);
  std::string out = Captured([&] { PrintAribSdtSection(&sdt); });
  EXPECT_NE(out.find("  [Service1] service_id                 = 1025 = 0x0401\n"), std::string::npos);
  FreeAribSection(sdt);

  Bytes empty = aribt::Sdt(0x42, 1, 1, {});
  ASSERT_EQ(ParseAribSdtSection(P(empty), &sdt), noError);
  EXPECT_EQ(sdt->numServices, 0);
  FreeAribSection(sdt);

  Bytes order = aribt::Sdt(0x42, 1, 1, {}, 2, 1);
  out = Captured([&] { EXPECT_EQ(ParseAribSdtSection(P(order), &sdt), badFormatError); });
  EXPECT_NE(out.find("SDT: section_number=2 > last_section_number=1\n"), std::string::npos);

  Bytes big = aribt::Sdt(0x42, 1, 1, {{1, 0, 0, 0, 0, {}}});
  // 11 bytes lead up to the first service, and 3 more cover its id and flags, so bytes 14 and 15
  // hold the running status, the CA bit and the 12-bit loop length. The 8 in 0x83 is status bits
  // only; 3 and F6 make 0x3F6.
  big[3 + 5 + 3 + 3] = 0x83;  // descriptors_loop_length 0x3F6 = 1014
  big[3 + 5 + 3 + 4] = 0xF6;
  tsb::FixCrc(&big);
  out = Captured([&] { EXPECT_EQ(ParseAribSdtSection(P(big), &sdt), badFormatError); });
  EXPECT_NE(out.find("SDT: descriptor_loop_length=1014 is too large \n"), std::string::npos);
}

TEST(AribSdt, TableInSectionOrder) {
  PsiData psi({aribt::Sdt(0x42, 0x10, 0x20, {{1, 0, 0, 0, 0, {}}}, 0, 1, 3),
               aribt::Sdt(0x42, 0x10, 0x20, {{2, 0, 0, 0, 0, Service(1, "B")}, {3, 0, 0, 0, 0, {}}}, 1, 1, 3)});
  AribSdt* t = nullptr;
  ASSERT_EQ(ParseAribSdt(psi.get(), &t), noError);
  EXPECT_EQ(t->transport_stream_id, 0x10);
  EXPECT_EQ(t->version_number, 3);
  EXPECT_EQ(t->original_network_id, 0x20);
  ASSERT_EQ(t->numServices, 3);
  // The second section starts at index 1, right after the one service of the first.
  EXPECT_EQ(t->services[1].service_id, 2);
  EXPECT_EQ(t->services[1].descriptors[0], 0x48);
  FreeAribTable(t);
}

// --- BIT and SIT ---------------------------------------------------------------

TEST(AribBit, FirstLoopAndBroadcasters) {
  Bytes s = aribt::Bit(4, {}, {{1, 0, Desc(0xD8, "BS")}, {2, 0, {}}});
  AribBitSection* b = nullptr;
  ASSERT_EQ(ParseAribBitSection(P(s), &b), noError);
  // A BIT section with an empty first loop gives a null pointer, where the NIT and CAT records
  // keep one that is not null.
  EXPECT_EQ(b->descriptors, nullptr);
  EXPECT_EQ(b->numDescriptors, 0);
  ASSERT_EQ(b->numBroadcasters, 2);
  EXPECT_EQ(b->broadcasters[0].broadcaster_id, 1);
  EXPECT_EQ(b->broadcasters[0].numDescriptors, 1);
  FreeAribSection(b);

  PsiData psi({s, aribt::Bit(4, Desc(0xD7, Bytes{1}), {{3, 0, {}}}, 1, 1)});
  // Clearing the slot stands for a section that has not arrived. The parser must look at each slot
  // and not just at the number of sections.
  psi.get()->sectPtr[0] = reinterpret_cast<std::uintptr_t>(nullptr);
  AribBit* t = nullptr;
  EXPECT_EQ(ParseAribBit(psi.get(), &t), illegalOperationError);
  Bytes s0 = aribt::Bit(4, {}, {{1, 0, {}}}, 0, 1);
  PsiData both({s0, aribt::Bit(4, Desc(0xD7, Bytes{1}), {{3, 0, {}}}, 1, 1)});
  ASSERT_EQ(ParseAribBit(both.get(), &t), noError);
  // The table record is the other way round from the section record: an empty first loop has a
  // pointer that is not null and length 0. The 0xD7 descriptor of the second section is not taken
  // over, because only the first section supplies this loop.
  EXPECT_NE(t->descriptors, nullptr);
  EXPECT_EQ(t->descriptor_length, 0);
  ASSERT_EQ(t->numBroadcasters, 2);
  EXPECT_EQ(t->broadcasters[1].broadcaster_id, 3);
  FreeAribTable(t);
}

// An entry without descriptors is 3 bytes in the section, so 300 of them still fit a legal
// section. With the 2048 bytes of the test's name, fewer than 7 bytes would be left for each
// broadcaster record, and the allocation fails.
TEST(AribBit, ChainLimitOf2048Bytes) {
  std::vector<aribt::Entry> many(300, {1, 0, {}});
  Bytes s = aribt::Bit(4, {}, many);
  AribBitSection* b = nullptr;
  std::string out = Captured([&] { EXPECT_EQ(ParseAribBitSection(P(s), &b), outOfCPUMemoryError); });
  EXPECT_NE(out.find("memLimit exceeded"), std::string::npos) << out;
}

TEST(AribSit, OneSectionOnly) {
  Bytes s = aribt::Sit({}, {{0x0400, 4, Desc(0x63, Bytes(8, 0))}});
  AribSitSection* sit = nullptr;
  ASSERT_EQ(ParseAribSitSection(P(s), &sit), noError);
  // As in the BIT, the empty first loop is null in the section record; the table record below
  // gives a pointer for the same bytes.
  EXPECT_EQ(sit->descriptors, nullptr);
  ASSERT_EQ(sit->numServices, 1);
  EXPECT_EQ(sit->services[0].service_id, 0x0400);
  EXPECT_EQ(sit->services[0].running_status, 4);
  FreeAribSection(sit);

  PsiData one({s});
  AribSit* t = nullptr;
  ASSERT_EQ(ParseAribSit(one.get(), &t), noError);
  EXPECT_NE(t->descriptors, nullptr);
  EXPECT_EQ(t->numServices, 1);
  FreeAribTable(t);

  // A SIT has to be section 0 of 0, and a section_length of 4094 is over its limit.
  struct Case {
    Bytes section;
    const char* message;
  } cases[] = {{aribt::Sit({}, {}, 1, 1), "SIT: section_number not set\n"},
               {aribt::Sit({}, {}, 0, 1), "SIT: last_section_number set\n"},
               {atsct::WithLength(aribt::Sit({}, {}), 4094), "SIT: section_length= 4094\n"}};
  for (const Case& c : cases) {
    std::string out = Captured([&] { EXPECT_EQ(ParseAribSitSection(P(c.section), &sit), badFormatError); });
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
  }
  // Both slots are filled, so the table is complete and is refused for its number of sections.
  // That is badFormatError and not the illegalOperationError of a missing one.
  PsiData two({aribt::Sit({}, {}, 0, 1), aribt::Sit({}, {}, 1, 1)});
  std::string out = Captured([&] { EXPECT_EQ(ParseAribSit(two.get(), &t), badFormatError); });
  EXPECT_NE(out.find("\tSIT : too much Sections [numSections\t= 2]\n"), std::string::npos);
}

// --- EIT -----------------------------------------------------------------------------

TEST(AribEit, EventTimes) {
  // A row gives the event id, the date, the start time, the duration, the running status, the free
  // CA mode and the descriptors. The second event has an undefined start, the third an undefined
  // duration.
  Bytes s = aribt::Eit(0x4E, 0x0400, 0x10, 0x20,
                       {{1, 0xC079, 0x123456, 0x013000, 4, 1, Desc(0x4D, Bytes{'j', 'p', 'n', 0, 0})},
                        {2, 0xFFFF, 0xFFFFFF, 0x003000, 1, 0, {}},
                        {3, 49220, 0xA00000, 0xFFFFFF, 0, 0, {}}});
  AribEitSection* e = nullptr;
  ASSERT_EQ(ParseAribEitSection(P(s), &e), noError);
  EXPECT_EQ(e->service_id, 0x0400);
  EXPECT_EQ(e->transport_stream_id, 0x10);
  EXPECT_EQ(e->last_table_id, 0x4E);
  ASSERT_EQ(e->numEvents, 3);
  EXPECT_EQ(e->events[0].start_date, 49273u);
  EXPECT_STREQ(e->events[0].start_time, "123456");
  EXPECT_STREQ(e->events[0].duration, "013000");
  EXPECT_EQ(e->events[0].running_status, 4);
  EXPECT_EQ(e->events[0].numDescriptors, 1);
  // 0xFFFF lies above the start of the date window, so it stays 65535 and is not moved on by
  // 65536.
  EXPECT_EQ(e->events[1].start_date, 65535u);
  // A time of all ones means undefined and becomes an empty string. Only the full 0xFFFFFF is
  // treated so: 0xA00000 in the next event is still converted digit by digit.
  EXPECT_STREQ(e->events[1].start_time, "");
  EXPECT_STREQ(e->events[1].duration, "003000");
  EXPECT_EQ(e->events[2].start_date, 114756u);
  EXPECT_STREQ(e->events[2].start_time, ":00000");
  EXPECT_STREQ(e->events[2].duration, "");
  std::string out = Captured([&] { PrintAribEitSection(&e); });
  // Events are printed from index 0, so this is the third one: 49220 + 65536 = 114756 = 0x1C044.
  EXPECT_NE(out.find("  [Event2] start_date        = 0x0001C044\n"), std::string::npos) << out;
  FreeAribSection(e);
}

// Schedule sections may skip numbers, here from 0 to 8, but the table parser wants every slot
// filled and calls the set incomplete.
TEST(AribEit, ScheduleWithGapsIsIncomplete) {
  Bytes s0 = aribt::Eit(0x50, 1, 2, 3, {{1, 0xC079, 0, 0, 0, 0, {}}}, 0, 8);
  Bytes s8 = aribt::Eit(0x50, 1, 2, 3, {{9, 0xC079, 0, 0, 0, 0, {}}}, 8, 8);
  PsiData gaps({s0, {}, {}, {}, {}, {}, {}, {}, s8});
  AribEit* t = nullptr;
  EXPECT_EQ(ParseAribEit(gaps.get(), &t), illegalOperationError);
  AribEitSection* e = nullptr;
  // A single section does not depend on the others, so the events of a schedule with gaps can
  // still be read section by section.
  ASSERT_EQ(ParseAribEitSection(P(s8), &e), noError);
  FreeAribSection(e);
  PsiData whole({s0, s8});
  whole.get()->sectPtr[1] = reinterpret_cast<std::uintptr_t>(s8.data());
  Bytes last0 = aribt::Eit(0x50, 1, 2, 3, {{1, 0xC079, 0, 0, 0, 0, {}}}, 0, 1);
  // Section 8 stands in slot 1. The parser goes by the filled slots and does not compare them with
  // the section_number in the bytes, so it accepts the pair and joins the events in slot order.
  PsiData two({last0, s8});
  ASSERT_EQ(ParseAribEit(two.get(), &t), noError);
  ASSERT_EQ(t->numEvents, 2);
  EXPECT_EQ(t->events[1].event_id, 9);
  FreeAribTable(t);
}

// --- SDTT ------------------------------------------------------------------------

TEST(AribSdtt, ContentsAndSchedules) {
  // A schedule takes 8 bytes: 2 for the date, 3 for the time and 3 for the duration. This content
  // has two of them and no descriptors.
  aribt::Content two{1, 0x010, 0x011, 1, 2, {{0xC079, 0x120000, 0x003000}, {49000, 0x130000, 0x010000}}, {}};
  aribt::Content odd{2, 0x020, 0x021, 0, 0, {{0xC079, 0x010203, 0x040506}}, Desc(0xC9, Bytes{1, 2})};
  // Overrides the true schedule length of 8. The field now also claims the 4 bytes of the 0xC9
  // descriptor, which makes it no multiple of 8.
  odd.scheduleLength = 12;
  Bytes s = aribt::Sdtt(0x12, 0x34, 0x10, 0x20, 0x30, {two, odd});
  AribSdttSection* d = nullptr;
  ASSERT_EQ(ParseAribSdttSection(P(s), &d), noError);
  EXPECT_EQ(d->maker_id, 0x12);
  EXPECT_EQ(d->model_id, 0x34);
  EXPECT_EQ(d->service_id, 0x30);
  ASSERT_EQ(d->numContents, 2);
  const AribSdttContent& c0 = d->contents[0];
  EXPECT_EQ(c0.new_version, 0x011);
  EXPECT_EQ(c0.version_indicator, 2);
  ASSERT_EQ(c0.numSchedules, 2);
  // 49000 lies below 49221, so the same date window as in the TOT moves it on by 65536.
  EXPECT_EQ(c0.schedules[1].start_date, 49000u + 65536u);
  EXPECT_STREQ(c0.schedules[0].duration, "003000");
  EXPECT_EQ(c0.descriptor_length, 0);
  EXPECT_NE(c0.descriptors, nullptr);
  // 12 schedule bytes: one schedule, the other 4 start the descriptors.
  const AribSdttContent& c1 = d->contents[1];
  // 12 / 8 = 1 whole schedule. The schedule length already covers the 4 descriptor bytes as well,
  // so nothing remains for descriptor_length.
  EXPECT_EQ(c1.numSchedules, 1);
  EXPECT_EQ(c1.descriptor_length, 0);
  std::string out = Captured([&] { PrintAribSdttSection(&d); });
  EXPECT_NE(out.find(" contents[0] duration1           = 010000\n"), std::string::npos) << out;
  FreeAribSection(d);

  Bytes bit = aribt::Bit(1, {}, {});
  // The BIT's table id is 0xC4, printed in decimal as 196.
  out = Captured([&] { EXPECT_EQ(ParseAribSdttSection(P(bit), &d), badFormatError); });
  EXPECT_NE(out.find("SDTT: table_id 196 not valid!\n"), std::string::npos);
  // A null section is reported as an ordinary error here, whereas ParseAribNitSection stops the
  // program.
  out = Captured([&] { EXPECT_EQ(ParseAribSdttSection(nullptr, &d), badFormatError); });
  EXPECT_NE(out.find("SDTT: NULL section address!\n"), std::string::npos);
  AribSdtt* t = nullptr;
  EXPECT_EQ(ParseAribSdtt(nullptr, &t), badFormatError);
}

TEST(AribSdtt, TableCopiesSchedules) {
  aribt::Content c{1, 1, 2, 0, 0, {{0xC079, 0x120000, 0x003000}}, Desc(0xC9, Bytes{7})};
  PsiData psi({aribt::Sdtt(1, 2, 3, 4, 5, {c, c, c}, 0, 1), aribt::Sdtt(1, 2, 3, 4, 5, {c, c}, 1, 1)});
  AribSdtt* t = nullptr;
  ASSERT_EQ(ParseAribSdtt(psi.get(), &t), noError);
  ASSERT_EQ(t->numContents, 5);
  // Index 4 is the second content of the second section, 3 + 2 - 1. Its schedule and its
  // descriptors must both have come along into the table record.
  EXPECT_STREQ(t->contents[4].schedules[0].start_time, "120000");
  EXPECT_EQ(t->contents[4].descriptors[2], 7);
  FreeAribTable(t);
}

// --- descriptors of the tables' loops ------------------------------------------

TEST(AribTableDescriptors, LoopsParseThroughTheirKinds) {
  // Ties the two halves together: the loops kept in the section records are passed straight to the
  // descriptor parsers. The service's loop is 9 + 3 = 12 bytes, a known descriptor followed by one
  // without a parser.
  Bytes sdt = aribt::Sdt(0x42, 1, 4, {{0x400, 0, 1, 0, 0, tsb::Cat({Service(0x01, "HAL1"), Desc(0x0A, Bytes{9})})}});
  Bytes nit = aribt::Nit(4, Desc(0x40, "Halyard Net"), {});
  Bytes eit = aribt::Eit(0x4E, 0x400, 1, 4,
                         {{1, 0xC079, 0x120000, 0x003000, 4, 0, Desc(0x4D, Bytes{'j', 'p', 'n', 2, 'N', 'w', 1, 'x'})}});
  AribSdtSection* s = nullptr;
  AribNitSection* n = nullptr;
  AribEitSection* e = nullptr;
  ASSERT_EQ(ParseAribSdtSection(P(sdt), &s), noError);
  ASSERT_EQ(ParseAribNitSection(P(nit), &n), noError);
  ASSERT_EQ(ParseAribEitSection(P(eit), &e), noError);

  const AribSdtService& service = s->services[0];
  ASSERT_EQ(service.numDescriptors, 2);
  void* record = nullptr;
  const arib::DescriptorKind* kind = nullptr;
  // The size is that of the whole loop. It is an upper bound for reading, and only the descriptor
  // at the start is parsed.
  ASSERT_EQ(arib::ParseDescriptor(service.descriptors, service.descriptor_length, &record, &kind), noError);
  ASSERT_NE(kind, nullptr);
  EXPECT_STREQ(kind->parser, "ParseAribServiceDescriptor");
  EXPECT_STREQ(static_cast<AribServiceDescriptor*>(record)->service_name, "HAL1");
  // `record` is used again for the next parse, so each descriptor has to be freed first.
  FreeAribDescriptor(record);
  // The unknown one after it is kept raw.
  const std::uint8_t* unknown = arib::FindDescriptor(service.descriptors, service.descriptor_length, 0x0A);
  ASSERT_NE(unknown, nullptr);
  // `unknown` points into the service's loop, and 3 is the full size of that descriptor: tag,
  // length and one byte. The parse succeeds without a kind, so a caller has to test `kind` before
  // casting the record.
  ASSERT_EQ(arib::ParseDescriptor(unknown, 3, &record, &kind), noError);
  EXPECT_EQ(kind, nullptr);
  EXPECT_EQ(static_cast<AribUnknownDescriptor*>(record)->data[0], 9);
  FreeAribDescriptor(record);

  // The kind may be left out by a caller who does not need it.
  ASSERT_EQ(arib::ParseDescriptor(n->descriptors, n->descriptor_length, &record, nullptr), noError);
  EXPECT_STREQ(static_cast<AribNetworkNameDescriptor*>(record)->text_char, "Halyard Net");
  FreeAribDescriptor(record);

  const AribEitEvent& event = e->events[0];
  ASSERT_EQ(arib::ParseDescriptor(event.descriptors, event.descriptor_length, &record, nullptr), noError);
  auto* short_event = static_cast<AribShortEventDescriptor*>(record);
  EXPECT_STREQ(short_event->ISO_639_language_code, "jpn");
  EXPECT_STREQ(short_event->event_name, "Nw");
  FreeAribDescriptor(record);

  // The printer gets a count and no byte length, so the two must belong to the same loop. The
  // known descriptor is printed field by field, the unknown one as raw bytes.
  std::string out = Captured([&] { PrintAribParsedDescriptors(service.descriptors, service.numDescriptors); });
  EXPECT_NE(out.find("HAL1"), std::string::npos) << out;
  EXPECT_NE(out.find(" << UnKnown Descriptor(0x0A)>> \n"), std::string::npos) << out;
  // The descriptor loops used above belong to the section records, so these are freed last.
  FreeAribSection(s);
  FreeAribSection(n);
  FreeAribSection(e);
}

// --- every kind cut short -------------------------------------------------------

TEST(AribTruncation, EveryLengthGivesAResultAndNoStrayRead) {
  struct Kind {
    const char* name;
    Bytes section;
    // Each lambda frees the record after a successful parse, so the many lengths that still parse
    // do not pile up memory.
    std::function<ErrCode(const std::uint8_t*)> parse;
  } kinds[] = {
      {"PMT", PmtWith({{0x02, 0x111, Desc(0x52, Bytes{1})}, {0x1B, 0x112, Bytes{0x52, 1, 2}}}, Desc(0x09, Bytes(4, 1))),
       [](const std::uint8_t* s) {
         AribPmtSection* r = nullptr;
         ErrCode e = ParseAribPmtSection(s, &r);
         if (e == noError) FreeAribSection(r);
         return e;
       }},
      {"NIT", aribt::Nit(1, Desc(0x40, "n"), {{1, 1, Desc(0x41, Bytes{0, 1, 1})}, {2, 1, {}}}),
       [](const std::uint8_t* s) {
         AribNitSection* r = nullptr;
         ErrCode e = ParseAribNitSection(s, &r);
         if (e == noError) FreeAribSection(r);
         return e;
       }},
      {"EIT", aribt::Eit(0x4E, 1, 2, 3, {{1, 0xC079, 0x120000, 0x003000, 0, 0, Desc(0x4D, Bytes(5, 1))}}),
       [](const std::uint8_t* s) {
         AribEitSection* r = nullptr;
         ErrCode e = ParseAribEitSection(s, &r);
         if (e == noError) FreeAribSection(r);
         return e;
       }},
      {"SDTT", aribt::Sdtt(1, 2, 3, 4, 5, {{1, 1, 2, 0, 0, {{0xC079, 0x120000, 0x003000}}, Desc(0xC9, Bytes{7})}}),
       [](const std::uint8_t* s) {
         AribSdttSection* r = nullptr;
         ErrCode e = ParseAribSdttSection(s, &r);
         if (e == noError) FreeAribSection(r);
         return e;
       }},
      {"TOT", aribt::Tot(0xC079, 0x123456, Desc(0x58, Bytes(13, 1))),
       [](const std::uint8_t* s) {
         AribTotSection* r = nullptr;
         ErrCode e = ParseAribTotSection(s, &r);
         if (e == noError) FreeAribSection(r);
         return e;
       }},
      {"CAT", tsb::Section(0x01, 0xFFFF, 1, true, 0, 0, Desc(0x09, Bytes(4, 1))),
       [](const std::uint8_t* s) {
         AribCatSection* r = nullptr;
         ErrCode e = ParseAribCatSection(s, &r);
         if (e == noError) FreeAribSection(r);
         return e;
       }},
  };
  // One capture spans all the parses. Captured must not be used inside these loops, because a
  // second capture cannot be opened while this one runs.
  testing::internal::CaptureStdout();
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    // section_length counts what follows the first 3 bytes, so this is the length of the uncut
    // section.
    std::uint32_t full = static_cast<std::uint32_t>(k.section.size() - 3);
    // The uncut section has to parse first; otherwise the cut ones could fail for some unrelated
    // reason.
    EXPECT_EQ(k.parse(k.section.data()), noError);
    for (std::uint32_t length = 0; length < full; ++length) {
      SCOPED_TRACE(length);
      Bytes cut = atsct::WithLength(k.section, length);
      std::size_t size = 0;
      // The copy is exactly as long as the cut section, so a loop length that still points past
      // the cut leads to a read that ASan reports.
      auto exact = aribt::Exact(cut, &size);
      ErrCode r = k.parse(exact.get());
      // Which result a length gives depends on the table and on where the cut falls, so three are
      // accepted. What the test insists on is a defined result and no read outside the block.
      EXPECT_TRUE(r == noError || r == badFormatError || r == outOfCPUMemoryError) << r;
    }
  }
  testing::internal::GetCapturedStdout();
}

// --- parsers' caller errors --------------------------------------------------------

TEST(AribTablesDeathTest, NullArgumentsStopTheProgram) {
  // The statement under test runs in a child process, so `n` is still null here for the next
  // check. gtest runs suites whose name ends in DeathTest before the others.
  AribNitSection* n = nullptr;
  EXPECT_LIB_DEATH(ParseAribNitSection(nullptr, &n), "ParseAribNitSection\\(\\):bad parameter");
  // The printer gets the address of the record pointer. That address is valid here, and it is the
  // null record behind it that stops the program.
  EXPECT_LIB_DEATH(PrintAribNitSection(&n), "PrintAribNitSection\\(\\):bad parameter");
  AribSit* sit = nullptr;
  EXPECT_LIB_DEATH(PrintAribSit(&sit), "PrintAriSit\\(\\):bad parameter");
  EXPECT_LIB_DEATH(ParseAribPmt(nullptr, nullptr), "NULL Param Err");
}

}  // namespace
