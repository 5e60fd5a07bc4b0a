// ARIB descriptors of data broadcasting, captions, conditional access,
// downloads, the broadcasting system and event grouping: bytes written in
// the test, parsed field by field, and the values each parser refuses.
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

// The text form of Letters(n), for comparing with name fields. Tests feed a parser more letters
// than the field keeps and expect the shorter text back.
std::string LettersText(std::size_t n) {
  Bytes b = Letters(n);
  return std::string(b.begin(), b.end());
}

// --- data broadcasting and caption -------------------------------------------

TEST(AribDataDescriptors, TargetAreaBitmapOnlyForTypeOne) {
  const Bytes bitmap = {1, 2, 3, 4, 5, 6, 7};
  Parsed<AribTargetAreaDescriptor> d(ParseAribTargetAreaDescriptor, Desc(0xC6, Cat({{1}, bitmap})));
  ASSERT_EQ(d.result, noError);
  EXPECT_EQ(d->region_spec_type, 1);
  ASSERT_NE(d->bs_prefecture_spec, nullptr);
  EXPECT_EQ(Bytes(d->bs_prefecture_spec, d->bs_prefecture_spec + 7), bitmap);
  // The same seven bytes follow types 0 and 2, so the null pointer comes from the type and not
  // from missing data.
  for (std::uint8_t type : {0, 2}) {
    Parsed<AribTargetAreaDescriptor> r(ParseAribTargetAreaDescriptor, Desc(0xC6, Cat({{type}, bitmap})));
    ASSERT_EQ(r.result, noError);
    EXPECT_EQ(r->bs_prefecture_spec, nullptr);
  }
  // With two bitmap bytes present, the parser must still provide seven, the last five zero. A
  // reader of bs_prefecture_spec can therefore take seven bytes whatever the descriptor's length.
  Parsed<AribTargetAreaDescriptor> shortMap(ParseAribTargetAreaDescriptor, Desc(0xC6, {1, 0xFF, 0xFE}));
  ASSERT_EQ(shortMap.result, noError);
  EXPECT_EQ(Bytes(shortMap->bs_prefecture_spec, shortMap->bs_prefecture_spec + 7), (Bytes{0xFF, 0xFE, 0, 0, 0, 0, 0}));
}

// A caption selector of one entry with two languages, and two bytes more.
const Bytes kCaptionSelector = Cat({{2, 0x23}, Text("jpn"), {0x51}, Text("eng"), {0xEE, 0xEE}});

TEST(AribDataDescriptors, DataContentsCaptionInformation) {
  // The selector's 11 bytes are announced in the fourth byte; component references, language and
  // text follow it and are found only if the selector is passed over by that length.
  Bytes body = Cat({{0x00, 0x08, 0x40, static_cast<std::uint8_t>(kCaptionSelector.size())}, kCaptionSelector,
                    {2, 0x40, 0x41}, Text("jpn"), {4}, Text("data")});
  Parsed<AribDataContentsDescriptor> d(ParseAribDataContentsDescriptor, Desc(0xC7, body));
  ASSERT_EQ(d.result, noError);
  EXPECT_EQ(d->data_component_id, 8);
  EXPECT_EQ(d->entry_component, 0x40);
  // The two 0xEE bytes are the remainder of the division and must not become a second entry.
  ASSERT_EQ(d->num_caption_info, 1);  // 11 / (4 * 2 + 1)
  EXPECT_EQ(d->num_bxml_info, 0);
  EXPECT_EQ(d->bxml_info, nullptr);
  const AribCaptionInfo& c = d->caption_info[0];
  ASSERT_EQ(c.num_languages, 2);
  // The byte before a language code holds the tag in its top three bits and DMF in its low four:
  // 0x23 gives 1 and 3, 0x51 gives 2 and 1.
  EXPECT_EQ(c.languages[0].language_tag, 1);
  EXPECT_EQ(c.languages[0].DMF, 3);
  EXPECT_EQ(Str(c.languages[0].ISO__lang_code, 4), "jpn");
  EXPECT_EQ(c.languages[1].language_tag, 2);
  EXPECT_EQ(c.languages[1].DMF, 1);
  EXPECT_EQ(Str(c.languages[1].ISO__lang_code, 4), "eng");
  ASSERT_EQ(d->num_of_component_ref, 2);
  EXPECT_EQ(Bytes(d->component_ref, d->component_ref + 2), (Bytes{0x40, 0x41}));
  EXPECT_EQ(Str(d->ISO_639_language_code, 4), "jpn");
  EXPECT_EQ(d->text_length, 4);
  EXPECT_EQ(std::string(d->text_char), "data");

  // A selector of 200 bytes is counted, read and passed over whole.
  Bytes wide = Cat({{0x00, 0x08, 0x40, 200}, Bytes(200, 0), {1, 0x99}, Text("jpn"), {0}});
  // With zero languages an entry is one byte, so 200 / (4 * 0 + 1) gives 200 entries. A length
  // above 127 also shows up any signed reading of the length byte, and 0x99 is found only when the
  // parser lands exactly behind the selector.
  Parsed<AribDataContentsDescriptor> w(ParseAribDataContentsDescriptor, Desc(0xC7, wide));
  ASSERT_EQ(w.result, noError);
  EXPECT_EQ(w->num_caption_info, 200);
  ASSERT_EQ(w->num_of_component_ref, 1);
  EXPECT_EQ(w->component_ref[0], 0x99);

  // Component id 9 is neither the caption id 8 nor the BXML id 7. This parser refuses it, whereas
  // the data component parser accepts the same id with empty lists.
  Parsed<AribDataContentsDescriptor> bad(ParseAribDataContentsDescriptor, Desc(0xC7, {0x00, 0x09, 0x40, 0}));
  EXPECT_EQ(bad.result, badFormatError);
  EXPECT_EQ(bad.record, nullptr);
}

