#include "pending_event.h"

#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/msg.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "db_file.h"
#include "halyard/bigendian.h"

namespace {

constexpr char kMagic[4] = {'R', 'P', 'E', 'V'};
constexpr std::size_t kState = 4, kBefore = 8, kQueue = 12, kLength = 16, kTaken = 24, kText = 32;
constexpr std::size_t kSize = kText + RECSTOREDLIB_QUEUE_MSIZE;
constexpr std::uint32_t kIdle = 0, kStoring = 1;
constexpr std::size_t kTakenSize = 8;
static_assert(sizeof(long) <= kTakenSize, "a message type fits the taken word");
static_assert(kTaken % alignof(long) == 0, "the receive writes an aligned type");

std::uint32_t Get(const pending_event* p, std::size_t off) { return halyard::GetBE32(p->note + off); }
void Put(pending_event* p, std::size_t off, std::uint32_t v) { halyard::PutBE32(p->note + off, v); }

bool Taken(const pending_event* p) {
  for (std::size_t i = 0; i < kTakenSize; ++i)
    if (p->note[kTaken + i] != 0) return true;
  return false;
}

// The note's fields are written in the order a kill may cut them.
void InOrder() { std::atomic_signal_fence(std::memory_order_seq_cst); }

}  // namespace

int pending_event_open(pending_event* p, const char* path, std::uint32_t last_number) {
  p->stored = false;
  p->fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (p->fd < 0) return -1;
  const bool fresh = db_file_size(p->fd) != static_cast<off_t>(kSize);
  void* map = MAP_FAILED;
  if ((!fresh || (ftruncate(p->fd, 0) == 0 && ftruncate(p->fd, kSize) == 0)))
    map = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, p->fd, 0);
  if (map == MAP_FAILED) {
    int saved = errno;
    close(p->fd);
    p->fd = -1;
    errno = saved;
    return -1;
  }
  p->note = static_cast<std::uint8_t*>(map);
  if (std::memcmp(p->note, kMagic, sizeof kMagic) != 0) {
    std::memset(p->note, 0, kSize);
    std::memcpy(p->note, kMagic, sizeof kMagic);
    return 0;
  }
  if (Get(p, kState) != kStoring || Taken(p)) return 0;
  // A record written after the one the note names is the noted message's.
  p->stored = Get(p, kBefore) != last_number && Get(p, kLength) <= RECSTOREDLIB_QUEUE_MSIZE;
  // Not stored: it is stored anew from the queue, and the records written
  // before that must not make it look done.
  if (!p->stored) Put(p, kState, kIdle);
  return 0;
}

bool pending_event_already_stored(pending_event* p, int queue, const void* text, std::size_t len) {
  if (!p->stored) return false;
  p->stored = false;
  return Get(p, kQueue) == static_cast<std::uint32_t>(queue) && Get(p, kLength) == len &&
         (len == 0 || std::memcmp(p->note + kText, text, len) == 0);
}

void pending_event_begin(pending_event* p, std::uint32_t last_number, int queue, const void* text,
                         std::size_t len) {
  if (p->note == nullptr) return;
  if (len > RECSTOREDLIB_QUEUE_MSIZE) len = RECSTOREDLIB_QUEUE_MSIZE;
  Put(p, kState, kIdle);
  InOrder();
  if (len != 0) std::memcpy(p->note + kText, text, len);
  Put(p, kLength, static_cast<std::uint32_t>(len));
  Put(p, kBefore, last_number);
  Put(p, kQueue, static_cast<std::uint32_t>(queue));
  std::memset(p->note + kTaken, 0, kTakenSize);
  InOrder();
  Put(p, kState, kStoring);
  InOrder();
}

int pending_event_take_off(pending_event* p, int queue, record_message* scratch) {
  // No text is kept: only the type is written, into the note's taken word.
  void* into = p->note != nullptr ? static_cast<void*>(p->note + kTaken) : static_cast<void*>(scratch);
  // The word is written once as it stands, so that its page is at hand: the
  // receive then writes it without a page fault, which a kill could cut
  // short after the message is gone.
  if (p->note != nullptr) {
    volatile std::uint8_t* word = p->note + kTaken;
    *word = *word;
  }
  InOrder();
  while (msgrcv(queue, into, 0, RECSTOREDLIB_QUEUE_MTYPE, IPC_NOWAIT | MSG_NOERROR) < 0) {
    if (errno != EINTR) return -1;
  }
  return 0;
}

void pending_event_close(pending_event* p) {
  if (p->note != nullptr) munmap(p->note, kSize);
  if (p->fd >= 0) close(p->fd);
  p->note = nullptr;
  p->fd = -1;
  p->stored = false;
}
