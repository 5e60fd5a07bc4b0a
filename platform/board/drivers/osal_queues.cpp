// Kernel message queues: a bounded ring per queue, urgent messages ahead
// of normal ones (in the order they were sent), receive without waiting,
// with a time-out or forever.
#include <cstdio>
#include <cstring>

#include "osal_state.h"

namespace halyard::board::osal {

namespace {

// Stores messages in fixed-size ring entries, a 4-byte length followed by the data rounded up to 4
// bytes, so a 10-byte message limit takes 16 bytes per entry. Positions count from the front of
// the ring, where the urgent messages form the first `urgent` entries and the normal ones follow.
// Sending inserts at the end of its group and wakes the receivers; receiving takes the front
// entry. The ring and its counters change under the shared lock, and a receiver that slept must
// check the queue id again, since the slot may have been emptied or reused meanwhile.
std::size_t EntrySize(const MessageQueue& q) { return 4 + ((q.message_length + 3u) & ~3u); }

// Turns a position counted from the front into an address. With 4 entries and head 3, position 2
// is physical entry (3 + 2) % 4 = 1. Position `count` is the next free entry while the queue is
// not full.
std::uint8_t* Entry(OsalState* st, int slot, const MessageQueue& q, std::uint32_t logical) {
  std::uint32_t phys = (q.head + logical) % q.max_messages;
  return st->queue_storage[slot] + phys * EntrySize(q);
}

int SlotOfQueue(const OsalState* st, const MessageQueue* q) {
  return static_cast<int>(q - st->queues);
}

MessageQueue* FindQueue(OsalState* st, std::uint32_t id) {
  int slot = SlotOf(id, kKindQueue, kMaxMessageQueues);
  // Comparing the whole id includes the generation, so an old id does not reach a newer queue in
  // the same slot.
  if (slot < 0 || st->queues[slot].id != id) return nullptr;
  return &st->queues[slot];
}

}  // namespace

int CreateQueueRq(Call& c, CreateQueueBlock* b) {
  // Zero messages must be refused, because Entry and the receive path divide by max_messages.
  if (b->max_messages == 0 || b->message_length == 0 || b->message_length > kQueueStorage)
    return Fail(EINVAL);
  char name[512];
  CopyName(name, sizeof name, b->name, sizeof b->name);
  OsalState* st = State(c);
  SharedLock lock(&st->lock);
  // A queue found by name keeps its own sizes and option; those in the request are not compared
  // with it.
  if (MessageQueue* q = FindNamed(st->queues, name)) {
    AddOpen(q->uses, c.holder);
    b->id = q->id;
    return 0;
  }
  // Must stay the same formula as EntrySize, or the storage check would not match the space the
  // entries use.
  const std::size_t entry = 4 + ((b->message_length + 3u) & ~3u);
  if (static_cast<std::uint64_t>(entry) * b->max_messages > kQueueStorage) return Fail(ENOMEM);
  // A full table: what ended processes made may go first.
  bool full = true;
  for (const MessageQueue& q : st->queues) full &= q.id != 0;
  if (full) {
    // ReleaseHolder takes this same lock to free an ended process's queues, so it is let go during
    // the reaping.
    UnlockShared(lock.mutex());
    ReapDeadHolders();
    LockShared(lock.mutex());
    // Another process may have created the name while the lock was free. Without this second look,
    // two queues could carry it.
    if (MessageQueue* q = FindNamed(st->queues, name)) {
      AddOpen(q->uses, c.holder);
      b->id = q->id;
      return 0;
    }
  }
  for (int i = 0; i < kMaxMessageQueues; ++i) {
    MessageQueue& q = st->queues[i];
    if (q.id != 0) continue;
    q.id = MakeId(st, kKindQueue, i);
    q.option = b->option;
    q.max_messages = b->max_messages;
    q.message_length = b->message_length;
    // Old bytes stay in the storage, but with a count of 0 nothing reads them. The condition was
    // set up by Load and serves each queue that later uses the slot.
    q.head = q.count = q.urgent = 0;
    q.sent = q.received = 0;
    ClearUses(q.uses);
    AddOpen(q.uses, c.holder);
    CopyName(q.name, sizeof q.name, name, sizeof name);
    b->id = q.id;
    return 0;
  }
  return Fail(ENOSPC);
}

int DeleteQueueRq(Call& c) {
  // The block address is the queue id itself.
  auto id = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(c.block));
  OsalState* st = State(c);
  SharedLock lock(&st->lock);
  MessageQueue* q = FindQueue(st, id);
  if (q == nullptr) return Fail(EINVAL);
  // A named queue is created (found) by several; it goes at the last delete.
  if (!DropOpen(q->uses, c.holder)) return 0;
  // Clearing the id first makes woken receivers return kResultDestroyed. Messages still waiting
  // are lost with the queue.
  q->id = 0;
  q->name[0] = '\0';
  ClearUses(q->uses);
  BroadcastShared(&q->cond);
  return 0;
}