// Three BXML entries: header only (transmission_format 1); every optional
// part with one carousel; transmission_format 0 without carousels.
const Bytes kBxmlSelector = Cat({
    {0x40, 0x40}, Text("jpn"),
    {0x15, 0xB2}, Text("jpn"), {0x11, 0x22, 0x33, 0x44, 0x01, 0x02, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04},
    {1, 0x50, 0x8B, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x64, 0x04, 0x8D, 0x14, 0x80},
    {0x00, 0x40}, Text("eng"), {0, 0x40},
});

TEST(AribDataDescriptors, BxmlEntriesCountedAndRead) {
  // The first five bytes form a whole entry: 0x40 has transmission_format 1 in its top two bits,
  // so nothing follows the language code. The full selector is 5 + 34 + 7 bytes and counts as
  // three.
  EXPECT_EQ(CountBxmlInfo(kBxmlSelector.data(), 5), 1);
  EXPECT_EQ(CountBxmlInfo(kBxmlSelector.data(), static_cast<std::uint8_t>(kBxmlSelector.size())), 3);
  // Seven bytes is the shortest entry with transmission_format 0 here: two flag bytes, the
  // language, a carousel count of zero and a closing flag byte.
  const Bytes noCarousel = {0x00, 0x40, 'e', 'n', 'g', 0, 0x40};
  EXPECT_EQ(CountBxmlInfo(noCarousel.data(), 7), 1);
  Bytes more = Cat({noCarousel, {0x40}});
  EXPECT_EQ(CountBxmlInfo(more.data(), 8), 2);  // a byte more starts an entry

  Bytes body = Cat({{0x00, 0x07, 0x40, static_cast<std::uint8_t>(kBxmlSelector.size())}, kBxmlSelector, {0},
                    Text("jpn"), {0}});
  Parsed<AribDataContentsDescriptor> d(ParseAribDataContentsDescriptor, Desc(0xC7, body));
  ASSERT_EQ(d.result, noError);
  ASSERT_EQ(d->num_bxml_info, 3);
  EXPECT_EQ(d->caption_info, nullptr);
  const AribBxmlInfo& a = d->bxml_info[0];
  EXPECT_EQ(a.transmission_format, 1);
  // The second byte 0x40 sets def_version_flag, which means that the four version numbers are left
  // out of the entry.
  EXPECT_EQ(a.def_version_flag, 1);
  EXPECT_EQ(a.carousel_Info, nullptr);
  const AribBxmlInfo& b = d->bxml_info[1];
  // 0x15 is 00 0 1 0101 in bits: format 0, auto start 1 and resolution 5.
  EXPECT_EQ(b.transmission_format, 0);
  EXPECT_EQ(b.auto_start_flag, 1);
  EXPECT_EQ(b.document_resolution, 5);
  // 0xB2 begins with the bits 1011: use_xml set, def_version_flag clear, independent_flag and
  // content_id_flag set. So the entry carries 6 bytes of content id and version, then 8 bytes of
  // version numbers. A flag read wrongly would shift every field behind it.
  EXPECT_EQ(b.use_xml, 1);
  EXPECT_EQ(b.def_version_flag, 0);
  EXPECT_EQ(b.independent_flag, 1);
  EXPECT_EQ(b.content_id_flag, 1);
  EXPECT_EQ(b.assoc_conts_flag, 0);
  EXPECT_EQ(b.style_for_tv_flag, 1);
  EXPECT_EQ(b.update_flag, 0);
  EXPECT_EQ(b.content_id, 0x11223344u);
  EXPECT_EQ(b.content_version, 0x0102);
  EXPECT_EQ(b.bml_major_version, 1);
  EXPECT_EQ(b.bml_minor_version, 2);
  EXPECT_EQ(b.bxml_major_version, 3);
  EXPECT_EQ(b.bxml_minor_version, 4);
  ASSERT_NE(b.carousel_Info, nullptr);
  ASSERT_EQ(b.carousel_Info->num_of_carousels, 1);
  const AribCarousel& c = b.carousel_Info->carousels[0];
  EXPECT_EQ(c.component_tag, 0x50);
  // 0x8B says which carousel fields are present. def_tran_flag is clear, so no transaction id is
  // in the stream and trans_id stays 0; the size, DII timeout and leak rate follow directly on
  // each other.
  EXPECT_EQ(c.event_sect_flag, 1);
  EXPECT_EQ(c.comp_size_flag, 1);
  EXPECT_EQ(c.def_tran_flag, 0);
  EXPECT_EQ(c.def_DII_flag, 1);
  EXPECT_EQ(c.def_leak_flag, 1);
  EXPECT_EQ(c.comp_size, 0x1000u);
  EXPECT_EQ(c.trans_id, 0u);
  EXPECT_EQ(c.timeout_DII, 0x64u);
  // The leak rate is the top 22 bits of three bytes: 0x048D14 >> 2 is 0x12345.
  EXPECT_EQ(c.leak_rate, 0x12345u);
  EXPECT_EQ(b.ondem_flag, 1);
  EXPECT_EQ(b.file_storable_flag, 0);
  const AribBxmlInfo& e = d->bxml_info[2];
  EXPECT_EQ(Str(e.ISO_639_lang_code, 4), "eng");
  // A format 0 entry gets a carousel record even when its count is zero, unlike the format 1 entry
  // above, whose pointer is null. Code that reads the entries has to tell the two apart.
  ASSERT_NE(e.carousel_Info, nullptr);
  EXPECT_EQ(e.carousel_Info->num_of_carousels, 0);
  EXPECT_EQ(e.file_storable_flag, 1);
}

