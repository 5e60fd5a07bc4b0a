// PSIP table parsers on sections built in the test: records checked field
// by field, multi-section tables assembled, and bad sections each refused
// with its error, no record and nothing left allocated (ASan).
#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "atsc_builder.h"
#include "atsc_psip.h"
#include "stdout_death.h"

namespace {

using atsct::Bits;
using atsct::Bytes;
using atsct::Channel;
using atsct::Event;

// Runs `f` with standard output captured; returns what it printed.
template <typename F>
std::string Printed(F f) {
  ::testing::internal::CaptureStdout();
  // A failed ASSERT inside `f` returns from `f` alone, so the capture is still closed on the next
  // line and the calling test goes on.
  f();
  return ::testing::internal::GetCapturedStdout();
}

// The sectPtr array of `sections`, which must outlive it.
std::vector<std::uintptr_t> Pointers(const std::vector<Bytes>& sections, std::size_t slots = 0) {
  // Spare slots stay 0, so a parser that follows last_section_number past the given sections meets
  // a null entry and not the end of the array. An empty Bytes also becomes 0 and so stands for a
  // missing section.
  std::vector<std::uintptr_t> p(std::max(slots, sections.size()), 0);
  for (std::size_t i = 0; i < sections.size(); ++i)
    p[i] = sections[i].empty() ? 0 : reinterpret_cast<std::uintptr_t>(sections[i].data());
  return p;
}

// Counting bytes make a shifted or shortened copy visible: Seq(3, 0x10) is 10 11 12 in hex. The
// cast wraps after 0xFF, so long runs such as Seq(900) repeat every 256 bytes.
Bytes Seq(std::size_t n, std::uint8_t first = 1) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(first + i);
  return b;
}

// Copies the bytes of a record into a vector, so that one EXPECT_EQ compares both length and
// content. The caller must know that `n` bytes are readable at `p`.
Bytes Of(const std::uint8_t* p, std::size_t n) { return Bytes(p, p + n); }

// --- virtual channel tables ------------------------------------------------------

Channel Full() {
  // Mostly extreme values, to show a wrong mask or shift: major has all ten bits set and minor
  // differs from it in the last bit, so swapping them fails. The four bytes of the frequency
  // differ, which shows a wrong byte order.
  Channel c;
  c.name = u"WXYZ-HD";
  c.major = 0x3FF;
  c.minor = 0x3FE;
  c.modulation = 0x04;
  c.frequency = 0xFEDCBA98;
  c.tsid = 0xABCD;
  c.program = 0x1234;
  c.etm = 3;
  c.access = 1;
  c.hidden = 1;
  c.pathSelect = 1;
  c.outOfBand = 1;
  c.hideGuide = 1;
  c.serviceType = 0x3F;
  c.sourceId = 0xFFFE;
  c.descriptors = atsct::ServiceLocation(0x1FFE, {{0x02, 0x31, "eng"}, {0x81, 0x34, "spa"}});
  return c;
}

// The minor number also gives the program number and the source id (minor 3 gives source 103), so
// a channel can be told by its minor number after tables are assembled.
Channel Plain(std::uint16_t minor) {
  Channel c;
  c.name = u"KAB";
  c.major = 7;
  c.minor = minor;
  c.program = minor;
  c.serviceType = 2;
  c.sourceId = static_cast<std::uint16_t>(100 + minor);
  return c;
}

// A template because terrestrial and cable channels are separate record types with mostly the same
// field names. Its ASSERTs leave only this helper, not the test that calls it.
template <typename C>
void ExpectChannel(const C& got, const Channel& want) {
  // Names shorter than seven units must be padded with zeros: "KAB" expects K, A, B and four
  // zeros. "WXYZ-HD" fills all seven units, so no terminator can be relied on.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(got.short_name[i], i < static_cast<int>(want.name.size()) ? want.name[i] : 0);
  EXPECT_EQ(got.major_channel_number, want.major);
  EXPECT_EQ(got.minor_channel_number, want.minor);
  EXPECT_EQ(got.modulation_mode, want.modulation);
  EXPECT_EQ(got.carrier_frequency, want.frequency);
  EXPECT_EQ(got.channel_TSID, want.tsid);
  EXPECT_EQ(got.program_number, want.program);
  EXPECT_EQ(got.ETM_location, want.etm);
  EXPECT_EQ(got.access_controlled, want.access);
  EXPECT_EQ(got.hidden, want.hidden);
  // Compiled for the cable type alone. For terrestrial channels the two bits set by Full() are
  // left unchecked, since that record type is not asked for them.
  if constexpr (std::is_same_v<C, AtscCableVirtualChannel>) {
    EXPECT_EQ(got.path_select, want.pathSelect);
    EXPECT_EQ(got.out_of_band, want.outOfBand);
  }
  EXPECT_EQ(got.hide_guide, want.hideGuide);
  EXPECT_EQ(got.service_type, want.serviceType);
  EXPECT_EQ(got.source_id, want.sourceId);
  // These two are ASSERTs because the comparison after them reads descriptors_length bytes through
  // the pointer. The pointer has to be non-null even when the length is 0.
  ASSERT_EQ(got.descriptors_length, want.descriptors.size());
  ASSERT_NE(got.descriptors, nullptr);
  EXPECT_EQ(Of(got.descriptors, got.descriptors_length), want.descriptors);
}

// Parses the same bytes first as a single section and then as a one-section table, and expects
// equal channels and descriptors from both.
TEST(AtscVct, TerrestrialSectionAndTableHoldEveryField) {
  std::vector<Channel> channels = {Full(), Plain(1), Plain(2)};
  // A channel without descriptors in the last place covers the zero length with a non-null
  // pointer, next to a first channel that has a long descriptor.
  channels[2].descriptors = {};
  Bytes extra = tsb::Descriptor(0xA0, atsct::Mss("eng", {"Channel"}));
  // The last three arguments are section number 0, last section number 0 and version 9.
  Bytes s = atsct::Vct(0xC8, 0x0F0E, channels, extra, 0, 0, 9);

  AtscVctSection* sec = nullptr;
  ASSERT_EQ(ParseTvctSection(s.data(), &sec), noError);
  EXPECT_EQ(sec->transport_stream_id, 0x0F0E);
  EXPECT_EQ(sec->version_number, 9);
  EXPECT_EQ(sec->current_next_indicator, 1);
  EXPECT_EQ(sec->num_channels_in_section, 3);
  // The cast must match the parser that filled the record: AtscVirtualChannel after the TVCT
  // parsers, AtscCableVirtualChannel after the CVCT ones. Nothing in this expression checks the
  // choice.
  auto* sc = static_cast<AtscVirtualChannel*>(sec->channels);
  for (int i = 0; i < 3; ++i) ExpectChannel(sc[i], channels[i]);
  EXPECT_EQ(Of(sec->additional_descriptors, sec->additional_descriptors_length), extra);

  // The table parser is given no count. It goes by the last_section_number in the sections, which
  // is 0 here, so one entry is enough.
  std::uintptr_t ptrs[1] = {reinterpret_cast<std::uintptr_t>(s.data())};
  AtscVirtualChannelTable* t = nullptr;
  ASSERT_EQ(ParseTvct(ptrs, &t), noError);
  // The table owns its copies: the section record and the bytes may go.
  FreeAtscSection(sec);
  // The buffer is zeroed and not freed, so a table that still pointed into it would show zeros in
  // the checks below.
  std::fill(s.begin(), s.end(), 0);
  EXPECT_EQ(t->transport_stream_id, 0x0F0E);
  EXPECT_EQ(t->version_number, 9);
  ASSERT_EQ(t->num_channels, 3);
  auto* tc = static_cast<AtscVirtualChannel*>(t->channels);
  for (int i = 0; i < 3; ++i) ExpectChannel(tc[i], channels[i]);
  // A literal tag value, as a check that does not depend on the builder's bytes being compared
  // with themselves.
  EXPECT_EQ(tc[0].descriptors[0], 0xA1);
  EXPECT_EQ(Of(t->additional_descriptors, t->additional_descriptors_length), extra);
  FreeAtscTable(t);
}

