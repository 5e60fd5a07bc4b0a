// Target area, data contents (with its BXML and caption selector readers),
// video decode control, data component and partial transport stream
// descriptors.
#include <cstdio>

#include "arib_desc_parse.h"
#include "bitbuffer.h"

namespace {

using arib_desc::Head;
using arib_desc::Desc;
using arib_desc::Fmt;
using arib_desc::ParseDescriptor;

// A bit reader of a selector reader's own; reads past the selector give 0.
class Selector {
 public:
  Selector() = default;
  Selector(const Selector&) = delete;
  Selector& operator=(const Selector&) = delete;
  ~Selector() {
    if (b_ != nullptr) bitBufferDestroy(b_);
  }
  ErrCode Open(const std::uint8_t* bytes, std::uint8_t length) {
    ErrCode r = bitBufferCreate(&b_, bytes, length);
    if (r != noError) b_ = nullptr;
    return r;
  }
  // The reader warns at the first read past the selector; later ones are 0.
  std::uint32_t Bits(std::uint8_t n) { return bitBufferCheckError(b_) != 0 ? 0 : bitBufferGetBits(b_, n); }
  std::uint8_t U8(std::uint8_t n) { return static_cast<std::uint8_t>(Bits(n)); }
  std::uint16_t U16(std::uint8_t n) { return static_cast<std::uint16_t>(Bits(n)); }
  void Skip(std::uint16_t n) { bitBufferSkipBits(b_, n); }
  void Code(char* to) {
    for (int i = 0; i < 3; ++i) to[i] = static_cast<char>(Bits(8));
  }

 private:
  bitBuffer* b_ = nullptr;
};

template <typename T>
T* ChainArray(memChain* chain, std::uint32_t count) {
  return static_cast<T*>(memChainAlloc(chain, count * static_cast<std::uint32_t>(sizeof(T))));
}

ErrCode ReadCarousels(Selector& s, memChain* chain, AribBxmlInfo& e) {
  auto* info = ChainArray<AribCarouselInfo>(chain, 1);
  if (info == nullptr) return outOfCPUMemoryError;
  e.carousel_Info = info;
  info->num_of_carousels = s.U8(8);
  if ((info->carousels = ChainArray<AribCarousel>(chain, info->num_of_carousels)) == nullptr) {
    return outOfCPUMemoryError;
  }
  for (unsigned i = 0; i < info->num_of_carousels; ++i) {
    AribCarousel& c = info->carousels[i];
    c.component_tag = s.U8(8);
    c.event_sect_flag = s.U8(1);
    s.Skip(3);
    c.comp_size_flag = s.U8(1);
    c.def_tran_flag = s.U8(1);
    c.def_DII_flag = s.U8(1);
    c.def_leak_flag = s.U8(1);
    if (c.comp_size_flag == 1) c.comp_size = s.Bits(32);
    if (c.def_tran_flag == 1) c.trans_id = s.Bits(32);
    if (c.def_DII_flag == 1) c.timeout_DII = s.Bits(32);
    if (c.def_leak_flag == 1) {
      c.leak_rate = s.Bits(22);
      s.Skip(2);
    }
  }
  e.ondem_flag = s.U8(1);
  e.file_storable_flag = s.U8(1);
  s.Skip(6);
  return noError;
}

}  // namespace

