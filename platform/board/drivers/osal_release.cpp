// What the OS driver gives back when a process has ended: the locks it
// held (the next taker gets them), its waits and opens of kernel objects
// (an object nobody uses any more goes), its interrupt handlers and
// transactions, its share of the system's bring-up count, and the print
// relay it read, which a living process takes over.
#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "halyard/bigendian.h"
#include "halyard/board/board.h"
#include "halyard/board/gfx.h"
#include "halyard/board/transport_fifo.h"
#include "osal_state.h"

namespace halyard::board::osal {

namespace {

constexpr std::uint32_t kEndOfRelay = 0xFFFFFFFFu;
constexpr std::uint32_t kLongestRelayText = 1u << 20;

BringUp* BringUpOf(OsalState* st, Holder holder, bool add) {
  BringUp* free_entry = nullptr;
  for (BringUp& b : st->bringups) {
    if (b.holder == holder) return &b;
    if (b.holder == kBoardHolder && free_entry == nullptr) free_entry = &b;
  }
  if (!add || free_entry == nullptr) return nullptr;
  *free_entry = BringUp{holder, 0};
  return free_entry;
}

std::uint32_t Counter(bool* up = nullptr) {
  std::uint32_t v = 0;
  const bool cell = gfx::ReadSystemCounter(&v);
  if (up != nullptr) *up = cell;
  return cell ? v : 0;
}

// Takes `count` off the count of processes up; true when none is left up.
bool DropFromCounter(std::uint32_t count) {
  std::uint32_t v = 0;
  if (count == 0 || !gfx::ReadSystemCounter(&v)) return false;
  gfx::WriteSystemCounter(v > count ? v - count : 0);
  return v <= count;
}

std::string LockLine(const Semaphore& s, Holder holder) {
  return "QVOsal: semaphore \"" + std::string(s.name[0] ? s.name : "(unnamed)") + "\" was held by pid " +
         std::to_string(HolderPid(holder)) + ", which has ended: given to the next taker\n";
}

// Semaphores (lock held): locks given back, the holder forgotten, unused
// objects gone.
void ReleaseSemaphores(OsalState* st, Holder holder, std::vector<std::string>* lines) {
  for (Semaphore& s : st->semaphores) {
    if (s.id == 0) continue;
    const ObjectUse was = DropHolder(s.uses, holder);
    bool given = false;
    if (s.type == kSemMutex) {
      if (s.count == 0 && s.owner_holder == holder) {
        s.owner_pid = s.owner_tid = 0;
        s.owner_holder = kBoardHolder;
        s.depth = 0;
        s.count = 1;
        given = true;
      }
    } else if (s.lock_like && was.held > 0) {
      if (s.type == kSemBinary) s.count = 1;
      else s.count += static_cast<std::int32_t>(was.held);
      given = true;
    }
    if (given) {
      lines->push_back(LockLine(s, holder));
      ++st->released_locks;
    }
    if (Unused(s.uses)) {
      s.id = 0;
      s.name[0] = '\0';
      ClearUses(s.uses);
    }
    if (given || s.id == 0) BroadcastShared(&s.cond);
  }
}

void ReleaseQueues(OsalState* st, Holder holder) {
  for (MessageQueue& q : st->queues) {
    if (q.id == 0) continue;
    DropHolder(q.uses, holder);
    if (!Unused(q.uses)) continue;
    q.id = 0;
    q.name[0] = '\0';
    ClearUses(q.uses);
    BroadcastShared(&q.cond);
  }
}

void ReleaseTransactions(OsalState* st, Holder holder) {
  for (TransactionQueue& t : st->transactions) {
    if (t.id == 0) continue;
    for (TransactionSlot& s : t.slots) {
      if (s.state == kSlotFree) continue;
      if (s.sender == holder) {
        // Nobody waits for the answer: a slot being served is freed by its
        // server, the others now.
        if (s.state == kSlotServing) s.wants_response = 0;
        else s.state = kSlotFree;
      } else if (s.server == holder && s.state == kSlotServing) {
        s.result = kResultDestroyed;
        s.response_length = 0;
        s.state = s.wants_response ? kSlotDone : kSlotFree;
        BroadcastShared(&s.done);
      }
    }
  }
}

void ReleaseVectors(OsalState* st, Holder holder) {
  for (Vector& v : st->vectors) {
    if (!v.installed || v.holder != holder) continue;
    v.installed = 0;
    v.handler = 0;
    v.fifo = 0;
    v.holder = kBoardHolder;
  }
}

// Reads relay records from `fifo` to standard output until the end record,
// in the process that took the relay over.
void RelayReader(int fifo) {
  char path[32];
  std::snprintf(path, sizeof path, "/dev/rtf%d", fifo);
  int fd = Open(path, O_RDONLY);
  if (fd < 0) return;
  auto read_full = [fd](void* buf, std::size_t n) {
    auto* p = static_cast<char*>(buf);
    std::size_t done = 0;
    while (done < n) {
      ssize_t r = Read(fd, p + done, n - done);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      done += static_cast<std::size_t>(r);
    }
    return true;
  };
  std::vector<char> text;
  for (;;) {
    std::uint8_t word[4];
    if (!read_full(word, sizeof word)) break;
    const std::uint32_t length = GetBE32(word);
    if (length == kEndOfRelay) {
      ReleaseFifoIdIfRelay(fifo);
      break;
    }
    // A record its first reader had begun leaves no length to trust: what
    // follows is dropped up to the next text.
    if (length > kLongestRelayText) continue;
    text.resize(length);
    if (!read_full(text.data(), length)) break;
    std::fwrite(text.data(), 1, length, stdout);
    std::fflush(stdout);
  }
  Close(fd);
}

}  // namespace

void ReleaseFifoIdIfRelay(int fifo) {
  OsalState* st = BoardState();
  if (st == nullptr) return;
  {
    SharedLock lock(&st->lock);
    // A relay started again since uses the id: it is not this reader's.
    if (st->relay_fifo == fifo) return;
  }
  transport::ReleaseFifoId(fifo);
}

std::int32_t BringUpCount(const OsalState* st, Holder holder) {
  for (const BringUp& b : st->bringups)
    if (b.holder == holder) return b.count;
  return 0;
}

void NoteSystemTake(OsalState* st, Holder holder) {
  st->system_taker = holder;
  bool up = false;
  st->counter_at_take = Counter(&up);
  st->up_at_take = up;
}

void NoteSystemGive(OsalState* st) {
  if (st->system_taker == kBoardHolder) return;
  bool up = false;
  const std::uint32_t now = Counter(&up);
  if (BringUp* b = BringUpOf(st, st->system_taker, true))
    b->count += static_cast<std::int32_t>(now - st->counter_at_take);
  // A tear-down ends here: what ended processes left in the window goes.
  if (st->up_at_take && !up) gfx::FreeRecordsOfEndedProcesses(st->system_taker);
  st->system_taker = kBoardHolder;
  if (st->pending_counter_drop != 0) {
    DropFromCounter(st->pending_counter_drop);
    st->pending_counter_drop = 0;
  }
}

void AdoptRelay(OsalState* st, Holder holder) {
  if (!__atomic_load_n(&st->relay_orphaned, __ATOMIC_ACQUIRE) || holder == kBoardHolder) return;
  int fifo;
  {
    SharedLock lock(&st->lock);
    if (!st->relay_orphaned || st->relay_fifo == 0 || BringUpCount(st, holder) <= 0) return;
    st->relay_orphaned = 0;
    st->relay_holder = holder;
    ++st->relay_handovers;
    fifo = st->relay_fifo;
  }
  transport::HandOverFifo(fifo, holder);
  std::thread(RelayReader, fifo).detach();
}

void ReleaseHolder(void* state, Holder holder) {
  auto* st = static_cast<OsalState*>(state);
  if (st == nullptr) return;
  std::vector<std::string> lines;
  int orphaned_relay = 0;
  bool nobody_up = false;
  int stopped_relay = 0;
  {
    SharedLock lock(&st->lock);
    // Its share of the count of processes up leaves the count: what it
    // counted so far under the system semaphore too, if it ended holding it.
    if (st->system_taker == holder) {
      NoteSystemGive(st);
      gfx::ForgetFreedSystemCells();  // it may have ended half way through a tear-down
    }
    std::uint32_t drop = 0;
    if (BringUp* b = BringUpOf(st, holder, false)) {
      drop = b->count > 0 ? static_cast<std::uint32_t>(b->count) : 0;
      *b = BringUp{};
    }
    // While another process holds the semaphore, it may be changing the
    // count: it comes off when that process gives the semaphore back.
    if (st->system_taker != kBoardHolder) {
      st->pending_counter_drop += drop;
    } else if (drop != 0) {
      nobody_up = DropFromCounter(drop);
    } else {
      // Ended after its own tear-down (or never up) while nobody is up: no
      // later tear-down comes to take back what it left.
      bool up = false;
      Counter(&up);
      nobody_up = !up;
    }
    ReleaseSemaphores(st, holder, &lines);
    ReleaseQueues(st, holder);
    ReleaseTransactions(st, holder);
    ReleaseVectors(st, holder);
    if (st->relay_fifo != 0 && !st->relay_orphaned && st->relay_holder == holder) {
      st->relay_orphaned = 1;
      st->relay_holder = kBoardHolder;
      orphaned_relay = st->relay_fifo;
    }
    // With no process up, nobody takes a relay over: it stops, and the next
    // first process starts its own.
    if (nobody_up && st->relay_orphaned) {
      stopped_relay = st->relay_fifo;
      st->relay_fifo = 0;
      st->relay_orphaned = 0;
    }
  }
  // The relay's id stays taken, with what waits in it, for the next reader.
  if (orphaned_relay != 0 && orphaned_relay != stopped_relay) transport::HandOverFifo(orphaned_relay, kBoardHolder);
  if (stopped_relay != 0) {
    transport::ReleaseFifoId(stopped_relay);
    gfx::ClearPrintRelayFlag();
  }
  if (nobody_up) gfx::EndedWithNobodyUp();
  for (const std::string& line : lines) std::fputs(line.c_str(), stderr);
}

}  // namespace halyard::board::osal