TEST(AtscVct, CableChannelReadsPathSelectAndOutOfBand) {
  // The two low bits of the counter run through the four combinations: 2, for example, gives
  // path_select 0 and out_of_band 1.
  for (int bits = 0; bits < 4; ++bits) {
    Channel c = Full();
    c.pathSelect = bits & 1;
    c.outOfBand = (bits >> 1) & 1;
    // Cleared, unlike in Full(), so that a parser which takes one flag for another cannot pass
    // with all of them set.
    c.hideGuide = 0;
    Bytes s = atsct::Vct(0xC9, 1, {c}, Seq(5));
    AtscVctSection* sec = nullptr;
    ASSERT_EQ(ParseCvctSection(s.data(), &sec), noError);
    ExpectChannel(static_cast<AtscCableVirtualChannel*>(sec->channels)[0], c);
    EXPECT_EQ(sec->additional_descriptors_length, 5);
    FreeAtscSection(sec);
  }
}

TEST(AtscVct, SectionsAreAssembledInOrder) {
  // The two sections differ in stream id (5 and 6) and in additional descriptors on purpose. The
  // table has to take both from section 0, while the channels of both sections are joined.
  Bytes s0 = atsct::Vct(0xC8, 5, {Plain(1), Plain(2)}, Seq(3, 0x10), 0, 1);
  Bytes s1 = atsct::Vct(0xC8, 6, {Plain(3), Plain(4), Plain(5)}, Seq(4, 0x20), 1, 1);
  std::uintptr_t ptrs[2] = {reinterpret_cast<std::uintptr_t>(s0.data()), reinterpret_cast<std::uintptr_t>(s1.data())};
  AtscVirtualChannelTable* t = nullptr;
  ASSERT_EQ(ParseTvct(ptrs, &t), noError);
  EXPECT_EQ(t->transport_stream_id, 5);  // from section 0
  ASSERT_EQ(t->num_channels, 5);
  auto* c = static_cast<AtscVirtualChannel*>(t->channels);
  // Two channels from the first section and three from the second must come out as minor numbers 1
  // to 5, which proves both the order and the offset at which the second group is stored.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(c[i].minor_channel_number, i + 1);
  EXPECT_EQ(Of(t->additional_descriptors, t->additional_descriptors_length), Seq(3, 0x10));
  FreeAtscTable(t);

  // The cable table goes through the same steps with its own parser. `t` can be used again because
  // the first table was freed just before.
  Bytes cable = atsct::Vct(0xC9, 5, {Plain(1)});
  std::uintptr_t cablePtrs[1] = {reinterpret_cast<std::uintptr_t>(cable.data())};
  ASSERT_EQ(ParseCvct(cablePtrs, &t), noError);
  EXPECT_EQ(static_cast<AtscCableVirtualChannel*>(t->channels)[0].minor_channel_number, 1);
  FreeAtscTable(t);
}

TEST(AtscVct, LastSectionNumber255ReadsAll256Entries) {
  // Sections 0 to 254 carry no channels and only the last has one, so the table is right only if
  // the loop reaches entry 255. An 8-bit loop counter could not pass that value to end the loop.
  std::vector<Bytes> sections;
  for (int i = 0; i < 256; ++i)
    sections.push_back(atsct::Vct(0xC8, 1, i == 255 ? std::vector<Channel>{Plain(9)} : std::vector<Channel>{}, {},
                                  static_cast<std::uint8_t>(i), 255));
  auto ptrs = Pointers(sections);
  AtscVirtualChannelTable* t = nullptr;
  ASSERT_EQ(ParseTvct(ptrs.data(), &t), noError);
  ASSERT_EQ(t->num_channels, 1);
  EXPECT_EQ(static_cast<AtscVirtualChannel*>(t->channels)[0].minor_channel_number, 9);
  FreeAtscTable(t);
  // A gap in the middle of the array must fail the whole table, even though the other 255 sections
  // are good.
  ptrs[200] = 0;
  // The pointer starts at a value that is neither null nor real, so the null expected below can
  // only have been written by the parser.
  t = reinterpret_cast<AtscVirtualChannelTable*>(1);
  EXPECT_EQ(ParseTvct(ptrs.data(), &t), illegalOperationError);
  EXPECT_EQ(t, nullptr);
}

