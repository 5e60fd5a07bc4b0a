// key NAME|CODE [X Y]: presses a remote key (a name of the receiver's key
// table, such as OK or Menu, or a code); a pointer code (bit 0x400) takes
// the pointer position X Y. key --list: every key of the remote and of the
// front panel's keypad.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "halyard/board/ir.h"
#include "halyard/board/lcd_module.h"
#include "verbs.h"

namespace {

bool ParseWord(const std::string& s, unsigned long max, unsigned long* out) {
  // strtoul accepts a minus sign and wraps the value round, so -1 would arrive as a huge number;
  // it is refused here.
  if (s.empty() || s[0] == '-') return false;
  char* end = nullptr;
  errno = 0;
  *out = std::strtoul(s.c_str(), &end, 0);
  // The error number catches overflow, the end pointer catches trailing characters such as in 12x.
  // Base 0 means that 0x10 is 16 and 010 is 8. On failure out may still have been written.
  return errno == 0 && *end == '\0' && *out <= max;
}

int ListKeys() {
  namespace ir = halyard::board::ir;
  std::printf("remote keys: qvboard key NAME (or its code)\n");
  // The table is walked twice, once for each side of the pointer bit, so that the keys that need X
  // Y are listed apart.
  for (const ir::KeyName& k : ir::KeyTable())
    if ((k.code & ir::kPointerBit) == 0) std::printf("  %-12s %u\n", k.name, k.code);
  std::printf("pointer: qvboard key NAME X Y\n");
  for (const ir::KeyName& k : ir::KeyTable())
    if (k.code & ir::kPointerBit) std::printf("  %-12s %u\n", k.name, k.code);
  std::printf("front-panel keypad: qvboard lcd press KEY (its lower-case letter releases it)\n");
  for (char k : halyard::board::lcd::kKeypadKeys) std::printf("  %c\n", k);
  return 0;
}

int KeyVerb(const std::vector<std::string>& args) {
  namespace ir = halyard::board::ir;
  if (args.size() == 1 && args[0] == "--list") return ListKeys();
  if (args.size() != 1 && args.size() != 3) return qvboard::Error("usage: key NAME|CODE [X Y] | key --list");
  unsigned long code;
  // Names are tried first, so if a key's name is itself a number, the table's code wins over the
  // number as typed.
  int named = ir::KeyCodeByName(args[0]);
  if (named >= 0) {
    code = static_cast<unsigned long>(named);
  } else if (!ParseWord(args[0], 0xFFFE, &code)) {
    return qvboard::Error("key: unknown key '" + args[0] + "' (qvboard key --list shows the keys)");
  }
  int rc;
  // Tested on the code, not on how it was given: 0x401 typed as a number needs X Y just as a named
  // pointer key does.
  if (code & ir::kPointerBit) {
    unsigned long x = 0, y = 0;
    if (args.size() != 3 || !ParseWord(args[1], 0xFFFFFFFFul, &x) ||
        !ParseWord(args[2], 0xFFFFFFFFul, &y))
      return qvboard::Error("key: a pointer event needs X Y");
    rc = ir::PointerEvent(static_cast<std::uint16_t>(code), static_cast<std::uint32_t>(x),
                          static_cast<std::uint32_t>(y));
  } else {
    // Three arguments passed the count check above, so a plain key with a position has to be
    // turned away here.
    if (args.size() != 1) return qvboard::Error("key: only pointer events take X Y");
    rc = ir::PressKey(static_cast<std::uint16_t>(code));
  }
  // Both calls above report through errno, so nothing that could change it may come between them
  // and this test.
  if (rc != 0)
    return qvboard::Error(errno == ENOENT   ? "key: no board is loaded"
                          : errno == ENOSPC ? "key: the receiver's queue is full"
                                            : std::string("key: ") + std::strerror(errno));
  return 0;
}

}  // namespace

QVBOARD_VERB(key, {"key", "NAME|CODE [X Y] | --list",
                   "press a remote key (pointer codes take X Y); --list shows every key", KeyVerb})
