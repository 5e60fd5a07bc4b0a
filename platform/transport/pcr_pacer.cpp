/*
 * Maps each PCR to a wall-clock time by its distance from an anchor pair, pcr0_ and t0_, and takes
 * a new anchor when the stream jumps or runs late.
 */
#include "halyard/ts/pcr_pacer.h"

#include "halyard/ts/ts_packet.h"

namespace halyard::ts {
namespace {
constexpr std::uint64_t kPcrHz = 27000000;
constexpr std::uint64_t kMaxJump = 5 * kPcrHz;
constexpr auto kMaxLate = std::chrono::seconds(1);
}  // namespace

PcrPacer::Clock::time_point PcrPacer::Due(std::uint64_t pcr, Clock::time_point now) {
  pcr %= kPcrWrap;
  if (anchored_) {
    // Forward distances, so the wrap at 2^33 needs no special case.
    std::uint64_t step = (pcr + kPcrWrap - last_) % kPcrWrap;
    std::uint64_t delta = (pcr + kPcrWrap - pcr0_) % kPcrWrap;
    last_ = pcr;
    if (step <= kMaxJump) {
      // 27 ticks last 1000 ns, so a delta of 27000000 gives one second.
      auto due = t0_ + std::chrono::nanoseconds(delta * 1000 / 27);
      if (due + kMaxLate >= now) return due;
    }
  }
  anchored_ = true;
  pcr0_ = pcr;
  last_ = pcr;
  t0_ = now;
  return now;
}

}  // namespace halyard::ts
