// PES reassembly: transport packets of one PID in, each PES packet's
// elementary-stream bytes and time stamps out, losses marked and counted.
#include "halyard/ts/pes_assembler.h"

#include <gtest/gtest.h>

#include <vector>

#include "ts_builder.h"

namespace {

using halyard::ts::PacketHeader;
using halyard::ts::PesAssembler;
using halyard::ts::PesUnit;
using tsb::Bytes;

constexpr std::uint16_t kPid = 0x101;

// The assembler hands over a pointer that only has to hold during the sink call, so the bytes are
// copied into data there and unit serves for its flags and stamps alone.
struct Got {
  Bytes data;
  PesUnit unit;  // data pointer not kept
};

// The step of 7 is odd, so values repeat only after 256 bytes. A lost or doubled 184-byte payload
// therefore shows up as wrong bytes and not just as a wrong size.
Bytes Pattern(std::size_t n, std::uint8_t seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7);
  return b;
}

// Feeds every 188-byte packet of `ts`, then flushes when asked.
std::vector<Got> FeedAll(PesAssembler& a, const Bytes& ts, bool flush = false) {
  std::vector<Got> out;
  auto sink = [&](const PesUnit& u) { out.push_back({Bytes(u.data, u.data + u.size), u}); };
  // A tail shorter than 188 bytes is ignored. Nothing resets the assembler here, so a unit left
  // open by one call can be finished by a later call on the same object.
  for (std::size_t at = 0; at + 188 <= ts.size(); at += 188) {
    PacketHeader h;
    if (halyard::ts::ParsePacket(ts.data() + at, &h) != halyard::ts::PacketStatus::kOk) continue;
    a.Packet(h, sink);
  }
  if (flush) a.Flush(sink);
  return out;
}

TEST(PesAssembler, BoundedAndOpenUnitsWithTheirStamps) {
  struct Case {
    const char* name;
    std::size_t size;
    bool bounded;
    // Minus one means the stamp is absent. Zero is a real stamp, as the open case shows with a DTS
    // of 0 that must still set hasDts.
    std::int64_t pts, dts;
  };
  // A header with only a PTS takes 9 + 5 = 14 bytes, so 184 - 14 data bytes fill one payload with
  // no stuffing. With both stamps it takes 19, so 500 bytes become 519 and need three packets.
  // 0x1FFFFFFFF is the largest 33-bit stamp.
  const Case cases[] = {
      {"bounded in one packet", 100, true, 90000, -1},
      {"bounded over three packets", 500, true, 0x1FFFFFFFF, 0x1FFFFFF00},
      {"open, ends at the next start", 2000, false, 3003, 0},
      {"no time stamps", 10, true, -1, -1},
      {"exactly one packet of payload", 184 - 14, true, 12345, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PesAssembler a;
    // One counter runs through both units; restarting it for the second would look like a loss and
    // break the zero expected for continuityErrors.
    std::uint8_t cc = 0;
    Bytes es = Pattern(c.size, 3);
    Bytes ts = tsb::PesPackets(kPid, &cc, tsb::PesPacket(0xE0, c.pts, c.dts, es, c.bounded));
    // A second unit after it ends an open one.
    Bytes next = tsb::PesPackets(kPid, &cc, tsb::PesPacket(0xE0, 7, -1, {1, 2, 3}, true));
    ts.insert(ts.end(), next.begin(), next.end());
    std::vector<Got> got = FeedAll(a, ts);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].data, es);
    EXPECT_EQ(got[0].unit.streamId, 0xE0);
    EXPECT_EQ(got[0].unit.hasPts, c.pts >= 0);
    EXPECT_EQ(got[0].unit.hasDts, c.dts >= 0);
    if (c.pts >= 0) {
      EXPECT_EQ(got[0].unit.pts, static_cast<std::uint64_t>(c.pts));
      // Without a DTS of its own a unit reports its PTS as dts, while hasDts stays false.
      EXPECT_EQ(got[0].unit.dts, static_cast<std::uint64_t>(c.dts >= 0 ? c.dts : c.pts));
    }
    EXPECT_FALSE(got[0].unit.damaged);
    EXPECT_FALSE(got[0].unit.discontinuity);
    EXPECT_EQ(got[1].data, (Bytes{1, 2, 3}));
    EXPECT_EQ(a.counters().continuityErrors, 0u);
    EXPECT_EQ(a.counters().units, 2u);
  }
}

