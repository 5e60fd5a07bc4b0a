// System management, SI parameter, broadcaster name and network
// identification descriptors.
#include <cstdio>

#include "arib_desc_parse.h"

namespace {

using arib_desc::Head;
using arib_desc::Desc;
using arib_desc::ParseDescriptor;

// The three kinds of table description of an SI parameter descriptor.
enum class TableKind { kCycle, kSchedule, kSdtt, kUnknown };

TableKind KindOf(std::uint8_t tableId) {
  switch (tableId) {
    case 0x40: case 0x90: case 0x42: case 0x46: case 0x4E: case 0x4F:
      return TableKind::kCycle;
    case 0x50: case 0x60: case 0x58:
      return TableKind::kSchedule;
    case 0xC3:
      return TableKind::kSdtt;
    default:
      return TableKind::kUnknown;
  }
}

// One table description; `bits` is the count of the descriptions' bits.
ErrCode ReadTable(Desc& d, AribSiTableParameter& t, std::int16_t* bits) {
  t.table_id = d.Byte();
  std::uint8_t descriptionLength = d.Byte();
  *bits = static_cast<std::int16_t>(*bits - 16);
  auto* schedule = d.Array<AribSiScheduleParameter>(1);
  if (schedule == nullptr) return outOfCPUMemoryError;
  switch (KindOf(t.table_id)) {
    case TableKind::kCycle:
      t.table_cycle = d.Byte();
      *bits = static_cast<std::int16_t>(*bits - 8);
      break;
    case TableKind::kSchedule: {
      t.schedule = schedule;
      schedule->media_type = d.Bits8(2);
      schedule->pattern = d.Bits8(2);
      d.Skip(4);  // a flag that is not kept and 3 reserved bits
      schedule->schedule_range = d.Byte();
      schedule->base_cycle = d.Bits16(12);
      d.Skip(2);
      schedule->cycle_group_count = d.Bits8(2);
      for (unsigned g = 0; g < schedule->cycle_group_count; ++g) {
        schedule->num_of_segment[g] = d.Byte();
        schedule->cycle[g] = d.Byte();
      }
      *bits = static_cast<std::int16_t>(*bits - 32 - 16 * schedule->cycle_group_count);
      t.numFields = descriptionLength;
      break;
    }
    case TableKind::kSdtt:
      t.table_cycle = d.Bits16(16);
      *bits = static_cast<std::int16_t>(*bits - 16);
      t.numFields = descriptionLength;
      break;
    case TableKind::kUnknown:
      std::printf("SI: table_id Type Error = %02x \n", t.table_id);
      return rangeError;
  }
  return noError;
}

}  // namespace

