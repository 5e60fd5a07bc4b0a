// The GPIO driver behind "/dev/QVGpio": pins, the SIO watchdog and board
// reset, the EPC watchdog timer; and on six of the pins the SDI board's
// EPCS4 configuration flash.
//
// The flash sees its lines only while both access-enable lines are high
// (the FPGA holds them otherwise). It samples the data line on a rising
// clock edge with chip select low and, in the output phase of an
// instruction, drives the next bit on its data-out line at that same edge,
// so the host reads it while the clock is high. An instruction takes
// effect when chip select rises again.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "halyard/board/driver.h"
#include "halyard/board/epcs.h"
#include "halyard/board/gpio.h"
#include "halyard/board/sdi.h"
#include "sdi_model.h"

namespace halyard::board::gpio {
namespace {

using namespace sdi;
using namespace epcs;

constexpr std::uint32_t kLoggedBytes = 8;
// How long the device stays busy after an instruction that writes; the
// instructions it gets meanwhile (other than read status) are ignored.
constexpr std::int64_t kPageProgramMs = 5, kSectorEraseMs = 2000, kBulkEraseMs = 6000,
                       kWriteStatusMs = 5;

// Holds both the device's lasting state and the progress of the current instruction. The head,
// page and logged arrays are not cleared between instructions; bytes_in and page_bytes tell how
// much of them belongs to the current one.
struct Flash {
  std::uint32_t absent, stuck;
  std::uint32_t active;     // chip select low while attached
  std::uint32_t bits_in;    // bits sampled in this instruction
  std::uint32_t bits_out;   // bits driven in this instruction
  // `shift` gathers the bits of the byte being received. `wel` must be 1 for a write or an erase
  // to act, and goes back to 0 after each such instruction that is carried through in whole bytes.
  std::uint8_t shift, opcode, status, wel;
  std::uint8_t out_level, pad[3];
  std::uint32_t bytes_in;   // whole bytes received, opcode included
  std::uint8_t head[4];     // opcode and address bytes
  std::uint8_t page[kPageSize];
  std::uint32_t page_bytes;  // data bytes received for a write (may exceed a page)
  // The first bytes after the opcode. Besides feeding the log, the first of them is the new value
  // for a status write.
  std::uint8_t logged[kLoggedBytes];
  std::uint8_t out_byte;
  std::uint32_t read_address;
  std::int64_t busy_until_ms;  // CLOCK_MONOTONIC, the same in every process
  LogRing log;
};

struct GpioState {
  pthread_mutex_t lock;
  // Kept for input pins too, so a pin turned into an output drives its latched level at once.
  std::uint8_t latch[kPinCount];      // output register
  std::uint8_t direction[kPinCount];  // 1 output
  std::uint8_t input[kPinCount];      // level from outside when not driven
  std::uint32_t function[kPinCount];
  WatchdogView watchdog;
  std::uint32_t epc_started;
  Flash flash;
  std::uint32_t drives;  // set and reset requests so far; the ring keeps the last kDriveLog
  PinDrive drive_log[kDriveLog];
};

// For the functions called from outside a request, which must handle null; request handlers take
// the state from their Call.
GpioState* BoardState() { return DriverStateAs<GpioState>(kDriver); }

// The host must itself drive both enable lines high: an outside level on an undriven enable pin
// doesn't count.
bool Attached(const GpioState* st) {
  return !st->flash.absent && st->direction[kPinEnableA] && st->latch[kPinEnableA] &&
         st->direction[kPinEnableB] && st->latch[kPinEnableB];
}

// Tells whether the current instruction has passed from input to output. Reading the id or data
// needs the opcode and three more bytes, 32 bits; reading the status needs the opcode alone, 8
// bits.
bool FlashDrivesOut(const GpioState* st) {
  const Flash& f = st->flash;
  if (!Attached(st) || !f.active) return false;
  switch (f.opcode) {
    case kReadId: return f.bits_in >= 32 || f.bits_out > 0;
    case kReadBytes: return f.bits_in >= 32 || f.bits_out > 0;
    case kReadStatus: return f.bits_in >= 8 || f.bits_out > 0;
    default: return false;
  }
}

// The effective level of a pin: the host's own output wins, then the flash on its data-out line,
// then the outside level. The caller must have checked that `pin` is below kPinCount.
int Line(const GpioState* st, std::uint32_t pin) {
  if (st->direction[pin]) return st->latch[pin];
  if (pin == kPinDataOut && FlashDrivesOut(st)) return st->flash.out_level;
  return st->input[pin];
}

// --- The flash file ---------------------------------------------------------

bool FlashIo(bool write, std::uint32_t address, std::uint8_t* bytes, std::uint32_t n) {
  int fd = ::open(BoardFilePath(kFlashFile).c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return false;
  ssize_t done = write ? ::pwrite(fd, bytes, n, address) : ::pread(fd, bytes, n, address);
  ::close(fd);
  // A short transfer counts as a failure, just like an error.
  return done == static_cast<ssize_t>(n);
}

// Writes the erased state, in which all bits are 1; programming can then clear them.
void FlashFill(std::uint32_t address, std::uint32_t n) {
  std::vector<std::uint8_t> ff(n, 0xFF);
  FlashIo(true, address, ff.data(), n);
}

std::uint8_t FlashByte(std::uint32_t address) {
  // Stays 0xFF if the read fails, so the host then sees an erased byte.
  std::uint8_t b = 0xFF;
  FlashIo(false, address % kFlashSize, &b, 1);
  return b;
}

std::int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// No timer runs: the device becomes ready simply because the clock passes the stored deadline.
bool Busy(const Flash& f) { return NowMs() < f.busy_until_ms; }

// Bit i moves to bit 7 - i, so 0x01 becomes 0x80 and 0xB0 becomes 0x0D.
std::uint8_t Reverse(std::uint8_t b) {
  std::uint8_t r = 0;
  for (int i = 0; i < 8; ++i) r |= ((b >> i) & 1) << (7 - i);
  return r;
}

// The three bytes after the opcode, highest first: 01 02 03 is 0x010203, wrapped to the size of
// the flash. Meaningful only once four bytes have come in; before that, `head` still holds bytes
// of an earlier instruction.
std::uint32_t Address(const Flash& f) {
  return (std::uint32_t{f.head[1]} << 16 | std::uint32_t{f.head[2]} << 8 | f.head[3]) % kFlashSize;
}

// --- The instruction state machine -----------------------------------------

void Begin(Flash& f) {
  // Resets only the progress of one instruction. Status, `wel` and the busy deadline belong to the
  // device and must survive from one instruction to the next.
  f.active = 1;
  f.bits_in = f.bits_out = f.bytes_in = f.page_bytes = 0;
  f.shift = 0;
  f.opcode = 0;
}

void TakeByte(Flash& f, std::uint8_t raw) {
  if (f.bytes_in < 4) f.head[f.bytes_in] = raw;
  // Set before the tests below, which depend on the opcode.
  if (f.bytes_in == 0) f.opcode = raw;
  std::uint8_t value = raw;
  if (f.opcode == kWriteBytes && f.bytes_in >= 4) {
    value = Reverse(raw);  // data bytes travel least significant bit first
    // The buffer is indexed by position in the flash page, so data for address 0x0000FE lands at
    // 0xFE, 0xFF and then 0x00. Data beyond a page's worth overwrites the oldest bytes.
    f.page[(Address(f) + f.page_bytes) % kPageSize] = value;
    ++f.page_bytes;
  }
  // Index 0 is the byte after the opcode. Write data is logged as stored in the flash, with its
  // bits already turned round.
  if (f.bytes_in >= 1 && f.bytes_in <= kLoggedBytes) f.logged[f.bytes_in - 1] = value;
  ++f.bytes_in;
}

// One edge either drives a bit out or samples one, never both, so bits_in stands still once output
// has begun.
void RisingClock(GpioState* st) {
  Flash& f = st->flash;
  if (FlashDrivesOut(st)) {
    std::uint32_t k = f.bits_out % 8;
    // A new byte is fetched every eight bits. A host that keeps clocking a status read therefore
    // sees the busy bit drop, and a data read moves on to the next address.
    if (k == 0) {
      if (f.opcode == kReadId) f.out_byte = kSiliconId;
      else if (f.opcode == kReadStatus)
        f.out_byte = f.status | (f.wel ? kStatusWriteEnabled : 0) | (Busy(f) ? kStatusBusy : 0);
      else f.out_byte = FlashByte(f.read_address++);
    }
    // Data leaves lowest bit first, id and status highest bit first: for 0x01 the 1 is the first
    // bit of a data read, but the last bit of a status read.
    int bit = f.opcode == kReadBytes ? (f.out_byte >> k) & 1 : (f.out_byte >> (7 - k)) & 1;
    f.out_level = static_cast<std::uint8_t>(bit);
    ++f.bits_out;
    return;
  }
  // The first bit received ends up highest. A data line the host doesn't drive is sampled as 0.
  f.shift = static_cast<std::uint8_t>(f.shift << 1 | (st->latch[kPinDataIn] && st->direction[kPinDataIn]));
  ++f.bits_in;
  if (f.bits_in % 8 == 0) {
    TakeByte(f, f.shift);
    // The address is complete with the 32nd bit, and the next rising edge already drives data, so
    // it has to be fixed here.
    if (f.opcode == kReadBytes && f.bytes_in == 4) f.read_address = Address(f);
  }
}

// Writes the opcode, up to eight following bytes, a count of the rest and the whole bytes driven
// out. Eleven bytes after the opcode show as eight values and " +3"; 12 bits out show as " out 1".
std::string LogLine(const Flash& f) {
  char b[8];
  std::snprintf(b, sizeof b, "0x%02x", f.opcode);
  std::string line = b;
  std::uint32_t following = f.bytes_in ? f.bytes_in - 1 : 0;
  for (std::uint32_t i = 0; i < following && i < kLoggedBytes; ++i) {
    std::snprintf(b, sizeof b, " %02x", f.logged[i]);
    line += b;
  }
  if (following > kLoggedBytes) line += " +" + std::to_string(following - kLoggedBytes);
  if (f.bits_out) line += " out " + std::to_string(f.bits_out / 8);
  return line;
}

// Carries out the instruction when chip select rises. Fewer than eight bits leave no trace, not
// even in the log. During a busy time anything but a status read is logged with " busy" and
// dropped, with `wel` unchanged.
void End(GpioState* st) {
  Flash& f = st->flash;
  f.active = 0;
  if (f.bytes_in == 0) return;
  if (f.opcode != kReadStatus && Busy(f)) {
    f.log.Add(LogLine(f) + " busy");
    return;
  }
  f.log.Add(LogLine(f));
  bool whole = f.bits_in % 8 == 0;  // a write instruction cut mid-byte is ignored
  auto busy_for = [&](std::int64_t ms) { f.busy_until_ms = NowMs() + ms; };
  switch (f.opcode) {
    case kWriteEnable: if (whole) f.wel = 1; break;
    case kWriteDisable: if (whole) f.wel = 0; break;
    case kWriteStatus:
      if (whole && f.wel && f.bytes_in >= 2) {
        // Keeps bits 2 to 4 only, so 0xFF is stored as 0x1C. The write-enabled and busy bits are
        // added by RisingClock when the status is read.
        f.status = f.logged[0] & 0x1C;
        busy_for(kWriteStatusMs);
      }
      // Cleared even when the instruction was too short to act, so each write or erase needs a
      // write enable of its own. The other write and erase cases do the same.
      if (whole) f.wel = 0;
      break;
    case kEraseSector:
      if (whole && f.wel && f.bytes_in >= 4) {
        // The top address byte picks the sector, wrapped to the number of sectors; the two lower
        // bytes play no part, so an address anywhere in a sector erases all of it.
        FlashFill(f.head[1] % (kFlashSize / kSectorSize) * kSectorSize, kSectorSize);
        busy_for(kSectorEraseMs);
      }
      if (whole) f.wel = 0;
      break;
    case kEraseBulk:
      if (whole && f.wel) {
        FlashFill(0, kFlashSize);
        busy_for(kBulkEraseMs);
      }
      if (whole) f.wel = 0;
      break;
    case kWriteBytes:
      if (whole && f.wel && f.page_bytes > 0 && !f.stuck) {
        // Programming only clears bits; the address wraps inside its page.
        std::uint32_t base = Address(f) & ~(kPageSize - 1);
        std::uint8_t cur[kPageSize];
        // The present contents are needed because new data is combined with them, and because
        // bytes not sent must be written back unchanged.
        FlashIo(false, base, cur, kPageSize);
        // Past a page's worth, the last 256 bytes received are what counts.
        std::uint32_t n = f.page_bytes < kPageSize ? f.page_bytes : kPageSize;
        std::uint32_t first = Address(f) % kPageSize;
        // Visits only the positions received in this instruction, since the rest of the page
        // buffer may hold older data.
        for (std::uint32_t i = 0; i < n; ++i) {
          std::uint32_t at = (first + i) % kPageSize;
          // A cleared bit stays cleared: 0xF0 in the flash programmed with 0x3C gives 0x30. Only
          // an erase brings ones back.
          cur[at] &= f.page[at];
        }
        FlashIo(true, base, cur, kPageSize);
      }
      // Also reached when programming is stuck: the busy time and `wel` then behave as usual, and
      // the host can tell only by reading the data back.
      if (whole && f.wel && f.page_bytes > 0) busy_for(kPageProgramMs);
      if (whole) f.wel = 0;
      break;
    default:
      break;
  }
}

// Drives what changed on the lines into the flash.
void LinesChanged(GpioState* st, int old_select, int old_clock, bool was_attached) {
  bool attached = Attached(st);
  if (!attached) {
    // Losing an enable line drops the instruction without End, so it neither takes effect nor
    // appears in the log.
    if (was_attached) st->flash.active = 0;
    return;
  }
  int select = Line(st, kPinSelect), clock = Line(st, kPinClock);
  if (!was_attached) old_select = 1;  // the host takes over with the select released
  if (old_select && !select) {
    Begin(st->flash);
  } else if (!old_select && select) {
    // The instruction may already have been dropped by SetFlashAbsent; then there is nothing to
    // end.
    if (st->flash.active) End(st);
    return;
  }
  if (st->flash.active && !old_clock && clock) RisingClock(st);
}

template <typename Change>
void ChangePins(GpioState* st, Change change) {
  // The old levels must be read before `change` runs. Edges come from effective line levels, not
  // from requests: setting a pin that is already high makes none, while changing a pin's direction
  // can. The caller holds the lock.
  int old_select = Line(st, kPinSelect), old_clock = Line(st, kPinClock);
  bool was_attached = Attached(st);
  change();
  LinesChanged(st, old_select, old_clock, was_attached);
}

// --- Requests ---------------------------------------------------------------

int Load(void* s) {
  auto* st = static_cast<GpioState*>(s);
  InitSharedMutex(&st->lock);
  if (int err = CreateBoardFile(kFlashFile, kFlashSize); err != 0) return err;
  // Each load starts with an erased flash, whatever the file held before.
  FlashFill(0, kFlashSize);
  return 0;
}

int PinConfig(Call& c, PinConfigBlock* b) {
  auto* st = static_cast<GpioState*>(c.state);
  if (b->pin >= kPinCount) return Fail(EINVAL);
  SharedLock lock(&st->lock);
  // Only remembered for CheckPinConfig; it has no influence on the level of the pin.
  st->function[b->pin] = b->function;
  b->result = 0;
  return 0;
}

int CheckPinConfig(Call& c, CheckPinConfigBlock* b) {
  auto* st = static_cast<GpioState*>(c.state);
  if (b->pin >= kPinCount) return Fail(EINVAL);
  SharedLock lock(&st->lock);
  // Here 1 means that the function matches, and 0 that it doesn't.
  b->result = st->function[b->pin] == b->function ? 1 : 0;
  return 0;
}

int Drive(Call& c, PinBlock* b, std::uint8_t level) {
  auto* st = static_cast<GpioState*>(c.state);
  if (b->pin >= kPinCount) return Fail(EINVAL);
  SharedLock lock(&st->lock);
  // The latch also changes on an input pin, where the line itself stays as it is.
  ChangePins(st, [&] { st->latch[b->pin] = level; });
  // Each accepted request is logged, even one that repeats the present level. `drives` keeps
  // counting, and its remainder picks the slot, so the oldest entry is overwritten.
  st->drive_log[st->drives++ % kDriveLog] = PinDrive{b->pin, level};
  b->result = 0;
  return 0;
}
int SetPin(Call& c, PinBlock* b) { return Drive(c, b, 1); }
int ResetPin(Call& c, PinBlock* b) { return Drive(c, b, 0); }

int ConfigPin(Call& c, ConfigPinBlock* b) {
  auto* st = static_cast<GpioState*>(c.state);
  if (b->pin >= kPinCount) return Fail(EINVAL);
  SharedLock lock(&st->lock);
  // Reduced to 0 or 1, as any nonzero direction means output.
  ChangePins(st, [&] { st->direction[b->pin] = b->direction ? 1 : 0; });
  b->result = 0;
  return 0;
}

int ReadPin(Call& c, PinBlock* b) {
  auto* st = static_cast<GpioState*>(c.state);
  if (b->pin >= kPinCount) return Fail(EINVAL);
  SharedLock lock(&st->lock);
  b->result = static_cast<std::uint32_t>(Line(st, b->pin));
  return 0;
}

// Only counts the start and notes the time-out; no timer runs here. BoardReset and EpcStart
// likewise just record their request.
int SioWatchdogStart(Call& c, SioWatchdogBlock* b) {
  auto* st = static_cast<GpioState*>(c.state);
  SharedLock lock(&st->lock);
  ++st->watchdog.sio_starts;
  st->watchdog.sio_timeout = b->a;
  b->result = 0;
  return 0;
}

int BoardReset(Call& c, WordBlock* b) {
  auto* st = static_cast<GpioState*>(c.state);
  SharedLock lock(&st->lock);
  ++st->watchdog.resets;
  st->watchdog.last_reset = b->a;
  return 0;
}

int EpcStart(Call& c, WordBlock* b) {
  auto* st = static_cast<GpioState*>(c.state);
  SharedLock lock(&st->lock);
  st->epc_started = 1;
  ++st->watchdog.epc_starts;
  st->watchdog.epc_period = b->a;
  return 0;
}

int EpcReload(Call& c, void*) {
  auto* st = static_cast<GpioState*>(c.state);
  SharedLock lock(&st->lock);
  // A reload is valid only after EpcStart has run once; nothing here clears that flag again.
  if (!st->epc_started) return Fail(EINVAL);
  ++st->watchdog.epc_reloads;
  return 0;
}

void Status(const void* s, std::string& out) {
  auto* st = static_cast<const GpioState*>(s);
  std::string outputs;
  for (std::uint32_t p = 0; p < kPinCount; ++p)
    if (st->direction[p]) outputs += " " + std::to_string(p) + "=" + std::to_string(st->latch[p]);
  out += "gpio outputs:" + (outputs.empty() ? std::string(" none") : outputs) + "\n";
  char line[200];
  std::snprintf(line, sizeof line,
                "gpio watchdog: sio starts %u (time-out %u), resets %u, epc starts %u, reloads %u\n",
                st->watchdog.sio_starts, st->watchdog.sio_timeout, st->watchdog.resets,
                st->watchdog.epc_starts, st->watchdog.epc_reloads);
  out += line;
  std::snprintf(line, sizeof line, "sdi flash: %s%s, held by %s\n",
                st->flash.absent ? "absent" : "present", st->flash.stuck ? ", programming stuck" : "",
                Attached(st) ? "host" : "fpga");
  out += line;
}

const RequestHandler kRequests[] = {
    {kPinConfig, WithBlock<PinConfig>},
    {kCheckPinConfig, WithBlock<CheckPinConfig>},
    {kSetPin, WithBlock<SetPin>},
    {kResetPin, WithBlock<ResetPin>},
    {kConfigPin, WithBlock<ConfigPin>},
    {kReadPin, WithBlock<ReadPin>},
    {kSioWatchdogStart, WithBlock<SioWatchdogStart>},
    {kBoardReset, WithBlock<BoardReset>},
    {kEpcWatchdogReload, WithBlock<EpcReload>},
    {kEpcWatchdogStart, WithBlock<EpcStart>},
};

}  // namespace

// The level shows only while the pin is an input that the flash isn't driving; otherwise it is
// kept until then.
int SetInputLevel(std::uint32_t pin, int level) {
  auto* st = BoardState();
  if (st == nullptr || pin >= kPinCount) return -1;
  SharedLock lock(&st->lock);
  st->input[pin] = level ? 1 : 0;
  return 0;
}

PinView Pin(std::uint32_t pin) {
  PinView v;
  auto* st = BoardState();
  if (st == nullptr || pin >= kPinCount) return v;
  SharedLock lock(&st->lock);
  v.level = Line(st, pin);
  v.direction = st->direction[pin];
  v.latch = st->latch[pin];
  return v;
}

std::vector<PinDrive> PinDrives() {
  std::vector<PinDrive> out;
  auto* st = BoardState();
  if (st == nullptr) return out;
  SharedLock lock(&st->lock);
  std::uint32_t n = std::min<std::uint32_t>(st->drives, kDriveLog);
  // Oldest first. With a ring of 4 and 6 drives, i runs from 2 to 5 and reads slots 2, 3, 0 and 1.
  for (std::uint32_t i = st->drives - n; i < st->drives; ++i) out.push_back(st->drive_log[i % kDriveLog]);
  return out;
}

void ClearPinDrives() {
  auto* st = BoardState();
  if (st == nullptr) return;
  SharedLock lock(&st->lock);
  // The ring's contents stay, but with a count of 0 PinDrives no longer reaches them.
  st->drives = 0;
}

WatchdogView Watchdog() {
  auto* st = BoardState();
  if (st == nullptr) return {};
  SharedLock lock(&st->lock);
  return st->watchdog;
}

}  // namespace halyard::board::gpio

namespace halyard::board::sdi {

using gpio::BoardState;

int SetFlashAbsent(bool absent) {
  auto* st = BoardState();
  if (st == nullptr) return -1;
  SharedLock lock(&st->lock);
  st->flash.absent = absent;
  // Drops the current instruction without carrying it out. If the flash comes back while select is
  // still low, it waits for the next falling edge of select.
  if (absent) st->flash.active = 0;
  return 0;
}

// Holds back only the programming of data; erases and status writes still work.
int SetFlashStuck(bool stuck) {
  auto* st = BoardState();
  if (st == nullptr) return -1;
  SharedLock lock(&st->lock);
  st->flash.stuck = stuck;
  return 0;
}

std::string FlashLog() {
  auto* st = BoardState();
  if (st == nullptr) return "";
  SharedLock lock(&st->lock);
  return st->flash.log.Text();
}

void ClearLogs() {
  // Comes before the state check and outside the lock, so the SPI log is cleared even when this
  // driver has no state.
  ClearSpiLog();
  auto* st = BoardState();
  if (st == nullptr) return;
  SharedLock lock(&st->lock);
  st->flash.log.Clear();
}

HALYARD_DRIVER(gpio_pins, gpio::kRequests,
               .name = gpio::kDriver, .node = gpio::kNode, .state_size = sizeof(gpio::GpioState),
               .load = gpio::Load, .status = gpio::Status)

}  // namespace halyard::board::sdi
