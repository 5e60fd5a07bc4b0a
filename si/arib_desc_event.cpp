// Short event, extended event, content, parental rating and local time
// offset descriptors.
#include <cstdio>

#include "arib_desc_parse.h"

namespace {

using arib_desc::Head;
using arib_desc::Desc;
using arib_desc::ParseDescriptor;

// Items of an extended event: each a description length, the description,
// a text length and the text. Counted over the item bytes that lie inside
// the body, so a length_of_items beyond the body counts nothing past it.
unsigned CountItems(const Desc& d, std::uint32_t start, std::uint32_t lengthOfItems) {
  std::uint32_t inBody = d.length() > start ? d.length() - start : 0;
  std::int32_t left = static_cast<std::int32_t>(lengthOfItems < inBody ? lengthOfItems : inBody);
  std::uint32_t at = start;
  unsigned count = 0;
  while (left > 0) {
    std::uint32_t description = d.At(at);
    std::uint32_t text = d.At(at + 1 + description);
    std::uint32_t item = 2 + description + text;
    at += item;
    left -= static_cast<std::int32_t>(item);
    ++count;
  }
  return count;
}

}  // namespace

extern "C" {

ErrCode ParseAribShortEventDescriptor(const std::uint8_t* descriptor, AribShortEventDescriptor** record) {
  return ParseDescriptor("ParseAribShortEventDescriptor", 0x4D,
                         descriptor, record, [](Desc& d, AribShortEventDescriptor* r) -> ErrCode {
                           d.Text(r->ISO_639_language_code, 3, 3);
                           d.Text(r->event_name, 80, d.Byte());
                           d.Text(r->text_char, 160, d.Byte());
                           return noError;
                         });
}

ErrCode ParseAribExtendedEventDescriptor(const std::uint8_t* descriptor, AribExtendedEventDescriptor** record) {
  return ParseDescriptor("ParseAribExtendedEventDescriptor", 0x4E, descriptor, record, [](Desc& d, AribExtendedEventDescriptor* r) -> ErrCode {
                           std::uint8_t numbers = d.Byte();
                           r->descriptor_number = numbers >> 4;
                           r->last_descriptor_number = numbers & 0x0F;
                           d.Text(r->ISO_639_language_code, 3, 3);
                           std::uint8_t lengthOfItems = d.Byte();
                           r->num_of_items = static_cast<std::uint8_t>(CountItems(d, 5, lengthOfItems));
                           if ((r->items = d.Array<AribExtendedEventItem>(r->num_of_items)) == nullptr) {
                             return outOfCPUMemoryError;
                           }
                           for (unsigned i = 0; i < r->num_of_items; ++i) {
                             AribExtendedEventItem& item = r->items[i];
                             item.item_description_length = static_cast<std::uint8_t>(
                                 d.Text(item.item_description_char, 16, d.Byte()));
                             item.item_length = static_cast<std::uint8_t>(
                                 d.Text(reinterpret_cast<char*>(item.item_char), 200, d.Byte()));
                           }
                           return noError;
                         });
}

ErrCode ParseAribContentDescriptor(const std::uint8_t* descriptor, AribContentDescriptor** record) {
  return ParseDescriptor("ParseAribContentDescriptor", 0x54,
                         descriptor, record, [](Desc& d, AribContentDescriptor* r) -> ErrCode {
                           if (r->descriptor_length >= 15) r->descriptor_length = 14;
                           r->numContents = r->descriptor_length / 2;
                           if ((r->contents = d.Array<AribContentEntry>(r->numContents)) == nullptr) {
                             return outOfCPUMemoryError;
                           }
                           for (unsigned i = 0; i < r->numContents; ++i) {
                             AribContentEntry& c = r->contents[i];
                             std::uint8_t levels = d.Byte();
                             c.content_nibble_level_1 = levels >> 4;
                             c.content_nibble_level_2 = levels & 0x0F;
                             if (c.content_nibble_level_1 == 0xE && c.content_nibble_level_2 != 0) {
                               return badFormatError;
                             }
                             c.user_nibble = d.Byte();
                           }
                           return noError;
                         });
}

ErrCode ParseAribParentalRatingDescriptor(const std::uint8_t* descriptor, AribParentalRatingDescriptor** record) {
  return ParseDescriptor("ParseAribParentalRatingDescriptor", 0x55, descriptor, record, [](Desc& d, AribParentalRatingDescriptor* r) -> ErrCode {
                           if (d.length() < 4) return badFormatError;
                           d.Text(r->country_code, 3, 3);
                           if (!arib_desc::IsJpn(r->country_code)) return badFormatError;
                           r->rating = d.Byte();
                           return noError;
                         });
}

ErrCode ParseAribLocalTimeOffsetDescriptor(const std::uint8_t* descriptor,
                                           AribLocalTimeOffsetDescriptor** record) {
  return ParseDescriptor("ParseAribLocalTimeOffsetDescriptor", 0x58, descriptor, record,
                         [](Desc& d, AribLocalTimeOffsetDescriptor* r) -> ErrCode {
                           d.Text(r->country_code, 3, 3);
                           if (!arib_desc::IsJpn(r->country_code)) {
                             std::printf("country_code : Bad Format Error\n");
                             return badFormatError;
                           }
                           r->country_region_id = d.Bits8(6);
                           if (r->country_region_id != 0) return badFormatError;
                           d.Skip(1);
                           r->local_time_offset_polarity = d.Bits8(1);
                           d.Digits(r->local_time_offset, 4);
                           r->time_of_change_date = arib_desc::WrapMjd(d.Bits(16));
                           d.Digits(r->time_of_change_time, 6);
                           d.Digits(r->next_time_offset, 4);
                           return noError;
                         });
}

void PrintAribShortEventDescriptor(const AribShortEventDescriptor* record) {
  const auto& r = Head(record, "PrintAribShortEventDescriptor():bad parameter",
                       "  short event descriptor(0x%02X)\n",
                       "   descriptor_length                  = %d = 0x%02X\n");
  std::printf("   ISO_639_language_code              = %s\n", r.ISO_639_language_code);
  std::printf("   event_name                         = %s\n", r.event_name);
  std::printf("   text_char                          = %s\n", r.text_char);
}

void PrintAribExtendedEventDescriptor(const AribExtendedEventDescriptor* record) {
  const auto& r = Head(record, "PrintAribExtendedEventDescriptor():bad parameter",
                       "  extended event descriptor(0x%02X)\n",
                       "   descriptor_length                   = %d = 0x%02X\n");
  std::printf("   descriptor_number                   = 0x%02X = %d\n", r.descriptor_number, r.descriptor_number);
  std::printf("   last_descriptor_number              = 0x%02X = %d\n", r.last_descriptor_number,
              r.last_descriptor_number);
  std::printf("   ISO_639_language_code               = %s\n", r.ISO_639_language_code);
  std::printf("   num_of_items                        = 0x%02X = %d\n", r.num_of_items, r.num_of_items);
  for (unsigned i = 0; i < r.num_of_items; ++i) {
    const AribExtendedEventItem& item = r.items[i];
    std::printf("   item[%d].description_length         = 0x%02X = %d\n", i, item.item_description_length,
                item.item_description_length);
    std::printf("   item[%d].description_char           = %s\n", i, item.item_description_char);
    std::printf("   item[%d].length                     = 0x%02X = %d\n", i, item.item_length, item.item_length);
    std::printf("   item[%d].char\n", i);
    arib_desc::Dump(item.item_char, item.item_length, "\n   %08X ");
  }
}

void PrintAribContentDescriptor(const AribContentDescriptor* record) {
  const auto& r = Head(record, "PrintAribContentDescriptor():bad parameter",
                       "  content descriptor(0x%02X)\n",
                       "   descriptor_length                   = %d = (0x%02X)\n");
  std::printf("   numContents                         = 0x%02X = %d\n", r.numContents, r.numContents);
  for (unsigned i = 0; i < r.numContents; ++i) {
    const AribContentEntry& c = r.contents[i];
    std::printf("   content[%02d]_nibble_level_1        = 0x%02X\n", i, c.content_nibble_level_1);
    std::printf("   content[%02d]_nibble_level_2        = 0x%02X\n", i, c.content_nibble_level_2);
    std::printf("   content[%02d]_user_nubble           = 0x%02X\n", i, c.user_nibble);
  }
}

void PrintAribParentalRatingDescriptor(const AribParentalRatingDescriptor* record) {
  const auto& r = Head(record, "PrintAribParentalRatingDescriptor():bad parameter",
                       "  Parental Rating Descriptor(0x%02X)\n",
                       "   descriptor_length                   = %d = 0x%02X\n");
  std::printf("   country_code                        = %s\n", r.country_code);
  std::printf("   rating                              = (0x%X) = %d\n", r.rating, r.rating);
}

void PrintAribLocalTimeOffsetDescriptor(const AribLocalTimeOffsetDescriptor* record) {
  const auto& r = Head(record, "PrintAribLocalTimeOffsetDescriptor():bad parameter",
                       "  Local Time Offset Descriptor(0x%02X)\n",
                       "   descriptor_length                  = %d = 0x%02X\n");
  std::printf("   country_code                       = %s\n", r.country_code);
  if (!arib_desc::IsJpn(r.country_code)) std::printf("  country_code : Bad Format Error\n");
  std::printf("   country_region_id                  = %d = 0x%02X\n", r.country_region_id, r.country_region_id);
  if (r.country_region_id != 0) std::printf("   country_region_id : Bad Format Error\n");
  std::printf("   local_time_offset_polarity         = %d = 0x%02X\n", r.local_time_offset_polarity,
              r.local_time_offset_polarity);
  std::printf("   local_time_offset                  = %s\n", r.local_time_offset);
  std::printf("   time_of_change_date                = 0x%08X\n", r.time_of_change_date);
  std::printf("   time_of_change_time                = %s\n", r.time_of_change_time);
  std::printf("   next_time_offset                   = %s\n", r.next_time_offset);
}

}  // extern "C"