// Does not wait for room: a full queue is reported at once. A missing queue, an oversized message
// and a full queue are told through b->result while the call itself returns 0.
int SendMessageRq(Call& c, SendMessageBlock* b) {
  if (b->message == 0 && b->length != 0) return Fail(EFAULT);
  OsalState* st = State(c);
  SharedLock lock(&st->lock);
  MessageQueue* q = FindQueue(st, b->queue);
  if (q == nullptr) {
    b->result = kResultNotFound;
    return 0;
  }
  UseOf(q->uses, c.holder, true);
  if (b->length > q->message_length) {
    b->result = kResultRange;
    return 0;
  }
  if (q->count >= q->max_messages) {
    b->result = kResultQueueFull;
    return 0;
  }
  const int slot = SlotOfQueue(st, q);
  std::uint32_t pos = q->count;
  if (b->priority == kMqUrgent) {
    // Behind the urgent ones already waiting, ahead of every normal one.
    pos = q->urgent;
    // Moves from the back, so no entry is overwritten before it is copied. With count 3 and urgent
    // 1, entry 2 goes to 3 and 1 to 2, and the new message takes 1. The full check above
    // guarantees the free entry at the end.
    for (std::uint32_t i = q->count; i > pos; --i)
      std::memcpy(Entry(st, slot, *q, i), Entry(st, slot, *q, i - 1), EntrySize(*q));
    ++q->urgent;
  }
  std::uint8_t* e = Entry(st, slot, *q, pos);
  std::memcpy(e, &b->length, 4);
  if (b->length) std::memcpy(e + 4, reinterpret_cast<const void*>(b->message), b->length);
  ++q->count;
  ++q->sent;
  // Wakes all receivers; one takes the message and those that find the queue empty wait again.
  BroadcastShared(&q->cond);
  b->result = kResultOk;
  return 0;
}

int ReceiveMessageRq(Call& c, ReceiveMessageBlock* b) {
  if (b->buffer == 0 && b->size != 0) return Fail(EFAULT);
  if (b->mode > kReceiveForever) return Fail(EINVAL);
  const std::uint32_t id = b->queue;
  OsalState* st = State(c);
  SharedLock lock(&st->lock);
  MessageQueue* q = FindQueue(st, id);
  if (q == nullptr) {
    b->result = kResultNotFound;
    return 0;
  }
  UseOf(q->uses, c.holder, true);
  if (q->count == 0) {
    if (b->mode == kReceiveNoWait) {
      b->result = kResultNoData;
      return 0;
    }
    timespec deadline{};
    const bool timed = b->mode == kReceiveTimeout;
    // An absolute deadline set once, so wake-ups without a message do not lengthen the wait.
    if (timed) deadline = DeadlineAfterTicks(b->ticks);
    BeginWait(q->uses, c.holder);
    for (;;) {
      bool in_time = WaitShared(&q->cond, lock, timed ? &deadline : nullptr);
      // Checked before anything else, as the slot may now hold another queue with messages of its
      // own. There is no EndWait here: the use records were cleared with the old queue.
      if (q->id != id) {
        b->result = kResultDestroyed;
        return 0;
      }
      // Tested before the time-out, so a message that arrives right at the deadline is still
      // delivered.
      if (q->count > 0) break;
      if (!in_time) {
        EndWait(q->uses, c.holder);
        b->result = kResultTimeout;
        return 0;
      }
    }
    EndWait(q->uses, c.holder);
  }
  const int slot = SlotOfQueue(st, q);
  const std::uint8_t* e = Entry(st, slot, *q, 0);
  std::uint32_t length;
  std::memcpy(&length, e, 4);
  // A message longer than the buffer is cut and the rest is lost: 100 bytes into a 64-byte buffer
  // report 64 received.
  std::uint32_t n = length < b->size ? length : b->size;
  if (n) std::memcpy(reinterpret_cast<void*>(b->buffer), e + 4, n);
  q->head = (q->head + 1) % q->max_messages;
  --q->count;
  // Urgent entries are at the front, so while any are left the one just taken was urgent.
  if (q->urgent) --q->urgent;
  ++q->received;
  b->received = n;
  b->result = kResultOk;
  return 0;
}

int FindQueueRq(Call& c, FindByNameBlock* b) { return FindByName<&OsalState::queues>(c, b); }

int QueueNameRq(Call& c, QueueNameBlock* b) { return NameOfId<QueueNameBlock, FindQueue>(c, b); }

// -1 means no such queue or no driver state, while 0 means a live queue that nobody waits on.
int QueueWaiters(std::uint32_t id) {
  OsalState* st = BoardState();
  if (st == nullptr) return -1;
  SharedLock lock(&st->lock);
  MessageQueue* q = FindQueue(st, id);
  return q != nullptr ? static_cast<int>(Waiters(q->uses)) : -1;
}

// Runs with the lock already held by Status.
void QueueStatus(const OsalState* st, std::string& out) {
  int n = 0;
  for (const MessageQueue& q : st->queues) n += q.id != 0;
  out += "message queues: " + std::to_string(n) + "\n";
  for (const MessageQueue& q : st->queues) {
    if (q.id == 0) continue;
    const char* status = q.count == 0 ? "empty" : q.count >= q.max_messages ? "full" : "partial";
    char line[700];
    std::snprintf(line, sizeof line,
                  "  queue 0x%08X %-24s %u/%u of %u bytes (%s) sent %llu received %llu waiters %u opens %u\n",
                  q.id, q.name[0] ? q.name : "(unnamed)", q.count, q.max_messages, q.message_length,
                  status, static_cast<unsigned long long>(q.sent),
                  static_cast<unsigned long long>(q.received), Waiters(q.uses), Opens(q.uses));
    out += line;
  }
}

}  // namespace halyard::board::osal
