// tuner: prints the ATSC tuner module's state (DSP, loader, receive mode,
// lock, the tuner's last bytes, what it receives and what the channel map
// could not read).
// tuner lock on|off|auto: what the demodulator reports as its lock.
#include <cstdio>

#include "halyard/board/channel_map.h"
#include "halyard/board/tuner_module.h"
#include "verbs.h"

namespace {

namespace tm = halyard::board::tuner_module;
namespace cm = halyard::board::channel_map;

int TunerVerb(const std::vector<std::string>& args) {
  if (args.size() == 2 && args[0] == "lock") {
    tm::Lock lock;
    if (args[1] == "on")
      lock = tm::Lock::kOn;
    else if (args[1] == "off")
      lock = tm::Lock::kOff;
    else if (args[1] == "auto")
      lock = tm::Lock::kAuto;
    else
      return qvboard::Error("tuner: lock takes on, off or auto");
    if (tm::SetLock(lock) != 0) return qvboard::Error("tuner: no board is loaded");
    return 0;
  }
  if (!args.empty()) return qvboard::Error("usage: tuner [lock on|off|auto]");
  tm::Demodulator d;
  tm::Tuner t;
  if (!tm::ReadDemodulator(&d) || !tm::ReadTuner(&t)) return qvboard::Error("tuner: no board is loaded");
  std::printf("DSP %s, loader 0x%04X, data image %zu byte(s), code image %zu byte(s)\n",
              d.running ? "running" : "stopped", d.loader, d.data.bytes.size(), d.code.bytes.size());
  std::printf("receive mode %d, %s, %u tuning(s)\n", d.mode_byte, d.locked ? "locked" : "not locked",
              t.tunings);
  for (const auto& w : t.writes) {
    std::printf("tuner:");
    for (std::uint8_t b : w) std::printf(" %02X", b);
    std::printf("\n");
  }
  std::printf("reception: %s\n", tm::ReceptionText().c_str());
  cm::Map map = cm::Read();
  for (const std::string& e : map.errors) std::printf("channel map: %s\n", e.c_str());
  return 0;
}

}  // namespace

QVBOARD_VERB(tuner, {"tuner", "[lock on|off|auto]", "show the ATSC tuner module, or set its lock", TunerVerb})
