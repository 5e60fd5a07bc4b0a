#include "ps_capture.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "halyard/board/board.h"
#include "halyard/board/transport_pvr.h"
#include "memory_library.h"
#include "psi_library.h"
#include "std_assert.h"
#include "trace.h"

namespace tp = halyard::board::transport;

std::atomic<std::uint32_t> ShowWriteBuffer{0};

namespace {

constexpr const char* kFile = "capturePS_library";
constexpr std::uint32_t kRingSize = tp::kCaptureRingSize;
constexpr std::uint32_t kDeleteWait = 10;

void CheckDevice(const CapturePSDevice* device, int line) {
  if (device == nullptr) AssertPrint(kFile, line, "Device is not created");
}

bool Issue(std::uint32_t request, void* block, const char* name) {
  if (do_transport_ioctl(request, block) >= 0) return true;
  std::printf("%s: ioctl failed\n: %s\n", name, std::strerror(errno));
  return false;
}

int OpenFifo(int fifo) {
  char node[32];
  std::snprintf(node, sizeof node, "/dev/rtf%d", fifo);
  return halyard::board::Open(node, O_RDONLY);
}

// One whole record; false when the FIFO failed for good (a closed or gone
// node must not spin the task).
bool ReadRecord(int fd, void* record, std::size_t size, const char* failure) {
  for (;;) {
    ssize_t n = halyard::board::Read(fd, record, size);
    if (n == static_cast<ssize_t>(size)) return true;
    if (n < 0) {
      std::printf(failure, std::strerror(errno));
      if (errno != EINTR && errno != EAGAIN) return false;
    }
  }
}

void ShowPositions(const CapturePSDevice* r, const char* when) {
  std::uint32_t show = ShowWriteBuffer.load();
  if (show == 0) return;
  std::printf("CapturePS %s: base 0x%08X read 0x%08X last write 0x%08X free %u\n", when,
              static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(r->ringBase)),
              static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(r->readPosition)),
              static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(r->lastWritePosition)), r->freeBytes);
  if (when[0] == 'a') ShowWriteBuffer.compare_exchange_strong(show, show - 1);
}

// Hands what the driver wrote up to `driverWrite` to the write procedure.
void HandOut(CapturePSDevice* r, std::uint32_t driverWrite) {
  std::uint8_t* end = r->ringBase + kRingSize;
  CapturePS_TakeSem(r->writeLock, tp::kCaptureWaitForever);
  std::uint32_t offset = driverWrite - r->driverRingBase;
  std::uint8_t* w = r->ringBase + offset;
  std::uint8_t* rd = r->readPosition;
  std::uint32_t freeBytes = r->freeBytes;
  CapturePS_GiveSem(r->writeLock);
  if (offset > kRingSize) {
    // A position outside the ring: nothing there is ours to hand out.
    std::printf("CapturePSWriteUserTask: invalid event\n");
    return;
  }
  if (w == end) w = r->ringBase;
  ShowPositions(r, "before");
  r->lastWritePosition = w;
  std::uint32_t n = 0;
  if (w > rd) {
    n = static_cast<std::uint32_t>(w - rd) & ~511u;
    if (n == 0) return;
    r->write(r, rd, n, r->userParam);
    CapturePS_TakeSem(r->writeLock, tp::kCaptureWaitForever);
    rd += n;
    if (rd >= end) rd -= kRingSize;
    r->freeBytes += n;
    r->readPosition = rd;
    CapturePS_GiveSem(r->writeLock);
  } else if (w == rd && freeBytes != 0) {
    LogPrint("Warning: %s\n", "Buffer either free or illegal Wrap around readched");
    return;
  } else {
    std::uint32_t first = static_cast<std::uint32_t>(end - rd);
    r->write(r, rd, first, r->userParam);
    CapturePS_TakeSem(r->writeLock, tp::kCaptureWaitForever);
    r->freeBytes += first;
    r->readPosition = r->ringBase;
    CapturePS_GiveSem(r->writeLock);
    std::uint32_t m = static_cast<std::uint32_t>(w - r->ringBase) & ~511u;
    if (m != 0) r->write(r, r->ringBase, m, r->userParam);
    CapturePS_TakeSem(r->writeLock, tp::kCaptureWaitForever);
    r->freeBytes += m;
    r->readPosition = r->ringBase + m;
    CapturePS_GiveSem(r->writeLock);
    n = first + m;
  }
  CapturePS_TakeSem(r->writeLock, tp::kCaptureWaitForever);
  if (Update_KernelCapturePSDevice_ptrs(r, n) != noError) std::printf("Cannot update kernel CapturePSDevice pointer.\n");
  CapturePS_GiveSem(r->writeLock);
  ShowPositions(r, "after");
}

