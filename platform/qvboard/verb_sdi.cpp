// sdi get REG | set REG VALUE | fault absent|stuck on|off | log spi|flash|clear:
// the simulated SDI board behind the SPI bus and the GPIO pins.
// gpio PIN [LEVEL]: shows a pin, or sets the level it reads as an input.
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "halyard/board/board.h"
#include "halyard/board/gpio.h"
#include "halyard/board/sdi.h"
#include "verbs.h"

namespace {

namespace sdi = halyard::board::sdi;
namespace gpio = halyard::board::gpio;

// Parses the whole argument as a number from 0 to limit, taking the base from the prefix: "0x1F"
// gives 31, "010" gives 8, "10" gives 10. On false, *out may already hold the rejected value, so
// it counts only after true.
bool Number(const std::string& s, unsigned long limit, unsigned long* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  // strtoul reports overflow through errno but never clears it, so a stale ERANGE would reject a
  // good number.
  errno = 0;
  *out = std::strtoul(s.c_str(), &end, 0);
  // The end test refuses trailing text such as "12x". strtoul itself accepts a minus and wraps the
  // value round as unsigned, hence the test of the first character.
  return errno == 0 && *end == '\0' && *out <= limit && s[0] != '-';
}

int NoBoard() { return qvboard::Error("no board is loaded"); }

// The argument count is part of each match, so a known word with too few or too many arguments
// falls through to the usage error at the end.
int SdiVerb(const std::vector<std::string>& args) {
  if (!halyard::board::IsLoaded()) return NoBoard();
  const std::string verb = args.empty() ? "" : args[0];
  unsigned long reg, value;
  if (verb == "get" && args.size() == 2) {
    // The limit keeps the cast to eight bits from cutting the number: 300 is refused instead of
    // becoming register 44.
    if (!Number(args[1], 127, &reg)) return qvboard::Error("sdi: bad register '" + args[1] + "'");
    std::printf("0x%02x\n", sdi::GetRegister(static_cast<std::uint8_t>(reg)));
    return 0;
  }
  if (verb == "set" && args.size() == 3) {
    if (!Number(args[1], 127, &reg)) return qvboard::Error("sdi: bad register '" + args[1] + "'");
    if (!Number(args[2], 255, &value)) return qvboard::Error("sdi: bad value '" + args[2] + "'");
    sdi::SetRegister(static_cast<std::uint8_t>(reg), static_cast<std::uint8_t>(value));
    return 0;
  }
  if (verb == "fault" && args.size() == 3 && (args[2] == "on" || args[2] == "off")) {
    bool on = args[2] == "on";
    if (args[1] == "absent") return sdi::SetFault(sdi::Fault::kAbsent, on) == 0 ? 0 : NoBoard();
    if (args[1] == "stuck") return sdi::SetFault(sdi::Fault::kStuckProgram, on) == 0 ? 0 : NoBoard();
    return qvboard::Error("sdi: unknown fault '" + args[1] + "'");
  }
  if (verb == "log" && args.size() == 2) {
    // fputs rather than printf, so that a percent sign in the log is not taken for a format.
    if (args[1] == "spi") std::fputs(sdi::SpiLog().c_str(), stdout);
    else if (args[1] == "flash") std::fputs(sdi::FlashLog().c_str(), stdout);
    else if (args[1] == "clear") sdi::ClearLogs();
    else return qvboard::Error("sdi: unknown log '" + args[1] + "'");
    return 0;
  }
  return qvboard::Error("usage: sdi get REG | set REG VALUE | fault absent|stuck on|off | log spi|flash|clear");
}

int GpioVerb(const std::vector<std::string>& args) {
  if (!halyard::board::IsLoaded()) return NoBoard();
  unsigned long pin, level;
  if (args.empty() || args.size() > 2) return qvboard::Error("usage: gpio PIN [LEVEL]");
  if (!Number(args[0], gpio::kPinCount - 1, &pin)) return qvboard::Error("gpio: bad pin '" + args[0] + "'");
  if (args.size() == 2) {
    if (!Number(args[1], 1, &level)) return qvboard::Error("gpio: bad level '" + args[1] + "'");
    gpio::SetInputLevel(static_cast<std::uint32_t>(pin), static_cast<int>(level));
    return 0;
  }
  gpio::PinView v = gpio::Pin(static_cast<std::uint32_t>(pin));
  std::printf("gpio %lu: %s, level %d\n", pin, v.direction == 1 ? "output" : "input", v.level);
  return 0;
}

}  // namespace

// The macro is variadic because the commas inside the braces would otherwise split this into
// several arguments. Registration happens during static initialisation.
QVBOARD_VERB(sdi, {"sdi", "get REG | set REG VALUE | fault absent|stuck on|off | log spi|flash|clear",
                   "the SDI board's FPGA registers, fault switches and bus logs", SdiVerb})
QVBOARD_VERB(gpio, {"gpio", "PIN [LEVEL]", "show a GPIO pin, or set the level it reads as an input",
                    GpioVerb})
