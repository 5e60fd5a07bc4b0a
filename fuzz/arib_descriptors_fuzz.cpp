// ARIB descriptors: a descriptor loop from the input, counted, dumped as
// the table printers dump it, and, copied as a table copies its loops,
// dumped and printed through every descriptor parser and printer of
// libqvapi; and one descriptor through the dispatch by tag, which keeps
// unknown tags raw.
#include <algorithm>

#include "arib_descriptor_parse.h"
#include "arib_parse.h"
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
  arib::PrintDescriptorsWithin(loop.data(), count, length);
  // The loop printers walk by the count alone: the copy holds every counted
  // descriptor whole, its extra bytes zero.
  halyard::fuzz::Bytes copy(arib::LoopExtent(loop.data(), length), 0);
  std::copy(loop.begin(), loop.end(), copy.begin());
  PrintAribDescriptors(copy.data(), count);
  PrintAribParsedDescriptors(copy.data(), count);
  void* record = nullptr;
  const arib::DescriptorKind* kind = nullptr;
  if (arib::ParseDescriptor(loop.data(), length, &record, &kind) < generalError) {
    if (kind != nullptr) kind->print(record);
    FreeAribDescriptor(record);
  }
  return 0;
}
