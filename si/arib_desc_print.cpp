// A descriptor loop printed through the descriptor parsers and printers.
#include <cstdio>

#include "arib_descriptor_parse.h"
#include "arib_parse.h"

extern "C" {

void PrintAribParsedDescriptors(const std::uint8_t* descriptors, std::uint16_t numDescriptors) {
  if (descriptors == nullptr) {
    std::printf("Warning: PrintAribParsedDescriptors: NULL descriptor!\n");
    return;
  }
  // As the named dump: the caller's count bounds the walk (8 bits of it).
  arib::ForEachDescriptor(descriptors, arib::kNoByteLimit, static_cast<std::uint8_t>(numDescriptors), true,
                          [](const std::uint8_t* d, std::uint32_t, std::uint32_t available) {
                            const arib::DescriptorKind* kind = arib::FindDescriptorKind(d[0]);
                            if (kind == nullptr) {
                              arib::PrintDescriptorsWithin(d, 1, available);
                            } else {
                              void* record = nullptr;
                              ErrCode r = kind->parse(d, &record);
                              if (r < 3700) {
                                kind->print(record);
                                FreeAribDescriptor(record);
                              } else {
                                std::printf("Warning: %s returned %s\n", kind->parser, ErrorString(r));
                              }
                            }
                            std::printf("\n");
                            return true;
                          });
}

}  // extern "C"