TEST(AribDataDescriptors, VideoDecodeControlAndPartialTransportStream) {
  // 0x8C is 1 0 0011 00 in bits: still picture set, sequence end code clear, encode format 3.
  Parsed<AribVideoDecodeControlDescriptor> v(ParseAribVideoDecodeControlDescriptor, Desc(0xC8, {0x8C}));
  ASSERT_EQ(v.result, noError);
  EXPECT_EQ(v->still_picture_flag, 1);
  EXPECT_EQ(v->sequence_end_code_flag, 0);
  EXPECT_EQ(v->video_encode_format, 3);
  Parsed<AribPartialTransportStreamDescriptor> p(ParseAribPartialTransportStreamDescriptor,
                                                 Desc(0x63, {0xC1, 0x23, 0x45, 0xC0, 0x01, 0x00, 0xD2, 0x34}));
  ASSERT_EQ(p.result, noError);
  // The rates are the low 22 bits of three bytes and the buffer size is the low 14 bits of two.
  // The bits above are set in the input to prove that they are masked off: 0xC12345 becomes
  // 0x012345 and 0xD234 becomes 0x1234.
  EXPECT_EQ(p->peak_rate, 0x012345u);
  EXPECT_EQ(p->Minimum_overall_smoothing_rate, 0x000100u);
  EXPECT_EQ(p->Maximum_overall_smoothing_buffer, 0x1234);
}

TEST(AribDataDescriptors, DataComponentByLowByteOfItsId) {
  // The high byte of the id is 1 here, yet the id comes out as 8 and the body is read as captions.
  // Each byte after the id is one caption entry: 0x31 gives DMF 3 and timing 1, 0xA2 gives 10 and
  // 2.
  Parsed<AribDataComponentDescriptor> cap(ParseAribDataComponentDescriptor, Desc(0xFD, {0x01, 0x08, 0x31, 0xA2}));
  ASSERT_EQ(cap.result, noError);
  EXPECT_EQ(cap->data_component_id, 8);
  ASSERT_EQ(cap->num_additional_caption, 2);
  EXPECT_EQ(cap->additional_caption[0].DMF, 3);
  EXPECT_EQ(cap->additional_caption[0].timing, 1);
  EXPECT_EQ(cap->additional_caption[1].DMF, 10);
  EXPECT_EQ(cap->additional_caption[1].timing, 2);

  // 0x40 has transmission_format 1 and entry_point_flag 0, so the entry ends after one byte and no
  // carousel record is made.
  Parsed<AribDataComponentDescriptor> small(ParseAribDataComponentDescriptor, Desc(0xFD, {0x00, 0x07, 0x40}));
  ASSERT_EQ(small.result, noError);
  ASSERT_EQ(small->num_additional_bxml_info, 1);
  EXPECT_EQ(small->additional_bxml_info[0].transmission_format, 1);
  EXPECT_EQ(small->additional_bxml_info[0].entry_point_flag, 0);
  EXPECT_EQ(small->additional_bxml_info[0].carousel_info, nullptr);

  // 0x32 is 00 1 1 0010 in bits, so the entry point flag brings in the second flag byte 0xB0. Its
  // default version flag is clear and the four version numbers follow. Then 0x58 holds event id 5
  // in the high nibble and the event section flag in bit 3, and 0xC0 sets the last two flags.
  Parsed<AribDataComponentDescriptor> full(
      ParseAribDataComponentDescriptor,
      Desc(0xFD, {0x00, 0x07, 0x32, 0xB0, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x58, 0xC0}));
  ASSERT_EQ(full.result, noError);
  ASSERT_EQ(full->num_additional_bxml_info, 1);
  const AribAdditionalBxmlInfo& e = full->additional_bxml_info[0];
  EXPECT_EQ(e.transmission_format, 0);
  EXPECT_EQ(e.entry_point_flag, 1);
  EXPECT_EQ(e.auto_start_flag, 1);
  EXPECT_EQ(e.document_resolution, 2);
  EXPECT_EQ(e.use_xml, 1);
  EXPECT_EQ(e.default_version_flag, 0);
  EXPECT_EQ(e.independent_flag, 1);
  EXPECT_EQ(e.style_for_tv_flag, 1);
  EXPECT_EQ(e.bml_major_version, 1);
  EXPECT_EQ(e.bml_minor_version, 2);
  EXPECT_EQ(e.bxml_major_version, 3);
  EXPECT_EQ(e.bxml_minor_version, 4);
  ASSERT_NE(e.carousel_info, nullptr);
  EXPECT_EQ(e.carousel_info->data_event_id, 5);
  EXPECT_EQ(e.carousel_info->event_section_flag, 1);
  EXPECT_EQ(e.ondemand_retrieval_flag, 1);
  EXPECT_EQ(e.file_storable_flag, 1);

  // An id other than 7 and 8 is no error in this parser: both counts are 0 and both pointers null,
  // and the byte 0x40 is left unread into either list.
  Parsed<AribDataComponentDescriptor> other(ParseAribDataComponentDescriptor, Desc(0xFD, {0x00, 0x09, 0x40}));
  ASSERT_EQ(other.result, noError);
  EXPECT_EQ(other->num_additional_caption, 0);
  EXPECT_EQ(other->num_additional_bxml_info, 0);
  EXPECT_EQ(other->additional_caption, nullptr);
  EXPECT_EQ(other->additional_bxml_info, nullptr);
}

