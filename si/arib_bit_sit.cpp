// The broadcaster information table and the selection information table:
// a first descriptor loop, then entries with loops of their own.
#include "arib_parse.h"

namespace {

using arib::Parse;

const arib::Frame kBit{"si/ARIB/BIT",
                       "BIT",
                       0xC4,
                       0xC4,
                       0xC4,
                       1022,
                       ARIB_BIT_LIMIT,
                       "ParseAribBitSection():bad parameter",
                       "ParseAribBitSection():invalid table_id %d\n",
                       "BIT: section_length=%d\n"};
const arib::Frame kSit{"si/ARIB/SIT",
                       "SIT",
                       0x7F,
                       0x7F,
                       0x7F,
                       4094,
                       ARIB_SIT_LIMIT,
                       "ParseAribSitSection():bad parameter",
                       "ParseAribSitSection():invalid table_id %d\n",
                       "SIT: section_length= %d\n"};

// Both tables: the first loop's length at data offset 5, the loop at 7,
// the entries after it up to the CRC.
constexpr std::uint32_t kFirstLength = 5;

// Counts the entries of a raw section; `lengthText` refuses a section too
// long for the table.
ErrCode CountAfterFirstLoop(const arib::Frame& f, const char* lengthText, const std::uint8_t* section,
                            std::uint32_t header, std::uint32_t* count) {
  *count = 0;
  std::uint32_t length = atsc::SectionLength(section);
  if (length >= f.bound) {
    std::printf(lengthText, static_cast<int>(length));
    return badFormatError;
  }
  std::uint32_t first = 0;
  if (!arib::Length12(section, kFirstLength, &first)) return badFormatError;
  std::uint32_t start = kFirstLength + 2 + first;
  std::uint32_t data = arib::DataLength(section);
  if (start > data) return badFormatError;
  return arib::WalkEntries(section, start, data - start, header, count);
}

constexpr std::uint32_t kBroadcasterHeader = 3;
constexpr std::uint32_t kSitServiceHeader = 4;

ErrCode CountBroadcasters(const std::uint8_t* section, std::uint32_t* count) {
  return CountAfterFirstLoop(kBit, "BIT: section_length=%d\n", section, kBroadcasterHeader, count);
}
ErrCode CountSitServices(const std::uint8_t* section, std::uint32_t* count) {
  return CountAfterFirstLoop(kSit, "SIT: section_length = %d\n", section, kSitServiceHeader, count);
}

ErrCode ReadBit(Parse& p, const std::uint8_t* section, AribBitSection* s) {
  arib::Header h{};
  arib::ReadHeader(p, &h);
  s->network_id = h.extension;
  s->version_number = h.version;
  s->current_next_indicator = h.currentNext;
  ErrCode r = arib::CheckCurrent("BIT", h, true);
  if (r != noError) return r;
  s->section_number = h.sectionNumber;
  s->last_section_number = h.lastSectionNumber;
  p.Skip(4);
  s->descriptor_length = static_cast<std::uint16_t>(p.Bits(12));
  if ((r = arib::ReadLoop(p, s->descriptor_length, &s->descriptors, &s->numDescriptors, false)) != noError) return r;
  std::uint32_t count = 0;
  if ((r = CountBroadcasters(section, &count)) != noError) return r;
  s->numBroadcasters = static_cast<std::uint16_t>(count);
  s->broadcasters = p.Array<AribBitBroadcaster>(count);
  if (s->broadcasters == nullptr) return outOfCPUMemoryError;
  for (std::uint32_t i = 0; i < count; ++i) {
    AribBitBroadcaster& e = s->broadcasters[i];
    e.broadcaster_id = static_cast<std::uint8_t>(p.Bits(8));
    p.Skip(4);
    e.descriptor_length = static_cast<std::uint16_t>(p.Bits(12));
    if ((r = arib::ReadLoop(p, e.descriptor_length, &e.descriptors, &e.numDescriptors)) != noError) return r;
  }
  return noError;
}

ErrCode ReadSit(Parse& p, const std::uint8_t* section, AribSitSection* s) {
  arib::Header h{};
  arib::ReadHeader(p, &h);
  s->version_number = h.version;
  s->current_next_indicator = h.currentNext;
  ErrCode r = arib::CheckCurrent("SIT", h, true);
  if (r != noError) return r;
  if (h.sectionNumber != 0) {
    std::printf("SIT: section_number not set\n");
    return badFormatError;
  }
  if (h.lastSectionNumber != 0) {
    std::printf("SIT: last_section_number set\n");
    return badFormatError;
  }
  p.Skip(4);
  s->descriptor_length = static_cast<std::uint16_t>(p.Bits(12));
  if ((r = arib::ReadLoop(p, s->descriptor_length, &s->descriptors, &s->numDescriptors, false)) != noError) return r;
  std::uint32_t count = 0;
  if ((r = CountSitServices(section, &count)) != noError) return r;
  s->numServices = static_cast<std::uint16_t>(count);
  s->services = p.Array<AribSitService>(count);
  if (s->services == nullptr) return outOfCPUMemoryError;
  for (std::uint32_t i = 0; i < count; ++i) {
    AribSitService& e = s->services[i];
    e.service_id = static_cast<std::uint16_t>(p.Bits(16));
    p.Skip(1);
    e.running_status = static_cast<std::uint8_t>(p.Bits(3));
    e.descriptor_length = static_cast<std::uint16_t>(p.Bits(12));
    if ((r = arib::ReadLoop(p, e.descriptor_length, &e.descriptors, &e.numDescriptors)) != noError) return r;
  }
  return noError;
}

// Section 0's first loop goes with the table, copied also when empty.
template <typename Tab, typename Sec>
void FirstLoop(Parse& p, Tab* t, const Sec* s) {
  t->version_number = s->version_number;
  t->numDescriptors = s->numDescriptors;
  t->descriptor_length = s->descriptor_length;
  t->descriptors = arib::CopyBytes(p, s->descriptors, s->descriptor_length, true);
}

}  // namespace

