// Interrupt vectors with their deferred handlers' FIFOs, the kernel print
// relay and the display processor register write log.
#include <cstdio>
#include <cstring>

#include "halyard/bigendian.h"
#include "halyard/board/board.h"
#include "halyard/board/transport_fifo.h"
#include "osal_state.h"

namespace halyard::board::osal {

namespace {

// Passes interrupts and kernel texts to their readers through FIFOs, and keeps a log of display
// register writes. A raised interrupt is counted, gives the vector's semaphore if there is one,
// and sends its word to the installed FIFO; the word 1 is reserved to end the handler's task.
// Kernel texts travel as length-prefixed records to the one relay FIFO. The state is read and
// changed under the shared lock, while FIFO pushes happen after it is released, using a copy of
// the FIFO number.
constexpr std::uint32_t kEndHandlerTask = 1;
// Stands where a record's length would be, and must equal the end value that RelayReader compares
// with. It is sent big-endian like the lengths.
constexpr std::uint32_t kEndRelay = 0xFFFFFFFFu;

void PushEndOfRelay(int fifo) {
  std::uint8_t word[4];
  PutBE32(word, kEndRelay);
  FifoPush(fifo, word, sizeof word);
}

}  // namespace

// FIFO 0 means none, so a request with neither handler nor FIFO uninstalls the vector. The raise
// count and the semaphore survive a reinstall. The holder is noted so that ReleaseVectors can
// clear the entry when that process ends.
int InstallInterruptRq(Call& c, InstallInterruptBlock* b) {
  if (b->vector >= kMaxVectors || b->fifo < 0 || b->fifo >= kFifoCount) return Fail(EINVAL);
  OsalState* st = State(c);
  int old_fifo = 0;
  {
    SharedLock lock(&st->lock);
    Vector& v = st->vectors[b->vector];
    // Reinstalling with the same FIFO sends no end word, as that would stop the task now in use.
    if (v.fifo != 0 && v.fifo != b->fifo) old_fifo = v.fifo;
    v.installed = b->handler != 0 || b->fifo != 0;
    v.holder = c.holder;
    v.handler = b->handler;
    CopyName(v.name, sizeof v.name, b->name, sizeof b->name);
    v.a = b->a;
    v.b = b->b;
    v.fifo = b->fifo;
  }
  // The previous handler's task ends on the word 1.
  if (old_fifo != 0) FifoPush(old_fifo, &kEndHandlerTask, sizeof kEndHandlerTask);
  return 0;
}

// True means that the interrupt was counted, not that a handler received it: a vector without a
// FIFO also returns true. The word 1 is refused because the handler's task would end on it.
bool RaiseInterrupt(std::uint32_t vector, std::uint32_t word) {
  OsalState* st = BoardState();
  if (st == nullptr || vector >= kMaxVectors || word == kEndHandlerTask) return false;
  int fifo;
  {
    SharedLock lock(&st->lock);
    Vector& v = st->vectors[vector];
    ++v.count;
    ++st->interrupts_total;
    // The semaphore is looked up by id on every raise, so one deleted meanwhile is simply not
    // found.
    if (Semaphore* s = FindSemaphoreLocked(st, v.semaphore)) GiveSemaphoreLocked(*s);
    fifo = v.fifo;
  }
  if (fifo > 0) FifoPush(fifo, &word, sizeof word);
  return true;
}

int InterruptFifo(std::uint32_t vector) {
  OsalState* st = BoardState();
  if (st == nullptr || vector >= kMaxVectors) return 0;
  SharedLock lock(&st->lock);
  return st->vectors[vector].fifo;
}

int InterruptStatisticsRq(Call& c, WordBlock* b) {
  OsalState* st = State(c);
  SharedLock lock(&st->lock);
  b->value = st->interrupts_total;
  return 0;
}

int InterruptSemaphoreRq(Call& c, InterruptSemaphoreBlock* b) {
  if (b->vector >= kMaxVectors) return Fail(EINVAL);
  OsalState* st = State(c);
  SharedLock lock(&st->lock);
  Vector& v = st->vectors[b->vector];
  // Made on first request and shared by later ones. If the stored id no longer finds a semaphore,
  // a new one replaces it. Vector 5 gets the name "QVInterrupt5".
  if (FindSemaphoreLocked(st, v.semaphore) == nullptr) {
    char name[32];
    std::snprintf(name, sizeof name, "QVInterrupt%u", b->vector);
    v.semaphore = CreateSemaphoreLocked(st, name, 1, kSemBinary, 0);
    if (v.semaphore == 0) return Fail(ENOSPC);
  }
  b->semaphore = v.semaphore;
  return 0;
}

// The caller's buffer must have room for 64 bytes, because CopyName zero-fills to the end. An
// unnamed vector 5 reads "QVIRQ5".
int InterruptVectorNameRq(Call& c, VectorNameBlock* b) {
  if (b->buffer == 0) return Fail(EFAULT);
  if (b->vector >= kMaxVectors) return Fail(EINVAL);
  OsalState* st = State(c);
  SharedLock lock(&st->lock);
  const Vector& v = st->vectors[b->vector];
  auto* out = reinterpret_cast<char*>(b->buffer);
  if (v.name[0] != '\0') {
    CopyName(out, 64, v.name, sizeof v.name);
  } else {
    std::snprintf(out, 64, "QVIRQ%u", b->vector);
  }
  return 0;
}

int StartPrintRelayRq(Call& c, WordBlock* b) {
  // Read as signed, 0xFFFFFFFF is -1 and is refused. 0 is refused too, since relay_fifo uses it
  // for "no relay".
  auto fifo = static_cast<std::int32_t>(b->value);
  if (fifo <= 0 || fifo >= kFifoCount) return Fail(EINVAL);
  OsalState* st = State(c);
  SharedLock lock(&st->lock);
  if (st->relay_fifo != 0) return Fail(EBUSY);
  st->relay_fifo = fifo;
  st->relay_holder = c.holder;
  st->relay_orphaned = 0;
  return 0;
}

int StopPrintRelayRq(Call& c) {
  OsalState* st = State(c);
  int fifo;
  bool orphaned;
  {
    SharedLock lock(&st->lock);
    fifo = st->relay_fifo;
    orphaned = st->relay_orphaned != 0;
    // Cleared before the end record is pushed: on reading that record, RelayReader keeps the FIFO
    // id if relay_fifo still names it. A second stop finds 0 and does nothing.
    st->relay_fifo = 0;
    st->relay_holder = kBoardHolder;
    st->relay_orphaned = 0;
  }
  // A relay that nobody reads any more has no task to give its id back.
  if (fifo != 0 && orphaned) transport::ReleaseFifoId(fifo);
  else if (fifo != 0) PushEndOfRelay(fifo);
  return 0;
}

bool KernelPrint(const char* text, std::size_t length) {
  OsalState* st = BoardState();
  if (st == nullptr) return false;
  int fifo;
  {
    SharedLock lock(&st->lock);
    fifo = st->relay_fifo;
    if (fifo != 0) ++st->relay_records;
  }
  if (fifo == 0) return false;
  // Length and text go out in one push. "hello" makes 9 bytes: 00 00 00 05, then the five letters.
  // The record was already counted above, even if the push fails.
  std::string record(4 + length, '\0');
  PutBE32(record.data(), static_cast<std::uint32_t>(length));
  std::memcpy(record.data() + 4, text, length);
  return FifoPush(fifo, record.data(), record.size()) == static_cast<ssize_t>(record.size());
}

bool KernelPrint(const char* text) { return KernelPrint(text, std::strlen(text)); }

int PrintRelayFifo() {
  OsalState* st = BoardState();
  if (st == nullptr) return 0;
  SharedLock lock(&st->lock);
  return st->relay_fifo;
}

int DpcWriteRq(Call& c, void*) {
  std::size_t words = c.request == kDpcWrite ? 3 : c.request == kDpcWriteBits ? 5 : 9;
  OsalState* st = State(c);
  SharedLock lock(&st->lock);
  DpcWrite& w = st->dpc[st->dpc_count % kDpcLogSize];
  // Clears what a longer, older entry left in this place, as a write fills 3, 5 or 9 words.
  w = DpcWrite{};
  w.request = c.request;
  std::memcpy(w.word, c.block, words * 4);
  ++st->dpc_count;
  return 0;
}

std::vector<DpcWrite> DpcWrites() {
  std::vector<DpcWrite> out;
  OsalState* st = BoardState();
  if (st == nullptr) return out;
  SharedLock lock(&st->lock);
  // dpc_count is a running total, and its remainder gives the place in the ring. With a log size
  // of 4 and 6 writes, first is 2 and the places read are 2, 3, 0, 1: oldest first.
  std::uint64_t first = st->dpc_count > kDpcLogSize ? st->dpc_count - kDpcLogSize : 0;
  for (std::uint64_t i = first; i < st->dpc_count; ++i) out.push_back(st->dpc[i % kDpcLogSize]);
  return out;
}

// The caller holds the lock. Vectors without a handler are skipped though their raises are in the
// total, so the listed counts may add up to less.
void InterruptStatus(const OsalState* st, std::string& out) {
  out += "interrupts raised: " + std::to_string(st->interrupts_total) + "\n";
  for (int i = 0; i < kMaxVectors; ++i) {
    const Vector& v = st->vectors[i];
    if (!v.installed) continue;
    char line[160];
    std::snprintf(line, sizeof line, "  vector %d %s fifo %d raised %u\n", i,
                  v.name[0] ? v.name : "(unnamed)", v.fifo, v.count);
    out += line;
  }
  std::string relay = "stopped";
  if (st->relay_fifo != 0)
    relay = "fifo " + std::to_string(st->relay_fifo) +
            (st->relay_orphaned ? " (waiting for a process to take it over)"
                                : " read by " + HolderLabel(st->relay_holder));
  out += "print relay: " + relay + ", " + std::to_string(st->relay_records) + " texts, " +
         std::to_string(st->relay_handovers) + " handed over\n";
  out += "dpc register writes: " + std::to_string(st->dpc_count) + "\n";
}

}  // namespace halyard::board::osal