// --- conditional access and emergency -----------------------------------------

TEST(AribCaDescriptors, CaEmmTsSystemAndPowerSupply) {
  Parsed<AribCaEmmTsDescriptor> d(ParseAribCaEmmTsDescriptor, Desc(0xCA, {0, 5, 0x7F, 0xE1, 0x00, 0x04, 1}));
  ASSERT_EQ(d.result, noError);
  EXPECT_EQ(d->CA_system_id, 5);
  EXPECT_EQ(d->transport_stream_id, 0x7FE1);
  EXPECT_EQ(d->original_network_id, 4);
  EXPECT_EQ(d->power_supply_period, 1);
  // Each body breaks one rule: the first has a power supply period of 0, the second a CA system id
  // of 6 instead of 5.
  for (Bytes bad : {Bytes{0, 5, 0x7F, 0xE1, 0x00, 0x04, 0}, Bytes{0, 6, 0x7F, 0xE1, 0x00, 0x04, 1}}) {
    Parsed<AribCaEmmTsDescriptor> r(ParseAribCaEmmTsDescriptor, Desc(0xCA, bad));
    EXPECT_EQ(r.result, badFormatError);
    EXPECT_EQ(r.record, nullptr);
  }
}

// Writes a contract info body for CA system 5. Unit and component count share a byte, so 1 and 12
// give 0x1C; a count above 15 would spill into the unit. The two lengths have a byte each and must
// stay below 256.
Bytes ContractInfo(std::uint8_t unit, std::size_t components, std::size_t verification, std::size_t fee) {
  return Cat({{0, 5, static_cast<std::uint8_t>(unit << 4 | components)}, Letters(components),
              {static_cast<std::uint8_t>(verification)}, Bytes(verification, 0x5A), {static_cast<std::uint8_t>(fee)},
              Letters(fee)});
}

TEST(AribCaDescriptors, ContractInfoLimits) {
  // 12 components and 172 verification bytes are the largest values accepted; the cases below show
  // 13 and 173 refused. The body is 214 bytes, so it still fits the descriptor's 8-bit length.
  Parsed<AribCaContractInfoDescriptor> d(ParseAribCaContractInfoDescriptor, Desc(0xCB, ContractInfo(1, 12, 172, 25)));
  ASSERT_EQ(d.result, noError);
  EXPECT_EQ(d->CA_system_id, 5);
  EXPECT_EQ(d->CA_unit_id, 1);
  ASSERT_EQ(d->num_of_component, 12);
  EXPECT_EQ(Bytes(d->component_tag, d->component_tag + 12), Letters(12));
  ASSERT_EQ(d->contract_verification_info_length, 172);
  EXPECT_EQ(d->contract_verification_info[171], 0x5A);
  // 25 letters go in and 20 are kept: a long fee name is cut and does not make the descriptor
  // fail.
  EXPECT_EQ(Str(d->fee_name, sizeof d->fee_name), LettersText(20));
  struct Case {
    std::uint8_t unit;
    std::size_t components, verification;
  } bad[] = {{1, 13, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 173}};
  // Each case leaves one limit: too many components, none, unit 0, and one verification byte too
  // many. The fee is empty so that it cannot be the cause.
  for (const Case& c : bad) {
    Parsed<AribCaContractInfoDescriptor> r(ParseAribCaContractInfoDescriptor,
                                           Desc(0xCB, ContractInfo(c.unit, c.components, c.verification, 0)));
    EXPECT_EQ(r.result, badFormatError) << int(c.unit) << " " << c.components << " " << c.verification;
    EXPECT_EQ(r.record, nullptr);
  }
}

// The count is (length - 4) / 2. Six bytes give 1; nine give 2 with the odd last byte dropped;
// five leave no whole service id and are refused. The last case has a complete service but CA
// system 4.
TEST(AribCaDescriptors, CaServiceCountFromLength) {
  struct Case {
    Bytes body;
    ErrCode result;
    std::uint16_t services;
  } cases[] = {
      {{0, 5, 1, 2, 0x12, 0x34}, noError, 1},
      {{0, 5, 1, 2, 0x12, 0x34, 0x56, 0x78, 0x9A}, noError, 2},
      {{0, 5, 1, 2, 0x12}, badFormatError, 0},
      {{0, 4, 1, 2, 0x12, 0x34}, badFormatError, 0},
  };
  for (const Case& c : cases) {
    Parsed<AribCaServiceDescriptor> d(ParseAribCaServiceDescriptor, Desc(0xCC, c.body));
    ASSERT_EQ(d.result, c.result);
    // A refused body has no fields to compare.
    if (c.result != noError) continue;
    EXPECT_EQ(d->CA_System_id, 5);
    EXPECT_EQ(d->CA_broadcaster_group_id, 1);
    EXPECT_EQ(d->message_control, 2);
    ASSERT_EQ(d->numServices, c.services);
    EXPECT_EQ(d->service[0], 0x1234);
    if (c.services == 2) {
      EXPECT_EQ(d->service[1], 0x5678);
    }
  }
}

