// ARIB descriptors: a descriptor loop from the input, counted, dumped, and
// printed through every descriptor parser and printer of libqvapi; and one
// descriptor through the dispatch by tag, which keeps unknown tags raw.
#include "arib_descriptor_parse.h"
#include "arib_si.h"
#include "support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  halyard::fuzz::QuietStdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0xFFFF) return 0;
  const halyard::fuzz::Bytes loop(data, data + size);
  const auto length = static_cast<std::uint16_t>(loop.size());
  const std::uint8_t count = CountAribDescriptors(length, loop.data());
  PrintAribDescriptors(loop.data(), count, length);
  PrintAribParsedDescriptors(loop.data(), count, length);
  void* record = nullptr;
  const arib::DescriptorKind* kind = nullptr;
  if (arib::ParseDescriptor(loop.data(), length, &record, &kind) < generalError) {
    if (kind != nullptr) kind->print(record);
    FreeAribDescriptor(record);
  }
  return 0;
}
