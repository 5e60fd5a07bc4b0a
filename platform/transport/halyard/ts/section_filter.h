// Byte-pattern filters over the first 16 bytes of a section (byte 0 is the
// table_id), and the driver's recipes that build them.
//
// An entry accepts a byte b when (b ^ value) & matchMask == 0 and, if its
// noMatchMask is not 0, (b ^ value) & noMatchMask != 0 (some bit under the
// no-match mask differs). A section shorter than the filter is refused.
#pragma once

#include <cstddef>
#include <cstdint>

namespace halyard::ts {

constexpr int kFilterBytes = 16;

struct FilterByte {
  std::uint8_t value = 0;
  std::uint8_t matchMask = 0;
  std::uint8_t noMatchMask = 0;
};

struct SectionFilter {
  int numEntries = 0;  // 0 accepts every section
  FilterByte entries[kFilterBytes];

  bool Matches(const std::uint8_t* section, std::size_t length) const;
  // Sets entry `index` (growing numEntries to cover it).
  void Set(int index, std::uint8_t value, std::uint8_t matchMask);
};

// The recipes. `currentOnly` (the constructors' flag) keeps sections whose
// current_next_indicator is 1.
SectionFilter SimpleTidFilter(std::uint8_t tid);
SectionFilter AnythingFilter();
SectionFilter TidFilter(std::uint8_t tid, bool currentOnly);
SectionFilter ExTidFilter(std::uint8_t tid, std::uint16_t extension, bool currentOnly);
// field 1 matches the high byte of the extension only, field 2 the low byte
// only (the ATSC rating region), any other value all 16 bits.
SectionFilter ExTidFieldFilter(std::uint8_t tid, std::uint16_t extension, std::uint32_t field,
                               bool currentOnly);
// ATSC extended text tables: the 32-bit ETM_id in bytes 9 to 12.
SectionFilter EttFilter(std::uint8_t tid, std::uint32_t etmId, bool currentOnly);

}  // namespace halyard::ts