TEST(AtscVct, BadTablesFailAsAWhole) {
  // Says that last_section_number is 1, so this section alone is an incomplete table. The cases
  // below use it both alone and as a valid first half.
  Bytes good = atsct::Vct(0xC8, 1, {Plain(1)}, {}, 0, 1);
  // The last four arguments are section 1 of last section 1, version 1 and protocol_version 1.
  // Only the protocol makes it unacceptable.
  Bytes badProtocol = atsct::Vct(0xC8, 1, {Plain(2)}, {}, 1, 1, 1, 1);
  Bytes cvct = atsct::Vct(0xC9, 1, {Plain(2)}, {}, 1, 1);
  // A section_length of 6 covers bytes 3 to 8, which end with protocol_version. The channel count
  // would be byte 9.
  Bytes tooShort = atsct::WithLength(atsct::Vct(0xC8, 1, {}, {}, 1, 1), 6);  // no num_channels byte
  // 20 sections of one channel with 900 descriptor bytes: more than the
  // table's 16384 bytes of record data.
  std::vector<Bytes> heavy;
  // 20 times 900 is 18000 descriptor bytes, over the 16384 of the table, while each section stays
  // under its own length limit. The error therefore comes from the sum and not from one section.
  for (int i = 0; i < 20; ++i) {
    Channel c = Plain(1);
    c.descriptors = Seq(900);
    heavy.push_back(atsct::Vct(0xC8, 1, {c}, {}, static_cast<std::uint8_t>(i), 19));
  }
  // Where two sections are given, the first is valid by itself, so the expected error has to come
  // from the second and must still undo the records made from the first.
  struct Case {
    const char* name;
    std::vector<Bytes> sections;
    ErrCode want;
  } cases[] = {
      {"section 1 missing", {good}, illegalOperationError},
      {"section 0 missing", {Bytes{}, good}, illegalOperationError},
      {"protocol_version 1 in section 1", {good, badProtocol}, protocolVersionUnsupportedError},
      {"a CVCT section in a TVCT", {good, cvct}, badFormatError},
      {"section too short for its count", {good, tooShort}, badFormatError},
      {"more than the record limit", heavy, outOfCPUMemoryError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Padded to 20 entries because a lone section with last_section_number 1 makes the parser look
    // at entry 1, which must be a readable 0.
    auto ptrs = Pointers(c.sections, 20);
    AtscVirtualChannelTable* t = reinterpret_cast<AtscVirtualChannelTable*>(1);
    EXPECT_EQ(ParseTvct(ptrs.data(), &t), c.want);
    // The output pointer is null exactly when an error is returned. A caller may therefore free
    // whatever non-null table it gets.
    EXPECT_EQ(t == nullptr, c.want != noError);
    if (t != nullptr) FreeAtscTable(t);
  }
}

TEST(AtscVct, MoreChannelsThanTheCountHoldsAreRefused) {
  // 256 channels in all cannot be told in the 8-bit num_channels.
  std::vector<Bytes> sections;
  // 16 sections of 16 channels make 256, which would wrap to 0 in eight bits. Each section is
  // within its own limits, so the failure belongs to the total.
  for (int i = 0; i < 16; ++i)
    sections.push_back(atsct::Vct(0xC8, 1, std::vector<Channel>(16, Channel{}), {}, static_cast<std::uint8_t>(i), 15));
  auto ptrs = Pointers(sections);
  AtscVirtualChannelTable* t = nullptr;
  EXPECT_EQ(ParseTvct(ptrs.data(), &t), rangeError);
  EXPECT_EQ(t, nullptr);
}

TEST(AtscVct, SectionLengthLimitAndWarnings) {
  // 13 is the section_length of a channel table with no channels and no additional descriptors: 5
  // header bytes, protocol_version, the count, 2 bytes of descriptor length and 4 of CRC. Filling
  // up to 1021 gives the longest section allowed.
  Bytes s = atsct::Vct(0xC8, 1, {}, Seq(1021 - 13));
  ASSERT_EQ(s.size(), 3u + 1021);
  AtscVctSection* sec = nullptr;
  EXPECT_EQ(ParseTvctSection(s.data(), &sec), noError);
  FreeAtscSection(sec);
  // One byte over the limit. The refusal must also print the length it found.
  Bytes over = atsct::Vct(0xC8, 1, {}, Seq(1022 - 13));
  EXPECT_EQ(Printed([&] { EXPECT_EQ(ParseTvctSection(over.data(), &sec), badFormatError); }),
            "TVCT: section_length=1022\n");
  // `sec` still held the address freed above, so this also shows that the parser clears the
  // pointer on failure.
  EXPECT_EQ(sec, nullptr);
  Bytes plain = atsct::Vct(0xC9, 1, {});
  // The mask clears the top two bits of byte 1 and keeps the length bits below them. The CRC is
  // not rebuilt after the change, and noError is still expected.
  plain[1] &= 0x3F;  // neither indicator set: warnings only
  EXPECT_EQ(Printed([&] { EXPECT_EQ(ParseCvctSection(plain.data(), &sec), noError); }),
            "CVCT: section_syntax_indicator not set\nCVCT: private_indicator not set\n");
  FreeAtscSection(sec);
}

// --- STT and MGT --------------------------------------------------------------------

Bytes Stt(std::uint32_t time, const Bytes& descriptors, std::uint8_t version = 0) {
  // The fixed fields take 32 + 8 + 1 + 2 + 5 + 8 = 56 bits, or 7 bytes. No descriptor length
  // follows: the descriptors run up to the CRC, so their size comes from section_length.
  Bits b;
  b.Put(time, 32).Put(18, 8).Put(1, 1).Reserved(2).Put(31, 5).Put(23, 8).Bytes(descriptors);
  return atsct::Psip(0xCD, 0, b.bytes(), version);
}

// Covers a section with descriptors, one without and one that is a byte too short, since the
// parser must derive the descriptor length by subtraction.
TEST(AtscStt, FieldsAndDescriptorsByTheSectionLength) {
  Bytes d = tsb::Descriptor(0x80, Seq(6));
  Bytes s = Stt(0xA1B2C3D4, d);
  AtscSystemTimeTable* t = nullptr;
  ASSERT_EQ(ParseSttSection(s.data(), &t), noError);
  EXPECT_EQ(t->system_time, 0xA1B2C3D4u);
  EXPECT_EQ(t->GPS_UTC_offset, 18);
  EXPECT_EQ(t->DS_status, 1);
  EXPECT_EQ(t->DS_day_of_month, 31);
  EXPECT_EQ(t->DS_hour, 23);
  EXPECT_EQ(Of(t->descriptors, t->descriptors_length), d);
  FreeAtscSection(t);

  // With no descriptors section_length is 17: 5 header bytes, protocol_version, 7 fixed bytes and
  // 4 of CRC. The version of 1 draws a warning but does not stop the parse.
  Bytes bare = Stt(1, {}, 1);
  ASSERT_EQ(bare.size(), 3u + 17);
  EXPECT_EQ(Printed([&] { ASSERT_EQ(ParseSttSection(bare.data(), &t), noError); }), "STT: version_number != 0\n");
  EXPECT_EQ(t->descriptors_length, 0);
  // No descriptors gives a length of 0 but not a null pointer.
  EXPECT_NE(t->descriptors, nullptr);
  FreeAtscSection(t);

  // One byte short of the fixed fields: malformed.
  Bytes shortSection = atsct::WithLength(Stt(1, {}), 16);
  EXPECT_EQ(ParseSttSection(shortSection.data(), &t), badFormatError);
  EXPECT_EQ(t, nullptr);
}

struct MgtEntry {
  // The PID is kept in 16 bits here, though the field has 13, so that a test can also set the
  // three bits above it.
  std::uint16_t type, pid;
  std::uint8_t version;
  std::uint32_t bytes;
  Bytes descriptors;
};

Bytes Mgt(const std::vector<MgtEntry>& entries, const Bytes& descriptors, std::uint8_t version = 3) {
  Bits b;
  // The entry count is 16 bits wide, and each entry carries its own 12-bit descriptor length, so a
  // wrong length in one entry would shift the ones after it.
  b.Put(entries.size(), 16);
  for (const MgtEntry& e : entries)
    b.Put(e.type, 16).Put(e.pid, 16).Reserved(3).Put(e.version, 5).Put(e.bytes, 32).Reserved(4)
        .Put(e.descriptors.size(), 12).Bytes(e.descriptors);
  b.Reserved(4).Put(descriptors.size(), 12).Bytes(descriptors);
  return atsct::Psip(0xC7, 0, b.bytes(), version);
}

TEST(AtscMgt, EntriesKeepThirteenBitPids) {
  // The second entry fills version, PID and byte count with ones, and its three descriptor bytes
  // stand right before the table's own descriptor length.
  Bytes s = Mgt({{0x0000, 0x1FFB, 4, 1234, {}}, {0x0100, 0xFFFF, 31, 0xFFFFFFFF, Seq(3)}}, Seq(2, 9));
  AtscMasterGuideTable* t = nullptr;
  ASSERT_EQ(ParseMgtSection(s.data(), &t), noError);
  EXPECT_EQ(t->version_number, 3);
  ASSERT_EQ(t->tables_defined, 2);
  EXPECT_EQ(t->tables[0].table_type, 0u);
  EXPECT_EQ(t->tables[0].table_type_PID, 0x1FFB);
  EXPECT_EQ(t->tables[0].table_type_version_number, 4);
  EXPECT_EQ(t->tables[0].number_bytes, 1234u);
  EXPECT_EQ(t->tables[0].table_type_descriptors_length, 0);
  EXPECT_EQ(t->tables[1].table_type, 0x100u);
  // 0xFFFF was written, and the parser must drop the three bits above the PID: 0xFFFF & 0x1FFF is
  // 0x1FFF.
  EXPECT_EQ(t->tables[1].table_type_PID, 0x1FFF);
  EXPECT_EQ(t->tables[1].table_type_version_number, 31);
  EXPECT_EQ(t->tables[1].number_bytes, 0xFFFFFFFFu);
  EXPECT_EQ(Of(t->tables[1].table_type_descriptors, 3), Seq(3));
  EXPECT_EQ(Of(t->descriptors, t->descriptors_length), Seq(2, 9));
  FreeAtscSection(t);

  // With no entries the table's descriptors follow the count directly and must still be found.
  Bytes empty = Mgt({}, Seq(4));
  ASSERT_EQ(ParseMgtSection(empty.data(), &t), noError);
  EXPECT_EQ(t->tables_defined, 0);
  EXPECT_EQ(t->descriptors_length, 4);
  FreeAtscSection(t);
}

TEST(AtscMgt, SectionLengthLimit) {
  for (std::uint32_t length : {4093u, 4094u}) {
    // 14 is the section_length without entries and descriptors: 5 header bytes, protocol_version,
    // 2 of count, 2 of descriptor length and 4 of CRC. The filler brings it to 4093, the longest
    // accepted, and then to one more.
    Bytes s = Mgt({}, Seq(length - 14));
    ASSERT_EQ(s.size(), 3 + length);
    AtscMasterGuideTable* t = nullptr;
    EXPECT_EQ(ParseMgtSection(s.data(), &t), length < 4094 ? noError : badFormatError) << length;
    if (t != nullptr) FreeAtscSection(t);
  }
}

// --- EIT and ETT --------------------------------------------------------------------

Event Ev(std::uint16_t id) {
  // Start time and title are derived from the id, so an event stored in the wrong place fails on
  // several fields. The length, 0xFFFFF, has all 20 bits set.
  Event e;
  e.id = id;
  e.start = 0x40000000u + id;
  e.etm = 2;
  e.length = 0xFFFFF;
  e.title = atsct::Mss("eng", {"News " + std::to_string(id)});
  e.descriptors = tsb::Descriptor(0x87, Seq(4));
  return e;
}

// Text and descriptors are compared by the lengths in the record, so a wrong length fails as well
// as wrong bytes.
void ExpectEvent(const AtscEvent& got, const Event& want) {
  EXPECT_EQ(got.event_id, want.id);
  EXPECT_EQ(got.start_time, want.start);
  EXPECT_EQ(got.ETM_location, want.etm);
  EXPECT_EQ(got.length_in_seconds, want.length);
  EXPECT_EQ(Of(got.title_text, got.title_length), want.title);
  EXPECT_EQ(Of(got.descriptors, got.descriptors_length), want.descriptors);
}

TEST(AtscEit, SectionHoldsEveryEventField) {
  // 0x3FFF sets all 14 bits of the event id, next to the two reserved bits above it.
  Event big = Ev(0x3FFF);
  // Section 2 of a last section 3, version 17. Parsed as a single section it is accepted without
  // its neighbours, which only the table parser asks for.
  Bytes s = atsct::Eit(0xBEEF, {Ev(1), big}, 2, 3, 17);
  AtscEitSection* sec = nullptr;
  ASSERT_EQ(ParseEitSection(s.data(), &sec), noError);
  EXPECT_EQ(sec->source_id, 0xBEEF);
  EXPECT_EQ(sec->version_number, 17);
  EXPECT_EQ(sec->section_number, 2);
  EXPECT_EQ(sec->last_section_number, 3);
  ASSERT_EQ(sec->num_events_in_section, 2);
  ExpectEvent(sec->events[0], Ev(1));
  ExpectEvent(sec->events[1], big);
  FreeAtscSection(sec);

  Bytes none = atsct::Eit(1, {});
  none[5] &= 0xFE;  // current_next_indicator 0
  // The CRC is rebuilt after the flag is changed, so the warning about the flag is the one thing
  // that sets this section apart.
  tsb::FixCrc(&none);
  EXPECT_EQ(Printed([&] { ASSERT_EQ(ParseEitSection(none.data(), &sec), noError); }),
            "EIT: current_next_indicator != 1\n");
  EXPECT_EQ(sec->num_events_in_section, 0);
  EXPECT_NE(sec->events, nullptr);
  FreeAtscSection(sec);
}

TEST(AtscEit, TableAssemblesAllSections) {
  // The middle section has no events and must not end the assembly. The last one differs in source
  // id and version, to show which section the table takes them from.
  std::vector<Bytes> sections = {atsct::Eit(10, {Ev(1), Ev(2)}, 0, 2, 4), atsct::Eit(10, {}, 1, 2, 4),
                                 atsct::Eit(11, {Ev(3), Ev(4), Ev(5), Ev(6), Ev(7)}, 2, 2, 5)};
  auto ptrs = Pointers(sections);
  AtscEventInformationTable* t = nullptr;
  ASSERT_EQ(ParseEit(ptrs.data(), &t), noError);
  // The event table takes its header values from the last section, unlike the channel table, whose
  // transport_stream_id comes from section 0.
  EXPECT_EQ(t->source_id, 11);  // of the last section
  EXPECT_EQ(t->version_number, 5);
  ASSERT_EQ(t->num_events, 7);
  for (int i = 0; i < 7; ++i) ExpectEvent(t->events[i], Ev(static_cast<std::uint16_t>(i + 1)));
  FreeAtscTable(t);

  // Entry 1 is the section without events, yet leaving it out is an error: an empty section and a
  // missing one are not the same.
  ptrs[1] = 0;
  t = reinterpret_cast<AtscEventInformationTable*>(1);
  EXPECT_EQ(ParseEit(ptrs.data(), &t), illegalOperationError);
  EXPECT_EQ(t, nullptr);

  // The first section is good and its event may already be stored when the second one is refused,
  // so the failure has to release that too.
  std::vector<Bytes> badProtocol = {atsct::Eit(10, {Ev(1)}, 0, 1), atsct::Eit(10, {Ev(2)}, 1, 1, 1, 1)};
  ptrs = Pointers(badProtocol);
  EXPECT_EQ(ParseEit(ptrs.data(), &t), protocolVersionUnsupportedError);
  EXPECT_EQ(t, nullptr);

  // 256 events in all cannot be told in the 8-bit num_events.
  std::vector<Event> bare(128);
  // Each section's 128 events fit its own count. Together they make 256, one more than eight bits
  // can tell.
  std::vector<Bytes> many = {atsct::Eit(1, bare, 0, 1), atsct::Eit(1, bare, 1, 1)};
  ptrs = Pointers(many);
  EXPECT_EQ(ParseEit(ptrs.data(), &t), rangeError);
  EXPECT_EQ(t, nullptr);
  // 128 + 127 = 255 events, the largest total that is still accepted.
  many[1] = atsct::Eit(1, std::vector<Event>(127), 1, 1);
  // The pointers are taken again because assigning to many[1] replaced its buffer, and the old
  // entry may point to freed memory.
  ptrs = Pointers(many);
  ASSERT_EQ(ParseEit(ptrs.data(), &t), noError);
  EXPECT_EQ(t->num_events, 255);
  FreeAtscTable(t);

  std::vector<Bytes> all;
  // Only the last of 256 sections has an event, so this checks the end of the section loop in the
  // event parser as the channel test does in its own.
  for (int i = 0; i < 256; ++i)
    all.push_back(atsct::Eit(1, i == 255 ? std::vector<Event>{Ev(9)} : std::vector<Event>{},
                             static_cast<std::uint8_t>(i), 255));
  ptrs = Pointers(all);
  ASSERT_EQ(ParseEit(ptrs.data(), &t), noError);
  ASSERT_EQ(t->num_events, 1);
  EXPECT_EQ(t->events[0].event_id, 9);
  FreeAtscTable(t);
}

Bytes Ett(std::uint32_t etmId, const Bytes& message) {
  // The message has no length field of its own. It takes what is left between the 4-byte id and
  // the CRC.
  Bits b;
  b.Put(etmId, 32).Bytes(message);
  return atsct::Psip(0xCC, 0x1234, b.bytes(), 6);
}

TEST(AtscEtt, MessageIsTheBytesBeforeTheCrc) {
  Bytes msg = atsct::Mss("fra", {"Bonjour", "tout le monde"});
  Bytes s = Ett(0x01020304, msg);
  AtscEttSection* t = nullptr;
  ASSERT_EQ(ParseEttSection(s.data(), &t), noError);
  EXPECT_EQ(t->version_number, 6);
  EXPECT_EQ(t->ETM_id, 0x01020304u);
  EXPECT_EQ(Of(t->extended_text_message, t->extended_text_message_length), msg);
  FreeAtscSection(t);

  Bytes empty = Ett(5, {});
  // 14 is 5 header bytes, protocol_version, 4 of ETM_id and 4 of CRC. This is the shortest valid
  // section and holds an empty message.
  ASSERT_EQ(empty.size(), 3u + 14);
  ASSERT_EQ(ParseEttSection(empty.data(), &t), noError);
  EXPECT_EQ(t->extended_text_message_length, 0);
  FreeAtscSection(t);

  // One byte less than the fixed fields need, so the message length would come out as -1. It must
  // be refused before that length is used.
  Bytes shortSection = atsct::WithLength(Ett(5, {}), 13);
  EXPECT_EQ(ParseEttSection(shortSection.data(), &t), badFormatError);
  EXPECT_EQ(t, nullptr);
  for (std::uint32_t length : {4093u, 4094u}) {
    Bytes big = Ett(1, Seq(length - 14));
    EXPECT_EQ(ParseEttSection(big.data(), &t), length < 4094 ? noError : badFormatError);
    // `t` is null after the refused length, so only the accepted section is freed.
    if (t != nullptr) FreeAtscSection(t);
  }
}

// --- RRT, DCCT, DCCSCT ----------------------------------------------------------------

struct Dim {
  std::string name;
  bool graduated;
  // Pairs of abbreviated and full text. The count goes into 4 bits, so a dimension can hold at
  // most 15 values.
  std::vector<std::pair<std::string, std::string>> values;
};

Bytes Rrt(std::uint8_t region, const std::string& name, const std::vector<Dim>& dims, const Bytes& descriptors,
          std::uint8_t protocol = 0) {
  Bits b;
  Bytes nameBytes = atsct::Mss("eng", {name});
  // Text lengths are single bytes and count the encoded text, not the letters of the name, so an
  // encoded name must stay within 255 bytes.
  b.Put(nameBytes.size(), 8).Bytes(nameBytes).Put(dims.size(), 8);
  for (const Dim& d : dims) {
    Bytes dn = atsct::Mss("eng", {d.name});
    b.Put(dn.size(), 8).Bytes(dn).Reserved(3).Put(d.graduated, 1).Put(d.values.size(), 4);
    for (const auto& [abbrev, full] : d.values) {
      Bytes a = atsct::Mss("eng", {abbrev}), f = atsct::Mss("eng", {full});
      b.Put(a.size(), 8).Bytes(a).Put(f.size(), 8).Bytes(f);
    }
  }
  b.Reserved(6).Put(descriptors.size(), 10).Bytes(descriptors);
  // The region is the low byte of the table id extension under a high byte of 0xFF: region 1 is
  // sent as 0xFF01 and must be read back as 1.
  return atsct::Psip(0xCA, static_cast<std::uint16_t>(0xFF00 | region), b.bytes(), 2, 0, 0, protocol);
}

TEST(AtscRrt, DimensionsAndValues) {
  // The second dimension has no values and comes last, so the parser must step over an empty list
  // and then find the descriptors at the right place.
  std::vector<Dim> dims = {{"MPAA", true, {{"G", "General"}, {"R", "Restricted"}}}, {"Empty", false, {}}};
  Bytes s = Rrt(1, "US", dims, Seq(3));
  AtscRatingRegionTable* t = nullptr;
  ASSERT_EQ(ParseRrtSection(s.data(), &t), noError);
  EXPECT_EQ(t->rating_region, 1u);
  EXPECT_EQ(t->version_number, 2);
  EXPECT_EQ(Of(t->rating_region_name_text, t->rating_region_name_length), atsct::Mss("eng", {"US"}));
  ASSERT_EQ(t->dimensions_defined, 2);
  const RatingDimension& d0 = t->dimensions[0];
  EXPECT_EQ(Of(d0.dimension_name_text, d0.dimension_name_length), atsct::Mss("eng", {"MPAA"}));
  EXPECT_EQ(d0.graduated_scale, 1);
  ASSERT_EQ(d0.values_defined, 2);
  EXPECT_EQ(Of(d0.values[1].abbrev_rating_value_text, d0.values[1].abbrev_rating_value_length),
            atsct::Mss("eng", {"R"}));
  EXPECT_EQ(Of(d0.values[1].rating_value_text, d0.values[1].rating_value_length), atsct::Mss("eng", {"Restricted"}));
  EXPECT_EQ(t->dimensions[1].graduated_scale, 0);
  EXPECT_EQ(t->dimensions[1].values_defined, 0);
  // A dimension without values still gets a non-null array pointer.
  EXPECT_NE(t->dimensions[1].values, nullptr);
  EXPECT_EQ(Of(t->descriptors, t->descriptors_length), Seq(3));
  FreeAtscSection(t);

  Bytes none = Rrt(2, "X", {}, Seq(2));
  ASSERT_EQ(ParseRrtSection(none.data(), &t), noError);
  EXPECT_EQ(t->dimensions_defined, 0);
  EXPECT_EQ(t->descriptors_length, 2);
  FreeAtscSection(t);
}

TEST(AtscRrt, SectionLengthLimit) {
  // The size of an empty table is measured and not written as a number, since it includes the
  // encoded empty name. Taking off the 3 bytes before the counted part gives its section_length.
  Bytes base = Rrt(1, "", {}, {});
  for (std::uint32_t length : {1021u, 1022u}) {
    // Descriptor bytes fill the rest, so section_length is exactly the wanted 1021 or 1022.
    Bytes s = Rrt(1, "", {}, Seq(length - (base.size() - 3)));
    ASSERT_EQ(s.size(), 3 + length);
    AtscRatingRegionTable* t = nullptr;
    std::string out = Printed([&] { EXPECT_EQ(ParseRrtSection(s.data(), &t), length < 1022 ? noError : badFormatError); });
    EXPECT_EQ(out, length < 1022 ? "" : "RRT: section_length=1022\n");
    if (t != nullptr) FreeAtscSection(t);
  }
}

Bytes DcctBody(const Bytes& additional) {
  Bits b;
  b.Put(2, 8);  // two tests
  // Test 1: one term.
  b.Put(1, 1).Reserved(3).Put(0x3FF, 10).Put(5, 10).Reserved(4).Put(6, 10).Put(0x3FE, 10);
  // Start time, end time and the number of terms of the first test.
  b.Put(0x11111111, 32).Put(0x22222222, 32).Put(1, 8);
  // The term: selection type 7, a 64-bit selection id written as two halves of 32 bits, then a
  // 10-bit length and two descriptor bytes.
  b.Put(0x07, 8).Put(1, 32).Put(2, 32).Reserved(6).Put(2, 10).Bytes(Seq(2, 0x50));
  // These descriptors belong to the test and follow its terms, so a term read with the wrong
  // length would spoil them.
  b.Reserved(6).Put(1, 10).Bytes({0x77});
  // Test 2: no terms, no descriptors.
  b.Put(0, 1).Reserved(3).Put(1, 10).Put(2, 10).Reserved(4).Put(3, 10).Put(4, 10);
  // Both times, the term count and the descriptor length are 0, so the table's additional
  // descriptors come directly after this test.
  b.Put(0, 32).Put(0, 32).Put(0, 8).Reserved(6).Put(0, 10);
  b.Reserved(6).Put(additional.size(), 10).Bytes(additional);
  return b.bytes();
}

TEST(AtscDcct, TestsTermsAndDescriptors) {
  // 300 is 0x12C and needs more than eight bits. A parser that used only the low byte of the
  // length would report 44.
  Bytes additional = Seq(300);
  Bytes s = atsct::Psip(0xD3, 0x0142, DcctBody(additional), 7);
  AtscDccTable* t = nullptr;
  // The extension 0x0142 splits into subtype 1 and id 0x42. A subtype other than 0 is reported but
  // does not stop the parse. The text is matched exactly, with its leading space and no line end.
  EXPECT_EQ(Printed([&] { ASSERT_EQ(ParseDcctSection(s.data(), &t), noError); }), " DCCT: dcc_subtype was not 0x00");
  EXPECT_EQ(t->dcc_subtype, 1);
  EXPECT_EQ(t->dcc_id, 0x42);
  EXPECT_EQ(t->version_number, 7);
  EXPECT_EQ(t->protocol_version, 0);
  ASSERT_EQ(t->dcc_test_count, 2);
  const DccTest& a = t->tests[0];
  EXPECT_EQ(a.dcc_context, 1);
  EXPECT_EQ(a.dcc_from_major_channel_number, 0x3FF);
  EXPECT_EQ(a.dcc_from_minor_channel_number, 5);
  EXPECT_EQ(a.dcc_to_major_channel_number, 6);
  EXPECT_EQ(a.dcc_to_minor_channel_number, 0x3FE);
  EXPECT_EQ(a.dcc_start_time, 0x11111111u);
  EXPECT_EQ(a.dcc_end_time, 0x22222222u);
  ASSERT_EQ(a.dcc_term_count, 1);
  EXPECT_EQ(a.terms[0].dcc_selection_type, 7);
  // The halves 1 and 2 must join with the first one on top. Swapped, they would give
  // 0x0000000200000001.
  EXPECT_EQ(a.terms[0].dcc_selection_id, 0x0000000100000002ull);
  EXPECT_EQ(Of(a.terms[0].dcc_term_descriptors, a.terms[0].dcc_term_descriptors_length), Seq(2, 0x50));
  EXPECT_EQ(Of(a.dcc_test_descriptors, a.dcc_test_descriptors_length), Bytes{0x77});
  EXPECT_EQ(t->tests[1].dcc_context, 0);
  EXPECT_EQ(t->tests[1].dcc_to_minor_channel_number, 4);
  EXPECT_EQ(t->tests[1].dcc_term_count, 0);
  EXPECT_EQ(t->dcc_additional_descriptors_length, 300);
  EXPECT_EQ(Of(t->dcc_additional_descriptors, 300), additional);
  FreeAtscSection(t);
}

struct Update {
  // The type decides how `data` is laid out: one code byte and text for types 1 and 2, three code
  // bytes and text for type 3.
  std::uint8_t type;
  Bytes data;
  Bytes descriptors;
};

Bytes Dccsct(std::uint16_t type, const std::vector<Update>& updates, const Bytes& additional) {
  Bits b;
  // Each update carries an 8-bit length for its data, which lets a parser step over a type it does
  // not read.
  b.Put(updates.size(), 8);
  for (const Update& u : updates)
    b.Put(u.type, 8).Put(u.data.size(), 8).Bytes(u.data).Reserved(6).Put(u.descriptors.size(), 10).Bytes(u.descriptors);
  b.Reserved(6).Put(additional.size(), 10).Bytes(additional);
  return atsct::Psip(0xD4, type, b.bytes(), 3);
}

TEST(AtscDccsct, UpdatesByType) {
  Bytes county = {0x2A, 0xFD, 0x23, 'X', 'Y'};  // state 0x2A, 6 reserved, county 0x123, text XY
  std::vector<Update> updates = {
      {1, {0x05, 'G', 'e', 'n'}, Seq(2)},
      {2, {0x11, 'S', 'T'}, {}},
      {3, county, {0xAB}},
      {0, Seq(5), Seq(1, 0x60)},
      {7, Seq(5), Seq(2, 0x70)},
      {3, {0x01, 0xFC, 0x02}, {}},  // no room for text
  };
  // The whole 16-bit extension is the dccsct_type here, not two separate bytes as in the DCCT.
  Bytes s = Dccsct(0x0100, updates, Seq(300));
  AtscDccSelectionCodeTable* t = nullptr;
  std::string out = Printed([&] { ASSERT_EQ(ParseDccsctSection(s.data(), &t), noError); });
  // The type warning comes first, then one message for update type 0 and one for type 7. Neither
  // stops the parse, and the later type 3 update must still be read.
  EXPECT_EQ(out, " DCCSCT: dccsct_type was not 0x0000 DCCSCT : Reserved Update Type \n DCCSCT : Unsupported UpdateType");
  EXPECT_EQ(t->dccsct_type, 0x0100);
  EXPECT_EQ(t->version_number, 3);
  ASSERT_EQ(t->updates_defined, updates.size());
  const DccsctUpdate* u = t->updates;
  EXPECT_EQ(u[0].genre_category_code, 5);
  // The record is not asked for a text length. It is the data length less the code: 4 - 1 = 3
  // bytes here, 3 - 1 = 2 for the state and 5 - 3 = 2 for the county.
  EXPECT_EQ(Of(u[0].genre_category_name_text, 3), (Bytes{'G', 'e', 'n'}));
  EXPECT_EQ(Of(u[0].dccsct_descriptors, u[0].dccsct_descriptors_length), Seq(2));
  EXPECT_EQ(u[1].dcc_state_location_code, 0x11);
  EXPECT_EQ(Of(u[1].dcc_state_location_code_text, 2), (Bytes{'S', 'T'}));
  // Fields that belong to another update type stay null, so a reader has to go by the type.
  EXPECT_EQ(u[1].genre_category_name_text, nullptr);
  EXPECT_EQ(u[2].state_code, 0x2A);
  EXPECT_EQ(u[2].dcc_county_location_code, 0x123);
  EXPECT_EQ(Of(u[2].dcc_county_location_code_text, 2), (Bytes{'X', 'Y'}));
  EXPECT_EQ(Of(u[2].dccsct_descriptors, u[2].dccsct_descriptors_length), Bytes{0xAB});
  // The skipped data of types 0 and 7 leaves the descriptors in place.
  EXPECT_EQ(Of(u[3].dccsct_descriptors, u[3].dccsct_descriptors_length), Seq(1, 0x60));
  EXPECT_EQ(u[3].update_data_length, 5);
  EXPECT_EQ(Of(u[4].dccsct_descriptors, u[4].dccsct_descriptors_length), Seq(2, 0x70));
  EXPECT_NE(u[5].dcc_county_location_code_text, nullptr);
  // The low two bits of 0xFC are 0, so the code is just the last byte, 2. The three data bytes are
  // used up by the codes and leave an empty text.
  EXPECT_EQ(u[5].dcc_county_location_code, 2);
  EXPECT_EQ(t->dccsct_additional_descriptors_length, 300);
  EXPECT_EQ(Of(t->dccsct_additional_descriptors, 300), Seq(300));
  FreeAtscSection(t);
}

// --- EAS ---------------------------------------------------------------------------

struct EasParts {
  Bytes eventCode = {'E', 'A', 'N'};
  Bytes nature = atsct::Mss("eng", {"Test"});
  // A test sets this to announce a length that does not match the alert bytes, which the parser
  // must then catch. Because 0xFFFF has its own meaning here, that length itself cannot be sent.
  std::uint16_t alertLength = 0xFFFF;  // 0xFFFF: the size of alert
  Bytes alert = atsct::Mss("eng", {"This is a test"});
};

Bytes Eas(const EasParts& e, std::uint16_t extension = 0) {
  Bits b;
  // The originator is three letters packed into 24 bits, while the event code has a length byte
  // and is kept as bytes.
  b.Put(0xABCD, 16).Put(atsct::Lang("PEP"), 24).Put(e.eventCode.size(), 8).Bytes(e.eventCode);
  b.Put(e.nature.size(), 8).Bytes(e.nature).Put(120, 8).Put(0x12345678, 32).Put(90, 16);
  b.Reserved(12).Put(0xF, 4).Put(0x4321, 16).Reserved(6).Put(0x3FF, 10).Reserved(6).Put(2, 10).Put(0x5555, 16);
  // The length on the wire and the bytes after it are set separately, so the two can disagree.
  b.Put(e.alertLength == 0xFFFF ? e.alert.size() : e.alertLength, 16).Bytes(e.alert);
  // Two locations of 24 bits each: state 8, subdivision 4, reserved 2 and county 10.
  b.Put(2, 8).Put(0x11, 8).Put(0xF, 4).Reserved(2).Put(0x3FF, 10).Put(0x22, 8).Put(1, 4).Reserved(2).Put(5, 10);
  // Two exceptions, one in each form. Both take 40 bits: 1 + 7 + 6 + 10 + 6 + 10 for a channel
  // number, and 1 + 7 + 16 + 16 for a source id.
  b.Put(2, 8);
  b.Put(1, 1).Reserved(7).Reserved(6).Put(0x3FE, 10).Reserved(6).Put(7, 10);
  b.Put(0, 1).Reserved(7).Reserved(16).Put(0xBEEF, 16);
  b.Reserved(6).Put(3, 10).Bytes(Seq(3));
  return atsct::Psip(0xD8, extension, b.bytes(), 9);
}

TEST(AtscEas, EveryField) {
  EasParts parts;
  Bytes s = Eas(parts);
  AtscEasSection* t = nullptr;
  EXPECT_EQ(Printed([&] { ASSERT_EQ(ParseEASSection(s.data(), &t), noError); }), "");
  // The version argument of the builder is what the alert record reports as its sequence number.
  EXPECT_EQ(t->sequence_number, 9);
  EXPECT_EQ(t->EAS_event_ID, 0xABCD);
  EXPECT_EQ(t->EAS_originator_code, atsct::Lang("PEP"));
  EXPECT_EQ(Of(t->EAS_event_code, t->EAS_event_code_length), parts.eventCode);
  EXPECT_EQ(Of(t->nature_of_activation_text, t->nature_of_activation_text_length), parts.nature);
  EXPECT_EQ(t->alert_message_time_remaining, 120);
  EXPECT_EQ(t->event_start_time, 0x12345678u);
  EXPECT_EQ(t->event_duration, 90);
  EXPECT_EQ(t->alert_priority, 0xF);
  EXPECT_EQ(t->details_OOB_source_ID, 0x4321);
  EXPECT_EQ(t->details_major_channel_number, 0x3FF);
  EXPECT_EQ(t->details_minor_channel_number, 2);
  EXPECT_EQ(t->audio_OOB_source_ID, 0x5555);
  EXPECT_EQ(Of(t->alert_text, t->alert_text_length), parts.alert);
  ASSERT_EQ(t->location_code_count, 2);
  EXPECT_EQ(t->locations[0].state_code, 0x11);
  EXPECT_EQ(t->locations[0].county_subdivision, 0xF);
  EXPECT_EQ(t->locations[0].county_code, 0x3FF);
  EXPECT_EQ(t->locations[1].county_code, 5);
  ASSERT_EQ(t->exception_count, 2);
  EXPECT_EQ(t->exceptions[0].in_band_reference, 1);
  EXPECT_EQ(t->exceptions[0].exception_major_channel_number, 0x3FE);
  EXPECT_EQ(t->exceptions[0].exception_minor_channel_number, 7);
  // The form of an exception decides which fields are filled, and the ones of the other form must
  // read 0. The second exception checks this the other way round.
  EXPECT_EQ(t->exceptions[0].exception_OOB_source_ID, 0);
  EXPECT_EQ(t->exceptions[1].in_band_reference, 0);
  EXPECT_EQ(t->exceptions[1].exception_OOB_source_ID, 0xBEEF);
  EXPECT_EQ(t->exceptions[1].exception_major_channel_number, 0);
  EXPECT_EQ(Of(t->descriptors, t->descriptors_length), Seq(3));
  FreeAtscSection(t);
}

TEST(AtscEas, HeaderWarningsAndAlertLengths) {
  Bytes s = Eas({}, 1);
  // Sets the private_indicator bit. Alerts expect it clear, while the channel tables warn when it
  // is not set.
  s[1] |= 0x40;
  s[5] &= 0xFE;  // current_next_indicator 0
  tsb::FixCrc(&s);
  AtscEasSection* t = nullptr;
  // In the order of the fields; none of them stops the parse.
  EXPECT_EQ(Printed([&] { ASSERT_EQ(ParseEASSection(s.data(), &t), noError); }),
            "EAS: private_indicator not 0\nEAS: table_id_extension != 0x0000\nEAS: current_next_indicator != 1\n");
  FreeAtscSection(t);

  EasParts huge;
  // Both this length and the 2000 below run past the end of the section, yet the expected errors
  // differ. The size limit must therefore be tested before the section's end.
  huge.alertLength = 20000;
  huge.alert = {};
  Bytes big = Eas(huge);
  EXPECT_EQ(ParseEASSection(big.data(), &t), outOfCPUMemoryError);
  EXPECT_EQ(t, nullptr);
  EasParts past;
  past.alertLength = 2000;  // within the limit but past the section's end
  past.alert = {};
  Bytes longer = Eas(past);
  EXPECT_EQ(ParseEASSection(longer.data(), &t), badFormatError);
  EXPECT_EQ(t, nullptr);
}

// --- every parser against bad sections ------------------------------------------------

using Parser = std::function<ErrCode(const Bytes&)>;

// Gives parsers with different record types one common signature, so that a single set of tests
// can run over them. It also checks the output pointer and frees the record on every call.
template <typename R>
Parser Single(ErrCode (*parse)(const std::uint8_t*, R**)) {
  return [parse](const Bytes& s) {
    // Starts as neither null nor a real address, so the check below fails if the parser returns an
    // error without clearing the pointer.
    R* r = reinterpret_cast<R*>(1);
    ErrCode e = parse(s.data(), &r);
    EXPECT_EQ(r == nullptr, e != noError) << ErrorString(e);
    // noError is required as well as a non-null pointer, so the starting value is never freed
    // after a failed parse.
    if (r != nullptr && e == noError) FreeAtscSection(r);
    return e;
  };
}

// The same wrapper for parsers that take an array of sections. The section under test goes into
// entry 0, and the other 255 stay 0.
template <typename R>
Parser Assembled(ErrCode (*parse)(const std::uintptr_t*, R**)) {
  return [parse](const Bytes& s) {
    // All 256 entries: a corrupted last_section_number may ask for them.
    std::vector<std::uintptr_t> ptrs(256, 0);
    ptrs[0] = reinterpret_cast<std::uintptr_t>(s.data());
    R* r = reinterpret_cast<R*>(1);
    // If last_section_number is changed to something above 0, the parser meets a null entry, and
    // illegalOperationError is then a proper result.
    ErrCode e = parse(ptrs.data(), &r);
    EXPECT_EQ(r == nullptr, e != noError) << ErrorString(e);
    if (r != nullptr && e == noError) FreeAtscTable(r);
    return e;
  };
}

// One valid section with the parser that reads it. The tests below derive their bad sections from
// `good`, so it must parse without error and have a section number and last section number of 0.
struct TableCase {
  const char* name;
  Bytes good;
  Parser parse;
  bool lengthFromSection;  // STT and ETT size their last field by section_length
};
// GoogleTest finds this by argument-dependent lookup and prints the name in its reports. Without
// it, it would fall back to the raw bytes of the struct.
void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

// A new parser is covered by the tests below once it has a row here. The name also becomes part of
// the test name, so it must be unique.
std::vector<TableCase> AllTables() {
  std::vector<Update> updates = {{1, {5, 'a'}, Seq(2)}, {3, {1, 0xFC, 2, 'b'}, {}}};
  return {
      {"TVCT", atsct::Vct(0xC8, 1, {Full(), Plain(2)}, Seq(2)), Single(ParseTvctSection), false},
      {"TVCT table", atsct::Vct(0xC8, 1, {Full(), Plain(2)}, Seq(2)), Assembled(ParseTvct), false},
      {"CVCT", atsct::Vct(0xC9, 1, {Full()}, Seq(2)), Single(ParseCvctSection), false},
      {"STT", Stt(5, Seq(4)), Single(ParseSttSection), true},
      {"MGT", Mgt({{1, 2, 3, 4, Seq(3)}, {5, 6, 7, 8, {}}}, Seq(2)), Single(ParseMgtSection), false},
      {"EIT", atsct::Eit(1, {Ev(1), Ev(2)}), Single(ParseEitSection), false},
      {"EIT table", atsct::Eit(1, {Ev(1), Ev(2)}), Assembled(ParseEit), false},
      {"ETT", Ett(1, Seq(9)), Single(ParseEttSection), true},
      {"RRT", Rrt(1, "US", {{"MPAA", true, {{"G", "General"}}}}, Seq(2)), Single(ParseRrtSection), false},
      {"DCCT", atsct::Psip(0xD3, 0x0042, DcctBody(Seq(3))), Single(ParseDcctSection), false},
      {"DCCSCT", Dccsct(0, updates, Seq(2)), Single(ParseDccsctSection), false},
      {"EAS", Eas({}), Single(ParseEASSection), false},
  };
}

class AtscBadSections : public ::testing::TestWithParam<TableCase> {};

// The starting point for the other tests of this group: if it fails, their results say little.
// Warnings are captured only to keep them out of the test log.
TEST_P(AtscBadSections, GoodSectionParses) {
  Printed([&] { EXPECT_EQ(GetParam().parse(GetParam().good), noError); });
}

TEST_P(AtscBadSections, EveryTruncationIsRefused) {
  const TableCase& c = GetParam();
  // What lies between the 3 bytes up to the length field and the 4 of the CRC. A section of 24
  // bytes has 17 to drop.
  std::size_t body = c.good.size() - 3 - 4;
  Printed([&] {
    // The loop takes away one more byte each time, until nothing is left of the body. The STT row,
    // for example, has four descriptor bytes to lose before its fixed fields are cut.
    for (std::size_t drop = 1; drop <= body; ++drop) {
      Bytes cut = atsct::Truncated(c.good, drop);
      ErrCode e = c.parse(cut);
      // A cut into the fields is malformed; STT and ETT only lose trailing bytes
      // until the cut reaches their fixed fields.
      if (!c.lengthFromSection) EXPECT_EQ(e, badFormatError) << "drop " << drop;
      else EXPECT_TRUE(e == noError || e == badFormatError) << "drop " << drop;
    }
    // Shorter than the CRC: nothing but the table id and length remain.
    for (std::uint32_t length : {0u, 1u, 3u})
      EXPECT_EQ(c.parse(atsct::WithLength(c.good, length)), badFormatError) << "length " << length;
  });
}

TEST_P(AtscBadSections, WrongTableIdAndProtocolVersion) {
  const TableCase& c = GetParam();
  Bytes other = c.good;
  // An id that none of the parsers in the list accepts, so one value serves for every row.
  other[0] = 0xC6;
  std::string out = Printed([&] { EXPECT_EQ(c.parse(other), badFormatError); });
  // Only a part of the message is looked for, because the parsers put different names in front of
  // it.
  EXPECT_NE(out.find("invalid table_id"), std::string::npos) << out;
  Bytes v1 = c.good;
  // Byte 8 follows the 3 bytes up to the length and the 5 of the common header. The CRC is rebuilt
  // after it, so the protocol version is the only thing wrong.
  v1[8] = 1;  // protocol_version
  tsb::FixCrc(&v1);
  Printed([&] { EXPECT_EQ(c.parse(v1), protocolVersionUnsupportedError); });
}

TEST_P(AtscBadSections, CorruptedBytesNeverCrash) {
  const TableCase& c = GetParam();
  // The fixed seed gives the same numbers on each run, so a failing round can be repeated.
  std::mt19937 rng(1234);
  Printed([&] {
    for (int round = 0; round < 400; ++round) {
      Bytes s = c.good;
      int flips = 1 + static_cast<int>(rng() % 4);
      // The first 3 bytes are spared: table_id and section_length stay true to the buffer, and the
      // damage falls on the fields and inner lengths. The XOR value is 1 to 255, never 0, so each
      // flip changes its byte.
      for (int i = 0; i < flips; ++i) s[3 + rng() % (s.size() - 3)] ^= static_cast<std::uint8_t>(1 + rng() % 255);
      ErrCode e = c.parse(s);
      // A flip may hit a plain value and leave the section valid, so noError is accepted too. What
      // counts is that the result is one of these errors, with the pointer checks in the wrappers
      // and no bad memory access.
      EXPECT_TRUE(e == noError || e == badFormatError || e == outOfCPUMemoryError ||
                  e == protocolVersionUnsupportedError || e == illegalOperationError)
          << ErrorString(e);
    }
  });
}

INSTANTIATE_TEST_SUITE_P(Tables, AtscBadSections, ::testing::ValuesIn(AllTables()),
                         [](const ::testing::TestParamInfo<TableCase>& info) {
                           // Test names in GoogleTest may not contain spaces, so "TVCT table"
                           // becomes "TVCT_table".
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (ch == ' ') ch = '_';
                           return n;
                         });

// A null input is not reported through an ErrCode: the program is expected to end with a message.
// The patterns are regular expressions, which is why the parentheses are escaped.
TEST(AtscParserDeathTest, NullSectionStopsTheProgram) {
  AtscVctSection* v = nullptr;
  EXPECT_LIB_DEATH(ParseTvctSection(nullptr, &v), "ParseTvctSection\\(\\):bad parameter");
  AtscEasSection* e = nullptr;
  EXPECT_LIB_DEATH(ParseEASSection(nullptr, &e), "ParseEASSection\\(\\):bad parameter");
  // The cast only supplies a non-null output argument of the right type. The call has to stop at
  // the null array before it writes a table pointer there.
  EXPECT_LIB_DEATH(ParseEit(nullptr, reinterpret_cast<AtscEventInformationTable**>(&e)), "NULL Param Err");
}

}  // namespace