TEST(AribCaDescriptors, EmergencyInformationFirstServiceOnly) {
  // 0xBF has the start flag in bit 7 and the signal level in bit 6. The area length of 5 yields 5
  // / 2 = 2 codes, each the top 12 bits of two bytes: 0x123F gives 0x123. The odd byte 0xEE is
  // ignored, and the second service, 0x0304 with area 0x555, does not show in the record.
  Parsed<AribEmergencyInformationDescriptor> d(
      ParseAribEmergencyInformationDescriptor,
      Desc(0xFC, {0x01, 0x02, 0xBF, 5, 0x12, 0x3F, 0xAB, 0xCF, 0xEE, 0x03, 0x04, 0x7F, 2, 0x55, 0x5F}));
  ASSERT_EQ(d.result, noError);
  EXPECT_EQ(d->service_id, 0x0102);
  EXPECT_EQ(d->start_end_flag, 1);
  EXPECT_EQ(d->signal_level, 0);
  ASSERT_EQ(d->numArea_codes, 2);
  EXPECT_EQ(d->area_code[0], 0x123);
  EXPECT_EQ(d->area_code[1], 0xABC);
}

// --- download content -------------------------------------------------------

const Bytes kDownloadFixed = {0x00, 0x01, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78, 0x00, 0x00, 0x0B, 0xB8,
                              0x00, 0x40, 0x03, 0x40};

TEST(AribDownloadContentDescriptor, FixedFieldsAndPrivateDataOnly) {
  // 0xC0 sets reboot and add_on and clears the three flags for optional parts, so the private data
  // length comes directly after the 16 fixed bytes.
  Parsed<AribDownloadContentDescriptor> d(ParseAribDownloadContentDescriptor,
                                          Desc(0xC9, Cat({{0xC0}, kDownloadFixed, {2, 0xAA, 0xBB}})));
  ASSERT_EQ(d.result, noError);
  EXPECT_EQ(d->reboot, 1);
  EXPECT_EQ(d->add_on, 1);
  EXPECT_EQ(d->compatibility_flag, 0);
  EXPECT_EQ(d->module_info_flag, 0);
  EXPECT_EQ(d->text_info_flag, 0);
  EXPECT_EQ(d->component_size, 0x00010000u);
  EXPECT_EQ(d->download_id, 0x12345678u);
  EXPECT_EQ(d->time_out_value_DII, 3000u);
  // Top 22 bits of the three bytes 0x004003; the two low bits are set in the input and must be
  // shifted out.
  EXPECT_EQ(d->leak_rate, 0x1000u);
  EXPECT_EQ(d->component_tag, 0x40u);
  EXPECT_EQ(d->num_of_compatibility, 0);
  EXPECT_EQ(d->compatibility, nullptr);
  EXPECT_EQ(d->num_of_modules, 0);
  EXPECT_EQ(d->modules, nullptr);
  ASSERT_EQ(d->private_data_length, 2);
  EXPECT_EQ(Bytes(d->private_data, d->private_data + 2), (Bytes{0xAA, 0xBB}));
  // With text_info_flag clear the language stays empty, while a descriptor with text gets a fixed
  // code in the next test.
  EXPECT_EQ(Str(d->ISO_639_language_code, 4), "");
  EXPECT_EQ(d->text_char, nullptr);
}

// 0x38 sets the compatibility, module and text flags, and the parts follow in that order with
// private data ahead of the text. The entry claims 0xFF bytes, far more than it has, so a parser
// that trusted that length would lose the modules.
const Bytes kDownloadAll = Cat({{0x38}, kDownloadFixed,
                                // compatibility: length (not used), one entry whose length says more
                                {0x00, 0x14, 0x00, 0x01, 0x01, 0xFF, 0x01}, Text("ABC"), {0x10, 0x20, 0x34, 0x56},
                                {1, 0x02, 2, 0xDE, 0xAD},
                                // one module above 64 KiB
                                {0x00, 0x01, 0x00, 0x07, 0x00, 0x01, 0x23, 0x45, 1, 0x99},
                                // no private data, then the text
                                {0}, Text("eng"), {3}, Text("abc")});

