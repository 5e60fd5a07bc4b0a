// Tasks of the OS layer: named POSIX threads with priorities 1..255, the
// library's task list and each task's variables; ticks, delay, heap,
// random numbers, FIFO ids and the other small OS operations.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>

#include "qv_errors.h"

extern "C" {

// A task id is the address of the task's qv_pthread_t (pointer-sized on
// the host); 0 means none.
typedef std::uintptr_t OS_TASK_ID;
// A task's entry takes one word; callers pass addresses in it.
typedef void (*OS_TASK_ENTRY)(std::uintptr_t argument);

struct Tracer_TaskVars {
  std::int32_t traceNestingLevel;
  char tname[24];
  std::uint32_t traceInternalTime[10];
  char traceRect[5][40];
};

struct OS_TaskVariables {
  Tracer_TaskVars tracerTaskVar;
  std::uint32_t user1;
  std::uint32_t user2;
};

struct qv_pthread_t {
  pthread_t tid;  // first: a task id leads straight to the thread
  pthread_mutex_t mutex;
  pthread_cond_t cond;
  OS_TaskVariables taskVariables;
};

enum taskVariableIndex { TRACER_TASK_VAR = 0, TRANSACTION_Q_TASK_VAR = 1 };

OS_TASK_ID OS_SpawnTask(OS_TASK_ENTRY entry, const char* name, int priority, int stackSize,
                        std::uintptr_t argument);
OS_TASK_ID OS_GetSelfID(void);
OS_TaskVariables* OS_GetTaskVariables(int index);
int OS_SelfSuspendTask(void);
[[noreturn]] void OS_SelfDeleteTask(void);
int OS_DeleteTask(OS_TASK_ID task);
int OS_ChangeTaskPriority(OS_TASK_ID task, int newPriority, int* oldPriority);
std::uint32_t OS_FindTaskByName(const char* name, OS_TASK_ID* task);
std::uint32_t OS_FindTaskName(char* buffer, OS_TASK_ID task);
void OS_ListTasks(void);

std::uint32_t OS_GetTicksPerSecond(void);
std::uint32_t OS_GetTickCount(void);
int OS_Delay(std::uint32_t ticks);

void OS_Free(void* pointerAddress);  // a void** in effect: frees *p, sets *p = 0
void* OS_Realloc(void* pointerAddress, std::size_t oldSize, std::size_t newSize);

void srand(unsigned int seed) noexcept;
int rand(void) noexcept;

int GetFIFOId(void);
std::uint32_t DestroyFIFOId(int fifo);

int OS_DisableInterrupts(void);
int OS_RestoreInterrupts(std::uint32_t word);
int OS_AddressIsInCachedMemory(std::uintptr_t address);
void BusyWaitLoop(std::uint32_t count);
void OS_Init(void);
void OS_Terminate(void);

}  // extern "C"
