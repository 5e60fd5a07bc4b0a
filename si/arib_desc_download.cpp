// Download content descriptor: carousel sizes and time-outs, the receivers
// it fits (compatibility descriptor), the modules, private data and text.
#include <cstdio>

#include "arib_desc_parse.h"

namespace {

using arib_desc::Head;
using arib_desc::Desc;
using arib_desc::ParseDescriptor;

ErrCode ReadCompatibility(Desc& d, AribDownloadContentDescriptor* r) {
  d.Skip(16);  // compatibilityDescriptorLength: entries are walked by their fields
  r->num_of_compatibility = d.Bits16(16);
  if ((r->compatibility = d.Array<AribDownloadCompatibility>(r->num_of_compatibility)) == nullptr) {
    return outOfCPUMemoryError;
  }
  for (unsigned i = 0; i < r->num_of_compatibility; ++i) {
    AribDownloadCompatibility& c = r->compatibility[i];
    c.descriptor_type = d.Byte();
    d.Skip(8);  // descriptorLength, not used to find the next entry
    c.specifier_type = d.Byte();
    for (int k = 0; k < 3; ++k) c.specifier_data[k] = static_cast<char>(d.Byte());
    c.maker_id = d.Byte();
    c.model_id = d.Byte();
    c.group_id = d.Bits8(4);
    c.version_id = d.Bits16(12);
    c.num_of_sub_descriptor = d.Byte();
    if ((c.sub_descriptors = d.Array<AribDownloadSubDescriptor>(c.num_of_sub_descriptor)) == nullptr) {
      return outOfCPUMemoryError;
    }
    for (unsigned k = 0; k < c.num_of_sub_descriptor; ++k) {
      AribDownloadSubDescriptor& s = c.sub_descriptors[k];
      s.sub_descriptor_type = d.Byte();
      s.sub_descriptor_length = d.Byte();
      if ((s.additionalInformation = d.Copy(s.sub_descriptor_length)) == nullptr) return outOfCPUMemoryError;
    }
  }
  return noError;
}

ErrCode ReadModules(Desc& d, AribDownloadContentDescriptor* r) {
  r->num_of_modules = d.Bits16(16);
  if ((r->modules = d.Array<AribDownloadModule>(r->num_of_modules)) == nullptr) return outOfCPUMemoryError;
  for (unsigned i = 0; i < r->num_of_modules; ++i) {
    AribDownloadModule& m = r->modules[i];
    m.module_id = d.Bits16(16);
    m.module_size = d.Bits(32);
    m.module_info_length = d.Byte();
    if ((m.module_info_byte = d.Copy(m.module_info_length)) == nullptr) return outOfCPUMemoryError;
  }
  return noError;
}

}  // namespace

