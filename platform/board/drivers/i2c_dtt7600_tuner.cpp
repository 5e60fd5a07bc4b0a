// The tuner module's DTT7600 PLL tuner: it takes writes only (divider,
// control and band-switch bytes; then the auxiliary control byte with the
// AGC settings). The model keeps the last writes as they came and counts
// the divider writes, which is what the demodulator's lock follows. While a
// PVR module's buses are switched in, its front end answers 0xC2 instead.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "halyard/board/driver.h"
#include "halyard/board/i2c.h"
#include "halyard/board/pvr_nim.h"
#include "halyard/board/tuner_module.h"

namespace halyard::board::tuner_module {
namespace {

constexpr std::size_t kWriteBytes = 8;

struct TunerWrite {
  std::uint32_t count;
  std::uint8_t bytes[kWriteBytes];
};

struct TunerState {
  pthread_mutex_t lock;
  std::uint8_t absent;
  std::uint32_t writes;  // all writes so far; the ring holds the last kTunerLog
  TunerWrite ring[kTunerLog];
  std::uint32_t tunings;
  std::uint32_t divider;  // of the last tuning
};

TunerState* State() { return DriverStateAs<TunerState>(kTunerDriver); }

int LoadTuner(void* s) {
  InitSharedMutex(&static_cast<TunerState*>(s)->lock);
  return 0;
}

bool Answers(std::uint16_t address) {
  if (i2c::BusAddress(address) != kTunerWrite || pvr_nim::Connected()) return false;
  TunerState* st = State();
  if (st == nullptr) return false;
  SharedLock lock(&st->lock);
  return !st->absent;
}

int Transfer(i2c::Transfer& t) {
  TunerState* st = State();
  if (st == nullptr) return -ENXIO;
  if (t.read) return -EIO;  // the tuner is never read
  SharedLock lock(&st->lock);
  TunerWrite& w = st->ring[st->writes % kTunerLog];
  w.count = std::min<std::uint32_t>(t.count, kWriteBytes);
  if (w.count != 0) std::memcpy(w.bytes, t.data, w.count);
  ++st->writes;
  // Divider byte 1 has its top bits clear; a control byte has bit 7 set.
  if (t.count >= 4 && (t.data[0] & 0xC0) == 0) {
    ++st->tunings;
    st->divider = static_cast<std::uint32_t>((t.data[0] & 0x3F) << 8 | t.data[1]);
  }
  return 0;
}

void Status(const void* s, std::string& out) {
  auto* st = static_cast<const TunerState*>(s);
  char line[96];
  std::snprintf(line, sizeof line, "tuner: %s, %u write(s), %u tuning(s)\n",
                st->absent ? "unplugged" : "0xC2", st->writes, st->tunings);
  out += line;
}

}  // namespace

bool ReadTuner(Tuner* out) {
  TunerState* st = State();
  if (st == nullptr) return false;
  SharedLock lock(&st->lock);
  out->writes.clear();
  std::uint32_t n = std::min<std::uint32_t>(st->writes, kTunerLog);
  for (std::uint32_t i = st->writes - n; i < st->writes; ++i) {
    const TunerWrite& w = st->ring[i % kTunerLog];
    out->writes.emplace_back(w.bytes, w.bytes + w.count);
  }
  out->tunings = st->tunings;
  // The divider counts 62.5 kHz steps of the local oscillator, 44 MHz above
  // the channel's centre.
  constexpr std::uint64_t kStepHz = 62500, kIfHz = 44000000;
  std::uint64_t oscillator = st->divider * kStepHz;
  out->frequency_hz = st->tunings != 0 && oscillator > kIfHz ? oscillator - kIfHz : 0;
  return true;
}

int SetTunerPresent(bool present) {
  TunerState* st = State();
  if (st == nullptr) return Fail(ENOENT);
  SharedLock lock(&st->lock);
  st->absent = !present;
  return 0;
}

HALYARD_DRIVER(i2c_dtt7600_tuner, nullptr,
               .name = kTunerDriver, .node = i2c::kNode, .state_size = sizeof(TunerState), .load = LoadTuner,
               .status = Status)

}  // namespace halyard::board::tuner_module
HALYARD_I2C_DEVICE(dtt7600_tuner, ::halyard::board::i2c::Device{
                                      .name = "tuner",
                                      .answers = ::halyard::board::tuner_module::Answers,
                                      .transfer = ::halyard::board::tuner_module::Transfer,
                                  })
