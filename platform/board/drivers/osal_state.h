// Inside the OS driver: its shared state and the helpers its files share.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <cstring>

#include "halyard/board/driver.h"
#include "halyard/board/osal.h"

namespace halyard::board::osal {

// What one process does with a kernel object: the creations of it that it
// made and has not deleted (opens), the takes of a lock it has not given
// back, the waits it is in. A process that only uses an object by id is
// kept too, with no opens, so that the object outlives its creator while
// it is used.
struct ObjectUse {
  Holder holder;  // kBoardHolder: free entry
  std::uint32_t opens;
  std::uint32_t held;
  std::uint32_t waits;
};
inline constexpr int kMaxUses = 32;

struct Uses {
  ObjectUse use[kMaxUses];
  // Counted when no entry was free; never dropped by an ended process.
  std::uint32_t other_opens;
  std::uint32_t other_waits;
  std::uint8_t permanent;  // made by the driver: only a delete removes it
};

// The entry of `holder`; made when `add` and there is room, else nullptr.
ObjectUse* UseOf(Uses& u, Holder holder, bool add);
void AddOpen(Uses& u, Holder holder);
// A delete by `holder`: drops one open (its own, or else another's); true
// when none is left, so the object goes.
bool DropOpen(Uses& u, Holder holder);
void BeginWait(Uses& u, Holder holder);
void EndWait(Uses& u, Holder holder);
std::uint32_t Waiters(const Uses& u);
std::uint32_t Opens(const Uses& u);
// Forgets an ended holder; its entry as it was (zero when it had none).
ObjectUse DropHolder(Uses& u, Holder holder);
// No process uses the object any more and the driver did not make it.
bool Unused(const Uses& u);
void ClearUses(Uses& u);

struct Semaphore {
  std::uint32_t id;  // 0: free slot
  std::uint32_t type;
  std::uint32_t option;
  std::int32_t count;
  std::uint32_t flush_gen;
  std::int32_t owner_pid;  // mutex semaphores
  std::int32_t owner_tid;
  Holder owner_holder;
  std::uint32_t depth;
  // Created available (a mutex, or a count of 1): a lock. What an ended
  // holder still held of it is given back.
  std::uint8_t lock_like;
  pthread_cond_t cond;  // initialised once at load, never again
  Uses uses;
  char name[512];
};

struct MessageQueue {
  std::uint32_t id;
  std::uint32_t option;
  std::uint32_t max_messages;
  std::uint32_t message_length;
  std::uint32_t head;    // physical index of the oldest message
  std::uint32_t count;
  std::uint32_t urgent;  // urgent messages at the front
  std::uint64_t sent;
  std::uint64_t received;
  pthread_cond_t cond;
  Uses uses;
  char name[512];
};

enum SlotState : std::uint32_t { kSlotFree = 0, kSlotPending, kSlotServing, kSlotDone };

struct TransactionSlot {
  std::uint32_t state;
  std::uint32_t wants_response;
  Holder sender;
  Holder server;
  std::uint64_t seq;
  std::uint32_t request_length;
  std::uint32_t response_length;
  std::uint32_t result;
  pthread_cond_t done;
  std::uint8_t request[kTransactionMax];
  std::uint8_t response[kTransactionMax];
};

struct TransactionQueue {
  std::uint32_t id;
  std::uint32_t param[3];
  char name[32];
  std::uint64_t next_seq;
  std::uint64_t served;
  pthread_cond_t server;
  TransactionSlot slots[kTransactionSlots];
};

struct Vector {
  std::uint32_t installed;
  Holder holder;  // the process whose task serves the FIFO
  Addr handler;
  char name[64];
  std::uint32_t a;
  std::uint32_t b;
  std::int32_t fifo;
  std::uint32_t count;
  std::uint32_t semaphore;
};

struct BringUp {
  Holder holder;
  std::int32_t count;
};
inline constexpr int kMaxBringUps = 64;

struct OsalState {
  pthread_mutex_t lock;  // one lock for every object of the driver
  std::uint32_t generation;
  Semaphore semaphores[kMaxSemaphores];
  MessageQueue queues[kMaxMessageQueues];
  TransactionQueue transactions[kMaxTransactionQueues];
  Vector vectors[kMaxVectors];
  std::int32_t relay_fifo;
  // The process whose task reads the relay FIFO; kBoardHolder while the
  // relay waits for a living process to take it over.
  Holder relay_holder;
  std::uint8_t relay_orphaned;
  std::uint64_t relay_records;
  std::uint32_t relay_handovers;
  // The bring-up count each process added to "QVSysInit_Counter", seen at
  // the gives of the system semaphore; an ended one's count is taken off.
  BringUp bringups[kMaxBringUps];
  Holder system_taker;
  std::uint32_t counter_at_take;
  std::uint8_t up_at_take;  // the count's cell existed at the take
  std::uint32_t pending_counter_drop;  // of ended holders, while another held the semaphore
  std::uint64_t released_locks;
  std::uint32_t interrupts_total;
  std::uint32_t system_semaphore;
  std::uint32_t arib_queues[2];
  DpcWrite dpc[kDpcLogSize];
  std::uint64_t dpc_count;
  float pixel_clock;
  std::uint32_t strategy_id;
  std::uint32_t strategy;
  std::uint8_t queue_storage[kMaxMessageQueues][kQueueStorage];
};

enum ObjectKind : std::uint32_t { kKindSemaphore = 1, kKindQueue = 2, kKindTransaction = 3 };

// Makes an id for slot `slot` of a kind; never 0, and a new one each time
// so an old id does not find a new object in the same slot.
std::uint32_t MakeId(OsalState* st, ObjectKind kind, int slot);
// The slot an id names, or -1 (the caller checks that the slot holds it).
int SlotOf(std::uint32_t id, ObjectKind kind, int limit);

// Copies a name from a fixed-size field: at most size-1 characters.
void CopyName(char* dst, std::size_t dst_size, const char* src, std::size_t src_size);

// Semaphores, callable with the lock held. `holder` opens the semaphore;
// kBoardHolder makes one of the driver's own.
std::uint32_t CreateSemaphoreLocked(OsalState* st, const char* name, std::uint32_t option,
                                    std::uint32_t type, std::int32_t initial,
                                    Holder holder = kBoardHolder);
void GiveSemaphoreLocked(Semaphore& s);
Semaphore* FindSemaphoreLocked(OsalState* st, std::uint32_t id);

std::uint32_t CreateTransactionQueueLocked(OsalState* st, const char* name,
                                           const std::uint32_t param[3]);

// Ended processes (osal_release.cpp).
void ReleaseHolder(void* state, Holder holder);
// The system semaphore's bring-up count: at its take, at its give (lock held).
void NoteSystemTake(OsalState* st, Holder holder);
void NoteSystemGive(OsalState* st);
// A living process that brought the library up takes over a relay whose
// reader ended (lock not held).
void AdoptRelay(OsalState* st, Holder holder);
std::int32_t BringUpCount(const OsalState* st, Holder holder);
// Gives the id of a relay that ended back, unless a new relay uses it.
void ReleaseFifoIdIfRelay(int fifo);

OsalState* State(Call& c);
OsalState* BoardState();  // this process's mapping, or nullptr

// The request handlers, by file.
int CreateSemaphoreRq(Call&, CreateSemaphoreBlock*);
int DeleteSemaphoreRq(Call&, IdBlock*);
int TakeSemaphoreRq(Call&, TakeSemaphoreBlock*);
int GiveSemaphoreRq(Call&, IdBlock*);
int FindSemaphoreRq(Call&, FindByNameBlock*);
int ListSemaphoresRq(Call&, void*);
int FlushSemaphoreRq(Call&, IdBlock*);
int SemaphoreNameRq(Call&, SemaphoreNameBlock*);

int CreateQueueRq(Call&, CreateQueueBlock*);
int DeleteQueueRq(Call&);
int SendMessageRq(Call&, SendMessageBlock*);
int ReceiveMessageRq(Call&, ReceiveMessageBlock*);
int FindQueueRq(Call&, FindByNameBlock*);
int QueueNameRq(Call&, QueueNameBlock*);

int CreateTransactionQueueRq(Call&, CreateTransactionQueueBlock*);
int SendTransactionRq(Call&, SendTransactionBlock*);
int SendTransactionNoResponseRq(Call&, SendTransactionNoResponseBlock*);
int DeleteTransactionQueueRq(Call&, IdBlock*);

int InstallInterruptRq(Call&, InstallInterruptBlock*);
int InterruptStatisticsRq(Call&, WordBlock*);
int InterruptSemaphoreRq(Call&, InterruptSemaphoreBlock*);
int InterruptVectorNameRq(Call&, VectorNameBlock*);
int StartPrintRelayRq(Call&, WordBlock*);
int StopPrintRelayRq(Call&);
int DpcWriteRq(Call&, void*);

int PhysicalAddressRq(Call&, PhysicalAddressBlock*);
int CacheRq(Call&, void*);
int PixelClocksRq(Call&, PixelClocksBlock*);
int SetPixelClockRq(Call&, FloatBlock*);
int SynchronizeAnalogRq(Call&, WordResultBlock*);
int PllSettingsRq(Call&, PllSettingsBlock*);
int CallbackStrategyRq(Call&, TwoWordsBlock*);
int CycleCountRq(Call&, WordBlock*);
int CycleFrequencyRq(Call&, WordBlock*);
int ClockWordRq(Call&);

void SemaphoreStatus(const OsalState* st, std::string& out);
void QueueStatus(const OsalState* st, std::string& out);
void TransactionStatus(const OsalState* st, std::string& out);
void InterruptStatus(const OsalState* st, std::string& out);

// --- Lookups of the semaphore and queue requests ----------------------------

// The live object of `objects` named `name`; the empty name names none.
template <typename Object, std::size_t N>
Object* FindNamed(Object (&objects)[N], const char* name) {
  if (name[0] == '\0') return nullptr;
  for (Object& o : objects)
    if (o.id != 0 && std::strcmp(o.name, name) == 0) return &o;
  return nullptr;
}

// Find by name: the id of the object of `Objects` the block names, which
// the caller now uses.
template <auto Objects>
int FindByName(Call& c, FindByNameBlock* b) {
  char name[512];
  CopyName(name, sizeof name, b->name, sizeof b->name);
  OsalState* st = State(c);
  SharedLock lock(&st->lock);
  auto* o = FindNamed(st->*Objects, name);
  if (o != nullptr) UseOf(o->uses, c.holder, true);
  b->id = o != nullptr ? o->id : 0;
  b->result = o != nullptr ? kResultOk : kResultNotFound;
  return 0;
}

// The name of the id in the block, found with `Find` (lock held).
template <typename Block, auto Find>
int NameOfId(Call& c, Block* b) {
  OsalState* st = State(c);
  SharedLock lock(&st->lock);
  auto* o = Find(st, b->id);
  if (o == nullptr) {
    b->result = kResultNotFound;
    return 0;
  }
  UseOf(o->uses, c.holder, true);  // a process that looks an id up is about to use it
  CopyName(b->name, sizeof b->name, o->name, sizeof o->name);
  b->result = kResultOk;
  return 0;
}

}  // namespace halyard::board::osal
