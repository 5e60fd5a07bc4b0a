// The PVR tuner module (see pvr_nim.h). The front end takes four-byte
// programming words and reads back one status byte (0x30, with 0x40 while
// the PLL is locked); the demodulator and the video decoder are register
// files addressed by a one-byte subaddress, the demodulator's register 34
// giving 0x80 while it is locked; the audio IF demodulator has a two-byte
// control word and two-byte registers at three-byte subaddresses.
//
// The encoder frames each select period with a command byte (register << 2,
// bit 1 for a read); the bytes that follow go to, or come from, that
// register. Microcode written to the data port (63) while the download
// control (32) is 0x80 and the boot control (62) is 2 is counted; once the
// whole image is in, the download status (48) reports bit 0. After that,
// command 1 enters STANDBY and command 3, from STANDBY, ENCODING.
#include <cstring>

#include "halyard/board/driver.h"
#include "halyard/board/gpio.h"
#include "halyard/board/i2c.h"
#include "halyard/board/pvr_nim.h"
#include "halyard/board/spi.h"

namespace halyard::board::pvr_nim {
namespace {

// Bounds the number of different audio subaddresses that can be written: a write to a seventeenth
// gets -EIO, while those already held can still be rewritten.
constexpr std::uint32_t kAudioSlots = 16;
constexpr std::uint8_t kStatusAlways = 0x30, kStatusLocked = 0x40;
constexpr std::uint8_t kDemodLockRegister = 34, kDemodLocked = 0x80;
enum EncoderRegister : std::uint8_t {
  kCommand = 0, kState = 1, kDownloadControl = 32, kDownloadStatus = 48, kBootControl = 62, kDataPort = 63,
};
constexpr std::uint8_t kStandby = 1, kEncoding = 3;
constexpr std::uint8_t kDownloading = 0x80, kBootLoad = 2;

struct NimState {
  pthread_mutex_t lock;
  // 0 for no module, 1 or 2 for the bay it sits in, which is also the index into kBayPins.
  std::uint32_t bay;
  std::uint32_t pll_locked, demod_locked;
  // Holds one EncoderFault value, so setting a fault replaces the one before it.
  std::uint32_t fault;
  // Counts every word accepted, not just those still kept; modulo kFrontEndWrites it is the place
  // of the next one.
  std::uint32_t fe_count;
  std::uint8_t fe_writes[kFrontEndWrites][4];
  std::uint8_t demod[256];
  std::uint8_t audio_control[2];
  std::uint32_t audio_count;
  AudioRegister audio[kAudioSlots];
  std::uint8_t vdec[256];
  std::uint8_t enc[64];
  // Bytes since the last select change; 0 means that the next byte taken is the frame's command
  // byte.
  std::uint32_t enc_frame_bytes;
  std::uint8_t enc_register, enc_read, enc_downloaded, pad;
  std::uint32_t ucode_bytes, ucode_hash;
};

NimState* State() { return DriverStateAs<NimState>(kDriver); }

constexpr std::uint32_t kFnvBasis = 2166136261u, kFnvPrime = 16777619u;

// The FNV-1a order, XOR first and then multiply. The product is meant to wrap modulo 2^32, which
// unsigned arithmetic guarantees.
std::uint32_t FnvStep(std::uint32_t h, std::uint8_t b) { return (h ^ b) * kFnvPrime; }

// Starts with the module in bay 1 and both locks held. The hash must begin at its basis here too,
// since a download may start without a boot reset before it.
int Load(void* s) {
  auto* st = static_cast<NimState*>(s);
  InitSharedMutex(&st->lock);
  st->bay = 1;
  st->pll_locked = st->demod_locked = 1;
  st->demod[0] = kDemodulatorPowerUp;
  st->audio_control[0] = 0x80;  // out of power-on reset
  st->ucode_hash = kFnvBasis;
  return 0;
}

// Lock order: bus lock, then this state's lock, then the GPIO driver's.
bool Connected(const NimState* st) {
  // Must come before the lookup, as `bay` is used to index kBayPins just below.
  if (st->bay != 1 && st->bay != 2) return false;
  const BayPins& pins = kBayPins[st->bay];
  // Both pins have to be latched high. Either one low takes the I2C chips and the SPI encoder off
  // their buses together, because both answer functions ask here.
  return gpio::Pin(pins.reset).latch == 1 && gpio::Pin(pins.bus_switch).latch == 1;
}

// The address is compared before any lock is taken. The list has to match the switch in Transfer,
// whose default case treats whatever else gets through as audio.
bool Answers(std::uint16_t address) {
  if (address != kFrontEnd && address != kDemodulator && address != kAudioControl &&
      address != kAudioRegisters && address != kVideoDecoder)
    return false;
  NimState* st = State();
  if (st == nullptr) return false;
  SharedLock lock(&st->lock);
  return Connected(st);
}

// Returns null either for a register not found or for a full table; Audio tells the two apart by
// the direction of the transfer. Slots are never given back, and the pointer is to be used only
// while the lock is held.
AudioRegister* AudioSlot(NimState* st, std::uint32_t subaddress, bool create) {
  for (std::uint32_t i = 0; i < st->audio_count; ++i)
    if (st->audio[i].subaddress == subaddress) return &st->audio[i];
  if (!create || st->audio_count == kAudioSlots) return nullptr;
  AudioRegister* r = &st->audio[st->audio_count++];
  *r = AudioRegister{subaddress, {0, 0}};
  return r;
}

// Every byte of a read is the same status: 0x70 with the PLL locked, 0x30 without.
int FrontEnd(NimState* st, i2c::Transfer& t) {
  if (t.read) {
    for (std::uint32_t i = 0; i < t.count; ++i)
      t.data[i] = kStatusAlways | (st->pll_locked ? kStatusLocked : 0);
    return 0;
  }
  if (t.count != 4) return -EIO;  // the PLL takes whole programming words
  // A ring: once it is full, the oldest word is overwritten. Read uses the same modulo to put the
  // words back in order.
  std::memcpy(st->fe_writes[st->fe_count % kFrontEndWrites], t.data, 4);
  ++st->fe_count;
  return 0;
}

// A one-byte-subaddress register file; the subaddress steps per byte.
int RegisterFile(std::uint8_t* regs, i2c::Transfer& t, int read_only = -1, std::uint8_t status = 0) {
  if (t.mode != 1) return -EIO;
  // The default `read_only` of -1 matches no register, since r runs from 0 to 255. Given a
  // register number, reads of it return `status` and writes to it are dropped without an error.
  for (std::uint32_t i = 0; i < t.count; ++i) {
    // The cast wraps the subaddress and keeps the index inside the 256 bytes: four bytes from 254
    // touch 254, 255, 0 and 1.
    std::uint8_t r = static_cast<std::uint8_t>(t.subaddress + i);
    if (t.read)
      t.data[i] = static_cast<int>(r) == read_only ? status : regs[r];
    else if (static_cast<int>(r) != read_only)
      regs[r] = t.data[i];
  }
  return 0;
}

int Audio(NimState* st, i2c::Transfer& t) {
  if (t.mode != 1 || t.count != 2) return -EIO;
  std::uint8_t* word = nullptr;
  if (t.address == kAudioControl) {
    word = st->audio_control;
  } else if (t.read && t.subaddress == kAudioIdentity) {
    std::memcpy(t.data, kAudioId, 2);
    return 0;
  } else {
    // Only a write may create a slot, so probing reads cannot fill the table. The mask keeps the
    // three bytes of the subaddress.
    AudioRegister* r = AudioSlot(st, t.subaddress & 0xFFFFFF, !t.read);
    if (r == nullptr) {
      // For a write, null means that the table is full; for a read, that the register was never
      // written, and it then reads as zeros.
      if (!t.read) return -EIO;
      std::memset(t.data, 0, 2);
      return 0;
    }
    word = r->value;
  }
  if (t.read) std::memcpy(t.data, word, 2);
  else std::memcpy(word, t.data, 2);
  return 0;
}

// Holds the lock for the whole transfer, which the helpers it calls rely on. Errors go back as
// negative errno values, unlike the board-side functions, which use Fail.
int Transfer(i2c::Transfer& t) {
  NimState* st = State();
  if (st == nullptr) return -ENXIO;
  SharedLock lock(&st->lock);
  switch (t.address) {
    case kFrontEnd: return FrontEnd(st, t);
    case kDemodulator:
      // The lock status is worked out for each transfer, so SetDemodulatorLock shows in the next
      // read without changing the stored registers.
      return RegisterFile(st->demod, t, kDemodLockRegister, st->demod_locked ? kDemodLocked : 0);
    case kVideoDecoder: return RegisterFile(st->vdec, t);
    default: return Audio(st, t);
  }
}

// --- The encoder on SPI ------------------------------------------------------

bool EncoderAnswers(std::uint8_t slave) {
  if (slave != 0) return false;
  NimState* st = State();
  if (st == nullptr) return false;
  SharedLock lock(&st->lock);
  return Connected(st);
}

// Either edge of the select ends the frame, so the next byte is taken as a command byte.
// Deselecting also drops the read flag, after which EncoderGive returns 0xFF.
void EncoderSelect(bool asserted) {
  NimState* st = State();
  if (st == nullptr) return;
  SharedLock lock(&st->lock);
  st->enc_frame_bytes = 0;
  if (!asserted) st->enc_read = 0;
}

// Without a complete download every command is dropped silently. Standby is accepted from any
// state, so it also ends encoding; the encoding command works from standby alone.
void EncoderCommand(NimState* st, std::uint8_t command) {
  if (st->fault == static_cast<std::uint32_t>(EncoderFault::kCommandIgnored) || !st->enc_downloaded) return;
  if (command == kStandby) st->enc[kState] = kStandby;
  else if (command == kEncoding && st->enc[kState] == kStandby) st->enc[kState] = kEncoding;
}

// Cases that `break` go on to store the value in the register; those that `return` leave it
// unstored.
void EncoderWrite(NimState* st, std::uint8_t reg, std::uint8_t value) {
  switch (reg) {
    case kCommand: EncoderCommand(st, value); return;
    case kState: return;  // the encoder's own
    case kBootControl:
      // The 1 is then stored as the boot control, so data port bytes are not counted again until
      // the host writes 2 there.
      if (value == 1) {  // boot reset: a new download may begin
        st->ucode_bytes = 0;
        st->ucode_hash = kFnvBasis;
        st->enc_downloaded = 0;
        st->enc[kState] = 0;
        st->enc[kDownloadStatus] = 0;
      }
      break;
    case kDataPort:
      if (st->enc[kDownloadControl] == kDownloading && st->enc[kBootControl] == kBootLoad) {
        // The hash stops at the image size while the count goes on, so an overlong download shows
        // in ucode_bytes and the hash still covers just the image.
        if (st->ucode_bytes < kUcodeSize) st->ucode_hash = FnvStep(st->ucode_hash, value);
        ++st->ucode_bytes;
        // Equality makes this fire once, on the image's last byte. With the download fault set,
        // the bytes are still counted and hashed, but the status bit stays clear and commands go
        // on being ignored.
        if (st->ucode_bytes == kUcodeSize &&
            st->fault != static_cast<std::uint32_t>(EncoderFault::kDownloadFails)) {
          st->enc_downloaded = 1;
          st->enc[kDownloadStatus] |= 1;
        }
      }
      break;
    default:
      break;
  }
  st->enc[reg] = value;
}

// The first byte after a select change picks the register: 0xC2 is register 48 for reading, 0xFC
// register 63 for writing. The register does not step afterwards, so a whole run of microcode can
// follow a single 0xFC.
void EncoderTake(std::uint8_t byte) {
  NimState* st = State();
  if (st == nullptr) return;
  SharedLock lock(&st->lock);
  if (st->enc_frame_bytes++ == 0) {
    st->enc_register = (byte >> 2) & 0x3F;
    st->enc_read = (byte & 2) != 0;
    return;
  }
  if (!st->enc_read) EncoderWrite(st, st->enc_register, byte);
}

std::uint8_t EncoderGive() {
  NimState* st = State();
  if (st == nullptr) return 0xFF;
  SharedLock lock(&st->lock);
  // Outside a read frame there is nothing to send, and the answer is 0xFF.
  if (st->enc_frame_bytes == 0 || !st->enc_read) return 0xFF;
  // Reading the command register tells whether a command is still pending, not which one was
  // written last. It stays at 1 for as long as that fault is set.
  if (st->enc_register == kCommand)
    return st->fault == static_cast<std::uint32_t>(EncoderFault::kCommandPending) ? 0x01 : 0x00;
  return st->enc[st->enc_register];
}

void Status(const void* s, std::string& out) {
  auto* st = static_cast<const NimState*>(s);
  char line[200];
  std::snprintf(line, sizeof line,
                "pvr nim: %s, pll %s, demodulator %s, %u front-end word(s), encoder state %u, "
                "%u microcode byte(s)\n",
                st->bay == 0 ? "no module" : st->bay == 1 ? "bay 1" : "bay 2", st->pll_locked ? "locked" : "unlocked",
                st->demod_locked ? "locked" : "unlocked", st->fe_count, st->enc[kState], st->ucode_bytes);
  out += line;
}

// Runs `change` with the lock held and returns its result. The lambdas below use the comma
// operator to make the assignment and then return 0.
template <typename Change>
int Modify(Change change) {
  NimState* st = State();
  if (st == nullptr) return Fail(ENOENT);
  SharedLock lock(&st->lock);
  return change(st);
}

}  // namespace

// Uses the same step and basis as the running download hash, so the hash of an image file can be
// compared directly with ucode_hash after a full download.
std::uint32_t Fnv1a(const std::uint8_t* data, std::size_t n) {
  std::uint32_t h = kFnvBasis;
  for (std::size_t i = 0; i < n; ++i) h = FnvStep(h, data[i]);
  return h;
}

bool Read(View* out) {
  NimState* st = State();
  if (st == nullptr) return false;
  SharedLock lock(&st->lock);
  *out = View{};
  out->bay = static_cast<int>(st->bay);
  out->connected = Connected(st);
  out->front_end_write_count = st->fe_count;
  // Takes the words still in the ring, oldest first. If the ring held 4 and 6 had been written, i
  // would run from 2 to 5 and read places 2, 3, 0 and 1.
  std::uint32_t n = st->fe_count < kFrontEndWrites ? st->fe_count : kFrontEndWrites;
  for (std::uint32_t i = st->fe_count - n; i < st->fe_count; ++i) {
    std::array<std::uint8_t, 4> w;
    std::memcpy(w.data(), st->fe_writes[i % kFrontEndWrites], 4);
    out->front_end_writes.push_back(w);
  }
  std::memcpy(out->demodulator.data(), st->demod, 256);
  // The stored byte at this register is not the live status, so it is replaced by what a read over
  // the bus would give.
  out->demodulator[kDemodLockRegister] = st->demod_locked ? kDemodLocked : 0;
  std::memcpy(out->audio_control.data(), st->audio_control, 2);
  out->audio_registers.assign(st->audio, st->audio + st->audio_count);
  std::memcpy(out->video_decoder.data(), st->vdec, 256);
  std::memcpy(out->encoder.data(), st->enc, 64);
  out->ucode_bytes = st->ucode_bytes;
  out->ucode_hash = st->ucode_hash;
  return true;
}

// Takes the lock itself; code that already holds it must call the overload with the state pointer
// instead.
bool Connected() {
  NimState* st = State();
  if (st == nullptr) return false;
  SharedLock lock(&st->lock);
  return Connected(st);
}

int SetPllLock(bool locked) {
  return Modify([&](NimState* st) { return st->pll_locked = locked, 0; });
}

int SetDemodulatorLock(bool locked) {
  return Modify([&](NimState* st) { return st->demod_locked = locked, 0; });
}

// Acts on bytes that arrive or are read from now on. Setting the download fault after an image is
// complete does not undo that download.
int SetEncoderFault(EncoderFault fault) {
  return Modify([&](NimState* st) { return st->fault = static_cast<std::uint32_t>(fault), 0; });
}

HALYARD_DRIVER(i2c_pvr_nim_module, nullptr,
               .name = kDriver, .node = i2c::kNode, .state_size = sizeof(NimState), .load = Load,
               .status = Status)

}  // namespace halyard::board::pvr_nim
HALYARD_I2C_DEVICE(pvr_nim_module, ::halyard::board::i2c::Device{
                                       .name = "pvr_nim",
                                       .answers = ::halyard::board::pvr_nim::Answers,
                                       .transfer = ::halyard::board::pvr_nim::Transfer,
                                   })
HALYARD_SPI_SLAVE(pvr_nim_encoder, ::halyard::board::spi::Slave{
                                       .name = "pvr_nim encoder",
                                       .answers = ::halyard::board::pvr_nim::EncoderAnswers,
                                       .select = ::halyard::board::pvr_nim::EncoderSelect,
                                       .take = ::halyard::board::pvr_nim::EncoderTake,
                                       .give = ::halyard::board::pvr_nim::EncoderGive,
                                   })
