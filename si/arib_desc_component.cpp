// Component, stream identifier, hierarchical transmission, digital copy
// control and audio component descriptors.
#include <cstdio>

#include "arib_desc_parse.h"

namespace {

using arib_desc::Head;
using arib_desc::Desc;
using arib_desc::ParseDescriptor;

bool HasAps(std::uint8_t copyControlType) { return copyControlType == 1 || copyControlType == 3; }

}  // namespace

extern "C" {

ErrCode ParseAribComponentDescriptor(const std::uint8_t* descriptor, AribComponentDescriptor** record) {
  return ParseDescriptor("ParseAribComponentDescriptor", 0x50, descriptor, record,
                         [](Desc& d, AribComponentDescriptor* r) -> ErrCode {
                           r->stream_content = d.Byte() & 0x0F;
                           r->component_type = d.Byte();
                           r->component_tag = d.Byte();
                           d.Text(r->ISO_639_language_code, 3, 3);
                           if (d.length() > 6) d.Text(r->text_char, sizeof r->text_char, d.length() - 6u);
                           return noError;
                         });
}

ErrCode ParseAribStreamIdentifierDescriptor(const std::uint8_t* descriptor,
                                            AribStreamIdentifierDescriptor** record) {
  return ParseDescriptor("ParseAribStreamIdentifierDescriptor", 0x52, descriptor, record,
                         [](Desc& d, AribStreamIdentifierDescriptor* r) -> ErrCode {
                           r->component_tag = d.Byte();
                           return noError;
                         });
}

ErrCode ParseAribHierarchicalTransmissionDescriptor(const std::uint8_t* descriptor,
                                                    AribHierarchicalTransmissionDescriptor** record) {
  return ParseDescriptor("ParseAribHierarchicalTransmissionDescriptor", 0xC0, descriptor, record,
                         [](Desc& d, AribHierarchicalTransmissionDescriptor* r) -> ErrCode {
                           d.Skip(7);
                           r->quality_level = d.Bits8(1);
                           d.Skip(3);
                           r->reference_PID = d.Bits16(13);
                           return noError;
                         });
}

ErrCode ParseAribDigitalCopyControlDescriptor(const std::uint8_t* descriptor,
                                              AribDigitalCopyControlDescriptor** record) {
  return ParseDescriptor(
      "ParseAribDigitalCopyControlDescriptor", 0xC1, descriptor, record,
      [](Desc& d, AribDigitalCopyControlDescriptor* r) -> ErrCode {
        r->digital_recording_control_data = d.Bits8(2);
        r->maximum_bit_rate_flag = d.Bits8(1);
        r->component_control_flag = d.Bits8(1);
        r->copy_control_type = d.Bits8(2);
        std::uint8_t aps = d.Bits8(2);
        if (HasAps(r->copy_control_type)) r->APS_control_data = aps;
        if (r->maximum_bit_rate_flag) r->maximum_bit_rate = d.Byte();
        if (!r->component_control_flag) return noError;
        std::uint8_t controlLength = d.Byte();
        unsigned room = controlLength / 2u;
        if ((r->components = d.Array<AribDigitalCopyControlComponent>(room)) == nullptr) {
          return outOfCPUMemoryError;
        }
        // Whole 16-bit entries only, and no more than the array holds; a
        // maximum bit rate that runs past the loop reads as far as the body.
        std::int32_t left = 8 * controlLength;
        while (left >= 16 && r->numComponents < room) {
          AribDigitalCopyControlComponent& c = r->components[r->numComponents++];
          c.component_tag = d.Byte();
          c.digital_recording_control_data = d.Bits8(2);
          c.maximum_bit_rate_flag = d.Bits8(1);
          d.Skip(1);
          c.copy_control_type = d.Bits8(2);
          std::uint8_t componentAps = d.Bits8(2);
          if (HasAps(c.copy_control_type)) c.APS_control_data = componentAps;
          left -= 16;
          if (c.maximum_bit_rate_flag == 1) {
            c.maximum_bit_rate = d.Byte();
            left -= 8;
          }
        }
        return noError;
      });
}

ErrCode ParseAribAudioComponentDescriptor(const std::uint8_t* descriptor, AribAudioComponentDescriptor** record) {
  return ParseDescriptor("ParseAribAudioComponentDescriptor", 0xC4, descriptor, record,
                         [](Desc& d, AribAudioComponentDescriptor* r) -> ErrCode {
                           r->stream_content = d.Byte() & 0x0F;
                           if (r->stream_content != 2) return badFormatError;
                           r->component_type = d.Byte();
                           r->component_tag = d.Byte();
                           r->stream_type = d.Byte();
                           if (r->stream_type != 0x0F) return badFormatError;
                           r->simulcast_group_tag = d.Byte();
                           r->ES_multi_lingual_flag = d.Bits8(1);
                           r->main_component_flag = d.Bits8(1);
                           r->quality_indicator = d.Bits8(2);
                           r->sampling_rate = d.Bits8(3);
                           d.Skip(1);
                           d.Text(r->ISO_639_language_code, 3, 3);
                           int text = d.length() - 9;
                           if (r->ES_multi_lingual_flag == 1) {
                             d.Text(r->ISO_639_language_code_2, 3, 3);
                             text = d.length() - 12;
                           }
                           if (text > 0) d.Text(r->text_char, 33, static_cast<std::uint32_t>(text));
                           return noError;
                         });
}

void PrintAribComponentDescriptor(const AribComponentDescriptor* record) {
  const auto& r = Head(record, "PrintAribComponentDescriptor():bad parameter",
                       "  Component Descriptor(0x%02X)\n",
                       "   descriptor_length                  = %d = 0x%02X\n");
  std::printf("   stream_content                     = %d = 0x%02X\n", r.stream_content, r.stream_content);
  std::printf("   component_type                     = %d = 0x%02X\n", r.component_type, r.component_type);
  std::printf("   component_tag                      = %d = 0x%02X\n", r.component_tag, r.component_tag);
  std::printf("   ISO_639_language_code              = %s\n", r.ISO_639_language_code);
  // A text of 17 bytes fills the field without a NUL.
  std::printf("   text_char                          = %.*s\n", static_cast<int>(sizeof r.text_char), r.text_char);
}

void PrintAribStreamIdentifierDescriptor(const AribStreamIdentifierDescriptor* record) {
  const auto& r = Head(record, "PrintParseAribStreamIdentifierDescriptor():bad parameter",
                       "  Arib Stream Identifier Descriptor(0x%02X)\n",
                       "   descriptor_length                  = %d = 0x%02X\n");
  std::printf("   component_tag                      = %d = 0x%02X\n", r.component_tag, r.component_tag);
}

void PrintAribHierarchicalTransmissionDescriptor(const AribHierarchicalTransmissionDescriptor* record) {
  const auto& r = Head(record, "PrintParseAribHierarchicalTransmissionDescriptor():bad parameter",
                       "  Arib Hierarchical Transmission Descriptor(0x%02X)\n",
                       "   descriptor_length                  = %d = 0x%02X\n");
  std::printf("   quality_level                      = %d = 0x%02X\n", r.quality_level, r.quality_level);
  std::printf("   reference_PID                      = %d = 0x%04X\n", r.reference_PID, r.reference_PID);
}

void PrintAribDigitalCopyControlDescriptor(const AribDigitalCopyControlDescriptor* record) {
  const auto& r = Head(record, "PrintParseAribDigitalCopyControlDescriptor():bad parameter",
                       "  Arib Digital Copy Control Descriptor(0x%02X)\n",
                       "   descriptor_length                  = %d = 0x%02X\n");
  std::printf("   digital_recording_control_data     = %d = 0x%02X\n", r.digital_recording_control_data,
              r.digital_recording_control_data);
  std::printf("   maximum_bit_rate_flag              = %d = 0x%02X\n", r.maximum_bit_rate_flag,
              r.maximum_bit_rate_flag);
  std::printf("   component_control_flag             = %d = 0x%02X\n", r.component_control_flag,
              r.component_control_flag);
  std::printf("   copy_control_type                  = %d = 0x%02X\n", r.copy_control_type, r.copy_control_type);
  std::printf("   APS_control_data                   = %d = 0x%02X\n", r.APS_control_data, r.APS_control_data);
  std::printf("   maxmum_bit_rate                    = %d = 0x%02X\n", r.maximum_bit_rate, r.maximum_bit_rate);
  std::printf("   numComponents                      = %d = 0x%04X\n", r.numComponents, r.numComponents);
  if (!r.component_control_flag) return;
  for (unsigned i = 0; i < r.numComponents; ++i) {
    const AribDigitalCopyControlComponent& c = r.components[i];
    std::printf("   component_tag[%d]                  = %d  = 0x%02X\n", i, c.component_tag, c.component_tag);
    std::printf("   digital_recording__data[%d]        = %d = 0x%02X\n", i, c.digital_recording_control_data,
                c.digital_recording_control_data);
    std::printf("   maximum_bit_rate_flag[%d]          = %d = 0x%02X\n", i, c.maximum_bit_rate_flag,
                c.maximum_bit_rate_flag);
    std::printf("   copy_control_type[%d]              = %d = 0x%02X\n", i, c.copy_control_type,
                c.copy_control_type);
    if (HasAps(c.copy_control_type)) {
      std::printf("   APS_control_data[%d]               = %d = 0x%02X\n", i, c.APS_control_data,
                  c.APS_control_data);
    }
    if (c.maximum_bit_rate_flag == 1) {
      std::printf("   maxmum_bit_rate[%d]                = %d = 0x%02X\n", i, c.maximum_bit_rate,
                  c.maximum_bit_rate);
    }
  }
}

void PrintAribAudioComponentDescriptor(const AribAudioComponentDescriptor* record) {
  const auto& r = Head(record, "PrintAribAudioComponentDescriptor():bad parameter",
                       "  AudioComponent_descriptor_tag(0x%02X)\n",
                       "   descriptor_length                   = %d = 0x%02X\n");
  std::printf("   stream_content                      = 0x%02X\n", r.stream_content);
  std::printf("   component_type                      = 0x%02X\n", r.component_type);
  std::printf("   component_tag                       = 0x%02X\n", r.component_tag);
  std::printf("   stream_type                         = 0x%02X\n", r.stream_type);
  std::printf("   simulcast_group_tag                 = 0x%02X\n", r.simulcast_group_tag);
  std::printf("   ES_multi_lingual_flag               = %d\n", r.ES_multi_lingual_flag);
  std::printf("   main_component_flag                 = %d\n", r.main_component_flag);
  std::printf("   quality_indicator                   = 0x%02X\n", r.quality_indicator);
  std::printf("   sampling_rate                       = 0x%02X\n", r.sampling_rate);
  std::printf("   ISO_639_language_code               = %s\n", r.ISO_639_language_code);
  if (r.ES_multi_lingual_flag == 1) {
    std::printf("   ISO_639_language_code_2             = %s\n", r.ISO_639_language_code_2);
  }
  std::printf("   text_char                           = %s\n", r.text_char);
}

}  // extern "C"
