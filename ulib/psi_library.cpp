#include "psi_library.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "graphics_library.h"
#include "halyard/board/board.h"
#include "halyard/ts/ts_crc.h"
#include "std_assert.h"
#include "transport_gateway.h"

namespace tp = halyard::board::transport;

namespace {

constexpr const char* kNoWindow = "Reserved memory not mapped ...\n";

// How long EndFifoTask waits for a task to read its stop record.
constexpr std::uint32_t kEndTaskSeconds = 10;

// A filter constructor: a heap buffer filled by the driver.
template <typename Block>
ErrCode Construct(const char* name, const char* failure, std::uint32_t request, Block* block,
                  PSIFilter** out) {
  auto* f = static_cast<PSIFilter*>(std::malloc(sizeof(PSIFilter)));
  if (f == nullptr) {
    std::printf("%s : failed to allocate memory\n: %s\n", name, std::strerror(errno));
    return outOfCPUMemoryError;
  }
  block->filter = reinterpret_cast<tp::Addr>(f);
  if (do_transport_ioctl(request, block) < 0) {
    std::printf(failure, std::strerror(errno));
    std::free(f);
    return generalError;
  }
  *out = reinterpret_cast<PSIFilter*>(block->filter);
  return static_cast<ErrCode>(block->result);
}

template <typename T>
T* UserAddress(std::uintptr_t driverValue) {
  return reinterpret_cast<T*>(driverValue + Reserved_memory_offset);
}

std::uint32_t DriverValue(const void* user) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(user) - Reserved_memory_offset);
}

// Gives a data array back by its driver value (its section pointers are
// still driver values).
void ReturnToDriver(std::uint32_t ref) {
  tp::DataRefBlock b{ref};
  if (do_transport_ioctl(tp::kFreePSIData, &b) < 0)
    std::printf("FreePSIData : ioctl failed\n: %s\n", std::strerror(errno));
}

// Takes the oldest pending reference under the ring's semaphore; 0 if none.
std::uint32_t TakeReference(usrPSIControl* c) {
  OS_TakeSemaphore(c->psiDataSem);
  std::uint32_t ref = c->ptrOff[c->psiDataHead];
  if (ref != 0) {
    c->ptrOff[c->psiDataHead] = 0;
    c->psiDataHead = (c->psiDataHead + 1) % PSI_RING_SLOTS;
  }
  OS_GiveSemaphore(c->psiDataSem);
  return ref;
}

bool ReadEvent(int fd, tp::PSIEventRecord* e, ssize_t* last) {
  auto* p = reinterpret_cast<std::uint8_t*>(e);
  std::size_t have = 0;
  while (have < sizeof *e) {
    ssize_t n = halyard::board::Read(fd, p + have, sizeof *e - have);
    *last = n;
    if (n <= 0) return false;
    have += static_cast<std::size_t>(n);
  }
  return true;
}

void PSIUserTask(std::uintptr_t argument) {
  auto* c = reinterpret_cast<usrPSIControl*>(argument);
  char node[32];
  std::snprintf(node, sizeof node, "/dev/rtf%d", c->fifoId);
  int fd = halyard::board::Open(node, O_RDONLY);
  if (fd < 0) {
    std::printf("PSIUserTask: Unable to open fifo\n: %s\n", std::strerror(errno));
    FifoTaskEnds(&c->taskId);
    return;
  }
  bool overflowing = false;
  while (!c->eot) {
    tp::PSIEventRecord e{};
    ssize_t n = 0;
    if (!ReadEvent(fd, &e, &n)) {
      if (n == 0) {
        std::printf("PSIUserTask: No data in fifo (application may have crashed)\n");
        continue;
      }
      std::printf("PSIUserTask: Unable to read data from fifo\n: %s\n", std::strerror(errno));
      halyard::board::Close(fd);
      FifoTaskEnds(&c->taskId);
      return;
    }
    if (e.code == killUserTask) break;
    if (e.code == psiFifoFullEvent) {
      std::printf("Recevied fifoFullEvent\n");
      if (c->eventProc != nullptr) c->eventProc(e.code, c, c->userParam);
      continue;
    }
    if (c->sync_sem != 0) {
      // Waits until MonitorPSIPid has filled the record. The gate's name is
      // shared by every monitor, so a sibling may have deleted it: then wait
      // for the record itself.
      OS_TakeSemaphore(c->sync_sem);
      OS_DeleteSemaphore(c->sync_sem);
      c->sync_sem = 0;
      while (!c->sync_flag && !c->eot) OS_Delay(1);
    }
    bool data = e.code == psiSectionReceived || e.code == psiDataReceived;
    bool dropped = false;
    OS_TakeSemaphore(c->psiDataSem);
    if (data) {
      if (c->ptrOff[c->psiDataNext] != 0 && c->psiDataNext == c->psiDataHead) {
        // Ring full: the newest delivery goes back to the driver.
        dropped = true;
        ++c->droppedDeliveries;
      } else {
        c->ptrOff[c->psiDataNext] = e.data;
        c->psiDataNext = (c->psiDataNext + 1) % PSI_RING_SLOTS;
      }
    }
    OS_GiveSemaphore(c->psiDataSem);
    if (dropped) {
      if (!overflowing) std::printf("PSIUserTask: psiData fifo overflow\n: %s\n", std::strerror(errno));
      overflowing = true;
      ReturnToDriver(e.data);
      continue;
    }
    overflowing = false;
    if (c->eventProc != nullptr) c->eventProc(e.code, c, c->userParam);
  }
  halyard::board::Close(fd);
  FifoTaskEnds(&c->taskId);
}

}  // namespace

