// Transaction queues: a sender hands a request to the queue's server and
// (unless it wants no response) waits for the response and its result.
// The server runs on the board side: ServeTransaction.
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "osal_state.h"

namespace halyard::board::osal {

namespace {

TransactionQueue* FindTx(OsalState* st, std::uint32_t id) {
  int slot = SlotOf(id, kKindTransaction, kMaxTransactionQueues);
  if (slot < 0 || st->transactions[slot].id != id) return nullptr;
  return &st->transactions[slot];
}

TransactionSlot* FreeSlot(TransactionQueue& t) {
  for (TransactionSlot& s : t.slots)
    if (s.state == kSlotFree) return &s;
  return nullptr;
}

TransactionSlot* OldestPending(TransactionQueue& t) {
  TransactionSlot* best = nullptr;
  for (TransactionSlot& s : t.slots)
    if (s.state == kSlotPending && (best == nullptr || s.seq < best->seq)) best = &s;
  return best;
}

// Queues a request; nullptr and *result set when it cannot be queued.
TransactionSlot* Post(TransactionQueue* t, const void* request, std::uint32_t length,
                      bool wants_response, Holder sender, std::uint32_t* result) {
  if (t == nullptr) {
    *result = kResultNotFound;
    return nullptr;
  }
  TransactionSlot* s = FreeSlot(*t);
  if (s == nullptr) {
    *result = kResultQueueFull;
    return nullptr;
  }
  s->state = kSlotPending;
  s->wants_response = wants_response;
  s->sender = sender;
  s->server = kBoardHolder;
  s->seq = t->next_seq++;
  s->request_length = length;
  s->response_length = 0;
  s->result = 0;
  if (length) std::memcpy(s->request, request, length);
  BroadcastShared(&t->server);
  *result = kResultOk;
  return s;
}

// Queues served inside the sender's request (process-local registry).
struct KernelServer {
  char name[32];
  TransactionServer serve;
};
constexpr int kMaxKernelServers = 4;
// Function-local, so drivers may register from their own static
// initialisers whatever the order of initialisation.
KernelServer* KernelServers() {
  static KernelServer servers[kMaxKernelServers];
  return servers;
}
pthread_mutex_t g_kernel_servers_lock = PTHREAD_MUTEX_INITIALIZER;

const TransactionServer* KernelServerFor(const char* name) {
  if (name[0] == '\0') return nullptr;
  pthread_mutex_lock(&g_kernel_servers_lock);
  const TransactionServer* found = nullptr;
  for (int i = 0; i < kMaxKernelServers; ++i) {
    const KernelServer& k = KernelServers()[i];
    if (k.serve && std::strcmp(k.name, name) == 0) found = &k.serve;
  }
  pthread_mutex_unlock(&g_kernel_servers_lock);
  return found;
}

// Serves a send to a kernel-served queue: true when `id` is one (then
// *result, and the response, are set).
bool ServeInKernel(OsalState* st, std::uint32_t id, const void* request, std::uint32_t length,
                   void* response, std::uint32_t response_length, std::uint32_t* result) {
  const TransactionServer* serve = nullptr;
  {
    SharedLock lock(&st->lock);
    TransactionQueue* t = FindTx(st, id);
    if (t == nullptr) return false;
    serve = KernelServerFor(t->name);
    if (serve != nullptr) ++t->served;
  }
  if (serve == nullptr) return false;
  std::vector<std::uint8_t> in(static_cast<const std::uint8_t*>(request),
                               static_cast<const std::uint8_t*>(request) + length);
  std::vector<std::uint8_t> out(kTransactionMax);
  std::size_t out_length = 0;
  *result = (*serve)(in.data(), in.size(), out.data(), &out_length);
  if (out_length > kTransactionMax) out_length = kTransactionMax;
  if (response != nullptr) std::memcpy(response, out.data(), std::min<std::size_t>(out_length, response_length));
  return true;
}

}  // namespace

void SetKernelTransactionServer(const char* queue_name, TransactionServer serve) {
  pthread_mutex_lock(&g_kernel_servers_lock);
  for (int i = 0; i < kMaxKernelServers; ++i) {
    KernelServer& k = KernelServers()[i];
    if (!k.serve || std::strcmp(k.name, queue_name) == 0) {
      std::snprintf(k.name, sizeof k.name, "%s", queue_name);
      k.serve = std::move(serve);
      break;
    }
  }
  pthread_mutex_unlock(&g_kernel_servers_lock);
}

std::uint32_t CreateTransactionQueueLocked(OsalState* st, const char* name,
                                           const std::uint32_t param[3]) {
  if (name[0] != '\0') {
    for (TransactionQueue& t : st->transactions)
      if (t.id != 0 && std::strcmp(t.name, name) == 0) return t.id;
  }
  for (int i = 0; i < kMaxTransactionQueues; ++i) {
    TransactionQueue& t = st->transactions[i];
    if (t.id != 0) continue;
    t.id = MakeId(st, kKindTransaction, i);
    std::memcpy(t.param, param, sizeof t.param);
    CopyName(t.name, sizeof t.name, name, std::strlen(name));
    t.next_seq = 1;
    t.served = 0;
    for (TransactionSlot& s : t.slots) s.state = kSlotFree;
    return t.id;
  }
  return 0;
}

int CreateTransactionQueueRq(Call& c, CreateTransactionQueueBlock* b) {
  char name[32];
  CopyName(name, sizeof name, b->name, sizeof b->name);
  OsalState* st = State(c);
  SharedLock lock(&st->lock);
  std::uint32_t id = CreateTransactionQueueLocked(st, name, b->param);
  if (id == 0) return Fail(ENOSPC);
  b->id = id;
  return 0;
}

int SendTransactionRq(Call& c, SendTransactionBlock* b) {
  if (b->request_length > kTransactionMax) return Fail(EINVAL);
  if ((b->request == 0 && b->request_length) || (b->response == 0 && b->response_length))
    return Fail(EFAULT);
  const std::uint32_t id = b->queue;
  OsalState* st = State(c);
  std::uint32_t result;
  if (ServeInKernel(st, id, reinterpret_cast<const void*>(b->request), b->request_length,
                    reinterpret_cast<void*>(b->response), b->response_length, &result)) {
    b->result = result;
    return 0;
  }
  SharedLock lock(&st->lock);
  TransactionSlot* s = Post(FindTx(st, id), reinterpret_cast<const void*>(b->request),
                            b->request_length, true, c.holder, &result);
  if (s == nullptr) {
    b->result = result;
    return 0;
  }
  TransactionQueue* t = FindTx(st, id);
  while (s->state != kSlotDone) {
    WaitShared(&s->done, lock, nullptr);
    if (t->id != id) {
      b->result = kResultDestroyed;
      return 0;
    }
  }
  std::uint32_t n = s->response_length < b->response_length ? s->response_length : b->response_length;
  if (n) std::memcpy(reinterpret_cast<void*>(b->response), s->response, n);
  b->result = s->result;
  s->state = kSlotFree;
  return 0;
}

int SendTransactionNoResponseRq(Call& c, SendTransactionNoResponseBlock* b) {
  if (b->request_length > kTransactionMax) return Fail(EINVAL);
  if (b->request == 0 && b->request_length) return Fail(EFAULT);
  OsalState* st = State(c);
  std::uint32_t result;
  if (ServeInKernel(st, b->queue, reinterpret_cast<const void*>(b->request), b->request_length, nullptr, 0,
                    &result)) {
    b->result = kResultOk;  // queued and taken at once: the sender gets no answer
    return 0;
  }
  SharedLock lock(&st->lock);
  Post(FindTx(st, b->queue), reinterpret_cast<const void*>(b->request), b->request_length, false,
       c.holder, &result);
  b->result = result;
  return 0;
}

int DeleteTransactionQueueRq(Call& c, IdBlock* b) {
  OsalState* st = State(c);
  SharedLock lock(&st->lock);
  TransactionQueue* t = FindTx(st, b->id);
  if (t == nullptr) return Fail(EINVAL);
  t->id = 0;
  t->name[0] = '\0';
  BroadcastShared(&t->server);
  for (TransactionSlot& s : t->slots) BroadcastShared(&s.done);
  return 0;
}

void TransactionStatus(const OsalState* st, std::string& out) {
  int n = 0;
  for (const TransactionQueue& t : st->transactions) n += t.id != 0;
  out += "transaction queues: " + std::to_string(n) + "\n";
  for (const TransactionQueue& t : st->transactions) {
    if (t.id == 0) continue;
    int pending = 0;
    for (const TransactionSlot& s : t.slots) pending += s.state == kSlotPending;
    char line[160];
    std::snprintf(line, sizeof line, "  txq 0x%08X %-24s pending %d served %llu\n", t.id,
                  t.name[0] ? t.name : "(unnamed)", pending,
                  static_cast<unsigned long long>(t.served));
    out += line;
  }
}

int ServeTransaction(std::uint32_t id, const TransactionServer& serve, int timeout_ms) {
  OsalState* st = BoardState();
  if (st == nullptr) return ENOENT;
  timespec deadline = DeadlineAfterMs(timeout_ms < 0 ? 0 : timeout_ms);
  std::vector<std::uint8_t> request;
  TransactionSlot* s = nullptr;
  {
    SharedLock lock(&st->lock);
    TransactionQueue* t = FindTx(st, id);
    if (t == nullptr) return ENOENT;
    while ((s = OldestPending(*t)) == nullptr) {
      bool in_time = WaitShared(&t->server, lock, timeout_ms < 0 ? nullptr : &deadline);
      if (t->id != id) return ENOENT;
      if (!in_time && OldestPending(*t) == nullptr) return ETIMEDOUT;
    }
    s->state = kSlotServing;
    s->server = CallerHolder();
    request.assign(s->request, s->request + s->request_length);
  }
  std::vector<std::uint8_t> response(kTransactionMax);
  std::size_t response_length = 0;
  std::uint32_t result = serve(request.data(), request.size(), response.data(), &response_length);
  if (response_length > kTransactionMax) response_length = kTransactionMax;
  SharedLock lock(&st->lock);
  TransactionQueue* t = FindTx(st, id);
  if (t == nullptr) return ENOENT;
  ++t->served;
  if (s->state != kSlotServing) return 0;  // the sender ended meanwhile
  if (!s->wants_response) {
    s->state = kSlotFree;
    return 0;
  }
  std::memcpy(s->response, response.data(), response_length);
  s->response_length = static_cast<std::uint32_t>(response_length);
  s->result = result;
  s->state = kSlotDone;
  BroadcastShared(&s->done);
  return 0;
}

}  // namespace halyard::board::osal
