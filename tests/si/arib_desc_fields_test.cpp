// ARIB descriptors of services, events, hyperlinks and components: bytes
// written in the test, parsed field by field, and the values each parser
// refuses.
#include <gtest/gtest.h>

#include "arib_desc_testing.h"

namespace {

using aribdt::Bytes;
using aribdt::Cat;
using aribdt::Desc;
using aribdt::Letters;
using aribdt::Nibbles;
using aribdt::Parsed;
using aribdt::Str;
using aribdt::Text;

// --- conditional access, networks and services ------------------------------

TEST(AribServiceDescriptors, ConditionalAccessPrivateBytesByLength) {
  // The body is 0x0005 for CA_System_ID, then 0xE123, then two private bytes. CA_PID keeps the low
  // 13 bits: 0xE123 & 0x1FFF = 0x0123. The private byte count has no field of its own; it is the
  // length less the four fixed bytes, 6 - 4 = 2.
  Parsed<AribConditionalAccessDescriptor> d(ParseAribConditionalAccessDescriptor,
                                            Desc(0x09, {0x00, 0x05, 0xE1, 0x23, 0xAA, 0xBB}));
  ASSERT_EQ(d.result, noError);
  EXPECT_EQ(d->descriptor_tag, 0x09);
  EXPECT_EQ(d->descriptor_length, 6);
  // Neither flag has a bit in the body, whose bytes are used up by the system id, the PID and the
  // private data. The parser sets them itself.
  EXPECT_EQ(d->contained_PMT_flag, 1);
  EXPECT_EQ(d->use_parental_rate_flag, 0);
  EXPECT_EQ(d->CA_System_ID, 5);
  EXPECT_EQ(d->CA_PID, 0x0123);
  ASSERT_EQ(d->numPrivate_data_bytes, 2);
  EXPECT_EQ(Bytes(d->private_data_byte, d->private_data_byte + 2), (Bytes{0xAA, 0xBB}));

  // Exactly the four fixed bytes, so the private count is 0. With every PID bit set the result is
  // 0x1FFF, which shows that the three bits above the PID are masked off.
  Parsed<AribConditionalAccessDescriptor> none(ParseAribConditionalAccessDescriptor,
                                               Desc(0x09, {0x00, 0x06, 0xFF, 0xFF}));
  ASSERT_EQ(none.result, noError);
  EXPECT_EQ(none->numPrivate_data_bytes, 0);
  EXPECT_EQ(none->CA_PID, 0x1FFF);
  // Shorter than its fixed fields: the private byte count wraps past the chain's limit.
  Parsed<AribConditionalAccessDescriptor> shorter(ParseAribConditionalAccessDescriptor, Desc(0x09, {0, 5, 0xE1}));
  EXPECT_EQ(shorter.result, outOfCPUMemoryError);
  EXPECT_EQ(shorter.record, nullptr);
}

// Both names fill the whole descriptor body, so the descriptor length is the name length. A name
// above 20 characters is cut, not refused: 25 letters still give noError and store the first 20.
TEST(AribServiceDescriptors, NetworkAndBroadcasterNamesCutAtTwenty) {
  struct Case {
    std::size_t length;
    // The lengths stand at the edges of the rule: empty, short, exactly at the limit, and past it.
    // Lengths 20 and 25 must store the same text.
    std::string stored;
  } cases[] = {{0, ""}, {5, "abcde"}, {20, "abcdefghijklmnopqrst"}, {25, "abcdefghijklmnopqrst"}};
  for (const Case& c : cases) {
    Parsed<AribNetworkNameDescriptor> n(ParseAribNetworkNameDescriptor, Desc(0x40, Letters(c.length)));
    ASSERT_EQ(n.result, noError) << c.length;
    EXPECT_EQ(Str(n->text_char, sizeof n->text_char), c.stored);
    Parsed<AribBroadcasterNameDescriptor> b(ParseAribBroadcasterNameDescriptor, Desc(0xD8, Letters(c.length)));
    ASSERT_EQ(b.result, noError) << c.length;
    EXPECT_EQ(Str(b->Broadcaster_name, sizeof b->Broadcaster_name), c.stored);
  }
}

// An entry is three bytes, a 16-bit service_id and a type. The refused entry 0x0401 leaves no gap:
// the next accepted one, 0x0402, moves down to index 1, so numServices is both the count and the
// end of the filled part. The trailing 0x04, 0x03 is too short for an entry and adds nothing.
TEST(AribServiceDescriptors, ServiceListKeepsAcceptedTypesOnly) {
  // Types 0x01, 0x05 and 0xC0, then a partial entry of two bytes.
  Parsed<AribServiceListDescriptor> d(
      ParseAribServiceListDescriptor,
      Desc(0x41, {0x04, 0x00, 0x01, 0x04, 0x01, 0x05, 0x04, 0x02, 0xC0, 0x04, 0x03}));
  ASSERT_EQ(d.result, noError);
  EXPECT_EQ(d->contained_NIT_flag, 1);
  ASSERT_EQ(d->numServices, 2);
  EXPECT_EQ(d->services[0].service_id, 0x0400);
  EXPECT_EQ(d->services[0].service_type, 0x01);
  EXPECT_EQ(d->services[1].service_id, 0x0402);
  EXPECT_EQ(d->services[1].service_type, 0xC0);
  Parsed<AribServiceListDescriptor> empty(ParseAribServiceListDescriptor, Desc(0x41, {}));
  ASSERT_EQ(empty.result, noError);
  EXPECT_EQ(empty->numServices, 0);
}

TEST(AribServiceDescriptors, SatelliteDeliverySystemBcdAndChecks) {
  // Builds the 11 body bytes: eight frequency digits, four orbital digits, the flag byte, then
  // seven symbol rate digits with the FEC value in the last nibble. Only the flag byte and FEC
  // vary, so a refusal below comes from one of those two.
  auto body = [](std::uint8_t flags, unsigned fec) {
    return Cat({Nibbles({0, 1, 2, 0, 3, 4, 5, 6}), Nibbles({1, 1, 0, 0}), {flags},
                Nibbles({0, 2, 8, 8, 6, 0, 0, fec})});
  };
  // west_east bit 1 (east), polarization 1, modulation 8.
  Parsed<AribSatelliteDeliverySystemDescriptor> d(ParseAribSatelliteDeliverySystemDescriptor,
                                                  Desc(0x43, body(0xA8, 8)));
  ASSERT_EQ(d.result, noError);
  // The decimal point is implied by position. Digits 01203456 read as 012.03456 GHz, 1100 as 110.0
  // degrees, and 0288600 as 028.8600 for the symbol rate.
  EXPECT_FLOAT_EQ(d->frequency_GHz, 12.03456f);
  EXPECT_FLOAT_EQ(d->orbital_position, 110.0f);
  // The stored flag is the inverse of the transmitted bit. 0xA8 is 1 01 01000 in binary: top bit 1
  // becomes 0, the next two bits give polarization 1, the low five give modulation 8. The body
  // with 0x28 clears just the top bit and must store 1.
  EXPECT_EQ(d->west_east_flag, 0);
  EXPECT_EQ(d->polarization, 1);
  EXPECT_EQ(d->modulation, 8);
  EXPECT_FLOAT_EQ(d->symbol_rate, 28.86f);
  EXPECT_EQ(d->FEC_inner, 8);
  Parsed<AribSatelliteDeliverySystemDescriptor> west(ParseAribSatelliteDeliverySystemDescriptor,
                                                     Desc(0x43, body(0x28, 8)));
  ASSERT_EQ(west.result, noError);
  EXPECT_EQ(west->west_east_flag, 1);
  // 0xA9 changes the modulation from 8 to 9, and the second body changes FEC_inner from 8 to 7.
  // One wrong field is enough to refuse the descriptor and leave no record.
  for (Bytes bad : {body(0xA9, 8), body(0xA8, 7)}) {
    Parsed<AribSatelliteDeliverySystemDescriptor> r(ParseAribSatelliteDeliverySystemDescriptor, Desc(0x43, bad));
    EXPECT_EQ(r.result, badFormatError);
    EXPECT_EQ(r.record, nullptr);
  }
}

// The two name lengths are checked against a limit of 20 and a longer name is refused, unlike the
// network name, which is cut. Type 0x05 refuses the whole descriptor here, while in a service list
// it drops just its own entry.
TEST(AribServiceDescriptors, ServiceTypesAndNameLengths) {
  struct Case {
    std::uint8_t type;
    std::size_t provider, name;
    ErrCode result;
  } cases[] = {
      {0x01, 3, 20, noError}, {0xC0, 0, 0, noError},        {0xA8, 20, 1, noError},
      {0x01, 3, 21, badFormatError}, {0x01, 21, 3, badFormatError}, {0x05, 3, 3, badFormatError},
  };
  // Each refused row breaks a single rule: name of 21, provider of 21, or type 0x05. The lengths
  // written into the body match the letters that follow, so a failure cannot come from a truncated
  // body.
  for (const Case& c : cases) {
    Bytes body = Cat({{c.type, static_cast<std::uint8_t>(c.provider)}, Letters(c.provider),
                      {static_cast<std::uint8_t>(c.name)}, Letters(c.name)});
    Parsed<AribServiceDescriptor> d(ParseAribServiceDescriptor, Desc(0x48, body));
    ASSERT_EQ(d.result, c.result) << int(c.type) << " " << c.provider << " " << c.name;
    if (c.result != noError) {
      EXPECT_EQ(d.record, nullptr);
      // A refused descriptor has a null record, so the field checks below must not be reached for
      // it.
      continue;
    }
    EXPECT_EQ(d->service_type, c.type);
    EXPECT_EQ(Str(d->service_provider_name, 21), Str(reinterpret_cast<const char*>(Letters(c.provider).data()),
                                                     c.provider));
    // Building a std::string without a length needs a terminator after the stored name. The row
    // with a name of 20 checks that the terminator still fits at the limit.
    EXPECT_EQ(std::string(d->service_name).size(), c.name);
  }
}

// --- event and time ---------------------------------------------------------

TEST(AribEventDescriptors, ShortEventNameAndTextLimits) {
  // The name of 100 letters is stored as its first 80, but the parser must step over the 100 bytes
  // announced. Stepping by the stored size would take the text length from the middle of the name
  // and lose "hello".
  Bytes longName = Cat({Text("jpn"), {100}, Letters(100), {5}, Text("hello")});
  Parsed<AribShortEventDescriptor> a(ParseAribShortEventDescriptor, Desc(0x4D, longName));
  ASSERT_EQ(a.result, noError);
  EXPECT_EQ(Str(a->ISO_639_language_code, 4), "jpn");
  EXPECT_EQ(Str(a->event_name, sizeof a->event_name), Str(reinterpret_cast<const char*>(Letters(80).data()), 80));
  EXPECT_EQ(Str(a->text_char, sizeof a->text_char), "hello");  // read after the whole name

  // Here the name is short and the text is over its own limit: 170 letters are announced and 160
  // are stored. The body is 3 + 1 + 10 + 1 + 170 = 185 bytes, which still fits the one-byte
  // length.
  Bytes longText = Cat({Text("eng"), {10}, Letters(10), {170}, Letters(170)});
  Parsed<AribShortEventDescriptor> b(ParseAribShortEventDescriptor, Desc(0x4D, longText));
  ASSERT_EQ(b.result, noError);
  EXPECT_EQ(std::string(b->event_name), "abcdefghij");
  EXPECT_EQ(std::string(b->text_char).size(), 160u);
}

TEST(AribEventDescriptors, ExtendedEventItemsCutAndWalkedWhole) {
  // This item exceeds both limits, a description of 20 against 16 and a text of 210 against 200.
  // It takes 1 + 20 + 1 + 210 = 232 bytes and the second item 9, so length_of_items is 241 and
  // still fits in a byte.
  Bytes first = Cat({{20}, Letters(20), {210}, Letters(210)});
  Bytes second = Cat({{3}, Text("abc"), {4}, Text("wxyz")});
  Bytes body = Cat({{0x12}, Text("jpn"), {static_cast<std::uint8_t>(first.size() + second.size())}, first, second,
                    {0}});
  Parsed<AribExtendedEventDescriptor> d(ParseAribExtendedEventDescriptor, Desc(0x4E, body));
  ASSERT_EQ(d.result, noError);
  // The first byte holds two nibbles: 0x12 is descriptor 1 with 2 as the last number.
  EXPECT_EQ(d->descriptor_number, 1);
  EXPECT_EQ(d->last_descriptor_number, 2);
  EXPECT_EQ(Str(d->ISO_639_language_code, 4), "jpn");
  ASSERT_EQ(d->num_of_items, 2);
  // The record holds the cut lengths, 16 and 200, not the transmitted 20 and 210. The walk still
  // uses the transmitted ones; otherwise the second item would not start at its own length byte
  // and "abc" would not be found.
  EXPECT_EQ(d->items[0].item_description_length, 16);
  EXPECT_EQ(Str(d->items[0].item_description_char, 17), "abcdefghijklmnop");
  EXPECT_EQ(d->items[0].item_length, 200);
  // Item text is compared as a counted range, since item_length states how many bytes are valid.
  // The description is compared as a string, with a bound of 17 for 16 characters and the
  // terminator.
  EXPECT_EQ(Bytes(d->items[0].item_char, d->items[0].item_char + 200), Letters(200));
  EXPECT_EQ(d->items[1].item_description_length, 3);
  EXPECT_EQ(Str(d->items[1].item_description_char, 17), "abc");
  EXPECT_EQ(d->items[1].item_length, 4);
  EXPECT_EQ(Bytes(d->items[1].item_char, d->items[1].item_char + 4), Text("wxyz"));

  Parsed<AribExtendedEventDescriptor> none(ParseAribExtendedEventDescriptor,
                                           Desc(0x4E, Cat({{0x00}, Text("jpn"), {0}, {0}})));
  ASSERT_EQ(none.result, noError);
  EXPECT_EQ(none->num_of_items, 0);
  // length_of_items beyond the body: only the items that start inside it count.
  Parsed<AribExtendedEventDescriptor> over(ParseAribExtendedEventDescriptor,
                                           Desc(0x4E, Cat({{0x00}, Text("jpn"), {200}, {1, 'x', 1, 'y'}})));
  ASSERT_EQ(over.result, noError);
  // The four bytes make one item, a description "x" and a text "y". They end the body, so the walk
  // stops there although 200 bytes were announced.
  ASSERT_EQ(over->num_of_items, 1);
  EXPECT_EQ(over->items[0].item_char[0], 'y');
}

// Ten entries of two bytes are sent and seven are kept. descriptor_length is rewritten to match
// what was kept, 7 * 2 = 14, and no longer equals the transmitted 20.
TEST(AribEventDescriptors, ContentEntriesAndGenreCheck) {
  Bytes twenty;
  for (int i = 0; i < 10; ++i) twenty.insert(twenty.end(), {static_cast<std::uint8_t>(0x10 + i), 0x34});
  Parsed<AribContentDescriptor> d(ParseAribContentDescriptor, Desc(0x54, twenty));
  ASSERT_EQ(d.result, noError);
  EXPECT_EQ(d->descriptor_length, 14);
  ASSERT_EQ(d->numContents, 7);
  // The last kept entry has index 6 and bytes 0x16, 0x34. The first byte splits into nibbles 1 and
  // 6; the second is stored whole.
  EXPECT_EQ(d->contents[6].content_nibble_level_1, 1);
  EXPECT_EQ(d->contents[6].content_nibble_level_2, 6);
  EXPECT_EQ(d->contents[6].user_nibble, 0x34);
  Parsed<AribContentDescriptor> e0(ParseAribContentDescriptor, Desc(0x54, {0xE0, 0x01}));
  EXPECT_EQ(e0.result, noError);
  // 0xE0 passes on its own, while 0xE1 is refused. The bad entry comes second here, so the check
  // must cover later entries too, and one bad entry refuses the descriptor instead of being
  // skipped.
  Parsed<AribContentDescriptor> e1(ParseAribContentDescriptor, Desc(0x54, {0x12, 0x00, 0xE1, 0x01}));
  EXPECT_EQ(e1.result, badFormatError);
  EXPECT_EQ(e1.record, nullptr);
}

// An entry is a three-letter country and a rating byte. USA in the second entry does no harm
// because the parser takes just the first; the same code in the first entry is refused. "JPN"
// alone is refused because its rating byte is absent.
TEST(AribEventDescriptors, ParentalRatingJapanOnly) {
  Parsed<AribParentalRatingDescriptor> d(ParseAribParentalRatingDescriptor,
                                         Desc(0x55, Cat({Text("JPN"), {0x05}, Text("USA"), {0x07}})));
  ASSERT_EQ(d.result, noError);
  EXPECT_EQ(Str(d->country_code, 4), "JPN");
  EXPECT_EQ(d->rating, 5);  // the first entry only
  for (Bytes bad : {Cat({Text("USA"), {0x05}}), Text("JPN")}) {
    Parsed<AribParentalRatingDescriptor> r(ParseAribParentalRatingDescriptor, Desc(0x55, bad));
    EXPECT_EQ(r.result, badFormatError);
  }
}

TEST(AribEventDescriptors, LocalTimeOffsetDigitsAndDates) {
  // Builds the 13 body bytes. The date is written high byte first and the digits are packed two to
  // a byte, so "0900" takes two bytes and "123456" three.
  auto body = [](const char* country, std::uint8_t region, unsigned date) {
    return Cat({Text(country), {region}, Nibbles({0, 9, 0, 0}),
                {static_cast<std::uint8_t>(date >> 8), static_cast<std::uint8_t>(date)},
                Nibbles({1, 2, 3, 4, 5, 6}), Nibbles({1, 0, 0, 0})});
  };
  // A 16-bit date below 49221 is taken as having wrapped and gets 65536 added: 49220 becomes
  // 114756 and 0 becomes 65536. From 49221 up the value is stored unchanged, so the two middle
  // neighbours fix the boundary.
  struct Case {
    unsigned date, stored;
  } dates[] = {{49220, 114756}, {49221, 49221}, {0, 65536}, {0xFFFF, 0xFFFF}};
  for (const Case& c : dates) {
    // region 0, a reserved bit 1, polarity 1
    Parsed<AribLocalTimeOffsetDescriptor> d(ParseAribLocalTimeOffsetDescriptor,
                                            Desc(0x58, body("JPN", 0x03, c.date)));
    ASSERT_EQ(d.result, noError);
    EXPECT_EQ(d->time_of_change_date, c.stored) << c.date;
    EXPECT_EQ(d->country_region_id, 0);
    EXPECT_EQ(d->local_time_offset_polarity, 1);
    EXPECT_EQ(Str(d->local_time_offset, 5), "0900");
    EXPECT_EQ(Str(d->time_of_change_time, 7), "123456");
    EXPECT_EQ(Str(d->next_time_offset, 5), "1000");
  }
  // The parser reports a wrong country on the output as well as by its result, so the call runs
  // inside Printed to catch the line. The region and the date are acceptable, which leaves KOR as
  // the reason.
  std::string out = aribdt::Printed([&] {
    Parsed<AribLocalTimeOffsetDescriptor> r(ParseAribLocalTimeOffsetDescriptor, Desc(0x58, body("KOR", 0, 1)));
    EXPECT_EQ(r.result, badFormatError);
  });
  EXPECT_EQ(out, "country_code : Bad Format Error\n");
  // The region is the upper six bits of its byte: 0x04 >> 2 = 1. A region other than 0 is refused
  // even for JPN.
  Parsed<AribLocalTimeOffsetDescriptor> region(ParseAribLocalTimeOffsetDescriptor,
                                               Desc(0x58, body("JPN", 0x04, 1)));
  EXPECT_EQ(region.result, badFormatError);
}

// --- hyperlink ----------------------------------------------------------------

TEST(AribHyperLinkDescriptor, EachDestinationTypeFillsItsSubRecordOnly) {
  // Three 16-bit ids that open the selector of types 1 to 5. Each selector starts with its length
  // byte, and every type has its own exact length, from 6 to 13.
  const Bytes ids = {0x00, 0x01, 0x00, 0x02, 0x00, 0x03};
  struct Case {
    std::uint8_t type;
    Bytes selector;
  } cases[] = {
      {1, Cat({{6}, ids})},
      {2, Cat({{8}, ids, {0x00, 0x04}})},
      {3, Cat({{11}, ids, {0x00, 0x04, 0x55, 0x06, 0x07}})},
      {4, Cat({{10}, ids, {0x12, 0x34, 0x56, 0x78}})},
      {5, Cat({{13}, ids, {0x12, 0x34, 0x56, 0x78, 0x55, 0x06, 0x07}})},
      {6, {6, 0x00, 0x0A, 0x00, 0x0B, 0x00, 0x0C}},
  };
  for (const Case& c : cases) {
    Parsed<AribHyperLinkDescriptor> d(ParseAribHyperLinkDescriptor, Desc(0xC5, Cat({{0x03, c.type}, c.selector})));
    ASSERT_EQ(d.result, noError) << int(c.type);
    EXPECT_EQ(d->hyper_linkage_type, 3);
    EXPECT_EQ(d->link_destination_type, c.type);
    // The order of this array must follow the type numbers, because the loop expects slot k to be
    // set for type k + 1. For type 4 just index 3, link_content_info, may be non-null.
    const void* set[] = {d->link_service_info,  d->link_event_info,          d->link_module_info,
                         d->link_content_info, d->link_content_module_info, d->link_ert_node_info};
    for (unsigned k = 0; k < 6; ++k) EXPECT_EQ(set[k] != nullptr, k + 1 == c.type) << int(c.type) << " " << k;
  }
  // The extra 0xEE after the 13 selector bytes must neither refuse the descriptor nor reach a
  // field; moduleId, the last field, still reads 0x0607.
  Parsed<AribHyperLinkDescriptor> module(ParseAribHyperLinkDescriptor,
                                         Desc(0xC5, Cat({{0x01, 5}, cases[4].selector, {0xEE}})));
  ASSERT_EQ(module.result, noError);
  const LinkContentModuleInfo* m = module->link_content_module_info;
  EXPECT_EQ(m->original_network_id, 1);
  EXPECT_EQ(m->transport_stream_id, 2);
  EXPECT_EQ(m->service_id, 3);
  EXPECT_EQ(m->content_id, 0x12345678u);
  EXPECT_EQ(m->component_tag, 0x55);
  EXPECT_EQ(m->moduleId, 0x0607);
  Parsed<AribHyperLinkDescriptor> event(ParseAribHyperLinkDescriptor, Desc(0xC5, Cat({{0x01, 2}, cases[1].selector})));
  EXPECT_EQ(event->link_event_info->event_id, 4);
  Parsed<AribHyperLinkDescriptor> ert(ParseAribHyperLinkDescriptor, Desc(0xC5, Cat({{0x01, 6}, cases[5].selector})));
  EXPECT_EQ(ert->link_ert_node_info->information_provider_id, 0x0A);
  EXPECT_EQ(ert->link_ert_node_info->node_id, 0x0C);
}

TEST(AribHyperLinkDescriptor, WrongSelectorLengthOrTypeRefused) {
  // In the first body seven selector bytes really follow, so it is refused for a length other than
  // 6 and not for missing data. The next two have types outside 1 to 6, and the last gives type 2
  // the length 6 where 8 is needed.
  for (Bytes body : {Bytes{0x01, 1, 7, 0, 1, 0, 2, 0, 3, 0}, Bytes{0x01, 7, 0}, Bytes{0x01, 0, 0},
                     Bytes{0x01, 2, 6, 0, 1, 0, 2, 0, 3}}) {
    Parsed<AribHyperLinkDescriptor> d(ParseAribHyperLinkDescriptor, Desc(0xC5, body));
    EXPECT_EQ(d.result, badFormatError);
    EXPECT_EQ(d.record, nullptr);
  }
}

// --- component and transmission -------------------------------------------------

TEST(AribComponentDescriptors, ComponentTextUpToSeventeen) {
  // The text has no length byte: it is what remains after the six fixed bytes. Past 17 characters
  // it is cut, so 30 stores 17. stream_content is the low nibble of 0xF5.
  struct Case {
    std::size_t text, stored;
  } cases[] = {{0, 0}, {5, 5}, {17, 17}, {30, 17}};
  for (const Case& c : cases) {
    Parsed<AribComponentDescriptor> d(ParseAribComponentDescriptor,
                                      Desc(0x50, Cat({{0xF5, 0xB3, 0x10}, Text("jpn"), Letters(c.text)})));
    ASSERT_EQ(d.result, noError);
    EXPECT_EQ(d->stream_content, 5);
    EXPECT_EQ(d->component_type, 0xB3);
    EXPECT_EQ(d->component_tag, 0x10);
    EXPECT_EQ(Str(d->ISO_639_language_code, 4), "jpn");
    EXPECT_EQ(Str(d->text_char, sizeof d->text_char).size(), c.stored) << c.text;
  }
}

TEST(AribComponentDescriptors, StreamIdentifierAndHierarchicalTransmission) {
  Parsed<AribStreamIdentifierDescriptor> s(ParseAribStreamIdentifierDescriptor, Desc(0x52, {0x30}));
  ASSERT_EQ(s.result, noError);
  EXPECT_EQ(s->component_tag, 0x30);
  // Reserved bits are sent as ones and must not show up in the fields: quality_level is the lowest
  // bit of 0xFF, and 0xE100 & 0x1FFF = 0x0100.
  Parsed<AribHierarchicalTransmissionDescriptor> h(ParseAribHierarchicalTransmissionDescriptor,
                                                   Desc(0xC0, {0xFF, 0xE1, 0x00}));
  ASSERT_EQ(h.result, noError);
  EXPECT_EQ(h->quality_level, 1);
  EXPECT_EQ(h->reference_PID, 0x0100);
}

TEST(AribComponentDescriptors, DigitalCopyControlFlagsAndComponents) {
  // type 3 keeps APS 2 and reads the maximum bit rate
  Parsed<AribDigitalCopyControlDescriptor> a(ParseAribDigitalCopyControlDescriptor, Desc(0xC1, {0x6E, 0x40}));
  ASSERT_EQ(a.result, noError);
  // 0x6E is 01 1 0 11 10 in binary, which gives recording control 1, bit rate present, no
  // components, copy type 3 and APS 2. The bit rate byte follows just because its flag is set.
  EXPECT_EQ(a->digital_recording_control_data, 1);
  EXPECT_EQ(a->maximum_bit_rate_flag, 1);
  EXPECT_EQ(a->component_control_flag, 0);
  EXPECT_EQ(a->copy_control_type, 3);
  EXPECT_EQ(a->APS_control_data, 2);
  EXPECT_EQ(a->maximum_bit_rate, 0x40);
  EXPECT_EQ(a->numComponents, 0);
  EXPECT_EQ(a->components, nullptr);
  // type 2 skips the APS bits
  Parsed<AribDigitalCopyControlDescriptor> b(ParseAribDigitalCopyControlDescriptor, Desc(0xC1, {0x4B}));
  ASSERT_EQ(b.result, noError);
  EXPECT_EQ(b->copy_control_type, 2);
  // 0x4B has both low bits set, but its copy type is 2, so the field stays 0 instead of 3.
  EXPECT_EQ(b->APS_control_data, 0);
  // component loop of 5 bytes: one entry with a maximum bit rate, one without
  Parsed<AribDigitalCopyControlDescriptor> c(ParseAribDigitalCopyControlDescriptor,
                                             Desc(0xC1, {0x10, 5, 0x10, 0x77, 0x20, 0x11, 0x9D}));
  ASSERT_EQ(c.result, noError);
  ASSERT_EQ(c->numComponents, 2);
  // 0x77 is 01 1 1 01 11, so the entry has a bit rate byte and takes three bytes. 0x9D is 10 0 1
  // 11 01, without one, and takes two. The walk must advance by the size each entry really has to
  // find tag 0x11.
  const AribDigitalCopyControlComponent& e0 = c->components[0];
  EXPECT_EQ(e0.component_tag, 0x10);
  EXPECT_EQ(e0.digital_recording_control_data, 1);
  EXPECT_EQ(e0.maximum_bit_rate_flag, 1);
  EXPECT_EQ(e0.copy_control_type, 1);
  EXPECT_EQ(e0.APS_control_data, 3);
  EXPECT_EQ(e0.maximum_bit_rate, 0x20);
  const AribDigitalCopyControlComponent& e1 = c->components[1];
  EXPECT_EQ(e1.component_tag, 0x11);
  EXPECT_EQ(e1.digital_recording_control_data, 2);
  EXPECT_EQ(e1.maximum_bit_rate_flag, 0);
  EXPECT_EQ(e1.copy_control_type, 3);
  EXPECT_EQ(e1.APS_control_data, 1);
  EXPECT_EQ(e1.maximum_bit_rate, 0);
  // A loop length of 3 holds one whole entry and a byte: one entry, no store past the array.
  Parsed<AribDigitalCopyControlDescriptor> odd(ParseAribDigitalCopyControlDescriptor,
                                               Desc(0xC1, {0x10, 3, 0x10, 0x77, 0x20}));
  ASSERT_EQ(odd.result, noError);
  EXPECT_EQ(odd->numComponents, 1);
}

TEST(AribComponentDescriptors, AudioComponentLanguagesAndText) {
  Parsed<AribAudioComponentDescriptor> one(
      ParseAribAudioComponentDescriptor,
      Desc(0xC4, Cat({{0xF2, 0x03, 0x10, 0x0F, 0xFF, 0x7F}, Text("jpn"), Text("stereo")})));
  ASSERT_EQ(one.result, noError);
  EXPECT_EQ(one->stream_content, 2);
  EXPECT_EQ(one->component_type, 3);
  EXPECT_EQ(one->component_tag, 0x10);
  EXPECT_EQ(one->stream_type, 0x0F);
  EXPECT_EQ(one->simulcast_group_tag, 0xFF);
  // 0x7F is 0 1 11 111 1: one language, main component, quality 3, sampling rate 7 and a reserved
  // bit. With the first bit clear, what follows "jpn" is text and the second language stays empty.
  EXPECT_EQ(one->ES_multi_lingual_flag, 0);
  EXPECT_EQ(one->main_component_flag, 1);
  EXPECT_EQ(one->quality_indicator, 3);
  EXPECT_EQ(one->sampling_rate, 7);
  EXPECT_EQ(Str(one->ISO_639_language_code, 4), "jpn");
  EXPECT_EQ(Str(one->ISO_639_language_code_2, 4), "");
  EXPECT_EQ(Str(one->text_char, 34), "stereo");

  Parsed<AribAudioComponentDescriptor> two(
      ParseAribAudioComponentDescriptor,
      Desc(0xC4, Cat({{0xF2, 0x03, 0x10, 0x0F, 0xFF, 0xFF}, Text("jpn"), Text("eng"), Letters(40)})));
  ASSERT_EQ(two.result, noError);
  // 0xFF sets the multilingual bit, so three more bytes are read as a language before the text
  // begins. The remaining 40 letters are cut to 33, which with a terminator fill the 34 passed to
  // Str.
  EXPECT_EQ(Str(two->ISO_639_language_code_2, 4), "eng");
  EXPECT_EQ(Str(two->text_char, 34), Str(reinterpret_cast<const char*>(Letters(33).data()), 33));

  // Compared with the accepted bodies, the first changes the stream type from 0x0F to 0x11 and the
  // second the stream content from 2 to 3. Either change alone refuses the descriptor.
  for (Bytes bad : {Cat({{0xF2, 0x03, 0x10, 0x11, 0xFF, 0x7F}, Text("jpn")}),
                    Cat({{0xF3, 0x03, 0x10, 0x0F, 0xFF, 0x7F}, Text("jpn")})}) {
    Parsed<AribAudioComponentDescriptor> r(ParseAribAudioComponentDescriptor, Desc(0xC4, bad));
    EXPECT_EQ(r.result, badFormatError);
  }
}

}  // namespace
