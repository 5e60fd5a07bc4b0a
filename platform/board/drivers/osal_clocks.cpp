// Physical addresses, cache maintenance, clocks, PLLs and the cycle counter
// of the simulated chip: fixed plausible values.
#include <time.h>

#include <cstring>

#include "osal_state.h"

namespace halyard::board::osal {

namespace {
constexpr Addr kDeviceMemory = 0x40000000u;
constexpr Addr kReservedWindow = 0x50000000u;
constexpr std::uint32_t kReservedFileOffset = 0x08000000u;
constexpr float kPixelClocks[] = {27.0e6f, 74.25e6f, 74.25e6f / 1.001f, 148.5e6f,
                                  148.5e6f / 1.001f, 13.5e6f};
}  // namespace

int PhysicalAddressRq(Call&, PhysicalAddressBlock* b) {
  Addr a = b->address;
  // 0x40001000 becomes 0x1000 here. In the reserved window, 0x50001000 becomes 0x1000 plus the
  // file offset, 0x08001000.
  if (a >= kDeviceMemory && a < kReservedWindow) {
    b->physical = static_cast<std::uint32_t>(a - kDeviceMemory);
  } else if (a >= kReservedWindow && a < kReservedWindow + 0x10000000u) {
    b->physical = static_cast<std::uint32_t>(a - kReservedWindow) + kReservedFileOffset;
  } else {
    // Keeps the low 29 bits: 0x80001000 gives 0x1000.
    b->physical = static_cast<std::uint32_t>(a) & 0x1FFFFFFFu;  // as for a directly mapped segment
  }
  return 0;
}

int CacheRq(Call&, void*) {
  // Host memory is coherent: nothing to flush or invalidate.
  return 0;
}

int PixelClocksRq(Call&, PixelClocksBlock* b) {
  if (b->table == 0) return Fail(EFAULT);
  auto* table = reinterpret_cast<float*>(b->table);
  // The caller's table must have room for ten floats. Six are filled in, the other four stay zero,
  // and the count returned is 6.
  std::memset(table, 0, 10 * sizeof(float));
  std::memcpy(table, kPixelClocks, sizeof kPixelClocks);
  b->count = std::size(kPixelClocks);
  return 0;
}

int SetPixelClockRq(Call& c, FloatBlock* b) {
  // Written as a negated comparison so that NaN is refused along with zero and negative values.
  if (!(b->value > 0.0f)) return Fail(EINVAL);
  OsalState* st = State(c);
  SharedLock lock(&st->lock);
  st->pixel_clock = b->value;
  return 0;
}

float ExternalPixelClock() {
  OsalState* st = BoardState();
  if (st == nullptr) return 0.0f;
  SharedLock lock(&st->lock);
  return st->pixel_clock;
}

int SynchronizeAnalogRq(Call&, WordResultBlock* b) {
  b->result = kResultOk;
  return 0;
}

int PllSettingsRq(Call&, PllSettingsBlock* b) {
  std::memset(b->settings, 0, sizeof b->settings);
  b->settings[0] = b->reference1;
  b->settings[1] = b->reference2;
  b->settings[2] = kSysClockHz;
  b->settings[3] = kMifClockHz;
  b->settings[4] = kCpuClockHz;
  // The settings are filled in either way; the result word alone says whether both references were
  // positive.
  b->result = b->reference1 > 0.0f && b->reference2 > 0.0f ? kResultOk : 3728;  // rangeError
  return 0;
}

int CallbackStrategyRq(Call& c, TwoWordsBlock* b) {
  OsalState* st = State(c);
  SharedLock lock(&st->lock);
  st->strategy_id = b->first;
  st->strategy = b->second;
  return 0;
}

int CycleCountRq(Call&, WordBlock* b) {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  // Seconds and nanoseconds are converted apart, in 64 bits, to avoid overflow. At 200 MHz, 500 ns
  // would give 500 * 200 / 1000 = 100 cycles.
  std::uint64_t cycles = static_cast<std::uint64_t>(t.tv_sec) * kCycleFrequency +
                         static_cast<std::uint64_t>(t.tv_nsec) * (kCycleFrequency / 1000000) / 1000;
  // Keeps the low 32 bits, so the counter wraps; an unsigned difference of two readings stays
  // right across a single wrap.
  b->value = static_cast<std::uint32_t>(cycles);
  return 0;
}

int CycleFrequencyRq(Call&, WordBlock* b) {
  b->value = kCycleFrequency;
  return 0;
}

// Takes the bare call because the block's type depends on the request: PLL settings are integer
// words, clock rates are floats. That is why it checks for a null block itself. A further request
// routed here needs its own case, or it would get the MIF clock rate.
int ClockWordRq(Call& c) {
  if (c.block == nullptr) return Fail(EFAULT);
  switch (c.request) {
    case kSysPll:
      static_cast<WordBlock*>(c.block)->value = kSysPllSetting;
      break;
    case kMifPll:
      static_cast<WordBlock*>(c.block)->value = kMifPllSetting;
      break;
    case kSysClockRate:
      static_cast<FloatBlock*>(c.block)->value = kSysClockHz;
      break;
    default:
      static_cast<FloatBlock*>(c.block)->value = kMifClockHz;
      break;
  }
  return 0;
}

}  // namespace halyard::board::osal