extern "C" {

ErrCode ParseAribSystemManagementDescriptor(const std::uint8_t* descriptor,
                                            AribSystemManagementDescriptor** record) {
  return ParseDescriptor("ParseAribSystemManagementDescriptor", 0xFE, descriptor, record,
                         [](Desc& d, AribSystemManagementDescriptor* r) -> ErrCode {
                           std::uint8_t id = d.Byte();
                           r->broadcasting_flag = id & 0xC0;
                           if (r->broadcasting_flag != 0) return badFormatError;
                           r->broadcasting_identifier = id & 0x3F;
                           return r->broadcasting_identifier == 2 ? noError : badFormatError;
                         });
}

ErrCode ParseAribSiParameterDescriptor(const std::uint8_t* descriptor, AribSiParameterDescriptor** record) {
  return ParseDescriptor("ParseAribSiParameterDescriptor", 0xD7, descriptor, record,
                         [](Desc& d, AribSiParameterDescriptor* r) -> ErrCode {
                           r->parameter_version = d.Byte();
                           r->update_time = d.Bits16(16);
                           // Room for a description per 2 bytes; below 3 bytes the
                           // count wraps past the chain's limit.
                           auto room = static_cast<std::uint16_t>(d.length() - 3);
                           if ((r->tables = d.Array<AribSiTableParameter>(room)) == nullptr) {
                             return outOfCPUMemoryError;
                           }
                           auto bits = static_cast<std::int16_t>((d.length() - 3) * 8);
                           while (bits > 0 && r->numTables < room) {
                             ErrCode e = ReadTable(d, r->tables[r->numTables], &bits);
                             if (e != noError) return e;
                             ++r->numTables;
                           }
                           return noError;
                         });
}

ErrCode ParseAribBroadcasterNameDescriptor(const std::uint8_t* descriptor,
                                           AribBroadcasterNameDescriptor** record) {
  return ParseDescriptor("ParseAribBroadcasterNameDescriptor", 0xD8, descriptor, record,
                         [](Desc& d, AribBroadcasterNameDescriptor* r) -> ErrCode {
                           d.Text(r->Broadcaster_name, 20, d.length());
                           return noError;
                         });
}

ErrCode ParseAribNetworkIdentificationDescriptor(const std::uint8_t* descriptor,
                                                 AribNetworkIdentificationDescriptor** record) {
  // Its assertion text spells the name with a small i, as its warnings do.
  if (descriptor == nullptr || record == nullptr)
    arib::DescriptorBadParameter("ParseAribNetworkidentificationDescriptor");
  return ParseDescriptor("ParseAribNetworkIdentificationDescriptor", 0xC2, descriptor, record,
                         [](Desc& d, AribNetworkIdentificationDescriptor* r) -> ErrCode {
                           // The country is taken as Japan whatever the stream says.
                           d.Skip(24);
                           r->country_code[0] = 'J';
                           r->country_code[1] = 'P';
                           r->country_code[2] = 'N';
                           d.Text(r->media_type, 2, 2);
                           r->network_id = d.Bits16(16);
                           // Below 7 bytes the count wraps past the chain's limit.
                           r->numPrivate_data = static_cast<std::uint16_t>(d.length() - 7);
                           r->private_data = d.Copy(r->numPrivate_data);
                           return r->private_data != nullptr ? noError : outOfCPUMemoryError;
                         });
}

void PrintAribSystemManagementDescriptor(const AribSystemManagementDescriptor* record) {
  const auto& r = Head(record, "PrintAribSystemManagementDescriptor():bad parameter",
                       "  System Management Descriptor(0x%02X)\n",
                       "   descriptor_length                  = %d = 0x%02X\n");
  std::printf("   broadcasting_flag                  = %d = 0x%02X\n", r.broadcasting_flag, r.broadcasting_flag);
  std::printf("   broadcasting_identifier            = %d = 0x%02X\n", r.broadcasting_identifier,
              r.broadcasting_identifier);
}

void PrintAribSiParameterDescriptor(const AribSiParameterDescriptor* record) {
  const auto& r = Head(record, "PrintAribSiParameterDescriptor():bad parameter",
                       "  Si-Parameter Descriptor(0x%02X)\n",
                       "   descriptor_length                  = %d  = 0x%02X\n");
  std::printf("   Parameter Version                  = %d  = 0x%02X\n", r.parameter_version, r.parameter_version);
  std::printf("   UPDate Time                        = %d  = 0x%04X\n", r.update_time, r.update_time);
  std::printf("   numTables                          = %d  = 0x%04X\n", r.numTables, r.numTables);
  for (unsigned i = 0; i < r.numTables; ++i) {
    const AribSiTableParameter& t = r.tables[i];
    switch (KindOf(t.table_id)) {
      case TableKind::kCycle:
        std::printf("   table_id[%d]                   = %d = 0x%02X\n", i, t.table_id, t.table_id);
        std::printf("   table_cycle[%d]                = %d = 0x%02X\n", i, t.table_cycle, t.table_cycle);
        std::printf("   numFields[%d]                  = %d = 0x%04X\n", i, t.numFields, t.numFields);
        break;
      case TableKind::kSchedule: {
        std::printf("   table_id[%d]                   = %d     = 0x%02X\n", i, t.table_id, t.table_id);
        const AribSiScheduleParameter none{};
        const AribSiScheduleParameter& s = t.schedule != nullptr ? *t.schedule : none;
        std::printf("   media_type[%d]                 = 0x%02X\n", i, s.media_type);
        std::printf("   pattern[%d]                    = 0x%02X\n", i, s.pattern);
        std::printf("   schedule_range[%d]             = 0x%02X\n", i, s.schedule_range);
        std::printf("   base_cycle[%d]                 = 0x%04X\n", i, s.base_cycle);
        std::printf("   cycle_group_count[%d]          = 0x%02X\n", i, s.cycle_group_count);
        for (unsigned g = 0; g < s.cycle_group_count && g < 3; ++g) {
          std::printf("   cycle_group_count[%d]\n", i);
          std::printf("    .num_of_segment[%d]           = %d = 0x%02X\n", i, g, s.num_of_segment[g]);
          std::printf("    .field->cycle[%d]             = %d = 0x%02X\n", i, g, s.cycle[g]);
        }
        break;
      }
      case TableKind::kSdtt:
        std::printf("   table_id[%d]                        = %d     = 0x%02X\n", i, t.table_id, t.table_id);
        std::printf("   table_cycle[%d]                     = 0x%04X\n", i, t.table_cycle);
        break;
      case TableKind::kUnknown:
        break;
    }
  }
}

void PrintAribBroadcasterNameDescriptor(const AribBroadcasterNameDescriptor* record) {
  const auto& r = Head(record, "PrintAribBroadcasterNameDescriptor():bad parameter",
                       "  Broadcaster Name Descriptor(0x%02X)\n",
                       "   descriptor_length                  = %d = 0x%02X\n");
  if (r.descriptor_length != 0) std::printf("   Broadcaster_name                   = %s\n", r.Broadcaster_name);
}

void PrintAribNetworkIdentificationDescriptor(const AribNetworkIdentificationDescriptor* record) {
  const auto& r = Head(record, "PrintAribNetworkidentificationDescriptor():bad parameter",
                       "  Network Identification Descriptor(0x%02X)\n",
                       "   descriptor_length                  = %d = 0x%02X\n");
  std::printf("   country_code                       = %s\n", r.country_code);
  std::printf("   media_type                         = %s\n", r.media_type);
  std::printf("   network_id                         = %d = 0x%04X\n", r.network_id, r.network_id);
  for (unsigned i = 0; i < r.numPrivate_data; ++i) {
    std::printf("   private_data                       = 0x%02x\n", r.private_data[i]);
  }
}

}  // extern "C"
