// The call-trace lines of the ARIB and ATSC operations: each parser, free
// operation, monitor and getter run with SI tracing on, its entry and exit
// lines compared with the texts a log reader expects of it.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "arib_builder.h"
#include "arib_descriptors.h"
#include "arib_si.h"
#include "atsc_psip.h"
#include "library_fixture.h"
#include "mpeg_si.h"
#include "sysinit.h"
#include "halyard/board/transport.h"
#include "trace.h"
#include "transport_library.h"

namespace {

using tsb::Bytes;

// Declared on its own first because GCC takes the attribute on a declaration but not in this place
// on a definition. It lets the compiler check the arguments of calls with a literal format;
// formats read from the case tables below go unchecked.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  // Longer text is cut at 511 characters plus the terminating zero, so an expected line must stay
  // within that to match.
  char text[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  return text;
}

// The expected lines show addresses as eight hex digits. On a 64-bit host the low half is
// compared: 0x00007F1234567890 becomes 0x34567890.
std::uint32_t Lo(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

// The trace lines of `text` without their head ("\"tMain\"[clock:   delta d]:");
// other output is dropped.
std::vector<std::string> TraceLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    // The last line may lack its newline: then nl is npos, the rest of the text is the line, and
    // start is set to the end so the loop stops.
    std::size_t nl = text.find('\n', start);
    std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    start = nl == std::string::npos ? text.size() : nl + 1;
    // rfind with position 0 can match at the start only, so this is a prefix test; a line that has
    // the text further on is dropped too.
    if (line.rfind("\"tMain\"[", 0) != 0) continue;
    std::size_t head = line.find("d]:");
    // The 3 skips "d]:" itself: "tMain"[7:   2 d]:FreeAribTable(0x10) leaves FreeAribTable(0x10).
    // A line with the prefix but without this mark is dropped.
    if (head != std::string::npos) lines.push_back(line.substr(head + 3));
  }
  return lines;
}

// What a traced call was handed and gave back, for the expected lines.
struct Call {
  const void* in;        // the first argument
  // Points at a local of the helper that made the call, gone by the time the test looks at it. It
  // is used as a number for the expected entry line and must not be dereferenced.
  const void* outParam;  // the address of the out-parameter
  const void* record;    // what the out-parameter held afterwards
  ErrCode result;
  // Must be called at most once, since it keeps the pointer and a second call would free it again.
  std::function<void()> release;  // frees the record (after the lines were taken)
};

template <typename R, ErrCode (*P)(const std::uint8_t*, R**)>
Call OnBytes(const Bytes& bytes, void (*release)(void*)) {
  // r starts as null, so when the parser refuses the input without setting it, the expected exit
  // line shows 0x00000000.
  R* r = nullptr;
  ErrCode e = P(bytes.data(), &r);
  // The lambda copies e, r and release, as the locals are gone when it runs. After a failed parse
  // it does nothing.
  return {bytes.data(), &r, r, e, [=] {
            if (e == noError) release(r);
          }};
}

template <typename R, ErrCode (*P)(const PSIDataArray*, R**)>
Call OnPsi(const aribt::PsiData& psi) {
  R* r = nullptr;
  // The cases keep their PsiData const, hence the cast. The pointer is fetched once, so the
  // address given to the parser is the one expected in its entry line.
  PSIDataArray* data = const_cast<aribt::PsiData&>(psi).get();
  ErrCode e = P(data, &r);
  return {data, &r, r, e, [=] {
            if (e == noError) FreeAribTable(r);
          }};
}

// For the ATSC table parsers, which take an array of section addresses and no count. The callers
// here pass arrays with one section, and the sections themselves must stay alive during the call.
template <typename R, ErrCode (*P)(const std::uintptr_t*, R**)>
Call OnArray(const std::vector<std::uintptr_t>& sections) {
  R* r = nullptr;
  ErrCode e = P(sections.data(), &r);
  return {sections.data(), &r, r, e, [=] {
            if (e == noError) FreeAtscTable(r);
          }};
}

// These three give the ARIB free operations the plain void(void*) form that OnBytes and the case
// tables store, dropping what the operation returns.
void FreeSection(void* r) { FreeAribSection(r); }
void FreeTable(void* r) { FreeAribTable(r); }
void FreeDescriptor(void* r) { FreeAribDescriptor(r); }

void Ignore(std::uint32_t, usrPSIControl*, std::uintptr_t) {}
// Printed in the entry lines as 0x00001234; the two must change together.
constexpr std::uintptr_t kUser = 0x1234;

class SiTrace : public halyard::testing::LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    Ravelin_Init();
    // When this fails the test body is skipped, but googletest still calls TearDown, so the
    // library is terminated and tracing reset in that case too.
    ASSERT_EQ(QVSys_Inited, 1);
    // Tracing goes on last, after the library is initialised. The 1 selects lines without nesting;
    // ElapsedTimeLinesKeepEachArrow sets 2 to get nesting and elapsed times.
    qvtrace(TRACE_SI, TRACE_P3, 1, 0);
  }
  void TearDown() override {
    // Undone in the reverse order of SetUp: tracing goes off first, so that the shutdown below is
    // not traced.
    qvtrace(0, 0, 0, 0);
    Ravelin_Terminate();
    LibraryTest::TearDown();
  }
  // The trace lines that `body` prints.
  static std::vector<std::string> Lines(const std::function<void()>& body) {
    // googletest allows one stdout capture at a time, so calls of Lines must not be nested.
    // Whatever else body prints is swallowed along with the trace lines.
    testing::internal::CaptureStdout();
    body();
    return TraceLines(testing::internal::GetCapturedStdout());
  }
  // Runs `run`, expects its entry line "name(in,outParam)" and the exit line
  // `exit` formatted with the record and the result's text.
  static void Expect(const char* name, const char* exit, const std::function<Call()>& run) {
    SCOPED_TRACE(name);
    Call c{};
    // run() is called inside the capture and c filled by reference, because the addresses and the
    // result that make up the expected lines are known only after the call.
    std::vector<std::string> got = Lines([&] { c = run(); });
    std::vector<std::string> want = {Format("%s(0x%08X,0x%08X)", name, Lo(c.in), Lo(c.outParam)),
                                     Format(exit, Lo(c.record), ErrorString(c.result))};
    // Comparing whole vectors also fixes the number of lines: a further trace line from a nested
    // operation, or a missing one, fails the case.
    EXPECT_EQ(got, want);
    // Freeing is traced too, so it runs after the lines were taken and in a capture whose lines
    // are dropped.
    Lines(c.release);
  }
};