extern "C" {

ErrCode ParseAribBitSection(const std::uint8_t* section, AribBitSection** record) {
  return arib::ParseSection(
      "ParseAribBitSection", kBit, section, record, [&](Parse& p, AribBitSection* s) { return ReadBit(p, section, s); },
      TRACE_ARROW_NONE);
}

ErrCode ParseAribBit(const PSIDataArray* psiData, AribBit** table) {
  return arib::Assemble(
      kBit, "ParseAribBit", "ParseAribBit():bad parameter", psiData, table, ParseAribBitSection, CountBroadcasters,
      [](Parse& p, AribBit* t, const AribBitSection* s) {
        FirstLoop(p, t, s);
        t->network_id = s->network_id;
      },
      [](const AribBitSection* s, std::uint16_t* n) {
        *n = s->numBroadcasters;
        return static_cast<const AribBitBroadcaster*>(s->broadcasters);
      },
      arib::CopyEntry<AribBitBroadcaster>, &AribBit::broadcasters, &AribBit::numBroadcasters);
}

ErrCode ParseAribSitSection(const std::uint8_t* section, AribSitSection** record) {
  return arib::ParseSection("ParseAribSitSection", kSit, section, record,
                            [&](Parse& p, AribSitSection* s) { return ReadSit(p, section, s); });
}

ErrCode ParseAribSit(const PSIDataArray* psiData, AribSit** table) {
  // A selection information table has one section; more are announced
  // here and then refused by the section parser.
  if (psiData != nullptr && psiData->maxSections > 0 && psiData->sectPtr[0] != 0) {
    std::uint8_t last = 0;
    if (atsc::HeaderByte(arib::SectionAt(psiData, 0), 7, &last) && last != 0)
      std::printf("\tSIT : too much Sections [numSections\t= %d]\n", last + 1);
  }
  return arib::Assemble(
      kSit, "ParseAribSit", "ParseAribSit():bad parameter", psiData, table, ParseAribSitSection, CountSitServices,
      [](Parse& p, AribSit* t, const AribSitSection* s) { FirstLoop(p, t, s); },
      [](const AribSitSection* s, std::uint16_t* n) {
        *n = s->numServices;
        return static_cast<const AribSitService*>(s->services);
      },
      arib::CopyEntry<AribSitService>, &AribSit::services, &AribSit::numServices);
}

void PrintAribBitSection(AribBitSection* const* record) {
  const AribBitSection& s = arib::Checked(kBit.path, record, "PrintAribBitSection():bad parameter");
  std::printf("Broadcaster Information Table (BIT) = 0x%02X\n", s.table_id);
  std::printf("  network_id             = 0x%04X\n", s.network_id);
  std::printf("  version_number         = 0x%02X\n", s.version_number);
  std::printf("  current_next_indicator = %01X\n", s.current_next_indicator);
  std::printf("  section_number         = 0x%02X\n", s.section_number);
  std::printf("  last_section_number\t   = 0x%02X\n", s.last_section_number);
  std::printf("  numDescriptors         = 0x%02X\n", s.numDescriptors);
  std::printf("  descriptor_length      = 0x%04X\n", s.descriptor_length);
  arib::PrintDescriptorsWithin(s.descriptors, s.numDescriptors, s.descriptor_length);
  for (unsigned k = 0; k < s.numBroadcasters; ++k) {
    const AribBitBroadcaster& e = s.broadcasters[k];
    std::printf("  [Broadcaster%d].broadcaster_id    = 0x%02X\n", k, e.broadcaster_id);
    std::printf("  [Broadcaster%d].numDescriptor     = 0x%04X\n", k, e.numDescriptors);
    std::printf("  [Broadcaster%d].descriptor_length = 0x%04X\n", k, e.descriptor_length);
    arib::PrintDescriptorsWithin(e.descriptors, e.numDescriptors, e.descriptor_length);
  }
}

void PrintAribBit(AribBit* const* table) {
  const AribBit& t = arib::Checked(kBit.path, table, "PrintAribBit():bad parameter");
  std::printf("Broadcaster Information Table(BIT)\n");
  std::printf("  network_id         = 0x%04X\n", t.network_id);
  std::printf("  version_number     = 0x%02X\n", t.version_number);
  std::printf("  numDescriptors     = 0x%04X\n", t.numDescriptors);
  std::printf("  descriptors_length = 0x%04X\n", t.descriptor_length);
  arib::PrintDescriptorsWithin(t.descriptors, t.numDescriptors, t.descriptor_length);
  std::printf("  numBroadcasters    = 0x%04X\n", t.numBroadcasters);
  for (unsigned k = 0; k < t.numBroadcasters; ++k) {
    const AribBitBroadcaster& e = t.broadcasters[k];
    std::printf("  [Broadcaster%d] Broadcaster_id    = 0x%02X\n", k, e.broadcaster_id);
    std::printf("  [Broadcaster%d] numDescriptors    = 0x%04X\n", k, e.numDescriptors);
    std::printf("  [Broadcaster%d] descriptor_length = 0x%04X\n", k, e.descriptor_length);
    arib::PrintDescriptorsWithin(e.descriptors, e.numDescriptors, e.descriptor_length);
  }
}

void PrintAribSitSection(AribSitSection* const* record) {
  const AribSitSection& s = arib::Checked(kSit.path, record, "PrintAribSitSection():bad parameter");
  std::printf("  Selection Information Table (SIT) = 0x%02X\n", s.table_id);
  std::printf("  version_number = 0x%02X\n", s.version_number);
  std::printf("  current_next_indicator = %01X\n", s.current_next_indicator);
  std::printf("  section_number =  0x%02X\n", s.section_number);
  if (s.section_number != 0) {
    std::printf("SIT: section_number not set\n");
    return;
  }
  std::printf("  last_section_number = 0x%02X\n", s.last_section_number);
  std::printf("  numDescriptors = 0x%02X\n", s.numDescriptors);
  std::printf("  descriptor_length = 0x%04X\n", s.descriptor_length);
  arib::PrintDescriptorsWithin(s.descriptors, s.numDescriptors, s.descriptor_length);
  std::printf("  numServices = 0x%04X\n", s.numServices);
  for (unsigned k = 0; k < s.numServices; ++k) {
    const AribSitService& e = s.services[k];
    std::printf("  Service_id  = 0x%04X\n", e.service_id);
    std::printf("  Running_status  = 0x%02X\n", e.running_status);
    std::printf("  numDescriptors = 0x%04X\n", e.numDescriptors);
    std::printf("  descriptor_length = 0x%04X\n", e.descriptor_length);
    arib::PrintDescriptorsWithin(e.descriptors, e.numDescriptors, e.descriptor_length);
  }
}

void PrintAribSit(AribSit* const* table) {
  if (table == nullptr) AssertPrint(kSit.path, __LINE__, "PrintAribSit():bad parameter");
  const AribSit& t = arib::Checked(kSit.path, table, "PrintAriSit():bad parameter");
  std::printf("  Selection Information Table\n");
  std::printf("  version_number = 0x%02X\n", t.version_number);
  std::printf("  numDescriptors  = 0x%04X\n", t.numDescriptors);
  std::printf("  descriptor_length = 0x%04X\n", t.descriptor_length);
  arib::PrintDescriptorsWithin(t.descriptors, t.numDescriptors, t.descriptor_length);
  std::printf("  numServices = 0x%04X\n", t.numServices);
  for (unsigned k = 0; k < t.numServices; ++k) {
    const AribSitService& e = t.services[k];
    std::printf("  [Service %d] Service_id     = 0x%04X\n", k, e.service_id);
    std::printf("  [Service %d] Running_status = 0x%02X\n", k, e.running_status);
    std::printf("  [Service %d] numDescriptors     = 0x%04X\n", k, e.numDescriptors);
    std::printf("  [Service %d] descriptor_length  = 0x%04X\n", k, e.descriptor_length);
    arib::PrintDescriptorsWithin(e.descriptors, e.numDescriptors, e.descriptor_length);
  }
}

}  // extern "C"
