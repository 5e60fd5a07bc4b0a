// PSIP tables end to end on a loaded board: a stream built in the test is
// played through the disk streamer, the section engine gathers the sections,
// the monitors and getters hand them to the parsers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>

#include "atsc_builder.h"
#include "atsc_psip.h"
#include "graphics_library.h"
#include "halyard/board/board.h"
#include "halyard/board/osal.h"
#include "halyard/board/transport.h"
#include "halyard/testing/board_fixture.h"
#include "si_stream_fixture.h"
#include "mpeg_si.h"
#include "pes_library.h"
#include "transport_library.h"

namespace {

namespace fs = std::filesystem;
namespace tp = halyard::board::transport;
using atsct::Bits;
using atsct::Bytes;
using atsct::Channel;

// Nearly every table of these tests is played on this PID, so a getter or monitor listening here
// has to pick its own table out of the others.
constexpr std::uint16_t kBase = ATSC_PSIP_BASE_PID;
// Mgt() also names this PID in its second entry, which the MGT monitor test checks, so the two
// change together.
constexpr std::uint16_t kEitPid = 0x1D00;
constexpr std::uint16_t kEttPid = 0x1E00;

// The minor number also sets the program number and source id: Ch(2, 0x41) gives program 2 and
// source 0x102. The second stream sits one PID above pcr, so callers space their pcr values at
// least two apart.
Channel Ch(std::uint16_t minor, std::uint16_t pcr) {
  Channel c;
  c.name = u"KHAL";
  c.major = 30;
  c.minor = minor;
  c.program = minor;
  c.sourceId = static_cast<std::uint16_t>(0x100 + minor);
  c.serviceType = 2;
  c.descriptors = atsct::ServiceLocation(pcr, {{0x02, pcr, "eng"}, {0x81, static_cast<std::uint16_t>(pcr + 1), "eng"}});
  return c;
}

// First half of a two-section table: section 0 of last section 1, with channels 1 and 2. Tvct1()
// supplies section 1 with channel 3, and both need the same tsid to join into one table of three
// channels.
Bytes Tvct(std::uint16_t tsid) {
  return atsct::Vct(0xC8, tsid, {Ch(1, 0x31), Ch(2, 0x41)}, {}, 0, 1);
}
Bytes Tvct1(std::uint16_t tsid) { return atsct::Vct(0xC8, tsid, {Ch(3, 0x51)}, {}, 1, 1); }

// Two entries of 11 bytes each (88 bits), then an empty descriptor loop. The leading count of 2
// has to match the entries written, and the final argument 4 is the version the monitor test reads
// back.
Bytes Mgt() {
  Bits b;
  b.Put(2, 16);
  b.Put(0x0000, 16).Reserved(3).Put(kBase, 13).Reserved(3).Put(1, 5).Put(500, 32).Reserved(4).Put(0, 12);
  b.Put(0x0100, 16).Reserved(3).Put(kEitPid, 13).Reserved(3).Put(2, 5).Put(900, 32).Reserved(4).Put(0, 12);
  b.Reserved(4).Put(0, 12);
  return atsct::Psip(0xC7, 0, b.bytes(), 4);
}

// The 18 comes back from the getter as GPS_UTC_offset, so the expected text of the Stt case
// depends on it.
Bytes Stt(std::uint32_t time) {
  Bits b;
  b.Put(time, 32).Put(18, 8).Put(0, 1).Reserved(2).Put(0, 5).Put(0, 8);
  return atsct::Psip(0xCD, 0, b.bytes(), 0);
}

// The region goes in the low byte of the table id extension, so Rrt(2) carries 0xFF02. That is
// what tells two regions apart when both are on one PID.
Bytes Rrt(std::uint8_t region) {
  Bits b;
  Bytes name = atsct::Mss("eng", {"R" + std::to_string(region)});
  b.Put(name.size(), 8).Bytes(name).Put(0, 8).Reserved(6).Put(0, 10);
  return atsct::Psip(0xCA, static_cast<std::uint16_t>(0xFF00 | region), b.bytes());
}

// The extension 0x0005 is what the getter case reads back as dcc_id.
Bytes Dcct() {
  Bits b;
  b.Put(0, 8).Reserved(6).Put(0, 10);
  return atsct::Psip(0xD3, 0x0005, b.bytes());
}

// The body is empty, so the version, 6, is the value the getter case checks.
Bytes Dccsct() {
  Bits b;
  b.Put(0, 8).Reserved(6).Put(0, 10);
  return atsct::Psip(0xD4, 0, b.bytes(), 6);
}

// Two values are checked later: the first field 0x0777, read back as event id 1911, and the 3 in
// the four-bit field, read back as the alert priority. The lengths and counts written as zero keep
// the rest of the section empty.
Bytes Eas() {
  Bits b;
  b.Put(0x0777, 16).Put(atsct::Lang("WXR"), 24).Put(0, 8).Put(0, 8).Put(0, 8).Put(0, 32).Put(0, 16);
  b.Reserved(12).Put(3, 4).Put(0, 16).Reserved(6).Put(0, 10).Reserved(6).Put(0, 10).Put(0, 16).Put(0, 16);
  b.Put(0, 8).Put(0, 8).Reserved(6).Put(0, 10);
  return atsct::Psip(0xD8, 0, b.bytes());
}

// The body starts with the 32-bit etm id. Sections on the same PID differ by it, so it is the key
// a caller passes to get one text and not another.
Bytes Ett(std::uint32_t etm, const std::string& text) {
  Bits b;
  b.Put(etm, 32).Bytes(atsct::Mss("eng", {text}));
  return atsct::Psip(0xCC, 0, b.bytes());
}

// The start time follows from the id, so events stay distinct and ordered: id 70 starts at 70000,
// id 71 at 71000.
atsct::Event Ev(std::uint16_t id) {
  atsct::Event e;
  e.id = id;
  e.start = 1000u * id;
  e.length = 1800;
  e.title = atsct::Mss("eng", {"Show"});
  return e;
}

// Every table of the stream, each table on its PID.
Bytes FullStream() {
  // Continuity counters run per PID, so each PID needs its own; sharing one would show up as gaps
  // in the packets of every PID.
  std::uint8_t ccBase = 0, ccEit = 0, ccEtt = 0;
  Bytes out = tsb::Packetize(kBase, &ccBase,
                             {Stt(0x50000000), Mgt(), Rrt(1), Rrt(2), Dcct(), Dccsct(), Eas(),
                              atsct::Vct(0xC9, 0x0C, {Ch(9, 0x61)}), Tvct(0x0AB), Tvct1(0x0AB)},
                             true);
  // Source 6 comes first as a decoy for a request for source 7. The events of source 7 are split
  // over two sections, 70 and 71 in the first and 72 in the second, so a getter has to join them.
  Bytes eit = tsb::Packetize(kEitPid, &ccEit,
                             {atsct::Eit(6, {Ev(60)}), atsct::Eit(7, {Ev(70), Ev(71)}, 0, 1),
                              atsct::Eit(7, {Ev(72)}, 1, 1)});
  // The wanted text is the second one, so taking the first section on the PID would return "one".
  Bytes ett = tsb::Packetize(kEttPid, &ccEtt, {Ett(0x01010001, "one"), Ett(0x01020002, "two")});
  return tsb::Cat({out, eit, ett});
}

class AtscBoardTest : public sitest::SiStreamTest {};

// What the event procedures of the monitor tests saw.
struct Delivery {
  // Guards the fields below, which the event procedures write while the test polls them through
  // WaitFor. The address of the struct is handed to the monitor as its parameter, so it must
  // outlive the monitor.
  std::mutex mu;
  std::vector<std::uint32_t> events;
  AtscVirtualChannelTable* vct = nullptr;
  AtscMasterGuideTable* mgt = nullptr;
  // Starts as an error, so a test cannot pass its result check unless a parse really ran.
  ErrCode result = generalError;
};

// Each event is recorded, but only the first table is parsed. Once vct is set, later deliveries
// return early, so the pointer is not overwritten and its table not lost.
void VctProc(std::uint32_t event, usrPSIControl* m, std::uintptr_t param) {
  auto* d = reinterpret_cast<Delivery*>(param);
  std::lock_guard<std::mutex> lock(d->mu);
  d->events.push_back(event);
  if (event != psiDataReceived || d->vct != nullptr) return;
  PSIDataArray* data = nullptr;
  if (ReadPSIData(m, &data) != noError) return;
  EXPECT_EQ(data->pid, kBase);
  // Table mode has to hand over both sections in one delivery; ParseTvct then takes the whole
  // array of section pointers.
  EXPECT_EQ(data->numSections, 2);
  d->result = ParseTvct(data->sectPtr, &d->vct);
  // The test reads the parsed table after this call, so it relies on that table standing apart
  // from the section data.
  FreePSIData(data);
}

// Unlike VctProc it acts on the section event, and parses just the first section pointer, since an
// MGT delivery holds one section.
void MgtProc(std::uint32_t event, usrPSIControl* m, std::uintptr_t param) {
  auto* d = reinterpret_cast<Delivery*>(param);
  std::lock_guard<std::mutex> lock(d->mu);
  d->events.push_back(event);
  if (event != psiSectionReceived || d->mgt != nullptr) return;
  PSIDataArray* data = nullptr;
  if (ReadPSIData(m, &data) != noError) return;
  d->result = ParseMgtSection(reinterpret_cast<const std::uint8_t*>(data->sectPtr[0]), &d->mgt);
  FreePSIData(data);
}

// Checks up to 300 times, one tick apart, and returns false if the condition never holds. The lock
// is released before the delay so that an event procedure can get in. The condition runs with the
// mutex held and must not lock it again.
bool WaitFor(Delivery& d, const std::function<bool()>& done) {
  for (int i = 0; i < 300; ++i) {
    {
      std::lock_guard<std::mutex> lock(d.mu);
      if (done()) return true;
    }
    OS_Delay(1);
  }
  return false;
}

TEST_F(AtscBoardTest, TvctMonitorDeliversTheWholeTable) {
  Delivery d;
  usrPSIControl* m = nullptr;
  ASSERT_EQ(MonitorTvct(tsd_, tableMode, psiOneShot, VctProc, reinterpret_cast<std::uintptr_t>(&d), &m), noError);
  ASSERT_NE(m, nullptr);
  // A section number has eight bits, so a table can have up to 256 sections, and the monitor
  // leaves room for all of them.
  EXPECT_EQ(m->maxSections, 256u);
  EXPECT_EQ(m->maxData, 1024u);
  // Section 1 first: the table mode gathers from section 0 on.
  std::uint8_t cc = 0;
  Play(tsb::Packetize(kBase, &cc, {Tvct1(0xAB), Mgt(), Tvct(0xAB), Tvct1(0xAB)}, true));
  ASSERT_TRUE(WaitFor(d, [&] { return d.vct != nullptr; }));
  // From here on the delivery is read without its mutex, which relies on the event procedure no
  // longer running once the monitor is cancelled.
  CancelPSIPidMonitor(m);
  ASSERT_EQ(d.result, noError);
  AtscVirtualChannelTable* t = d.vct;
  EXPECT_EQ(t->transport_stream_id, 0xAB);
  ASSERT_EQ(t->num_channels, 3);
  auto* c = static_cast<AtscVirtualChannel*>(t->channels);
  // The channels must come out in section order: minors 1 and 2 from section 0, then 3 from
  // section 1. The PCR PIDs follow as 0x31, 0x41 and 0x51. The name has four characters, so index
  // 4 must be zero.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(c[i].minor_channel_number, i + 1);
    EXPECT_EQ(c[i].short_name[0], u'K');
    EXPECT_EQ(c[i].short_name[4], 0);
    // Makes sure the tag and length bytes are there before the descriptor is looked at and parsed.
    ASSERT_GE(c[i].descriptors_length, 2);
    ServiceLocation* sl = nullptr;
    ASSERT_EQ(c[i].descriptors[0], 0xA1);
    ASSERT_EQ(ParseServiceLocationDescriptor(c[i].descriptors, &sl), noError);
    EXPECT_EQ(sl->PCR_PID, 0x31 + 0x10 * i);
    EXPECT_EQ(sl->number_elements, 2);
    FreeMpegDescriptor(sl);
  }
  FreeAtscTable(t);
}