TEST(AribDownloadContentDescriptor, CompatibilityModulesAndText) {
  Parsed<AribDownloadContentDescriptor> d(ParseAribDownloadContentDescriptor, Desc(0xC9, kDownloadAll));
  ASSERT_EQ(d.result, noError);
  ASSERT_EQ(d->num_of_compatibility, 1);
  const AribDownloadCompatibility& c = d->compatibility[0];
  EXPECT_EQ(c.descriptor_type, 1);
  EXPECT_EQ(c.specifier_type, 1);
  EXPECT_EQ(Str(c.specifier_data, 4), "ABC");
  EXPECT_EQ(c.maker_id, 0x10);
  EXPECT_EQ(c.model_id, 0x20);
  // Group and version share two bytes: 0x3456 splits into 3 in the top four bits and 0x456 in the
  // low twelve.
  EXPECT_EQ(c.group_id, 3);
  EXPECT_EQ(c.version_id, 0x456);
  ASSERT_EQ(c.num_of_sub_descriptor, 1);
  EXPECT_EQ(c.sub_descriptors[0].sub_descriptor_type, 2);
  ASSERT_EQ(c.sub_descriptors[0].sub_descriptor_length, 2);
  EXPECT_EQ(Bytes(c.sub_descriptors[0].additionalInformation, c.sub_descriptors[0].additionalInformation + 2),
            (Bytes{0xDE, 0xAD}));
  ASSERT_EQ(d->num_of_modules, 1);
  EXPECT_EQ(d->modules[0].module_id, 7);
  // The size is a 32-bit field; a 16-bit reading would give 0x2345.
  EXPECT_EQ(d->modules[0].module_size, 0x12345u);
  ASSERT_EQ(d->modules[0].module_info_length, 1);
  EXPECT_EQ(d->modules[0].module_info_byte[0], 0x99);
  EXPECT_EQ(d->private_data_length, 0);
  EXPECT_EQ(Str(d->ISO_639_language_code, 4), "jpn");  // whatever the stream says
  ASSERT_EQ(d->text_length, 3);
  EXPECT_EQ(Bytes(d->text_char, d->text_char + 3), Text("abc"));

  // A module count from a damaged stream asks for more than the chain allows.
  Parsed<AribDownloadContentDescriptor> huge(ParseAribDownloadContentDescriptor,
                                             Desc(0xC9, Cat({{0x10}, kDownloadFixed, {0xFF, 0xFF}})));
  // 0x10 sets the module flag alone, so 0xFFFF is read as a count of 65535 modules. The failure is
  // a memory error and not badFormatError, and no partly filled record comes back.
  EXPECT_EQ(huge.result, outOfCPUMemoryError);
  EXPECT_EQ(huge.record, nullptr);
}

// --- system, network and broadcaster -------------------------------------------

TEST(AribSystemDescriptors, SystemManagementFlagAndIdentifier) {
  struct Case {
    std::uint8_t byte;
    ErrCode result;
  } cases[] = {{0x02, noError}, {0x03, badFormatError}, {0x42, badFormatError}, {0x82, badFormatError}};
  // The flag is the top two bits and the identifier the low six. 0x03 fails on identifier 3, while
  // 0x42 and 0x82 have identifier 2 but flags 1 and 2.
  for (const Case& c : cases) {
    Parsed<AribSystemManagementDescriptor> d(ParseAribSystemManagementDescriptor, Desc(0xFE, {c.byte, 0x01}));
    ASSERT_EQ(d.result, c.result) << int(c.byte);
    if (c.result != noError) continue;
    EXPECT_EQ(d->broadcasting_flag, 0);
    EXPECT_EQ(d->broadcasting_identifier, 2);
  }
}

TEST(AribSystemDescriptors, SiParameterTableKinds) {
  const Bytes head = {0x01, 0x12, 0x34};
  // table 0x40 with its cycle past the body
  Parsed<AribSiParameterDescriptor> a(ParseAribSiParameterDescriptor, Desc(0xD7, Cat({head, {0x40, 1}})));
  // The description announces one byte that the body does not contain. The table is still listed,
  // with cycle 0, and the parse succeeds.
  ASSERT_EQ(a.result, noError);
  EXPECT_EQ(a->parameter_version, 1);
  EXPECT_EQ(a->update_time, 0x1234);
  ASSERT_EQ(a->numTables, 1);
  EXPECT_EQ(a->tables[0].table_id, 0x40);
  EXPECT_EQ(a->tables[0].table_cycle, 0);
  EXPECT_EQ(a->tables[0].schedule, nullptr);
  // the description length of 0x4E is not used to find the next description
  Parsed<AribSiParameterDescriptor> b(ParseAribSiParameterDescriptor,
                                      Desc(0xD7, Cat({head, {0x4E, 4, 0x10, 0x40, 1, 0x20}})));
  ASSERT_EQ(b.result, noError);
  ASSERT_EQ(b->numTables, 2);
  // One cycle byte is taken after the length of 4, and the next byte, 0x40, is already the second
  // table. Skipping 4 bytes instead would run over it.
  EXPECT_EQ(b->tables[0].table_cycle, 0x10);
  EXPECT_EQ(b->tables[0].numFields, 0);
  EXPECT_EQ(b->tables[1].table_id, 0x40);
  EXPECT_EQ(b->tables[1].table_cycle, 0x20);
  // a schedule table with three groups, then table 0xC3
  Parsed<AribSiParameterDescriptor> c(
      ParseAribSiParameterDescriptor,
      Desc(0xD7, Cat({head, {0x50, 10, 0x6F, 0x08, 0x12, 0x3F, 1, 0x10, 2, 0x20, 3, 0x30}, {0xC3, 2, 0x01, 0x23}})));
  ASSERT_EQ(c.result, noError);
  ASSERT_EQ(c->numTables, 2);
  const AribSiTableParameter& s = c->tables[0];
  EXPECT_EQ(s.table_id, 0x50);
  EXPECT_EQ(s.table_cycle, 0);
  // For the schedule table numFields equals the description length: 4 fixed bytes and 3 groups of
  // 2.
  EXPECT_EQ(s.numFields, 10);
  ASSERT_NE(s.schedule, nullptr);
  // 0x6F begins with the bits 01 10, giving media type 1 and pattern 2. In 0x123F the top 12 bits
  // are the base cycle and the low two bits are the group count, 3.
  EXPECT_EQ(s.schedule->media_type, 1);
  EXPECT_EQ(s.schedule->pattern, 2);
  EXPECT_EQ(s.schedule->schedule_range, 8);
  EXPECT_EQ(s.schedule->base_cycle, 0x123);
  EXPECT_EQ(s.schedule->cycle_group_count, 3);
  EXPECT_EQ(Bytes(s.schedule->num_of_segment, s.schedule->num_of_segment + 3), (Bytes{1, 2, 3}));
  EXPECT_EQ(Bytes(s.schedule->cycle, s.schedule->cycle + 3), (Bytes{0x10, 0x20, 0x30}));
  EXPECT_EQ(c->tables[1].table_id, 0xC3);
  // The cycle of table 0xC3 is two bytes wide, while those of 0x40 and 0x4E above are one.
  EXPECT_EQ(c->tables[1].table_cycle, 0x0123);
  EXPECT_EQ(c->tables[1].numFields, 2);

  // Table id 0x41 is not handled: the parse ends with rangeError and a message that prints the id
  // in hex without a prefix. The output is captured so that the exact text, with its trailing
  // space, can be compared.
  std::string out = aribdt::Printed([&] {
    Parsed<AribSiParameterDescriptor> r(ParseAribSiParameterDescriptor, Desc(0xD7, Cat({head, {0x41, 1, 0}})));
    EXPECT_EQ(r.result, rangeError);
    EXPECT_EQ(r.record, nullptr);
  });
  EXPECT_EQ(out, "SI: table_id Type Error = 41 \n");
  // Two bytes do not fill the three-byte head. A body this short is reported as
  // outOfCPUMemoryError, not as badFormatError.
  Parsed<AribSiParameterDescriptor> tiny(ParseAribSiParameterDescriptor, Desc(0xD7, {0x01, 0x12}));
  EXPECT_EQ(tiny.result, outOfCPUMemoryError);
}

