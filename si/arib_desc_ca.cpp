// CA EMM TS, CA contract info, CA service and emergency information
// descriptors.
#include <cstdio>

#include "arib_desc_parse.h"

namespace {

using arib_desc::Head;
using arib_desc::Desc;
using arib_desc::ParseDescriptor;

// The only conditional access system these descriptors belong to.
constexpr std::uint16_t kCaSystem = 5;

}  // namespace

extern "C" {

ErrCode ParseAribCaEmmTsDescriptor(const std::uint8_t* descriptor, AribCaEmmTsDescriptor** record) {
  return ParseDescriptor("ParseAribCaEmmTsDescriptor", 0xCA, descriptor, record,
                         [](Desc& d, AribCaEmmTsDescriptor* r) -> ErrCode {
                           r->CA_system_id = d.Bits16(16);
                           if (r->CA_system_id != kCaSystem) return badFormatError;
                           r->transport_stream_id = d.Bits16(16);
                           r->original_network_id = d.Bits16(16);
                           r->power_supply_period = d.Byte();
                           return r->power_supply_period != 0 ? noError : badFormatError;
                         });
}

ErrCode ParseAribCaContractInfoDescriptor(const std::uint8_t* descriptor, AribCaContractInfoDescriptor** record) {
  return ParseDescriptor("ParseAribCaContractInfoDescriptor", 0xCB, descriptor, record,
                         [](Desc& d, AribCaContractInfoDescriptor* r) -> ErrCode {
                           r->CA_system_id = d.Bits16(16);
                           if (r->CA_system_id != kCaSystem) return badFormatError;
                           std::uint8_t unit = d.Byte();
                           r->CA_unit_id = unit >> 4;
                           r->num_of_component = unit & 0x0F;
                           if (r->CA_unit_id == 0) return badFormatError;
                           if (r->num_of_component == 0 || r->num_of_component > 12) return badFormatError;
                           if ((r->component_tag = d.Copy(r->num_of_component)) == nullptr) {
                             return outOfCPUMemoryError;
                           }
                           r->contract_verification_info_length = d.Byte();
                           if (r->contract_verification_info_length > 172) return badFormatError;
                           r->contract_verification_info = d.Copy(r->contract_verification_info_length);
                           if (r->contract_verification_info == nullptr) return outOfCPUMemoryError;
                           d.Text(r->fee_name, 20, d.Byte());
                           return noError;
                         });
}

ErrCode ParseAribCaServiceDescriptor(const std::uint8_t* descriptor, AribCaServiceDescriptor** record) {
  return ParseDescriptor("ParseAribCaServiceDescriptor", 0xCC, descriptor, record,
                         [](Desc& d, AribCaServiceDescriptor* r) -> ErrCode {
                           if (d.length() < 6) return badFormatError;
                           r->CA_System_id = d.Bits16(16);
                           if (r->CA_System_id != kCaSystem) return badFormatError;
                           r->CA_broadcaster_group_id = d.Byte();
                           r->message_control = d.Byte();
                           r->numServices = static_cast<std::uint16_t>((d.length() - 4) / 2);
                           if ((r->service = d.Array<std::uint16_t>(r->numServices)) == nullptr) {
                             return outOfCPUMemoryError;
                           }
                           for (unsigned i = 0; i < r->numServices; ++i) {
                             r->service[i] = d.Bits16(16);
                           }
                           return noError;
                         });
}

ErrCode ParseAribEmergencyInformationDescriptor(const std::uint8_t* descriptor,
                                                AribEmergencyInformationDescriptor** record) {
  return ParseDescriptor("ParseAribEmergencyInformationDescriptor", 0xFC, descriptor, record,
                         [](Desc& d, AribEmergencyInformationDescriptor* r) -> ErrCode {
                           r->service_id = d.Bits16(16);
                           r->start_end_flag = d.Bits8(1);
                           r->signal_level = d.Bits8(1);
                           d.Skip(6);
                           r->numArea_codes = static_cast<std::uint16_t>(d.Byte() >> 1);
                           if ((r->area_code = d.Array<std::uint16_t>(r->numArea_codes)) == nullptr) {
                             return outOfCPUMemoryError;
                           }
                           for (unsigned i = 0; i < r->numArea_codes; ++i) {
                             r->area_code[i] = d.Bits16(12);
                             d.Skip(4);
                           }
                           return noError;
                         });
}

void PrintAribCaEmmTsDescriptor(const AribCaEmmTsDescriptor* record) {
  const auto& r = Head(record, "PrintAribCaEmmTsDescriptor():bad parameter",
                       "  CA EMM TS Descriptor(0x%02X)\n",
                       "   descriptor_length                  = %d = 0x%02X\n");
  std::printf("   CA_system_id                       = %d = 0x%04X\n", r.CA_system_id, r.CA_system_id);
  std::printf("   transport_stream_id                = %d = 0x%04X\n", r.transport_stream_id,
              r.transport_stream_id);
  std::printf("   original_network_id                = %d = 0x%04X\n", r.original_network_id,
              r.original_network_id);
  std::printf("   power_supply_period                = %d = 0x%02X\n", r.power_supply_period,
              r.power_supply_period);
}

void PrintAribCaContractInfoDescriptor(const AribCaContractInfoDescriptor* record) {
  const auto& r = Head(record, "PrintAribCaContractInfoDescriptor():bad parameter",
                       "  CA Contract Info Descriptor0x%02X\n",
                       "   descriptor_length                   = %d = 0x%02X\n");
  std::printf("   CA_system_id                        = 0x%02X\n", r.CA_system_id);
  std::printf("   CA_unit_id                          = 0x%X\n", r.CA_unit_id);
  std::printf("   num_of_component                    =%d = 0x%02X\n", r.num_of_component, r.num_of_component);
  for (unsigned i = 0; i < r.num_of_component; ++i) {
    std::printf("   component_tag[%02d]                 =%d = (0x%02X)\n", i, r.component_tag[i],
                r.component_tag[i]);
  }
  std::printf("   contract_verification_info_length   =%d = 0x%02X\n", r.contract_verification_info_length,
              r.contract_verification_info_length);
  for (unsigned i = 0; i < r.contract_verification_info_length; ++i) {
    std::printf("   contract_verification_info[%02d]    =%d = 0x%02X\n", i, r.contract_verification_info[i],
                r.contract_verification_info[i]);
  }
  std::printf("   fee_name                            = %s\n", r.fee_name);
}

void PrintAribCaServiceDescriptor(const AribCaServiceDescriptor* record) {
  const auto& r = Head(record, "PrintAribCaServiceDescriptor():bad parameter",
                       "  CA Service Descriptor(0x%02X)\n",
                       "   descriptor_length                  = %d = 0x%02X\n");
  std::printf("   CA_System_id                        = (0x%02X)\n", r.CA_System_id);
  std::printf("   CA_broadcaster_group_id             = (0x%X)\n", r.CA_broadcaster_group_id);
  std::printf("   message_control                     = (0x%X)\n", r.message_control);
  std::printf("   numServices                         = %02d\n", r.numServices);
  for (unsigned i = 0; i < r.numServices; ++i) {
    std::printf("   service[%02d]                       = %d = (0x%02X)\n", i, r.service[i], r.service[i]);
  }
}

void PrintAribEmergencyInformationDescriptor(const AribEmergencyInformationDescriptor* record) {
  const auto& r = Head(record, "PrintParseAribEmergencyInformationDescriptor():bad parameter",
                       "  Arib Emergency Information Descriptor(0x%02X)\n",
                       "   descriptor_length                  = %d = 0x%02X\n");
  std::printf("   service_id                         = %d = 0x%02X\n", r.service_id, r.service_id);
  std::printf("   start_end_flag                     = %d = 0x%02X\n", r.start_end_flag, r.start_end_flag);
  std::printf("   signal_level                       = %d = 0x%02X\n", r.signal_level, r.signal_level);
  std::printf("   numArea_codes                      = %d = 0x%04X\n", r.numArea_codes, r.numArea_codes);
  for (std::uint16_t i = 0; i < r.numArea_codes; ++i) {
    std::printf("   area_code[%d]                      = %d = 0x%04X\n", i, r.area_code[i], r.area_code[i]);
  }
}

}  // extern "C"
