// The user tasks that deliver a video context's driver events to the
// caller's procedures through rtf FIFO pairs (internal to the video modules).
#pragma once

#include <cstdint>

#include "os_kernel.h"
#include "video_context.h"

// Set by a task once it has read its record and opened its FIFOs (1) or
// given up before that (2); creation waits for it before the request, so a
// failed creation never frees a record the task is still reading.
enum : int { kTaskStarting = 0, kTaskReady = 1, kTaskEnded = 2 };

struct AsyncTaskRecord {
  int fifoIn, fifoOut;
  VideoUserProc userProc;
  std::uintptr_t userParam;
  int started;
};

struct PesTaskRecord {
  int fifoIn, fifoOut;
  std::uint32_t unused[4];
  VideoPESProc pesProc;
  std::uintptr_t userParam;
  int started;
};

struct AcqTaskRecord {
  int pesIn, pesOut;
  int fifoIn, fifoOut;
  int asyncIn, asyncOut;
  VideoAcquisitionProc acqProc;
  std::uintptr_t userParam;
  int started;
};

// Takes two FIFO ids into ids[0] (driver to user) and ids[1] (user to
// driver): 0, or 3703 after freeing `record` (the caller must not free it).
ErrCode FifoInit(int ids[2], void* record);
// Deletes the task (when not 0), gives both ids back and frees the record.
void FifoCleanUp(OS_TASK_ID task, const int ids[2], void* record);

void AsyncUserTask(std::uintptr_t record);
void PesUserTask(std::uintptr_t record);
void AcqUserTask(std::uintptr_t record);

// Spawns a user task on `record` and waits until it is ready: the task id,
// or 0 when it could not be spawned or ended at once (its record is then
// still the caller's).
OS_TASK_ID SpawnVideoUserTask(OS_TASK_ENTRY entry, const char* name, void* record, int* started);

// The asynchronous-event task of a context being created or restored.
struct VideoAsyncTask {
  OS_TASK_ID task = 0;
  int ids[2] = {0, 0};
  AsyncTaskRecord* record = nullptr;

  // noError, or the operation's result after its message ("<name>: ...").
  ErrCode Make(VideoUserProc proc, std::uintptr_t param, const char* name, ErrCode spawnFailure);
  // Removes the task and gives its FIFOs back.
  void Undo();
};
