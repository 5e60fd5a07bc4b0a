// The tuner module's ATSC demodulator. The host writes a sub-address and
// data (sub-address 0x04 picks a transmit register, 0x00 is host control:
// 0x80 asks for that transmit register, 0x80 + (n << 4) for host register
// n, 0x01 then 0x00 prepares an image download), downloads the DSP images
// to 0x7D and 0x7E, sets the run flag at 0x7F and writes its receive mode
// and receive registers; a 2-byte read gives the asked word, low byte first.
// The loader checks each image (see tuner_module.h) and refuses one that is
// not right by not acknowledging it; the DSP runs only on two good images.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "halyard/board/channel_map.h"
#include "halyard/board/driver.h"
#include "halyard/board/i2c.h"
#include "halyard/board/tuner_module.h"

namespace halyard::board::tuner_module {
namespace {

constexpr std::uint8_t kHostControl = 0x00;
constexpr std::uint8_t kModeByte = 0x02;
constexpr std::uint8_t kRegisterIndex = 0x04;
constexpr std::uint8_t kReceiveBase = 0x10;
constexpr std::uint8_t kDataImage = 0x7D;
constexpr std::uint8_t kCodeImage = 0x7E;
constexpr std::uint8_t kRunFlag = 0x7F;

struct StoredImage {
  std::uint32_t length;
  std::uint32_t downloads;
  std::uint8_t bytes[kImageCapacity];
};

struct DemodState {
  pthread_mutex_t lock;
  std::uint8_t absent;
  std::uint8_t fault;      // Fault
  std::uint8_t loader_ready;  // 0x01 then 0x00 written to host control
  std::uint16_t loader;    // status word, host register 3
  std::uint8_t running;
  std::uint8_t lock_mode;  // Lock
  std::uint8_t index;      // last write to 0x04
  std::uint8_t last_control;
  std::uint16_t answer;    // word the next read returns
  std::uint16_t transmit[kTransmitRegisters];
  std::uint16_t host[kHostRegisters];
  std::uint16_t receive[kReceiveRegisters];
  std::uint32_t receive_writes[kReceiveRegisters];
  std::int32_t mode_byte;
  std::uint32_t mode_tunings;  // the tuner's tunings when the mode was written
  std::uint32_t prepares;
  std::uint32_t unknown_writes;
  StoredImage data, code;
};

DemodState* State() { return DriverStateAs<DemodState>(kDemodDriver); }

int LoadDemod(void* s) {
  auto* st = static_cast<DemodState*>(s);
  InitSharedMutex(&st->lock);
  st->mode_byte = -1;
  // A quiet channel until a test says otherwise: about 17 dB, no errors.
  st->transmit[2] = st->transmit[3] = 4096;
  return 0;
}

std::uint32_t TunerTunings() {
  Tuner t;
  return ReadTuner(&t) ? t.tunings : 0;
}

// With a channel map only a mapped frequency carries a signal to lock on.
bool SignalAt(std::uint64_t frequency_hz) {
  channel_map::Map map = channel_map::Read();
  return !map.present || channel_map::Find(map, frequency_hz) != nullptr;
}

bool Locked(const DemodState* st) {
  switch (static_cast<Lock>(st->lock_mode)) {
    case Lock::kOn:
      return true;
    case Lock::kOff:
      return false;
    case Lock::kAuto:
      break;
  }
  if (!st->running || st->mode_tunings == 0) return false;
  Tuner t;
  return ReadTuner(&t) && t.tunings == st->mode_tunings && SignalAt(t.frequency_hz);
}

std::uint16_t TransmitWord(const DemodState* st, int n) {
  std::uint16_t w = st->transmit[n];
  if (n == 0) w = static_cast<std::uint16_t>((w & ~kLockBit) | (Locked(st) ? kLockBit : 0));
  return w;
}

std::uint16_t HostWord(const DemodState* st, int n) {
  if (n == kLoaderStatusRegister) return static_cast<std::uint16_t>(st->loader | (st->running ? kDspRunning : 0));
  return st->host[n];
}

void HostControl(DemodState* st, std::uint8_t control) {
  st->loader_ready = 0;
  if (control == 0x80) {
    st->answer = st->index < kTransmitRegisters ? TransmitWord(st, st->index) : 0;
  } else if (control > 0x80 && (control & 0x0F) == 0) {
    st->answer = HostWord(st, (control >> 4) & 0x7);
  } else if (control == 0x00 && st->last_control == 0x01) {
    ++st->prepares;
    st->loader_ready = 1;
  }
  st->last_control = control;
}

// Whether the bytes are a whole image of `width`-byte words with the magic,
// its own length and a zero sum.
bool ImageGood(const std::uint8_t* d, std::uint32_t n, std::uint32_t width, std::uint32_t magic) {
  if (n % width != 0 || n / width < 3) return false;
  const std::uint32_t mask = width == 2 ? 0xFFFFu : 0xFFFFFFFFu;
  auto word = [&](std::uint32_t i) {
    std::uint32_t w = 0;
    for (std::uint32_t k = 0; k < width; ++k) w = w << 8 | d[i * width + k];
    return w;
  };
  if (word(0) != magic || word(1) != n / width) return false;
  std::uint32_t sum = 0;
  for (std::uint32_t i = 0; i < n / width; ++i) sum = (sum + word(i)) & mask;
  return sum == 0;
}

// Keeps what arrived and gives the loader's verdict: 0, or -EIO (no
// acknowledge) for an image out of turn or one that fails its checks.
int LoadImage(DemodState* st, StoredImage& image, const std::uint8_t* d, std::uint32_t n,
              std::uint32_t width, std::uint32_t magic, std::uint16_t loadedBit) {
  image.length = std::min(n, kImageCapacity);
  if (image.length != 0) std::memcpy(image.bytes, d, image.length);
  ++image.downloads;
  bool ready = st->loader_ready != 0;
  st->loader_ready = 0;
  st->loader = static_cast<std::uint16_t>(st->loader & ~loadedBit & ~kImageRefused);
  bool refused = loadedBit == kCodeLoaded && static_cast<Fault>(st->fault) == Fault::kCodeRefused;
  if (!ready || refused || n > kImageCapacity || !ImageGood(d, n, width, magic)) {
    st->loader |= kImageRefused;
    return -EIO;
  }
  st->loader |= loadedBit;
  return 0;
}

int Write(DemodState* st, std::uint32_t subaddress, const std::uint8_t* d, std::uint32_t n) {
  std::uint8_t first = n != 0 ? d[0] : 0;
  if (subaddress == kDataImage) {
    st->running = 0;  // a new program stops the DSP
    return LoadImage(st, st->data, d, n, 2, kDataMagic, kDataLoaded);
  } else if (subaddress == kCodeImage) {
    st->running = 0;
    return LoadImage(st, st->code, d, n, 4, kCodeMagic, kCodeLoaded);
  } else if (n == 0) {
    ++st->unknown_writes;
  } else if (subaddress == kHostControl) {
    HostControl(st, first);
  } else if (subaddress == kRegisterIndex) {
    st->index = first;
  } else if (subaddress == kRunFlag) {
    if (first == 1 && ((st->loader & (kDataLoaded | kCodeLoaded)) != (kDataLoaded | kCodeLoaded) ||
                       static_cast<Fault>(st->fault) == Fault::kRunRefused))
      return -EIO;  // nothing to run
    st->running = first == 1;
  } else if (subaddress == kModeByte) {
    st->mode_byte = first;
    st->mode_tunings = TunerTunings();
  } else if (subaddress >= kReceiveBase && subaddress < kReceiveBase + 2 * kReceiveRegisters &&
             subaddress % 2 == 0) {
    int r = static_cast<int>(subaddress - kReceiveBase) / 2;
    st->receive[r] = static_cast<std::uint16_t>(first | (n > 1 ? d[1] << 8 : 0));
    ++st->receive_writes[r];
  } else {
    ++st->unknown_writes;
  }
  return 0;
}

bool Answers(std::uint16_t address) {
  std::uint16_t a = i2c::BusAddress(address);
  if (a != kDemodWrite && a != kDemodRead) return false;
  DemodState* st = State();
  if (st == nullptr) return false;
  SharedLock lock(&st->lock);
  return !st->absent;
}

int Transfer(i2c::Transfer& t) {
  DemodState* st = State();
  if (st == nullptr) return -ENXIO;
  SharedLock lock(&st->lock);
  if (static_cast<Fault>(st->fault) == Fault::kBusTimeout) return -ETIMEDOUT;
  bool readAddress = i2c::BusAddress(t.address) == kDemodRead;
  if (t.read != readAddress) return -EIO;  // wrong direction for the address
  if (t.read) {
    for (std::uint32_t i = 0; i < t.count; ++i)
      t.data[i] = i < 2 ? static_cast<std::uint8_t>(st->answer >> (8 * i)) : 0;
    if (static_cast<Fault>(st->fault) == Fault::kShortRead && t.count > 1) return -EIO;
    return 0;
  }
  if (t.mode == 1) return Write(st, t.subaddress, t.data, t.count);
  ++st->unknown_writes;  // the host always sends the sub-address ahead
  return 0;
}

void Status(const void* s, std::string& out) {
  auto* st = static_cast<const DemodState*>(s);
  char line[200];
  std::snprintf(line, sizeof line,
                "demodulator: %s, DSP %s, loader 0x%04X, data image %u byte(s), code image %u byte(s), "
                "mode %d\n",
                st->absent ? "unplugged" : "0x2A/0x2B", st->running ? "running" : "stopped", st->loader,
                st->data.length, st->code.length, st->mode_byte);
  out += line;
  out += "reception: " + ReceptionText() + "\n";
}

int WithState(const std::function<void(DemodState*)>& f) {
  DemodState* st = State();
  if (st == nullptr) return Fail(ENOENT);
  SharedLock lock(&st->lock);
  f(st);
  return 0;
}

Image Copy(const StoredImage& image) {
  return Image{std::vector<std::uint8_t>(image.bytes, image.bytes + image.length), image.downloads};
}

}  // namespace

bool ReadDemodulator(Demodulator* out) {
  return WithState([out](DemodState* st) {
           out->data = Copy(st->data);
           out->code = Copy(st->code);
           out->loader = st->loader;
           out->running = st->running;
           out->prepares = st->prepares;
           out->mode_byte = st->mode_byte;
           std::memcpy(out->receive, st->receive, sizeof out->receive);
           std::memcpy(out->receive_writes, st->receive_writes, sizeof out->receive_writes);
           out->unknown_writes = st->unknown_writes;
           out->locked = Locked(st);
         }) == 0;
}

bool ReadReception(Reception* out) {
  Tuner t;
  bool locked = false;
  if (WithState([&](DemodState* st) { locked = Locked(st); }) != 0 || !ReadTuner(&t)) return false;
  out->frequency_hz = t.frequency_hz;
  out->locked = locked;
  return true;
}

std::string ReceptionText() {
  Reception r;
  if (!ReadReception(&r)) return "no board";
  if (r.frequency_hz == 0) return "not tuned";
  char text[64];
  std::snprintf(text, sizeof text, "%.3f MHz", static_cast<double>(r.frequency_hz) / 1e6);
  std::string out = text;
  if (int ch = channel_map::ChannelAt(r.frequency_hz); ch != 0) out += " (RF channel " + std::to_string(ch) + ")";
  if (!r.locked) return out + ", not locked";
  channel_map::Map map = channel_map::Read();
  const channel_map::Entry* e = channel_map::Find(map, r.frequency_hz);
  if (!map.present) return out + ", locked, nothing on air (no channel map)";
  if (e == nullptr) return out + ", locked, nothing on air at this frequency";
  return out + ", locked, on air: " + e->stream;
}

int SetTransmitRegister(int n, std::uint16_t value) {
  if (n < 0 || n >= kTransmitRegisters) return Fail(EINVAL);
  return WithState([=](DemodState* st) { st->transmit[n] = value; });
}

int SetHostRegister(int n, std::uint16_t value) {
  if (n < 1 || n >= kHostRegisters || n == kLoaderStatusRegister) return Fail(EINVAL);
  return WithState([=](DemodState* st) { st->host[n] = value; });
}

int SetLock(Lock lock) {
  return WithState([=](DemodState* st) { st->lock_mode = static_cast<std::uint8_t>(lock); });
}

int SetDemodulatorPresent(bool present) {
  return WithState([=](DemodState* st) { st->absent = !present; });
}

int SetDemodulatorFault(Fault fault) {
  return WithState([=](DemodState* st) { st->fault = static_cast<std::uint8_t>(fault); });
}

HALYARD_DRIVER(i2c_atsc_demodulator, nullptr,
               .name = kDemodDriver, .node = i2c::kNode, .state_size = sizeof(DemodState), .load = LoadDemod,
               .status = Status)

}  // namespace halyard::board::tuner_module
HALYARD_I2C_DEVICE(atsc_demodulator, ::halyard::board::i2c::Device{
                                         .name = "demodulator",
                                         .answers = ::halyard::board::tuner_module::Answers,
                                         .transfer = ::halyard::board::tuner_module::Transfer,
                                     })