extern "C" {

ErrCode GetSimpleTIDPSIFilter(PSIFilter** filter, std::uint8_t tid) {
  QV_STD_ASSERT(tid != 0xFF && "TID != 0xFF");
  tp::FilterSimpleTidBlock b{0, tid, 0};
  return Construct("GetSimpleTIDPSIFilter", "GetSimpleTIDPSIFilter : ioctl failed\n: %s\n",
                   tp::kGetSimpleTIDPSIFilter, &b, filter);
}

ErrCode GetEmptyPSIFilter(std::uint32_t value, PSIFilter** filter) {
  QV_STD_ASSERT(filter != nullptr);
  tp::FilterEmptyBlock b{value, 0, 0};
  return Construct("GetEmptyPSIFilter", "GetEmptyPSIFilter : ioctl failed\n: %s\n", tp::kGetEmptyPSIFilter,
                   &b, filter);
}

ErrCode GetAnythingPSIFilter(PSIFilter** filter) {
  QV_STD_ASSERT(filter != nullptr);
  tp::FilterAnythingBlock b{0, 0};
  return Construct("GetAnythingPSIFilter", "GetAnythingPSIFilter: ioctl failed\n: %s\n",
                   tp::kGetAnythingPSIFilter, &b, filter);
}

ErrCode GetTIDPSIFilter(PSIFilter** filter, std::uint8_t tid, std::uint8_t flag) {
  QV_STD_ASSERT(tid != 0xFF && "TID != 0xFF");
  tp::FilterTidBlock b{0, tid, flag, 0};
  return Construct("GetTIDPSIFilter", "GetTIDPSIFilter ioctl :: %s\n", tp::kGetTIDPSIFilter, &b, filter);
}

ErrCode GetExTIDPSIFilter(PSIFilter** filter, std::uint8_t tid, std::uint16_t tidExtension,
                          std::uint8_t flag) {
  QV_STD_ASSERT(tid != 0xFF && "TID != 0xFF");
  tp::FilterExTidBlock b{0, tid, tidExtension, flag, 0};
  return Construct("GetExTIDPSIFilter", "GetExTIDPSIFilter: ioctl failed\n: %s\n", tp::kGetExTIDPSIFilter,
                   &b, filter);
}

ErrCode GetExTIDFieldPSIFilter(PSIFilter** filter, std::uint8_t tid, std::uint16_t tidExtension,
                               std::uint32_t field, std::uint8_t flag) {
  QV_STD_ASSERT(tid != 0xFF && "TID != 0xFF");
  QV_STD_ASSERT(tidExtension != 0 && "TIDExtension != 0");
  tp::FilterExTidFieldBlock b{0, tid, tidExtension, field, flag, 0};
  return Construct("GetExTIDFieldPSIFilter", "GetExTIDFieldPSIFilter: ioctl failed\n: %s\n",
                   tp::kGetExTIDFieldPSIFilter, &b, filter);
}

ErrCode GetETTPSIFilter(PSIFilter** filter, std::uint8_t tid, std::uint32_t etmId, std::uint8_t flag) {
  QV_STD_ASSERT(tid != 0xFF && "TID != 0xFF");
  tp::FilterEttBlock b{0, tid, etmId, flag, 0};
  return Construct("GetETTPSIFilter", "GetETTPSIFilter: ioctl failed\n: %s\n", tp::kGetETTPSIFilter, &b,
                   filter);
}

PSIFilter* GetActivePSIFilter(usrPSIControl* psiCtl) {
  QV_STD_ASSERT(psiCtl != nullptr);
  PSIFilter* f = psiCtl->psiFilter;
  bool fresh = f == nullptr;
  if (fresh) {
    f = static_cast<PSIFilter*>(std::malloc(sizeof(PSIFilter)));
    if (f == nullptr) {
      std::printf("GetActivePSIFilter : failed to allocate memory\n: %s\n", std::strerror(errno));
      return nullptr;
    }
  }
  tp::ActiveFilterBlock b{psiCtl->kernPsiCtrl, reinterpret_cast<tp::Addr>(f)};
  if (do_transport_ioctl(tp::kGetActivePSIFilter, &b) < 0) {
    std::printf("GetActivePSIFilter : ioctl failed\n: %s\n", std::strerror(errno));
    if (fresh) std::free(f);
    return nullptr;
  }
  return f;
}

void ResetOneShotPSIFilter(PSIFilter* filter) {
  QV_STD_ASSERT(filter != nullptr);
  if (do_transport_ioctl(tp::kResetOneShotPSIFilter, filter) < 0)
    std::printf("ResetOneShotPSIFilter : ioctl failed\n: %s\n", std::strerror(errno));
}

void ModifyPSIFilter(PSIFilter* filter, std::uint8_t flag) {
  QV_STD_ASSERT(filter != nullptr);
  QV_STD_ASSERT(filter->psiCtl != 0);
  tp::ModifyFilterBlock b{reinterpret_cast<tp::Addr>(filter), filter->kernPSIFilter, flag};
  if (do_transport_ioctl(tp::kModifyPSIFilter, &b) < 0)
    std::printf("ModifyPSIFilter : ioctl failed\n: %s\n", std::strerror(errno));
}

ErrCode MonitorPSIPid(std::uint32_t tsd, std::uint32_t pid, std::uint32_t mode, std::uint32_t updateMode,
                      PSIFilter* filter, std::uint16_t maxData, std::uint16_t maxSections,
                      PSIEventProc eventProc, std::uintptr_t userParam, usrPSIControl** psiCtl) {
  QV_STD_ASSERT(tsd != 0);
  QV_STD_ASSERT(filter != nullptr && "prefList");
  if (!GraphicsInit()) {
    std::printf("MonitorPSIPid: GraphicsInit() failed\n");
    return outOfOSResourcesError;
  }
  FIFO_ID fifo = GetFIFOId();
  if (fifo < 0) {
    std::printf("MonitorPSIPid : Creation of fifo failed! \n: %s\n", std::strerror(errno));
    return outOfOSResourcesError;
  }
  auto* c = static_cast<usrPSIControl*>(std::calloc(1, sizeof(usrPSIControl)));
  if (c == nullptr) {
    std::printf("MonitorPSIPid (user): Failed to alloate memory\n: %s\n", std::strerror(errno));
    DestroyFIFOId(fifo);
    return outOfCPUMemoryError;
  }
  new (c) usrPSIControl{};
  struct {
    std::uint32_t fifo;
    std::uint8_t zero;
  } fifoRecord{static_cast<std::uint32_t>(fifo), 0};
  tp::MonitorPsiBlock b{tsd, pid & 0xFFFF, mode, updateMode, reinterpret_cast<tp::Addr>(filter),
                        filter->kernPSIFilter, maxData, maxSections, 0, fifo,
                        reinterpret_cast<tp::Addr>(&fifoRecord)};
  c->fifoId = fifo;
  c->eot = 0;
  c->sync_sem = OS_CreateCountingSemaphore("Sync Sema4", 1, 0);
  if (c->sync_sem == 0) {
    std::printf("sync_sem creation failed\n");
    DestroyFIFOId(fifo);
    std::free(c);
    return outOfCPUMemoryError;
  }
  c->psiDataHead = c->psiDataNext = 0;
  c->psiDataSem = OS_CreateBinarySemaphore("PSI Data Sema4", 1, 1);
  if (c->psiDataSem == 0) {
    std::printf("psiDataSem creation failed\n");
    DestroyFIFOId(fifo);
    OS_DeleteSemaphore(c->sync_sem);
    std::free(c);
    return outOfCPUMemoryError;
  }
  if (!SpawnFifoTask(&c->taskId, PSIUserTask, "tPSIUserTask", 225, 4096, reinterpret_cast<std::uintptr_t>(c))) {
    DestroyFIFOId(fifo);
    OS_DeleteSemaphore(c->sync_sem);
    OS_DeleteSemaphore(c->psiDataSem);
    std::free(c);
    return generalError;
  }
  if (do_transport_ioctl(tp::kMonitorPSIPid, &b) < 0) {
    std::printf("MonitorPSIPid API : ioctl failed\n: %s\n", std::strerror(errno));
    tp::PSIEventRecord kill{0, killUserTask, 0, 0};
    EndFifoTask(fifo, &kill, sizeof kill, &c->taskId);
    DestroyFIFOId(fifo);
    if (c->sync_sem != 0) OS_DeleteSemaphore(c->sync_sem);
    OS_DeleteSemaphore(c->psiDataSem);
    std::free(c);
    return notFoundError;
  }
  c->kernPsiCtrl = b.kernPsiCtrl;
  c->eventProc = eventProc;
  c->userParam = userParam;
  c->maxSections = maxSections;
  c->maxData = maxData;
  c->psiFilter = filter;
  filter->psiCtl = reinterpret_cast<tp::Addr>(c);
  c->sync_flag = 1;
  OS_GiveSemaphore(c->sync_sem);
  *psiCtl = c;
  return noError;
}

void CancelPSIPidMonitor(usrPSIControl* psiCtl) {
  if (psiCtl == nullptr) return;
  tp::MonitorHandleBlock b{psiCtl->kernPsiCtrl};
  if (do_transport_ioctl(tp::kCancelPSIPidMonitor, &b) < 0) {
    std::printf("CancelPSIPidMonitor : ioctl failed\n: %s\n", std::strerror(errno));
    return;
  }
  psiCtl->eot = 1;
  WaitFifoTaskEnded(&psiCtl->taskId);
  // Data nobody read goes back to the driver, or the window would keep it.
  for (std::uint32_t ref = TakeReference(psiCtl); ref != 0; ref = TakeReference(psiCtl)) ReturnToDriver(ref);
  DestroyFIFOId(psiCtl->fifoId);
  if (psiCtl->psiFilter != nullptr) OS_Free(&psiCtl->psiFilter);
  if (psiCtl->sync_sem != 0) OS_DeleteSemaphore(psiCtl->sync_sem);
  if (psiCtl->psiDataSem != 0) OS_DeleteSemaphore(psiCtl->psiDataSem);
  psiCtl->~usrPSIControl();
  std::free(psiCtl);
}

ErrCode ReadPSIData(usrPSIControl* psiCtl, PSIDataArray** data) {
  if (Reserved_memory_offset == 0) {
    std::printf("%s", kNoWindow);
    return generalError;
  }
  std::uint32_t ref = TakeReference(psiCtl);
  if (ref == 0) return noDataError;  // no event left a reference
  auto* array = UserAddress<PSIDataArray>(ref);
  for (std::int32_t i = 0; i < array->numSections; ++i) array->sectPtr[i] += Reserved_memory_offset;
  *data = array;
  return noError;
}

void FreePSIData(PSIDataArray* data) {
  if (data == nullptr) return;
  if (Reserved_memory_offset == 0) {
    std::printf("%s", kNoWindow);
    return;
  }
  for (std::int32_t i = 0; i < data->numSections; ++i)
    if (data->sectPtr[i] != 0) data->sectPtr[i] -= Reserved_memory_offset;
  ReturnToDriver(DriverValue(data));
}

int GetLastReceivedSection(usrPSIControl* psiCtl, std::int8_t flag, std::uint32_t* info1,
                           std::uint32_t* info2, std::uint8_t** section) {
  tp::LastSectionBlock b{TakeReference(psiCtl), static_cast<std::uint8_t>(flag), 0, 0, 0, 0};
  if (do_transport_ioctl(tp::kGetLastReceivedSection, &b) < 0) {
    std::printf("GetLastReceivedSection: ioctl failed\n: %s\n", std::strerror(errno));
    return -1;
  }
  if (info1 != nullptr) *info1 = b.info1;
  if (info2 != nullptr) *info2 = b.info2;
  if (section != nullptr) *section = UserAddress<std::uint8_t>(b.section);
  return static_cast<int>(b.result);
}

void FreePSISection(std::uint8_t* section) {
  if (section == nullptr) return;
  if (Reserved_memory_offset == 0) {
    std::printf("%s", kNoWindow);
    return;
  }
  tp::DataRefBlock b{DriverValue(section)};
  if (do_transport_ioctl(tp::kFreePSISection, &b) < 0)
    std::printf("FreePSISection: ioctl failed\n: %s\n", std::strerror(errno));
}

void PrintPSIHexData(PSIDataArray* data) {
  if (data == nullptr) return;
  if (Reserved_memory_offset == 0) {
    std::printf("%s", kNoWindow);
    return;
  }
  std::printf("    psiCtl=0x%08X, numSections=%d, maxSections=%d\n", static_cast<std::uint32_t>(data->psiCtl),
              data->numSections, data->maxSections);
  for (std::int32_t i = 0; i < data->maxSections; ++i) {
    auto* s = reinterpret_cast<const std::uint8_t*>(data->sectPtr[i]);
    if (s == nullptr) {
      std::printf("      sectPtr[%d] = NULL\n", i);
      continue;
    }
    int length = 3 + (((s[1] & 0x0F) << 8) | s[2]);
    std::printf("      sectPtr[%d] (len=%d) = ", i, length);
    for (int k = 0; k < length; ++k) std::printf("%02X ", s[k]);
    std::printf("\n");
  }
}

const char* PSIEventString(std::uint32_t code) {
  switch (code) {
#define PSI_EVENT_NAME(name) \
  case name:                 \
    return #name;
    PSI_EVENT_NAME(psiNoEvent) PSI_EVENT_NAME(psiDup3Packet) PSI_EVENT_NAME(psiLostPacket)
    PSI_EVENT_NAME(psiDiscontinuity) PSI_EVENT_NAME(psiSplicingPoint) PSI_EVENT_NAME(psiSyncErr)
    PSI_EVENT_NAME(psiScrambledErr) PSI_EVENT_NAME(psiSectionReceived) PSI_EVENT_NAME(psiDataReceived)
    PSI_EVENT_NAME(psiMemoryError) PSI_EVENT_NAME(psiSectionTooBig) PSI_EVENT_NAME(psiCRCError)
    PSI_EVENT_NAME(psiVersionChanged) PSI_EVENT_NAME(psiCRCUnchanged) PSI_EVENT_NAME(psiMaxSectionOverflow)
    PSI_EVENT_NAME(psiLastSectionOverflow) PSI_EVENT_NAME(psiFifoFullEvent) PSI_EVENT_NAME(killUserTask)
#undef PSI_EVENT_NAME
    default:
      break;
  }
  AssertPrint("Linux/ulib/transport_library", 3170, "PSIEventString: bad PSIEvent");
}

std::uint32_t CalculateCRC(const std::uint8_t* data, std::uint32_t length) {
  return halyard::ts::Crc32Mpeg(data, length);
}

}  // extern "C"

