// The tuner module on the I2C bus: an ATSC demodulator with a DSP (writes
// at 0x2A, reads at 0x2B) and a DTT7600 PLL tuner (writes at 0xC2).
// Board side: what a test reads back of the traffic and the signal it sets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace halyard::board::tuner_module {

inline constexpr const char* kDemodDriver = "i2c.demod";
inline constexpr const char* kTunerDriver = "i2c.tuner";
inline constexpr std::uint8_t kDemodWrite = 0x2A;
inline constexpr std::uint8_t kDemodRead = 0x2B;
inline constexpr std::uint8_t kTunerWrite = 0xC2;

// Largest DSP image the demodulator keeps a copy of.
inline constexpr std::uint32_t kImageCapacity = 16384;
inline constexpr int kTransmitRegisters = 32;
inline constexpr int kHostRegisters = 8;    // 1 to 7 in use
inline constexpr int kReceiveRegisters = 8;

// Bits of transmit register 0 the host reads.
inline constexpr std::uint16_t kLockBit = 0x100;

// The DSP's loader. An image is taken only right after the host control
// sequence 0x01, 0x00. On the wire it is a run of big-endian words (16 bits
// for the data image, 32 for the code image): a magic word, the image's
// length in words, the payload, and a last word that brings the sum of all
// words to 0 (modulo the word size). A refused image is not acknowledged.
inline constexpr std::uint32_t kDataMagic = 0xDA7A;
inline constexpr std::uint32_t kCodeMagic = 0xC0DE5EED;
// Host register 3 is the loader's status word.
inline constexpr int kLoaderStatusRegister = 3;
inline constexpr std::uint16_t kDataLoaded = 0x0001;
inline constexpr std::uint16_t kCodeLoaded = 0x0002;
inline constexpr std::uint16_t kDspRunning = 0x0100;
inline constexpr std::uint16_t kImageRefused = 0x8000;  // the last image failed its checks
// The run flag is not acknowledged until both images are loaded.

enum class Lock : std::uint8_t {
  kAuto,  // locked once the DSP runs and a receive mode follows a tuning
  kOn,
  kOff,
};

struct Image {
  std::vector<std::uint8_t> bytes;  // as received, in wire order
  std::uint32_t downloads;          // writes to this image's sub-address
};

struct Demodulator {
  Image data;                     // sub-address 0x7D
  Image code;                     // sub-address 0x7E
  std::uint16_t loader;           // the loader's status word (kDataLoaded ...)
  bool running;                   // run flag written with 1 after both images
  std::uint32_t prepares;         // host control 0x01 followed by 0x00
  int mode_byte;                  // last receive mode byte, -1 when none
  std::uint16_t receive[kReceiveRegisters];  // receive registers as written (low byte first)
  std::uint32_t receive_writes[kReceiveRegisters];
  std::uint32_t unknown_writes;   // writes to sub-addresses the DSP has no use for
  bool locked;                    // what transmit register 0 reports now
};

struct Tuner {
  std::vector<std::vector<std::uint8_t>> writes;  // oldest first, the last kTunerLog
  std::uint32_t tunings;                          // divider writes so far
  std::uint64_t frequency_hz;                     // centre tuned to last, 0 before any
};
inline constexpr std::size_t kTunerLog = 8;

// False when no board is loaded.
bool ReadDemodulator(Demodulator* out);
bool ReadTuner(Tuner* out);

// What the module receives now: the tuner's centre frequency and whether
// the demodulator is locked there. With a channel map (channel_map.h) the
// demodulator locks by itself only on a frequency the map has a channel
// at, and the transport input carries that channel's stream while it is
// locked; without one every tuning locks and nothing is on air.
struct Reception {
  std::uint64_t frequency_hz = 0;  // 0 before any tuning
  bool locked = false;
};
bool ReadReception(Reception* out);
// One line for people: "569.000 MHz (RF channel 30), locked, on air:
// /udma/broadcast/khal.ts", "not tuned", ...
std::string ReceptionText();

// Board-side settings; -1 with errno ENOENT without a board, EINVAL for a
// register out of range (host register 3 is the loader's own).
int SetTransmitRegister(int n, std::uint16_t value);  // bit 8 of 0 follows SetLock
int SetHostRegister(int n, std::uint16_t value);
int SetLock(Lock lock);
// Unplugged devices acknowledge nothing, so every transfer to them fails.
int SetDemodulatorPresent(bool present);
int SetTunerPresent(bool present);

// Faults of a present demodulator. A failing transfer fails at once, as
// the bus driver reports it.
enum class Fault : std::uint8_t {
  kNone,
  kShortRead,    // a read delivers the first byte of the word, then fails (EIO)
  kBusTimeout,   // every transfer fails (ETIMEDOUT)
  kCodeRefused,  // the loader refuses every code image (EIO)
  kRunRefused,   // the run flag is never acknowledged (EIO)
};
int SetDemodulatorFault(Fault fault);

}  // namespace halyard::board::tuner_module
