// GetKSymbolAddr: the address of a routine that a kernel module exports.
// The host has no query_module; the board publishes the kernel's symbol
// table as "/proc/ksyms" (one "ADDRESS NAME" or "ADDRESS NAME\t[MODULE]"
// line per symbol), which is read the way the module query answers.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "halyard/hostroot.h"
#include "transport_library.h"

namespace {

// Looks `symbol` up among the symbols of `module` (nullptr: the kernel's
// own). Returns 0 and the address, ENOENT when the module exports nothing
// at all (so the caller may ask the kernel), 2 when the module has no such
// symbol, or the errno of a failed read.
int Query(const char* module, const char* symbol, std::uint32_t* address, bool* moduleSeen) {
  std::string path = halyard::HostPath("/proc/ksyms");
  FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return errno;
  char line[512];
  *moduleSeen = false;
  int result = 2;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    char name[256] = {};
    char owner[256] = {};
    unsigned long value = 0;
    int fields = std::sscanf(line, "%lx %255s [%255[^]]]", &value, name, owner);
    if (fields < 2) continue;
    bool inModule = module == nullptr ? fields == 2 : (fields == 3 && std::strcmp(owner, module) == 0);
    if (!inModule) continue;
    *moduleSeen = true;
    if (std::strcmp(name, symbol) == 0) {
      *address = static_cast<std::uint32_t>(value);
      result = 0;
      break;
    }
  }
  std::fclose(f);
  return result;
}

}  // namespace

extern "C" int GetKSymbolAddr(const char* module, const char* symbol, std::uint32_t* address) {
  if (symbol == nullptr || address == nullptr) return EINVAL;
  bool seen = false;
  if (module != nullptr) {
    int r = Query(module, symbol, address, &seen);
    if (r == 0 || (r != 2 && r != ENOENT)) return r;
    if (seen) return 2;  // the module is loaded and lacks the symbol
    // A module that is not loaded: the kernel's own symbols.
  }
  int r = Query(nullptr, symbol, address, &seen);
  if (r != 2 || module != nullptr) return r;
  // Without a module name every loaded module's exports count too.
  std::string path = halyard::HostPath("/proc/ksyms");
  FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return errno;
  char line[512];
  r = 2;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    char name[256] = {};
    unsigned long value = 0;
    if (std::sscanf(line, "%lx %255s", &value, name) == 2 && std::strcmp(name, symbol) == 0) {
      *address = static_cast<std::uint32_t>(value);
      r = 0;
      break;
    }
  }
  std::fclose(f);
  return r;
}
