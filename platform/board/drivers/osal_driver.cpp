// The OS driver behind "/dev/QVOsal": registration, load, unload, status.
#include <sys/random.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

#include "osal_state.h"

namespace halyard::board::osal {

// Binds the OS driver together: it makes and reads object ids, copies names, finds the board's
// OsalState, and registers the request table with the load, unload, status and map hooks. Load
// prepares the shared lock and conditions before it creates the first objects, because creating
// them happens under that lock. Later calls work on the same OsalState, whether they come through
// the request table or from board code that looks it up by driver name. Unload clears the ids and
// wakes the waiters, which recognise by the changed id that their object has gone.
std::uint32_t MakeId(OsalState* st, ObjectKind kind, int slot) {
  st->generation = (st->generation + 1) & 0xFFFF;
  // The generation runs from 1 to 0xFFFF and skips 0 when it wraps. With kind 2, generation 5 and
  // slot 0 the id becomes 0x20005001: kind in the top 4 bits, generation in the next 16, slot + 1
  // in the low 12.
  if (st->generation == 0) st->generation = 1;
  return (static_cast<std::uint32_t>(kind) << 28) | (st->generation << 12) |
         static_cast<std::uint32_t>(slot + 1);
}

// Checks the kind and the slot range but not the generation, so a caller must still compare the
// whole id with the one stored in the slot, as FindQueue does. Id 0 gives -1, since its slot field
// would mean slot -1.
int SlotOf(std::uint32_t id, ObjectKind kind, int limit) {
  if ((id >> 28) != kind) return -1;
  int slot = static_cast<int>(id & 0xFFF) - 1;
  return slot >= 0 && slot < limit ? slot : -1;
}

// The result is terminated and zero-filled to the end, and a null source gives an empty name. The
// source may lack a terminator within src_size; dst_size must be at least 1. "abcde" into 4 bytes
// becomes "abc" and a zero.
void CopyName(char* dst, std::size_t dst_size, const char* src, std::size_t src_size) {
  std::size_t n = src == nullptr ? 0 : strnlen(src, src_size);
  if (n >= dst_size) n = dst_size - 1;
  if (n) std::memcpy(dst, src, n);
  std::memset(dst + n, 0, dst_size - n);
}

OsalState* State(Call& c) { return static_cast<OsalState*>(c.state); }
// For callers outside a request, which have no Call to take the state from. They must be ready for
// null.
OsalState* BoardState() { return DriverStateAs<OsalState>(kDriverName); }

namespace {

int Load(void* s) {
  auto* st = static_cast<OsalState*>(s);
  InitSharedMutex(&st->lock);
  for (Semaphore& sem : st->semaphores) InitSharedCond(&sem.cond);
  for (MessageQueue& q : st->queues) InitSharedCond(&q.cond);
  for (TransactionQueue& t : st->transactions) {
    InitSharedCond(&t.server);
    for (TransactionSlot& slot : t.slots) InitSharedCond(&slot.done);
  }
  if (int err = CreateBoardFile("QVOsal.regs", kRegisterWindow)) return err;
  // Ids start at a different point on every load, so that an id a process
  // kept from an earlier board finds nothing rather than another's object.
  std::uint16_t start = 0;
  // A failed or short read falls back to process id and time, cut to 16 bits.
  if (::getrandom(&start, sizeof start, 0) != sizeof start)
    start = static_cast<std::uint16_t>(::getpid() ^ ::time(nullptr));
  st->generation = start;
  SharedLock lock(&st->lock);
  // What loading the drivers sets up for the library's bring-up.
  st->system_semaphore = CreateSemaphoreLocked(st, kSystemSemaphoreName, 1, kSemBinary, 1);
  const std::uint32_t params[3] = {0, 0, 0};
  for (int i = 0; i < 2; ++i)
    st->arib_queues[i] = CreateTransactionQueueLocked(st, kAribQueueNames[i], params);
  // An id of 0 means that the object could not be created, and one missing object fails the whole
  // load.
  return st->system_semaphore != 0 && st->arib_queues[0] != 0 && st->arib_queues[1] != 0 ? 0
                                                                                         : ENOMEM;
}

// Wakes every waiter; they see their object gone and return.
void Unload(void* s) {
  auto* st = static_cast<OsalState*>(s);
  if (st == nullptr) return;
  SharedLock lock(&st->lock);
  for (Semaphore& sem : st->semaphores) {
    // The id is cleared before the broadcast and under the lock, so a woken waiter that checks its
    // id cannot still find the old one.
    sem.id = 0;
    BroadcastShared(&sem.cond);
  }
  for (MessageQueue& q : st->queues) {
    q.id = 0;
    BroadcastShared(&q.cond);
  }
  for (TransactionQueue& t : st->transactions) {
    t.id = 0;
    BroadcastShared(&t.server);
    for (TransactionSlot& slot : t.slots) BroadcastShared(&slot.done);
  }
}

void Status(const void* s, std::string& out) {
  // The lock has to be taken even to read, hence the cast. It is held across all four sections, so
  // they describe the same moment; QueueStatus and InterruptStatus rely on it and take no lock
  // themselves.
  auto* st = const_cast<OsalState*>(static_cast<const OsalState*>(s));
  SharedLock lock(&st->lock);
  SemaphoreStatus(st, out);
  QueueStatus(st, out);
  TransactionStatus(st, out);
  InterruptStatus(st, out);
}

void* MapRegisters(void*, void* addr, std::size_t length, int prot, int flags, off_t offset) {
  // Length is checked against the window first, so the subtraction cannot wrap and offset + length
  // is not needed. In a window of 0x10000 bytes, a length of 0x1000 would allow offsets up to
  // 0xF000.
  if (offset < 0 || length == 0 || length > kRegisterWindow ||
      static_cast<std::size_t>(offset) > kRegisterWindow - length) {
    errno = EINVAL;
    return reinterpret_cast<void*>(-1);
  }
  return MapBoardFile("QVOsal.regs", addr, length, prot, flags, offset);
}

// Codes that share a handler are told apart inside it, as DpcWriteRq does by c.request. Entries
// without WithBlock take the bare Call; for DeleteQueueRq the block address is itself the id and
// must not be read as memory.
const RequestHandler kRequests[] = {
    {kCreateSemaphore, WithBlock<CreateSemaphoreRq>},
    {kDeleteSemaphore, WithBlock<DeleteSemaphoreRq>},
    {kTakeSemaphore, WithBlock<TakeSemaphoreRq>},
    {kGiveSemaphore, WithBlock<GiveSemaphoreRq>},
    {kTakeSemaphoreWait, WithBlock<TakeSemaphoreRq>},
    {kTakeSemaphoreNoWait, WithBlock<TakeSemaphoreRq>},
    {kFindSemaphore, WithBlock<FindSemaphoreRq>},
    {kListSemaphores, WithBlock<ListSemaphoresRq>},
    {kFlushSemaphore, WithBlock<FlushSemaphoreRq>},
    {kSemaphoreName, WithBlock<SemaphoreNameRq>},
    {kPhysicalAddress, WithBlock<PhysicalAddressRq>},
    {kFlushDataCache, WithBlock<CacheRq>},
    {kInvalidateDataCache, WithBlock<CacheRq>},
    {kInstallInterrupt, WithBlock<InstallInterruptRq>},
    {kExternalPixelClocks, WithBlock<PixelClocksRq>},
    {kSetExternalPixelClock, WithBlock<SetPixelClockRq>},
    {kSynchronizeToAnalogClock, WithBlock<SynchronizeAnalogRq>},
    {kPllClockSettings, WithBlock<PllSettingsRq>},
    {kCallbackErrorStrategy, WithBlock<CallbackStrategyRq>},
    {kCpuCycleCount, WithBlock<CycleCountRq>},
    {kCpuCycleFrequency, WithBlock<CycleFrequencyRq>},
    {kStartPrintRelay, WithBlock<StartPrintRelayRq>},
    {kStopPrintRelay, StopPrintRelayRq},
    {kCreateMessageQueue, WithBlock<CreateQueueRq>},
    {kDeleteMessageQueue, DeleteQueueRq},
    {kSendMessage, WithBlock<SendMessageRq>},
    {kReceiveMessage, WithBlock<ReceiveMessageRq>},
    {kFindMessageQueue, WithBlock<FindQueueRq>},
    {kMessageQueueName, WithBlock<QueueNameRq>},
    {kSysPll, ClockWordRq},
    {kMifPll, ClockWordRq},
    {kSysClockRate, ClockWordRq},
    {kMifClockRate, ClockWordRq},
    {kInterruptStatistics, WithBlock<InterruptStatisticsRq>},
    {kInterruptSemaphore, WithBlock<InterruptSemaphoreRq>},
    {kDpcWrite, WithBlock<DpcWriteRq>},
    {kDpcWriteBits, WithBlock<DpcWriteRq>},
    {kDpcWriteBits2, WithBlock<DpcWriteRq>},
    {kInterruptVectorName, WithBlock<InterruptVectorNameRq>},
    {kCreateTransactionQueue, WithBlock<CreateTransactionQueueRq>},
    {kSendTransaction, WithBlock<SendTransactionRq>},
    {kSendTransactionNoResponse, WithBlock<SendTransactionNoResponseRq>},
    {kDeleteTransactionQueue, WithBlock<DeleteTransactionQueueRq>},
};

}  // namespace

std::uint32_t SystemSemaphore() {
  OsalState* st = BoardState();
  return st != nullptr ? st->system_semaphore : 0;
}

// Writes both elements in either case, with 0 for a queue when the driver state is not there.
void AribTransactionQueues(std::uint32_t out[2]) {
  OsalState* st = BoardState();
  out[0] = st != nullptr ? st->arib_queues[0] : 0;
  out[1] = st != nullptr ? st->arib_queues[1] : 0;
}

HALYARD_DRIVER(osal, kRequests,
               .name = kDriverName, .node = kNode, .state_size = sizeof(OsalState), .load = Load,
               .unload = Unload, .status = Status, .map = MapRegisters, .release = ReleaseHolder)

}  // namespace halyard::board::osal
