// log i2c: prints the bus's transaction log, oldest first.
#include <cstdio>
#include <cstring>

#include "halyard/board/board.h"
#include "halyard/board/i2c.h"
#include "verbs.h"

namespace {

int PrintI2cLog() {
  namespace i2c = halyard::board::i2c;
  for (const i2c::LogEntry& e : i2c::Log()) {
    std::printf("%6u %s 0x%04X mode %u sub 0x%X count %u", e.sequence, e.read ? "read " : "write",
                e.address, e.mode, e.subaddress, e.count);
    // A failed transfer shows its error in place of data bytes, and ends its line here.
    if (e.error != 0) {
      std::printf(" failed: %s\n", std::strerror(e.error));
      continue;
    }
    std::printf(":");
    // An entry keeps at most kLogData bytes while its count is that of the whole transfer, so both
    // limits are needed; the dots below mark what was not kept.
    for (std::uint32_t i = 0; i < e.count && i < i2c::kLogData; ++i) std::printf(" %02X", e.data[i]);
    std::printf("%s\n", e.count > i2c::kLogData ? " ..." : "");
  }
  return 0;
}

struct LogKind {
  const char* name;
  int (*print)();
};
// A further log needs a print function and a row here; LogVerb finds it by name.
constexpr LogKind kLogs[] = {
    {"i2c", PrintI2cLog},
};

int LogVerb(const std::vector<std::string>& args) {
  if (args.size() != 1) return qvboard::Error("usage: log i2c");
  // Checked before the name, so without a board even an unknown log reports the missing board.
  if (!halyard::board::IsLoaded()) return qvboard::Error("log: no board is loaded");
  for (const LogKind& k : kLogs)
    if (args[0] == k.name) return k.print();
  return qvboard::Error("log: unknown log '" + args[0] + "'");
}

}  // namespace

QVBOARD_VERB(log, {"log", "i2c", "print a bus's transaction log", LogVerb})