TEST(PesAssembler, OpenUnitIsHandedOverByFlush) {
  PesAssembler a;
  std::uint8_t cc = 0;
  Bytes es = Pattern(700, 1);
  std::vector<Got> got = FeedAll(a, tsb::PesPackets(kPid, &cc, tsb::PesPacket(0xE0, 1, -1, es, false)));
  // An open unit declares no length, so its last packet cannot be recognised and nothing comes out
  // yet.
  EXPECT_TRUE(got.empty());
  got = FeedAll(a, {}, true);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].data, es);
}

// Packet-level faults: what reaches the sink and what is counted.
TEST(PesAssembler, LossesDamageTheUnitAndAreCounted) {
  std::uint8_t cc = 0;
  // 600 + 14 header bytes are 614, which is three full payloads of 184 and a last one of 62.
  const Bytes es = Pattern(600, 9);  // four packets
  const Bytes clean = tsb::PesPackets(kPid, &cc, tsb::PesPacket(0xC0, 100, -1, es, true));
  const Bytes after = tsb::PesPackets(kPid, &cc, tsb::PesPacket(0xC0, 200, -1, {5}, true));
  struct Fault {
    const char* name;
    int packet;        // which packet of the first unit
    int kind;          // 0 drop, 1 repeat, 2 transport error bit, 3 scrambled
    std::size_t esBytes;  // bytes of the first unit handed over
    bool damaged;
    std::uint64_t cc, dup, tei, scr;
  };
  // Losing a middle packet costs 184 bytes. The scrambled one is the last and costs 62, leaving
  // 538; its counter still counts, so no continuity error goes with it. A packet with the error
  // bit is ignored together with its counter, so the packet after it also shows a gap.
  const Fault faults[] = {
      {"packet lost in the middle", 1, 0, 600 - 184, true, 1, 0, 0, 0},
      {"packet repeated", 2, 1, 600, false, 0, 1, 0, 0},
      {"transport error bit", 2, 2, 600 - 184, true, 1, 0, 1, 0},  // its counter is not trusted
      {"scrambled payload", 3, 3, 600 - (600 + 14 - 3 * 184), true, 0, 0, 0, 1},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.name);
    Bytes ts;
    for (int i = 0; i < 4; ++i) {
      Bytes p(clean.begin() + 188 * i, clean.begin() + 188 * (i + 1));
      if (i == f.packet) {
        if (f.kind == 0) continue;
        // This adds the extra copy; the common insert below adds the packet itself, so the two
        // arrive back to back with the same counter.
        if (f.kind == 1) ts.insert(ts.end(), p.begin(), p.end());
        // The top bit of the second header byte is the transport error indicator.
        if (f.kind == 2) p[1] |= 0x80;
        // The top two bits of the fourth header byte are the scrambling control; any value but 00
        // means a scrambled payload.
        if (f.kind == 3) p[3] |= 0x80;
      }
      ts.insert(ts.end(), p.begin(), p.end());
    }
    ts.insert(ts.end(), after.begin(), after.end());
    PesAssembler a;
    std::vector<Got> got = FeedAll(a, ts);
    // A unit that lost bytes never reaches its declared length, so it is the start of the
    // following unit that pushes it out.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].data.size(), f.esBytes);
    EXPECT_EQ(got[0].unit.damaged, f.damaged);
    EXPECT_FALSE(got[1].unit.damaged);
    EXPECT_EQ(a.counters().continuityErrors, f.cc);
    EXPECT_EQ(a.counters().duplicates, f.dup);
    EXPECT_EQ(a.counters().transportErrors, f.tei);
    EXPECT_EQ(a.counters().scrambled, f.scr);
    EXPECT_EQ(a.counters().damaged, f.damaged ? 1u : 0u);
  }
}

TEST(PesAssembler, LossBetweenUnitsMarksTheNextOne) {
  std::uint8_t cc = 0;
  Bytes ts = tsb::PesPackets(kPid, &cc, tsb::PesPacket(0xE0, 1, -1, {1}, true));
  ++cc;  // one packet of a unit never arrives
  Bytes more = tsb::PesPackets(kPid, &cc, tsb::PesPacket(0xE0, 2, -1, {2}, true));
  ts.insert(ts.end(), more.begin(), more.end());
  PesAssembler a;
  std::vector<Got> got = FeedAll(a, ts);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_FALSE(got[0].unit.discontinuity);
  // The first unit was already complete by its length, so the gap belongs to neither unit: the
  // next one is marked as following a loss but keeps all its bytes.
  EXPECT_TRUE(got[1].unit.discontinuity);
  EXPECT_FALSE(got[1].unit.damaged);
  EXPECT_EQ(a.counters().continuityErrors, 1u);
}

