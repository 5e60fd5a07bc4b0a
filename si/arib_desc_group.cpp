// Event group, component group, series and partial TS time descriptors.
#include <cstdio>

#include "arib_desc_parse.h"

namespace {

using arib_desc::Head;
using arib_desc::Desc;
using arib_desc::ParseDescriptor;

}  // namespace

extern "C" {

ErrCode ParseAribEventGroupDescriptor(const std::uint8_t* descriptor, AribEventGroupDescriptor** record) {
  return ParseDescriptor("ParseAribEventGroupDescriptor", 0xD6, descriptor, record,
                         [](Desc& d, AribEventGroupDescriptor* r) -> ErrCode {
                           std::uint8_t head = d.Byte();
                           r->group_type = head >> 4;
                           r->event_count = head & 0x0F;
                           if ((r->events = d.Array<AribEventGroupEvent>(r->event_count)) == nullptr) {
                             return outOfCPUMemoryError;
                           }
                           for (unsigned i = 0; i < r->event_count; ++i) {
                             r->events[i].service_id = d.Bits16(16);
                             r->events[i].event_id = d.Bits16(16);
                           }
                           return noError;
                         });
}

ErrCode ParseAribComponentGroupDescriptor(const std::uint8_t* descriptor, AribComponentGroupDescriptor** record) {
  return ParseDescriptor(
      "ParseAribComponentGroupDescriptor", 0xD9, descriptor, record,
      [](Desc& d, AribComponentGroupDescriptor* r) -> ErrCode {
        r->component_group_type = d.Bits8(3);
        r->total_bit_rate_flag = d.Bits8(1);
        r->num_of_group = d.Bits8(4);
        if ((r->groups = d.Array<AribComponentGroup>(r->num_of_group)) == nullptr) return outOfCPUMemoryError;
        for (unsigned g = 0; g < r->num_of_group; ++g) {
          AribComponentGroup& group = r->groups[g];
          std::uint8_t head = d.Byte();
          group.component_group_id = head >> 4;
          group.num_of_CA_unit = head & 0x0F;
          if ((group.CA_units = d.Array<AribComponentGroupCaUnit>(group.num_of_CA_unit)) == nullptr) {
            return outOfCPUMemoryError;
          }
          for (unsigned u = 0; u < group.num_of_CA_unit; ++u) {
            AribComponentGroupCaUnit& unit = group.CA_units[u];
            std::uint8_t unitHead = d.Byte();
            unit.CA_unit_id = unitHead >> 4;
            unit.num_of_component = unitHead & 0x0F;
            for (unsigned c = 0; c < unit.num_of_component; ++c) unit.component_tag[c] = d.Byte();
          }
          if (r->total_bit_rate_flag == 1) group.total_bit_rate = d.Byte();
          d.Text(group.text_char, 16, d.Byte());
        }
        return noError;
      });
}

ErrCode ParseAribSeriesDescriptor(const std::uint8_t* descriptor, AribSeriesDescriptor** record) {
  return ParseDescriptor("ParseAribSeriesDescriptor", 0xD5, descriptor, record,
                         [](Desc& d, AribSeriesDescriptor* r) -> ErrCode {
                           r->series_id = d.Bits16(16);
                           r->repeat_label = d.Bits8(4);
                           r->program_pattern = d.Bits8(3);
                           r->expire_date_valid_flag = d.Bits8(1);
                           std::uint32_t expire = d.Bits(16);
                           if (r->expire_date_valid_flag == 1) r->expire_date = static_cast<std::uint16_t>(expire);
                           r->episode_number = d.Bits16(12);
                           r->last_episode_number = d.Bits16(12);
                           if (d.length() > 8) d.Text(r->series_name_char, 40, d.length() - 8u);
                           return noError;
                         });
}

ErrCode ParseAribPartialTsTimeDescriptor(const std::uint8_t* descriptor, AribPartialTsTimeDescriptor** record) {
  return ParseDescriptor("ParseAribPartialTsTimeDescriptor", 0xC3, descriptor, record,
                         [](Desc& d, AribPartialTsTimeDescriptor* r) -> ErrCode {
                           r->event_version_number = d.Byte();
                           r->event_start_date = arib_desc::WrapMjd(d.Bits(16));
                           d.Digits(r->event_start_time, 6);
                           // Six digits of 15: no start time.
                           r->event_start_time_flag = 0;
                           for (int i = 0; i < 6; ++i) {
                             if (r->event_start_time[i] != '0' + 15) r->event_start_time_flag = 1;
                           }
                           if (r->event_start_time_flag == 0) r->event_start_time[0] = 0;
                           d.Digits(r->duration, 6);
                           d.Digits(r->offset, 6);
                           d.Skip(5);
                           r->offset_flag = d.Bits8(1);
                           r->other_descriptor_status = d.Bits8(1);
                           r->JST_time_flag = d.Bits8(1);
                           if (r->JST_time_flag == 1) {
                             r->JST_date = arib_desc::WrapMjd(d.Bits(16));
                             d.Digits(r->JST_time, 6);
                           }
                           return noError;
                         });
}

void PrintAribEventGroupDescriptor(const AribEventGroupDescriptor* record) {
  const auto& r = Head(record, "PrintAribEventGroupDescriptor():bad parameter",
                       "  Event Group Descriptor(0x%02X)\n",
                       "   descriptor_length                   = %d = 0x%X\n");
  std::printf("   group_type                          = 0x%02X\n", r.group_type);
  std::printf("   event_count                         = 0x%X = %d\n", r.event_count, r.event_count);
  for (unsigned i = 0; i < r.event_count; ++i) {
    std::printf("   service_id[%d]                      = 0x%X\n", i, r.events[i].service_id);
    std::printf("   event_id[%d]                        = 0x%X\n", i, r.events[i].event_id);
  }
}

void PrintAribComponentGroupDescriptor(const AribComponentGroupDescriptor* record) {
  const auto& r = Head(record, "PrintAribComponentGroupDescriptor():bad parameter",
                       "  Component Group Descriptor(0x%02X)\n",
                       "   descriptor_length                        = %d = 0x%02X\n");
  std::printf("   component_group_type                = 0x%02X\n", r.component_group_type);
  std::printf("   total_bit_rate_flag                 = %d\n", r.total_bit_rate_flag);
  std::printf("   num_of_group                        = %d = 0x%02X\n", r.num_of_group, r.num_of_group);
  for (unsigned g = 0; g < r.num_of_group; ++g) {
    const AribComponentGroup& group = r.groups[g];
    std::printf("   [group%d].component_group_id        = 0x%02X\n", g, group.component_group_id);
    std::printf("   [group%d].num_of_CA_unit            = %d = 0x%02X\n", g, group.num_of_CA_unit,
                group.num_of_CA_unit);
    for (unsigned u = 0; u < group.num_of_CA_unit; ++u) {
      const AribComponentGroupCaUnit& unit = group.CA_units[u];
      std::printf("   [group%d].[CA_unit%d].CA_unit_id         = 0x%02X\n", g, u, unit.CA_unit_id);
      std::printf("   [group%d].[CA_unit%d].num_of_component   = %d = 0x%02X\n", g, u, unit.num_of_component,
                  unit.num_of_component);
      std::printf("   [group%d].[CA_unit%d].component_tag\n", g, u);
      arib_desc::Dump(unit.component_tag, unit.num_of_component, "\n    %07X ");
    }
    if (r.total_bit_rate_flag == 1) {
      std::printf("   [group%d].total_bit_rate                 = 0x%02X\n", g, group.total_bit_rate);
    }
    std::printf("   text_char                                = %s\n", group.text_char);
  }
}

void PrintAribSeriesDescriptor(const AribSeriesDescriptor* record) {
  const auto& r = Head(record, "PrintAribSeriesDescriptor():bad parameter",
                       "  series_descriptor(0x%02X)\n",
                       "   descriptor_length                   = %d = 0x%02X\n");
  std::printf("   series_id                           = 0x%04X\n", r.series_id);
  std::printf("   repeat_label                        = 0x%02X\n", r.repeat_label);
  std::printf("   program_pattern                     = 0x%02X\n", r.program_pattern);
  std::printf("   expire_date_valid_flag              = %d\n", r.expire_date_valid_flag);
  if (r.expire_date_valid_flag == 1) std::printf("   expire_date                     = 0x%04X\n", r.expire_date);
  std::printf("   episode_number                      = 0x%X = %d\n", r.episode_number, r.episode_number);
  std::printf("   last_episode_number                 = 0x%X = %d\n", r.last_episode_number,
              r.last_episode_number);
  std::printf("   series_name_char                    = %s\n", r.series_name_char);
}

void PrintAribPartialTsTimeDescriptor(const AribPartialTsTimeDescriptor* record) {
  const auto& r = Head(record, "PrintAribPartialTsTimeDescriptor():bad parameter",
                       "  Partial Ts Time Descriptor(0x%02X)\n",
                       "   descriptor_length                  = %d = 0x%02X\n");
  std::printf("   event_version_number               = %d = 0x%02X\n", r.event_version_number,
              r.event_version_number);
  std::printf("   event_start_time_flag              = %01X\n", r.event_start_time_flag);
  if (r.event_start_time_flag == 1) {
    std::printf("   event_start_date                   = %d = 0x%08X\n", r.event_start_date, r.event_start_date);
    std::printf("   event_start_time                   = %s\n", r.event_start_time);
  }
  std::printf("   duration                           = %s\n", r.duration);
  std::printf("   offset                             = %s\n", r.offset);
  std::printf("   offset_flag                        = %01x\n", r.offset_flag);
  std::printf("   other_descriptor_status            = %01x\n", r.other_descriptor_status);
  std::printf("   JST_time_flag                      = %01x\n", r.JST_time_flag);
  if (r.JST_time_flag == 1) {
    std::printf("   JST_date                           = %d  = 0x%08x\n", r.JST_date, r.JST_date);
    std::printf("   JST_time                           = %s\n", r.JST_time);
  }
}

}  // extern "C"
