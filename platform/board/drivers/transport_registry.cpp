// The registry entry of the transport decoder's VCXO control word. The
// entry renders its text on every read; a write sets the word.
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "halyard/board/driver.h"
#include "halyard/board/registry.h"
#include "halyard/hostroot.h"

namespace halyard::board::registry {
namespace {

constexpr const char* kDriver = "transport.registry";
constexpr std::uint32_t kMaxValue = 65535;

// The lock guards both words; Read, Write and the three accessors below take it.
struct RegistryState {
  pthread_mutex_t lock;
  std::uint32_t vcxo;
  std::uint32_t writes;
};

// The accessors treat a null state as no board and return -1.
RegistryState* BoardState() { return DriverStateAs<RegistryState>(kDriver); }

int Load(void* s) {
  auto* st = static_cast<RegistryState*>(s);
  InitSharedMutex(&st->lock);
  st->vcxo = kVcxoCentre;  // the node file and its directories are made with every node
  return 0;
}

// Returns the text's length without the terminating zero. Five padded digits hold any value up to
// 65535, so 42 prints as 00042 and the text is 39 characters long.
int Render(std::uint32_t value, char* text, std::size_t size) {
  return std::snprintf(text, size, "TSD_CON_VCXO: VCXO control word: %05u\n", value);
}

ssize_t Read(void* s, void* buf, std::size_t count, off_t offset) {
  auto* st = static_cast<RegistryState*>(s);
  char text[64];
  int len;
  {
    SharedLock lock(&st->lock);
    len = Render(st->vcxo, text, sizeof text);
  }
  // Reading at or past the end returns 0, the usual end of file. With 39 characters, offset 35 and
  // count 10 give the last 4 bytes.
  if (offset >= len) return 0;
  std::size_t n = std::min<std::size_t>(count, static_cast<std::size_t>(len - offset));
  std::memcpy(buf, text + offset, n);
  return static_cast<ssize_t>(n);
}

// Accepts decimal digits followed only by white space and ignores the offset: "123\n" stores 123
// and returns 4.
ssize_t Write(void* s, const void* buf, std::size_t count, off_t) {
  auto* st = static_cast<RegistryState*>(s);
  const auto* p = static_cast<const char*>(buf);
  std::uint32_t value = 0;
  std::size_t digits = 0;
  for (; digits < count && std::isdigit(static_cast<unsigned char>(p[digits])); ++digits) {
    value = value * 10 + static_cast<std::uint32_t>(p[digits] - '0');
    // Testing after each digit keeps value at 655359 or less, so it cannot overflow on a long
    // input.
    if (value > kMaxValue) return Fail(EINVAL);
  }
  for (std::size_t i = digits; i < count; ++i) {
    if (!std::isspace(static_cast<unsigned char>(p[i]))) return Fail(EINVAL);
  }
  if (digits == 0) return Fail(EINVAL);
  // Locked only after the whole input has parsed, so a refused write changes neither the word nor
  // the counter.
  SharedLock lock(&st->lock);
  st->vcxo = value;
  ++st->writes;
  return static_cast<ssize_t>(count);
}

void Status(const void* s, std::string& out) {
  auto* st = static_cast<const RegistryState*>(s);
  out += "registry: TSD_CON_VCXO " + std::to_string(st->vcxo) + ", " + std::to_string(st->writes) +
         " writes\n";
}

}  // namespace

int GetVcxo() {
  auto* st = BoardState();
  if (st == nullptr) return -1;
  SharedLock lock(&st->lock);
  return static_cast<int>(st->vcxo);
}

int SetVcxo(std::uint32_t value) {
  auto* st = BoardState();
  if (st == nullptr) return -1;
  SharedLock lock(&st->lock);
  // Keeps the low 16 bits where Write refuses: 65536 becomes 0 here. The writes counter is left
  // alone, so it counts only writes to the node.
  st->vcxo = value & kMaxValue;
  return 0;
}

int VcxoWrites() {
  auto* st = BoardState();
  if (st == nullptr) return -1;
  SharedLock lock(&st->lock);
  return static_cast<int>(st->writes);
}

HALYARD_DRIVER(transport_registry, nullptr,
               .name = "transport.registry", .node = kVcxoNode, .state_size = sizeof(RegistryState),
               .load = Load, .status = Status, .read = Read, .write = Write)

}  // namespace halyard::board::registry
