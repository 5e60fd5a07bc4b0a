// The ARIB descriptor framework: loop counting, the named dump, dispatch by
// tag with unknown descriptors kept raw, and the descriptor parsers' frame.
#include "arib_descriptor_parse.h"

#include <cstdio>
#include <cstring>

#include "mpeg_si.h"

namespace arib {

namespace {

struct NamedTag {
  std::uint8_t tag;
  const char* name;
};

constexpr NamedTag kDescriptorNames[] = {
    {0x09, "Conditional Access Descriptor"},
    {0x40, "Network Name Descriptor"},
    {0x41, "Service List Descriptor"},
    {0x42, "Stuffing Descriptor"},
    {0x43, "Satellite Delivery System Descriptor"},
    {0x48, "Service Descriptor"},
    {0x4D, "Short Event Descriptor"},
    {0x4E, "Extended Event Descriptor"},
    {0x50, "Component Descriptor"},
    {0x52, "Stream Identifier Descriptor"},
    {0x54, "Content Descriptor"},
    {0x55, "Parental Rating Descriptor"},
    {0x58, "Local Time Offset Descriptor"},
    {0x63, "Partial Transport Stream Descriptor"},
    {0xC0, "Hierarchical Transmission Descriptor"},
    {0xC1, "Digital Copy Control Descriptor"},
    {0xC2, "Network Identification Descriptor"},
    {0xC3, "Partial Transport Stream Time Descriptor"},
    {0xC4, "Audio Component Descriptor"},
    {0xC5, "Hyperlink Descriptor"},
    {0xC6, "Target Area Descriptor"},
    {0xC7, "Data Content Descriptor"},
    {0xC8, "Video Decode Control Descriptor"},
    {0xC9, "Download Content Descriptor"},
    {0xCA, "CA EMM Ts Descriptor"},
    {0xCB, "CA Contract Info Descriptor"},
    {0xCC, "CA Service Descriptor"},
    {0xD5, "Series Descriptor"},
    {0xD6, "Event Group Descriptor"},
    {0xD7, "SI Parameter Descriptor"},
    {0xD8, "Broadcaster Name Descriptor"},
    {0xD9, "Component Group Descriptor"},
    {0xFC, "Emergency Information Descriptor"},
    {0xFD, "Data Component Descriptor"},
    {0xFE, "System Management Descriptor"},
};

constexpr const char* kPath = "si/ARIB/Descriptor";

// The raw record of a descriptor without a parser.
ErrCode ParseRaw(const std::uint8_t* descriptor, void** out) {
  return ParseDescriptorRecord<AribUnknownDescriptor>(
      "ParseAribUnknownDescriptor", descriptor[0], descriptor, reinterpret_cast<AribUnknownDescriptor**>(out),
      [](atsc::Parse& p, AribUnknownDescriptor* r, const std::uint8_t*) {
        r->data = p.Copy(r->descriptor_length);
        return r->data != nullptr ? noError : outOfCPUMemoryError;
      });
}

}  // namespace

const char* DescriptorName(std::uint8_t tag) {
  for (const NamedTag& t : kDescriptorNames)
    if (t.tag == tag) return t.name;
  return nullptr;
}

const DescriptorKind* FindDescriptorKind(std::uint8_t tag) {
  for (const DescriptorKind* k = kDescriptorKinds; k->parse != nullptr; ++k)
    if (k->tag == tag) return k;
  return nullptr;
}

void DescriptorBadParameter(const char* name) {
  char text[96];
  std::snprintf(text, sizeof text, "%s():bad parameter", name);
  AssertPrint(kPath, __LINE__, text);
}

ErrCode DescriptorCheckTag(std::uint8_t expected, const std::uint8_t* descriptor) {
  // A descriptor of another kind is stream data handed to the wrong
  // parser: refused, not the end of the program.
  if (descriptor[0] == expected) return noError;
  std::printf("Bad descriptor tag.\n");
  return badFormatError;
}

const char* DescriptorExitArrow(std::uint8_t tag) {
  // Log readers match these lines as they stand: eight parsers put a blank
  // before the arrow, the others join it to their name.
  switch (tag) {
    case 0x09:  // conditional access
    case 0x40:  // network name
    case 0x41:  // service list
    case 0x43:  // satellite delivery system
    case 0x48:  // service
    case 0x4D:  // short event
    case 0x4E:  // extended event
    case 0x50:  // component
      return TRACE_ARROW;
    default:
      return TRACE_ARROW_JOINED;
  }
}

ErrCode ParseDescriptor(const std::uint8_t* descriptor, std::uint32_t available, void** record,
                        const DescriptorKind** kind) {
  *record = nullptr;
  if (kind != nullptr) *kind = nullptr;
  if (descriptor == nullptr || available < 2 || 2u + descriptor[1] > available) return badFormatError;
  const DescriptorKind* k = FindDescriptorKind(descriptor[0]);
  if (kind != nullptr) *kind = k;
  return k != nullptr ? k->parse(descriptor, record) : ParseRaw(descriptor, record);
}

const std::uint8_t* FindDescriptor(const std::uint8_t* loop, std::uint32_t length, std::uint8_t tag,
                                   std::uint32_t n) {
  const std::uint8_t* found = nullptr;
  ForEachDescriptor(loop, length, UINT32_MAX, false,
                    [&](const std::uint8_t* d, std::uint32_t body, std::uint32_t available) {
                      if (d[0] != tag || 2 + body > available) return true;
                      if (n-- != 0) return true;
                      found = d;
                      return false;
                    });
  return found;
}

void PrintDescriptorsWithin(const std::uint8_t* descriptors, std::uint16_t numDescriptors, std::uint32_t length) {
  ForEachDescriptor(descriptors, length, static_cast<std::uint8_t>(numDescriptors), true,
                    [](const std::uint8_t* d, std::uint32_t body, std::uint32_t available) {
                      const char* name = DescriptorName(d[0]);
                      if (name != nullptr)
                        std::printf(" < %s(0x%02X) > \n", name, d[0]);
                      else
                        std::printf(" << UnKnown Descriptor(0x%02X)>> \n", d[0]);
                      std::printf("  Length = 0x%02x\n", body);
                      std::printf("  Data =");
                      // A body that runs past the loop is dumped up to the loop's end.
                      for (std::uint32_t i = 0; i < body && 2 + i < available; ++i) std::printf(" %02x", d[2 + i]);
                      std::printf("\n");
                      return true;
                    });
}

}  // namespace arib

extern "C" {

std::uint8_t CountAribDescriptors(std::uint16_t length, const std::uint8_t* descriptors) {
  if (length < 2 || descriptors == nullptr) return 0;
  std::uint8_t count = 0;
  // A wide position: a walk near 64 KiB cannot wrap round and start over.
  std::uint32_t position = 1;
  do {
    ++count;
    position += 2u + descriptors[position];
  } while (position < length);
  return count;
}

void PrintAribDescriptors(const std::uint8_t* descriptors, std::uint16_t numDescriptors) {
  arib::PrintDescriptorsWithin(descriptors, numDescriptors, arib::kNoByteLimit);
}

ErrCode FreeAribDescriptor(void* record) {
  QVTRACE_IN(TRACE_SI, TRACE_P3, "FreeAribDescriptor(0x%08X)", atsc::Lo32(record));
  FreeMpegSection(record);
  QVTRACE_OUT(TRACE_SI, TRACE_P3, "FreeAribDescriptor", "%s", ErrorString(noError));
  return noError;
}

}  // extern "C"
