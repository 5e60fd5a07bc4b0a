// The GPIO driver ("/dev/QVGpio"): general-purpose pins, the SIO watchdog
// and board reset (group 1) and the EPC watchdog timer (group 2).
#pragma once

#include <cstdint>
#include <vector>

namespace halyard::board::gpio {

inline constexpr const char* kNode = "/dev/QVGpio";
inline constexpr const char* kDriver = "gpio";

// Pins 0 .. kPinCount-1; a pin request on another pin fails with EINVAL.
inline constexpr std::uint32_t kPinCount = 64;

enum Request : std::uint32_t {
  kPinConfig = 1,
  kCheckPinConfig = 2,
  kSetPin = 3,
  kResetPin = 4,
  kConfigPin = 5,
  kReadPin = 7,
  kSioWatchdogStart = 0x10000,
  kBoardReset = 0x10001,
  kEpcWatchdogReload = 0x20000,
  kEpcWatchdogStart = 0x20001,
};

struct PinConfigBlock {  // 1: pin, function, option
  std::uint32_t pin;
  std::uint32_t function;
  std::uint32_t option;
  std::uint32_t result;
};
struct CheckPinConfigBlock {  // 2: result 1 when the pin has that function
  std::uint32_t pin;
  std::uint32_t function;
  std::uint32_t result;
};
struct PinBlock {  // 3, 4, 7 (7: result is the level)
  std::uint32_t pin;
  std::uint32_t result;
};
struct ConfigPinBlock {  // 5: direction 1 output, 0 input
  std::uint32_t pin;
  std::uint32_t direction;
  std::uint32_t result;
};
struct SioWatchdogBlock {  // 0x10000: a = time-out, b..d kept as given
  std::uint32_t a, b, c, d;
  std::uint32_t result;
};
struct WordBlock {  // 0x10001, 0x20000, 0x20001 (a reload before a start: EINVAL)
  std::uint32_t a;
};

static_assert(sizeof(PinConfigBlock) == 16 && sizeof(CheckPinConfigBlock) == 12);
static_assert(sizeof(PinBlock) == 8 && sizeof(ConfigPinBlock) == 12);
static_assert(sizeof(SioWatchdogBlock) == 20 && sizeof(WordBlock) == 4);

// --- Board side (qvboard, tests) -------------------------------------------
// The level an input pin reads when nothing on the board drives it.
int SetInputLevel(std::uint32_t pin, int level);
struct PinView {
  int level = -1;      // what a read gives now; -1 without a board
  int direction = -1;  // 1 output, 0 input
  int latch = -1;      // the output register, whatever the direction
};
PinView Pin(std::uint32_t pin);

// The set and reset requests in the order they came, the last kDriveLog.
struct PinDrive {
  std::uint32_t pin;
  std::uint32_t level;
  bool operator==(const PinDrive&) const = default;
};
inline constexpr std::uint32_t kDriveLog = 128;
std::vector<PinDrive> PinDrives();
void ClearPinDrives();

struct WatchdogView {
  std::uint32_t sio_starts = 0, sio_timeout = 0;
  std::uint32_t resets = 0, last_reset = 0;
  std::uint32_t epc_starts = 0, epc_reloads = 0, epc_period = 0;
};
WatchdogView Watchdog();

}  // namespace halyard::board::gpio
