// The PVR tuner module in one of the board's two module bays: a tuner
// front end with its PLL, an 8-VSB demodulator, an audio IF demodulator and
// a video decoder on the I2C bus, and an A/V encoder on SPI slave 0. Its
// devices answer only while the module sits in a bay that is out of reset
// (reset pin high) with its bus switch on (bay 1: pins 30 and 31; bay 2:
// pins 3 and 4). Board side: what a test plugs in, sets and reads back.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace halyard::board::pvr_nim {

inline constexpr const char* kDriver = "i2c.pvr_nim";

// Address words of the devices (low byte bus address, high byte flags).
inline constexpr std::uint16_t kFrontEnd = 0x00C2;
inline constexpr std::uint16_t kDemodulator = 0x141C;
inline constexpr std::uint16_t kAudioControl = 0x0488;
inline constexpr std::uint16_t kAudioRegisters = 0x0C88;
inline constexpr std::uint16_t kVideoDecoder = 0x1442;

// Power-up values the devices report.
inline constexpr std::uint8_t kDemodulatorPowerUp = 0x59;  // register 0
inline constexpr std::uint32_t kAudioIdentity = 0x13001F;  // subaddress of the identity
inline constexpr std::uint8_t kAudioId[2] = {0x37, 0x48};

// Bay pins.
struct BayPins {
  std::uint32_t reset, bus_switch;
};
inline constexpr BayPins kBayPins[3] = {{0, 0}, {30, 31}, {3, 4}};

// Encoder microcode length the encoder expects on its data port.
inline constexpr std::uint32_t kUcodeSize = 93875;
// FNV-1a (32 bits) of a byte string; the encoder keeps it over the
// microcode bytes it received, so a test can compare with the image.
std::uint32_t Fnv1a(const std::uint8_t* data, std::size_t n);

inline constexpr std::size_t kFrontEndWrites = 16;

struct AudioRegister {
  std::uint32_t subaddress;
  std::uint8_t value[2];
};

struct View {
  int bay = 0;             // 0: no module plugged in
  bool connected = false;  // the devices answer now
  std::uint32_t front_end_write_count = 0;
  std::vector<std::array<std::uint8_t, 4>> front_end_writes;  // the last kFrontEndWrites, oldest first
  std::array<std::uint8_t, 256> demodulator{};
  std::array<std::uint8_t, 2> audio_control{};
  std::vector<AudioRegister> audio_registers;  // in the order first written
  std::array<std::uint8_t, 256> video_decoder{};
  std::array<std::uint8_t, 64> encoder{};
  std::uint32_t ucode_bytes = 0;  // microcode bytes received since the boot reset
  std::uint32_t ucode_hash = 0;   // Fnv1a of the first kUcodeSize of them
};
// False without a board.
bool Read(View* out);
// Whether the module's devices answer now. Its front end then holds bus
// address 0xC2, which the ATSC tuner module's tuner gives up meanwhile.
bool Connected();

// Plugs the module into bay 1 or 2, or pulls it (0). At load it is in bay 1.
int SetBay(int bay);
// Whether the PLL and the demodulator report lock (both do at load).
int SetPllLock(bool locked);
int SetDemodulatorLock(bool locked);

enum class EncoderFault : std::uint32_t {
  kNone = 0,
  kCommandPending = 1,  // the command register never goes idle
  kCommandIgnored = 2,  // commands are taken but the state never changes
  kDownloadFails = 3,   // the download status never reports completion
};
int SetEncoderFault(EncoderFault fault);

}  // namespace halyard::board::pvr_nim
