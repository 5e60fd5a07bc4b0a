/*
 * Tests a section's leading bytes against per-byte rules, and builds the rule lists for common
 * table selections. Set lays down one rule and widens the tested range to reach it; Matches reads
 * no further than that range.
 */
#include "halyard/ts/section_filter.h"

namespace halyard::ts {

bool SectionFilter::Matches(const std::uint8_t* section, std::size_t length) const {
  int n = numEntries < 0 ? 0 : (numEntries > kFilterBytes ? kFilterBytes : numEntries);
  // Checked before a byte is read; with no entries even an empty section passes.
  if (length < static_cast<std::size_t>(n)) return false;
  for (int i = 0; i < n; ++i) {
    const FilterByte& e = entries[i];
    std::uint8_t diff = section[i] ^ e.value;
    if ((diff & e.matchMask) != 0) return false;
    // Fails when all bits under noMatchMask equal the value: value 0x02 with mask 0xFF turns away
    // 0x02, while 0x03 leaves diff 0x01 and gets past.
    if (e.noMatchMask != 0 && (diff & e.noMatchMask) == 0) return false;
  }
  return true;
}

void SectionFilter::Set(int index, std::uint8_t value, std::uint8_t matchMask) {
  entries[index].value = value;
  entries[index].matchMask = matchMask;
  if (numEntries < index + 1) numEntries = index + 1;
}

namespace {
void CurrentOnly(SectionFilter* f, bool on) {
  // Bit 0 of byte 5 is the current_next_indicator.
  if (on) f->Set(5, 0x01, 0x01);
}
}  // namespace

SectionFilter SimpleTidFilter(std::uint8_t tid) {
  SectionFilter f;
  f.Set(0, tid, 0xFF);
  return f;
}

SectionFilter AnythingFilter() { return SectionFilter{}; }

SectionFilter TidFilter(std::uint8_t tid, bool currentOnly) {
  SectionFilter f = SimpleTidFilter(tid);
  CurrentOnly(&f, currentOnly);
  return f;
}

SectionFilter ExTidFilter(std::uint8_t tid, std::uint16_t extension, bool currentOnly) {
  return ExTidFieldFilter(tid, extension, 0, currentOnly);
}

SectionFilter ExTidFieldFilter(std::uint8_t tid, std::uint16_t extension, std::uint32_t field,
                               bool currentOnly) {
  SectionFilter f = SimpleTidFilter(tid);
  // Field 1 tests the high extension byte alone, 2 the low one alone, other values both.
  if (field != 2) f.Set(3, static_cast<std::uint8_t>(extension >> 8), 0xFF);
  if (field != 1) f.Set(4, static_cast<std::uint8_t>(extension), 0xFF);
  CurrentOnly(&f, currentOnly);
  return f;
}

SectionFilter EttFilter(std::uint8_t tid, std::uint32_t etmId, bool currentOnly) {
  SectionFilter f = SimpleTidFilter(tid);
  CurrentOnly(&f, currentOnly);
  for (int i = 0; i < 4; ++i) f.Set(9 + i, static_cast<std::uint8_t>(etmId >> (24 - 8 * i)), 0xFF);
  return f;
}

}  // namespace halyard::ts
