// Cable emergency alert sections.
#include "atsc_psip.h"
#include "atsc_psip_parse.h"

namespace {

using atsc::Parse;

const atsc::Frame kEas{"EAS", 0xD8, 4094, "ParseEASSection():bad parameter", "ParseEASSection():invalid table_id",
                       true};

ErrCode ReadEas(Parse& p, AtscEasSection* s) {
  atsc::Header h{};
  ErrCode r = atsc::ReadHeader(p, "EAS", atsc::kWarnCurrentNext | atsc::kWarnSectionNumbers, &h,
                               [](const atsc::Header& hh) {
                                 if (hh.extension != 0) std::printf("EAS: table_id_extension != 0x0000\n");
                               });
  s->sequence_number = h.version;
  if (r != noError) return r;
  s->EAS_event_ID = static_cast<std::uint16_t>(p.Bits(16));
  s->EAS_originator_code = p.Bits(24);
  s->EAS_event_code_length = static_cast<std::uint8_t>(p.Bits(8));
  if ((s->EAS_event_code = p.Copy(s->EAS_event_code_length)) == nullptr) return outOfCPUMemoryError;
  s->nature_of_activation_text_length = static_cast<std::uint8_t>(p.Bits(8));
  if ((s->nature_of_activation_text = p.Copy(s->nature_of_activation_text_length)) == nullptr)
    return outOfCPUMemoryError;
  s->alert_message_time_remaining = static_cast<std::uint8_t>(p.Bits(8));
  s->event_start_time = p.Bits(32);
  s->event_duration = static_cast<std::uint16_t>(p.Bits(16));
  p.Skip(12);
  s->alert_priority = static_cast<std::uint8_t>(p.Bits(4));
  s->details_OOB_source_ID = static_cast<std::uint16_t>(p.Bits(16));
  p.Skip(6);
  s->details_major_channel_number = static_cast<std::uint16_t>(p.Bits(10));
  p.Skip(6);
  s->details_minor_channel_number = static_cast<std::uint16_t>(p.Bits(10));
  s->audio_OOB_source_ID = static_cast<std::uint16_t>(p.Bits(16));
  s->alert_text_length = static_cast<std::uint16_t>(p.Bits(16));
  if ((s->alert_text = p.Copy(s->alert_text_length)) == nullptr) return outOfCPUMemoryError;
  s->location_code_count = static_cast<std::uint8_t>(p.Bits(8));
  if ((s->locations = p.Array<EasLocation>(s->location_code_count)) == nullptr) return outOfCPUMemoryError;
  for (unsigned i = 0; i < s->location_code_count && p.ok(); ++i) {
    EasLocation& l = s->locations[i];
    l.state_code = static_cast<std::uint8_t>(p.Bits(8));
    l.county_subdivision = static_cast<std::uint8_t>(p.Bits(4));
    p.Skip(2);
    l.county_code = static_cast<std::uint16_t>(p.Bits(10));
  }
  s->exception_count = static_cast<std::uint8_t>(p.Bits(8));
  if ((s->exceptions = p.Array<EasException>(s->exception_count)) == nullptr) return outOfCPUMemoryError;
  for (unsigned i = 0; i < s->exception_count && p.ok(); ++i) {
    EasException& e = s->exceptions[i];
    e.in_band_reference = static_cast<std::uint8_t>(p.Bits(1));
    p.Skip(7);
    if (e.in_band_reference) {
      p.Skip(6);
      e.exception_major_channel_number = static_cast<std::uint16_t>(p.Bits(10));
      p.Skip(6);
      e.exception_minor_channel_number = static_cast<std::uint16_t>(p.Bits(10));
    } else {
      p.Skip(16);
      e.exception_OOB_source_ID = static_cast<std::uint16_t>(p.Bits(16));
    }
  }
  p.Skip(6);
  s->descriptors_length = static_cast<std::uint16_t>(p.Bits(10));
  return (s->descriptors = p.Copy(s->descriptors_length)) == nullptr ? outOfCPUMemoryError : noError;
}

}  // namespace

extern "C" {

ErrCode ParseEASSection(const std::uint8_t* section, AtscEasSection** record) {
  return atsc::ParseSection("ParseEASSection", kEas, section, record, ReadEas);
}

}  // extern "C"
