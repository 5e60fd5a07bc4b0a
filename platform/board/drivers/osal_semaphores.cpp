// Kernel semaphores: binary, counting and mutex, by id and by name.
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "osal_state.h"

namespace halyard::board::osal {

namespace {

std::int32_t Tid() { return static_cast<std::int32_t>(::syscall(SYS_gettid)); }

bool OwnedByCaller(const Semaphore& s) {
  return s.owner_pid == ::getpid() && s.owner_tid == Tid();
}

bool Available(const Semaphore& s) {
  if (s.type == kSemMutex) return s.count > 0 || OwnedByCaller(s);
  return s.count > 0;
}

void Take(Semaphore& s) {
  if (s.type == kSemMutex) {
    if (OwnedByCaller(s)) {
      ++s.depth;
      return;
    }
    s.count = 0;
    s.owner_pid = ::getpid();
    s.owner_tid = Tid();
    s.depth = 1;
    return;
  }
  --s.count;
}

Semaphore* FindByName(OsalState* st, const char* name) {
  if (name[0] == '\0') return nullptr;
  for (Semaphore& s : st->semaphores)
    if (s.id != 0 && std::strcmp(s.name, name) == 0) return &s;
  return nullptr;
}

}  // namespace

Semaphore* FindSemaphoreLocked(OsalState* st, std::uint32_t id) {
  int slot = SlotOf(id, kKindSemaphore, kMaxSemaphores);
  if (slot < 0 || st->semaphores[slot].id != id) return nullptr;
  return &st->semaphores[slot];
}

std::uint32_t CreateSemaphoreLocked(OsalState* st, const char* name, std::uint32_t option,
                                    std::uint32_t type, std::int32_t initial) {
  // One name, one semaphore: a second creation finds the first.
  if (Semaphore* s = FindByName(st, name)) return s->id;
  for (int i = 0; i < kMaxSemaphores; ++i) {
    Semaphore& s = st->semaphores[i];
    if (s.id != 0) continue;
    s.id = MakeId(st, kKindSemaphore, i);
    s.type = type;
    s.option = option;
    s.count = type == kSemMutex ? 1 : (type == kSemBinary ? (initial ? 1 : 0) : initial);
    s.waiters = 0;
    s.owner_pid = s.owner_tid = 0;
    s.depth = 0;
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

int CreateSemaphoreRq(Call& c) {
  auto* b = static_cast<CreateSemaphoreBlock*>(c.block);
  if (b == nullptr) return Fail(EFAULT);
  if (b->type < kSemBinary || b->type > kSemMutex) return Fail(EINVAL);
  if (b->type == kSemCounting && static_cast<std::int32_t>(b->initial) < 0) return Fail(EINVAL);
  char name[512];
  CopyName(name, sizeof name, b->name, sizeof b->name);
  OsalState* st = State(c);
  SharedLock lock(&st->lock);
  std::uint32_t id =
      CreateSemaphoreLocked(st, name, b->option, b->type, static_cast<std::int32_t>(b->initial));
  if (id == 0) return Fail(ENOSPC);
  b->id = id;
  return 0;
}

int DeleteSemaphoreRq(Call& c) {
  auto* b = static_cast<IdBlock*>(c.block);
  if (b == nullptr) return Fail(EFAULT);
  OsalState* st = State(c);
  SharedLock lock(&st->lock);
  Semaphore* s = FindSemaphoreLocked(st, b->id);
  if (s == nullptr) return Fail(EINVAL);
  s->id = 0;
  s->name[0] = '\0';
  BroadcastShared(&s->cond);
  return 0;
}

int TakeSemaphoreRq(Call& c) {
  auto* b = static_cast<TakeSemaphoreBlock*>(c.block);
  if (b == nullptr) return Fail(EFAULT);
  const std::uint32_t id = b->id;
  OsalState* st = State(c);
  SharedLock lock(&st->lock);
  Semaphore* s = FindSemaphoreLocked(st, id);
  if (s == nullptr) {
    b->result = kResultNotFound;
    return 0;
  }
  if (Available(*s)) {
    Take(*s);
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
  ++s->waiters;
  std::uint32_t result;
  for (;;) {
    bool in_time = WaitShared(&s->cond, lock, timed ? &deadline : nullptr);
    if (s->id != id) {
      result = kResultDestroyed;
      break;
    }
    if (s->flush_gen != flush_gen) {
      result = kResultOk;  // released by a flush without taking
      break;
    }
    if (Available(*s)) {
      Take(*s);
      result = kResultOk;
      break;
    }
    if (!in_time) {
      result = kResultNotTaken;
      break;
    }
  }
  if (s->id == id) --s->waiters;
  b->result = result;
  return 0;
}

int GiveSemaphoreRq(Call& c) {
  auto* b = static_cast<IdBlock*>(c.block);
  if (b == nullptr) return Fail(EFAULT);
  OsalState* st = State(c);
  SharedLock lock(&st->lock);
  Semaphore* s = FindSemaphoreLocked(st, b->id);
  if (s == nullptr) return Fail(EINVAL);
  if (s->type == kSemMutex) {
    if (!OwnedByCaller(*s)) return Fail(EPERM);
    if (--s->depth == 0) {
      s->owner_pid = s->owner_tid = 0;
      s->count = 1;
      BroadcastShared(&s->cond);
    }
    return 0;
  }
  GiveSemaphoreLocked(*s);
  return 0;
}

int FindSemaphoreRq(Call& c) {
  auto* b = static_cast<FindByNameBlock*>(c.block);
  if (b == nullptr) return Fail(EFAULT);
  char name[512];
  CopyName(name, sizeof name, b->name, sizeof b->name);
  OsalState* st = State(c);
  SharedLock lock(&st->lock);
  Semaphore* s = FindByName(st, name);
  b->id = s != nullptr ? s->id : 0;
  b->result = s != nullptr ? kResultOk : kResultNotFound;
  return 0;
}

int ListSemaphoresRq(Call& c) {
  if (c.block == nullptr) return Fail(EFAULT);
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

int FlushSemaphoreRq(Call& c) {
  auto* b = static_cast<IdBlock*>(c.block);
  if (b == nullptr) return Fail(EFAULT);
  OsalState* st = State(c);
  SharedLock lock(&st->lock);
  Semaphore* s = FindSemaphoreLocked(st, b->id);
  if (s == nullptr) return Fail(EINVAL);
  ++s->flush_gen;
  BroadcastShared(&s->cond);
  return 0;
}

int SemaphoreNameRq(Call& c) {
  auto* b = static_cast<SemaphoreNameBlock*>(c.block);
  if (b == nullptr) return Fail(EFAULT);
  OsalState* st = State(c);
  SharedLock lock(&st->lock);
  Semaphore* s = FindSemaphoreLocked(st, b->id);
  if (s == nullptr) {
    b->result = kResultNotFound;
    return 0;
  }
  CopyName(b->name, sizeof b->name, s->name, sizeof s->name);
  b->result = kResultOk;
  return 0;
}

void SemaphoreStatus(const OsalState* st, std::string& out) {
  static const char* kTypes[] = {"?", "binary", "counting", "mutex"};
  int n = 0;
  for (const Semaphore& s : st->semaphores) n += s.id != 0;
  out += "semaphores: " + std::to_string(n) + "\n";
  for (const Semaphore& s : st->semaphores) {
    if (s.id == 0) continue;
    char line[700];
    std::snprintf(line, sizeof line, "  sem 0x%08X %-24s %-8s count %d waiters %u\n", s.id,
                  s.name[0] ? s.name : "(unnamed)", kTypes[s.type <= 3 ? s.type : 0], s.count,
                  s.waiters);
    out += line;
  }
}

}  // namespace halyard::board::osal
