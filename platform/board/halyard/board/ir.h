// The remote-control receiver's driver ("/dev/QVIR"): keyboard and pointer
// events of the remote, the IR receiver, RF receiver and IR blaster.
// Requests are plain indexes 0 .. 18, not (group << 16) + index.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace halyard::board::ir {

inline constexpr const char* kNode = "/dev/QVIR";
inline constexpr const char* kDriver = "ir";

enum Request : std::uint32_t {
  kGetEvent = 0,
  kTest = 1,
  kInit = 2,
  kReset = 3,
  kKeyName = 4,
  kFlush = 5,
  kConfigureClock = 6,
  kConfigureFeatureSize = 7,
  kConfigureMode = 8,
  kResetCallbackCount = 9,
  kIrInit = 10,
  kIrStop = 11,
  kIrStart = 12,
  kIrResetBuffers = 13,
  kIrTerminate = 14,
  kIrrRead = 15,
  kRfrRead = 16,
  kIrbWrite = 17,
  kIrbDmaWrite = 18,
};

inline constexpr std::uint16_t kNoKey = 0xFFFF;
inline constexpr std::uint16_t kPointerBit = 0x400;
inline constexpr std::uint16_t kPointerMoved = 1024;
inline constexpr std::uint32_t kWaitForever = 0xFFFFFFFFu;

struct GetEventBlock {
  std::uint32_t wait;      // in: clock ticks; 0xFFFFFFFF forever, 0 or 1 only polls
  std::uint32_t event[3];  // out: pointer x, pointer y, third word
  std::uint16_t key;       // out: key code, kNoKey when none arrived
};
struct WordBlock {  // kbdTest, kbdReset, ir_configure_feature_size
  std::uint32_t word;
};
struct InitBlock {
  std::uint32_t horizontal;  // pointer range
  std::uint32_t vertical;
  std::uint8_t third;
  std::uint32_t fourth;
  std::uint32_t result;  // out
};
struct KeyNameBlock {
  std::uint16_t key;
  std::uint32_t name;  // out
};
struct FlushBlock {
  std::uint8_t result;  // out
};
struct ConfigureClockBlock {
  std::uint8_t b0, b1;
  std::uint32_t w2, w3;
  std::uint8_t b4;
};
struct ConfigureModeBlock {
  std::uint8_t b[4];
};
struct ResetCallbackCountBlock {
  std::uint32_t w[3];
};
struct ByteBlock {  // ir_stop, ir_reset_bufs, ir_terminate
  std::uint8_t b;
};
struct ByteResultBlock {  // ir_init, ir_start
  std::uint8_t b;
  std::uint32_t result;  // out
};
struct TwoWordBlock {  // irb_write
  std::uint32_t w0, w1;
};
struct TwoWordResultBlock {  // irr_read, rfr_read, irb_dma_write
  std::uint32_t w0, w1;
  std::uint32_t result;  // out
};

static_assert(sizeof(GetEventBlock) == 20);
static_assert(sizeof(InitBlock) == 20);
static_assert(sizeof(KeyNameBlock) == 8);
static_assert(sizeof(ConfigureClockBlock) == 16);
static_assert(sizeof(ByteResultBlock) == 8);
static_assert(sizeof(TwoWordResultBlock) == 12);

// --- Board side: what a person or a test does to the remote -------------

// Queues a key press (any code but kNoKey). 0, or -1 with errno: ENOENT
// when no board is loaded, EINVAL for kNoKey, ENOSPC when the queue is full.
int PressKey(std::uint16_t code);
// Queues a pointer event (code with kPointerBit) at x, y; the position is
// clamped to the ranges kbdInit gave.
int PointerEvent(std::uint16_t code, std::uint32_t x, std::uint32_t y);
// Events waiting to be read (0 without a board).
int PendingEvents();

// The driver's key table, in code order: every key the remote has.
struct KeyName {
  std::uint16_t code;
  const char* name;
};
std::vector<KeyName> KeyTable();
// Code of a key name ("OK", "Menu", "5"; letter case ignored), or -1.
int KeyCodeByName(const std::string& name);

}  // namespace halyard::board::ir
