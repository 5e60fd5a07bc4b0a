// The event information table: one section into an AribEitSection, all
// sections of a table into one AribEit.
#include "arib_parse.h"

namespace {

using arib::Parse;

const arib::Frame kEit{"si/ARIB/EIT",
                       "EIT",
                       0x4E,
                       0x6F,
                       0x4E,
                       4094,
                       ARIB_EIT_LIMIT,
                       "ParseAribEitSection():bad parameter",
                       "ParseAribEitSection():invalid table_id %d\n",
                       "EIT: section_length=%d\n"};

// The event loop follows the 11 data bytes of the header.
constexpr std::uint32_t kEvents = 11;
constexpr std::uint32_t kEventHeader = 12;

ErrCode CountEvents(const std::uint8_t* section, std::uint32_t* count) {
  std::uint32_t data = arib::DataLength(section);
  if (data < kEvents) return badFormatError;
  return arib::WalkEntries(section, kEvents, data - kEvents, kEventHeader, count);
}

// Six BCD digits of a time, or an empty text for an undefined one (all ones).
void TimeText(std::uint32_t bits24, char text[7]) {
  if (bits24 == 0xFFFFFF)
    text[0] = 0;
  else
    arib::BcdText(bits24, text);
}

ErrCode ReadEit(Parse& p, const std::uint8_t* section, AribEitSection* s) {
  arib::Header h{};
  arib::ReadHeader(p, &h);
  s->service_id = h.extension;
  s->version_number = h.version;
  s->current_next_indicator = h.currentNext;
  ErrCode r = arib::CheckCurrent("EIT", h);
  if (r != noError) return r;
  s->section_number = h.sectionNumber;
  s->last_section_number = h.lastSectionNumber;
  s->transport_stream_id = static_cast<std::uint16_t>(p.Bits(16));
  s->original_network_id = static_cast<std::uint16_t>(p.Bits(16));
  s->segment_last_section_number = static_cast<std::uint8_t>(p.Bits(8));
  s->last_table_id = static_cast<std::uint8_t>(p.Bits(8));
  std::uint32_t count = 0;
  if ((r = CountEvents(section, &count)) != noError) return r;
  s->numEvents = static_cast<std::uint16_t>(count);
  s->events = p.Array<AribEitEvent>(count);
  if (s->events == nullptr) return outOfCPUMemoryError;
  for (std::uint32_t i = 0; i < count; ++i) {
    AribEitEvent& e = s->events[i];
    e.event_id = static_cast<std::uint16_t>(p.Bits(16));
    e.start_date = arib::MjdWindow(p.Bits(16));
    TimeText(p.Bits(24), e.start_time);
    TimeText(p.Bits(24), e.duration);
    e.running_status = static_cast<std::uint8_t>(p.Bits(3));
    e.free_CA_mode = static_cast<std::uint8_t>(p.Bits(1));
    e.descriptor_length = static_cast<std::uint16_t>(p.Bits(12));
    if ((r = arib::ReadLoop(p, e.descriptor_length, &e.descriptors, &e.numDescriptors)) != noError) return r;
  }
  return noError;
}

void PrintEvents(const AribEitEvent* events, std::uint16_t n) {
  for (unsigned k = 0; k < n; ++k) {
    const AribEitEvent& e = events[k];
    std::printf("  [Event%d] event_id          = %d = 0x%04X\n", k, e.event_id, e.event_id);
    std::printf("  [Event%d] start_date        = 0x%08X\n", k, e.start_date);
    std::printf("  [Event%d] start_time        = %s\n", k, e.start_time);
    std::printf("  [Event%d] duration          = %s\n", k, e.duration);
    std::printf("  [Event%d] running_status    = 0x%02X\n", k, e.running_status);
    std::printf("  [Event%d] free_CA_mode      = %d\n", k, e.free_CA_mode);
    std::printf("  [Event%d] numDescriptors    = %d\n", k, e.numDescriptors);
    std::printf("  [Event%d] descriptor_length = %d = 0x%04X\n", k, e.descriptor_length, e.descriptor_length);
    arib::PrintDescriptorsWithin(e.descriptors, e.numDescriptors, e.descriptor_length);
  }
}

void PrintIds(std::uint16_t service, std::uint8_t version) {
  std::printf("  service_id             = %d = 0x%04X\n", service, service);
  std::printf("  version_number         = %d = 0x%02X\n", version, version);
}

}  // namespace

extern "C" {

ErrCode ParseAribEitSection(const std::uint8_t* section, AribEitSection** record) {
  return arib::ParseSection(
      "ParseAribEitSection", kEit, section, record, [&](Parse& p, AribEitSection* s) { return ReadEit(p, section, s); },
      TRACE_ARROW_NONE);
}

ErrCode ParseAribEit(const PSIDataArray* psiData, AribEit** table) {
  return arib::Assemble(
      kEit, "ParseAribEit", "ParseAribEit():bad parameter", psiData, table, ParseAribEitSection, CountEvents,
      [](Parse&, AribEit* t, const AribEitSection* s) {
        t->service_id = s->service_id;
        t->version_number = s->version_number;
        t->transport_stream_id = s->transport_stream_id;
        t->original_network_id = s->original_network_id;
      },
      [](const AribEitSection* s, std::uint16_t* n) {
        *n = s->numEvents;
        return static_cast<const AribEitEvent*>(s->events);
      },
      arib::CopyEntry<AribEitEvent>, &AribEit::events, &AribEit::numEvents);
}

void PrintAribEitSection(AribEitSection* const* record) {
  const AribEitSection& s = arib::Checked(kEit.path, record, "PrintAribEitSection():bad parameter");
  std::printf("Event Information Table(EIT) = 0x%02X\n", s.table_id);
  PrintIds(s.service_id, s.version_number);
  std::printf("  current_next_indicator = %d = %s\n", s.current_next_indicator,
              arib::CurrentText(s.current_next_indicator));
  std::printf("  section_number         = %d = 0x%02X\n", s.section_number, s.section_number);
  std::printf("  last_section_number    = %d = 0x%02X\n", s.last_section_number, s.last_section_number);
  std::printf("  transport_stream_id    = %d = 0x%04X\n", s.transport_stream_id, s.transport_stream_id);
  std::printf("  original_network_id    = %d = 0x%04X\n", s.original_network_id, s.original_network_id);
  std::printf("  segment_last_section_number = %d = 0x%02X\n", s.segment_last_section_number,
              s.segment_last_section_number);
  std::printf("  last_table_id          = %d = 0x%02X\n", s.last_table_id, s.last_table_id);
  std::printf("  numEvents              = %d = 0x%04X\n", s.numEvents, s.numEvents);
  PrintEvents(s.events, s.numEvents);
}

void PrintAribEit(AribEit* const* table) {
  const AribEit& t = arib::Checked(kEit.path, table, "PrintAribEit():bad parameter");
  std::printf("Event Information Table(EIT)\n");
  PrintIds(t.service_id, t.version_number);
  std::printf("  transport_stream_id    = %d = 0x%04X\n", t.transport_stream_id, t.transport_stream_id);
  std::printf("  original_network_id    = %d = 0x%04X\n", t.original_network_id, t.original_network_id);
  std::printf("  numEvents              = %d = 0x%04X\n", t.numEvents, t.numEvents);
  PrintEvents(t.events, t.numEvents);
}

}  // extern "C"
