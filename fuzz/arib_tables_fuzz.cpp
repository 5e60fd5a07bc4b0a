// ARIB tables: every section parser and every table parser of libqvapi on
// sections from the input, each record printed and freed. The first byte
// picks the parser.
#include "arib_si.h"
#include "psi_data_array.h"
#include "support.h"

namespace {

using halyard::fuzz::Bytes;
using halyard::fuzz::Input;
using halyard::fuzz::TakeSection;

// Turns one input into a single parser run: the first byte chooses between whole tables and lone
// sections, and the bytes after it become the parser's data. Section and Table share one pattern,
// in which the parser fills a record pointer, the matching printer reads it, and the matching free
// function releases it. A result of generalError or above ends the run before printing and
// freeing.
template <typename T>
void Section(const Bytes& s, ErrCode (*parse)(const std::uint8_t*, T**), void (*print)(T* const*)) {
  if (s.empty()) return;
  T* record = nullptr;
  if (parse(s.data(), &record) >= generalError) return;
  print(&record);
  FreeAribSection(record);
}

template <typename T>
void Table(Input& in, ErrCode (*parse)(const PSIDataArray*, T**), void (*print)(T* const*)) {
  // Two input bytes give the PID, cut to 13 bits, and the next gives 1 to 16 as the section count;
  // this order fixes how an input file is laid out.
  const std::uint16_t pid = in.U16() & 0x1FFF;
  const std::size_t count = 1 + (in.U8() & 0x0F);
  halyard::fuzz::DataArray a(halyard::fuzz::Sections(in, count), pid);
  T* record = nullptr;
  if (parse(a.get(), &record) >= generalError) return;
  print(&record);
  FreeAribTable(record);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  halyard::fuzz::QuietStdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const std::uint8_t which = in.U8();
  // The top bit selects tables, and the remainder then picks the parser: 0x80 is 128, and 128 % 7
  // = 2 runs ParseAribSdt. Below 0x80, 0x0D gives 13 % 13 = 0, the PAT section. Changing the
  // number of cases remaps existing inputs.
  if (which >= 0x80) {
    switch (which % 7) {
      case 0: Table(in, ParseAribPmt, PrintAribPmt); break;
      case 1: Table(in, ParseAribNit, PrintAribNit); break;
      case 2: Table(in, ParseAribSdt, PrintAribSdt); break;
      case 3: Table(in, ParseAribEit, PrintAribEit); break;
      case 4: Table(in, ParseAribBit, PrintAribBit); break;
      case 5: Table(in, ParseAribSit, PrintAribSit); break;
      case 6: Table(in, ParseAribSdtt, PrintAribSdtt); break;
    }
    return 0;
  }
  const Bytes s = TakeSection(in);
  switch (which % 13) {
    case 0: Section(s, ParseAribPatSection, PrintAribPatSection); break;
    case 1: Section(s, ParseAribPmtSection, PrintAribPmtSection); break;
    case 2: Section(s, ParseAribCatSection, PrintAribCatSection); break;
    case 3: Section(s, ParseAribEcmSection, PrintAribEcmSection); break;
    case 4: Section(s, ParseAribEmmSection, PrintAribEmmSection); break;
    case 5: Section(s, ParseAribTotSection, PrintAribTotSection); break;
    case 6: Section(s, ParseAribDitSection, PrintAribDitSection); break;
    case 7: Section(s, ParseAribNitSection, PrintAribNitSection); break;
    case 8: Section(s, ParseAribSdtSection, PrintAribSdtSection); break;
    case 9: Section(s, ParseAribEitSection, PrintAribEitSection); break;
    case 10: Section(s, ParseAribBitSection, PrintAribBitSection); break;
    case 11: Section(s, ParseAribSitSection, PrintAribSitSection); break;
    case 12: Section(s, ParseAribSdttSection, PrintAribSdttSection); break;
  }
  return 0;
}
