// Event information sections and tables, extended text sections.
#include "atsc_psip.h"
#include "atsc_psip_parse.h"

namespace {

using atsc::Parse;

const atsc::Frame kEit{"EIT", 0xCB, 4094, "ParseEitSection():bad parameter", "ParseEitSection():invalid table_id",
                       false};
const atsc::Frame kEtt{"ETT", 0xCC, 4094, "ParseEttSection():bad parameter", "ParseEttSection():invalid table_id",
                       false};

// The ETT's bytes after section_length that are not the message: the
// header and ETM_id (10) and the CRC_32 (4).
constexpr std::uint32_t kEttFixed = 14;

// `count` events into `events`.
ErrCode ReadEvents(Parse& p, unsigned count, AtscEvent* events) {
  for (unsigned i = 0; i < count && p.ok(); ++i) {
    AtscEvent& e = events[i];
    p.Skip(2);
    e.event_id = static_cast<std::uint16_t>(p.Bits(14));
    e.start_time = p.Bits(32);
    p.Skip(2);
    e.ETM_location = p.Bits(2);
    e.length_in_seconds = p.Bits(20);
    e.title_length = static_cast<std::uint16_t>(p.Bits(8));
    if ((e.title_text = p.Copy(e.title_length)) == nullptr) return outOfCPUMemoryError;
    p.Skip(4);
    e.descriptors_length = static_cast<std::uint16_t>(p.Bits(12));
    if ((e.descriptors = p.Copy(e.descriptors_length)) == nullptr) return outOfCPUMemoryError;
  }
  return noError;
}

ErrCode ReadEit(Parse& p, AtscEitSection* s) {
  atsc::Header h{};
  ErrCode r = atsc::ReadHeader(p, "EIT", atsc::kWarnCurrentNext, &h);
  s->source_id = h.extension;
  s->version_number = h.version;
  s->section_number = h.sectionNumber;
  s->last_section_number = h.lastSectionNumber;
  if (r != noError) return r;
  s->num_events_in_section = static_cast<std::uint8_t>(p.Bits(8));
  s->events = p.Array<AtscEvent>(s->num_events_in_section);
  if (s->events == nullptr) return outOfCPUMemoryError;
  return ReadEvents(p, s->num_events_in_section, s->events);
}

ErrCode ReadEtt(Parse& p, std::uint32_t sectionLength, AtscEttSection* s) {
  atsc::Header h{};
  ErrCode r = atsc::ReadHeader(p, "ETT", atsc::kWarnCurrentNext | atsc::kWarnSectionNumbers, &h);
  s->version_number = h.version;
  if (r != noError) return r;
  s->ETM_id = p.Bits(32);
  // Too short for its fixed fields: malformed, not a message of ~64 KiB.
  if (sectionLength < kEttFixed) return badFormatError;
  s->extended_text_message_length = static_cast<std::uint16_t>(sectionLength - kEttFixed);
  s->extended_text_message = p.Copy(s->extended_text_message_length);
  return s->extended_text_message == nullptr ? outOfCPUMemoryError : noError;
}

ErrCode AssembleEit(const std::uintptr_t* sections, AtscEventInformationTable** out) {
  if (sections == nullptr || out == nullptr) AssertPrint("Linux/si/ATSC_PSIP", __LINE__, "NULL Param Err.\n");
  *out = nullptr;
  unsigned count = 0;
  std::uint32_t total = 0;
  ErrCode r = atsc::TableSections(sections, &count, &total);
  if (r != noError) return r;
  Parse p;
  if ((r = p.OpenChain()) != noError) return r;
  auto* table = p.Record<AtscEventInformationTable>();
  auto* events = p.Array<AtscEvent>(total);
  if (events == nullptr) return p.Fail(outOfCPUMemoryError);
  table->num_events = static_cast<std::uint8_t>(total);
  table->events = events;
  std::uint32_t next = 0;
  for (unsigned i = 0; i < count; ++i) {
    auto* s = reinterpret_cast<const std::uint8_t*>(sections[i]);
    // Only EIT sections belong here; their other header checks are not made.
    if (s[0] != 0xCB) {
      std::printf("%s\n", kEit.badTableId);
      return p.Fail(badFormatError);
    }
    if ((r = atsc::OpenData(s, p)) != noError) return p.Fail(r);
    atsc::Header h{};
    r = atsc::ReadHeader(p, "EIT", 0, &h);
    table->source_id = h.extension;
    table->version_number = h.version;
    if (r != noError) return p.Fail(r);
    unsigned n = p.Bits(8);  // byte 9, counted above
    if (next + n > total) return p.Fail(badFormatError);
    if ((r = ReadEvents(p, n, events + next)) != noError) return p.Fail(r);
    next += n;
    if (!p.ok()) return p.Fail(badFormatError);
  }
  return p.Finish(out);
}

}  // namespace

extern "C" {

ErrCode ParseEitSection(const std::uint8_t* section, AtscEitSection** record) {
  return atsc::ParseSection("ParseEitSection", kEit, section, record, ReadEit);
}

ErrCode ParseEttSection(const std::uint8_t* section, AtscEttSection** record) {
  return atsc::ParseSection("ParseEttSection", kEtt, section, record, [&](Parse& p, AtscEttSection* s) {
    return ReadEtt(p, atsc::SectionLength(section), s);
  });
}

ErrCode ParseEit(const std::uintptr_t* sections, AtscEventInformationTable** table) {
  return atsc::Traced("ParseEit", sections, table, [&] { return AssembleEit(sections, table); });
}

}  // extern "C"
