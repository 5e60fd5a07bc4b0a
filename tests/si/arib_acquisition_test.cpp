// ARIB tables end to end on a loaded board: a stream built in the test is
// played through the disk streamer, the section engine filters and gathers
// the sections, the monitors and getters hand them to the parsers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

#include "arib_builder.h"
#include "arib_si.h"
#include "graphics_library.h"
#include "halyard/board/board.h"
#include "halyard/board/osal.h"
#include "halyard/board/transport.h"
#include "halyard/testing/board_fixture.h"
#include "si_stream_fixture.h"
#include "pes_library.h"
#include "transport_library.h"

namespace {

namespace fs = std::filesystem;
namespace tp = halyard::board::transport;
using aribt::Bytes;
using aribt::Desc;

// Equals 496 in decimal, the form in which the Pat and Pmt cases expect it.
constexpr std::uint16_t kPmtPid = 0x01F0;
// The CAT in FullStream names this PID too: its descriptor ends in the bytes 0xE1 0xF5, which are
// 0x01F5 with the three bits above the 13-bit PID set. Change both together.
constexpr std::uint16_t kEcmPid = 0x01F5;

// Section 0 of a two-section table; the last two arguments are the section number and the last
// section number. Only this half has a descriptor.
Bytes Nit0() { return aribt::Nit(4, Desc(0x40, "HAL"), {{0x10, 4, {}}}, 0, 1); }
// Section 1 of the same table, with two more transport streams, so the complete table has one
// descriptor and three streams.
Bytes Nit1() { return aribt::Nit(4, {}, {{0x11, 4, {}}, {0x12, 4, {}}}, 1, 1); }

// Every table of the stream, each on its PID.
Bytes FullStream() {
  // One continuity counter for each PID, advanced through the pointer given to Packetize. A table
  // added on a new PID needs an element of its own; 0 to 11 are taken.
  std::uint8_t cc[16] = {};
  aribt::Content content{1, 1, 2, 0, 0, {{0xC079, 0x120000, 0x003000}}, {}};
  // Some tables are laid out to catch wrong gathering. The NIT starts with section 1, so its
  // sections must be put in order by number, not arrival. The SDT for table 0x46 comes ahead of
  // the wanted 0x42 on the same PID, so a filter that ignored the table id would deliver one
  // service, not two. The EIT's two events lie in separate sections.
  return tsb::Cat({
      tsb::Packetize(0x0000, &cc[0], {tsb::PatSection(0x7FE1, 1, 0, 0, {{0, 0x10}, {0x400, kPmtPid}})}),
      tsb::Packetize(kPmtPid, &cc[1], {tsb::PmtSection(0x400, 1, 0x1FF, {}, {{0x02, 0x111, {}}, {0x0F, 0x112, {}}})}),
      tsb::Packetize(0x0001, &cc[2], {tsb::Section(0x01, 0xFFFF, 2, true, 0, 0, Desc(0x09, Bytes{0, 5, 0xE1, 0xF5}))}),
      tsb::Packetize(kEcmPid, &cc[3], {tsb::Section(0x82, 5, 3, true, 0, 0, Bytes(30, 0xEC))}),
      tsb::Packetize(0x0010, &cc[4], {Nit1(), Nit0(), Nit1()}),
      tsb::Packetize(0x0011, &cc[5], {aribt::Sdt(0x46, 0x20, 4, {{0x500, 0, 0, 0, 0, {}}}),
                                      aribt::Sdt(0x42, 0x10, 4, {{0x400, 1, 1, 4, 0, {}}, {0x401, 0, 0, 0, 0, {}}})}),
      tsb::Packetize(0x0012, &cc[6], {aribt::Eit(0x4E, 0x400, 0x10, 4, {{7, 0xC079, 0x120000, 0x003000, 4, 0, {}}}, 0, 1),
                                      aribt::Eit(0x4E, 0x400, 0x10, 4, {{8, 0xC079, 0x123000, 0x003000, 1, 0, {}}}, 1, 1)}),
      tsb::Packetize(0x0014, &cc[7], {aribt::Tot(0xC079, 0x123456, Desc(0x58, Bytes(13, 0)))}),
      tsb::Packetize(0x001E, &cc[8], {aribt::Dit(true)}),
      tsb::Packetize(0x001F, &cc[9], {aribt::Sit(Desc(0x63, Bytes(8, 0)), {{0x400, 4, {}}})}),
      tsb::Packetize(0x0023, &cc[10], {aribt::Sdtt(0x12, 0x34, 0x10, 4, 0x400, {content})}),
      tsb::Packetize(0x0024, &cc[11], {aribt::Bit(4, {}, {{1, 0, Desc(0xD8, "HAL")}})}),
  });
}

class AribBoardTest : public sitest::SiStreamTest {};

// Stands in where a monitor must have a callback but the test looks only at the start result and
// the handle.
void Ignore(std::uint32_t, usrPSIControl*, std::uintptr_t) {}

TEST_F(AribBoardTest, MonitorsAskForTheirTablesSizes) {
  // The expected sizes differ in two ways: EIT, SIT and SDTT ask for 4096 bytes a section and the
  // others for 1024, and PMT alone asks for one section where the rest allow 256.
  struct Case {
    const char* name;
    std::function<ErrCode(usrPSIControl**)> start;
    std::uint32_t data, sections;
  } cases[] = {
      {"PAT", [&](usrPSIControl** m) { return MonitorAribPat(tsd_, 1, 1, Ignore, 0, m); }, 1024, 256},
      {"PMT", [&](usrPSIControl** m) { return MonitorAribPmt(tsd_, kPmtPid, 0x400, 1, 1, Ignore, 0, m); }, 1024, 1},
      {"CAT", [&](usrPSIControl** m) { return MonitorAribCat(tsd_, 1, 1, Ignore, 0, m); }, 1024, 256},
      {"ECM", [&](usrPSIControl** m) { return MonitorAribEcm(tsd_, kEcmPid, 1, 1, Ignore, 0, m); }, 1024, 256},
      {"NIT", [&](usrPSIControl** m) { return MonitorAribNit(tsd_, 4, 2, 1, Ignore, 0, m); }, 1024, 256},
      {"SDT", [&](usrPSIControl** m) { return MonitorAribSdt(tsd_, 0x42, 0x10, 2, 1, Ignore, 0, m); }, 1024, 256},
      {"EIT", [&](usrPSIControl** m) { return MonitorAribEit(tsd_, 0x4E, 0x400, 2, 1, Ignore, 0, m); }, 4096, 256},
      {"TOT", [&](usrPSIControl** m) { return MonitorAribTot(tsd_, 1, Ignore, 0, m); }, 1024, 256},
      {"DIT", [&](usrPSIControl** m) { return MonitorAribDit(tsd_, 1, Ignore, 0, m); }, 1024, 256},
      {"SIT", [&](usrPSIControl** m) { return MonitorAribSit(tsd_, 2, 1, Ignore, 0, m); }, 4096, 256},
      {"SDTT", [&](usrPSIControl** m) { return MonitorAribSdtt(tsd_, 1, 2, 2, 1, Ignore, 0, m); }, 4096, 256},
      {"BIT", [&](usrPSIControl** m) { return MonitorAribBit(tsd_, 4, 2, 1, Ignore, 0, m); }, 1024, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Null again for each case, so a start that reports noError without storing a handle is
    // caught.
    usrPSIControl* m = nullptr;
    ASSERT_EQ(c.start(&m), noError);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->maxData, c.data);
    EXPECT_EQ(m->maxSections, c.sections);
    // Cancelled before the next case starts, and after the fields are read, so monitors don't pile
    // up on the device.
    CancelPSIPidMonitor(m);
  }
}

TEST_F(AribBoardTest, RefusedFilterOrMonitorStartsNothing) {
  usrPSIControl* m = nullptr;
  // A fault is injected anew before each call under test. This one refuses the filter itself, so
  // the monitor fails at its first step, and EIO comes back as generalError.
  ASSERT_EQ(halyard::board::InjectFault("/dev/QVTransport", tp::kGetTIDPSIFilter, EIO), 0);
  EXPECT_EQ(MonitorAribCat(tsd_, 1, 1, Ignore, 0, &m), generalError);
  EXPECT_EQ(m, nullptr);
  // MonitorPSIPid refused: the filter built for it is freed (ASan) and no
  // handle stored.
  ASSERT_NE(GraphicsInit(), 0);
  // Armed only after GraphicsInit has returned, so the failure can't land in that call instead of
  // the monitor's. ENOMEM comes back as outOfCPUMemoryError.
  ASSERT_EQ(halyard::board::InjectFault("/dev/QVOsal", halyard::board::osal::kCreateSemaphore, ENOMEM), 0);
  EXPECT_EQ(MonitorAribNit(tsd_, 4, 2, 1, Ignore, 0, &m), outOfCPUMemoryError);
  EXPECT_EQ(m, nullptr);
  // The getter's own semaphore: the out-parameter stays as it was.
  AribNit* t = reinterpret_cast<AribNit*>(8);
  ASSERT_EQ(halyard::board::InjectFault("/dev/QVOsal", halyard::board::osal::kCreateSemaphore, ENOMEM), 0);
  EXPECT_EQ(GetAribNit(tsd_, 4, &t, 10), outOfCPUMemoryError);
  // The address 8 is only a marker and is never dereferenced. Being neither null nor a real
  // record, it shows up a store of either kind.
  EXPECT_EQ(t, reinterpret_cast<AribNit*>(8));
}

TEST_F(AribBoardTest, GetterTimesOutAndLeavesTheRecord) {
  AribSdt* t = reinterpret_cast<AribSdt*>(8);
  long long start = halyard::testing::NowMs();
  // Nothing is playing, so the wait can only run out. The limit is in ticks: a fifth of a second,
  // about 200 ms.
  EXPECT_EQ(GetAribSdt(tsd_, 0x42, 0x10, &t, OS_GetTicksPerSecond() / 5), timeoutError);
  // Accepts 10 ms less than the limit, as tick and clock need not line up. There is no upper
  // bound, so a slow machine does not fail the test.
  EXPECT_GE(halyard::testing::NowMs() - start, 190);
  EXPECT_EQ(t, reinterpret_cast<AribSdt*>(8));
}

TEST_F(AribBoardTest, BadCrcSectionIsNeverParsed) {
  Bytes bad = Nit0();
  // The last byte of a section belongs to its CRC_32, so the contents stay well formed and only
  // the checksum is wrong.
  bad[bad.size() - 1] ^= 0xFF;
  Bytes good = aribt::Nit(4, {}, {{0x99, 4, {}}});
  std::uint8_t cc = 0;
  AribNit* t = nullptr;
  // Were the bad section 0 accepted, it would complete the table with Nit1 and the getter would
  // return three streams. Since it is dropped, the getter has to wait for the last section, a
  // whole table in itself, whose single stream is 0x99.
  ErrCode r = GetWhilePlaying([&] { return GetAribNit(tsd_, 4, &t, 3 * OS_GetTicksPerSecond()); },
                              tsb::Packetize(0x0010, &cc, {bad, Nit1(), good}));
  ASSERT_EQ(r, noError);
  ASSERT_EQ(t->numTransportStreams, 1);
  EXPECT_EQ(t->transportStreams[0].transport_stream_id, 0x99);
  // The getter hands the record over to its caller, who must free it.
  FreeAribTable(t);
}

TEST_F(AribBoardTest, ScrambledPidEndsTheWait) {
  std::uint8_t cc = 0;
  Bytes stream = tsb::Packetize(0x0011, &cc, {aribt::Sdt(0x42, 0x10, 4, {})});
  // Byte 3 of each 188-byte packet holds the scrambling control in its top two bits, and 0x80
  // marks the payload as scrambled. The payload stays as built, so the header alone must cause the
  // error.
  for (std::size_t p = 0; p < stream.size(); p += 188) stream[p + 3] |= 0x80;
  AribSdt* t = reinterpret_cast<AribSdt*>(8);
  // The three-second limit is far longer than the stream needs, so scrambledError in place of
  // timeoutError shows that the wait was cut short.
  ErrCode r = GetWhilePlaying([&] { return GetAribSdt(tsd_, 0x42, 0x10, &t, 3 * OS_GetTicksPerSecond()); }, stream);
  EXPECT_EQ(r, scrambledError);
  EXPECT_EQ(t, reinterpret_cast<AribSdt*>(8));
}

// Each getter against the full stream: the record of its own table.
struct GetterCase {
  // Becomes the last part of the gtest test name, so it must be unique and made of letters and
  // digits.
  const char* name;
  // Calls one getter and writes a short text made from its record into the string.
  std::function<ErrCode(TSD_HANDLE, std::string*)> get;
  std::string want;
};

// Found by gtest through its name; without it a failing case would be printed as raw bytes.
void PrintTo(const GetterCase& c, std::ostream* os) { *os << c.name; }

// Shared path of the cases below: get fetches a record, show turns the fields of interest into
// text, and free releases it. R can't be deduced and must be named by the caller. On an error, or
// noError with a null record, got stays untouched, so the empty string fails the comparison with
// want.
template <typename R, typename Get, typename Show>
ErrCode Run(Get get, Show show, ErrCode (*free)(void*), std::string* got) {
  R* r = nullptr;
  ErrCode e = get(&r);
  if (e == noError && r != nullptr) {
    *got = show(*r);
    // Must follow show, which reads the record. The void pointer signature lets FreeAribTable and
    // FreeAribSection both fit.
    free(r);
  }
  return e;
}

// Prints decimal, so values written in hex in the stream look different in want: 0x12 is 18 and
// 0xC079 is 49273.
std::string N(unsigned v) { return std::to_string(v); }

std::vector<GetterCase> Getters() {
  // In ticks, like the other getter limits. As a constexpr passed by value it needs no capture, so
  // the lambdas hold no reference to this function's locals after it returns.
  constexpr std::uint32_t kLimit = 300;
  return {
      {"Pat", [](TSD_HANDLE tsd, std::string* got) {
         // Entry 0 is program 0 with the network PID 0x10, so entry 1 is the one that leads to the
         // PMT.
         return Run<AribPatSection>([&](AribPatSection** r) { return GetAribPatSection(tsd, r, kLimit); },
                                    [](const AribPatSection& s) { return N(s.numPrograms) + "/" + N(s.programs[1].program_map_PID); },
                                    FreeAribSection, got);
       }, "2/496"},
      {"Pmt", [](TSD_HANDLE tsd, std::string* got) {
         return Run<AribPmt>([&](AribPmt** r) { return GetAribPmt(tsd, kPmtPid, 0x400, r, kLimit); },
                             [](const AribPmt& t) { return N(t.pid) + "/" + N(t.numStreams); }, FreeAribTable, got);
       }, "496/2"},
      {"Cat", [](TSD_HANDLE tsd, std::string* got) {
         return Run<AribCatSection>([&](AribCatSection** r) { return GetAribCatSection(tsd, r, kLimit); },
                                    [](const AribCatSection& s) { return N(s.version_number) + "/" + N(s.numDescriptors); },
                                    FreeAribSection, got);
       }, "2/1"},
      {"Ecm", [](TSD_HANDLE tsd, std::string* got) {
         return Run<AribEcmSection>([&](AribEcmSection** r) { return GetAribEcmSection(tsd, kEcmPid, r, kLimit); },
                                    [](const AribEcmSection& s) { return N(s.version_number) + "/" + N(s.body_length); },
                                    FreeAribSection, got);
       }, "3/30"},
      {"Nit", [](TSD_HANDLE tsd, std::string* got) {
         // Index 2 gives 0x12, or 18, only when the sections are joined by number; in order of
         // arrival 0x10 would be last and the text would end in 16.
         return Run<AribNit>([&](AribNit** r) { return GetAribNit(tsd, 4, r, kLimit); },
                             [](const AribNit& t) { return N(t.numDescriptors) + "/" + N(t.numTransportStreams) + "/" +
                                                           N(t.transportStreams[2].transport_stream_id); },
                             FreeAribTable, got);
       }, "1/3/18"},
      {"Sdt", [](TSD_HANDLE tsd, std::string* got) {
         return Run<AribSdt>([&](AribSdt** r) { return GetAribSdt(tsd, 0x42, 0x10, r, kLimit); },
                             [](const AribSdt& t) { return N(t.numServices) + "/" + N(t.services[0].EIT_schedule_flag); },
                             FreeAribTable, got);
       }, "2/1"},
      {"Eit", [](TSD_HANDLE tsd, std::string* got) {
         // The second event comes from section 1, so its start time shows that both sections were
         // joined.
         return Run<AribEit>([&](AribEit** r) { return GetAribEit(tsd, 0x4E, 0x400, r, kLimit); },
                             [](const AribEit& t) { return N(t.numEvents) + "/" + t.events[1].start_time; },
                             FreeAribTable, got);
       }, "2/123000"},
      {"Tot", [](TSD_HANDLE tsd, std::string* got) {
         return Run<AribTotSection>([&](AribTotSection** r) { return GetAribTotSection(tsd, r, kLimit); },
                                    [](const AribTotSection& s) { return N(s.JST_date) + "/" + s.JST_time; },
                                    FreeAribSection, got);
       }, "49273/123456"},
      {"Dit", [](TSD_HANDLE tsd, std::string* got) {
         return Run<AribDitSection>([&](AribDitSection** r) { return GetAribDitSection(tsd, r, kLimit); },
                                    [](const AribDitSection& s) { return N(s.transition_flag); }, FreeAribSection, got);
       }, "1"},
      {"Sit", [](TSD_HANDLE tsd, std::string* got) {
         return Run<AribSit>([&](AribSit** r) { return GetAribSit(tsd, r, kLimit); },
                             [](const AribSit& t) { return N(t.numDescriptors) + "/" + N(t.services[0].running_status); },
                             FreeAribTable, got);
       }, "1/4"},
      {"Sdtt", [](TSD_HANDLE tsd, std::string* got) {
         return Run<AribSdtt>([&](AribSdtt** r) { return GetAribSdtt(tsd, 0x12, 0x34, r, kLimit); },
                              [](const AribSdtt& t) { return N(t.numContents) + "/" + t.contents[0].schedules[0].start_time; },
                              FreeAribTable, got);
       }, "1/120000"},
      {"Bit", [](TSD_HANDLE tsd, std::string* got) {
         return Run<AribBit>([&](AribBit** r) { return GetAribBit(tsd, 4, r, kLimit); },
                             [](const AribBit& t) { return N(t.numBroadcasters) + "/" + N(t.broadcasters[0].numDescriptors); },
                             FreeAribTable, got);
       }, "1/1"},
  };
}

// AribBoardTest brings the loaded board and tsd_, the interface brings GetParam.
class AribGetterTest : public AribBoardTest, public ::testing::WithParamInterface<GetterCase> {};

TEST_P(AribGetterTest, GetsItsTableFromTheStream) {
  std::string got;
  // Every case plays the whole stream, so a getter must also pick its table out from among all the
  // others.
  ErrCode r = GetWhilePlaying([&] { return GetParam().get(tsd_, &got); }, FullStream());
  EXPECT_EQ(r, noError) << ErrorString(r);
  EXPECT_EQ(got, GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(Tables, AribGetterTest, ::testing::ValuesIn(Getters()),
                         [](const ::testing::TestParamInfo<GetterCase>& info) { return info.param.name; });

}  // namespace