void CapturePSWriteUserTask(std::uintptr_t argument) {
  auto* r = reinterpret_cast<CapturePSDevice*>(argument);
  int fd = OpenFifo(r->writeFifo);
  if (fd < 0) {
    std::printf("CapturePSWriteUserTask : Unable to open fifo: %s\n", std::strerror(errno));
  } else {
    const char* failure = "CapturePSWriteUserTask: Error in reading fifo: %s\n";
    tp::CaptureWriteEvent e{};
    bool open = ReadRecord(fd, &e, sizeof e, failure);  // the first record is not news
    while (open && ReadRecord(fd, &e, sizeof e, failure)) {
      if (e.code == tp::kCaptureEventEnd) break;
      if (e.code != tp::kCaptureEventData) {
        std::printf("CapturePSWriteUserTask: invalid event\n");
        continue;
      }
      HandOut(r, e.writePosition);
    }
    halyard::board::Close(fd);
  }
  DestroyFIFOId(r->writeFifo);
  if (r->writeLock != 0) CapturePS_GiveSem(r->writeLock);
  FifoTaskEnds(&r->writeTaskId);
}

void CapturePSErrorUserTask(std::uintptr_t argument) {
  auto* r = reinterpret_cast<CapturePSDevice*>(argument);
  int fd = OpenFifo(r->errorFifo);
  if (fd < 0) {
    std::printf("CapturePSErrorUserTask : Unable to open fifo: %s\n", std::strerror(errno));
  } else {
    const char* failure = "CapturePSErrorUserTask: Error in reading fifo: %s\n";
    tp::CaptureErrorEvent e{};
    bool open = ReadRecord(fd, &e, sizeof e, failure);  // the first record is not news
    while (open && ReadRecord(fd, &e, sizeof e, failure)) {
      if (e.code == tp::kCaptureEventEnd) break;
      if (e.code != tp::kCaptureEventError) {
        std::printf("CapturePSErrorUserTask: invalid event\n");
        continue;
      }
      if (r->error != nullptr) r->error(r, e.value, r->userParam);
    }
    halyard::board::Close(fd);
  }
  DestroyFIFOId(r->errorFifo);
  // The record may go once the id is 0; the task leaves the list itself
  // unless a delete that gave up waiting took the id first.
  const std::uint32_t deleteLock = r->deleteLock;
  const bool mine = r->errorTaskId.exchange(0) != 0;
  if (deleteLock != 0) CapturePS_GiveSem(deleteLock);
  if (mine) OS_SelfDeleteTask();
}

// Ends a task that is still waiting for its first record: two end records,
// since it drops the first one.
void EndTask(std::atomic<OS_TASK_ID>& task, int fifo, std::size_t recordSize) {
  if (task == 0) return;
  char node[32];
  std::snprintf(node, sizeof node, "/dev/rtf%d", fifo);
  int fd = halyard::board::Open(node, O_RDWR);
  std::uint32_t record[3] = {tp::kCaptureEventEnd, 0, 0};
  bool sent = fd >= 0 && halyard::board::Write(fd, record, recordSize) == static_cast<ssize_t>(recordSize) &&
              halyard::board::Write(fd, record, recordSize) == static_cast<ssize_t>(recordSize);
  // Held open until the task is gone: a FIFO nobody holds loses its data.
  for (int i = 0; sent && i < 500 && task != 0; ++i) OS_Delay(1);
  if (fd >= 0) halyard::board::Close(fd);
  if (OS_TASK_ID left = task.exchange(0); left != 0) {
    OS_DeleteTask(left);
    DestroyFIFOId(fifo);
  }
}

void Undo(CapturePSDevice* r) {
  if (r->errorFifo != 0) {
    if (r->errorTaskId != 0) EndTask(r->errorTaskId, r->errorFifo, sizeof(tp::CaptureErrorEvent));
    else DestroyFIFOId(r->errorFifo);
  }
  if (r->writeFifo != 0) {
    if (r->writeTaskId != 0) EndTask(r->writeTaskId, r->writeFifo, sizeof(tp::CaptureWriteEvent));
    else DestroyFIFOId(r->writeFifo);
  }
  if (r->ringBase != nullptr) OS_GraphicsFree(r->ringBase);
  r->~CapturePSDevice();
  std::free(r);
}