// run is a plain function pointer because each parser gets its own instantiation of Descriptor
// below, which needs no captured state; the input is built from tag and passed in.
struct DescriptorCase {
  std::uint8_t tag;
  const char* name;
  const char* exit;
  Call (*run)(const Bytes&);
};

template <typename R, ErrCode (*P)(const std::uint8_t*, R**)>
Call Descriptor(const Bytes& bytes) {
  // The descriptors here all go back through FreeAribDescriptor, so only the record type and the
  // parser remain as template arguments.
  return OnBytes<R, P>(bytes, FreeDescriptor);
}
// One Name yields the traced text, the record type and the parser: Content gives
// "ParseAribContentDescriptor", AribContentDescriptor and ParseAribContentDescriptor. The exit
// format is written out by hand, as the blank before the arrow differs between parsers and cannot
// be derived from the name.
#define ARIB_DESCRIPTOR_CASE(tag, Name, exit) \
  DescriptorCase { tag, "ParseArib" #Name "Descriptor", exit, Descriptor<Arib##Name##Descriptor, ParseArib##Name##Descriptor> }

// In this table the tags up to 0x50 print a blank before the arrow and those from 0x52 on do not.
// The comparison is exact, so making the parsers' lines alike would break this test and any log
// reader that matches the text as it stands.
TEST_F(SiTrace, AribDescriptorParsersJoinOrSpaceTheirArrow) {
  const DescriptorCase cases[] = {
      ARIB_DESCRIPTOR_CASE(0x09, ConditionalAccess, "ParseAribConditionalAccessDescriptor -->(0x%08X,%s)"),
      ARIB_DESCRIPTOR_CASE(0x40, NetworkName, "ParseAribNetworkNameDescriptor -->(0x%08X,%s)"),
      ARIB_DESCRIPTOR_CASE(0x41, ServiceList, "ParseAribServiceListDescriptor -->(0x%08X,%s)"),
      ARIB_DESCRIPTOR_CASE(0x43, SatelliteDeliverySystem, "ParseAribSatelliteDeliverySystemDescriptor -->(0x%08X,%s)"),
      ARIB_DESCRIPTOR_CASE(0x48, Service, "ParseAribServiceDescriptor -->(0x%08X,%s)"),
      ARIB_DESCRIPTOR_CASE(0x4D, ShortEvent, "ParseAribShortEventDescriptor -->(0x%08X,%s)"),
      ARIB_DESCRIPTOR_CASE(0x4E, ExtendedEvent, "ParseAribExtendedEventDescriptor -->(0x%08X,%s)"),
      ARIB_DESCRIPTOR_CASE(0x50, Component, "ParseAribComponentDescriptor -->(0x%08X,%s)"),
      ARIB_DESCRIPTOR_CASE(0x52, StreamIdentifier, "ParseAribStreamIdentifierDescriptor-->(0x%08X,%s)"),
      ARIB_DESCRIPTOR_CASE(0x54, Content, "ParseAribContentDescriptor-->(0x%08X,%s)"),
      ARIB_DESCRIPTOR_CASE(0x55, ParentalRating, "ParseAribParentalRatingDescriptor-->(0x%08X,%s)"),
      ARIB_DESCRIPTOR_CASE(0x58, LocalTimeOffset, "ParseAribLocalTimeOffsetDescriptor-->(0x%08X,%s)"),
      ARIB_DESCRIPTOR_CASE(0x63, PartialTransportStream, "ParseAribPartialTransportStreamDescriptor-->(0x%08X,%s)"),
      ARIB_DESCRIPTOR_CASE(0xC0, HierarchicalTransmission, "ParseAribHierarchicalTransmissionDescriptor-->(0x%08X,%s)"),
      ARIB_DESCRIPTOR_CASE(0xC1, DigitalCopyControl, "ParseAribDigitalCopyControlDescriptor-->(0x%08X,%s)"),
      ARIB_DESCRIPTOR_CASE(0xC2, NetworkIdentification, "ParseAribNetworkIdentificationDescriptor-->(0x%08X,%s)"),
      ARIB_DESCRIPTOR_CASE(0xC3, PartialTsTime, "ParseAribPartialTsTimeDescriptor-->(0x%08X,%s)"),
      ARIB_DESCRIPTOR_CASE(0xC4, AudioComponent, "ParseAribAudioComponentDescriptor-->(0x%08X,%s)"),
      ARIB_DESCRIPTOR_CASE(0xC5, HyperLink, "ParseAribHyperLinkDescriptor-->(0x%08X,%s)"),
      ARIB_DESCRIPTOR_CASE(0xC6, TargetArea, "ParseAribTargetAreaDescriptor-->(0x%08X,%s)"),
      ARIB_DESCRIPTOR_CASE(0xC7, DataContents, "ParseAribDataContentsDescriptor-->(0x%08X,%s)"),
      ARIB_DESCRIPTOR_CASE(0xC8, VideoDecodeControl, "ParseAribVideoDecodeControlDescriptor-->(0x%08X,%s)"),
      ARIB_DESCRIPTOR_CASE(0xC9, DownloadContent, "ParseAribDownloadContentDescriptor-->(0x%08X,%s)"),
      ARIB_DESCRIPTOR_CASE(0xCA, CaEmmTs, "ParseAribCaEmmTsDescriptor-->(0x%08X,%s)"),
      ARIB_DESCRIPTOR_CASE(0xCB, CaContractInfo, "ParseAribCaContractInfoDescriptor-->(0x%08X,%s)"),
      ARIB_DESCRIPTOR_CASE(0xCC, CaService, "ParseAribCaServiceDescriptor-->(0x%08X,%s)"),
      ARIB_DESCRIPTOR_CASE(0xD5, Series, "ParseAribSeriesDescriptor-->(0x%08X,%s)"),
      ARIB_DESCRIPTOR_CASE(0xD6, EventGroup, "ParseAribEventGroupDescriptor-->(0x%08X,%s)"),
      ARIB_DESCRIPTOR_CASE(0xD7, SiParameter, "ParseAribSiParameterDescriptor-->(0x%08X,%s)"),
      ARIB_DESCRIPTOR_CASE(0xD8, BroadcasterName, "ParseAribBroadcasterNameDescriptor-->(0x%08X,%s)"),
      ARIB_DESCRIPTOR_CASE(0xD9, ComponentGroup, "ParseAribComponentGroupDescriptor-->(0x%08X,%s)"),
      ARIB_DESCRIPTOR_CASE(0xFC, EmergencyInformation, "ParseAribEmergencyInformationDescriptor-->(0x%08X,%s)"),
      ARIB_DESCRIPTOR_CASE(0xFD, DataComponent, "ParseAribDataComponentDescriptor-->(0x%08X,%s)"),
      ARIB_DESCRIPTOR_CASE(0xFE, SystemManagement, "ParseAribSystemManagementDescriptor-->(0x%08X,%s)"),
  };
  // A body that most parsers take whole and the rest refuse: both print
  // the same two lines, the record (or 0) and the result's text.
  for (const DescriptorCase& c : cases) {
    // Rebuilt for each tag with the same eight-byte body. It has to outlive the Expect call, as
    // the lambda refers to it and the parser reads it there.
    Bytes bytes = aribt::Desc(c.tag, Bytes{0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
    Expect(c.name, c.exit, [&] { return c.run(bytes); });
  }
}

TEST_F(SiTrace, AribSectionAndTableParsers) {
  // The contents matter little here: the lines show addresses and the result, none of the fields.
  std::vector<aribt::Entry> entries = {{0x7FE1, 0x0004, aribt::Desc(0x52, Bytes{0x10})}};
  std::vector<aribt::EitEvent> events = {{0x1000, 0xE7A1, 0x190000, 0x003000, 4, 0, {}}};
  aribt::Content content{1, 0x0123, 0x0124, 2, 1, {{0xE7A1, 0x120000, 0x000500}}, {}};
  const Bytes pat = tsb::PatSection(0x7FE1, 3, 0, 0, {{0, 0x0010}, {0x0400, 0x1FC8}});
  const Bytes pmt = tsb::PmtSection(0x0400, 5, 0x01FF, {}, {{0x02, 0x0111, {}}});
  const Bytes cat = tsb::Section(0x01, 0xFFFF, 2, true, 0, 0, aribt::Desc(0x09, Bytes{0x00, 0x05, 0xE1, 0x00}));
  // Round brackets make 20 bytes of 0xEC; braces would make a vector of the two bytes 20 and 0xEC.
  // The same holds for the ATSC bodies further down.
  const Bytes ecm = tsb::Section(0x82, 0x0001, 1, true, 0, 0, Bytes(20, 0xEC));
  const Bytes emm = tsb::Section(0x85, 0x1234, 1, true, 0, 0, Bytes(14, 0xEE));
  const Bytes tot = aribt::Tot(0xE7A1, 0x123456, {});
  const Bytes dit = aribt::Dit(true);
  const Bytes nit = aribt::Nit(0x0004, {}, entries);
  const Bytes sdt = aribt::Sdt(0x42, 0x7FE1, 0x0004, {{0x0400, 1, 1, 4, 0, {}}});
  const Bytes bit = aribt::Bit(0x0004, {}, entries);
  const Bytes sit = aribt::Sit({}, entries);
  const Bytes eit = aribt::Eit(0x4E, 0x0400, 0x7FE1, 0x0004, events);
  const Bytes sdtt = aribt::Sdtt(0x01, 0x02, 0x7FE1, 0x0004, 0x0400, {content});
  // The table parsers take their sections through a PsiData, the section parsers take the raw
  // bytes. Both forms of one table are built from the same Bytes, and all of these must live until
  // the loop at the end has run.
  const aribt::PsiData pmtData({pmt}), nitData({nit}), sdtData({sdt}), bitData({bit}), sitData({sit}),
      eitData({eit}), sdttData({sdtt});
  struct Case {
    const char* name;
    const char* exit;
    // A std::function rather than a function pointer, since the lambdas capture the tables above
    // by reference.
    std::function<Call()> run;
  } cases[] = {
      {"ParseAribPatSection", "ParseAribPatSection -->(0x%08X,%s)",
       [&] { return OnBytes<AribPatSection, ParseAribPatSection>(pat, FreeSection); }},
      {"ParseAribPmtSection", "ParseAribPmtSection -->(0x%08X,%s)",
       [&] { return OnBytes<AribPmtSection, ParseAribPmtSection>(pmt, FreeSection); }},
      {"ParseAribPmt", "ParseAribPmt -->(0x%08X,%s)", [&] { return OnPsi<AribPmt, ParseAribPmt>(pmtData); }},
      {"ParseAribCatSection", "ParseAribCatSection -->(0x%08X,%s)",
       [&] { return OnBytes<AribCatSection, ParseAribCatSection>(cat, FreeSection); }},
      {"ParseAribEcmSection", "ParseAribEcmSection -->(0x%08X,%s)",
       [&] { return OnBytes<AribEcmSection, ParseAribEcmSection>(ecm, FreeSection); }},
      {"ParseAribEmmSection", "ParseAribEmmSection -->(0x%08X,%s)",
       [&] { return OnBytes<AribEmmSection, ParseAribEmmSection>(emm, FreeSection); }},
      {"ParseAribTotSection", "ParseAribTotSection -->(0x%08X,%s)",
       [&] { return OnBytes<AribTotSection, ParseAribTotSection>(tot, FreeSection); }},
      {"ParseAribDitSection", "ParseAribDitSection -->(0x%08X,%s)",
       [&] { return OnBytes<AribDitSection, ParseAribDitSection>(dit, FreeSection); }},
      {"ParseAribNitSection", "ParseAribNitSection -->(0x%08X,%s)",
       [&] { return OnBytes<AribNitSection, ParseAribNitSection>(nit, FreeSection); }},
      {"ParseAribNit", "ParseAribNit -->(0x%08X,%s)", [&] { return OnPsi<AribNit, ParseAribNit>(nitData); }},
      {"ParseAribSdtSection", "ParseAribSdtSection -->(0x%08X,%s)",
       [&] { return OnBytes<AribSdtSection, ParseAribSdtSection>(sdt, FreeSection); }},
      {"ParseAribSdt", "ParseAribSdt -->(0x%08X,%s)", [&] { return OnPsi<AribSdt, ParseAribSdt>(sdtData); }},
      // The BIT and EIT sections print their result right after the name.
      {"ParseAribBitSection", "ParseAribBitSection(0x%08X,%s)",
       [&] { return OnBytes<AribBitSection, ParseAribBitSection>(bit, FreeSection); }},
      {"ParseAribBit", "ParseAribBit -->(0x%08X,%s)", [&] { return OnPsi<AribBit, ParseAribBit>(bitData); }},
      {"ParseAribSitSection", "ParseAribSitSection -->(0x%08X,%s)",
       [&] { return OnBytes<AribSitSection, ParseAribSitSection>(sit, FreeSection); }},
      {"ParseAribSit", "ParseAribSit -->(0x%08X,%s)", [&] { return OnPsi<AribSit, ParseAribSit>(sitData); }},
      {"ParseAribEitSection", "ParseAribEitSection(0x%08X,%s)",
       [&] { return OnBytes<AribEitSection, ParseAribEitSection>(eit, FreeSection); }},
      {"ParseAribEit", "ParseAribEit -->(0x%08X,%s)", [&] { return OnPsi<AribEit, ParseAribEit>(eitData); }},
      {"ParseAribSdttSection", "ParseAribSdttSection -->(0x%08X,%s)",
       [&] { return OnBytes<AribSdttSection, ParseAribSdttSection>(sdtt, FreeSection); }},
      {"ParseAribSdtt", "ParseAribSdtt -->(0x%08X,%s)", [&] { return OnPsi<AribSdtt, ParseAribSdtt>(sdttData); }},
  };
  // Each exit string is used as a format with two arguments, the record's address and the result's
  // name, so it must hold one %08X and one %s in that order.
  for (const Case& c : cases) Expect(c.name, c.exit, c.run);
}

// With nesting shown, the exit line carries the elapsed time and two blanks
// before the name; each parser keeps its own arrow.
TEST_F(SiTrace, ElapsedTimeLinesKeepEachArrow) {
  // Overrides the mode chosen in SetUp; TearDown switches tracing off again, so the change does
  // not reach other tests.
  qvtrace(TRACE_SI, TRACE_P3, 2, 0);
  // The four inputs cover the three exit forms: no arrow for the BIT and EIT sections, a joined
  // one for the content descriptor and a spaced one for the service descriptor.
  const Bytes bit = aribt::Bit(0x0004, {}, {{1, 0, {}}});
  const Bytes eit = aribt::Eit(0x4E, 0x0400, 0x7FE1, 0x0004, {});
  const Bytes content = aribt::Desc(0x54, Bytes{0x12, 0x34});
  // A service type followed by two zero lengths, for the provider name and the service name: the
  // shortest body with every field.
  const Bytes service = aribt::Desc(0x48, Bytes{0x01, 0x00, 0x00});
  struct Case {
    const char* name;
    const char* exit;  // after "[elapsed]  "
    std::function<Call()> run;
  } cases[] = {
      {"ParseAribBitSection", "ParseAribBitSection(0x%08X,%s)",
       [&] { return OnBytes<AribBitSection, ParseAribBitSection>(bit, FreeSection); }},
      {"ParseAribEitSection", "ParseAribEitSection(0x%08X,%s)",
       [&] { return OnBytes<AribEitSection, ParseAribEitSection>(eit, FreeSection); }},
      {"ParseAribContentDescriptor", "ParseAribContentDescriptor-->(0x%08X,%s)",
       [&] { return Descriptor<AribContentDescriptor, ParseAribContentDescriptor>(content); }},
      {"ParseAribServiceDescriptor", "ParseAribServiceDescriptor -->(0x%08X,%s)",
       [&] { return Descriptor<AribServiceDescriptor, ParseAribServiceDescriptor>(service); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Call call{};
    std::vector<std::string> got = Lines([&] { call = c.run(); });
    // A fatal check, because got[0] and got[1] are read below and must exist.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], Format("%s(0x%08X,0x%08X)", c.name, Lo(call.in), Lo(call.outParam)));
    std::string exit = Format(c.exit, Lo(call.record), ErrorString(call.result));
    // The exit line looks like "[15]  ParseAribContentDescriptor-->(...)": close is 3, the
    // characters 1 and 2 must be digits, and the name starts at 3 + 3 = 6. The elapsed time
    // changes from run to run, so its form is checked and not its value.
    std::size_t close = got[1].find("]  ");
    ASSERT_EQ(got[1][0], '[');
    ASSERT_NE(close, std::string::npos);
    // isdigit is undefined for negative values, which a plain char can hold, hence the cast.
    for (std::size_t i = 1; i < close; ++i) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(got[1][i]))) << got[1];
    EXPECT_EQ(got[1].substr(close + 3), exit);
    Lines(call.release);
  }
}

TEST_F(SiTrace, AtscParsersShowTheResultAlone) {
  // One channel serves both tables: 0xC8 makes the terrestrial VCT and 0xC9 the cable one, each
  // for its own parser.
  atsct::Channel channel;
  channel.name = u"KHAL";
  channel.major = 7;
  channel.minor = 1;
  channel.tsid = 0x7FE1;
  channel.program = 3;
  const Bytes tvct = atsct::Vct(0xC8, 0x7FE1, {channel});
  const Bytes cvct = atsct::Vct(0xC9, 0x7FE1, {channel});
  const Bytes eit = atsct::Eit(0x0042, {{7, 1000, 0, 1800, atsct::Mss("eng", {"News"}), {}}});
  const Bytes stt = atsct::Psip(0xCD, 0, Bytes(8, 0), 0);
  // Four zero bytes are a table count of 0 and a descriptor length of 0: an MGT that lists
  // nothing.
  const Bytes mgt = atsct::Psip(0xC7, 0, Bytes(4, 0));
  const Bytes rrt = atsct::Psip(0xCA, 0xFF01, Bytes(4, 0));
  const Bytes dcct = atsct::Psip(0xD3, 0x0005, Bytes(3, 0));
  const Bytes dccsct = atsct::Psip(0xD4, 0, Bytes(3, 0));
  const Bytes ett = atsct::Psip(0xCC, 0, Bytes(5, 0));
  const Bytes eas = atsct::Psip(0xD8, 0, Bytes(32, 0));
  // The table parsers read the section through this address, so tvct, cvct and eit must not be
  // changed or moved after these lines.
  const std::vector<std::uintptr_t> tvctArray = {reinterpret_cast<std::uintptr_t>(tvct.data())};
  const std::vector<std::uintptr_t> cvctArray = {reinterpret_cast<std::uintptr_t>(cvct.data())};
  const std::vector<std::uintptr_t> eitArray = {reinterpret_cast<std::uintptr_t>(eit.data())};
  const Bytes mss = atsct::Mss("eng", {"Evening News"});
  const Bytes location = atsct::ServiceLocation(0x0031, {{0x02, 0x0031, "eng"}});
  // A descriptor of `tag` with a body of zeros (some parsers refuse it:
  // their lines are the same).
  std::vector<Bytes> bodies;
  // Body hands out references into this vector, and growth past the reserved room would invalidate
  // them. Nine cases call it once each, which fits in 16; raise the number before adding more than
  // seven.
  bodies.reserve(16);
  auto Body = [&](std::uint8_t tag) -> const Bytes& { return bodies.emplace_back(aribt::Desc(tag, Bytes(8, 0))); };
  auto freeSection = [](void* r) { FreeAtscSection(r); };
  // The ATSC descriptors are released as MPEG descriptors, not through FreeAtscSection. Without
  // captures, both lambdas convert to the function pointer that OnBytes takes.
  auto freeDescriptor = [](void* r) { FreeMpegDescriptor(r); };
  struct Case {
    const char* name;
    std::function<Call()> run;
  } cases[] = {
      {"ParseTvctSection", [&] { return OnBytes<AtscVctSection, ParseTvctSection>(tvct, freeSection); }},
      {"ParseCvctSection", [&] { return OnBytes<AtscVctSection, ParseCvctSection>(cvct, freeSection); }},
      {"ParseTvct", [&] { return OnArray<AtscVirtualChannelTable, ParseTvct>(tvctArray); }},
      {"ParseCvct", [&] { return OnArray<AtscVirtualChannelTable, ParseCvct>(cvctArray); }},
      {"ParseSttSection", [&] { return OnBytes<AtscSystemTimeTable, ParseSttSection>(stt, freeSection); }},
      {"ParseMgtSection", [&] { return OnBytes<AtscMasterGuideTable, ParseMgtSection>(mgt, freeSection); }},
      {"ParseEitSection", [&] { return OnBytes<AtscEitSection, ParseEitSection>(eit, freeSection); }},
      {"ParseEit", [&] { return OnArray<AtscEventInformationTable, ParseEit>(eitArray); }},
      {"ParseEttSection", [&] { return OnBytes<AtscEttSection, ParseEttSection>(ett, freeSection); }},
      {"ParseRrtSection", [&] { return OnBytes<AtscRatingRegionTable, ParseRrtSection>(rrt, freeSection); }},
      {"ParseDcctSection", [&] { return OnBytes<AtscDccTable, ParseDcctSection>(dcct, freeSection); }},
      {"ParseDccsctSection",
       [&] { return OnBytes<AtscDccSelectionCodeTable, ParseDccsctSection>(dccsct, freeSection); }},
      {"ParseEASSection", [&] { return OnBytes<AtscEasSection, ParseEASSection>(eas, freeSection); }},
      {"ParseServiceLocationDescriptor",
       [&] { return OnBytes<ServiceLocation, ParseServiceLocationDescriptor>(location, freeDescriptor); }},
      {"ParseAc3AudioStreamDescriptor",
       [&] { return OnBytes<Ac3AudioStreamDescriptor, ParseAc3AudioStreamDescriptor>(Body(0x81), freeDescriptor); }},
      {"ParseCaptionServiceDescriptor",
       [&] { return OnBytes<CaptionServiceDescriptor, ParseCaptionServiceDescriptor>(Body(0x86), freeDescriptor); }},
      {"ParseContentAdvisoryDescriptor",
       [&] { return OnBytes<ContentAdvisoryDescriptor, ParseContentAdvisoryDescriptor>(Body(0x87), freeDescriptor); }},
      {"ParseExtendedChannelNameDescriptor",
       [&] {
         return OnBytes<ExtendedChannelNameDescriptor, ParseExtendedChannelNameDescriptor>(Body(0xA0), freeDescriptor);
       }},
      {"ParseTimeShiftedServiceDescriptor",
       [&] {
         return OnBytes<TimeShiftedServiceDescriptor, ParseTimeShiftedServiceDescriptor>(Body(0xA2), freeDescriptor);
       }},
      {"ParseComponentNameDescriptor",
       [&] { return OnBytes<ComponentNameDescriptor, ParseComponentNameDescriptor>(Body(0xA3), freeDescriptor); }},
      {"ParseDccDepartingRequestDescriptor",
       [&] {
         return OnBytes<DccDepartingRequestDescriptor, ParseDccDepartingRequestDescriptor>(Body(0xA8), freeDescriptor);
       }},
      {"ParseDccArrivingRequestDescriptor",
       [&] {
         return OnBytes<DccArrivingRequestDescriptor, ParseDccArrivingRequestDescriptor>(Body(0xA9), freeDescriptor);
       }},
      {"ParseRedistributionControlDescriptor",
       [&] {
         return OnBytes<RedistributionControlDescriptor, ParseRedistributionControlDescriptor>(Body(0xAA),
                                                                                               freeDescriptor);
       }},
  };
  // Expect does not fit here, since it formats the exit line with the record's address and the
  // result, while these lines carry the result alone. The name is the same in both lines and the
  // arrow is spaced in each case, so no exit text is needed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Call call{};
    std::vector<std::string> got = Lines([&] { call = c.run(); });
    std::vector<std::string> want = {Format("%s(0x%08X,0x%08X)", c.name, Lo(call.in), Lo(call.outParam)),
                                     Format("%s -->(%s)", c.name, ErrorString(call.result))};
    EXPECT_EQ(got, want);
    Lines(call.release);
  }

  // The multiple string structure shows its length in decimal.
  AtscMultipleString* strings = nullptr;
  // ParseMultipleString takes a length as well, so none of the helpers above fits and the call and
  // its expected lines are written out.
  ErrCode r = noError;
  std::vector<std::string> got =
      Lines([&] { r = ParseMultipleString(mss.data(), static_cast<std::uint16_t>(mss.size()), &strings); });
  ASSERT_EQ(r, noError);
  EXPECT_EQ(got, (std::vector<std::string>{
                     Format("ParseMultipleString(0x%08X,%d,0x%08X)", Lo(mss.data()), static_cast<int>(mss.size()),
                            Lo(&strings)),
                     "ParseMultipleString -->(noError)"}));
  // strings is freed here and afterwards used only for its address in the expected line.
  got = Lines([&] { FreeMultipleString(strings); });
  EXPECT_EQ(got, (std::vector<std::string>{Format("FreeMultipleString(0x%08X)", Lo(strings)),
                                           "FreeMultipleString -->(void)"}));
}

// The ARIB operations end with (noError) and the ATSC ones with (void), although their entry lines
// have the same form.
TEST_F(SiTrace, FreeOperationsShowTheResultAlone) {
  const Bytes pat = tsb::PatSection(0x7FE1, 3, 0, 0, {{0x0400, 0x1FC8}});
  const Bytes stt = atsct::Psip(0xCD, 0, Bytes(8, 0), 0);
  const Bytes content = aribt::Desc(0x54, Bytes{0x12, 0x34});
  auto aribSection = [&] { return OnBytes<AribPatSection, ParseAribPatSection>(pat, FreeSection); };
  auto atscSection = [&] { return OnBytes<AtscSystemTimeTable, ParseSttSection>(stt, FreeAtscSection); };
  // The table frees are handed section records: every free operation of a
  // subsystem takes any of its records, only the lines differ.
  struct Case {
    const char* name;
    const char* exit;
    std::function<Call()> parse;
    void (*release)(void*);
  } cases[] = {
      {"FreeAribSection", "FreeAribSection -->(noError)", aribSection, FreeSection},
      {"FreeAribTable", "FreeAribTable -->(noError)", aribSection, FreeTable},
      {"FreeAribDescriptor", "FreeAribDescriptor -->(noError)",
       [&] { return Descriptor<AribContentDescriptor, ParseAribContentDescriptor>(content); }, FreeDescriptor},
      {"FreeAtscSection", "FreeAtscSection -->(void)", atscSection, FreeAtscSection},
      {"FreeAtscTable", "FreeAtscTable -->(void)", atscSection, FreeAtscTable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Call made{};
    // Parsing is captured as well, so that its lines stay out of those compared below.
    Lines([&] { made = c.parse(); });
    ASSERT_EQ(made.result, noError);
    // Call keeps the record const, while the free operations take void*. c.release frees it here,
    // so made.release must not be called as well, or the record would be freed twice.
    void* record = const_cast<void*>(made.record);
    std::vector<std::string> got = Lines([&] { c.release(record); });
    EXPECT_EQ(got, (std::vector<std::string>{Format("%s(0x%08X)", c.name, Lo(record)), c.exit}));
  }
}

// Monitors and getters on a started transport unit that carries nothing:
// each monitor starts and is cancelled again, each getter runs out of time.
class SiTraceOnAir : public SiTrace {
 protected:
  void SetUp() override {
    // Tracing is already on after this, so any lines from the Demux calls below fall outside a
    // capture and are not compared.
    SiTrace::SetUp();
    tsd_ = Demux_getTSD(halyard::board::transport::TU_TSD2);
    ASSERT_NE(tsd_, 0u);
    Demux_tsdStart(tsd_, 0x8000);
  }
  TSD_HANDLE tsd_ = 0;
};

// `entry` takes the transport unit, the event proc and the address of the
// monitor handle; `exit` the handle. Every other argument is written out.
struct MonitorCase {
  const char* entry;
  const char* exit;
  std::function<ErrCode(std::uint32_t, usrPSIControl**)> start;
};

TEST_F(SiTraceOnAir, MonitorsShowEveryArgument) {
  // The entry lines show PIDs, numbers and flags in decimal, but addresses, handles and the user
  // value in hex: PID 0x01F0 appears as 496, program 0x400 as 1024, table 0x4E as 78. A changed
  // argument needs both places changed.
  const MonitorCase cases[] = {
      {"MonitorAribPat(0x%08X,1,1,0x%08X,0x00001234,0x%08X)", "MonitorAribPat -->(0x%08X,noError)",
       [](std::uint32_t t, usrPSIControl** m) { return MonitorAribPat(t, 1, 1, Ignore, kUser, m); }},
      {"MonitorAribPmt(0x%08X,496,1024,1,1,0x%08X,0x00001234,0x%08X)", "MonitorAribPmt -->(0x%08X,noError)",
       [](std::uint32_t t, usrPSIControl** m) { return MonitorAribPmt(t, 0x01F0, 0x400, 1, 1, Ignore, kUser, m); }},
      {"MonitorAribCat(0x%08X,1,1,0x%08X,0x00001234,0x%08X)", "MonitorAribCat -->(0x%08X,noError)",
       [](std::uint32_t t, usrPSIControl** m) { return MonitorAribCat(t, 1, 1, Ignore, kUser, m); }},
      {"MonitorAribEcm(0x%08X,501,1,1,0x%08X,0x00001234,0x%08X)", "MonitorAribEcm -->(0x%08X,noError)",
       [](std::uint32_t t, usrPSIControl** m) { return MonitorAribEcm(t, 0x01F5, 1, 1, Ignore, kUser, m); }},
      {"MonitorAribNit(0x%08X,4,2,1,0x%08X,0x00001234,0x%08X)", "MonitorAribNit -->(0x%08X,noError)",
       [](std::uint32_t t, usrPSIControl** m) { return MonitorAribNit(t, 4, 2, 1, Ignore, kUser, m); }},
      {"MonitorAribSdt(0x%08X,66,16,2,1,0x%08X,0x00001234,0x%08X)", "MonitorAribSdt -->(0x%08X,noError)",
       [](std::uint32_t t, usrPSIControl** m) { return MonitorAribSdt(t, 0x42, 0x10, 2, 1, Ignore, kUser, m); }},
      {"MonitorAribEit(0x%08X,78,1024,2,1,0x%08X,0x00001234,0x%08X)", "MonitorAribEit -->(0x%08X,noError)",
       [](std::uint32_t t, usrPSIControl** m) { return MonitorAribEit(t, 0x4E, 0x400, 2, 1, Ignore, kUser, m); }},
      {"MonitorAribTot(0x%08X,1,0x%08X,0x00001234,0x%08X)", "MonitorAribTot -->(0x%08X,noError)",
       [](std::uint32_t t, usrPSIControl** m) { return MonitorAribTot(t, 1, Ignore, kUser, m); }},
      {"MonitorAribDit(0x%08X,1,0x%08X,0x00001234,0x%08X)", "MonitorAribDit -->(0x%08X,noError)",
       [](std::uint32_t t, usrPSIControl** m) { return MonitorAribDit(t, 1, Ignore, kUser, m); }},
      {"MonitorAribSit(0x%08X,2,1,0x%08X,0x00001234,0x%08X)", "MonitorAribSit -->(0x%08X,noError)",
       [](std::uint32_t t, usrPSIControl** m) { return MonitorAribSit(t, 2, 1, Ignore, kUser, m); }},
      {"MonitorAribSdtt(0x%08X,18,52,2,1,0x%08X,0x00001234,0x%08X)", "MonitorAribSdtt -->(0x%08X,noError)",
       [](std::uint32_t t, usrPSIControl** m) { return MonitorAribSdtt(t, 0x12, 0x34, 2, 1, Ignore, kUser, m); }},
      {"MonitorAribBit(0x%08X,4,2,1,0x%08X,0x00001234,0x%08X)", "MonitorAribBit -->(0x%08X,noError)",
       [](std::uint32_t t, usrPSIControl** m) { return MonitorAribBit(t, 4, 2, 1, Ignore, kUser, m); }},
      {"MonitorStt(0x%08X,1,0x%08X,0x00001234,0x%08X)", "MonitorStt -->(noError)",
       [](std::uint32_t t, usrPSIControl** m) { return MonitorStt(t, 1, Ignore, kUser, m); }},
      {"MonitorMgt(0x%08X,1,0x%08X,0x00001234,0x%08X)", "MonitorMgt -->(noError)",
       [](std::uint32_t t, usrPSIControl** m) { return MonitorMgt(t, 1, Ignore, kUser, m); }},
      {"MonitorTvct(0x%08X,2,1,0x%08X,0x00001234,0x%08X)", "MonitorTvct -->(noError)",
       [](std::uint32_t t, usrPSIControl** m) { return MonitorTvct(t, 2, 1, Ignore, kUser, m); }},
      {"MonitorCvct(0x%08X,1,1,0x%08X,0x00001234,0x%08X)", "MonitorCvct -->(noError)",
       [](std::uint32_t t, usrPSIControl** m) { return MonitorCvct(t, 1, 1, Ignore, kUser, m); }},
      {"MonitorRrt(0x%08X,5,1,0x%08X,0x00001234,0x%08X)", "MonitorRrt -->(noError)",
       [](std::uint32_t t, usrPSIControl** m) { return MonitorRrt(t, 5, 1, Ignore, kUser, m); }},
      {"MonitorDcct(0x%08X,1,0x%08X,0x00001234,0x%08X)", "MonitorDcct -->(noError)",
       [](std::uint32_t t, usrPSIControl** m) { return MonitorDcct(t, 1, Ignore, kUser, m); }},
      {"MonitorDccsct(0x%08X,1,0x%08X,0x00001234,0x%08X)", "MonitorDccsct -->(noError)",
       [](std::uint32_t t, usrPSIControl** m) { return MonitorDccsct(t, 1, Ignore, kUser, m); }},
      {"MonitorEit(0x%08X,7680,66,2,1,0x%08X,0x00001234,0x%08X)", "MonitorEit -->(noError)",
       [](std::uint32_t t, usrPSIControl** m) { return MonitorEit(t, 0x1E00, 0x42, 2, 1, Ignore, kUser, m); }},
      {"MonitorEtt(0x%08X,7681,4660,1,0x%08X,0x00001234,0x%08X)", "MonitorEtt -->(noError)",
       [](std::uint32_t t, usrPSIControl** m) { return MonitorEtt(t, 0x1E01, 0x1234, 1, Ignore, kUser, m); }},
      {"MonitorEAS(0x%08X,1,0x%08X,0x00001234,0x%08X)", "MonitorEAS -->(noError)",
       [](std::uint32_t t, usrPSIControl** m) { return MonitorEAS(t, 1, Ignore, kUser, m); }},
  };
  for (const MonitorCase& c : cases) {
    SCOPED_TRACE(c.entry);
    // A fresh handle variable for each case; its address belongs to the entry line, its value to
    // the ARIB exit lines.
    usrPSIControl* monitor = nullptr;
    ErrCode r = noError;
    std::vector<std::string> got = Lines([&] { r = c.start(tsd_, &monitor); });
    ASSERT_EQ(r, noError);
    auto proc = reinterpret_cast<const void*>(&Ignore);
    // The ATSC exit texts have no place for the handle. printf evaluates and ignores surplus
    // arguments, so both kinds go through the same call.
    EXPECT_EQ(got, (std::vector<std::string>{Format(c.entry, tsd_, Lo(proc), Lo(&monitor)),
                                             Format(c.exit, Lo(monitor))}));
    // Cancelled before the next case starts, so the loop has one monitor running at a time. The
    // call is outside a capture, so its lines are not compared.
    CancelPSIPidMonitor(monitor);
  }
}

// `entry` takes the transport unit and the address of the out-parameter,
// which the caller left null; `get` tells where that out-parameter is.
struct GetterCase {
  const char* entry;
  const char* exit;
  std::function<ErrCode(std::uint32_t, const void**)> get;
};

// A getter call with its own typed out-parameter, left null by the caller.
template <typename R, typename Get>
ErrCode Getting(const void** where, Get get) {
  // This variable is gone once Getting returns, so the caller uses its address as a number. The
  // helper is a template because the getters write different record types.
  R* record = nullptr;
  *where = &record;
  ErrCode r = get(&record);
  // A getter that times out must leave the out-parameter null, which matches the 0x00000000 in the
  // ARIB exit lines.
  EXPECT_EQ(record, nullptr);
  return r;
}
// The call text uses the names t and o, which the two lambdas supply: t is the transport unit and
// o the address of the typed record. Commas inside the call's own brackets do not split the
// macro's arguments. The outer lambda captures nothing, the inner one refers to t.
#define GETTER(R, call) [](std::uint32_t t, const void** w) { return Getting<R>(w, [&](R** o) { return call; }); }

// The last argument of each getter is a timeout of 1. With no stream played no table can arrive,
// so each call is expected to end in timeoutError.
TEST_F(SiTraceOnAir, GettersShowEveryArgument) {
  const GetterCase cases[] = {
      {"GetAribPatSection(0x%08X,0x%08X,1)", "GetAribPatSection -->(0x00000000,timeoutError)",
       GETTER(AribPatSection, GetAribPatSection(t, o, 1))},
      {"GetAribPmt(0x%08X,496,1024,0x%08X,1)", "GetAribPmt -->(0x00000000,timeoutError)",
       GETTER(AribPmt, GetAribPmt(t, 0x01F0, 0x400, o, 1))},
      {"GetAribCatSection(0x%08X,0x%08X,1)", "GetAribCatSection -->(0x00000000,timeoutError)",
       GETTER(AribCatSection, GetAribCatSection(t, o, 1))},
      {"GetAribEcmSection(0x%08X,501,0x%08X,1)", "GetAribEcmSection -->(0x00000000,timeoutError)",
       GETTER(AribEcmSection, GetAribEcmSection(t, 0x01F5, o, 1))},
      {"GetAribNit(0x%08X,4,0x%08X,1)", "GetAribNit -->(0x00000000,timeoutError)",
       GETTER(AribNit, GetAribNit(t, 4, o, 1))},
      {"GetAribSdt(0x%08X,66,16,0x%08X,1)", "GetAribSdt -->(0x00000000,timeoutError)",
       GETTER(AribSdt, GetAribSdt(t, 0x42, 0x10, o, 1))},
      {"GetAribBit(0x%08X,4,0x%08X,1)", "GetAribBit -->(0x00000000,timeoutError)",
       GETTER(AribBit, GetAribBit(t, 4, o, 1))},
      {"GetAribSit(0x%08X,0x%08X,1)", "GetAribSit -->(0x00000000,timeoutError)", GETTER(AribSit, GetAribSit(t, o, 1))},
      {"GetAribEit(0x%08X,78,1024,0x%08X,1)", "GetAribEit -->(0x00000000,timeoutError)",
       GETTER(AribEit, GetAribEit(t, 0x4E, 0x400, o, 1))},
      {"GetAribSdtt(0x%08X,18,52,0x%08X,1)", "GetAribSdtt -->(0x00000000,timeoutError)",
       GETTER(AribSdtt, GetAribSdtt(t, 0x12, 0x34, o, 1))},
      {"GetAribTotSection(0x%08X,0x%08X,1)", "GetAribTotSection -->(0x00000000,timeoutError)",
       GETTER(AribTotSection, GetAribTotSection(t, o, 1))},
      {"GetAribDitSection(0x%08X,0x%08X,1)", "GetAribDitSection -->(0x00000000,timeoutError)",
       GETTER(AribDitSection, GetAribDitSection(t, o, 1))},
      {"GetSttSection(0x%08X,0x%08X,1)", "GetSttSection -->(timeoutError)",
       GETTER(AtscSystemTimeTable, GetSttSection(t, o, 1))},
      {"GetMgtSection(0x%08X,0x%08X,1)", "GetMgtSection -->(timeoutError)",
       GETTER(AtscMasterGuideTable, GetMgtSection(t, o, 1))},
      {"GetTvct(0x%08X,0x%08X,1)", "GetTvct -->(timeoutError)", GETTER(AtscVirtualChannelTable, GetTvct(t, o, 1))},
      {"GetCvct(0x%08X,0x%08X,1)", "GetCvct -->(timeoutError)", GETTER(AtscVirtualChannelTable, GetCvct(t, o, 1))},
      {"GetRrtSection(0x%08X,5,0x%08X,1)", "GetRrtSection -->(timeoutError)",
       GETTER(AtscRatingRegionTable, GetRrtSection(t, 5, o, 1))},
      {"GetDcctSection(0x%08X,0x%08X,1)", "GetDcctSection -->(timeoutError)",
       GETTER(AtscDccTable, GetDcctSection(t, o, 1))},
      {"GetDccsctSection(0x%08X,0x%08X,1)", "GetDccsctSection -->(timeoutError)",
       GETTER(AtscDccSelectionCodeTable, GetDccsctSection(t, o, 1))},
      {"GetEit(0x%08X,7680,66,0x%08X,1)", "GetEit -->(timeoutError)",
       GETTER(AtscEventInformationTable, GetEit(t, 0x1E00, 0x42, o, 1))},
      {"GetEttSection(0x%08X,7681,4660,0x%08X,1)", "GetEttSection -->(timeoutError)",
       GETTER(AtscEttSection, GetEttSection(t, 0x1E01, 0x1234, o, 1))},
      {"GetEASSection(0x%08X,0x%08X,1)", "GetEASSection -->(timeoutError)",
       GETTER(AtscEasSection, GetEASSection(t, o, 1))},
  };
  for (const GetterCase& c : cases) {
    SCOPED_TRACE(c.entry);
    const void* where = nullptr;
    ErrCode r = noError;
    std::vector<std::string> got = Lines([&] { r = c.get(tsd_, &where); });
    EXPECT_EQ(r, timeoutError);
    // Only the entry needs formatting: the record is null in every case, so the exit text holds no
    // placeholder.
    EXPECT_EQ(got, (std::vector<std::string>{Format(c.entry, tsd_, Lo(where)), c.exit}));
  }
}

}  // namespace
