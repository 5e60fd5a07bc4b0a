#include "ShExSem.h"

#include <unistd.h>

#include <cstdio>

#include "memory_library.h"

namespace {

constexpr const char* kFile = "Linux/ulib/../../common/ShExSem";

enum class Mode { kForever, kTimed, kNoWait };

// One kernel take in the variant's manner; 0 when taken.
int32_t Take(OS_SEMAPHORE_ID id, Mode mode, uint32_t ticks) {
  switch (mode) {
    case Mode::kForever: return OS_TakeSemaphore(id);
    case Mode::kTimed: return OS_TakeSemaphore_Wait(id, ticks);
    case Mode::kNoWait: return OS_TakeSemaphore_NoWait(id);
  }
  return 0;
}

struct Caller {
  OS_TASK_ID task;
  pid_t pid;
};

Caller Self() { return Caller{OS_GetSelfID(), ::getpid()}; }

bool IsExclusiveHolder(const ShExSem* s, const Caller& c) {
  return s->exTask != 0 && s->exTask == c.task && s->exPid == c.pid;
}

int SharedSlot(const ShExSem* s, const Caller& c) {
  for (int i = 0; i < MAX_SHARED_TASKS; ++i)
    if (s->sharedTasks[i] != 0 && s->sharedTasks[i] == c.task && s->sharedPids[i] == c.pid) return i;
  return -1;
}

struct Texts {
  int tooManyLine;
  const char* tooMany;
  int sharedLine;
  const char* shared;
  int badLine;  // first of the four consistency lines
  const char* prefix;
};
constexpr Texts kShared[3] = {
    {149, "TakeSharedSemaphore: Too many shared tasks. Increase MAX_SHARED_TASKS", 0, nullptr, 0, nullptr},
    {207, "TakeSharedSemaphore_Wait: Too many shared tasks. Increase MAX_SHARED_TASKS", 0, nullptr, 0, nullptr},
    {259, "TakeSharedSemaphore_NoWait: Too many shared tasks. Increase MAX_SHARED_TASKS", 0, nullptr, 0, nullptr},
};
constexpr Texts kExcl[3] = {
    {0, nullptr, 312, "TakeExclusiveSemaphore: cannot take shared, exclusive", 316, "TakeExclusiveSemaphore:"},
    {0, nullptr, 346, "TakeExclusiveSemaphore_Wait: cannot take shared, exclusive", 354, "TakeExclusiveSemaphore_Wait:"},
    {0, nullptr, 385, "TakeExclusiveSemaphore_NoWait: cannot take shared, exclusive", 393, "TakeExclusiveSemaphore_NoWait:"},
};

int32_t TakeShared(ShExSem* s, Mode mode, uint32_t ticks) {
  const Texts& t = kShared[static_cast<int>(mode)];
  Caller me = Self();
  if (IsExclusiveHolder(s, me)) {
    s->exclShareCnt += 1;
    return mode == Mode::kForever ? static_cast<int32_t>(s->exclShareCnt) : 0;
  }
  int slot = SharedSlot(s, me);
  if (slot >= 0) {
    s->sharedCounts[slot] += 1;
    return mode == Mode::kForever ? static_cast<int32_t>(s->sharedCounts[slot]) : 0;
  }
  bool checked = mode != Mode::kForever;
  int32_t r = Take(s->sem3, mode, ticks);
  if (checked && r != 0) return r;
  r = Take(s->sem1, mode, ticks);
  if (checked && r != 0) {
    OS_GiveSemaphore(s->sem3);
    return r;
  }
  if (s->shareCnt == 0) {
    r = Take(s->sem2, mode, ticks);
    if (checked && r != 0) {
      OS_GiveSemaphore(s->sem1);
      OS_GiveSemaphore(s->sem3);
      return r;
    }
  }
  int free_slot = -1;
  for (int i = 0; i < MAX_SHARED_TASKS && free_slot < 0; ++i)
    if (s->sharedTasks[i] == 0) free_slot = i;
  if (free_slot < 0) AssertPrint(kFile, t.tooManyLine, t.tooMany);
  s->sharedTasks[free_slot] = me.task;
  s->sharedPids[free_slot] = me.pid;
  s->sharedCounts[free_slot] = 1;
  s->shareCnt += 1;
  OS_GiveSemaphore(s->sem1);
  OS_GiveSemaphore(s->sem3);
  return 0;
}

int32_t TakeExclusive(ShExSem* s, Mode mode, uint32_t ticks) {
  const Texts& t = kExcl[static_cast<int>(mode)];
  Caller me = Self();
  if (IsExclusiveHolder(s, me)) {
    s->exclCnt += 1;
    return mode == Mode::kForever ? static_cast<int32_t>(s->exclCnt) : 0;
  }
  if (SharedSlot(s, me) >= 0) AssertPrint(kFile, t.sharedLine, t.shared);
  bool checked = mode != Mode::kForever;
  int32_t r = Take(s->sem3, mode, ticks);
  if (checked && r != 0) return r;
  r = Take(s->sem2, mode, ticks);
  if (checked && r != 0) {
    OS_GiveSemaphore(s->sem3);
    return r;
  }
  char msg[96];
  if (s->exTask != 0) {
    std::snprintf(msg, sizeof msg, "%s bad exclusion", t.prefix);
    AssertPrint(kFile, t.badLine, msg);
  }
  if (s->exclCnt != 0) {
    std::snprintf(msg, sizeof msg, "%s bad exclCount", t.prefix);
    AssertPrint(kFile, t.badLine + 1, msg);
  }
  if (s->shareCnt != 0) {
    std::snprintf(msg, sizeof msg, "%s Shared->Exclusive take", t.prefix);
    AssertPrint(kFile, t.badLine + 2, msg);
  }
  if (s->exclShareCnt != 0) {
    std::snprintf(msg, sizeof msg, "%s exclShareCount not 0", t.prefix);
    AssertPrint(kFile, t.badLine + 3, msg);
  }
  s->exTask = me.task;
  s->exPid = me.pid;
  s->exclCnt = 1;
  OS_GiveSemaphore(s->sem3);
  return 0;
}

OS_SEMAPHORE_ID MakeSem(int which, const ShExSem* s, const char* name) {
  char full[512];
  std::snprintf(full, sizeof full, "ShExSem%d@0x%08X %s", which,
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(s)), name != nullptr ? name : "");
  return which == 2 ? OS_CreateCountingSemaphore(full, 1, 1) : OS_CreateMutexSemaphore(full);
}

}  // namespace

