// vrnbootconf's boot environment block: parsed, dumped, and built back. A
// block that builds must build again from its own parse to the very same
// bytes, and read back as the same entries; every value that reads as an
// address formats and reads back to the same address. The input is the
// block (cut or zero-padded to its size).
#include <cstring>

#include "bootenv.h"
#include "support.h"

namespace be = halyard::bootenv;
using halyard::fuzz::Check;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  halyard::fuzz::QuietStdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint8_t block[be::kBlockSize] = {};
  std::memcpy(block, data, size < sizeof block ? size : sizeof block);
  const be::Erecord record = be::Parse(block);
  be::Dump(record);
  for (const be::Entry& e : record.entries) {
    be::Find(record, e.name);
    std::uint8_t octets[4];
    if (be::ParseAddress(e.value, octets)) {
      be::ValidNetmask(octets);
      std::uint8_t again[4];
      Check(be::ParseAddress(be::FormatAddress(octets), again) && std::memcmp(octets, again, 4) == 0,
            "an address formats and reads back the same");
    }
  }
  std::uint8_t built[be::kBlockSize];
  std::memcpy(built, block, sizeof built);
  std::string detail;
  const be::BuildError e = be::Build(record, built, &detail);
  be::Describe(e, detail);
  if (e != be::BuildError::kNone) return 0;
  const be::Erecord back = be::Parse(built);
  Check(back.entries.size() == record.entries.size() && back.remaining == record.remaining,
        "a built block reads back the same entries");
  std::uint8_t again[be::kBlockSize];
  std::memcpy(again, built, sizeof again);
  Check(be::Build(back, again, &detail) == be::BuildError::kNone && std::memcmp(again, built, sizeof again) == 0,
        "a built block builds back to the same bytes");
  // An edit the tool makes builds or is refused, never breaks the block.
  be::Erecord edited = record;
  be::Set(edited, "ip", "10.1.2.3");
  std::uint8_t edit[be::kBlockSize];
  std::memcpy(edit, built, sizeof edit);
  if (be::Build(edited, edit, &detail) == be::BuildError::kNone) {
    const be::Erecord read = be::Parse(edit);
    const std::string* ip = be::Find(read, "ip");
    Check(ip != nullptr && *ip == "\"10.1.2.3\"", "a set entry reads back");
  }
  return 0;
}
