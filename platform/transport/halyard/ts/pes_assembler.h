// Reassembles the PES packets of one PID from its transport packets and
// hands over each one's elementary-stream bytes with its time stamps.
//
// A PES packet with a PES_packet_length ends when that many bytes have come;
// one without (video) ends where the next one starts. Continuity is checked
// as for sections (a repeated packet is dropped, a jump loses data); packets
// with the transport error bit or a scrambled payload are dropped and count
// as lost. A unit that lost bytes is still handed over, marked damaged.
// Nothing in the data can make a unit grow past the assembler's limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "halyard/ts/ts_packet.h"

namespace halyard::ts {

struct PesUnit {
  const std::uint8_t* data = nullptr;  // elementary-stream bytes (the PES payload)
  std::size_t size = 0;
  std::uint8_t streamId = 0;
  bool hasPts = false, hasDts = false;
  std::uint64_t pts = 0, dts = 0;  // 33 bits of 90 kHz; dts = pts when only a PTS came
  bool damaged = false;            // bytes of this unit were lost or cut off
  bool discontinuity = false;      // data was lost, or a discontinuity signalled, before it
};

struct PesCounters {
  std::uint64_t packets = 0;
  std::uint64_t units = 0;
  std::uint64_t bytes = 0;             // elementary-stream bytes handed over
  std::uint64_t continuityErrors = 0;  // counter jumps (lost packets)
  std::uint64_t duplicates = 0;
  std::uint64_t discontinuities = 0;   // signalled by the adaptation field
  std::uint64_t transportErrors = 0;   // packets with the transport error bit
  std::uint64_t scrambled = 0;
  std::uint64_t headerErrors = 0;      // no start code, or flags and lengths that do not fit
  std::uint64_t overflows = 0;         // units cut at the limit
  std::uint64_t damaged = 0;           // units handed over damaged
};

class PesAssembler {
 public:
  static constexpr std::size_t kDefaultLimit = std::size_t{4} << 20;
  explicit PesAssembler(std::size_t limit = kDefaultLimit) : limit_(limit) {}

  // One packet of the PID, already parsed. Calls sink(const PesUnit&) for
  // each unit the packet completes: the one it ends by starting another,
  // and a bounded one it fills.
  template <typename Sink>
  void Packet(const PacketHeader& h, Sink&& sink) {
    if (!Accept(h)) return;
    if (h.payloadUnitStart) {
      if (open_) Deliver(sink);
      Begin(h.discontinuity);
    } else if (!open_) {
      return;  // the middle of a unit whose start we did not see
    }
    Append(h.payload, h.payloadSize);
    if (Whole()) Deliver(sink);
  }
  // Hands over the unit still open (the stream ended).
  template <typename Sink>
  void Flush(Sink&& sink) {
    if (open_) Deliver(sink);
  }
  // Forgets the open unit and the continuity state (the PID was re-routed).
  void Reset();
  const PesCounters& counters() const { return counters_; }

 private:
  bool Accept(const PacketHeader& h);
  void Lost();
  void Begin(bool signalled);
  void Append(const std::uint8_t* p, std::size_t n);
  bool Whole() const;
  // Reads the PES header of the open unit into u; false (counted) when it
  // is not one.
  bool Parse(PesUnit* u);
  template <typename Sink>
  void Deliver(Sink& sink) {
    PesUnit u;
    if (Parse(&u)) sink(static_cast<const PesUnit&>(u));
    open_ = false;
  }

  std::size_t limit_;
  std::vector<std::uint8_t> buf_;
  bool open_ = false;
  bool damaged_ = false;
  bool discontinuity_ = false;
  bool lostBefore_ = false;
  int lastCc_ = -1;
  PesCounters counters_;
};

}  // namespace halyard::ts
