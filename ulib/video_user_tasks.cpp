#include "video_user_tasks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "graphics_library.h"
#include "halyard/board/board.h"
#include "halyard/board/video.h"

namespace vd = halyard::board::video;

namespace {

int OpenFifo(int id) {
  char node[32];
  std::snprintf(node, sizeof node, "/dev/rtf%d", id);
  return halyard::board::Open(node, O_RDWR);
}

void SetStarted(int* started, int value) { __atomic_store_n(started, value, __ATOMIC_RELEASE); }

// Opens the pair for a task, or prints the task's message. A task that
// cannot start leaves its record and ids to the creation that waits for it.
bool OpenPair(int in, int out, int* rd, int* wr, const char* readMessage, const char* writeMessage) {
  *rd = OpenFifo(in);
  if (*rd < 0) {
    std::printf(readMessage, std::strerror(errno));
    return false;
  }
  *wr = OpenFifo(out);
  if (*wr < 0) {
    std::printf(writeMessage, std::strerror(errno));
    halyard::board::Close(*rd);
    return false;
  }
  return true;
}

// A task that ran ends here, leaving nothing: its FIFOs, its record and
// its entry in the task list go.
[[noreturn]] void EndTask(int rd, int wr, int in, int out, void* record) {
  halyard::board::Close(rd);
  halyard::board::Close(wr);
  DestroyFIFOId(in);
  DestroyFIFOId(out);
  std::free(record);
  OS_SelfDeleteTask();
}

}  // namespace

ErrCode FifoInit(int ids[2], void* record) {
  int first = GetFIFOId();
  int second = first >= 0 ? GetFIFOId() : -1;
  if (first < 0 || second < 0) {
    std::printf("FifoInit: FIFO creation failed\n: %s\n", std::strerror(errno));
    if (first >= 0) DestroyFIFOId(first);
    std::free(record);
    return outOfOSResourcesError;
  }
  ids[0] = first;
  ids[1] = second;
  return noError;
}

void FifoCleanUp(OS_TASK_ID task, const int ids[2], void* record) {
  if (task != 0) OS_DeleteTask(task);
  DestroyFIFOId(ids[0]);
  DestroyFIFOId(ids[1]);
  if (record != nullptr) std::free(record);
}

OS_TASK_ID SpawnVideoUserTask(OS_TASK_ENTRY entry, const char* name, void* record, int* started) {
  OS_TASK_ID task = OS_SpawnTask(entry, name, 255, 4096, reinterpret_cast<std::uintptr_t>(record));
  if (task == 0) return 0;
  // Bounded: a task that neither starts nor ends in five seconds is deleted.
  for (int waited = 0; waited < 5000 * 10; ++waited) {
    int state = __atomic_load_n(started, __ATOMIC_ACQUIRE);
    if (state == kTaskReady) return task;
    if (state == kTaskEnded) break;
    usleep(100);
  }
  OS_DeleteTask(task);
  return 0;
}

void AsyncUserTask(std::uintptr_t argument) {
  auto* r = reinterpret_cast<AsyncTaskRecord*>(argument);
  const int in = r->fifoIn, out = r->fifoOut;
  const VideoUserProc proc = r->userProc;
  const std::uintptr_t param = r->userParam;
  int rd = -1, wr = -1;
  if (!OpenPair(in, out, &rd, &wr, "AsyncUserTask : Unable to open fifo: %s\n",
                "AsyncUsertask : unable to open fifo for write: %s\n")) {
    SetStarted(&r->started, kTaskEnded);
    return;
  }
  SetStarted(&r->started, kTaskReady);
  std::printf("AsyncUsertask (%d)\n", static_cast<int>(getpid()));
  for (;;) {
    vd::AsyncEventRecord e{0, 0xFFFFFFFFu};
    ssize_t n = halyard::board::Read(rd, &e, sizeof e);
    if (n <= 0) {
      std::printf("AsyncUsertask2: ret  = %d ERROR continuing\n", static_cast<int>(n));
      break;
    }
    if (e.code == killVideoUserTask) break;
    if (e.code == 0xFFFFFFFFu) {
      std::printf("AsyncUsertask: Unable to read \n: %s\n", std::strerror(errno));
      break;
    }
    if (proc != nullptr) proc(e.context, static_cast<VideoUserProcEvent>(e.code), param);
  }
  EndTask(rd, wr, in, out, r);
}

