// projconf's configuration file: loaded from the input; a loaded record
// written with the project's writer must load back with the same address,
// port and texts (the filler after each text is fresh noise every time).
#include <cstring>

#include "projconf.h"
#include "support.h"

namespace pc = halyard::projconf;
using halyard::fuzz::Check;

namespace {

template <std::size_t N>
bool SameText(const char (&a)[N], const char (&b)[N]) {
  const std::size_t n = pc::TextLength(a);
  return n == pc::TextLength(b) && std::memcmp(a, b, n) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  halyard::fuzz::QuietStdout();
  halyard::fuzz::Root();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = halyard::fuzz::WriteRootFile("/varnholt/etc/0/projconf.bin", data, size);
  pc::projconf_record r{};
  if (pc::projconf_load(path.c_str(), &r) != 0) return 0;
  const std::string copy = halyard::fuzz::Root() + "/varnholt/etc/0/copy.bin";
  Check(pc::projconf_create(copy.c_str(), &r) == 0, "a loaded configuration is written");
  pc::projconf_record back{};
  Check(pc::projconf_load(copy.c_str(), &back) == 0, "a written configuration loads");
  Check(back.address == r.address && back.port == r.port && SameText(back.username, r.username) &&
            SameText(back.password, r.password) && SameText(back.pcf_filename, r.pcf_filename),
        "a written configuration loads back the same");
  return 0;
}