extern "C" {

ErrCode ParseAribDownloadContentDescriptor(const std::uint8_t* descriptor, AribDownloadContentDescriptor** record) {
  return ParseDescriptor("ParseAribDownloadContentDescriptor", 0xC9, descriptor, record,
                         [](Desc& d, AribDownloadContentDescriptor* r) -> ErrCode {
                           r->reboot = d.Bits8(1);
                           r->add_on = d.Bits8(1);
                           r->compatibility_flag = d.Bits8(1);
                           r->module_info_flag = d.Bits8(1);
                           r->text_info_flag = d.Bits8(1);
                           d.Skip(3);
                           r->component_size = d.Bits(32);
                           r->download_id = d.Bits(32);
                           r->time_out_value_DII = d.Bits(32);
                           r->leak_rate = d.Bits(22);
                           d.Skip(2);
                           r->component_tag = d.Bits(8);
                           ErrCode e = noError;
                           if (r->compatibility_flag == 1 && (e = ReadCompatibility(d, r)) != noError) return e;
                           if (r->module_info_flag == 1 && (e = ReadModules(d, r)) != noError) return e;
                           r->private_data_length = d.Byte();
                           if ((r->private_data = d.Copy(r->private_data_length)) == nullptr) {
                             return outOfCPUMemoryError;
                           }
                           if (r->text_info_flag == 1) {
                             // The language is taken as Japanese whatever the stream says.
                             d.Skip(24);
                             r->ISO_639_language_code[0] = 'j';
                             r->ISO_639_language_code[1] = 'p';
                             r->ISO_639_language_code[2] = 'n';
                             r->text_length = d.Byte();
                             if ((r->text_char = d.Copy(r->text_length)) == nullptr) return outOfCPUMemoryError;
                           }
                           return noError;
                         });
}

void PrintAribDownloadContentDescriptor(const AribDownloadContentDescriptor* record) {
  const auto& r = Head(record, "PrintAribDownloadContentDescriptor():bad parameter",
                       "  Download Content Descriptor(0x%02X)\n",
                       "   descriptor_length                  = %d = 0x%02X\n");
  std::printf("   reboot                             = %d = %01X\n", r.reboot, r.reboot);
  std::printf("   add_on                             = %d = %01X\n", r.add_on, r.add_on);
  std::printf("   compatibility_flag                 = %d = %01X\n", r.compatibility_flag, r.compatibility_flag);
  std::printf("   module_info_flag                   = %d = %01X\n", r.module_info_flag, r.module_info_flag);
  std::printf("   text_info_flag                     = %d = %01X\n", r.text_info_flag, r.text_info_flag);
  std::printf("   component_size                     = %d = 0x%08X\n", r.component_size, r.component_size);
  std::printf("   download_id                        = %d = 0x%08X\n", r.download_id, r.download_id);
  std::printf("   time_out_value_DII                 = %d = 0x%08X\n", r.time_out_value_DII, r.time_out_value_DII);
  std::printf("   leak_rate                          = %d = 0x%06X\n", r.leak_rate, r.leak_rate);
  std::printf("   component_tag                      = %d = 0x%06X\n", r.component_tag, r.component_tag);
  if (r.compatibility_flag == 1) {
    std::printf("   num_of_compatibility               = %d = 0x%04X\n", r.num_of_compatibility,
                r.num_of_compatibility);
    for (unsigned i = 0; i < r.num_of_compatibility && r.compatibility != nullptr; ++i) {
      const AribDownloadCompatibility& c = r.compatibility[i];
      std::printf("    descriptor_type[%d]               = %d = 0x%02X\n", i, c.descriptor_type, c.descriptor_type);
      std::printf("    specifier_type[%d]                = %d = 0x%02X\n", i, c.specifier_type, c.specifier_type);
      std::printf("    specifier_data[%d]                = %s\n", i, c.specifier_data);
      std::printf("    maker_id[%d]                      = %d = 0x%02X\n", i, c.maker_id, c.maker_id);
      std::printf("    model_id[%d]                      = %d = 0x%02X\n", i, c.model_id, c.model_id);
      std::printf("    group_id[%d]                      = %d = 0x%01X\n", i, c.group_id, c.group_id);
      std::printf("    version_id[%d]                    = %d = 0x%03X\n", i, c.version_id, c.version_id);
      std::printf("    num_of_sub_descriptor[%d]         = %d = 0x%02X\n", i, c.num_of_sub_descriptor,
                  c.num_of_sub_descriptor);
      for (unsigned k = 0; k < c.num_of_sub_descriptor; ++k) {
        const AribDownloadSubDescriptor& s = c.sub_descriptors[k];
        std::printf("    sub_descriptor_type[%d]         = %d = 0x%02X\n", i, s.sub_descriptor_type,
                    s.sub_descriptor_type);
        std::printf("    sub_descriptor_length[%d]       = %d = 0x%02X\n", i, s.sub_descriptor_length,
                    s.sub_descriptor_length);
        for (unsigned b = 0; b < s.sub_descriptor_length; ++b) {
          std::printf("    additionalInformation[%d]       =  0x%02x\n", i, s.additionalInformation[b]);
        }
      }
    }
  }
  if (r.module_info_flag == 1) {
    std::printf("   num_of_modules                      = %d = 0x%04X\n", r.num_of_modules, r.num_of_modules);
    for (unsigned m = 0; m < r.num_of_modules && r.modules != nullptr; ++m) {
      const AribDownloadModule& mod = r.modules[m];
      std::printf("   module_id[%d]                       = %d = 0x%04X\n", m, mod.module_id, mod.module_id);
      std::printf("   module_size[%d]                     = 0x%08X\n", m, mod.module_size);
      std::printf("   module_info_length[%d]              = 0x%02X\n", m, mod.module_info_length);
      for (unsigned b = 0; b < mod.module_info_length; ++b) {
        std::printf("   module_info_byte[%d]                = 0x%02x\n", m, mod.module_info_byte[b]);
      }
    }
  }
  std::printf("   private_data_length                 = 0x%02X\n", r.private_data_length);
  for (unsigned b = 0; b < r.private_data_length; ++b) {
    std::printf("   private_data                       = 0x%02x\n", r.private_data[b]);
  }
  if (r.text_info_flag == 1) {
    std::printf("   ISO_639_language_code               = %s\n", r.ISO_639_language_code);
    std::printf("   text_length  = 0x%02x\n", r.text_length);
    for (unsigned b = 0; b < r.text_length && r.text_char != nullptr; ++b) {
      std::printf("   text_char                           = 0x%02x\n", r.text_char[b]);
    }
  }
}

}  // extern "C"
