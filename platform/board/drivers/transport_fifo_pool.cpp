// The transport driver's pool of rtf FIFO numbers. Ids 1 .. kFifoCount-1;
// 0 means none.
#include <cstdio>

#include "halyard/board/board.h"
#include "halyard/board/driver.h"
#include "halyard/board/transport_fifo.h"

namespace halyard::board::transport {
namespace {

struct PoolState {
  pthread_mutex_t lock;
  std::uint8_t in_use[kFifoCount];
  std::uint32_t taken_total;
};

int LoadPool(void* s) {
  InitSharedMutex(&static_cast<PoolState*>(s)->lock);
  return 0;
}

int GetFifo(Call& c) {
  auto* st = static_cast<PoolState*>(c.state);
  auto* b = static_cast<GetFifoBlock*>(c.block);
  if (b == nullptr) return Fail(EFAULT);
  int id = 0;
  {
    SharedLock lock(&st->lock);
    for (int i = 1; i < kFifoCount; ++i) {
      if (!st->in_use[i]) {
        st->in_use[i] = 1;
        ++st->taken_total;
        id = i;
        break;
      }
    }
  }
  if (id == 0) return Fail(ENOSPC);
  FifoReset(id);  // nothing of a previous user may reach the new one
  b->id = id;
  return 0;
}

int ReleaseFifo(Call& c) {
  auto* st = static_cast<PoolState*>(c.state);
  auto* b = static_cast<ReleaseFifoBlock*>(c.block);
  if (b == nullptr) return Fail(EFAULT);
  bool ok = false;
  {
    SharedLock lock(&st->lock);
    if (b->id > 0 && b->id < kFifoCount && st->in_use[b->id]) {
      st->in_use[b->id] = 0;
      ok = true;
    }
  }
  if (ok) FifoReset(b->id);
  b->result = ok ? 0 : 3711;  // notFoundError: not a taken id
  return 0;
}

void Status(const void* s, std::string& out) {
  auto* st = static_cast<const PoolState*>(s);
  int n = 0;
  std::string ids;
  for (int i = 1; i < kFifoCount; ++i) {
    if (st->in_use[i]) {
      ++n;
      ids += " " + std::to_string(i);
    }
  }
  out += "transport fifo ids in use: " + std::to_string(n) + (n ? " (" + ids.substr(1) + ")" : "") +
         "\n";
}

const RequestHandler kRequests[] = {
    {kGetFifo, GetFifo},
    {kReleaseFifo, ReleaseFifo},
};

}  // namespace

int FifosInUse() {
  auto* st = DriverStateAs<PoolState>(kFifoPoolDriver);
  if (st == nullptr) return 0;
  SharedLock lock(&st->lock);
  int n = 0;
  for (int i = 1; i < kFifoCount; ++i) n += st->in_use[i];
  return n;
}

}  // namespace halyard::board::transport

HALYARD_BOARD_DRIVER(transport_fifo_pool,
                     ::halyard::board::Driver{
                         .name = ::halyard::board::transport::kFifoPoolDriver,
                         .node = ::halyard::board::transport::kNode,
                         .state_size = sizeof(::halyard::board::transport::PoolState),
                         .load = ::halyard::board::transport::LoadPool,
                         .unload = nullptr,
                         .status = ::halyard::board::transport::Status,
                         .requests = ::halyard::board::transport::kRequests,
                         .request_count = std::size(::halyard::board::transport::kRequests),
                         .map = nullptr,
                     })