extern "C" {

std::uint8_t CountBxmlInfo(const std::uint8_t* selector, std::uint8_t length) {
  // Bytes past the selector read as 0, so an entry that runs over its end
  // reads nothing beyond it.
  auto at = [&](std::uint32_t i) -> std::uint32_t { return i < length ? selector[i] : 0; };
  std::uint8_t count = 0;
  std::uint32_t pos = 0;
  while (pos < length) {
    std::uint32_t format = at(pos) >> 6;
    std::uint32_t flags = at(pos + 1);
    pos += 5;
    if (flags & 0x10) pos += 6;
    if ((flags & 0x40) == 0) {
      pos += 4;
      if (flags & 0x80) pos += 4;
    }
    if (format == 0) {
      std::uint32_t carousels = at(pos++);
      for (std::uint32_t i = 0; i < carousels; ++i) {
        std::uint32_t f = at(pos + 1);
        pos += 2;
        if (f & 0x08) pos += 4;
        if (f & 0x04) pos += 4;
        if (f & 0x02) pos += 4;
        if (f & 0x01) pos += 3;
      }
      pos += 1;
    }
    ++count;
  }
  return count;
}

ErrCode ParseAribBxmlInfo(memChain* chain, const std::uint8_t* selector, AribBxmlInfo** entries, std::uint8_t count,
                          std::uint8_t length) {
  auto* all = ChainArray<AribBxmlInfo>(chain, count);
  if (all == nullptr) return outOfCPUMemoryError;
  Selector s;
  ErrCode r = s.Open(selector, length);
  if (r != noError) return r;
  for (unsigned i = 0; i < count; ++i) {
    AribBxmlInfo& e = all[i];
    e.transmission_format = s.U8(2);
    s.Skip(1);
    e.auto_start_flag = s.U8(1);
    e.document_resolution = s.U8(4);
    e.use_xml = s.U8(1);
    e.def_version_flag = s.U8(1);
    e.independent_flag = s.U8(1);
    e.content_id_flag = s.U8(1);
    e.assoc_conts_flag = s.U8(1);
    s.Skip(1);
    e.style_for_tv_flag = s.U8(1);
    e.update_flag = s.U8(1);
    s.Code(e.ISO_639_lang_code);
    if (e.content_id_flag == 1) {
      e.content_id = s.Bits(32);
      e.content_version = s.U16(16);
    }
    if (e.def_version_flag == 0) {
      e.bml_major_version = s.U16(16);
      e.bml_minor_version = s.U16(16);
      if (e.use_xml == 1) {
        e.bxml_major_version = s.U16(16);
        e.bxml_minor_version = s.U16(16);
      }
    }
    if (e.transmission_format == 0 && (r = ReadCarousels(s, chain, e)) != noError) return r;
  }
  *entries = all;
  return noError;
}

ErrCode ParseAribCaptionInfo(memChain* chain, const std::uint8_t* selector, AribCaptionInfo** entries,
                             std::uint8_t count, std::uint8_t length) {
  auto* all = ChainArray<AribCaptionInfo>(chain, count);
  if (all == nullptr) return outOfCPUMemoryError;
  Selector s;
  ErrCode r = s.Open(selector, length);
  if (r != noError) return r;
  for (unsigned i = 0; i < count; ++i) {
    AribCaptionInfo& e = all[i];
    e.num_languages = s.U8(8);
    if ((e.languages = ChainArray<AribCaptionLanguage>(chain, e.num_languages)) == nullptr) {
      return outOfCPUMemoryError;
    }
    for (unsigned k = 0; k < e.num_languages; ++k) {
      AribCaptionLanguage& l = e.languages[k];
      l.language_tag = s.U8(3);
      s.Skip(1);
      l.DMF = s.U8(4);
      s.Code(l.ISO__lang_code);
    }
  }
  *entries = all;
  return noError;
}

ErrCode ParseAribTargetAreaDescriptor(const std::uint8_t* descriptor, AribTargetAreaDescriptor** record) {
  return ParseDescriptor("ParseAribTargetAreaDescriptor", 0xC6, descriptor, record,
                         [](Desc& d, AribTargetAreaDescriptor* r) -> ErrCode {
                           r->region_spec_type = d.Byte();
                           if (r->region_spec_type != 1) return noError;
                           // The bitmap's 7 bytes; a longer body's further bytes are not read.
                           r->bs_prefecture_spec = d.Copy(7);
                           return r->bs_prefecture_spec != nullptr ? noError : outOfCPUMemoryError;
                         });
}

ErrCode ParseAribDataContentsDescriptor(const std::uint8_t* descriptor, AribDataContentsDescriptor** record) {
  return ParseDescriptor(
      "ParseAribDataContentsDescriptor", 0xC7, descriptor, record,
      [](Desc& d, AribDataContentsDescriptor* r) -> ErrCode {
        r->data_component_id = d.Bits16(16);
        if (r->data_component_id != 7 && r->data_component_id != 8) return badFormatError;
        r->entry_component = d.Byte();
        std::uint8_t length = d.Byte();
        // The padded copy holds the whole selector, zeros past the body.
        const std::uint8_t* selector = d.body() + 4;
        ErrCode e;
        if (r->data_component_id == 7) {
          r->num_bxml_info = CountBxmlInfo(selector, length);
          e = ParseAribBxmlInfo(d.chain(), selector, &r->bxml_info, r->num_bxml_info, length);
        } else {
          r->num_caption_info = static_cast<std::uint8_t>(length / (4u * selector[0] + 1));
          e = ParseAribCaptionInfo(d.chain(), selector, &r->caption_info, r->num_caption_info, length);
        }
        if (e != noError) return e;
        d.Skip(8u * length);
        r->num_of_component_ref = d.Byte();
        if ((r->component_ref = d.Copy(r->num_of_component_ref)) == nullptr) return outOfCPUMemoryError;
        d.Text(r->ISO_639_language_code, 3, 3);
        r->text_length = d.Byte();
        r->text_char = reinterpret_cast<char*>(d.Copy(r->text_length, 1));
        return r->text_char != nullptr ? noError : outOfCPUMemoryError;
      });
}

ErrCode ParseAribVideoDecodeControlDescriptor(const std::uint8_t* descriptor,
                                              AribVideoDecodeControlDescriptor** record) {
  return ParseDescriptor("ParseAribVideoDecodeControlDescriptor", 0xC8, descriptor, record,
                         [](Desc& d, AribVideoDecodeControlDescriptor* r) -> ErrCode {
                           r->still_picture_flag = d.Bits8(1);
                           r->sequence_end_code_flag = d.Bits8(1);
                           r->video_encode_format = d.Bits8(4);
                           d.Skip(2);
                           return noError;
                         });
}

namespace {

// One entry of a data component descriptor's BXML loop; returns its bits.
std::int32_t ReadAdditionalBxml(Desc& d, AribAdditionalBxmlInfo& e) {
  auto bit = [&](std::uint8_t n) { return static_cast<std::uint8_t>(d.Bits(n)); };
  std::int32_t bits = 0;
  e.transmission_format = bit(2);
  e.entry_point_flag = bit(1);
  if (e.entry_point_flag == 1) {
    e.auto_start_flag = bit(1);
    e.document_resolution = bit(4);
    e.use_xml = bit(1);
    e.default_version_flag = bit(1);
    e.independent_flag = bit(1);
    e.style_for_tv_flag = bit(1);
    d.Skip(4);
    bits += 16;
    if (e.default_version_flag == 0) {
      e.bml_major_version = d.Bits16(16);
      e.bml_minor_version = d.Bits16(16);
      bits += 32;
      if (e.use_xml == 1) {
        e.bxml_major_version = d.Bits16(16);
        e.bxml_minor_version = d.Bits16(16);
        bits += 32;
      }
    }
  } else {
    d.Skip(5);
    bits += 8;
  }
  return bits;
}

}  // namespace

ErrCode ParseAribDataComponentDescriptor(const std::uint8_t* descriptor, AribDataComponentDescriptor** record) {
  return ParseDescriptor(
      "ParseAribDataComponentDescriptor", 0xFD, descriptor, record,
      [](Desc& d, AribDataComponentDescriptor* r) -> ErrCode {
        r->data_component_id = static_cast<std::uint8_t>(d.Bits(16) & 0xFF);
        if (r->data_component_id == 8) {
          r->num_additional_caption = static_cast<std::uint8_t>(d.length() - 2);
          r->additional_caption = d.Array<AribAdditionalCaptionInfo>(r->num_additional_caption);
          if (r->additional_caption == nullptr) return outOfCPUMemoryError;
          for (unsigned i = 0; i < r->num_additional_caption; ++i) {
            AribAdditionalCaptionInfo& c = r->additional_caption[i];
            c.DMF = d.Bits8(4);
            d.Skip(2);
            c.timing = d.Bits8(2);
          }
        } else if (r->data_component_id == 7 && d.length() > 2) {
          // Every entry takes at least 8 bits: room for one per byte.
          std::uint32_t room = d.length() - 2u;
          r->additional_bxml_info = d.Array<AribAdditionalBxmlInfo>(room);
          if (r->additional_bxml_info == nullptr) return outOfCPUMemoryError;
          std::int32_t left = static_cast<std::int32_t>(room * 8);
          while (left > 0 && r->num_additional_bxml_info < room) {
            AribAdditionalBxmlInfo& e = r->additional_bxml_info[r->num_additional_bxml_info++];
            left -= ReadAdditionalBxml(d, e);
            if (e.transmission_format == 0) {
              if ((e.carousel_info = d.Array<AribAdditionalCarouselInfo>(1)) == nullptr) {
                return outOfCPUMemoryError;
              }
              e.carousel_info->data_event_id = d.Bits8(4);
              e.carousel_info->event_section_flag = d.Bits8(1);
              d.Skip(3);
              e.ondemand_retrieval_flag = d.Bits8(1);
              e.file_storable_flag = d.Bits8(1);
              d.Skip(6);
              left -= 16;
            }
          }
        }
        return noError;
      });
}

ErrCode ParseAribPartialTransportStreamDescriptor(const std::uint8_t* descriptor,
                                                  AribPartialTransportStreamDescriptor** record) {
  return ParseDescriptor("ParseAribPartialTransportStreamDescriptor", 0x63, descriptor, record,
                         [](Desc& d, AribPartialTransportStreamDescriptor* r) -> ErrCode {
                           d.Skip(2);
                           r->peak_rate = d.Bits(22);
                           d.Skip(2);
                           r->Minimum_overall_smoothing_rate = d.Bits(22);
                           d.Skip(2);
                           r->Maximum_overall_smoothing_buffer = d.Bits16(14);
                           return noError;
                         });
}

void PrintAribTargetAreaDescriptor(const AribTargetAreaDescriptor* record) {
  const auto& r = Head(record, "PrintParseAribTargetAreaDescriptor():bad parameter",
                       "  Arib Target Area Descriptor(0x%02X)\n",
                       "   descriptor_length                  = %d = 0x%02X\n");
  std::printf("   region_spec_type                   = %d = 0x%02X\n", r.region_spec_type, r.region_spec_type);
  if (r.region_spec_type != 1 || r.bs_prefecture_spec == nullptr) return;
  for (unsigned i = 0; i < 7; ++i) {
    std::printf("   bs_prefecture_spec[%d]             = %d = 0x%02X\n", i, r.bs_prefecture_spec[i],
                r.bs_prefecture_spec[i]);
  }
}

namespace {

// "    .name<blanks>= " lines of the BXML entries: `indent` blanks and a dot,
// the "=" in column 38.
void Dot(unsigned indent, const char* name, const char* value, unsigned v) {
  std::string head(indent, ' ');
  head += '.';
  head += name;
  std::printf(Fmt(head.c_str(), 38, value).c_str(), v);
}

void PrintCaptionInfo(const AribDataContentsDescriptor& r) {
  std::printf("   num_caption_info                   = 0x%02X = %d\n", r.num_caption_info, r.num_caption_info);
  for (unsigned i = 0; i < r.num_caption_info && r.caption_info != nullptr; ++i) {
    const AribCaptionInfo& c = r.caption_info[i];
    std::printf("   [arib_caption_info%d]\n", i);
    std::printf("    .num_languages                    = %d\n", c.num_languages);
    for (unsigned k = 0; k < c.num_languages; ++k) {
      const AribCaptionLanguage& l = c.languages[k];
      std::printf("    .[language%d]\n", k);
      std::printf("      .language_tag                   = (0x%02X)\n", l.language_tag);
      std::printf("      .DMF                            = (0x%02X)\n", l.DMF);
      std::printf("      .ISO__lang_code                 = %s\n", l.ISO__lang_code);
    }
  }
}

void PrintCarousels(unsigned index, const AribCarouselInfo& info) {
  std::printf("    .[carousel_Info[%d]]\n", index);
  Dot(6, "num_of_carousels", "%d\n", info.num_of_carousels);
  for (unsigned k = 0; k < info.num_of_carousels; ++k) {
    const AribCarousel& c = info.carousels[k];
    std::printf("       .[carousel%d]\n", k);
    Dot(9, "component_tag", "(0x%02X)\n", c.component_tag);
    Dot(9, "event_sect_flag", "%d\n", c.event_sect_flag);
    Dot(9, "comp_size_flag", "%d\n", c.comp_size_flag);
    Dot(9, "def_tran_flag", "%d\n", c.def_tran_flag);
    Dot(9, "def_DII_flag", "%d\n", c.def_DII_flag);
    Dot(9, "def_leak_flag", "%d\n", c.def_leak_flag);
    if (c.comp_size_flag == 1) Dot(9, "comp_size", "(0x%02X)\n", c.comp_size);
    if (c.def_tran_flag == 1) Dot(9, "trans_id", "(0x%02X)\n", c.trans_id);
    if (c.def_DII_flag == 1) Dot(9, "timeout_DII", "(0x%02X)\n", c.timeout_DII);
    if (c.def_leak_flag == 1) Dot(9, "leak_rate", "(0x%02X)\n", c.leak_rate);
  }
}

void PrintBxmlInfo(const AribDataContentsDescriptor& r) {
  std::printf("   num_bxml_info                      = (0x%02X)\n", r.num_bxml_info);
  for (unsigned i = 0; i < r.num_bxml_info && r.bxml_info != nullptr; ++i) {
    const AribBxmlInfo& e = r.bxml_info[i];
    std::printf("   [arib_bxml_info%d]\n", i);
    Dot(4, "transmission_format", "0x%02X\n", e.transmission_format);
    Dot(4, "auto_start_flag", "%d\n", e.auto_start_flag);
    Dot(4, "document_resolution", "0x%02X\n", e.document_resolution);
    Dot(4, "use_xml", "0x%02X\n", e.use_xml);
    Dot(4, "def_version_flag", "%d\n", e.def_version_flag);
    Dot(4, "independent_flag", "%d\n", e.independent_flag);
    Dot(4, "content_id_flag", "%d\n", e.content_id_flag);
    Dot(4, "assoc_conts_flag", "%d\n", e.assoc_conts_flag);
    Dot(4, "style_for_tv_flag", "%d\n", e.style_for_tv_flag);
    Dot(4, "update_flag", "%d\n", e.update_flag);
    std::printf("    .ISO_639_lang_code                = %s\n", e.ISO_639_lang_code);
    if (e.content_id_flag == 1) {
      Dot(4, "content_id", "0x%02X\n", e.content_id);
      Dot(4, "content_version", "0x%02X\n", e.content_version);
    }
    if (e.def_version_flag == 0) {
      Dot(4, "bml_major_version", "0x%02X\n", e.bml_major_version);
      Dot(4, "bml_minor_version", "0x%02X\n", e.bml_minor_version);
      if (e.use_xml == 1) {
        Dot(4, "bxml_major_version", "0x%02X\n", e.bxml_major_version);
        Dot(4, "bxml_minor_version", "0x%02X\n", e.bxml_minor_version);
      }
    }
    if (e.transmission_format == 0 && e.carousel_Info != nullptr) {
      PrintCarousels(i, *e.carousel_Info);
      Dot(4, "ondem_flag", "%d\n", e.ondem_flag);
      Dot(4, "file_storable_flag", "%d\n", e.file_storable_flag);
    }
  }
}

}  // namespace

void PrintAribDataContentsDescriptor(const AribDataContentsDescriptor* record) {
  const auto& r = Head(record, "PrintAribDataContentsDescriptor():bad parameter",
                       "  Data_Contents_descriptor(0x%02X)\n",
                       "   descriptor_length                  = %d = 0x%02X\n");
  std::printf("   data_component_id                  = 0x%02X\n", r.data_component_id);
  std::printf("   entry_component                    = 0x%02X\n", r.entry_component);
  if (r.data_component_id == 8) PrintCaptionInfo(r);
  if (r.data_component_id == 7) PrintBxmlInfo(r);
  std::printf("   num_of_component_ref               = 0x%02X = %d\n", r.num_of_component_ref,
              r.num_of_component_ref);
  for (unsigned i = 0; i < r.num_of_component_ref; ++i) {
    std::printf("   component_ref[%d]                  = (0x%02X)\n", i, r.component_ref[i]);
  }
  std::printf("   ISO_639_language_code  = %s\n", r.ISO_639_language_code);
  std::printf("   text_length                        = 0x%02X = %d\n", r.text_length, r.text_length);
  std::printf("   text_char                          = %s\n", r.text_char != nullptr ? r.text_char : "");
}

void PrintAribVideoDecodeControlDescriptor(const AribVideoDecodeControlDescriptor* record) {
  const auto& r = Head(record, "PrintParseAribVideoDecodeControlDescriptor():bad parameter",
                       "  Arib Video Decode Control Descriptor(0x%02X)\n",
                       "   descriptor_length                  = %d = 0x%02X\n");
  std::printf("   still_picture_flag                 = %d = 0x%02X\n", r.still_picture_flag, r.still_picture_flag);
  std::printf("   sequence_end_code_flag             = %d = 0x%02X\n", r.sequence_end_code_flag,
              r.sequence_end_code_flag);
  std::printf("   video_encode_format                = %d = 0x%02X\n", r.video_encode_format,
              r.video_encode_format);
}

namespace {

// "   name[%d]<blanks>= <value>" with the "=" in column 38.
void Indexed(const char* name, const char* value, unsigned i, unsigned v) {
  std::string head = std::string("   ") + name + "[%d]";
  std::printf(Fmt(head.c_str(), 38, value).c_str(), i, v, v);
}

void PrintAdditionalBxml(unsigned i, const AribAdditionalBxmlInfo& e) {
  Indexed("transmission_format", "%d = 0x%02X\n", i, e.transmission_format);
  Indexed("entry_point_flag", "%d = 0x%02X\n", i, e.entry_point_flag);
  if (e.entry_point_flag == 1) {
    Indexed("auto_start_flag", "%d = 0x%02X\n", i, e.auto_start_flag);
    Indexed("document_resolution", "%d = 0x%02X\n", i, e.document_resolution);
    Indexed("use_xml", "%d = 0x%02X\n", i, e.use_xml);
    Indexed("default_version_flag", "%d = 0x%02X\n", i, e.default_version_flag);
    Indexed("independent_flag", "%d = 0x%02X\n", i, e.independent_flag);
    Indexed("style_for_tv_flag", "%d = 0x%02X\n", i, e.style_for_tv_flag);
    if (e.default_version_flag == 0) {
      Indexed("bml_major_version", "%d = 0x%04X\n", i, e.bml_major_version);
      Indexed("bml_minor_version", "%d     = 0x%04X\n", i, e.bml_minor_version);
      if (e.use_xml == 1) {
        Indexed("bxml_major_version", "%d = 0x%04X\n", i, e.bxml_major_version);
        Indexed("bxml_minor_version", "%d = 0x%04X\n", i, e.bxml_minor_version);
      }
    }
  }
  if (e.transmission_format == 0) {
    const AribAdditionalCarouselInfo none{};
    const AribAdditionalCarouselInfo& c = e.carousel_info != nullptr ? *e.carousel_info : none;
    Indexed("data_event_id", "%d = 0x%02X\n", i, c.data_event_id);
    Indexed("event_section_flag", "%d = 0x%02X\n", i, c.event_section_flag);
    Indexed("ondemand_retrieval_flag", "%d = 0x%02X\n", i, e.ondemand_retrieval_flag);
    Indexed("file_storable_flag", "%d = 0x%02X\n", i, e.file_storable_flag);
  }
}

}  // namespace

void PrintAribDataComponentDescriptor(const AribDataComponentDescriptor* record) {
  const auto& r = Head(record, "PrintAribDataComponentDescriptor():bad parameter",
                       "  Arib Data Component Descriptor(0x%02X)\n",
                       "   descriptor_length                  = %d = 0x%02X\n");
  std::printf("   data_component_id                  = %d = 0x%02X\n", r.data_component_id, r.data_component_id);
  if (r.data_component_id == 8) {
    std::printf("   num_additional_caption             = %d = 0x%02X\n", r.num_additional_caption,
                r.num_additional_caption);
    for (unsigned i = 0; i < r.num_additional_caption && r.additional_caption != nullptr; ++i) {
      Indexed("DMF", "%d = 0x%02X\n", i, r.additional_caption[i].DMF);
      Indexed("timing", "%d = 0x%02X\n", i, r.additional_caption[i].timing);
    }
  } else if (r.data_component_id == 7) {
    std::printf("   num_additional_bxml_info           = %d = 0x%02X\n", r.num_additional_bxml_info,
                r.num_additional_bxml_info);
    for (unsigned i = 0; i < r.num_additional_bxml_info && r.additional_bxml_info != nullptr; ++i) {
      PrintAdditionalBxml(i, r.additional_bxml_info[i]);
    }
  }
}

void PrintAribPartialTransportStreamDescriptor(const AribPartialTransportStreamDescriptor* record) {
  const auto& r = Head(record, "PrintAribPartialTransportStreamDescriptor():bad parameter",
                       "  Partial Transport Stream Descriptor(0x%02X)\n",
                       "   descriptor_length                  = %d = 0x%02X\n");
  std::printf("   peak_rate                          = %d = 0x%06X\n", r.peak_rate, r.peak_rate);
  std::printf("   Minimum_overall_smoothing_rate     = %d = 0x%06X\n", r.Minimum_overall_smoothing_rate,
              r.Minimum_overall_smoothing_rate);
  std::printf("   Maximum_overall_smoothing_buffer   = %d = 0x%04X\n", r.Maximum_overall_smoothing_buffer,
              r.Maximum_overall_smoothing_buffer);
}

}  // extern "C"