TEST(PesAssembler, SignalledDiscontinuityIsNoError) {
  std::uint8_t cc = 0;
  Bytes ts = tsb::PesPackets(kPid, &cc, tsb::PesPacket(0xE0, 1, -1, {1}, true));
  // The counter jumps from 1 to 9, which would be a continuity error without the flag set below.
  cc = 9;
  Bytes more = tsb::PesPackets(kPid, &cc, tsb::PesPacket(0xE0, 2, -1, {2}, true));
  // The stuffed packet has an adaptation field: set its discontinuity flag.
  more[5] |= 0x80;
  ts.insert(ts.end(), more.begin(), more.end());
  PesAssembler a;
  std::vector<Got> got = FeedAll(a, ts);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(got[1].unit.discontinuity);
  EXPECT_EQ(a.counters().continuityErrors, 0u);
  EXPECT_EQ(a.counters().discontinuities, 1u);
}

TEST(PesAssembler, BadHeadersAreCountedNotHandedOver) {
  struct Case {
    const char* name;
    void (*edit)(Bytes&);
  };
  // Offsets count from the start of the PES packet: 2 ends the start code, 6 holds the marker
  // bits, 7 the PTS/DTS flags and 8 the header length. A length of 2 cannot hold the five bytes of
  // a PTS.
  const Case cases[] = {
      {"no start code", [](Bytes& p) { p[2] = 0x02; }},
      {"PTS flags 01", [](Bytes& p) { p[7] = 0x40; }},
      {"header longer than the unit", [](Bytes& p) { p[8] = 200; }},
      {"PTS past the header length", [](Bytes& p) { p[8] = 2; }},
      {"not the 10 marker", [](Bytes& p) { p[6] = 0x40; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes pes = tsb::PesPacket(0xE0, 5, -1, Pattern(20, 0), true);
    c.edit(pes);
    std::uint8_t cc = 0;
    Bytes ts = tsb::PesPackets(kPid, &cc, pes);
    PesAssembler a;
    // The flush makes sure a rejected unit is not merely being held back.
    EXPECT_TRUE(FeedAll(a, ts, true).empty());
    EXPECT_EQ(a.counters().headerErrors, 1u);
  }
  // A stream id without the optional header: everything after the length is data.
  Bytes pes = {0x00, 0x00, 0x01, 0xBE, 0x00, 0x03, 0xAA, 0xBB, 0xCC};
  std::uint8_t cc = 0;
  PesAssembler a;
  // Read as an optional header, 0xAA would pass for the 10 marker and 0xCC for a header length of
  // 204, so the choice must be made by stream id.
  std::vector<Got> got = FeedAll(a, tsb::PesPackets(kPid, &cc, pes));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].data, (Bytes{0xAA, 0xBB, 0xCC}));
}

TEST(PesAssembler, UnitsStopGrowingAtTheLimit) {
  PesAssembler a(1000);
  std::uint8_t cc = 0;
  Bytes ts = tsb::PesPackets(kPid, &cc, tsb::PesPacket(0xE0, 1, -1, Pattern(5000, 2), false));
  Bytes next = tsb::PesPackets(kPid, &cc, tsb::PesPacket(0xE0, 2, -1, {1}, true));
  ts.insert(ts.end(), next.begin(), next.end());
  std::vector<Got> got = FeedAll(a, ts);
  ASSERT_EQ(got.size(), 2u);
  // The limit counts the PES header too, so 1000 bytes leave 986 of data.
  EXPECT_EQ(got[0].data.size(), 1000u - 14u);
  EXPECT_TRUE(got[0].unit.damaged);
  // The unit passes the limit in its sixth packet and many more follow, yet the overflow counts
  // once per unit.
  EXPECT_EQ(a.counters().overflows, 1u);
  EXPECT_FALSE(got[1].unit.damaged);
}

// A bounded unit that the next one begins inside of is handed over cut.
TEST(PesAssembler, ShortBoundedUnitIsCut) {
  // The length field still declares all 300 data bytes after the cut. The counters run on without
  // a gap, so the damage can only be found by comparing lengths.
  Bytes pes = tsb::PesPacket(0xC0, 1, -1, Pattern(300, 4), true);
  pes.resize(200);  // the rest never comes
  std::uint8_t cc = 0;
  Bytes ts = tsb::PesPackets(kPid, &cc, pes);
  Bytes next = tsb::PesPackets(kPid, &cc, tsb::PesPacket(0xC0, 2, -1, {1}, true));
  ts.insert(ts.end(), next.begin(), next.end());
  PesAssembler a;
  std::vector<Got> got = FeedAll(a, ts);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].data.size(), 200u - 14u);
  EXPECT_TRUE(got[0].unit.damaged);
}

}  // namespace
