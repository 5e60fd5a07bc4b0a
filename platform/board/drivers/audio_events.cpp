// The audio driver's messages to the library's callback tasks: one
// message into the registration's first FIFO, the answer from the second.
#include <cstring>

#include "audio_state.h"
#include "halyard/board/board.h"

namespace halyard::board::audio {
namespace {

// Tells whether a message ends its service, which is when Exchange drops the registration. Direct
// PES messages carry the kind at a fixed offset; in the others it is the last word, so the length
// passed must be the exact message size. The bytes are copied out because a void pointer promises
// no alignment.
bool IsEnd(Service service, const void* message, std::size_t length) {
  std::uint32_t kind;
  if (service == Service::kDirectPes) {
    if (length < offsetof(DirectPesMessage, kind) + sizeof kind) return false;
    std::memcpy(&kind, static_cast<const char*>(message) + offsetof(DirectPesMessage, kind),
                sizeof kind);
    return kind == kPesEnd;
  }
  if (length < sizeof kind) return false;
  std::memcpy(&kind, static_cast<const char*>(message) + length - sizeof kind, sizeof kind);
  return kind == kEndOfService;
}

// Collects exactly `length` bytes of answer, or fails with ETIMEDOUT.
int PullAnswer(int fifo, void* answer, std::size_t length, int timeout_ms) {
  auto* p = static_cast<char*>(answer);
  std::size_t done = 0;
  timespec deadline = DeadlineAfterMs(timeout_ms);
  while (done < length) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // One deadline covers all the pulls, so an answer arriving in pieces cannot stretch the wait.
    // A nanosecond part that went backwards evens out: 1 s and -300000000 ns give 1000 - 300 = 700
    // ms.
    long long left = (deadline.tv_sec - now.tv_sec) * 1000LL + (deadline.tv_nsec - now.tv_nsec) / 1000000;
    if (left <= 0) return Fail(ETIMEDOUT);
    ssize_t n = FifoPull(fifo, p + done, length - done, static_cast<int>(left));
    if (n < 0) return -1;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<int>(done);
}

// The 32-bit answer is widened to 64 bits, so an answer of 0xffffffff stays distinct from the -1
// of a failure.
template <typename Message>
std::int64_t OneWordExchange(std::uint32_t stream, Service service, const Message& m,
                             int timeout_ms) {
  std::uint32_t answer = 0;
  if (Exchange(stream, service, &m, sizeof m, &answer, sizeof answer, timeout_ms) < 0) return -1;
  return answer;
}

}  // namespace

// Sends each registered service its end message without waiting for an answer; a failed push does
// not keep the remaining services from getting theirs. The pair is named from the task's side: the
// driver pushes into `read` and pulls from `write`.
void EndServices(const FifoPair (&fifo)[kServices]) {
  for (int i = 0; i < kServices; ++i) {
    if (fifo[i].read <= 0) continue;
    if (static_cast<Service>(i) == Service::kDirectPes) {
      DirectPesMessage end{};
      end.kind = kPesEnd;
      end.optional = -1;
      (void)FifoPush(fifo[i].read, &end, sizeof end);
    } else if (static_cast<Service>(i) == Service::kGetInfo) {
      InfoMessage end{};
      end.kind = kEndOfService;
      (void)FifoPush(fifo[i].read, &end, sizeof end);
    } else {
      EventMessage end{0, kEndOfService};  // the additional message has the same shape
      (void)FifoPush(fifo[i].read, &end, sizeof end);
    }
  }
}

int Exchange(std::uint32_t stream, Service service, const void* message, std::size_t length,
             void* answer, std::size_t answer_length, int timeout_ms) {
  auto* st = DriverStateAs<AudioState>(kDriverName);
  if (st == nullptr) return Fail(ENOENT);
  const int which = static_cast<int>(service);
  FifoPair pair;
  {
    // The lock covers only the lookup and the copy of the pair. Held through the wait, it would
    // block its other users for up to timeout_ms.
    SharedLock lock(&st->lock);
    StreamRecord* s = FindStream(st, stream);
    if (s == nullptr || s->fifo[which].read <= 0) return Fail(ENOENT);
    pair = s->fifo[which];
  }
  // Hold the answer FIFO open first: a task that answers and closes its
  // end at once would otherwise leave the answer in a pipe nobody holds.
  char none;
  if (FifoPull(pair.write, &none, 0, 0) < 0) return -1;
  if (FifoPush(pair.read, message, length) != static_cast<ssize_t>(length)) return -1;
  int got = PullAnswer(pair.write, answer, answer_length, timeout_ms);
  // Only an answered end message clears the registration; after a timeout it stays.
  if (got >= 0 && IsEnd(service, message, length)) {
    SharedLock lock(&st->lock);
    // The stream is looked up again because it may have gone, or registered anew, while the lock
    // was free. If the pair used had `read` 5 and the record now has 7, the newer registration is
    // left alone.
    StreamRecord* s = FindStream(st, stream);
    if (s != nullptr && s->fifo[which].read == pair.read) s->fifo[which] = FifoPair{};
  }
  return got;
}

std::int64_t RaiseInfo(std::uint32_t stream, const AUDIOInfoParam& info, std::uint32_t kind,
                       int timeout_ms) {
  return OneWordExchange(stream, Service::kGetInfo, InfoMessage{info, kind}, timeout_ms);
}

std::int64_t RaiseEvent(std::uint32_t stream, std::uint32_t event, std::uint32_t kind,
                        int timeout_ms) {
  return OneWordExchange(stream, Service::kEvent, EventMessage{event, kind}, timeout_ms);
}

std::int64_t RaiseAdditional(std::uint32_t stream, std::uint32_t argument, std::uint32_t kind,
                             int timeout_ms) {
  return OneWordExchange(stream, Service::kAdditional, AdditionalMessage{argument, kind},
                         timeout_ms);
}

}  // namespace halyard::board::audio
