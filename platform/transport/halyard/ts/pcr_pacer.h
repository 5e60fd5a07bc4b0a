// Paces a transport stream by its program clock reference: the first PCR
// anchors the stream's clock to the wall clock, each later one says when its
// packet is due. A PCR that jumps backwards or more than a few seconds ahead
// from the PCR before it (a discontinuity or a loop), or a stream that has fallen far behind,
// re-anchors instead of stalling or bursting.
#pragma once

#include <chrono>
#include <cstdint>

namespace halyard::ts {

class PcrPacer {
 public:
  using Clock = std::chrono::steady_clock;

  // When the packet carrying `pcr` (27 MHz) should leave.
  Clock::time_point Due(std::uint64_t pcr, Clock::time_point now);
  // Forget the anchor (after a pause, a seek or a new file).
  void Reset() { anchored_ = false; }

 private:
  bool anchored_ = false;
  std::uint64_t pcr0_ = 0;
  std::uint64_t last_ = 0;
  Clock::time_point t0_{};
};

}  // namespace halyard::ts
