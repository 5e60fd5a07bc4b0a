#include "qv_errors.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace {

struct CodeName {
  std::uint32_t value;
  const char* name;
};

#define QV_ERROR_ENTRY(name, value) {value, #name},
constexpr CodeName kCodes[] = {QV_ERROR_CODES(QV_ERROR_ENTRY)};
#undef QV_ERROR_ENTRY

constexpr bool SortedByValue() {
  for (std::size_t i = 1; i < std::size(kCodes); ++i)
    if (kCodes[i - 1].value >= kCodes[i].value) return false;
  return true;
}
static_assert(SortedByValue(), "ErrorString bisects: keep the codes in ascending order");
static_assert(std::size(kCodes) == 102);

}  // namespace

extern "C" const char* ErrorString(std::uint32_t code) {
  auto it = std::lower_bound(std::begin(kCodes), std::end(kCodes), code,
                             [](const CodeName& c, std::uint32_t v) { return c.value < v; });
  return it != std::end(kCodes) && it->value == code ? it->name : "Unknown error";
}

extern "C" int PropagateError(std::uint32_t code, std::uint32_t* first) {
  if (code == noError) return 0;
  if (code >= generalError) {
    *first = code;
    return 1;
  }
  if (*first == noError) *first = code;
  return 0;
}

extern "C" int LogPrint(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = std::vprintf(format, ap);
  va_end(ap);
  return n;
}

extern "C" void AssertPrint(const char* file, int line, const char* message) {
  std::printf("ASSERT Failure at %s line %d: %s\n", file, line, message);
  std::fflush(stdout);
  std::abort();
}
