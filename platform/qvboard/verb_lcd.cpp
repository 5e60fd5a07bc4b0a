// lcd: prints the front panel's two lines and its settings.
// lcd press A|B|F|G|a|b|f|g: the keypad sends that byte.
#include <cerrno>
#include <cstdio>

#include "halyard/board/lcd_module.h"
#include "verbs.h"

namespace {

namespace lcd = halyard::board::lcd;

// Bar cells as '#' and '|', custom characters as '*', other codes as '?'.
char Shown(unsigned char c) {
  // The bar codes are tested before the general ranges, so they keep their own signs wherever
  // their values lie.
  if (c == lcd::kBarFull) return '#';
  // Both ends are left out, which makes four codes: kBarPartial + 1 to kBarPartial + 4.
  if (c > lcd::kBarPartial && c < lcd::kBarPartial + 5) return '|';
  if (c < 8) return '*';
  return c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
}

int LcdVerb(const std::vector<std::string>& args) {
  if (args.size() == 2 && args[0] == "press") {
    const std::string& k = args[1];
    // The length is checked first, so k[0] is the whole argument; "AB" and an empty string are
    // refused.
    if (k.size() != 1 || std::string("ABFGabfg").find(k[0]) == std::string::npos)
      return qvboard::Error("lcd: press takes A, B, F, G (press) or a, b, f, g (release)");
    if (lcd::PressButton(static_cast<std::uint8_t>(k[0])) != 0)
      return qvboard::Error(errno == ENOENT ? "lcd: no board is loaded" : "lcd: keypad buffer full");
    return 0;
  }
  if (!args.empty()) return qvboard::Error("usage: lcd [press KEY]");
  lcd::Screen s;
  if (!lcd::ReadScreen(&s)) return qvboard::Error("lcd: no board is loaded");
  std::printf("+--------------------+\n");
  for (const std::string& line : s.line) {
    std::string shown;
    // One character comes out for each cell, whatever its code, so a control code cannot upset the
    // frame. The border is drawn for lines of twenty cells.
    for (unsigned char c : line) shown += Shown(c);
    std::printf("|%s|\n", shown.c_str());
  }
  std::printf("+--------------------+\n");
  std::printf("cursor %d,%d%s%s, wrap %s, scroll %s, backlight %s, contrast %d, address 0x%02X\n",
              s.column, s.row, s.cursor ? " shown" : "", s.blink ? " blinking" : "",
              s.wrap ? "on" : "off", s.scroll ? "on" : "off", s.backlight ? "on" : "off",
              s.contrast, s.address);
  return 0;
}

}  // namespace

QVBOARD_VERB(lcd, {"lcd", "[press KEY]", "show the front-panel LCD, or press a keypad key", LcdVerb})
