// Kernel semaphores: binary, counting and mutex, by id and by name.
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "osal_state.h"

namespace halyard::board::osal {

namespace {

std::int32_t Tid() { return static_cast<std::int32_t>(::syscall(SYS_gettid)); }

bool OwnedByCaller(const Semaphore& s, Holder holder) {
  return s.owner_pid == ::getpid() && s.owner_tid == Tid() && s.owner_holder == holder;
}

bool Available(const Semaphore& s, Holder holder) {
  if (s.type == kSemMutex) return s.count > 0 || OwnedByCaller(s, holder);
  return s.count > 0;
}

void Take(OsalState* st, Semaphore& s, Holder holder) {
  if (s.type == kSemMutex) {
    if (OwnedByCaller(s, holder)) {
      ++s.depth;
      return;
    }
    s.count = 0;
    s.owner_pid = ::getpid();
    s.owner_tid = Tid();
    s.owner_holder = holder;
    s.depth = 1;
    return;
  }
  --s.count;
  if (s.lock_like) {
    if (ObjectUse* e = UseOf(s.uses, holder, true)) ++e->held;
  }
  if (s.id == st->system_semaphore) NoteSystemTake(st, holder);
}

// A lock that a process which has ended still holds.
bool HeldByEnded(const Semaphore& s) {
  if (!s.lock_like) return false;
  if (s.type == kSemMutex) return s.count == 0 && !HolderAlive(s.owner_holder);
  for (const ObjectUse& e : s.uses.use)
    if (e.holder != kBoardHolder && e.held > 0 && !HolderAlive(e.holder)) return true;
  return false;
}

bool Before(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Gives what ended processes held back, with the driver's lock let go.
void ReapUnlocked(SharedLock& lock) {
  UnlockShared(lock.mutex());
  ReapDeadHolders();
  LockShared(lock.mutex());
}

// A lock's give: the giver's own take, or else one of another's (a lock
// given by a process that did not take it).
void ForgetHeld(Semaphore& s, Holder holder) {
  if (!s.lock_like || s.type == kSemMutex) return;
  ObjectUse* e = UseOf(s.uses, holder, false);
  if (e != nullptr && e->held > 0) {
    --e->held;
    return;
  }
  for (ObjectUse& o : s.uses.use) {
    if (o.holder != kBoardHolder && o.held > 0) {
      --o.held;
      return;
    }
  }
}

}  // namespace

Semaphore* FindSemaphoreLocked(OsalState* st, std::uint32_t id) {
  int slot = SlotOf(id, kKindSemaphore, kMaxSemaphores);
  if (slot < 0 || st->semaphores[slot].id != id) return nullptr;
  return &st->semaphores[slot];
}

std::uint32_t CreateSemaphoreLocked(OsalState* st, const char* name, std::uint32_t option,
                                    std::uint32_t type, std::int32_t initial, Holder holder) {
  // One name, one semaphore: a second creation finds the first, and counts
  // as one more open of it.
  if (Semaphore* s = FindNamed(st->semaphores, name)) {
    AddOpen(s->uses, holder);
    return s->id;
  }
  for (int i = 0; i < kMaxSemaphores; ++i) {
    Semaphore& s = st->semaphores[i];
    if (s.id != 0) continue;
    s.id = MakeId(st, kKindSemaphore, i);
    s.type = type;
    s.option = option;
    s.count = type == kSemMutex ? 1 : (type == kSemBinary ? (initial ? 1 : 0) : initial);
    s.owner_pid = s.owner_tid = 0;
    s.owner_holder = kBoardHolder;
    s.depth = 0;
    s.lock_like = type == kSemMutex || s.count == 1;
    ClearUses(s.uses);
    AddOpen(s.uses, holder);
    CopyName(s.name, sizeof s.name, name, std::strlen(name));
    return s.id;
  }
  return 0;
}

void GiveSemaphoreLocked(Semaphore& s) {
  if (s.type == kSemBinary) {
    s.count = 1;
  } else if (s.count < INT32_MAX) {
    ++s.count;
  }
  BroadcastShared(&s.cond);
}

int CreateSemaphoreRq(Call& c, CreateSemaphoreBlock* b) {
  if (b->type < kSemBinary || b->type > kSemMutex) return Fail(EINVAL);
  if (b->type == kSemCounting && static_cast<std::int32_t>(b->initial) < 0) return Fail(EINVAL);
  char name[512];
  CopyName(name, sizeof name, b->name, sizeof b->name);
  OsalState* st = State(c);
  SharedLock lock(&st->lock);
  std::uint32_t id = CreateSemaphoreLocked(st, name, b->option, b->type,
                                           static_cast<std::int32_t>(b->initial), c.holder);
  if (id == 0) {
    // The table is full: what ended processes made may go first.
    ReapUnlocked(lock);
    id = CreateSemaphoreLocked(st, name, b->option, b->type, static_cast<std::int32_t>(b->initial),
                               c.holder);
  }
  if (id == 0) return Fail(ENOSPC);
  b->id = id;
  return 0;
}

// A named semaphore is created (found) by several; it goes at the last of
// their deletes.
int DeleteSemaphoreRq(Call& c, IdBlock* b) {
  OsalState* st = State(c);
  SharedLock lock(&st->lock);
  Semaphore* s = FindSemaphoreLocked(st, b->id);
  if (s == nullptr) return Fail(EINVAL);
  if (!DropOpen(s->uses, c.holder)) return 0;
  s->id = 0;
  s->name[0] = '\0';
  ClearUses(s->uses);
  BroadcastShared(&s->cond);
  return 0;
}

int TakeSemaphoreRq(Call& c, TakeSemaphoreBlock* b) {
  const std::uint32_t id = b->id;
  OsalState* st = State(c);
  // Bring-up and tear-down read the count of processes under the system
  // semaphore: the ended ones are taken off it first.
  if (id != 0 && id == st->system_semaphore) ReapDeadHolders();
  AdoptRelay(st, c.holder);
  SharedLock lock(&st->lock);
  Semaphore* s = FindSemaphoreLocked(st, id);
  if (s == nullptr) {
    b->result = kResultNotFound;
    return 0;
  }
  UseOf(s->uses, c.holder, true);
  if (!Available(*s, c.holder) && HeldByEnded(*s)) {
    ReapUnlocked(lock);
    if (s->id != id) {
      b->result = kResultNotFound;
      return 0;
    }
  }
  if (Available(*s, c.holder)) {
    Take(st, *s, c.holder);
    b->result = kResultOk;
    return 0;
  }
  if (c.request == kTakeSemaphoreNoWait || (c.request == kTakeSemaphoreWait && b->ticks == 0)) {
    b->result = kResultNotTaken;
    return 0;
  }
  timespec deadline{};
  const bool timed = c.request == kTakeSemaphoreWait;
  if (timed) deadline = DeadlineAfterTicks(b->ticks);
  const std::uint32_t flush_gen = s->flush_gen;
  BeginWait(s->uses, c.holder);
  std::uint32_t result;
  for (;;) {
    // A lock is looked at now and then: a holder that ends wakes nobody.
    const timespec* until = timed ? &deadline : nullptr;
    timespec slice{};
    if (s->lock_like) {
      slice = DeadlineAfterMs(200);
      if (!timed || Before(slice, deadline)) until = &slice;
    }
    WaitShared(&s->cond, lock, until);
    if (s->id != id) {
      result = kResultDestroyed;
      break;
    }
    if (s->flush_gen != flush_gen) {
      result = kResultOk;  // released by a flush without taking
      break;
    }
    if (!Available(*s, c.holder) && HeldByEnded(*s)) {
      ReapUnlocked(lock);
      if (s->id != id) {
        result = kResultDestroyed;
        break;
      }
    }
    if (Available(*s, c.holder)) {
      Take(st, *s, c.holder);
      result = kResultOk;
      break;
    }
    if (timed && !Before(DeadlineAfterMs(0), deadline)) {
      result = kResultNotTaken;
      break;
    }
  }
  if (s->id == id) EndWait(s->uses, c.holder);
  b->result = result;
  return 0;
}

int GiveSemaphoreRq(Call& c, IdBlock* b) {
  OsalState* st = State(c);
  SharedLock lock(&st->lock);
  Semaphore* s = FindSemaphoreLocked(st, b->id);
  if (s == nullptr) return Fail(EINVAL);
  UseOf(s->uses, c.holder, true);
  if (s->type == kSemMutex) {
    if (!OwnedByCaller(*s, c.holder)) return Fail(EPERM);
    if (--s->depth == 0) {
      s->owner_pid = s->owner_tid = 0;
      s->owner_holder = kBoardHolder;
      s->count = 1;
      BroadcastShared(&s->cond);
    }
    return 0;
  }
  ForgetHeld(*s, c.holder);
  if (s->id == st->system_semaphore) NoteSystemGive(st);
  GiveSemaphoreLocked(*s);
  return 0;
}

int FindSemaphoreRq(Call& c, FindByNameBlock* b) { return FindByName<&OsalState::semaphores>(c, b); }

int ListSemaphoresRq(Call& c, void*) {
  OsalState* st = State(c);
  std::string out;
  {
    SharedLock lock(&st->lock);
    SemaphoreStatus(st, out);
  }
  std::fputs(out.c_str(), stdout);
  std::fflush(stdout);
  return 0;
}

int FlushSemaphoreRq(Call& c, IdBlock* b) {
  OsalState* st = State(c);
  SharedLock lock(&st->lock);
  Semaphore* s = FindSemaphoreLocked(st, b->id);
  if (s == nullptr) return Fail(EINVAL);
  ++s->flush_gen;
  BroadcastShared(&s->cond);
  return 0;
}

int SemaphoreNameRq(Call& c, SemaphoreNameBlock* b) {
  return NameOfId<SemaphoreNameBlock, FindSemaphoreLocked>(c, b);
}

int SemaphoreWaiters(std::uint32_t id) {
  OsalState* st = BoardState();
  if (st == nullptr) return -1;
  SharedLock lock(&st->lock);
  Semaphore* s = FindSemaphoreLocked(st, id);
  return s != nullptr ? static_cast<int>(Waiters(s->uses)) : -1;
}

int SemaphoreOpens(std::uint32_t id) {
  OsalState* st = BoardState();
  if (st == nullptr) return -1;
  SharedLock lock(&st->lock);
  Semaphore* s = FindSemaphoreLocked(st, id);
  return s != nullptr ? static_cast<int>(Opens(s->uses)) : -1;
}

void SemaphoreStatus(const OsalState* st, std::string& out) {
  static const char* kTypes[] = {"?", "binary", "counting", "mutex"};
  int n = 0;
  for (const Semaphore& s : st->semaphores) n += s.id != 0;
  out += "semaphores: " + std::to_string(n) + "\n";
  for (const Semaphore& s : st->semaphores) {
    if (s.id == 0) continue;
    char line[700];
    std::snprintf(line, sizeof line, "  sem 0x%08X %-24s %-8s count %d waiters %u opens %u\n", s.id,
                  s.name[0] ? s.name : "(unnamed)", kTypes[s.type <= 3 ? s.type : 0], s.count,
                  Waiters(s.uses), Opens(s.uses));
    out += line;
    if (s.type == kSemMutex && s.count == 0) out += "    held by " + HolderLabel(s.owner_holder) + "\n";
  }
}

}  // namespace halyard::board::osal
