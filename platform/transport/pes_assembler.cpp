/*
 * Gathers the payloads of one PID into buf_ and reads the PES header only when a unit is handed
 * over. Accept screens each packet, Begin opens a unit, Append adds bytes and Whole tells when a
 * bounded unit is full. Loss inside an open unit marks it damaged, while loss between units is
 * kept in lostBefore_ for the next Begin.
 */
#include "halyard/ts/pes_assembler.h"

#include "halyard/bitreader.h"

namespace halyard::ts {
namespace {

// Stream ids whose packets carry no optional PES header (13818-1 2.4.3.7).
bool PlainStreamId(std::uint8_t id) {
  return id == 0xBC || id == 0xBE || id == 0xBF || id == 0xF0 || id == 0xF1 || id == 0xF2 ||
         id == 0xF8 || id == 0xFF;
}

// A 33-bit time stamp: 3 + 15 + 15 bits, each part followed by a marker.
std::uint64_t TimeStamp(BitReader& r) {
  std::uint64_t t = std::uint64_t{r.u(3)} << 30;
  r.skip(1);
  t |= std::uint64_t{r.u(15)} << 15;
  r.skip(1);
  t |= r.u(15);
  r.skip(1);
  return t;
}

}  // namespace

void PesAssembler::Reset() {
  open_ = false;
  buf_.clear();
  lastCc_ = -1;
  lostBefore_ = false;
}

void PesAssembler::Lost() {
  if (open_) {
    damaged_ = true;
  } else {
    lostBefore_ = true;
  }
}

bool PesAssembler::Accept(const PacketHeader& h) {
  ++counters_.packets;
  if (h.transportError) {
    ++counters_.transportErrors;
    Lost();
    return false;
  }
  if (h.discontinuity) ++counters_.discontinuities;
  if (!h.hasPayload) return false;  // the counter does not move without payload
  if (lastCc_ >= 0 && !h.discontinuity) {
    if (h.continuity == lastCc_) {
      ++counters_.duplicates;
      return false;
    }
    // The counter has 4 bits, so 0 rightly follows 15.
    if (h.continuity != ((lastCc_ + 1) & 0x0F)) {
      ++counters_.continuityErrors;
      Lost();
    }
  }
  // Moved on before the scrambling test, so a dropped scrambled packet does not make the next one
  // look like a jump.
  lastCc_ = h.continuity;
  if (h.scrambling != 0) {
    ++counters_.scrambled;
    Lost();
    return false;
  }
  return true;
}

void PesAssembler::Begin(bool signalled) {
  buf_.clear();
  open_ = true;
  damaged_ = false;
  discontinuity_ = signalled || lostBefore_;
  lostBefore_ = false;
}

void PesAssembler::Append(const std::uint8_t* p, std::size_t n) {
  if (buf_.size() + n > limit_) {
    // Once a unit is damaged and full, further packets for it do not count as new overflows.
    if (!damaged_ || buf_.size() < limit_) ++counters_.overflows;
    n = limit_ - buf_.size();
    damaged_ = true;
  }
  buf_.insert(buf_.end(), p, p + n);
}

bool PesAssembler::Whole() const {
  if (!open_ || buf_.size() < 6) return false;
  std::size_t length = (std::size_t{buf_[4]} << 8) | buf_[5];
  // A length of 0 means unbounded, so only the next start or Flush ends the unit. A length of 10
  // makes it whole at 16 bytes.
  return length != 0 && buf_.size() >= 6 + length;
}

bool PesAssembler::Parse(PesUnit* u) {
  BitReader r(buf_.data(), buf_.size());
  if (r.u(24) != 0x000001) {
    ++counters_.headerErrors;
    return false;
  }
  u->streamId = static_cast<std::uint8_t>(r.u(8));
  std::size_t length = r.u(16);
  // Bytes past the stated length are left out of the unit.
  std::size_t end = length == 0 ? buf_.size() : 6 + length;
  bool cut = false;
  if (end > buf_.size()) {  // a bounded unit that the next one began inside
    end = buf_.size();
    cut = true;
  }
  std::size_t start = 6;
  if (!PlainStreamId(u->streamId)) {
    if (r.u(2) != 2) {
      ++counters_.headerErrors;
      return false;
    }
    r.skip(6);  // scrambling, priority, alignment, copyright, original
    unsigned ptsDts = r.u(2);
    r.skip(6);  // ESCR, ES rate, trick mode, copy info, CRC, extension
    std::size_t headerLength = r.u(8);
    start = 9 + headerLength;
    if (ptsDts == 2 || ptsDts == 3) {
      r.skip(4);
      u->pts = TimeStamp(r);
      u->hasPts = true;
      u->dts = u->pts;
      if (ptsDts == 3) {
        r.skip(4);
        u->dts = TimeStamp(r);
        u->hasDts = true;
      }
    }
    // The fields read must fit in the stated header: a PTS alone needs headerLength 5, so start is
    // 14 and the reader stands at bit 112, exactly 14 * 8.
    if (ptsDts == 1 || !r.ok() || r.bitPos() > start * 8 || start > end) {
      ++counters_.headerErrors;
      return false;
    }
  }
  // Points into buf_, which the next Begin clears.
  u->data = buf_.data() + start;
  u->size = end - start;
  u->damaged = damaged_ || cut;
  u->discontinuity = discontinuity_;
  ++counters_.units;
  counters_.bytes += u->size;
  if (u->damaged) ++counters_.damaged;
  return true;
}

}  // namespace halyard::ts
