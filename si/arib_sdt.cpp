// The service description table: one section into an AribSdtSection, all
// sections of a table into one AribSdt.
#include "arib_parse.h"

namespace {

using arib::Parse;

const arib::Frame kSdt{"si/ARIB/SDT",
                       "SDT",
                       0x42,
                       0x42,
                       0x46,
                       1022,
                       ARIB_SDT_LIMIT,
                       "ParseAribSdtSection():bad parameter",
                       "ParseAribSdtSection():invalid table_id %d\n",
                       "SDT: section_length=%d\n"};

// The service loop follows the 8 data bytes of the header and fills the
// data; a service's loop can never be 1014 bytes or more.
constexpr std::uint32_t kServices = 8;
constexpr std::uint32_t kServiceHeader = 5;
constexpr std::uint32_t kLoopBound = 1014;

ErrCode CountServices(const std::uint8_t* section, std::uint32_t* count) {
  std::uint32_t data = arib::DataLength(section);
  if (data < kServices) return badFormatError;
  return arib::WalkEntries(section, kServices, data - kServices, kServiceHeader, count,
                           [](std::uint32_t length, std::uint32_t) {
                             if (length < kLoopBound) return noError;
                             std::printf("SDT: descriptor_loop_length=%d is too large \n", static_cast<int>(length));
                             return badFormatError;
                           });
}

ErrCode ReadSdt(Parse& p, const std::uint8_t* section, AribSdtSection* s) {
  arib::Header h{};
  arib::ReadHeader(p, &h);
  s->transport_stream_id = h.extension;
  s->version_number = h.version;
  s->current_next_indicator = h.currentNext;
  ErrCode r = arib::CheckCurrent("SDT", h);
  if (r != noError) return r;
  s->section_number = h.sectionNumber;
  s->last_section_number = h.lastSectionNumber;
  if (h.sectionNumber > h.lastSectionNumber) {
    std::printf("SDT: section_number=%d > last_section_number=%d\n", h.sectionNumber, h.lastSectionNumber);
    return badFormatError;
  }
  s->original_network_id = static_cast<std::uint16_t>(p.Bits(16));
  p.Skip(8);
  std::uint32_t count = 0;
  if ((r = CountServices(section, &count)) != noError) return r;
  s->numServices = static_cast<std::uint16_t>(count);
  s->services = p.Array<AribSdtService>(count);
  if (s->services == nullptr) return p.ok() ? outOfCPUMemoryError : badFormatError;
  for (std::uint32_t i = 0; i < count; ++i) {
    AribSdtService& e = s->services[i];
    e.service_id = static_cast<std::uint16_t>(p.Bits(16));
    p.Skip(6);
    e.EIT_schedule_flag = static_cast<std::uint8_t>(p.Bits(1));
    e.EIT_present_following_flag = static_cast<std::uint8_t>(p.Bits(1));
    p.Skip(3);  // running_status is not kept
    e.running_status = 0;
    e.free_CA_mode = static_cast<std::uint8_t>(p.Bits(1));
    e.descriptor_length = static_cast<std::uint16_t>(p.Bits(12));
    if (e.descriptor_length >= kLoopBound) {
      std::printf("SDT: [service%d]descriptor_length=%d is too large \n", static_cast<int>(i), e.descriptor_length);
      return badFormatError;
    }
    if ((r = arib::ReadLoop(p, e.descriptor_length, &e.descriptors, &e.numDescriptors)) != noError) return r;
  }
  return noError;
}

void PrintServices(const AribSdtService* services, std::uint16_t n) {
  for (unsigned k = 0; k < n; ++k) {
    const AribSdtService& e = services[k];
    std::printf("  [Service%d] service_id                 = %d = 0x%04X\n", k, e.service_id, e.service_id);
    std::printf("  [Service%d] EIT_schedule_flag          = %d\n", k, e.EIT_schedule_flag);
    std::printf("  [Service%d] EIT_present_following_flag = %d\n", k, e.EIT_present_following_flag);
    std::printf("  [Service%d] running_status             = 0x%02X\n", k, e.running_status);
    std::printf("  [Service%d] free_CA_mode               = %d\n", k, e.free_CA_mode);
    std::printf("  [Service%d] numDescriptors             = %d\n", k, e.numDescriptors);
    std::printf("  [Service%d] descriptor_length          = %d = 0x%04X\n", k, e.descriptor_length,
                e.descriptor_length);
    arib::PrintDescriptorsWithin(e.descriptors, e.numDescriptors, e.descriptor_length);
  }
}

}  // namespace

extern "C" {

ErrCode ParseAribSdtSection(const std::uint8_t* section, AribSdtSection** record) {
  return arib::ParseSection("ParseAribSdtSection", kSdt, section, record,
                            [&](Parse& p, AribSdtSection* s) { return ReadSdt(p, section, s); });
}

ErrCode ParseAribSdt(const PSIDataArray* psiData, AribSdt** table) {
  return arib::Assemble(
      kSdt, "ParseAribSdt", "ParseAribSdt():bad parameter", psiData, table, ParseAribSdtSection, CountServices,
      [](Parse&, AribSdt* t, const AribSdtSection* s) {
        t->transport_stream_id = s->transport_stream_id;
        t->version_number = s->version_number;
        t->original_network_id = s->original_network_id;
      },
      [](const AribSdtSection* s, std::uint16_t* n) {
        *n = s->numServices;
        return static_cast<const AribSdtService*>(s->services);
      },
      arib::CopyEntry<AribSdtService>, &AribSdt::services, &AribSdt::numServices);
}

void PrintAribSdtSection(AribSdtSection* const* record) {
  const AribSdtSection& s = arib::Checked(kSdt.path, record, "PrintAribSdtSection():bad parameter");
  std::printf("Service Description Table(SDT) = 0x%02X\n", s.table_id);
  std::printf("  transport_stream_id    = %d = 0x%04X\n", s.transport_stream_id, s.transport_stream_id);
  std::printf("  version_number         = %d = 0x%02X\n", s.version_number, s.version_number);
  std::printf("  current_next_indicator = %d = %s\n", s.current_next_indicator,
              arib::CurrentText(s.current_next_indicator));
  std::printf("  section_number         = %d = 0x%02X\n", s.section_number, s.section_number);
  std::printf("  last_section_number    = %d = 0x%02X\n", s.last_section_number, s.last_section_number);
  std::printf("  original_network_id    = %d = 0x%04X\n", s.original_network_id, s.original_network_id);
  std::printf("  numServices            = %d = 0x%04X\n", s.numServices, s.numServices);
  PrintServices(s.services, s.numServices);
}

void PrintAribSdt(AribSdt* const* table) {
  const AribSdt& t = arib::Checked(kSdt.path, table, "PrintAribSdt():bad parameter");
  std::printf("Service Description Table(SDT)\n");
  std::printf("  transport_stream_id    = %d = 0x%04X\n", t.transport_stream_id, t.transport_stream_id);
  std::printf("  version_number         = %d = 0x%02X\n", t.version_number, t.version_number);
  std::printf("  original_network_id    = %d = 0x%04X\n", t.original_network_id, t.original_network_id);
  std::printf("  numServices            = %d = 0x%04X\n", t.numServices, t.numServices);
  PrintServices(t.services, t.numServices);
}

}  // extern "C"
