// ARIB descriptor printers and the loop printed through the parsers; every
// kind cut at every byte and with every body byte at its extremes, parsed,
// printed and freed without a read past the descriptor, a crash or a leak.
#include <gtest/gtest.h>

#include "arib_desc_testing.h"
#include "arib_descriptor_parse.h"
#include "stdout_death.h"

namespace {

using aribdt::Bytes;
using aribdt::Cat;
using aribdt::Desc;
using aribdt::Exact;
using aribdt::Letters;
using aribdt::Nibbles;
using aribdt::Parsed;
using aribdt::Printed;
using aribdt::Text;

// One well-formed descriptor of every kind, each taking its optional parts.
const std::vector<Bytes>& Samples() {
  // Built on the first call and shared by the tests. Several tests pick an entry by its index,
  // such as 4 for the service and 28 for the SI parameters, so the order must stay and a new kind
  // belongs at the end. Each body needs at least one byte, because the fill test reads s[2].
  static const std::vector<Bytes> samples = {
      Desc(0x09, {0x00, 0x05, 0xE1, 0x23, 0xAA, 0xBB}),
      Desc(0x40, Text("network")),
      Desc(0x41, {0x04, 0x00, 0x01, 0x04, 0x01, 0x05, 0x04, 0x02, 0xC0}),
      Desc(0x43, Cat({Nibbles({0, 1, 2, 0, 3, 4, 5, 6, 1, 1, 0, 0}), {0xA8}, Nibbles({0, 2, 8, 8, 6, 0, 0, 8})})),
      Desc(0x48, Cat({{0x01, 3}, Text("NHK"), {4}, Text("news")})),
      Desc(0x4D, Cat({Text("jpn"), {5}, Text("title"), {4}, Text("text")})),
      Desc(0x4E, Cat({{0x12}, Text("jpn"), {11, 2}, Text("ab"), {7}, Text("1234567"), {2}, Text("zz")})),
      Desc(0x50, Cat({{0xF5, 0xB3, 0x10}, Text("jpn"), Text("video")})),
      Desc(0x52, {0x30}),
      Desc(0x54, {0x12, 0x34, 0xE0, 0x01}),
      Desc(0x55, Cat({Text("JPN"), {0x05}})),
      Desc(0x58, Cat({Text("JPN"), {0x03}, Nibbles({0, 9, 0, 0}), {0xC0, 0x44}, Nibbles({1, 2, 3, 4, 5, 6}),
                      Nibbles({1, 0, 0, 0})})),
      Desc(0x63, {0xC1, 0x23, 0x45, 0xC0, 0x01, 0x00, 0xD2, 0x34}),
      Desc(0xC0, {0xFF, 0xE1, 0x00}),
      Desc(0xC1, {0x70, 0x40, 5, 0x10, 0x77, 0x20, 0x11, 0x9D}),
      Desc(0xC2, Cat({Text("JPN"), Text("BS"), {0x00, 0x04, 0x0A, 0x0B, 0x0C}})),
      Desc(0xC3, Cat({{0x01, 0xC0, 0x44}, Nibbles({1, 2, 3, 0, 4, 5, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}),
                      {0xFD, 0xC0, 0x45}, Nibbles({1, 2, 0, 0, 0, 0})})),
      Desc(0xC4, Cat({{0xF2, 0x03, 0x10, 0x0F, 0xFF, 0xFF}, Text("jpn"), Text("eng"), Text("dual")})),
      Desc(0xC5, {0x01, 5, 13, 0, 1, 0, 2, 0, 3, 0x12, 0x34, 0x56, 0x78, 0x55, 0x06, 0x07}),
      Desc(0xC6, {1, 1, 2, 3, 4, 5, 6, 7}),
      Desc(0xC7, Cat({{0x00, 0x07, 0x40, 13, 0x15, 0x72}, Text("jpn"), {0x11, 0x22, 0x33, 0x44, 0x01, 0x02, 0, 0x80},
                      {1, 0x41}, Text("jpn"), {2}, Text("ok")})),
      Desc(0xC8, {0x8C}),
      Desc(0xC9, Cat({{0x38, 0x00, 0x01, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78, 0x00, 0x00, 0x0B, 0xB8, 0x00, 0x40,
                       0x03, 0x40},
                      {0x00, 0x14, 0x00, 0x01, 0x01, 0xFF, 0x01}, Text("ABC"), {0x10, 0x20, 0x34, 0x56},
                      {1, 0x02, 2, 0xDE, 0xAD}, {0x00, 0x01, 0x00, 0x07, 0x00, 0x01, 0x23, 0x45, 1, 0x99},
                      {1, 0x77}, Text("eng"), {3}, Text("abc")})),
      Desc(0xCA, {0, 5, 0x7F, 0xE1, 0x00, 0x04, 1}),
      Desc(0xCB, Cat({{0, 5, 0x12, 0x10, 0x11, 2, 0xA1, 0xA2, 3}, Text("fee")})),
      Desc(0xCC, {0, 5, 1, 2, 0x12, 0x34, 0x56, 0x78}),
      Desc(0xD5, Cat({{0x12, 0x34, 0x35, 0xAB, 0xCD, 0x00, 0x50, 0x0A}, Text("series")})),
      Desc(0xD6, {0x12, 0x00, 0x01, 0x10, 0x01, 0x00, 0x02, 0x20, 0x02}),
      Desc(0xD7, {0x01, 0x12, 0x34, 0x40, 1, 0x10, 0x50, 6, 0x6F, 0x08, 0x12, 0x3D, 1, 0x10, 0xC3, 2, 0x01, 0x23}),
      Desc(0xD8, Text("broadcaster")),
      Desc(0xD9, Cat({{0x12, 0x11, 0x23, 0x01, 0x02, 0x03, 0x40, 2}, Text("hd"), {0x20, 0x50, 0}})),
      Desc(0xFC, {0x01, 0x02, 0xBF, 4, 0x12, 0x3F, 0xAB, 0xCF}),
      Desc(0xFD, {0x00, 0x07, 0x32, 0xB0, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x58, 0xC0}),
      Desc(0xFE, {0x02, 0x01}),
  };
  return samples;
}

// The results a parser may give for damaged input. Any other code makes ParsePrintFree return
// false, so a parser that starts to return a new code must have it added here.
bool Known(ErrCode r) {
  return r == noError || r == badFormatError || r == outOfCPUMemoryError || r == rangeError;
}

// Parses `bytes` from an exactly sized copy through the kind of its tag,
// prints and frees the record; false when the result is not one a parser
// gives.
bool ParsePrintFree(const Bytes& bytes, std::string* trace) {
  // The lookup reads the first byte, so `bytes` must not be empty. A tag without a registered kind
  // gives null and counts as a failure, since the callers pass tags from Samples.
  const arib::DescriptorKind* kind = arib::FindDescriptorKind(bytes[0]);
  if (kind == nullptr) return false;
  // The copy has no spare room after the last byte, so a memory checker can notice a parser that
  // reads beyond the descriptor.
  auto copy = Exact(bytes);
  void* record = nullptr;
  ErrCode r = noError;
  *trace = Printed([&] {
    // Parsing runs inside the capture too, because some parsers write a line when they refuse
    // input. The record is freed after printing, which still reads it, and only a successful parse
    // has one to free.
    r = kind->parse(copy.get(), &record);
    if (r == noError && record != nullptr) {
      kind->print(record);
      FreeAribDescriptor(record);
    }
  });
  // The result and the record must agree: noError comes with a record and an error comes without
  // one. An error that left the pointer set, or a success with a null record, is reported as false
  // even though the code itself is known.
  return Known(r) && (r == noError) == (record != nullptr);
}

TEST(AribDescriptorRobustness, EverySampleParsesAndEveryKindIsRegistered) {
  // Ties the list to its 34 kinds, so that a sample removed by accident does not quietly shrink
  // the other tests that loop over it.
  ASSERT_EQ(Samples().size(), 34u);
  for (const Bytes& s : Samples()) {
    const arib::DescriptorKind* kind = arib::FindDescriptorKind(s[0]);
    ASSERT_NE(kind, nullptr) << std::hex << int(s[0]);
    auto copy = Exact(s);
    void* record = nullptr;
    ASSERT_EQ(kind->parse(copy.get(), &record), noError) << std::hex << int(s[0]);
    // The lookup gives untyped records, but each starts with the common descriptor head, so the
    // tag can be read without knowing the kind. It must equal the tag that chose the parser.
    const auto* head = static_cast<const AribDescriptor*>(record);
    EXPECT_EQ(head->descriptor_tag, s[0]);
    FreeAribDescriptor(record);
  }
}

TEST(AribDescriptorRobustness, CutAtEveryByte) {
  for (const Bytes& s : Samples()) {
    // The tag and length bytes are always kept, so the shortest cut is an empty body and the last
    // one is the whole sample. For the three-byte stream identifier the lengths are 0 and 1.
    // Adding 2 on the left avoids an unsigned subtraction.
    for (std::size_t length = 0; length + 2 <= s.size(); ++length) {
      Bytes cut(s.begin(), s.begin() + 2 + length);
      // The length byte is rewritten to the cut size. The descriptor is then consistent with its
      // buffer, and what is tested is a body too short for its kind, not a length that points past
      // the data.
      cut[1] = static_cast<std::uint8_t>(length);
      std::string out;
      EXPECT_TRUE(ParsePrintFree(cut, &out)) << std::hex << int(s[0]) << std::dec << " cut to " << length;
    }
  }
}

TEST(AribDescriptorRobustness, EveryBodyByteAtItsExtremes) {
  for (const Bytes& s : Samples()) {
    // Starts at 2 to leave the tag, which chooses the parser, and the length, which must match the
    // buffer, as they are. Inner counts and lengths do get changed, so the parser meets loops that
    // claim more than the body holds.
    for (std::size_t i = 2; i < s.size(); ++i) {
      // No bits, all bits, the top bit alone, and all but the top bit. A one-bit flag at the top
      // of a byte is thus tried both ways with the rest of the byte full and empty.
      for (std::uint8_t value : {0x00, 0xFF, 0x80, 0x7F}) {
        Bytes changed = s;
        changed[i] = value;
        std::string out;
        EXPECT_TRUE(ParsePrintFree(changed, &out)) << std::hex << int(s[0]) << " byte " << i << " = " << int(value);
      }
    }
  }
}

TEST(AribDescriptorRobustness, LongestBodiesOfFillBytes) {
  for (const Bytes& s : Samples()) {
    for (std::uint8_t fill : {0x00, 0xFF, 0x55}) {
      // 255 is the largest body a one-byte length can describe, so counts and cut limits are met
      // with as much data as a descriptor can carry.
      Bytes body(255, fill);
      body[0] = s[2];  // keep the leading byte that most kinds check
      std::string out;
      EXPECT_TRUE(ParsePrintFree(Desc(s[0], body), &out)) << std::hex << int(s[0]) << " fill " << int(fill);
    }
  }
}

TEST(AribDescriptorRobustness, FailedParseLeavesNoRecordAndFreesAll) {
  // A download content descriptor that asks for more modules than the chain holds.
  Bytes huge = Desc(0xC9, Cat({{0x10}, Bytes(16, 0), {0x08, 0x00}}));
  // Flag byte 0x10 announces module information without the other optional parts, sixteen zero
  // bytes complete the 17 fixed ones, and 0x0800 asks for 2048 modules. The body ends there, so
  // the failure comes while the record is being built and must still leave the pointer null.
  Parsed<AribDownloadContentDescriptor> d(ParseAribDownloadContentDescriptor, huge);
  EXPECT_EQ(d.result, outOfCPUMemoryError);
  EXPECT_EQ(d.record, nullptr);
  // The chain's handle stands in the word before a record (FreeAribDescriptor reads it).
  Parsed<AribServiceDescriptor> ok(ParseAribServiceDescriptor, Samples()[4]);
  ASSERT_EQ(ok.result, noError);
  void* handle = nullptr;
  // The word is copied out with memcpy instead of being read through a cast pointer. The check
  // guards a layout rule: a parser that returned a record without the handle in front of it could
  // not have it freed.
  std::memcpy(&handle, reinterpret_cast<const std::uint8_t*>(ok.record) - sizeof(void*), sizeof(void*));
  // Matching the magic shows that the word really points at a memory chain and not at some other
  // data before the record.
  EXPECT_EQ(static_cast<memChain*>(handle)->magic, MEMCHAIN_MAGIC);
}

// --- printers -----------------------------------------------------------------

template <typename T>
std::string ParsedText(ErrCode (*parse)(const std::uint8_t*, T**), void (*print)(const T*), const Bytes& bytes) {
  // T is deduced from both function pointers, so a parser paired with the printer of another
  // record type does not compile. The text is returned by value and does not depend on the record
  // afterwards.
  Parsed<T> d(parse, bytes);
  EXPECT_EQ(d.result, noError);
  // The printers stop the program on a null record, so a failed parse returns empty text after
  // recording the failure. The caller's comparison then fails too, but the remaining tests still
  // run.
  if (d.record == nullptr) return "";
  return Printed([&] { print(d.record); });
}

TEST(AribDescriptorPrinters, ServiceAndSatelliteLines) {
  // The length 10 is the type, two length bytes, three letters of NHK and four of news. The whole
  // text is compared, so spacing and column widths are part of what is fixed here.
  EXPECT_EQ(ParsedText(ParseAribServiceDescriptor, PrintAribServiceDescriptor, Samples()[4]),
            "  Service Descriptor(0x48)\n"
            "   descriptor_length                   = 10 = 0x0A\n"
            "   service_type                        = (0x01)\n"
            "   service_provider_name               = NHK\n"
            "   service_name                        = news\n");
  // The printed flag is the stored, inverted one, so 0 stands next to East. Frequency has five
  // decimals, orbital position one and symbol rate four, as many as their digits in the
  // descriptor.
  EXPECT_EQ(ParsedText(ParseAribSatelliteDeliverySystemDescriptor, PrintAribSatelliteDeliverySystemDescriptor,
                       Samples()[3]),
            "  Satellite Delivery System Descriptor(0x43)\n"
            "   descriptor_length                   = 11 = 0x0B\n"
            "   frequency_GHz                       = 12.03456\n"
            "   orbital_position                    = 110.0\n"
            "   west_east_flag                      = 0(East)\n"
            "   polarization                        = 1 = 0x01\n"
            "   modulation                          = 8 = 0x08\n"
            "   symbol_rate                         = 28.8600\n"
            "   FEC_inner                           = 8 = 0x08\n");
}

TEST(AribDescriptorPrinters, ConditionalAccessFlagsUnknownSystems) {
  // System id 5 parses without error, which ParsedText requires; the remark comes from the printer
  // and does not stop it, as the PID and private bytes still follow. 0x123 is shown as 291 in
  // decimal.
  std::string five = ParsedText(ParseAribConditionalAccessDescriptor, PrintAribConditionalAccessDescriptor,
                                Desc(0x09, {0x00, 0x05, 0xE1, 0x23, 0xAA}));
  EXPECT_EQ(five,
            "  ConditionalAccessDescriptor(0x09)\n"
            "   descriptor_length                  = 5 = 0x05\n"
            "   contained_PMT_flag                 = 1 = 0x01\n"
            "   use_parental_rate_flag             = 0 = 0x00\n"
            "   CA_System_ID                       = 5 = 0x05\n"
            "   bad format error \n"
            "   CA_PID                             = 291 = 0x123\n"
            "   numPrivate_data_bytes              = 1 = 0x01\n"
            "   private_data_byte[0]              = 170 = 0xAA\n");
  // Only the id changes to 6 in the fields the printer checks, and the remark must be gone. The
  // private bytes are left out as well, which does not matter for this search.
  std::string six = ParsedText(ParseAribConditionalAccessDescriptor, PrintAribConditionalAccessDescriptor,
                               Desc(0x09, {0x00, 0x06, 0xE1, 0x23}));
  EXPECT_EQ(six.find("bad format error"), std::string::npos);
}

TEST(AribDescriptorPrinters, ExtendedEventItemDump) {
  // The items take 1 + 2 + 1 + 18 = 22 bytes, and with five bytes before them and the text length
  // after them the body is 28. Eighteen letters need one full row of 16 and a second of two, so
  // both the row break and the short last row are covered. 0x01 gives descriptor number 0 of last
  // number 1.
  Bytes body = Cat({{0x01}, Text("jpn"), {22, 2}, Text("ab"), {18}, Letters(18), {0}});
  EXPECT_EQ(ParsedText(ParseAribExtendedEventDescriptor, PrintAribExtendedEventDescriptor, Desc(0x4E, body)),
            "  extended event descriptor(0x4E)\n"
            "   descriptor_length                   = 28 = 0x1C\n"
            "   descriptor_number                   = 0x00 = 0\n"
            "   last_descriptor_number              = 0x01 = 1\n"
            "   ISO_639_language_code               = jpn\n"
            "   num_of_items                        = 0x01 = 1\n"
            "   item[0].description_length         = 0x02 = 2\n"
            "   item[0].description_char           = ab\n"
            "   item[0].length                     = 0x12 = 18\n"
            "   item[0].char\n"
            "   loc      0  1  2  3  4  5  6  7    8  9  A  B  C  D  E  F\n"
            "   00000000   61   62   63   64   65   66   67   68 :   69   6A   6B   6C   6D   6E   6F   70 \n"
            "   00000010   71   72 \n");
}

TEST(AribDescriptorPrinters, ComponentGroupFifteenTagsInOneRow) {
  // 0x01 asks for one group without a total bit rate, 0x11 is group 1 with one CA unit, and 0x2F
  // is unit 2 with 15 tags, the most a four-bit count can hold. The closing 0 is an empty text.
  Bytes body = Cat({{0x01, 0x11, 0x2F}, Letters(15), {0}});
  std::string out =
      ParsedText(ParseAribComponentGroupDescriptor, PrintAribComponentGroupDescriptor, Desc(0xD9, body));
  // Fifteen tags end in column E, one short of a full row, so no second row may start before
  // text_char. The search covers this part of the output alone, and the full text is shown if it
  // fails.
  EXPECT_NE(out.find("   [group0].[CA_unit0].component_tag\n"
                     "   loc      0  1  2  3  4  5  6  7    8  9  A  B  C  D  E  F\n"
                     "    0000000   61   62   63   64   65   66   67   68 :   69   6A   6B   6C   6D   6E   6F \n"
                     "   text_char                                = \n"),
            std::string::npos)
      << out;
}

TEST(AribDescriptorPrinters, SiParameterKinds) {
  // The three tables show three layouts chosen by table_id. 0x40 has one cycle byte and 0xC3 a
  // two-byte cycle. For 0x50, 0x6F gives media type 1 and pattern 2, and 0x123D gives base cycle
  // 0x123 with group count 1 in its two lowest bits. Each table's length byte, 1, 6 and 2, leads
  // to the next table_id.
  EXPECT_EQ(ParsedText(ParseAribSiParameterDescriptor, PrintAribSiParameterDescriptor, Samples()[28]),
            "  Si-Parameter Descriptor(0xD7)\n"
            "   descriptor_length                  = 18  = 0x12\n"
            "   Parameter Version                  = 1  = 0x01\n"
            "   UPDate Time                        = 4660  = 0x1234\n"
            "   numTables                          = 3  = 0x0003\n"
            "   table_id[0]                   = 64 = 0x40\n"
            "   table_cycle[0]                = 16 = 0x10\n"
            "   numFields[0]                  = 0 = 0x0000\n"
            "   table_id[1]                   = 80     = 0x50\n"
            "   media_type[1]                 = 0x01\n"
            "   pattern[1]                    = 0x02\n"
            "   schedule_range[1]             = 0x08\n"
            "   base_cycle[1]                 = 0x0123\n"
            "   cycle_group_count[1]          = 0x01\n"
            "   cycle_group_count[1]\n"
            "    .num_of_segment[1]           = 0 = 0x01\n"
            "    .field->cycle[1]             = 0 = 0x10\n"
            "   table_id[2]                        = 195     = 0xC3\n"
            "   table_cycle[2]                     = 0x0123\n");
}

TEST(AribDescriptorPrinters, HyperLinkContentId) {
  // Type 4 carries the three ids and a 32-bit content id, 10 selector bytes, and the type, linkage
  // and length bytes make 13. Because the whole text is compared, a line from another destination
  // type, such as a component tag, would fail the test.
  std::string out = ParsedText(ParseAribHyperLinkDescriptor, PrintAribHyperLinkDescriptor,
                               Desc(0xC5, {0x01, 4, 10, 0, 1, 0, 2, 0, 3, 0x12, 0x34, 0x56, 0x78}));
  EXPECT_EQ(out,
            "  HyperLink descriptor(0xC5)\n"
            "   descriptor_length                   = 13 = 0x0D\n"
            "   hyper_linkage_type                  = 0x01\n"
            "   link_destination_type               = 0x04\n"
            "   original_network_id                 = (0x0001)\n"
            "   transport_stream_id                 = (0x0002)\n"
            "   service_id                          = (0x0003)\n"
            "   content_id                          = (0x12345678)\n");
}

TEST(AribDescriptorPrinters, OptionalLinesFollowTheRecord) {
  // Every row pairs a complete printout with a piece of text that must or must not be in it.
  // Several pairs change one byte to turn a line off: target area type 1 prints the prefecture
  // bytes and type 2 does not, and a series byte of 0x35 has the expiry bit that 0x34 lacks.
  struct Case {
    std::string text;
    // The searched text is taken literally, spaces and line ends included. "expire_date " ends in
    // a space so that a longer name with the same beginning does not match.
    const char* line;
    // For the partial TS time, a start time of all F digits means that no start is given and its
    // date line must be absent. The sample's dates also show the wrap: 0xC044 = 49220 prints as
    // 114756, while 0xC045 = 49221 stays as it is.
    bool present;
  } cases[] = {
      {ParsedText(ParseAribTargetAreaDescriptor, PrintAribTargetAreaDescriptor, Samples()[19]),
       "   bs_prefecture_spec[6]             = 7 = 0x07\n", true},
      {ParsedText(ParseAribTargetAreaDescriptor, PrintAribTargetAreaDescriptor, Desc(0xC6, {2, 1, 2, 3, 4, 5, 6, 7})),
       "bs_prefecture_spec", false},
      {ParsedText(ParseAribBroadcasterNameDescriptor, PrintAribBroadcasterNameDescriptor, Desc(0xD8, {})),
       "Broadcaster_name", false},
      {ParsedText(ParseAribBroadcasterNameDescriptor, PrintAribBroadcasterNameDescriptor, Samples()[29]),
       "   Broadcaster_name                   = broadcaster\n", true},
      {ParsedText(ParseAribSeriesDescriptor, PrintAribSeriesDescriptor, Samples()[26]),
       "   expire_date                     = 0xABCD\n", true},
      {ParsedText(ParseAribSeriesDescriptor, PrintAribSeriesDescriptor, Desc(0xD5, {0, 1, 0x34, 0xAB, 0xCD, 0, 0, 0})),
       "expire_date ", false},
      {ParsedText(ParseAribPartialTsTimeDescriptor, PrintAribPartialTsTimeDescriptor, Samples()[16]),
       "   event_start_date                   = 114756 = 0x0001C044\n"
       "   event_start_time                   = 123045\n",
       true},
      {ParsedText(ParseAribPartialTsTimeDescriptor, PrintAribPartialTsTimeDescriptor,
                  Desc(0xC3, Cat({{0x01, 0xC0, 0x45}, Nibbles({15, 15, 15, 15, 15, 15}), Bytes(6, 0), {0xF8}}))),
       "event_start_date", false},
      {ParsedText(ParseAribPartialTsTimeDescriptor, PrintAribPartialTsTimeDescriptor, Samples()[16]),
       "   JST_date                           = 49221  = 0x0000c045\n", true},
      {ParsedText(ParseAribDigitalCopyControlDescriptor, PrintAribDigitalCopyControlDescriptor, Samples()[14]),
       "   copy_control_type[1]              = 3 = 0x03\n"
       "   APS_control_data[1]               = 1 = 0x01\n",
       true},
      {ParsedText(ParseAribDigitalCopyControlDescriptor, PrintAribDigitalCopyControlDescriptor, Samples()[14]),
       "maxmum_bit_rate[1]", false},
      {ParsedText(ParseAribAudioComponentDescriptor, PrintAribAudioComponentDescriptor, Samples()[17]),
       "   ISO_639_language_code_2             = eng\n", true},
      {ParsedText(ParseAribDataComponentDescriptor, PrintAribDataComponentDescriptor, Samples()[32]),
       "   bml_minor_version[0]              = 2     = 0x0002\n", true},
      {ParsedText(ParseAribCaContractInfoDescriptor, PrintAribCaContractInfoDescriptor, Samples()[24]),
       "  CA Contract Info Descriptor0xCB\n", true},
  };
  // The printouts were made while the table was built, so this loop just searches them. Presence
  // and expectation are compared as two booleans, which lets one check serve both kinds of row.
  for (const Case& c : cases) {
    EXPECT_EQ(c.text.find(c.line) != std::string::npos, c.present) << c.line << "\n" << c.text;
  }
}

TEST(AribDescriptorPrinters, DownloadContentWithoutOptionalParts) {
  // 0xC0 sets reboot and add_on and clears the three flags for optional parts, so the private data
  // length comes right after the 17 fixed bytes. The leak rate is the upper 22 bits of its three
  // bytes: 0x004003 >> 2 = 0x1000, or 4096. The two reserved bits below it must not show.
  Bytes body = Cat({{0xC0, 0x00, 0x01, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78, 0x00, 0x00, 0x0B, 0xB8, 0x00, 0x40,
                     0x03, 0x40},
                    {1, 0xAA}});
  EXPECT_EQ(ParsedText(ParseAribDownloadContentDescriptor, PrintAribDownloadContentDescriptor, Desc(0xC9, body)),
            "  Download Content Descriptor(0xC9)\n"
            "   descriptor_length                  = 19 = 0x13\n"
            "   reboot                             = 1 = 1\n"
            "   add_on                             = 1 = 1\n"
            "   compatibility_flag                 = 0 = 0\n"
            "   module_info_flag                   = 0 = 0\n"
            "   text_info_flag                     = 0 = 0\n"
            "   component_size                     = 65536 = 0x00010000\n"
            "   download_id                        = 305419896 = 0x12345678\n"
            "   time_out_value_DII                 = 3000 = 0x00000BB8\n"
            "   leak_rate                          = 4096 = 0x001000\n"
            "   component_tag                      = 64 = 0x000040\n"
            "   private_data_length                 = 0x01\n"
            "   private_data                       = 0xaa\n");
}

TEST(AribDescriptorPrinters, DataContentsBxmlFields) {
  // The first byte of the BXML information, 0x15, is 00 0 1 0101: format 0, auto start 1,
  // resolution 5. The body is 25 bytes, 13 of them BXML information, and the parser must end
  // exactly there to read the component reference 0x41 next.
  std::string out = ParsedText(ParseAribDataContentsDescriptor, PrintAribDataContentsDescriptor, Samples()[20]);
  EXPECT_NE(out.find("  Data_Contents_descriptor(0xC7)\n"
                     "   descriptor_length                  = 25 = 0x19\n"
                     "   data_component_id                  = 0x07\n"
                     "   entry_component                    = 0x40\n"
                     "   num_bxml_info                      = (0x01)\n"
                     "   [arib_bxml_info0]\n"
                     "    .transmission_format              = 0x00\n"
                     "    .auto_start_flag                  = 1\n"
                     "    .document_resolution              = 0x05\n"),
            std::string::npos)
      << out;
  // Searched separately from the lines above, so the fields printed between the two parts are not
  // fixed by this test. The content id is four bytes, high byte first.
  EXPECT_NE(out.find("    .ISO_639_lang_code                = jpn\n"
                     "    .content_id                       = 0x11223344\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("   component_ref[0]                  = (0x41)\n"
                     "   ISO_639_language_code  = jpn\n"
                     "   text_length                        = 0x02 = 2\n"
                     "   text_char                          = ok\n"),
            std::string::npos)
      << out;
}

TEST(AribDescriptorPrintersDeathTest, NullRecordStopsWithThePrintersText) {
  // The suite name ends in DeathTest so that googletest runs it before the other suites. The
  // pattern must match the text the printer writes, which is not always the name of the function
  // called; for this one it contains PrintParse.
  EXPECT_LIB_DEATH(PrintAribTargetAreaDescriptor(nullptr),
                   "si/ARIB/Descriptor_Debug.*PrintParseAribTargetAreaDescriptor\\(\\):bad parameter");
  EXPECT_LIB_DEATH(PrintAribNetworkIdentificationDescriptor(nullptr),
                   "PrintAribNetworkidentificationDescriptor\\(\\):bad parameter");
  EXPECT_LIB_DEATH(PrintAribServiceDescriptor(nullptr), "PrintAribServiceDescriptor\\(\\):bad parameter");
}

TEST(AribDescriptorParsersDeathTest, NullDescriptorStopsWithTheParsersText) {
  // The output pointers are valid, so the null descriptor is the one bad argument and the cause of
  // the stop. A null input ends the program, unlike a malformed descriptor, which comes back as a
  // result code.
  AribServiceDescriptor* service = nullptr;
  AribNetworkIdentificationDescriptor* network = nullptr;
  EXPECT_LIB_DEATH(ParseAribServiceDescriptor(nullptr, &service),
                   "si/ARIB/Descriptor.*ParseAribServiceDescriptor\\(\\):bad parameter");
  EXPECT_LIB_DEATH(ParseAribNetworkIdentificationDescriptor(nullptr, &network),
                   "si/ARIB/Descriptor.*ParseAribNetworkidentificationDescriptor\\(\\):bad parameter");
}

// --- the loop through the parsers ----------------------------------------------------

TEST(AribParsedDescriptors, DumpsWarningsAndStops) {
  // The entries go through the different ways the loop treats a descriptor: stuffing, two tags
  // without a parser, one that parses, two that are refused with different errors, the tag 0, and
  // a valid one behind it that must stay unprinted.
  Bytes loop = Cat({Desc(0x42, {0xFF, 0xFF}), Desc(0x0A, {0x01}), Desc(0xFF, {}), Desc(0x52, {0x30}),
                    Desc(0xCA, {0, 6, 0, 0, 0, 0, 1}), Desc(0xC2, {}), {0x00, 0x00}, Desc(0x52, {0x31})});
  auto copy = Exact(loop);
  std::uint8_t count = CountAribDescriptors(static_cast<std::uint16_t>(loop.size()), copy.get());
  // Counting goes on past the tag 0 and includes the entry after it, so the count is 8. Stopping
  // at the tag 0 is the printer's own rule, and passing the full count is what puts it to the
  // test.
  ASSERT_EQ(count, 8);
  std::string out = Printed([&] { PrintAribParsedDescriptors(copy.get(), count); });
  // Takes the text before the first parsed descriptor and compares it whole. Raw dumps show the
  // length and then the bytes; with an empty body the Data line has no trailing space.
  EXPECT_EQ(out.substr(0, out.find("  Arib Stream")),
            " < Stuffing Descriptor(0x42) > \n"
            "  Length = 0x02\n"
            "  Data = ff ff\n"
            "\n"
            " << UnKnown Descriptor(0x0A)>> \n"
            "  Length = 0x01\n"
            "  Data = 01\n"
            "\n"
            " << UnKnown Descriptor(0xFF)>> \n"
            "  Length = 0x00\n"
            "  Data =\n"
            "\n");
  // The stream identifier is printed and followed by the warning for the next entry, so one
  // refused descriptor does not end the loop. The second warning below, for the empty 0xC2, shows
  // that it continues after the first refusal too.
  EXPECT_NE(out.find("  Arib Stream Identifier Descriptor(0x52)\n"
                     "   descriptor_length                  = 1 = 0x01\n"
                     "   component_tag                      = 48 = 0x30\n"
                     "\n"
                     "Warning: ParseAribCaEmmTsDescriptor returned badFormatError\n"
                     "\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Warning: ParseAribNetworkidentificationDescriptor returned outOfCPUMemoryError\n\n"),
            std::string::npos)
      << out;
  // The tag 0 ends the loop: the last stream identifier is not printed.
  EXPECT_EQ(out.find("= 49 = 0x31"), std::string::npos) << out;
  // Fewer than all: the count bounds the walk.
  std::string first = Printed([&] { PrintAribParsedDescriptors(copy.get(), 1); });
  EXPECT_EQ(first, " < Stuffing Descriptor(0x42) > \n  Length = 0x02\n  Data = ff ff\n\n");
  // A count of 0 prints nothing even with data present. A null loop gives a warning and returns,
  // where the printers of single records stop the program.
  EXPECT_EQ(Printed([&] { PrintAribParsedDescriptors(copy.get(), 0); }), "");
  EXPECT_EQ(Printed([] { PrintAribParsedDescriptors(nullptr, 3); }),
            "Warning: PrintAribParsedDescriptors: NULL descriptor!\n");
}

TEST(AribParsedDescriptors, EverySampleThroughTheLoop) {
  Bytes loop;
  // Laid end to end without separators, the descriptors are found by their length bytes alone. One
  // sample with a wrong length would shift every entry after it and upset the count or cause a
  // warning.
  for (const Bytes& s : Samples()) loop.insert(loop.end(), s.begin(), s.end());
  auto copy = Exact(loop);
  std::uint8_t count = CountAribDescriptors(static_cast<std::uint16_t>(loop.size()), copy.get());
  ASSERT_EQ(count, 34);
  std::string out = Printed([&] { PrintAribParsedDescriptors(copy.get(), count); });
  // No warning means that no parser refused its descriptor in the loop. The search for the last
  // sample's heading then shows that the walk reached the end and did not just stop early without
  // complaint.
  EXPECT_EQ(out.find("Warning"), std::string::npos) << out;
  EXPECT_NE(out.find("  System Management Descriptor(0xFE)\n"), std::string::npos);
}

}  // namespace
