// Multiple string structures and the PSIP descriptors, built in the test:
// records field by field, lengths and counts past the end refused, and
// every truncation of a descriptor handled without a crash or a leak.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "atsc_builder.h"
#include "atsc_psip.h"
#include "mpeg_si.h"
#include "stdout_death.h"

namespace {

using atsct::Bits;
using atsct::Bytes;

// Copies a pointer and count out of a parsed record, so the bytes compare with a Bytes value in
// one expectation.
Bytes Of(const std::uint8_t* p, std::size_t n) { return Bytes(p, p + n); }

// Runs f with stdout captured and returns what it printed. An ASSERT that fails inside a lambda
// passed here leaves only that lambda, and the calling test goes on.
template <typename F>
std::string Printed(F f) {
  ::testing::internal::CaptureStdout();
  f();
  return ::testing::internal::GetCapturedStdout();
}

// --- multiple string structure -----------------------------------------------------

TEST(AtscMultipleString, StringsAndSegmentsAsTransmitted) {
  // Two strings: "eng" with two segments, then "spa" with one. Each segment is compression type,
  // mode, byte count and then that many bytes, so the empty segment is just 1, 0xFF, 0 and "spa"
  // must begin right after it.
  Bytes b = {2, 'e', 'n', 'g', 2, 0, 0, 3, 'a', 'b', 'c', 1, 0xFF, 0,  // second segment: empty, compressed
             's', 'p', 'a', 1, 2, 0x3F, 2, 0xC4, 0x8B};
  AtscMultipleString* ms = nullptr;
  ASSERT_EQ(ParseMultipleString(b.data(), static_cast<std::uint16_t>(b.size()), &ms), noError);
  ASSERT_EQ(ms->number_strings, 2);
  const AtscString& eng = ms->strings[0];
  // Spelled out as a number here, so the byte order is checked without relying on atsct::Lang.
  EXPECT_EQ(eng.ISO_639_language_code, 0x656E67u);
  ASSERT_EQ(eng.number_segments, 2);
  EXPECT_EQ(eng.segments[0].compression_type, 0u);
  EXPECT_EQ(eng.segments[0].mode, 0u);
  EXPECT_EQ(Of(eng.segments[0].bytes, eng.segments[0].number_bytes), (Bytes{'a', 'b', 'c'}));
  EXPECT_EQ(eng.segments[1].compression_type, 1u);
  EXPECT_EQ(eng.segments[1].mode, 0xFFu);
  EXPECT_EQ(eng.segments[1].number_bytes, 0);
  // An empty segment still has a non-null pointer; its count alone says there is nothing to read.
  EXPECT_NE(eng.segments[1].bytes, nullptr);
  const AtscString& spa = ms->strings[1];
  EXPECT_EQ(spa.ISO_639_language_code, atsct::Lang("spa"));
  EXPECT_EQ(spa.segments[0].compression_type, 2u);  // kept as sent, not expanded
  EXPECT_EQ(spa.segments[0].mode, 0x3Fu);
  EXPECT_EQ(Of(spa.segments[0].bytes, 2), (Bytes{0xC4, 0x8B}));
  FreeMultipleString(ms);
}

TEST(AtscMultipleString, LengthAgainstTheStructure) {
  // 16 bytes: five for the string count, language and segment count, then 3 + 3 for "abc" and 3 +
  // 2 for "de".
  Bytes b = atsct::Mss("eng", {"abc", "de"});
  const auto n = static_cast<std::uint16_t>(b.size());
  // A non-null marker that is never dereferenced. It shows that the parser itself writes null on
  // failure, which a pointer starting at null could not.
  AtscMultipleString* ms = reinterpret_cast<AtscMultipleString*>(1);
  // The buffer is whole here and only the stated length is one short, so the parser has to go by
  // the length it is given.
  EXPECT_EQ(ParseMultipleString(b.data(), n - 1, &ms), badFormatError);
  EXPECT_EQ(ms, nullptr);
  // Every shorter length is refused, reading nothing past it (ASan).
  for (std::uint16_t len = 1; len < n; ++len) {
    // A separate vector of just len bytes puts the end of the allocation at the cut. The loop
    // starts at 1 because length 0 is not an error, as checked further down.
    Bytes cut(b.begin(), b.begin() + len);
    EXPECT_EQ(ParseMultipleString(cut.data(), len, &ms), badFormatError) << len;
  }
  Bytes longer = b;
  longer.push_back(0xEE);
  // A surplus byte is tolerated: the structure parses in full, and the only sign of the extra byte
  // is this message, compared exactly.
  EXPECT_EQ(Printed([&] { ASSERT_EQ(ParseMultipleString(longer.data(), n + 1, &ms), noError); }),
            "ParseMultipleString():len > actual number of bytes!\n");
  EXPECT_EQ(ms->strings[0].number_segments, 2);
  FreeMultipleString(ms);

  // A count of zero is a valid structure and gives a record with a non-null strings array, which
  // still has to be freed.
  Bytes zero = {0};
  ASSERT_EQ(ParseMultipleString(zero.data(), 1, &ms), noError);
  EXPECT_EQ(ms->number_strings, 0);
  EXPECT_NE(ms->strings, nullptr);
  FreeMultipleString(ms);
  // With length 0 the call succeeds but makes no record, so a caller must check the pointer as
  // well as the error code. There is nothing to free.
  EXPECT_EQ(ParseMultipleString(zero.data(), 0, &ms), noError);
  EXPECT_EQ(ms, nullptr);
  // A null buffer with a nonzero length has its own error code, distinct from the one for
  // malformed data.
  EXPECT_EQ(ParseMultipleString(nullptr, 4, &ms), illegalOperationError);
  EXPECT_EQ(ms, nullptr);
}

TEST(AtscMultipleString, MoreThanTheRecordLimit) {
  // Each segment takes 3 + 255 bytes, so 70 of them and the five leading bytes make 18065. That
  // still fits the 16-bit length argument, so the refusal comes from the record's size and not
  // from a wrapped length.
  std::vector<std::string> segments(70, std::string(255, 'x'));
  Bytes b = atsct::Mss("eng", segments);
  ASSERT_EQ(b.size(), 18065u);
  AtscMultipleString* ms = nullptr;
  std::string out = Printed([&] {
    EXPECT_EQ(ParseMultipleString(b.data(), static_cast<std::uint16_t>(b.size()), &ms), outOfCPUMemoryError);
  });
  // Only part of the output is matched, so other text around the message does not matter.
  EXPECT_NE(out.find("memLimit exceeded."), std::string::npos);
  EXPECT_EQ(ms, nullptr);
}

// --- descriptors --------------------------------------------------------------------

TEST(AtscDescriptors, ServiceLocationElements) {
  // 0x1FFF fills all 13 PID bits and 0x1FFE all but the lowest, so a mask that is too narrow, or
  // reserved bits leaking in, would show.
  Bytes d = atsct::ServiceLocation(0x1FFF, {{0x02, 0x31, "eng"}, {0x81, 0x1FFE, "spa"}});
  ServiceLocation* sl = nullptr;
  ASSERT_EQ(ParseServiceLocationDescriptor(d.data(), &sl), noError);
  EXPECT_EQ(sl->PCR_PID, 0x1FFF);
  ASSERT_EQ(sl->number_elements, 2);
  EXPECT_EQ(sl->elements[0].stream_type, 0x02);
  EXPECT_EQ(sl->elements[0].elementary_PID, 0x31);
  EXPECT_EQ(sl->elements[0].ISO_639_language_code, atsct::Lang("eng"));
  EXPECT_EQ(sl->elements[1].stream_type, 0x81);
  EXPECT_EQ(sl->elements[1].elementary_PID, 0x1FFE);
  EXPECT_EQ(sl->elements[1].ISO_639_language_code, atsct::Lang("spa"));
  FreeMpegDescriptor(sl);

  Bytes none = atsct::ServiceLocation(0x100, {});
  ASSERT_EQ(ParseServiceLocationDescriptor(none.data(), &sl), noError);
  EXPECT_EQ(sl->number_elements, 0);
  // As with the empty string structure, no elements means an empty array and not a null one.
  EXPECT_NE(sl->elements, nullptr);
  FreeMpegDescriptor(sl);

  // Three elements claimed, one carried: refused.
  Bytes claims = d;
  // Index 4 is the element count, after the tag, the length and two bytes of PCR PID. The
  // descriptor length stays at 15, while three six-byte elements would need 3 + 18 = 21.
  claims[4] = 3;
  sl = reinterpret_cast<ServiceLocation*>(1);
  EXPECT_EQ(ParseServiceLocationDescriptor(claims.data(), &sl), badFormatError);
  EXPECT_EQ(sl, nullptr);
}

// Builds an AC-3 descriptor from a fixed ten-byte payload cut to `length`. The first three bytes
// hold the packed fields; what 0x11, 0x22, 0xB7 and the rest mean depends on bsmod, channels and
// how many bytes are left.
Bytes Ac3(std::uint8_t bsmod, std::uint8_t channels, std::size_t length) {
  Bits b;
  b.Put(5, 3).Put(8, 5).Put(0x2A, 6).Put(2, 2).Put(bsmod, 3).Put(channels, 4).Put(1, 1);
  // The byte (3 << 1) | 1 is a text length of 3 with text_code 1 in the lowest bit, followed by
  // the three characters "xyz".
  b.Put(0x11, 8).Put(0x22, 8).Put(0xB7, 8).Put((3 << 1) | 1, 8).Put('x', 8).Put('y', 8).Put('z', 8);
  Bytes payload = b.bytes();
  // The cut comes before tsb::Descriptor wraps the payload, so a short descriptor is consistent in
  // itself and merely ends early.
  payload.resize(length);
  return tsb::Descriptor(0x81, payload);
}

TEST(AtscDescriptors, Ac3ReadsWhatItsLengthCarries) {
  struct Case {
    std::uint8_t bsmod, channels;
    std::size_t length;
    // From here on the fields are expected results. Optional parts the length does not reach are
    // expected as 0, with their present flags clear.
    std::uint8_t langPresent;
    std::uint32_t langcod, langcod2;
    std::uint8_t mainPresent, main, textlen;
  } cases[] = {
      {0, 2, 3, 0, 0, 0, 0, 0, 0},
      {0, 2, 4, 1, 0x11, 0, 0, 0, 0},
      {0, 2, 5, 1, 0x11, 0, 1, 0x22 >> 5, 0},      // byte 4 is mainid, top 3 bits
      {2, 2, 5, 1, 0x11, 0, 1, 0x22, 0},           // asvcflags, all 8 bits
      {0, 0, 5, 1, 0x11, 0x22, 0, 0, 0},           // 1+1: byte 4 is langcod2
      {1, 0, 6, 1, 0x11, 0x22, 1, 0xB7 >> 5, 0},
      {0, 2, 9, 1, 0x11, 0, 1, 0x22 >> 5, 0x5B},   // textlen from byte 5 of the non-dual layout
      {3, 0, 10, 1, 0x11, 0x22, 1, 0xB7, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "bsmod " << int(c.bsmod) << " channels " << int(c.channels) << " length "
                                    << c.length);
    Bytes d = Ac3(c.bsmod, c.channels, c.length);
    Ac3AudioStreamDescriptor* a = nullptr;
    ErrCode e = ParseAc3AudioStreamDescriptor(d.data(), &a);
    // Only the length 9 case gets here: 0xB7 >> 1 is 0x5B, a text of 91 bytes in a nine-byte
    // payload.
    if (c.textlen > c.length) {
      // A text longer than the payload is refused.
      EXPECT_EQ(e, badFormatError);
      EXPECT_EQ(a, nullptr);
      continue;
    }
    ASSERT_EQ(e, noError);
    // These packed fields are the same in each case, apart from bsmod and num_channels, which come
    // from the table.
    EXPECT_EQ(a->sample_rate_code, 5u);
    EXPECT_EQ(a->bsid, 8);
    EXPECT_EQ(a->bit_rate_code, 0x2Au);
    EXPECT_EQ(a->surround_mode, 2u);
    EXPECT_EQ(a->bsmod, c.bsmod);
    EXPECT_EQ(a->num_channels, c.channels);
    EXPECT_EQ(a->full_svc, 1);
    EXPECT_EQ(a->langcod_present, c.langPresent);
    EXPECT_EQ(a->langcod, c.langcod);
    EXPECT_EQ(a->langcod2, c.langcod2);
    EXPECT_EQ(a->mainid_asvcflags_present, c.mainPresent);
    EXPECT_EQ(a->mainid_asvcflags, c.main);
    EXPECT_EQ(a->textlen, c.textlen);
    // Only the last case carries a text. With channels 0, langcod2 takes byte 4 and moves the rest
    // on by one, so the text length is read from byte 6.
    if (c.textlen == 3) {
      EXPECT_EQ(a->text_code, 1u);
      EXPECT_EQ(Of(a->text, 3), (Bytes{'x', 'y', 'z'}));
    } else if (c.length <= 5u + (c.channels == 0)) {
      // The payload ends before the text length byte, which is byte 5 normally and byte 6 when
      // channels is 0, so there is no text pointer at all.
      EXPECT_EQ(a->text, nullptr);
    }
    FreeMpegDescriptor(a);
  }
}

TEST(AtscDescriptors, CaptionServicesByDigitalCc) {
  Bits b;
  // Each service takes six bytes, and digital_cc decides how the six bits after its reserved bit
  // are read: as a service number when it is 1, or as five reserved bits and line21_field when it
  // is 0.
  b.Reserved(3).Put(2, 5);
  // 63 fills the whole six-bit service number. The two flags after it are 1, 0 here and 0, 1 in
  // the second service, so swapping them in the parser would fail.
  b.Put(atsct::Lang("eng"), 24).Put(1, 1).Reserved(1).Put(63, 6).Put(1, 1).Put(0, 1).Reserved(14);
  b.Put(atsct::Lang("spa"), 24).Put(0, 1).Reserved(1).Reserved(5).Put(1, 1).Put(0, 1).Put(1, 1).Reserved(14);
  Bytes d = tsb::Descriptor(0x86, b.bytes());
  CaptionServiceDescriptor* c = nullptr;
  ASSERT_EQ(ParseCaptionServiceDescriptor(d.data(), &c), noError);
  ASSERT_EQ(c->number_of_services, 2);
  EXPECT_EQ(c->services[0].language, atsct::Lang("eng"));
  EXPECT_EQ(c->services[0].digital_cc, 1u);
  EXPECT_EQ(c->services[0].caption_service_number, 63);
  EXPECT_EQ(c->services[0].easy_reader, 1);
  EXPECT_EQ(c->services[0].wide_aspect_ratio, 0);
  EXPECT_EQ(c->services[1].digital_cc, 0u);
  EXPECT_EQ(c->services[1].line21_field, 1u);
  EXPECT_EQ(c->services[1].easy_reader, 0);
  EXPECT_EQ(c->services[1].wide_aspect_ratio, 1);
  FreeMpegDescriptor(c);
}

TEST(AtscDescriptors, ContentAdvisoryRegions) {
  // 13 bytes that the parser is expected to hand back unparsed, still as a multiple string
  // structure.
  Bytes text = atsct::Mss("eng", {"TV-PG"});
  Bits b;
  b.Reserved(2).Put(2, 6);
  // The reserved nibble is sent as ones, so the value 4 travels as 0xF4 and the parser has to mask
  // it.
  b.Put(1, 8).Put(2, 8).Put(0, 8).Reserved(4).Put(4, 4).Put(5, 8).Reserved(4).Put(0xF, 4);
  b.Put(text.size(), 8).Bytes(text);
  // A region with no dimensions and no text. It is found only if the parser steps over the first
  // region's variable parts correctly.
  b.Put(7, 8).Put(0, 8).Put(0, 8);
  Bytes d = tsb::Descriptor(0x87, b.bytes());
  ContentAdvisoryDescriptor* c = nullptr;
  ASSERT_EQ(ParseContentAdvisoryDescriptor(d.data(), &c), noError);
  ASSERT_EQ(c->rating_region_count, 2);
  const ContentAdvisoryRegion& r = c->regions[0];
  EXPECT_EQ(r.rating_region, 1);
  ASSERT_EQ(r.rated_dimensions, 2);
  EXPECT_EQ(r.dimensions[0].rating_dimension_j, 0);
  EXPECT_EQ(r.dimensions[0].rating_value, 4);
  EXPECT_EQ(r.dimensions[1].rating_dimension_j, 5);
  EXPECT_EQ(r.dimensions[1].rating_value, 0xF);
  EXPECT_EQ(Of(r.rating_description_text, r.rating_description_length), text);
  EXPECT_EQ(c->regions[1].rating_region, 7);
  EXPECT_EQ(c->regions[1].rated_dimensions, 0);
  EXPECT_EQ(c->regions[1].rating_description_length, 0);
  FreeMpegDescriptor(c);
}

TEST(AtscDescriptors, WholePayloadTextsIncludingEmpty) {
  // 255 is the most an eight-bit descriptor length can state, and 0 checks that an empty payload
  // is accepted.
  for (std::size_t n : {0u, 1u, 255u}) {
    Bytes payload(n, 0x5A);
    Bytes ecn = tsb::Descriptor(0xA0, payload), cn = tsb::Descriptor(0xA3, payload), rc = tsb::Descriptor(0xAA, payload);
    ExtendedChannelNameDescriptor* e = nullptr;
    ASSERT_EQ(ParseExtendedChannelNameDescriptor(ecn.data(), &e), noError);
    EXPECT_EQ(e->long_channel_name_length, n);
    // Must hold for n = 0 too, so a caller can tell an empty name by its length and not by a null
    // pointer.
    ASSERT_NE(e->long_channel_name_text, nullptr);
    EXPECT_EQ(Of(e->long_channel_name_text, n), payload);
    FreeMpegDescriptor(e);
    ComponentNameDescriptor* c = nullptr;
    ASSERT_EQ(ParseComponentNameDescriptor(cn.data(), &c), noError);
    EXPECT_EQ(c->component_name_length, n);
    EXPECT_EQ(Of(c->component_name_string, n), payload);
    FreeMpegDescriptor(c);
    RedistributionControlDescriptor* r = nullptr;
    ASSERT_EQ(ParseRedistributionControlDescriptor(rc.data(), &r), noError);
    ASSERT_NE(r->rc_information, nullptr);
    EXPECT_EQ(Of(r->rc_information, n), payload);
    FreeMpegDescriptor(r);
  }
}

TEST(AtscDescriptors, TimeShiftedServicesAndDccRequests) {
  Bits b;
  b.Reserved(3).Put(2, 5);
  // Each service is 40 bits. The ten-bit major and minor numbers follow four reserved bits and so
  // cross byte boundaries; 0x3FF and 0x3FE show up lost high bits.
  b.Reserved(6).Put(0x3FF, 10).Reserved(4).Put(12, 10).Put(0x3FE, 10);
  b.Reserved(6).Put(60, 10).Reserved(4).Put(1, 10).Put(2, 10);
  Bytes d = tsb::Descriptor(0xA2, b.bytes());
  TimeShiftedServiceDescriptor* t = nullptr;
  ASSERT_EQ(ParseTimeShiftedServiceDescriptor(d.data(), &t), noError);
  ASSERT_EQ(t->number_of_services, 2);
  EXPECT_EQ(t->services[0].time_shift, 0x3FF);
  EXPECT_EQ(t->services[0].major_channel_number, 12);
  EXPECT_EQ(t->services[0].minor_channel_number, 0x3FE);
  EXPECT_EQ(t->services[1].time_shift, 60);
  FreeMpegDescriptor(t);

  Bytes text = atsct::Mss("eng", {"Leaving"});
  // A type byte, a text length byte and the text. The same payload goes out under both tags, as
  // the two requests differ only in tag and record type.
  Bytes request = {0x02, static_cast<std::uint8_t>(text.size())};
  request.insert(request.end(), text.begin(), text.end());
  Bytes dep = tsb::Descriptor(0xA8, request), arr = tsb::Descriptor(0xA9, request);
  DccDepartingRequestDescriptor* dd = nullptr;
  ASSERT_EQ(ParseDccDepartingRequestDescriptor(dep.data(), &dd), noError);
  EXPECT_EQ(dd->dcc_departing_request_type, 2);
  EXPECT_EQ(Of(dd->dcc_departing_request_text, dd->dcc_departing_request_text_length), text);
  FreeMpegDescriptor(dd);
  DccArrivingRequestDescriptor* ad = nullptr;
  ASSERT_EQ(ParseDccArrivingRequestDescriptor(arr.data(), &ad), noError);
  EXPECT_EQ(ad->dcc_arriving_request_type, 2);
  EXPECT_EQ(Of(ad->dcc_arriving_request_text, ad->dcc_arriving_request_text_length), text);
  FreeMpegDescriptor(ad);
}

// Every descriptor cut shorter than its fields: refused or parsed, never
// reading past the payload (ASan) and never leaving a record behind a failure.
TEST(AtscDescriptors, EveryTruncationIsSafe) {
  struct Case {
    const char* name;
    Bytes d;
    // The output is a void** so that parsers with different record types fit one table; each
    // lambda casts it back to its own type.
    std::function<ErrCode(const std::uint8_t*, void**)> parse;
    bool fixedTail;  // parts after a cut may be absent (AC-3)
  };
  Bytes text = atsct::Mss("eng", {"x"});
  Bits cs;
  // One service is enough here: a count of 1 makes any payload under 1 + 6 bytes too short.
  cs.Reserved(3).Put(1, 5).Put(atsct::Lang("eng"), 24).Put(1, 1).Reserved(1).Put(5, 6).Put(0, 2).Reserved(14);
  Bits ca;
  ca.Reserved(2).Put(1, 6).Put(1, 8).Put(1, 8).Put(0, 8).Reserved(4).Put(3, 4).Put(text.size(), 8).Bytes(text);
  Bits ts;
  ts.Reserved(3).Put(1, 5).Reserved(6).Put(1, 10).Reserved(4).Put(2, 10).Put(3, 10);
  // The text length is taken from the whole text, so once the payload is cut, this byte claims
  // more than is left.
  Bytes req = {1, static_cast<std::uint8_t>(text.size())};
  req.insert(req.end(), text.begin(), text.end());
  std::vector<Case> cases = {
      {"service location", atsct::ServiceLocation(0x100, {{2, 0x31, "eng"}, {3, 0x34, "fra"}}),
       [](const std::uint8_t* d, void** o) { return ParseServiceLocationDescriptor(d, reinterpret_cast<ServiceLocation**>(o)); }, false},
      {"caption service", tsb::Descriptor(0x86, cs.bytes()),
       [](const std::uint8_t* d, void** o) { return ParseCaptionServiceDescriptor(d, reinterpret_cast<CaptionServiceDescriptor**>(o)); }, false},
      {"content advisory", tsb::Descriptor(0x87, ca.bytes()),
       [](const std::uint8_t* d, void** o) { return ParseContentAdvisoryDescriptor(d, reinterpret_cast<ContentAdvisoryDescriptor**>(o)); }, false},
      {"time shifted", tsb::Descriptor(0xA2, ts.bytes()),
       [](const std::uint8_t* d, void** o) { return ParseTimeShiftedServiceDescriptor(d, reinterpret_cast<TimeShiftedServiceDescriptor**>(o)); }, false},
      {"departing", tsb::Descriptor(0xA8, req),
       [](const std::uint8_t* d, void** o) { return ParseDccDepartingRequestDescriptor(d, reinterpret_cast<DccDepartingRequestDescriptor**>(o)); }, false},
      {"arriving", tsb::Descriptor(0xA9, req),
       [](const std::uint8_t* d, void** o) { return ParseDccArrivingRequestDescriptor(d, reinterpret_cast<DccArrivingRequestDescriptor**>(o)); }, false},
      {"ac-3", Ac3(3, 0, 10),
       [](const std::uint8_t* d, void** o) { return ParseAc3AudioStreamDescriptor(d, reinterpret_cast<Ac3AudioStreamDescriptor**>(o)); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    void* r = nullptr;
    // The uncut descriptor has to parse first; otherwise the refusals below could come from a
    // badly built input and prove nothing about the cut.
    ASSERT_EQ(c.parse(c.d.data(), &r), noError);
    FreeMpegDescriptor(r);
    // Covers each payload length from empty to one byte short; the 2 taken off is the tag and
    // length.
    for (std::size_t len = 0; len < c.d.size() - 2; ++len) {
      // A copy of exactly tag, length and `len` bytes, so ASan sees any read past it.
      Bytes cut(c.d.begin(), c.d.begin() + 2 + static_cast<std::ptrdiff_t>(len));
      // The length byte is lowered to match the cut, so the parser has to notice that the fields
      // do not fit the stated length.
      cut[1] = static_cast<std::uint8_t>(len);
      // The marker shows whether a failing parser really sets the pointer to null.
      r = reinterpret_cast<void*>(1);
      ErrCode e = c.parse(cut.data(), &r);
      if (!c.fixedTail) {
        // The counts and text lengths inside still ask for the full payload, so each shorter one
        // must be refused. AC-3 is left out because its later parts are optional and some cuts are
        // valid.
        EXPECT_EQ(e, badFormatError) << "length " << len;
      }
      // Holds in both directions: a failure leaves no record, and a success gives one that must be
      // freed.
      EXPECT_EQ(r == nullptr, e != noError);
      if (e == noError) FreeMpegDescriptor(r);
    }
  }
}

TEST(AtscDescriptorsDeathTest, WrongTagOrNullStopsTheProgram) {
  Bytes d = tsb::Descriptor(0xA0, Bytes{1});
  ServiceLocation* sl = nullptr;
  // The descriptor is well formed but has tag 0xA0, where this parser takes 0xA1. A wrong tag
  // counts as a caller's mistake and ends the program, unlike malformed contents, which return an
  // error code.
  EXPECT_LIB_DEATH(ParseServiceLocationDescriptor(d.data(), &sl), "Bad descriptor tag");
  // The expected text is a pattern, so the parentheses after the function name are escaped to
  // match literally.
  EXPECT_LIB_DEATH(ParseServiceLocationDescriptor(nullptr, &sl), "ParseServiceLocationDescriptor\\(\\):bad parameter");
}

}  // namespace