TEST(AribSystemDescriptors, NetworkIdentificationPrivateData) {
  Parsed<AribNetworkIdentificationDescriptor> d(
      ParseAribNetworkIdentificationDescriptor,
      Desc(0xC2, Cat({Text("USA"), Text("BS"), {0x00, 0x04, 0x0A, 0x0B, 0x0C}})));
  ASSERT_EQ(d.result, noError);
  // The stream says "USA" but the record gets "JPN": the country code is not taken from the
  // descriptor.
  EXPECT_EQ(Str(d->country_code, 4), "JPN");
  EXPECT_EQ(Str(d->media_type, 3), "BS");
  EXPECT_EQ(d->network_id, 4);
  // Private data is what remains after 7 fixed bytes: 10 - 7 = 3 here, and 7 - 7 = 0 in the next
  // body. The 6-byte body below is refused.
  ASSERT_EQ(d->numPrivate_data, 3);
  EXPECT_EQ(Bytes(d->private_data, d->private_data + 3), (Bytes{0x0A, 0x0B, 0x0C}));
  Parsed<AribNetworkIdentificationDescriptor> none(ParseAribNetworkIdentificationDescriptor,
                                                   Desc(0xC2, Cat({Text("JPN"), Text("CS"), {0x00, 0x06}})));
  ASSERT_EQ(none.result, noError);
  EXPECT_EQ(none->numPrivate_data, 0);
  Parsed<AribNetworkIdentificationDescriptor> shorter(ParseAribNetworkIdentificationDescriptor,
                                                      Desc(0xC2, Cat({Text("JPN"), Text("CS"), {0x00}})));
  EXPECT_EQ(shorter.result, outOfCPUMemoryError);
}

// --- event grouping and partial TS time ------------------------------------------

TEST(AribGroupDescriptors, EventGroupEvents) {
  // 0x12 holds the type in its high nibble and the count in the low one. Two events of 4 bytes
  // follow, and the trailing 0xEE must not disturb the result.
  Parsed<AribEventGroupDescriptor> d(ParseAribEventGroupDescriptor,
                                     Desc(0xD6, {0x12, 0x00, 0x01, 0x10, 0x01, 0x00, 0x02, 0x20, 0x02, 0xEE}));
  ASSERT_EQ(d.result, noError);
  EXPECT_EQ(d->group_type, 1);
  ASSERT_EQ(d->event_count, 2);
  EXPECT_EQ(d->events[0].service_id, 1);
  EXPECT_EQ(d->events[0].event_id, 0x1001);
  EXPECT_EQ(d->events[1].service_id, 2);
  EXPECT_EQ(d->events[1].event_id, 0x2002);
}

TEST(AribGroupDescriptors, ComponentGroupsUnitsAndTexts) {
  // 0x12 is 000 1 0010 in bits: type 0, bit rate present, 2 groups. 0x11 is group 1 with one CA
  // unit and 0x2F is unit 2 with 15 components, the most that a four-bit count can hold.
  Bytes body = Cat({{0x12, 0x11, 0x2F}, Letters(15), {0x40, 20}, Letters(20), {0x20, 0x50, 3}, Text("xyz")});
  Parsed<AribComponentGroupDescriptor> d(ParseAribComponentGroupDescriptor, Desc(0xD9, body));
  ASSERT_EQ(d.result, noError);
  EXPECT_EQ(d->component_group_type, 0);
  EXPECT_EQ(d->total_bit_rate_flag, 1);
  ASSERT_EQ(d->num_of_group, 2);
  const AribComponentGroup& g0 = d->groups[0];
  EXPECT_EQ(g0.component_group_id, 1);
  ASSERT_EQ(g0.num_of_CA_unit, 1);
  EXPECT_EQ(g0.CA_units[0].CA_unit_id, 2);
  ASSERT_EQ(g0.CA_units[0].num_of_component, 15);
  EXPECT_EQ(Bytes(g0.CA_units[0].component_tag, g0.CA_units[0].component_tag + 15), Letters(15));
  EXPECT_EQ(g0.total_bit_rate, 0x40);
  // 20 text bytes are in the stream and 16 are kept.
  EXPECT_EQ(Str(g0.text_char, sizeof g0.text_char), LettersText(16));
  const AribComponentGroup& g1 = d->groups[1];  // read after all 20 text bytes
  EXPECT_EQ(g1.component_group_id, 2);
  EXPECT_EQ(g1.num_of_CA_unit, 0);
  EXPECT_EQ(g1.total_bit_rate, 0x50);
  EXPECT_EQ(std::string(g1.text_char), "xyz");
}

