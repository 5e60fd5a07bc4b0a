// Hyperlink descriptor: one selector reader per link destination type.
#include <cstdio>

#include "arib_desc_parse.h"
#include "halyard/bytereader.h"

namespace {

using arib_desc::Head;
using arib_desc::Desc;
using arib_desc::ParseDescriptor;

// Checks selector_length, allocates the sub-record in the chain and fills it
// from the bytes after selector_length.
template <typename T, typename Fill>
ErrCode SetLink(const std::uint8_t* selector, T** info, memChain* chain, std::uint8_t selectorLength, Fill fill) {
  if (selector[0] != selectorLength) return badFormatError;
  auto* sub = static_cast<T*>(memChainAlloc(chain, sizeof(T)));
  if (sub == nullptr) return outOfCPUMemoryError;
  halyard::ByteReader f(selector + 1, selectorLength);
  fill(f, sub);
  *info = sub;
  return noError;
}

template <typename T>
void ReadService(halyard::ByteReader& f, T* s) {
  s->original_network_id = f.be16();
  s->transport_stream_id = f.be16();
  s->service_id = f.be16();
}

}  // namespace

extern "C" {

ErrCode SetLinkServiceInfo(const std::uint8_t* selector, LinkServiceInfo** info, memChain* chain) {
  return SetLink(selector, info, chain, 6, [](halyard::ByteReader& f, LinkServiceInfo* s) { ReadService(f, s); });
}

ErrCode SetLinkEventInfo(const std::uint8_t* selector, LinkEventInfo** info, memChain* chain) {
  return SetLink(selector, info, chain, 8, [](halyard::ByteReader& f, LinkEventInfo* s) {
    ReadService(f, s);
    s->event_id = f.be16();
  });
}

ErrCode SetLinkModuleInfo(const std::uint8_t* selector, LinkModuleInfo** info, memChain* chain) {
  return SetLink(selector, info, chain, 11, [](halyard::ByteReader& f, LinkModuleInfo* s) {
    ReadService(f, s);
    s->event_id = f.be16();
    s->component_tag = f.u8();
    s->moduleId = f.be16();
  });
}

ErrCode SetLinkContentInfo(const std::uint8_t* selector, LinkContentInfo** info, memChain* chain) {
  return SetLink(selector, info, chain, 10, [](halyard::ByteReader& f, LinkContentInfo* s) {
    ReadService(f, s);
    s->content_id = f.be32();
  });
}

ErrCode SetLinkContentModuleInfo(const std::uint8_t* selector, LinkContentModuleInfo** info, memChain* chain) {
  return SetLink(selector, info, chain, 13, [](halyard::ByteReader& f, LinkContentModuleInfo* s) {
    ReadService(f, s);
    s->content_id = f.be32();
    s->component_tag = f.u8();
    s->moduleId = f.be16();
  });
}

ErrCode SetLinkErtNodeInfo(const std::uint8_t* selector, LinkErtNodeInfo** info, memChain* chain) {
  return SetLink(selector, info, chain, 6, [](halyard::ByteReader& f, LinkErtNodeInfo* s) {
    s->information_provider_id = f.be16();
    s->event_relation_id = f.be16();
    s->node_id = f.be16();
  });
}

ErrCode ParseAribHyperLinkDescriptor(const std::uint8_t* descriptor, AribHyperLinkDescriptor** record) {
  return ParseDescriptor("ParseAribHyperLinkDescriptor", 0xC5,
                         descriptor, record, [](Desc& d, AribHyperLinkDescriptor* r) -> ErrCode {
                           r->hyper_linkage_type = d.At(0);
                           r->link_destination_type = d.At(1);
                           // The copy is zero-padded: a selector past the body reads 0.
                           const std::uint8_t* selector = d.body() + 2;
                           memChain* chain = d.chain();
                           switch (r->link_destination_type) {
                             case 1: return SetLinkServiceInfo(selector, &r->link_service_info, chain);
                             case 2: return SetLinkEventInfo(selector, &r->link_event_info, chain);
                             case 3: return SetLinkModuleInfo(selector, &r->link_module_info, chain);
                             case 4: return SetLinkContentInfo(selector, &r->link_content_info, chain);
                             case 5:
                               return SetLinkContentModuleInfo(selector, &r->link_content_module_info, chain);
                             case 6: return SetLinkErtNodeInfo(selector, &r->link_ert_node_info, chain);
                             default: return badFormatError;
                           }
                         });
}

void PrintAribHyperLinkDescriptor(const AribHyperLinkDescriptor* record) {
  const auto& r = Head(record, "PrintAribHyperLinkDescriptor():bad parameter",
                       "  HyperLink descriptor(0x%02X)\n",
                       "   descriptor_length                   = %d = 0x%02X\n");
  std::printf("   hyper_linkage_type                  = 0x%02X\n", r.hyper_linkage_type);
  std::printf("   link_destination_type               = 0x%02X\n", r.link_destination_type);
  auto service = [](const auto* s) {
    std::printf("   original_network_id                 = (0x%04X)\n", s->original_network_id);
    std::printf("   transport_stream_id                 = (0x%04X)\n", s->transport_stream_id);
    std::printf("   service_id                          = (0x%04X)\n", s->service_id);
  };
  auto event = [](std::uint16_t id) { std::printf("   event_id                            = (0x%04X)\n", id); };
  auto module = [](const auto* s) {
    std::printf("   component_tag                       = (0x%02X)\n", s->component_tag);
    std::printf("   moduleId                            = (0x%04X)\n", s->moduleId);
  };
  auto content = [](std::uint32_t id) {
    std::printf("   content_id                          = (0x%04X%04X)\n", id >> 16, id & 0xFFFF);
  };
  if (r.link_destination_type == 1 && r.link_service_info != nullptr) {
    service(r.link_service_info);
  } else if (r.link_destination_type == 2 && r.link_event_info != nullptr) {
    service(r.link_event_info);
    event(r.link_event_info->event_id);
  } else if (r.link_destination_type == 3 && r.link_module_info != nullptr) {
    service(r.link_module_info);
    event(r.link_module_info->event_id);
    module(r.link_module_info);
  } else if (r.link_destination_type == 4 && r.link_content_info != nullptr) {
    service(r.link_content_info);
    content(r.link_content_info->content_id);
  } else if (r.link_destination_type == 5 && r.link_content_module_info != nullptr) {
    service(r.link_content_module_info);
    content(r.link_content_module_info->content_id);
    module(r.link_content_module_info);
  } else if (r.link_destination_type == 6 && r.link_ert_node_info != nullptr) {
    const LinkErtNodeInfo* e = r.link_ert_node_info;
    std::printf("   information_provider_d              = (0x%04X)\n", e->information_provider_id);
    std::printf("   event_relation_id                   = (0x%04X)\n", e->event_relation_id);
    std::printf("   node_id                             = (0x%04X)\n", e->node_id);
  }
}

}  // extern "C"
