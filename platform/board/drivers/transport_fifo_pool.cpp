// The transport driver's pool of rtf FIFO numbers. Ids 1 .. kFifoCount-1;
// 0 means none. Each id taken is kept with its holder, and goes back when
// the holder gives it or its process ends.
#include <cstdio>
#include <map>
#include <vector>

#include "halyard/board/board.h"
#include "halyard/board/driver.h"
#include "halyard/board/transport_fifo.h"

namespace halyard::board::transport {
namespace {

constexpr std::uint32_t kNotFound = 3711;

struct PoolState {
  pthread_mutex_t lock;
  std::uint8_t in_use[kFifoCount];
  std::uint32_t taken_total;
  Holder holder[kFifoCount];
};

int LoadPool(void* s) {
  InitSharedMutex(&static_cast<PoolState*>(s)->lock);
  return 0;
}

int TakeFree(PoolState* st, Holder holder) {
  SharedLock lock(&st->lock);
  for (int i = 1; i < kFifoCount; ++i) {
    if (!st->in_use[i]) {
      st->in_use[i] = 1;
      st->holder[i] = holder;
      ++st->taken_total;
      return i;
    }
  }
  return 0;
}

int GetFifo(Call& c, GetFifoBlock* b) {
  auto* st = static_cast<PoolState*>(c.state);
  int id = TakeFree(st, c.holder);
  // All taken: what ended processes held comes back first.
  if (id == 0 && ReapDeadHolders() > 0) id = TakeFree(st, c.holder);
  if (id == 0) return Fail(ENOSPC);
  FifoReset(id);  // nothing of a previous user may reach the new one
  b->id = id;
  return 0;
}

// An id is given back by its holder, or by anyone once its holder ended: a
// second release of an id that another process took since finds it held.
int ReleaseFifo(Call& c, ReleaseFifoBlock* b) {
  auto* st = static_cast<PoolState*>(c.state);
  bool ok = false;
  if (b->id > 0 && b->id < kFifoCount) {
    Holder holder;
    {
      SharedLock lock(&st->lock);
      holder = st->in_use[b->id] ? st->holder[b->id] : kBoardHolder;
      ok = st->in_use[b->id] && (holder == c.holder || holder == kBoardHolder);
    }
    if (!ok && st->in_use[b->id] && !HolderAlive(holder)) ok = true;
    if (ok) {
      SharedLock lock(&st->lock);
      ok = st->in_use[b->id] && st->holder[b->id] == holder;
      if (ok) st->in_use[b->id] = 0, st->holder[b->id] = kBoardHolder;
    }
  }
  if (ok) FifoReset(b->id);
  b->result = ok ? 0 : kNotFound;  // not an id the caller may give back
  return 0;
}

void Release(void* s, Holder holder) {
  auto* st = static_cast<PoolState*>(s);
  std::vector<int> ids;
  {
    SharedLock lock(&st->lock);
    for (int i = 1; i < kFifoCount; ++i) {
      if (st->in_use[i] && st->holder[i] == holder) {
        st->in_use[i] = 0;
        st->holder[i] = kBoardHolder;
        ids.push_back(i);
      }
    }
  }
  for (int id : ids) FifoReset(id);
}

void Status(const void* s, std::string& out) {
  auto* st = const_cast<PoolState*>(static_cast<const PoolState*>(s));
  std::map<Holder, std::string> by_holder;
  int n = 0;
  std::string ids;
  {
    SharedLock lock(&st->lock);
    for (int i = 1; i < kFifoCount; ++i) {
      if (!st->in_use[i]) continue;
      ++n;
      ids += " " + std::to_string(i);
      by_holder[st->holder[i]] += " " + std::to_string(i);
    }
  }
  out += "transport fifo ids in use: " + std::to_string(n) + (n ? " (" + ids.substr(1) + ")" : "") +
         "\n";
  for (const auto& [holder, list] : by_holder)
    out += "  fifo ids of " + HolderLabel(holder) + ":" + list + "\n";
}

const RequestHandler kRequests[] = {
    {kGetFifo, WithBlock<GetFifo>},
    {kReleaseFifo, WithBlock<ReleaseFifo>},
};

PoolState* Pool() { return DriverStateAs<PoolState>(kFifoPoolDriver); }

}  // namespace

int FifosInUse() {
  auto* st = Pool();
  if (st == nullptr) return 0;
  SharedLock lock(&st->lock);
  int n = 0;
  for (int i = 1; i < kFifoCount; ++i) n += st->in_use[i];
  return n;
}

int FifosHeldBy(std::uint32_t holder) {
  auto* st = Pool();
  if (st == nullptr) return 0;
  SharedLock lock(&st->lock);
  int n = 0;
  for (int i = 1; i < kFifoCount; ++i) n += st->in_use[i] && st->holder[i] == holder;
  return n;
}

bool HandOverFifo(int id, std::uint32_t to) {
  auto* st = Pool();
  if (st == nullptr || id <= 0 || id >= kFifoCount) return false;
  SharedLock lock(&st->lock);
  if (!st->in_use[id]) return false;
  st->holder[id] = to;
  return true;
}

void ReleaseFifoId(int id) {
  auto* st = Pool();
  if (st == nullptr || id <= 0 || id >= kFifoCount) return;
  {
    SharedLock lock(&st->lock);
    if (!st->in_use[id]) return;
    st->in_use[id] = 0;
    st->holder[id] = kBoardHolder;
  }
  FifoReset(id);
}

HALYARD_DRIVER(transport_fifo_pool, kRequests,
               .name = kFifoPoolDriver, .node = kNode, .state_size = sizeof(PoolState), .load = LoadPool,
               .status = Status, .release = Release, .release_order = kReleaseFifoIds)

}  // namespace halyard::board::transport