TEST_F(AtscBoardTest, MgtMonitorDeliversItsSection) {
  Delivery d;
  usrPSIControl* m = nullptr;
  ASSERT_EQ(MonitorMgt(tsd_, psiOneShot, MgtProc, reinterpret_cast<std::uintptr_t>(&d), &m), noError);
  EXPECT_EQ(m->maxSections, 1u);
  EXPECT_EQ(m->maxData, 4096u);
  std::uint8_t cc = 0;
  // Two other tables precede the MGT on the same PID, so the monitor must filter by table and not
  // just take the first section.
  Play(tsb::Packetize(kBase, &cc, {Tvct(1), Stt(5), Mgt()}));
  ASSERT_TRUE(WaitFor(d, [&] { return d.mgt != nullptr; }));
  CancelPSIPidMonitor(m);
  ASSERT_EQ(d.result, noError);
  EXPECT_EQ(d.mgt->version_number, 4);
  ASSERT_EQ(d.mgt->tables_defined, 2);
  EXPECT_EQ(d.mgt->tables[0].table_type_PID, kBase);
  EXPECT_EQ(d.mgt->tables[1].table_type, 0x100u);
  EXPECT_EQ(d.mgt->tables[1].table_type_PID, kEitPid);
  EXPECT_EQ(d.mgt->tables[1].number_bytes, 900u);
  FreeAtscSection(d.mgt);
}

