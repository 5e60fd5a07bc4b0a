// Shared/exclusive semaphore: up to six distinct tasks hold a resource
// together, or one task holds it alone; both modes nest for the holder. The
// record lives in the reserved CPU window, so processes can share one.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "os_kernel.h"

extern "C" {

#define MAX_SHARED_TASKS 6

struct ShExSem {
  OS_SEMAPHORE_ID sem1;  // mutex: the sharers' bookkeeping
  OS_SEMAPHORE_ID sem2;  // counting, 1: the resource itself
  OS_SEMAPHORE_ID sem3;  // mutex: new takers pass it in turn
  uint32_t shareCnt;
  uint32_t exclCnt;
  uint32_t exclShareCnt;
  OS_TASK_ID exTask;
  OS_TASK_ID sharedTasks[MAX_SHARED_TASKS];
  uint32_t sharedCounts[MAX_SHARED_TASKS];
  // Task ids are addresses inside one process, and a forked child repeats
  // its parent's: a holder is its task id in its process.
  pid_t exPid;
  pid_t sharedPids[MAX_SHARED_TASKS];
};

ShExSem* CreateShExSemaphore(const char* name);
void DeleteShExSemaphore(ShExSem* sem);
int32_t TakeSharedSemaphore(ShExSem* sem);
int32_t TakeSharedSemaphore_Wait(ShExSem* sem, uint32_t ticks);
int32_t TakeSharedSemaphore_NoWait(ShExSem* sem);
int32_t TakeExclusiveSemaphore(ShExSem* sem);
int32_t TakeExclusiveSemaphore_Wait(ShExSem* sem, uint32_t ticks);
int32_t TakeExclusiveSemaphore_NoWait(ShExSem* sem);
int32_t GiveShExSemaphore(ShExSem* sem);
void printShExSem(ShExSem* sem);

}  // extern "C"