// A task that has not left by now is stopped, with the warning.
void Reap(std::atomic<OS_TASK_ID>& task, int fifo, const char* warning) {
  for (int i = 0; i < 100 && task != 0; ++i) OS_Delay(1);
  OS_TASK_ID id = task.exchange(0);
  if (id == 0) return;
  LogPrint("Warning: %s\n", warning);
  OS_DeleteTask(id);
  DestroyFIFOId(fifo);
}

}  // namespace

extern "C" {

ErrCode CapturePS_Create(CapturePSDevice** device, CapturePSWriteProc write, CapturePSErrorProc error,
                         std::uintptr_t userParam) {
  QV_STD_ASSERT(device != nullptr);
  QV_STD_ASSERT(write != nullptr);
  *device = nullptr;
  auto* r = static_cast<CapturePSDevice*>(std::calloc(1, sizeof(CapturePSDevice)));
  if (r == nullptr) {
    LogPrint("Warning: %s\n", "Can't allocate memory for CapturePSDevice");
    return outOfCPUMemoryError;
  }
  new (r) CapturePSDevice{};
  r->write = write;
  r->error = error;
  r->userParam = userParam;
  r->ringBase = static_cast<std::uint8_t*>(OS_GraphicsMalloc(kRingSize));
  if (r->ringBase == nullptr) {
    LogPrint("Warning: %s\n", "Can't allocate memory for buffer");
    Undo(r);
    return outOfCPUMemoryError;
  }
  r->readPosition = r->lastWritePosition = r->ringBase;

  r->writeFifo = GetFIFOId();
  if (r->writeFifo < 0) {
    std::printf("CapturePS_Create: FIFO creation failed: %s\n", std::strerror(errno));
    r->writeFifo = 0;
    Undo(r);
    return outOfOSResourcesError;
  }
  if (!SpawnFifoTask(&r->writeTaskId, CapturePSWriteUserTask, "tCapturePSWriteUserTask", 74, 8192,
                     reinterpret_cast<std::uintptr_t>(r))) {
    Undo(r);
    return outOfCPUMemoryError;
  }
  if (error != nullptr) {
    r->errorFifo = GetFIFOId();
    if (r->errorFifo < 0) {
      std::printf("CapturePS_Create: FIFO creation failed: %s\n", std::strerror(errno));
      r->errorFifo = 0;
      Undo(r);
      return outOfOSResourcesError;
    }
    if (!SpawnFifoTask(&r->errorTaskId, CapturePSErrorUserTask, "tCapturePSErrorUserTask", 74, 8192,
                       reinterpret_cast<std::uintptr_t>(r))) {
      Undo(r);
      return outOfCPUMemoryError;
    }
  }

  tp::CaptureCreateBlock b{};
  b.ring = reinterpret_cast<tp::Addr>(r->ringBase);
  b.writeFifo = r->writeFifo;
  b.errorFifo = r->errorFifo;
  if (!Issue(tp::kCaptureCreate, &b, "CapturePS_Create")) {
    Undo(r);
    return generalError;
  }
  if (!QVSucceeded(b.result)) {
    Undo(r);
    return static_cast<ErrCode>(b.result);
  }
  r->writeLock = b.writeLock;
  r->deleteLock = b.deleteLock;
  r->driverRingBase = b.ringBase;
  r->driverDevice = b.device;
  r->freeBytes = kRingSize;
  *device = r;
  return static_cast<ErrCode>(b.result);
}

ErrCode CapturePS_Delete(CapturePSDevice* device) {
  CheckDevice(device, __LINE__);
  tp::CaptureDeleteBlock b{device->driverDevice, 0, device->errorFifo, 0};
  if (!Issue(tp::kCaptureDelete, &b, "CapturePS_Delete")) return generalError;
  // The wait on the delete lock lets the driver drop the device and its
  // locks: the write task, whose last act is to give its lock, ends first.
  Reap(device->writeTaskId, device->writeFifo,
       "CapturePSDelete: capturePSWriteTask not deleted so deleting it forcefully");
  CapturePS_TakeSem(device->deleteLock, kDeleteWait);
  Reap(device->errorTaskId, device->errorFifo,
       "CapturePSDelete: Capture Error task id not deleted so deleting it forcefully");
  OS_GraphicsFree(device->ringBase);
  device->~CapturePSDevice();
  std::free(device);
  return static_cast<ErrCode>(b.result);
}

ErrCode CapturePS_Start(CapturePSDevice* device) {
  CheckDevice(device, __LINE__);
  tp::CaptureDeviceBlock b{device->driverDevice, 0, 0};
  if (!Issue(tp::kCaptureStart, &b, "CapturePS_Start")) return generalError;
  // The driver writes from the ring base again.
  device->readPosition = device->ringBase;
  device->freeBytes = kRingSize;
  return static_cast<ErrCode>(b.result);
}

ErrCode CapturePS_Stop(CapturePSDevice* device, std::uint32_t flag) {
  CheckDevice(device, __LINE__);
  tp::CaptureStopBlock b{device->driverDevice, flag, 0};
  return Issue(tp::kCaptureStop, &b, "CapturePS_Stop") ? static_cast<ErrCode>(b.result) : generalError;
}

ErrCode CapturePS_IncludePES(CapturePSDevice* device, std::uint32_t a, std::uint32_t b, std::uint32_t c,
                             std::uint32_t d) {
  CheckDevice(device, __LINE__);
  tp::CaptureIncludeBlock k{device->driverDevice, a, b, c, d, 0};
  return Issue(tp::kCaptureIncludePES, &k, "CapturePS_IncludePES") ? static_cast<ErrCode>(k.result)
                                                                     : generalError;
}

ErrCode CapturePS_ExcludePES(CapturePSDevice* device, std::uint32_t a) {
  CheckDevice(device, __LINE__);
  tp::CaptureExcludeBlock k{device->driverDevice, a, 0};
  return Issue(tp::kCaptureExcludePES, &k, "CapturePS_ExcludePES") ? static_cast<ErrCode>(k.result)
                                                                     : generalError;
}

ErrCode Update_KernelCapturePSDevice_ptrs(CapturePSDevice* device, std::uint32_t bytes) {
  CheckDevice(device, __LINE__);
  tp::CaptureUpdateBlock b{reinterpret_cast<tp::Addr>(device->readPosition), 0, bytes, device->driverDevice, 1};
  if (!Issue(tp::kCaptureUpdatePointers, &b, "Update_KernelCapturePSDevice_ptrs")) return generalError;
  device->freeBytes = b.bytes;
  return noError;
}

void CapturePS_TakeSem(std::uint32_t lock, std::uint32_t timeout) {
  tp::CaptureTakeLockBlock b{lock, timeout};
  Issue(tp::kCaptureTakeLock, &b, "CapturePS_TakeSem");
}

void CapturePS_GiveSem(std::uint32_t lock) {
  tp::CaptureGiveLockBlock b{lock};
  Issue(tp::kCaptureGiveLock, &b, "CapturePS_GiveSem");
}

void* xGetTSDMemory(TSD_HANDLE tsd, std::uint32_t size, const char* file, int line) {
  if (tsd == 0) AssertPrint("demux", __LINE__, "GetTSDMemory: tsd is NULL");
  return xGetQVPhysMemory(size, 0, Demux_getTSDDisplay(tsd), 0x200011, "%s:%d", file, line);
}

void FreeTSDMemory(void* address) {
  QVTRACE_IN(TRACE_TRANSPORT, TRACE_P2, "FreeTSDMemory(0x%08X)",
             static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address)));
  FreeQVPhysMemory(address);
  QVTRACE_OUT(TRACE_TRANSPORT, TRACE_P2, "FreeTSDMemory", "%s", "void");
}

float GetTSBitCount(int n) {
  static std::uint16_t remembered[4] = {};
  // Only four TSDs have a remembered count.
  if (n < 0 || n > 3) return 0.0f;
  TSD_HANDLE tsd = Demux_getTSD(tp::TU_TSD0 + static_cast<std::uint32_t>(n));
  std::uint16_t c = Demux_getTSDPacketCountHash(tsd);
  std::uint32_t p = remembered[n];
  std::uint32_t delta = c >= p ? c - p : 0x10000u + c - p;
  remembered[n] = c;
  return static_cast<float>(static_cast<double>(delta) * 1504.0 / 1000000.0);
}

}  // extern "C"