extern "C" {

ShExSem* CreateShExSemaphore(const char* name) {
  auto* s = static_cast<ShExSem*>(OS_GraphicsCalloc(1, sizeof(ShExSem)));
  if (s == nullptr) return nullptr;
  s->sem1 = MakeSem(1, s, name);
  if (s->sem1 != 0) s->sem2 = MakeSem(2, s, name);
  if (s->sem2 != 0) s->sem3 = MakeSem(3, s, name);
  if (s->sem3 == 0) {
    if (s->sem2 != 0) OS_DeleteSemaphore(s->sem2);
    if (s->sem1 != 0) OS_DeleteSemaphore(s->sem1);
    OS_GraphicsFree(s);
    return nullptr;
  }
  return s;
}

void DeleteShExSemaphore(ShExSem* s) {
  if (s == nullptr) return;
  if (s->exclCnt != 0) AssertPrint(kFile, 100, "DeleteShExSemaphore: semaphore still exclusive");
  if (s->shareCnt != 0) AssertPrint(kFile, 101, "DeleteShExSemaphore: semaphore still shared");
  OS_DeleteSemaphore(s->sem3);
  OS_DeleteSemaphore(s->sem2);
  OS_DeleteSemaphore(s->sem1);
  OS_GraphicsFree(s);
}

int32_t TakeSharedSemaphore(ShExSem* s) { return TakeShared(s, Mode::kForever, 0); }
int32_t TakeSharedSemaphore_Wait(ShExSem* s, uint32_t ticks) { return TakeShared(s, Mode::kTimed, ticks); }
int32_t TakeSharedSemaphore_NoWait(ShExSem* s) { return TakeShared(s, Mode::kNoWait, 0); }
int32_t TakeExclusiveSemaphore(ShExSem* s) { return TakeExclusive(s, Mode::kForever, 0); }
int32_t TakeExclusiveSemaphore_Wait(ShExSem* s, uint32_t ticks) {
  return TakeExclusive(s, Mode::kTimed, ticks);
}
int32_t TakeExclusiveSemaphore_NoWait(ShExSem* s) { return TakeExclusive(s, Mode::kNoWait, 0); }

int32_t GiveShExSemaphore(ShExSem* s) {
  Caller me = Self();
  if (IsExclusiveHolder(s, me)) {
    if (s->shareCnt != 0) AssertPrint(kFile, 422, "GiveShExSemaphore: exclusive: bad shareCount");
    if (s->exclCnt == 0) AssertPrint(kFile, 423, "GiveShExSemaphore: exclusive: bad exclCount");
    if (s->exclShareCnt != 0) {
      s->exclShareCnt -= 1;
      return static_cast<int32_t>(s->exclShareCnt);
    }
    s->exclCnt -= 1;
    if (s->exclCnt == 0) {
      s->exTask = 0;
      s->exPid = 0;
      OS_GiveSemaphore(s->sem2);
    }
    return 0;
  }
  OS_TakeSemaphore(s->sem1);
  if (s->shareCnt == 0) AssertPrint(kFile, 436, "GiveShExSemaphore: shared: bad share count");
  if (s->exclCnt != 0) AssertPrint(kFile, 437, "GiveShExSemaphore: shared: bad exclCount");
  if (s->exclShareCnt != 0) AssertPrint(kFile, 438, "GiveShExSemaphore: shared: bad exclShareCount");
  int slot = SharedSlot(s, me);
  if (slot < 0) AssertPrint(kFile, 449, "GiveShExSemaphore: Task did not take it");
  s->sharedCounts[slot] -= 1;
  if (s->sharedCounts[slot] == 0) {
    s->sharedTasks[slot] = 0;
    s->sharedPids[slot] = 0;
    s->shareCnt -= 1;
    if (s->shareCnt == 0) OS_GiveSemaphore(s->sem2);
  }
  OS_GiveSemaphore(s->sem1);
  return 0;
}

void printShExSem(ShExSem* s) {
  auto low32 = [](uintptr_t v) { return static_cast<unsigned>(v); };
  std::printf("For shared exclusive semaphore 0x%08x:\n", low32(reinterpret_cast<uintptr_t>(s)));
  std::printf("\tsem1 = 0x%08x\n", s->sem1);
  std::printf("\tsem2 = 0x%08x\n", s->sem2);
  std::printf("\tsem3 = 0x%08x\n", s->sem3);
  std::printf("\tshareCnt=%d, exclCnt=%d, exclShareCnt=%d, exTask=0x%08x\n", static_cast<int>(s->shareCnt),
              static_cast<int>(s->exclCnt), static_cast<int>(s->exclShareCnt),
              low32(static_cast<uintptr_t>(s->exTask)));
  std::printf("\tList of shared tasks:\n");
  for (int i = 0; i < MAX_SHARED_TASKS; ++i)
    std::printf("\t\t0x%08x [%d]\n", low32(static_cast<uintptr_t>(s->sharedTasks[i])),
                static_cast<int>(s->sharedCounts[i]));
}

}  // extern "C"
