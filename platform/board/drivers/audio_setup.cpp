// The audio driver's set-up memory: the last record per sub-request and
// the order of arrival, kept per stream so that tests read back what a
// stream was set up with; and refusals that answer a chosen sub-request
// with a driver result.
#include <cstring>

#include "audio_state.h"
#include "halyard/board/audio_setup.h"
#include "halyard/board/board.h"

namespace halyard::board::audio {

// Keeps two memories in a stream's record: a table indexed by sub-request code with the newest
// parameter words, and a ring with the codes in order. RememberSubRequest and TakeRefusal run
// inside a caller's lock, while the other functions look up the driver state and take the lock
// themselves. Refusals sit in a small shared table where a count of 0 marks a free entry: arming
// one fills a free entry, and each match uses up one count.
void RememberSubRequest(StreamRecord& s, const Addr* w) {
  const std::uint32_t code = static_cast<std::uint32_t>(w[0]);
  if (code < kCodes) {
    std::memcpy(s.by_code[code], w, sizeof s.by_code[code]);
    s.sent[code] = 1;
  }
  // Codes too large for the table are still logged. The 65th entry lands on index 0 and replaces
  // the oldest.
  s.code_log[s.logged % kCodeLog] = code;
  ++s.logged;
}

bool TakeRefusal(AudioState* st, std::uint32_t code, std::uint32_t* result) {
  for (Refusal& r : st->refusals) {
    if (r.count == 0 || r.code != code) continue;
    *result = r.result;
    --r.count;
    return true;
  }
  return false;
}

bool SentRecord(std::uint32_t stream, std::uint32_t code, IoctlParam* out) {
  auto* st = DriverStateAs<AudioState>(kDriverName);
  if (st == nullptr || out == nullptr || code >= kCodes) return false;
  SharedLock lock(&st->lock);
  const StreamRecord* s = FindStream(st, stream);
  if (s == nullptr || !s->sent[code]) return false;
  std::memcpy(out->word, s->by_code[code], sizeof out->word);
  return true;
}

std::vector<std::uint32_t> SentCodes(std::uint32_t stream) {
  std::vector<std::uint32_t> codes;
  auto* st = DriverStateAs<AudioState>(kDriverName);
  if (st == nullptr) return codes;
  SharedLock lock(&st->lock);
  const StreamRecord* s = FindStream(st, stream);
  if (s == nullptr) return codes;
  // With 70 codes logged the ring still holds numbers 6 to 69, so reading starts at 6; up to 64 it
  // starts at 0.
  std::uint32_t first = s->logged > kCodeLog ? s->logged - kCodeLog : 0;
  for (std::uint32_t i = first; i < s->logged; ++i) codes.push_back(s->code_log[i % kCodeLog]);
  return codes;
}

bool StreamPorts(std::uint32_t stream, std::uint8_t (&out)[80]) {
  static_assert(sizeof out == kPortsSize);
  auto* st = DriverStateAs<AudioState>(kDriverName);
  if (st == nullptr) return false;
  SharedLock lock(&st->lock);
  const StreamRecord* s = FindStream(st, stream);
  if (s == nullptr || !s->has_ports) return false;
  std::memcpy(out, s->ports, kPortsSize);
  return true;
}

int RefuseSubRequest(std::uint32_t code, std::uint32_t result, std::uint32_t count) {
  auto* st = DriverStateAs<AudioState>(kDriverName);
  if (st == nullptr || count == 0) return -1;
  SharedLock lock(&st->lock);
  for (Refusal& r : st->refusals) {
    // An entry still pending is left alone even for the same code; TakeRefusal uses equal codes up
    // in table order.
    if (r.count != 0) continue;
    r = Refusal{code, result, count};
    return 0;
  }
  return -1;
}

void ClearRefusals() {
  auto* st = DriverStateAs<AudioState>(kDriverName);
  if (st == nullptr) return;
  SharedLock lock(&st->lock);
  for (Refusal& r : st->refusals) r = Refusal{};
}

}  // namespace halyard::board::audio