TEST(AribGroupDescriptors, SeriesExpireDateAndName) {
  // 0x34 is 0011 010 0 in bits: repeat label 3, pattern 2, expire date not valid. The date bytes
  // 0xABCD are present all the same and must come out as 0. The bytes 00 50 0A hold two 12-bit
  // numbers, 5 and 10.
  Parsed<AribSeriesDescriptor> d(ParseAribSeriesDescriptor,
                                 Desc(0xD5, Cat({{0x12, 0x34, 0x34, 0xAB, 0xCD, 0x00, 0x50, 0x0A}, Letters(50)})));
  ASSERT_EQ(d.result, noError);
  EXPECT_EQ(d->series_id, 0x1234);
  EXPECT_EQ(d->repeat_label, 3);
  EXPECT_EQ(d->program_pattern, 2);
  EXPECT_EQ(d->expire_date_valid_flag, 0);
  EXPECT_EQ(d->expire_date, 0);
  EXPECT_EQ(d->episode_number, 5);
  EXPECT_EQ(d->last_episode_number, 10);
  // The name has no length of its own and runs to the end of the body; 50 letters are cut to 40.
  EXPECT_EQ(Str(d->series_name_char, sizeof d->series_name_char), LettersText(40));
  // 0x35 differs from 0x34 in the valid bit alone, and now the date is kept. The body ends after
  // the episode numbers, which gives an empty name.
  Parsed<AribSeriesDescriptor> v(ParseAribSeriesDescriptor, Desc(0xD5, {0x12, 0x34, 0x35, 0xAB, 0xCD, 0, 0, 0}));
  ASSERT_EQ(v.result, noError);
  EXPECT_EQ(v->expire_date, 0xABCD);
  EXPECT_EQ(std::string(v->series_name_char), "");
}

TEST(AribGroupDescriptors, PartialTsTimeDigitsDatesAndFlags) {
  Bytes body = Cat({{0x01, 0xC0, 0x44}, Nibbles({1, 2, 3, 0, 4, 5}), Nibbles({15, 15, 15, 15, 15, 15}),
                    Nibbles({0, 0, 1, 0, 0, 0}), {0xFD, 0xC0, 0x45}, Nibbles({1, 2, 0, 0, 0, 0})});
  Parsed<AribPartialTsTimeDescriptor> d(ParseAribPartialTsTimeDescriptor, Desc(0xC3, body));
  ASSERT_EQ(d.result, noError);
  EXPECT_EQ(d->event_version_number, 1);
  // The 16-bit date 0xC044 is 49220 and comes out with 65536 added, as a day after the field has
  // wrapped. The JST date 0xC045, one higher, stays 49221, so the two values sit on either side of
  // the boundary.
  EXPECT_EQ(d->event_start_date, 114756u);
  EXPECT_EQ(d->event_start_time_flag, 1);
  EXPECT_EQ(Str(d->event_start_time, 7), "123045");
  // Digits become characters by adding '0' without a check: 15 + 48 is 63, the code of '?'. Only
  // the start time treats all-ones digits as undefined, as the second body shows.
  EXPECT_EQ(Str(d->duration, 7), "??????");
  EXPECT_EQ(Str(d->offset, 7), "001000");
  // 0xFD ends in the bits 101: offset flag set, descriptor status 0, JST flag set. The last flag
  // is what makes the JST date and time follow.
  EXPECT_EQ(d->offset_flag, 1);
  EXPECT_EQ(d->other_descriptor_status, 0);
  EXPECT_EQ(d->JST_time_flag, 1);
  EXPECT_EQ(d->JST_date, 49221u);
  EXPECT_EQ(Str(d->JST_time, 7), "120000");

  // Start time digits of all ones mean undefined: its flag is 0 and the string is empty. 0xF8
  // clears the JST flag, so the body may end there, and the JST date and time stay 0 and empty.
  Bytes undefined = Cat({{0x01, 0xC0, 0x45}, Nibbles({15, 15, 15, 15, 15, 15}), Bytes(6, 0), {0xF8}});
  Parsed<AribPartialTsTimeDescriptor> u(ParseAribPartialTsTimeDescriptor, Desc(0xC3, undefined));
  ASSERT_EQ(u.result, noError);
  EXPECT_EQ(u->event_start_date, 49221u);
  EXPECT_EQ(u->event_start_time_flag, 0);
  EXPECT_EQ(Str(u->event_start_time, 7), "");
  EXPECT_EQ(u->JST_time_flag, 0);
  EXPECT_EQ(u->JST_date, 0u);
  EXPECT_EQ(Str(u->JST_time, 7), "");
}

}  // namespace
