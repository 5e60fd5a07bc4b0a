/*
 * Feeds hand-built transport packets straight into a SectionEngine, with no board, and compares
 * what it reports with what went in. The fixture's Make builds an engine for one PID and must come
 * before any feeding; sections are then cut into packets, and the engine calls the Recorder back
 * before Feed returns, so nothing here waits. Recorder, engine and continuity counter are shared
 * by the steps of a test. Make replaces just the engine, so tests that loop over cases clear the
 * recorder themselves. The parameterized tests cover filters, which are applied directly to
 * section bytes, and update modes, which run through the engine.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <random>
#include <string>
#include <vector>

#include "halyard/ts/section_engine.h"
#include "halyard/ts/ts_packet.h"
#include "ts_builder.h"

namespace {

using namespace halyard::ts;
using tsb::Bytes;

// Stands in for the engine's client. A delivery puts its code in events too, so that one list
// shows errors and deliveries in the order they came.
struct Recorder : SectionSink {
  std::vector<int> events;                 // every event, deliveries included
  std::vector<std::vector<Bytes>> deliveries;
  void Event(int code) override { events.push_back(code); }
  void Deliver(int code, const std::vector<const std::vector<std::uint8_t>*>& sections) override {
    events.push_back(code);
    std::vector<Bytes> copy;
    // The engine hands over pointers to its own sections; copying them keeps the recorded bytes
    // steady while later packets are fed.
    for (const auto* s : sections) copy.push_back(*s);
    deliveries.push_back(copy);
  }
  int Count(int code) const {
    int n = 0;
    for (int e : events) n += e == code;
    return n;
  }
};

class SectionEngineTest : public ::testing::Test {
 protected:
  // Builds a fresh engine with no memory of earlier packets, so it accepts whatever value cc_ has
  // reached. It holds the address of rec_, which stays good when a test assigns a new Recorder to
  // rec_, as that replaces the contents in place.
  void Make(std::uint32_t mode, std::uint32_t update, SectionFilter filter = {},
            std::uint32_t maxSections = 1, std::uint32_t maxData = 1024) {
    MonitorConfig c;
    c.pid = kPid;
    c.mode = mode;
    c.updateMode = update;
    c.filter = filter;
    c.maxSections = maxSections;
    c.maxData = maxData;
    engine_ = std::make_unique<SectionEngine>(c, &rec_);
  }
  void Feed(const Bytes& packets) {
    // A partial packet at the end would make the engine read beyond the buffer.
    ASSERT_EQ(packets.size() % kPacketSize, 0u);
    for (std::size_t i = 0; i < packets.size(); i += kPacketSize) engine_->Packet(packets.data() + i);
  }
  // The counter is passed by address, so sections fed in separate calls form one continuous
  // stream.
  void FeedSections(const std::vector<Bytes>& sections, bool packed = false) {
    Feed(tsb::Packetize(kPid, &cc_, sections, packed));
  }

  static constexpr std::uint16_t kPid = 0x100;
  Recorder rec_;
  // Declared after rec_ and therefore destroyed before it, so the engine does not outlive the sink
  // it points to.
  std::unique_ptr<SectionEngine> engine_;
  std::uint8_t cc_ = 0;
};

// A PMT whose size is set by the number of streams, for tests that need a section to span packets.
// Stream i has PID 0x200 + i, which makes the entries differ.
Bytes BigPmt(int streams) {
  std::vector<tsb::Stream> s;
  for (int i = 0; i < streams; ++i)
    s.push_back({0x02, static_cast<std::uint16_t>(0x200 + i), tsb::Descriptor(0x0A, "eng\0")});
  return tsb::PmtSection(1, 0, 0x200, tsb::Descriptor(0x09, Bytes{0x06, 0x04, 0xE1, 0x00}), s);
}

TEST_F(SectionEngineTest, OneSectionInOnePacket) {
  Make(kSectionMode, kContinuous);
  Bytes pat = tsb::PatSection(1, 0, 0, 0, {{1, 0x100}});
  FeedSections({pat});
  ASSERT_EQ(rec_.deliveries.size(), 1u);
  EXPECT_EQ(rec_.events, std::vector<int>{kEvSectionReceived});
  EXPECT_EQ(rec_.deliveries[0][0], pat);
}

TEST_F(SectionEngineTest, SectionSpanningPacketsArrivesWhole) {
  Make(kSectionMode, kContinuous);
  Bytes pmt = BigPmt(40);  // over 400 bytes: three packets
  // Two packets carry at most 2 * 184 = 368 payload bytes, so a longer section is sure to need a
  // third.
  ASSERT_GT(pmt.size(), 2 * 184u);
  FeedSections({pmt});
  ASSERT_EQ(rec_.deliveries.size(), 1u);
  EXPECT_EQ(rec_.deliveries[0][0], pmt);
}

TEST_F(SectionEngineTest, PackedSectionsFollowThePointerField) {
  Make(kSectionMode, kContinuous);
  // The second section starts inside the packet where the first one ends,
  // so that packet has a pointer field that skips the first one's tail.
  Bytes a = BigPmt(30);
  Bytes b = tsb::PmtSection(2, 1, 0x300, {}, {{0x03, 0x301, {}}});
  Bytes c = tsb::PmtSection(3, 1, 0x400, {}, {{0x04, 0x401, {}}});
  FeedSections({a, b, c}, true);
  ASSERT_EQ(rec_.deliveries.size(), 3u);
  EXPECT_EQ(rec_.deliveries[0][0], a);
  EXPECT_EQ(rec_.deliveries[1][0], b);
  EXPECT_EQ(rec_.deliveries[2][0], c);
  // Packing must not look like a gap in the stream.
  EXPECT_EQ(engine_->counters().lostPackets, 0u);
}

TEST_F(SectionEngineTest, BadCrcIsReportedAndDropped) {
  Make(kSectionMode, kContinuous);
  Bytes bad = tsb::PatSection(1, 0, 0, 0, {{1, 0x100}});
  // Damages the CRC field itself and leaves the contents whole. The good copy after it shows that
  // the engine carries on with the next section.
  bad[bad.size() - 1] ^= 0xFF;
  FeedSections({bad, tsb::PatSection(1, 0, 0, 0, {{1, 0x100}})});
  EXPECT_EQ(rec_.events, (std::vector<int>{kEvCRCError, kEvSectionReceived}));
  EXPECT_EQ(engine_->counters().crcErrors, 1u);
}

// A table repeats its sections; a repetition is checked like a new one:
// damage to any byte, in one packet or over several, is found each time,
// and a changed filter applies at once.
TEST_F(SectionEngineTest, RepeatedSectionsAreCheckedLikeNewOnes) {
  for (const Bytes& good : {tsb::PatSection(1, 0, 0, 0, {{1, 0x100}}), BigPmt(40)}) {
    // The places are the high byte of the table id extension, the middle, the last byte before the
    // CRC and the last byte of the CRC. For the 16-byte PAT these are bytes 3, 8, 11 and 15.
    for (std::size_t at : {std::size_t{3}, good.size() / 2, good.size() - 5, good.size() - 1}) {
      SCOPED_TRACE(std::to_string(good.size()) + " bytes, damage at " + std::to_string(at));
      Make(kSectionMode, kContinuous);
      rec_ = Recorder{};
      Bytes bad = good;
      bad[at] ^= 0x10;
      // Two good copies come first, so that the bad ones follow a section the engine has already
      // accepted, and the last good copy shows that the errors left nothing behind.
      FeedSections({good, good, bad, bad, good});
      EXPECT_EQ(rec_.events, (std::vector<int>{kEvSectionReceived, kEvSectionReceived, kEvCRCError, kEvCRCError,
                                               kEvSectionReceived}));
      EXPECT_EQ(engine_->counters().crcErrors, 2u);
      // Neither section has table id 0x42, so the next copy is counted as filtered and reports no
      // event. With the old filter back one more arrives, making 3 + 1 = 4 deliveries.
      engine_->SetFilter(TidFilter(0x42, false));
      FeedSections({good});
      EXPECT_EQ(engine_->counters().filtered, 1u);
      engine_->SetFilter(AnythingFilter());
      FeedSections({good});
      ASSERT_EQ(rec_.deliveries.size(), 4u);
      for (const auto& d : rec_.deliveries) EXPECT_EQ(d[0], good);
    }
  }
}

TEST_F(SectionEngineTest, LostPacketDropsTheSectionInProgress) {
  Make(kSectionMode, kContinuous);
  Bytes pmt = BigPmt(40);
  Bytes packets = tsb::Packetize(kPid, &cc_, {pmt});
  // The third packet's counter is then two ahead of the first's, and its bytes must not be joined
  // to the first part. cc_ already counts all three packets, so the section fed next follows on
  // without a second gap.
  packets.erase(packets.begin() + 188, packets.begin() + 2 * 188);  // lose the middle packet
  Feed(packets);
  FeedSections({pmt});
  EXPECT_EQ(rec_.events, (std::vector<int>{kEvLostPacket, kEvSectionReceived}));
  EXPECT_EQ(engine_->counters().lostPackets, 1u);
  ASSERT_EQ(rec_.deliveries.size(), 1u);
  EXPECT_EQ(rec_.deliveries[0][0], pmt);
}

// Follows the count through three repeats: one of the first packet, then two of the last. A
// section is still put together correctly around a single repeat, and just the second repeat in a
// row raises an event.
TEST_F(SectionEngineTest, DuplicatePacketsAreSkippedAndThirdCopyReported) {
  Make(kSectionMode, kContinuous);
  Bytes pmt = BigPmt(40);
  Bytes p = tsb::Packetize(kPid, &cc_, {pmt});
  Bytes first(p.begin(), p.begin() + 188);
  Bytes rest(p.begin() + 188, p.end());
  Feed(first);
  Feed(first);  // one repeat is legal
  Feed(rest);
  EXPECT_EQ(rec_.events, std::vector<int>{kEvSectionReceived});
  Feed(tsb::Packetize(kPid, &cc_, {pmt}));
  Bytes last(p.end() - 188, p.end());
  // Turns the last packet of the first run into an exact repeat of the packet just fed. With
  // counters 0 to 2 used by the first run and 3 to 5 by the second, cc_ is 6 and the repeat needs
  // 5.
  last[3] = static_cast<std::uint8_t>((last[3] & 0xF0) | ((cc_ - 1) & 0x0F));
  Feed(last);
  Feed(last);
  EXPECT_EQ(rec_.Count(kEvDup3Packet), 1);
  EXPECT_EQ(engine_->counters().duplicates, 3u);
}

TEST_F(SectionEngineTest, ScrambledPacketsReportOncePerRun) {
  Make(kSectionMode, kContinuous);
  Bytes p = tsb::Packetize(kPid, &cc_, {tsb::PatSection(1, 0, 0, 0, {{1, 0x100}})});
  Bytes s = p;
  // Sets the upper of the two scrambling bits in byte 3, giving the value 2.
  s[3] |= 0x80;
  Feed(s);
  Feed(s);
  // The clear packet has the next counter value and arrives without a gap being reported, so the
  // scrambled packets were followed for continuity although their payload was not used.
  Feed(tsb::Packetize(kPid, &cc_, {tsb::PatSection(1, 0, 0, 0, {{1, 0x100}})}));
  EXPECT_EQ(rec_.events, (std::vector<int>{kEvScrambledErr, kEvSectionReceived}));
  EXPECT_EQ(engine_->counters().scrambled, 2u);
}

TEST_F(SectionEngineTest, MalformedPacketsNeverCrash) {
  Make(kSectionMode, kContinuous);
  Bytes p = tsb::Packetize(kPid, &cc_, {tsb::PatSection(1, 0, 0, 0, {{1, 0x100}})});
  Bytes pointerPastEnd = p;
  // Five bytes are gone after the pointer field, leaving 183, so a pointer of 200 leads out of the
  // packet.
  pointerPastEnd[4] = 200;
  Feed(pointerPastEnd);
  Bytes adaptationTooLong = p;
  // 0x30 announces an adaptation field followed by payload. Its length of 190 is more than the 183
  // bytes left after the length byte.
  adaptationTooLong[3] = static_cast<std::uint8_t>(0x30 | (cc_ & 0x0F));
  adaptationTooLong[4] = 190;
  Feed(adaptationTooLong);
  Bytes noSync = p;
  noSync[0] = 0x46;
  Feed(noSync);
  // Malformed packets are counted without an event. The packet with the wrong first byte is the
  // opposite case here: it raises kEvSyncErr and does not add to this counter.
  EXPECT_EQ(engine_->counters().malformed, 2u);
  EXPECT_EQ(rec_.events, std::vector<int>{kEvSyncErr});

  // Random packets with the right sync byte and PID: no crash, no overrun.
  std::mt19937 rng(7);
  Bytes junk(188);
  for (int i = 0; i < 5000; ++i) {
    for (auto& b : junk) b = static_cast<std::uint8_t>(rng());
    junk[0] = 0x47;
    // Keeps the three random flag bits and puts the PID's upper five bits below them; 0x100 gives
    // 1 here and 0 in the next byte. Without the right PID the packets would not exercise the
    // section code.
    junk[1] = static_cast<std::uint8_t>((junk[1] & 0xE0) | (kPid >> 8));
    junk[2] = kPid & 0xFF;
    engine_->Packet(junk.data());
  }
  SUCCEED();
}

// The same packet with an adaptation field of one flags byte before its
// payload (the payload's last two bytes, stuffing, fall off).
Bytes WithAdaptation(const Bytes& packet, std::uint8_t flags) {
  Bytes b(packet.begin(), packet.begin() + 4);
  b[3] = static_cast<std::uint8_t>((b[3] & 0xCF) | 0x30);
  // The length does not count itself, so 1 covers just the flags byte.
  b.push_back(1);
  b.push_back(flags);
  b.insert(b.end(), packet.begin() + 4, packet.end() - 2);
  return b;
}

// Each kind of packet header takes its own path: what it counts, what it
// reports, and whether its section and the next packet's arrive.
TEST_F(SectionEngineTest, EachHeaderKindTakesItsPath) {
  const Bytes section = tsb::PatSection(1, 0, 0, 0, {{1, 0x100}});
  const struct {
    const char* name;
    Bytes (*change)(const Bytes&);
    std::vector<int> events;  // the changed packet's, then the next one's
    // Names the counter that the changed packet must raise by exactly one.
    std::uint64_t SectionCounters::*counter;
  } cases[] = {
      {"plain", [](const Bytes& p) { return p; }, {kEvSectionReceived, kEvSectionReceived}, &SectionCounters::sections},
      {"transport_error",
       [](const Bytes& p) {
         Bytes b = p;
         // The top bit of byte 1 marks a packet damaged in transit, so its section must not be
         // used.
         b[1] |= 0x80;
         return b;
       },
       {kEvSectionReceived}, &SectionCounters::transportErrors},
      {"adaptation_then_payload", [](const Bytes& p) { return WithAdaptation(p, 0x00); },
       {kEvSectionReceived, kEvSectionReceived}, &SectionCounters::sections},
      {"discontinuity", [](const Bytes& p) { return WithAdaptation(p, 0x80); },
       {kEvDiscontinuity, kEvSectionReceived, kEvSectionReceived}, &SectionCounters::discontinuities},
      {"adaptation_only",
       [](const Bytes& p) {
         Bytes b = WithAdaptation(p, 0x00);
         b[3] = static_cast<std::uint8_t>((b[3] & 0xCF) | 0x20);
         // The field then fills the packet: 4 header bytes, 1 length byte and 183 more make 188.
         b[4] = 183;
         return b;
       },
       {kEvSectionReceived}, &SectionCounters::packets},
      {"no_adaptation_no_payload",
       [](const Bytes& p) {
         Bytes b = p;
         // Clears both control bits, so the header announces neither an adaptation field nor
         // payload.
         b[3] &= 0xCF;
         return b;
       },
       {kEvSectionReceived}, &SectionCounters::packets},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rec_ = Recorder{};
    cc_ = 0;
    Make(kSectionMode, kContinuous);
    // Gives the new engine a first packet, so that the changed one is judged against a known
    // counter value. Its event is cleared, as the table lists events from the changed packet on.
    Feed(tsb::Packetize(kPid, &cc_, {section}));
    rec_.events.clear();
    Bytes changed = c.change(tsb::Packetize(kPid, &cc_, {section}));
    // A copy taken before the feed, so the comparison is with the old value and not with the live
    // counters.
    const SectionCounters before = engine_->counters();
    Feed(changed);
    EXPECT_EQ(engine_->counters().*c.counter, before.*c.counter + 1);
    // A packet without payload, or with a transport error, moves no
    // counter: the next one follows the last that did.
    if ((changed[3] & 0x10) == 0 || (changed[1] & 0x80) != 0) --cc_;
    Feed(tsb::Packetize(kPid, &cc_, {section}));
    EXPECT_EQ(rec_.events, c.events);
    EXPECT_EQ(engine_->counters().lostPackets, 0u);
  }
}

TEST_F(SectionEngineTest, SectionLongerThanMaxDataIsRefused) {
  // The big PMT is over 400 bytes and the limit is 256. It is reported once although it spans
  // packets, and the PAT behind it still arrives.
  Make(kSectionMode, kContinuous, {}, 1, 256);
  FeedSections({BigPmt(40), tsb::PatSection(1, 0, 0, 0, {{1, 0x100}})});
  EXPECT_EQ(rec_.events, (std::vector<int>{kEvSectionTooBig, kEvSectionReceived}));
}

struct FilterCase {
  const char* name;
  SectionFilter filter;
  bool pass;
};
// Found by GoogleTest through argument-dependent lookup, so a failure shows the case name instead
// of the raw bytes of the struct.
void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

// Needs no engine: the filter is matched directly against a section.
class FilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterTest, AppliesToSectionBytes) {
  // PMT of program 0x1234, version 5, current.
  Bytes s = tsb::PmtSection(0x1234, 5, 0x100, {}, {{0x02, 0x101, {}}});
  EXPECT_EQ(GetParam().filter.Matches(s.data(), s.size()), GetParam().pass);
}

// Passes table 2 in versions other than 5. Entry 5 looks at section byte 5, where mask 0x3E picks
// the five version bits. The test section has 0xCB there, and 0xCB & 0x3E = 0x0A equals 5 << 1, so
// it is rejected.
SectionFilter NotVersion5() {
  SectionFilter f = SimpleTidFilter(0x02);
  f.entries[5].value = 5 << 1;
  f.entries[5].noMatchMask = 0x3E;
  // Entries count from section byte 0, so six are needed for entry 5 to take part.
  f.numEntries = 6;
  return f;
}

SectionFilter NotCurrent() {
  SectionFilter f = TidFilter(2, false);
  // Asks for the lowest bit of byte 5, the current flag, to be 0. The test section has it set and
  // fails.
  f.Set(5, 0x00, 0x01);
  return f;
}

// In the two single-byte cases the other byte of the extension is 0xFF, which differs from the
// section's 0x1234, so they pass just when that byte is ignored. The names become part of the test
// names and must be unique, made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Recipes, FilterTest,
    ::testing::Values(FilterCase{"anything", AnythingFilter(), true},
                      FilterCase{"tid", SimpleTidFilter(0x02), true},
                      FilterCase{"other_tid", SimpleTidFilter(0x00), false},
                      FilterCase{"tid_current", TidFilter(0x02, true), true},
                      FilterCase{"not_current", NotCurrent(), false},
                      FilterCase{"extension", ExTidFilter(0x02, 0x1234, true), true},
                      FilterCase{"other_extension", ExTidFilter(0x02, 0x1235, true), false},
                      FilterCase{"low_byte_only", ExTidFieldFilter(0x02, 0xFF34, 2, true), true},
                      FilterCase{"high_byte_only", ExTidFieldFilter(0x02, 0x12FF, 1, true), true},
                      FilterCase{"no_match_same_version", NotVersion5(), false},
                      FilterCase{"ett_other_id", EttFilter(0x02, 0x01020304, true), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SectionEngineTest, FilterDropsOtherTables) {
  // Wants table id 2 with extension 2, which in a PMT is the program number, so both copies of
  // program 1 are filtered out.
  Make(kSectionMode, kContinuous, ExTidFilter(0x02, 2, true));
  Bytes one = tsb::PmtSection(1, 0, 0x100, {}, {});
  Bytes two = tsb::PmtSection(2, 0, 0x100, {}, {});
  FeedSections({one, two, one});
  ASSERT_EQ(rec_.deliveries.size(), 1u);
  EXPECT_EQ(rec_.deliveries[0][0], two);
  EXPECT_EQ(engine_->counters().filtered, 2u);
}

// A table whose sections are numbered from 0 to sections - 1. Section i holds program i + 1 at PID
// 0x100 + i, so sections can be told apart by content as well as by number.
std::vector<Bytes> PatTable(std::uint8_t version, int sections) {
  std::vector<Bytes> t;
  for (int i = 0; i < sections; ++i)
    t.push_back(tsb::PatSection(9, version, static_cast<std::uint8_t>(i),
                                static_cast<std::uint8_t>(sections - 1),
                                {{static_cast<std::uint16_t>(i + 1), static_cast<std::uint16_t>(0x100 + i)}}));
  return t;
}

TEST_F(SectionEngineTest, TableModeGathersSectionsInOrder) {
  Make(kTableMode, kContinuous, TidFilter(0, true), 256);
  auto t = PatTable(1, 3);
  // Starts in the middle: the plain table mode waits for section 0.
  FeedSections({t[1], t[2], t[0], t[2], t[1]});
  ASSERT_EQ(rec_.deliveries.size(), 1u);
  EXPECT_EQ(rec_.deliveries[0], t);
  EXPECT_EQ(rec_.events, std::vector<int>{kEvDataReceived});
}

TEST_F(SectionEngineTest, EagerTableModeTakesAnyFirstSection) {
  Make(kEagerTableMode, kContinuous, TidFilter(0, true), 256);
  auto t = PatTable(1, 3);
  // In this mode t[2] already counts, so three sections are enough even though section 0 comes
  // last.
  FeedSections({t[2], t[1], t[0]});
  ASSERT_EQ(rec_.deliveries.size(), 1u);
  EXPECT_EQ(rec_.deliveries[0], t);
}

TEST_F(SectionEngineTest, VersionChangeRestartsTheTable) {
  Make(kTableMode, kContinuous, TidFilter(0, true), 256);
  auto v1 = PatTable(1, 3);
  auto v2 = PatTable(2, 3);
  // The first section of v2 finds v1 two thirds gathered. That part is thrown away, the change is
  // reported, and v2 is gathered from its own section 0.
  FeedSections({v1[0], v1[1], v2[0], v2[1], v2[2]});
  EXPECT_EQ(rec_.events, (std::vector<int>{kEvVersionChanged, kEvDataReceived}));
  ASSERT_EQ(rec_.deliveries.size(), 1u);
  EXPECT_EQ(rec_.deliveries[0], v2);
}

TEST_F(SectionEngineTest, TableErrors) {
  Make(kTableMode, kContinuous, TidFilter(0, true), 2);
  auto t = PatTable(1, 3);  // three sections, room for two
  // The first section already names 2 as the last number, which means three sections, so the
  // overflow is reported without waiting for the others.
  FeedSections({t[0]});
  Bytes beyond = tsb::PatSection(9, 1, 4, 1, {{1, 0x100}});  // section 4 of 0..1
  FeedSections({beyond});
  EXPECT_EQ(rec_.events, (std::vector<int>{kEvMaxSectionOverflow, kEvLastSectionOverflow}));
  EXPECT_TRUE(rec_.deliveries.empty());
}

struct UpdateCase {
  const char* name;
  std::uint32_t update;
  int deliveries;  // for: table v1, v1 again, v1 with other content, v2
  int comeback;    // for: v1, v1 again, v2, v1 back
};
void PrintTo(const UpdateCase& c, std::ostream* os) { *os << c.name; }

// Takes the engine fixture and adds the parameter, so each update mode runs with the same helpers.
class UpdateModeTest : public SectionEngineTest, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(UpdateModeTest, DecidesWhichRepetitionsAreDelivered) {
  // The table has a single section, so table mode and section mode must come to the same
  // decisions.
  for (std::uint32_t mode : {std::uint32_t{kTableMode}, std::uint32_t{kSectionMode}}) {
    rec_ = Recorder{};
    Make(mode, GetParam().update, TidFilter(0, true), 256);
    Bytes v1 = tsb::PatSection(9, 1, 0, 0, {{1, 0x100}});
    // Same version as v1 with a different PID inside, so the CRC differs while the version does
    // not.
    Bytes v1b = tsb::PatSection(9, 1, 0, 0, {{1, 0x101}});
    Bytes v2 = tsb::PatSection(9, 2, 0, 0, {{1, 0x100}});
    FeedSections({v1, v1, v1b, v2});
    EXPECT_EQ(static_cast<int>(rec_.deliveries.size()), GetParam().deliveries) << "mode " << mode;
    // The second sequence needs a new recorder and a new engine, or the versions remembered from
    // the first would decide its outcome.
    rec_ = Recorder{};
    Make(mode, GetParam().update, TidFilter(0, true), 256);
    FeedSections({v1, v1, v2, v1});
    EXPECT_EQ(static_cast<int>(rec_.deliveries.size()), GetParam().comeback) << "mode " << mode;
  }
}

// For version_change the first sequence delivers v1 and v2, as v1b keeps the version; crc_change
// delivers v1b as well, making 3. In the second sequence v1 is delivered again after v2 in both
// modes, so the comparison is with the last one delivered and not with all seen before.
INSTANTIATE_TEST_SUITE_P(Modes, UpdateModeTest,
                         ::testing::Values(UpdateCase{"one_shot", kOneShot, 1, 1},
                                           UpdateCase{"version_change", kVersionChange, 2, 3},
                                           UpdateCase{"crc_change", kCrcChange, 3, 3},
                                           UpdateCase{"continuous", kContinuous, 4, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SectionEngineTest, OneShotRearms) {
  Make(kTableMode, kOneShot, TidFilter(0, true), 256);
  Bytes pat = tsb::PatSection(9, 1, 0, 0, {{1, 0x100}});
  FeedSections({pat, pat});
  // Before this the first copy is delivered and the second is not. The reset allows one more, so
  // four copies give two deliveries.
  engine_->ResetOneShot();
  FeedSections({pat, pat});
  EXPECT_EQ(rec_.deliveries.size(), 2u);
}

TEST_F(SectionEngineTest, ShortSectionsNeedNoCrc) {
  Make(kPrivateMode, kContinuous);
  // A section in the short form, without a CRC at its end. Treating its last four bytes as one
  // would reject it.
  Bytes s = tsb::ShortSection(0x7E, {1, 2, 3, 4, 5});
  FeedSections({s});
  ASSERT_EQ(rec_.deliveries.size(), 1u);
  EXPECT_EQ(rec_.deliveries[0][0], s);
}

TEST(PacketHeader, ReadsPcr) {
  // A PCR is a 33-bit base times 300 plus an extension from 0 to 299. The base 2^32 would be lost
  // in a 32-bit variable, and 299 is the largest extension.
  std::uint64_t pcr = (std::uint64_t{1} << 32) * 300 + 299;  // uses bit 32 of the base
  Bytes p = tsb::PcrPacket(0x44, 3, pcr);
  PacketHeader h;
  ASSERT_EQ(ParsePacket(p.data(), &h), PacketStatus::kOk);
  EXPECT_EQ(h.pid, 0x44);
  EXPECT_EQ(h.continuity, 3);
  EXPECT_TRUE(h.hasPcr);
  // The packet has an adaptation field alone, and the PCR must be read from it all the same.
  EXPECT_FALSE(h.hasPayload);
  EXPECT_EQ(h.pcr, pcr);
}

}  // namespace