// A pipe drops what it holds when its last descriptor closes, so the stop
// record is written on a descriptor kept open until the task has ended: a
// task that has not opened its FIFO yet still finds the record. A task that
// does not end in time (held up in its event procedure) is deleted.
void EndFifoTask(int fifo, const void* endRecord, std::size_t length, std::atomic<OS_TASK_ID>* task) {
  char node[32];
  std::snprintf(node, sizeof node, "/dev/rtf%d", fifo);
  int fd = halyard::board::Open(node, O_RDWR);
  bool written = fd >= 0 && halyard::board::Write(fd, endRecord, length) == static_cast<ssize_t>(length);
  if (!written) {
    if (fd >= 0) halyard::board::Close(fd);
    if (OS_TASK_ID left = task->exchange(0); left != 0) OS_DeleteTask(left);
    return;
  }
  AwaitFifoTaskEnd(task);
  halyard::board::Close(fd);
}

bool AwaitFifoTaskEnd(std::atomic<OS_TASK_ID>* task) {
  const std::uint32_t limit = kEndTaskSeconds * OS_GetTicksPerSecond();
  for (std::uint32_t waited = 0; *task != 0 && waited < limit; ++waited) OS_Delay(1);
  // The task clears the id itself when it ends; whatever is left is deleted.
  OS_TASK_ID left = task->exchange(0);
  if (left != 0) OS_DeleteTask(left);
  return left != 0;
}

bool SpawnFifoTask(std::atomic<OS_TASK_ID>* task, OS_TASK_ENTRY entry, const char* name, int priority, int stack,
                   std::uintptr_t argument) {
  *task = 1;
  OS_TASK_ID id = OS_SpawnTask(entry, name, priority, stack, argument);
  OS_TASK_ID placeholder = 1;
  // Not stored when the task has ended already (and cleared the 1).
  task->compare_exchange_strong(placeholder, id);
  return id != 0;
}

void FifoTaskEnds(std::atomic<OS_TASK_ID>* task) {
  // 1 is the id before the spawner stored the real one: still this task's.
  if (task->exchange(0) != 0) OS_SelfDeleteTask();
}

void WaitFifoTaskEnded(const std::atomic<OS_TASK_ID>* task) {
  while (*task != 0) OS_Delay(1);
}
