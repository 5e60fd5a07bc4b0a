// ATSC PSIP: every section and table parser and every descriptor parser of
// the PSIP tables, and the multiple string structure. The first byte picks
// the parser.
#include <vector>

#include "atsc_psip.h"
#include "support.h"

namespace {

using halyard::fuzz::Bytes;
using halyard::fuzz::Input;
using halyard::fuzz::TakeSection;

// Feeds the bytes after the selector to one parser, shaped as that parser expects: a lone section,
// an array of section addresses, or a descriptor with a built header. Each helper starts with a
// null record and frees it only when the result is below generalError. The records are not
// printed, so the parsers and free functions are what gets exercised.
template <typename T>
void Section(const Bytes& s, ErrCode (*parse)(const std::uint8_t*, T**)) {
  T* record = nullptr;
  if (!s.empty() && parse(s.data(), &record) < generalError) FreeAtscSection(record);
}

// A sectPtr array as the PSI layer gives one: 256 entries, section n in
// entry n, the rest null.
template <typename T>
void Table(Input& in, ErrCode (*parse)(const std::uintptr_t*, T**)) {
  std::vector<Bytes> sections;
  // The low three bits ask for 1 to 8 sections; an empty one ends the collection early, so fewer
  // may be gathered.
  const std::size_t count = 1 + (in.U8() & 0x07);
  while (sections.size() < count) {
    Bytes s = TakeSection(in);
    if (s.empty()) break;
    sections.push_back(std::move(s));
  }
  if (sections.empty()) return;
  std::vector<std::uintptr_t> ptr(256, 0);
  // ptr holds bare addresses and owns nothing, so they are taken after sections has stopped
  // growing, and sections has to outlive the parse. With three sections, entries 0 to 2 are set
  // and 3 to 255 stay 0.
  for (std::size_t i = 0; i < sections.size(); ++i) ptr[i] = reinterpret_cast<std::uintptr_t>(sections[i].data());
  T* table = nullptr;
  if (parse(ptr.data(), &table) < generalError) FreeAtscTable(table);
}

// One descriptor of the parser's own tag: exactly 2 + descriptor_length bytes.
template <typename T>
void Descriptor(Input& in, std::uint8_t tag, ErrCode (*parse)(const std::uint8_t*, T**)) {
  const std::uint8_t length = in.U8();
  Bytes body = in.Take(length);
  // The buffer is sized from the length byte, not from the bytes obtained. If length is 5 and body
  // holds only 2 bytes, d is still 7 bytes long and its last 3 are zero, so the declared length
  // always matches the allocation.
  Bytes d(2 + static_cast<std::size_t>(length), 0);
  d[0] = tag;
  d[1] = length;
  std::copy(body.begin(), body.end(), d.begin() + 2);
  T* record = nullptr;
  // Descriptor records are released with FreeAtscSection, as section records are.
  if (parse(d.data(), &record) < generalError) FreeAtscSection(record);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  halyard::fuzz::QuietStdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  // The remainder picks the case, so byte 26 gives 2 and runs ParseTvct on a table. A new case
  // needs the divisor raised with it, which changes what existing inputs select.
  switch (in.U8() % 24) {
    case 0: Section(TakeSection(in), ParseTvctSection); break;
    case 1: Section(TakeSection(in), ParseCvctSection); break;
    case 2: Table(in, ParseTvct); break;
    case 3: Table(in, ParseCvct); break;
    case 4: Section(TakeSection(in), ParseSttSection); break;
    case 5: Section(TakeSection(in), ParseMgtSection); break;
    case 6: Section(TakeSection(in), ParseEitSection); break;
    case 7: Table(in, ParseEit); break;
    case 8: Section(TakeSection(in), ParseEttSection); break;
    case 9: Section(TakeSection(in), ParseRrtSection); break;
    case 10: Section(TakeSection(in), ParseDcctSection); break;
    case 11: Section(TakeSection(in), ParseDccsctSection); break;
    case 12: Section(TakeSection(in), ParseEASSection); break;
    case 13: Descriptor(in, 0xA1, ParseServiceLocationDescriptor); break;
    case 14: Descriptor(in, 0x81, ParseAc3AudioStreamDescriptor); break;
    case 15: Descriptor(in, 0x86, ParseCaptionServiceDescriptor); break;
    case 16: Descriptor(in, 0x87, ParseContentAdvisoryDescriptor); break;
    case 17: Descriptor(in, 0xA0, ParseExtendedChannelNameDescriptor); break;
    case 18: Descriptor(in, 0xA2, ParseTimeShiftedServiceDescriptor); break;
    case 19: Descriptor(in, 0xA3, ParseComponentNameDescriptor); break;
    case 20: Descriptor(in, 0xA8, ParseDccDepartingRequestDescriptor); break;
    case 21: Descriptor(in, 0xA9, ParseDccArrivingRequestDescriptor); break;
    case 22: Descriptor(in, 0xAA, ParseRedistributionControlDescriptor); break;
    case 23: {
      // The cap of 0xFFFF keeps the size within the 16-bit length passed to the parser.
      Bytes mss = in.Take(0xFFFF);
      AtscMultipleString* record = nullptr;
      if (ParseMultipleString(mss.data(), static_cast<std::uint16_t>(mss.size()), &record) < generalError)
        FreeMultipleString(record);
      break;
    }
  }
  return 0;
}