TEST_F(AtscBoardTest, SectionsPerDeliveryFollowTheMode) {
  // Nothing is played here; each case starts a monitor and reads the limits in its handle. Table
  // modes allow 256 sections and section modes 1, while the data limit depends on the table: 1024
  // for the channel tables, 4096 for EIT and ETT.
  struct Case {
    const char* name;
    std::function<ErrCode(usrPSIControl**)> start;
    std::uint32_t sections, data;
  } cases[] = {
      {"TVCT section mode", [&](usrPSIControl** m) { return MonitorTvct(tsd_, sectionMode, 1, AtscSyncEventProc, 0, m); }, 1, 1024},
      {"CVCT eager table mode", [&](usrPSIControl** m) { return MonitorCvct(tsd_, eagerTableMode, 1, AtscSyncEventProc, 0, m); }, 256, 1024},
      {"EIT table mode", [&](usrPSIControl** m) { return MonitorEit(tsd_, kEitPid, 7, tableMode, 1, AtscSyncEventProc, 0, m); }, 256, 4096},
      {"EIT section mode", [&](usrPSIControl** m) { return MonitorEit(tsd_, kEitPid, 7, sectionMode, 1, AtscSyncEventProc, 0, m); }, 1, 4096},
      {"ETT", [&](usrPSIControl** m) { return MonitorEtt(tsd_, kEttPid, 0x01020002, 1, AtscSyncEventProc, 0, m); }, 1, 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    usrPSIControl* m = nullptr;
    ASSERT_EQ(c.start(&m), noError);
    EXPECT_EQ(m->maxSections, c.sections);
    EXPECT_EQ(m->maxData, c.data);
    CancelPSIPidMonitor(m);
  }
}

TEST_F(AtscBoardTest, RefusedMonitorOrFilterStartsNothing) {
  usrPSIControl* m = nullptr;
  // Makes the driver's filter request fail with EIO. The monitor must report generalError and
  // leave the caller's handle null.
  ASSERT_EQ(halyard::board::InjectFault("/dev/QVTransport", tp::kGetTIDPSIFilter, EIO), 0);
  EXPECT_EQ(MonitorMgt(tsd_, 1, AtscSyncEventProc, 0, &m), generalError);
  EXPECT_EQ(m, nullptr);
  // MonitorPSIPid refused before its task starts: the filter built for it
  // is freed (ASan) and no handle stored.
  ASSERT_NE(GraphicsInit(), 0);
  // The library is already up at this point, so a semaphore created during bring-up cannot meet
  // the fault in place of the monitor's.
  ASSERT_EQ(halyard::board::InjectFault("/dev/QVOsal", halyard::board::osal::kCreateSemaphore, ENOMEM), 0);
  EXPECT_EQ(MonitorTvct(tsd_, tableMode, 1, AtscSyncEventProc, 0, &m), outOfCPUMemoryError);
  EXPECT_EQ(m, nullptr);
  // The getter's own semaphore.
  AtscVirtualChannelTable* t = reinterpret_cast<AtscVirtualChannelTable*>(1);
  ASSERT_EQ(halyard::board::InjectFault("/dev/QVOsal", halyard::board::osal::kCreateSemaphore, ENOMEM), 0);
  EXPECT_EQ(GetTvct(tsd_, &t, 10), outOfCPUMemoryError);
  // The pointer began as the non-null value 1, so null here shows that the getter itself clears
  // its output on failure.
  EXPECT_EQ(t, nullptr);
}

TEST_F(AtscBoardTest, GetTvctTimesOutWithoutATable) {
  AtscVirtualChannelTable* t = reinterpret_cast<AtscVirtualChannelTable*>(1);
  long long start = halyard::testing::NowMs();
  // The limit is in ticks, so a fifth of a second's worth is 200 ms. The lower bound of 190 below
  // leaves 10 ms for tick rounding.
  EXPECT_EQ(GetTvct(tsd_, &t, OS_GetTicksPerSecond() / 5), timeoutError);
  EXPECT_GE(halyard::testing::NowMs() - start, 190);
  EXPECT_EQ(t, nullptr);
}

TEST_F(AtscBoardTest, BadCrcSectionIsNeverParsed) {
  Bytes bad = Tvct(0xBAD);
  // The last byte belongs to the section's CRC, so the content stays intact and only the checksum
  // fails to match.
  bad[bad.size() - 1] ^= 0xFF;
  std::uint8_t cc = 0;
  // The damaged section 0 is followed by a good section 1 of the same table, then by a complete
  // good table. Getting id 0x600D with three channels shows that nothing of the first table was
  // used.
  Bytes stream = tsb::Packetize(kBase, &cc, {bad, Tvct1(0xBAD), Tvct(0x600D), Tvct1(0x600D)});
  AtscVirtualChannelTable* t = nullptr;
  ErrCode r = GetWhilePlaying([&] { return GetTvct(tsd_, &t, 3 * OS_GetTicksPerSecond()); }, stream);
  ASSERT_EQ(r, noError);
  EXPECT_EQ(t->transport_stream_id, 0x600D);
  EXPECT_EQ(t->num_channels, 3);
  FreeAtscTable(t);
}

TEST_F(AtscBoardTest, ScrambledPidEndsTheWait) {
  std::uint8_t cc = 0;
  Bytes stream = tsb::Packetize(kBase, &cc, {Tvct(1), Tvct1(1)});
  // Steps through the 188-byte packets and sets the top bit of the fourth header byte. The payload
  // is left as it was, so the marking alone must end the wait, with scrambledError and not a
  // timeout.
  for (std::size_t p = 0; p < stream.size(); p += 188) stream[p + 3] |= 0x80;  // transport_scrambling_control
  AtscVirtualChannelTable* t = reinterpret_cast<AtscVirtualChannelTable*>(1);
  ErrCode r = GetWhilePlaying([&] { return GetTvct(tsd_, &t, 3 * OS_GetTicksPerSecond()); }, stream);
  EXPECT_EQ(r, scrambledError);
  EXPECT_EQ(t, nullptr);
}

// With its table on the stream a getter returns as soon as it has it: the
// end of its monitor costs no whole second.
TEST_F(AtscBoardTest, GetterWithItsTableOnTheStreamReturnsAtOnce) {
  std::uint8_t cc = 0;
  Bytes stream = tsb::Packetize(kBase, &cc, {Mgt()});
  long long took = 0;
  AtscMasterGuideTable* t = nullptr;
  ErrCode r = GetWhilePlaying(
      [&] {
        // The clock runs inside the callable, so only the getter's own call is timed and not the
        // rest of GetWhilePlaying.
        long long start = halyard::testing::NowMs();
        ErrCode e = GetMgtSection(tsd_, &t, 3 * OS_GetTicksPerSecond());
        took = halyard::testing::NowMs() - start;
        return e;
      },
      stream);
  ASSERT_EQ(r, noError);
  FreeAtscSection(t);
  // Well under one second, so a monitor shutdown that waited a whole second would fail here even
  // though the table arrived.
  EXPECT_LT(took, 600);
}

TEST_F(AtscBoardTest, ConcurrentGettersShareNothing) {
  // The library's first bring-up is not made for two threads at once.
  ASSERT_NE(GraphicsInit(), 0);
  AtscVirtualChannelTable* a = nullptr;
  AtscVirtualChannelTable* b = nullptr;
  // The results a and b are declared before the futures, so they outlive them. A future from
  // std::async waits for its thread when destroyed, so an early exit from a failed assertion
  // leaves no thread writing to dead variables.
  auto ra = std::async(std::launch::async, [&] { return GetTvct(tsd_, &a, 3 * OS_GetTicksPerSecond()); });
  auto rb = std::async(std::launch::async, [&] { return GetTvct(tsd_, &b, 3 * OS_GetTicksPerSecond()); });
  // Playing starts once both monitors are up; otherwise the slower getter could miss sections that
  // had already gone by.
  ASSERT_TRUE(WaitMonitors(2));
  std::uint8_t cc = 0;
  Play(tsb::Packetize(kBase, &cc, {Tvct(0x77), Tvct1(0x77)}));
  EXPECT_EQ(ra.get(), noError);
  EXPECT_EQ(rb.get(), noError);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Each caller frees its own result, so a table shared between the two would be freed twice.
  EXPECT_NE(a, b);
  EXPECT_EQ(a->num_channels, 3);
  EXPECT_EQ(b->num_channels, 3);
  FreeAtscTable(a);
  FreeAtscTable(b);
}

// Each getter against the full stream: the record of its own table only.
struct GetterCase {
  // Also becomes part of the test's name, so it must be unique and made of letters and digits.
  const char* name;
  std::function<ErrCode(TSD_HANDLE, std::string*)> get;  // describes what it got
  std::string want;
};

// Found by GoogleTest through the argument's namespace; without it a failing case would be printed
// as raw bytes.
void PrintTo(const GetterCase& c, std::ostream* os) { *os << c.name; }

std::vector<GetterCase> Getters() {
  // In ticks, like the other getter limits. Being a constant expression, it can be used in the
  // lambdas below without a capture.
  constexpr std::uint32_t kLimit = 300;
  return {
      {"Tvct",
       [](TSD_HANDLE tsd, std::string* got) {
         // The expected 171 is 0x0AB in decimal, and the 3 requires both sections of the table.
         AtscVirtualChannelTable* t = nullptr;
         ErrCode r = GetTvct(tsd, &t, kLimit);
         if (t) {
           *got = std::to_string(t->transport_stream_id) + "/" + std::to_string(t->num_channels);
           FreeAtscTable(t);
         }
         return r;
       },
       "171/3"},
      {"Cvct",
       [](TSD_HANDLE tsd, std::string* got) {
         // The stream holds both kinds of channel table on one PID; minor 9 exists only in the
         // cable one, so the value shows which was taken. The channel array needs the cable record
         // type here.
         AtscVirtualChannelTable* t = nullptr;
         ErrCode r = GetCvct(tsd, &t, kLimit);
         if (t) {
           *got = std::to_string(static_cast<AtscCableVirtualChannel*>(t->channels)[0].minor_channel_number);
           FreeAtscTable(t);
         }
         return r;
       },
       "9"},
      {"Stt",
       [](TSD_HANDLE tsd, std::string* got) {
         AtscSystemTimeTable* t = nullptr;
         ErrCode r = GetSttSection(tsd, &t, kLimit);
         if (t) {
           *got = std::to_string(t->system_time) + "/" + std::to_string(t->GPS_UTC_offset);
           FreeAtscSection(t);
         }
         return r;
       },
       "1342177280/18"},
      {"Mgt",
       [](TSD_HANDLE tsd, std::string* got) {
         AtscMasterGuideTable* t = nullptr;
         ErrCode r = GetMgtSection(tsd, &t, kLimit);
         if (t) {
           *got = std::to_string(t->tables_defined);
           FreeAtscSection(t);
         }
         return r;
       },
       "2"},
      {"Rrt",
       [](TSD_HANDLE tsd, std::string* got) {
         AtscRatingRegionTable* t = nullptr;
         // Region 1 comes earlier in the stream, so returning the first rating table found would
         // give "1".
         ErrCode r = GetRrtSection(tsd, 2, &t, kLimit);
         if (t) {
           *got = std::to_string(t->rating_region);
           FreeAtscSection(t);
         }
         return r;
       },
       "2"},
      {"Dcct",
       [](TSD_HANDLE tsd, std::string* got) {
         AtscDccTable* t = nullptr;
         ErrCode r = GetDcctSection(tsd, &t, kLimit);
         if (t) {
           *got = std::to_string(t->dcc_id);
           FreeAtscSection(t);
         }
         return r;
       },
       "5"},
      {"Dccsct",
       [](TSD_HANDLE tsd, std::string* got) {
         AtscDccSelectionCodeTable* t = nullptr;
         ErrCode r = GetDccsctSection(tsd, &t, kLimit);
         if (t) {
           *got = std::to_string(t->version_number);
           FreeAtscSection(t);
         }
         return r;
       },
       "6"},
      {"Eit",
       [](TSD_HANDLE tsd, std::string* got) {
         AtscEventInformationTable* t = nullptr;
         ErrCode r = GetEit(tsd, kEitPid, 7, &t, kLimit);
         if (t) {
           *got = std::to_string(t->source_id) + ":";
           // Lists the ids in table order, so the text checks the joining of both sections, their
           // order, and that event 60 of source 6 stays out.
           for (int i = 0; i < t->num_events; ++i) *got += " " + std::to_string(t->events[i].event_id);
           FreeAtscTable(t);
         }
         return r;
       },
       "7: 70 71 72"},
      {"Ett",
       [](TSD_HANDLE tsd, std::string* got) {
         AtscEttSection* t = nullptr;
         ErrCode r = GetEttSection(tsd, kEttPid, 0x01020002, &t, kLimit);
         if (t) {
           // The message is still in its encoded form and needs a parse of its own. The text is
           // copied by its byte count into the string before the parsed strings and then the
           // section are freed.
           AtscMultipleString* ms = nullptr;
           if (ParseMultipleString(t->extended_text_message, t->extended_text_message_length, &ms) == noError) {
             const AtscStringSegment& s = ms->strings[0].segments[0];
             *got = std::string(reinterpret_cast<const char*>(s.bytes), s.number_bytes);
             FreeMultipleString(ms);
           }
           FreeAtscSection(t);
         }
         return r;
       },
       "two"},
      {"EAS",
       [](TSD_HANDLE tsd, std::string* got) {
         AtscEasSection* t = nullptr;
         ErrCode r = GetEASSection(tsd, &t, kLimit);
         if (t) {
           *got = std::to_string(t->EAS_event_ID) + "/" + std::to_string(t->alert_priority);
           FreeAtscSection(t);
         }
         return r;
       },
       "1911/3"},
  };
}

class AtscGetterTest : public AtscBoardTest, public ::testing::WithParamInterface<GetterCase> {};

// Each case plays the same full stream, so a getter must select its table among all the others. If
// no table arrives, got stays empty and the comparison fails as well as the error check.
TEST_P(AtscGetterTest, GetsItsTableFromTheStream) {
  std::string got;
  ErrCode r = GetWhilePlaying([&] { return GetParam().get(tsd_, &got); }, FullStream());
  EXPECT_EQ(r, noError) << ErrorString(r);
  EXPECT_EQ(got, GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(Tables, AtscGetterTest, ::testing::ValuesIn(Getters()),
                         [](const ::testing::TestParamInfo<GetterCase>& info) { return info.param.name; });

}  // namespace