void PesUserTask(std::uintptr_t argument) {
  auto* r = reinterpret_cast<PesTaskRecord*>(argument);
  const int in = r->fifoIn, out = r->fifoOut;
  const VideoPESProc proc = r->pesProc;
  const std::uintptr_t param = r->userParam;
  int rd = -1, wr = -1;
  if (!OpenPair(in, out, &rd, &wr, "PesUserTask : Unable to open fifo: %s\n",
                "PesUserTask : unable to open fifo for write: %s\n")) {
    SetStarted(&r->started, kTaskEnded);
    return;
  }
  SetStarted(&r->started, kTaskReady);
  std::printf("PesUserTask (%d)\n", static_cast<int>(getpid()));
  for (;;) {
    vd::PesEventRecord e{};
    ssize_t n = halyard::board::Read(rd, &e, sizeof e);
    if (n == 0) {
      std::printf("PesUserTask: ret  = %d ERROR continuing\n", 0);
      break;
    }
    if (n < 0 || e.stop == 1) break;
    std::uint32_t answer = proc != nullptr ? proc(e.a, e.b, param) : pesProcNormalFrame;
    if (halyard::board::Write(wr, &answer, sizeof answer) != static_cast<ssize_t>(sizeof answer)) {
      std::printf("PesUserTask: Unable to send message\n: %s\n", std::strerror(errno));
      break;
    }
  }
  EndTask(rd, wr, in, out, r);
}

void AcqUserTask(std::uintptr_t argument) {
  auto* r = reinterpret_cast<AcqTaskRecord*>(argument);
  const int in = r->fifoIn, out = r->fifoOut;
  const VideoAcquisitionProc proc = r->acqProc;
  const std::uintptr_t param = r->userParam;
  int rd = -1, wr = -1;
  if (!OpenPair(in, out, &rd, &wr, "AcqUserTask : Unable to open fifo: %s\n",
                "AcqUserTask : unable to open fifo for write: %s\n")) {
    SetStarted(&r->started, kTaskEnded);
    return;
  }
  SetStarted(&r->started, kTaskReady);
  std::printf("AcqUserTask (%d)\n", static_cast<int>(getpid()));
  for (;;) {
    vd::AcqEventRecord e{};
    ssize_t n = halyard::board::Read(rd, &e, sizeof e);
    if (n == 0) {
      std::printf("AcqUserTask: ret  = %d ERROR continuing\n", 0);
      break;
    }
    if (n < 0 || e.length == 0) break;
    e.data += qv_mem_offset;  // device address to this process's mapping
    e.result = 0;
    e.returnValue = proc(e.word0, reinterpret_cast<void*>(e.data), e.length, &e.result,
                         static_cast<std::int32_t>(e.flag), param);
    if (halyard::board::Write(wr, &e, sizeof e) < 4) {
      std::printf("AcqUserTask: Unable to send message\n: %s\n", std::strerror(errno));
      break;
    }
  }
  EndTask(rd, wr, in, out, r);
}

ErrCode VideoAsyncTask::Make(VideoUserProc proc, std::uintptr_t param, const char* name, ErrCode spawnFailure) {
  record = static_cast<AsyncTaskRecord*>(std::calloc(1, sizeof(AsyncTaskRecord)));
  if (record == nullptr) {
    std::printf("%s: Memory allocation failed\n: %s\n", name, std::strerror(errno));
    return outOfCPUMemoryError;
  }
  ErrCode rc = FifoInit(ids, record);
  if (rc != noError) {
    record = nullptr;  // freed by FifoInit
    return rc;
  }
  record->fifoIn = ids[0];
  record->fifoOut = ids[1];
  record->userProc = proc;
  record->userParam = param;
  task = SpawnVideoUserTask(AsyncUserTask, "tAsyncUserTask", record, &record->started);
  if (task == 0) {
    std::printf("%s: Couldn't spawn AsyncUserTask\n: %s\n", name, std::strerror(errno));
    FifoCleanUp(0, ids, record);
    record = nullptr;
    return spawnFailure;
  }
  return noError;
}

void VideoAsyncTask::Undo() {
  if (record != nullptr) FifoCleanUp(task, ids, record);
  record = nullptr;
  task = 0;
}
