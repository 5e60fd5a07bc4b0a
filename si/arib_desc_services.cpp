// Conditional access, network name, service list, satellite delivery system
// and service descriptors.
#include <cstdio>
#include <initializer_list>

#include "arib_desc_parse.h"

namespace {

using arib_desc::Head;
using arib_desc::Desc;
using arib_desc::ParseDescriptor;

bool AcceptedServiceType(std::uint8_t type) {
  switch (type) {
    case 0x01: case 0x02: case 0xA1: case 0xA2: case 0xA3: case 0xA4: case 0xA8: case 0xC0:
      return true;
    default:
      return false;
  }
}

// `digits` 4-bit groups as one decimal number, most significant first; a
// group above 9 is taken as it is.
double Bcd(Desc& d, unsigned digits) {
  double value = 0;
  for (unsigned i = 0; i < digits; ++i) value = value * 10 + d.Bits(4);
  return value;
}

}  // namespace

extern "C" {

ErrCode ParseAribConditionalAccessDescriptor(const std::uint8_t* descriptor,
                                             AribConditionalAccessDescriptor** record) {
  return ParseDescriptor("ParseAribConditionalAccessDescriptor", 0x09, descriptor, record,
                         [](Desc& d, AribConditionalAccessDescriptor* r) -> ErrCode {
                           r->contained_PMT_flag = 1;
                           r->use_parental_rate_flag = 0;
                           r->CA_System_ID = d.Bits16(16);
                           d.Skip(3);
                           r->CA_PID = d.Bits16(13);
                           // Below 4 bytes the count wraps past the chain's limit.
                           r->numPrivate_data_bytes = static_cast<std::uint16_t>(d.length() - 4);
                           r->private_data_byte = d.Copy(r->numPrivate_data_bytes);
                           return r->private_data_byte != nullptr ? noError : outOfCPUMemoryError;
                         });
}

ErrCode ParseAribNetworkNameDescriptor(const std::uint8_t* descriptor, AribNetworkNameDescriptor** record) {
  return ParseDescriptor("ParseAribNetworkNameDescriptor", 0x40,
                         descriptor, record, [](Desc& d, AribNetworkNameDescriptor* r) -> ErrCode {
                           d.Text(r->text_char, 20, d.length());
                           return noError;
                         });
}

ErrCode ParseAribServiceListDescriptor(const std::uint8_t* descriptor, AribServiceListDescriptor** record) {
  return ParseDescriptor("ParseAribServiceListDescriptor", 0x41,
                         descriptor, record, [](Desc& d, AribServiceListDescriptor* r) -> ErrCode {
                           r->contained_NIT_flag = 1;
                           unsigned room = d.length() / 3;
                           if ((r->services = d.Array<AribServiceListEntry>(room)) == nullptr) {
                             return outOfCPUMemoryError;
                           }
                           // Whole entries only: a partial one at the end is left unread.
                           for (unsigned i = 0; i < room; ++i) {
                             auto id = d.Bits16(16);
                             std::uint8_t type = d.Byte();
                             if (!AcceptedServiceType(type)) continue;
                             r->services[r->numServices++] = {id, type};
                           }
                           return noError;
                         });
}

ErrCode ParseAribSatelliteDeliverySystemDescriptor(const std::uint8_t* descriptor,
                                                   AribSatelliteDeliverySystemDescriptor** record) {
  return ParseDescriptor("ParseAribSatelliteDeliverySystemDescriptor", 0x43, descriptor, record,
                         [](Desc& d, AribSatelliteDeliverySystemDescriptor* r) -> ErrCode {
                           r->frequency_GHz = static_cast<float>(Bcd(d, 8) / 100000.0);
                           r->orbital_position = static_cast<float>(Bcd(d, 4) / 10.0);
                           r->west_east_flag = d.Bits(1) == 0 ? 1 : 0;
                           r->polarization = d.Bits8(2);
                           r->modulation = d.Bits8(5);
                           if (r->modulation != 8) return badFormatError;
                           r->symbol_rate = static_cast<float>(Bcd(d, 7) / 10000.0);
                           r->FEC_inner = d.Bits8(4);
                           return r->FEC_inner == 8 ? noError : badFormatError;
                         });
}

ErrCode ParseAribServiceDescriptor(const std::uint8_t* descriptor, AribServiceDescriptor** record) {
  return ParseDescriptor("ParseAribServiceDescriptor", 0x48,
                         descriptor, record, [](Desc& d, AribServiceDescriptor* r) -> ErrCode {
                           r->service_type = d.Byte();
                           if (!AcceptedServiceType(r->service_type)) return badFormatError;
                           for (char* name : {r->service_provider_name, r->service_name}) {
                             std::uint8_t n = d.Byte();
                             if (n >= 21) return badFormatError;
                             d.Text(name, 20, n);
                           }
                           return noError;
                         });
}

void PrintAribConditionalAccessDescriptor(const AribConditionalAccessDescriptor* record) {
  const auto& r = Head(record, "PrintAribConditionalAccessDescriptor():bad parameter",
                       "  ConditionalAccessDescriptor(0x%02X)\n",
                       "   descriptor_length                  = %d = 0x%02X\n");
  std::printf("   contained_PMT_flag                 = %d = 0x%02X\n", r.contained_PMT_flag, r.contained_PMT_flag);
  std::printf("   use_parental_rate_flag             = %d = 0x%02X\n", r.use_parental_rate_flag,
              r.use_parental_rate_flag);
  std::printf("   CA_System_ID                       = %d = 0x%02X\n", r.CA_System_ID, r.CA_System_ID);
  switch (r.CA_System_ID) {
    case 1: case 2: case 6: case 13: case 15:
      break;
    default:
      std::printf("   bad format error \n");
  }
  std::printf("   CA_PID                             = %d = 0x%02X\n", r.CA_PID, r.CA_PID);
  std::printf("   numPrivate_data_bytes              = %d = 0x%02X\n", r.numPrivate_data_bytes,
              r.numPrivate_data_bytes);
  for (unsigned i = 0; i < r.numPrivate_data_bytes; ++i) {
    std::printf("   private_data_byte[%d]              = %d = 0x%02X\n", i, r.private_data_byte[i],
                r.private_data_byte[i]);
  }
}

void PrintAribNetworkNameDescriptor(const AribNetworkNameDescriptor* record) {
  const auto& r = Head(record, "PrintAribNetworkNameDescriptor():bad parameter",
                       "  Network Name Descriptor(0x%02X)\n",
                       "   descriptor_length                  = %d = 0x%02X\n");
  std::printf("   text_char                          = %s\n", r.text_char);
}

void PrintAribServiceListDescriptor(const AribServiceListDescriptor* record) {
  const auto& r = Head(record, "PrintAribServiceListDescriptor():bad parameter",
                       "  Service List Descriptor(0x%02X)\n",
                       "   descriptor_length                   = %d = 0x%02X\n");
  std::printf("   contained_NIT_flag                  = %s\n", r.contained_NIT_flag == 1 ? "true" : "false");
  std::printf("   numServices                         = %d = 0x%04X\n", r.numServices, r.numServices);
  for (unsigned i = 0; i < r.numServices; ++i) {
    const AribServiceListEntry& s = r.services[i];
    std::printf("   service_id  [%d]                  = %d = 0x%04X\n", i, s.service_id, s.service_id);
    std::printf("   service_type[%d]                  = %d = 0x%02X\n", i, s.service_type, s.service_type);
  }
}

void PrintAribSatelliteDeliverySystemDescriptor(const AribSatelliteDeliverySystemDescriptor* record) {
  const auto& r = Head(record, "PrintAribSatelliteDeliverySystemDescriptor():bad parameter",
                       "  Satellite Delivery System Descriptor(0x%02X)\n",
                       "   descriptor_length                   = %d = 0x%02X\n");
  std::printf("   frequency_GHz                       = %3.5f\n", static_cast<double>(r.frequency_GHz));
  std::printf("   orbital_position                    = %3.1f\n", static_cast<double>(r.orbital_position));
  std::printf("   west_east_flag                      = %d(%s)\n", r.west_east_flag,
              r.west_east_flag == 1 ? "West" : "East");
  std::printf("   polarization                        = %d = 0x%02X\n", r.polarization, r.polarization);
  std::printf("   modulation                          = %d = 0x%02X\n", r.modulation, r.modulation);
  std::printf("   symbol_rate                         = %3.4f\n", static_cast<double>(r.symbol_rate));
  std::printf("   FEC_inner                           = %d = 0x%02X\n", r.FEC_inner, r.FEC_inner);
}

void PrintAribServiceDescriptor(const AribServiceDescriptor* record) {
  const auto& r = Head(record, "PrintAribServiceDescriptor():bad parameter",
                       "  Service Descriptor(0x%02X)\n",
                       "   descriptor_length                   = %d = 0x%02X\n");
  std::printf("   service_type                        = (0x%02X)\n", r.service_type);
  std::printf("   service_provider_name               = %s\n", r.service_provider_name);
  std::printf("   service_name                        = %s\n", r.service_name);
}

}  // extern "C"
