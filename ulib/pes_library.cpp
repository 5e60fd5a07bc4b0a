#include "pes_library.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "halyard/board/board.h"
#include "os_kernel.h"
#include "transport_gateway.h"

namespace tp = halyard::board::transport;

namespace {

void ArrivalUserTask(std::uintptr_t argument) {
  auto* d = reinterpret_cast<PESDevice*>(argument);
  int fifo = d->fifoId;
  char node[32];
  std::snprintf(node, sizeof node, "/dev/rtf%d", fifo);
  int fd = halyard::board::Open(node, O_RDONLY);
  if (fd < 0) {
    std::printf("ArrivalUserTask: Unable to open fifo: %s\n", std::strerror(errno));
    DestroyFIFOId(fifo);
    FifoTaskEnds(&d->taskId);
    return;
  }
  for (;;) {
    std::uint32_t word = 0;
    ssize_t n = halyard::board::Read(fd, &word, sizeof word);
    if (n < 0) {
      std::printf("ArrivalUserTask: Unable to read data from fifo\n: %s\n", std::strerror(errno));
      break;
    }
    if (n == 0) {
      std::printf("ArrivalUserTask: ret  = %d ERROR continuing\n", 0);
      continue;
    }
    if (word == tp::kArrivalEndTask) break;
    if (word == tp::kArrivalIgnore) continue;
    if (d->proc != nullptr) d->proc(d, d->param);
  }
  DestroyFIFOId(fifo);
  halyard::board::Close(fd);
  FifoTaskEnds(&d->taskId);
}

struct TimerArgs {
  std::uint32_t period;
  std::uint8_t once;
  OS_TimerProc proc;
  std::uintptr_t param;
  OS_TASK_ID* handle;
};

void TimerTask(std::uintptr_t argument) {
  TimerArgs a = *reinterpret_cast<TimerArgs*>(argument);
  std::free(reinterpret_cast<TimerArgs*>(argument));
  // Periods are 90 kHz ticks; 64 bits keep long periods exact.
  std::uint64_t micros = std::uint64_t{a.period} * 1000000 / 90000;
  do {
    usleep(static_cast<useconds_t>(micros));
    a.proc(a.handle, a.param);
  } while (!a.once);
  std::free(a.handle);
  OS_SelfDeleteTask();
}

void TSCUserTask(std::uintptr_t argument) {
  auto* m = reinterpret_cast<usrTSCMonitor*>(argument);
  char node[32];
  std::snprintf(node, sizeof node, "/dev/rtf%d", m->fifoId);
  int fd = halyard::board::Open(node, O_RDONLY);
  if (fd < 0) {
    std::printf("TSCUserTask: Unable to open fifo\n: %s\n", std::strerror(errno));
    FifoTaskEnds(&m->tscUserTaskId);
    return;
  }
  while (!m->eot) {
    tp::TscEventRecord e{};
    ssize_t n = halyard::board::Read(fd, &e, sizeof e);
    if (n == 0) {
      std::printf("TSCUserTask: No data in fifo (application may have crashed)\n");
      continue;
    }
    if (n < 0) {
      std::printf("TSCUserTask: Unable to read data from fifo\n: %s\n", std::strerror(errno));
      break;
    }
    if (e.code == killTscUserTask) break;
    if (e.code == tscChanged && m->tscEventProc != nullptr) m->tscEventProc(e.word0, tscChanged, e.word2, m->userParam);
  }
  halyard::board::Close(fd);
  FifoTaskEnds(&m->tscUserTaskId);
}

}  // namespace

extern "C" {

ErrCode ActivatePESDevice(std::uint32_t tsd, std::uint16_t pid, std::uint16_t pid2, std::uint32_t a,
                          std::uint32_t b, std::uint8_t c, std::uint32_t* info, PESDevice** device) {
  auto* d = static_cast<PESDevice*>(std::calloc(1, sizeof(PESDevice)));
  if (d == nullptr) return outOfCPUMemoryError;
  new (d) PESDevice{};
  tp::ActivatePesBlock k{tsd, pid, pid2, a, b, c, 0, 0, 0};
  if (do_transport_ioctl(tp::kActivatePESDevice, &k) < 0) {
    std::printf("ActivatePESDevice: %s\n", std::strerror(errno));
    std::free(d);
    return generalError;
  }
  d->driverDevice = k.device;
  if (info != nullptr) *info = k.info;
  *device = d;
  return static_cast<ErrCode>(k.result);
}

static void DeviceRequest(std::uint32_t request, PESDevice* device, const char* name) {
  tp::PesDeviceBlock b{device->driverDevice};
  if (do_transport_ioctl(request, &b) < 0) std::printf("%s: %s\n", name, std::strerror(errno));
}

void StartPESDevice(PESDevice* device) { DeviceRequest(tp::kStartPESDevice, device, "StartPESDevice"); }
void StopPESDevice(PESDevice* device) { DeviceRequest(tp::kStopPESDevice, device, "StopPESDevice"); }

void DeactivatePESDevice(PESDevice* device) {
  tp::PesDeviceBlock b{device->driverDevice};
  int rc = do_transport_ioctl(tp::kDeactivatePESDevice, &b);
  if (device->taskId != 0) {
    // The driver ends the arrival task through its FIFO.
    tp::PesArrivalBlock k{0, 0, device->second, device->driverDevice, 0, device->arrivalHandle,
                          tp::kArrivalNone};
    rc = do_transport_ioctl(tp::kSetPESArrivalProc, &k);
    // The task reads the record until it has ended: the record goes after it.
    if (AwaitFifoTaskEnd(&device->taskId)) DestroyFIFOId(device->fifoId);
  }
  if (rc < 0) std::printf("DeactivatePESDevice: %s\n", std::strerror(errno));
  device->~PESDevice();
  std::free(device);
}

ErrCode WaitForPES(PESDevice* device, std::uint32_t timeout) {
  tp::WaitPesBlock b{device->driverDevice, timeout, 0};
  if (do_transport_ioctl(tp::kWaitForPES, &b) < 0) {
    std::printf("WaitForPES: %s\n", std::strerror(errno));
    return generalError;
  }
  return static_cast<ErrCode>(b.result);
}

ErrCode GetPESPointers(PESDevice* device, std::uint32_t a, std::uint8_t b, std::uint32_t* c, std::uint32_t* d,
                       std::uint32_t* e, std::uint32_t* f, std::uint8_t* g, std::uint8_t* h, std::uint32_t* i,
                       std::uint32_t* j, std::uint32_t* k, std::uint32_t* l, std::uint32_t* m) {
  tp::PesPointersBlock x{};
  x.device = device->driverDevice;
  x.a = a;
  x.b = b;
  x.c = c != nullptr ? *c : 0;
  if (do_transport_ioctl(tp::kGetPESPointers, &x) < 0) {
    std::printf("GetPESPointers: %s\n", std::strerror(errno));
    return generalError;
  }
  if (c) *c = x.c;
  if (d) *d = x.d;
  if (e) *e = x.e;
  if (f) *f = x.f;
  if (g) *g = x.g;
  if (h) *h = x.h;
  if (i) *i = x.i;
  if (j) *j = x.j;
  if (k) *k = x.k;
  if (l) *l = x.l;
  if (m) *m = x.m;
  return static_cast<ErrCode>(x.result);
}

std::int32_t GetPESErrorCount(void) {
  tp::PesErrorCountBlock b{0};
  if (do_transport_ioctl(tp::kGetPESErrorCount, &b) < 0) {
    std::printf("GetPESErrorCount: %s\n", std::strerror(errno));
    return -1;
  }
  return static_cast<std::int32_t>(b.count);
}

void PrintPESHeader(void* header) {
  if (do_transport_ioctl(tp::kPrintPESHeader, header) < 0) std::printf("PrintPESHeader: %s\n", std::strerror(errno));
}

static ErrCode Independent(int fd, std::uint32_t request, const char* name, PESDevice* device, std::uint8_t* a,
                           std::uint32_t* b, std::uint32_t* c, std::uint32_t* d, std::uint8_t* e, std::uint8_t* f,
                           std::uint32_t* g, std::uint32_t* h, std::uint32_t* i, std::uint32_t* j) {
  tp::IndependentPesBlock x{};
  x.device = device->driverDevice;
  int rc = fd >= 0 ? halyard::board::Request(fd, request, &x) : do_transport_ioctl(request, &x);
  if (rc < 0) {
    std::printf("%s: %s\n", name, std::strerror(errno));
    return generalError;
  }
  if (a) *a = x.a;
  if (b) *b = x.b;
  if (c) *c = x.c;
  if (d) *d = x.d;
  if (e) *e = x.e;
  if (f) *f = x.f;
  if (g) *g = x.g;
  if (h) *h = x.h;
  if (i) *i = x.i;
  if (j) *j = x.j;
  return static_cast<ErrCode>(x.result);
}

ErrCode GetIndependentPESPointers(PESDevice* device, std::uint8_t* a, std::uint32_t* b, std::uint32_t* c,
                                  std::uint32_t* d, std::uint8_t* e, std::uint8_t* f, std::uint32_t* g,
                                  std::uint32_t* h, std::uint32_t* i, std::uint32_t* j) {
  return Independent(-1, tp::kGetIndependentPESPointers, "GetIndependentPESPointers", device, a, b, c, d, e, f, g,
                     h, i, j);
}

ErrCode GetIndependentPESPacketPointers(PESDevice* device, std::uint8_t* a, std::uint32_t* b,
                                        std::uint32_t* c, std::uint32_t* d, std::uint8_t* e, std::uint8_t* f,
                                        std::uint32_t* g, std::uint32_t* h, std::uint32_t* i, std::uint32_t* j) {
  // Its own read-only descriptor for the one request.
  int fd = halyard::board::Open("/dev/QVTransport", O_RDONLY);
  if (fd < 0) {
    std::printf("%s: %s\n", "GetIndependentPESPacketPointers", std::strerror(errno));
    return generalError;
  }
  ErrCode r = Independent(fd, tp::kGetIndependentPESPacketPointers, "GetIndependentPESPacketPointers", device,
                          a, b, c, d, e, f, g, h, i, j);
  halyard::board::Close(fd);
  return r;
}

ErrCode GetIndependentPESData(PESDevice* device, std::uint32_t a, std::uint32_t b) {
  tp::IndependentPesDataBlock x{device->driverDevice, a, 0, b, 0};
  if (do_transport_ioctl(tp::kGetIndependentPESData, &x) < 0) {
    std::printf("GetIndependentPESData: %s\n", std::strerror(errno));
    return generalError;
  }
  return static_cast<ErrCode>(x.result);
}

ErrCode ChangePESPIDs(PESDevice* device, std::uint16_t pid, std::uint16_t pid2, std::uint32_t a) {
  tp::ChangePesPidsBlock x{device->driverDevice, pid, pid2, a, 0};
  if (do_transport_ioctl(tp::kChangePESPIDs, &x) < 0) {
    std::printf("ChangePESPIDs : ioctl failed\n: %s\n", std::strerror(errno));
    return generalError;
  }
  return static_cast<ErrCode>(x.result);
}

ErrCode SetPESArrivalProc(PESDevice* device, PESArrivalProc proc, std::uintptr_t param) {
  device->proc = proc;
  device->param = param;
  tp::PesArrivalBlock k{0, device->fifoId, device->second, device->driverDevice,
                        reinterpret_cast<tp::Addr>(proc), 0, tp::kArrivalNone};
  bool spawned = false;
  if (device->taskId != 0) {
    k.command = proc != nullptr ? tp::kArrivalChange : tp::kArrivalRemove;
    k.arrivalHandle = device->arrivalHandle;
  } else if (proc != nullptr) {
    k.command = tp::kArrivalStart;
    int fifo = GetFIFOId();
    if (fifo < 0) {
      std::printf("SetPESArrivalProc: FIFO creation failed\n: %s\n", std::strerror(errno));
      return outOfOSResourcesError;
    }
    device->fifoId = k.fifoId = fifo;
    if (!SpawnFifoTask(&device->taskId, ArrivalUserTask, "tArrivalUserTask", 200, 4096,
                       reinterpret_cast<std::uintptr_t>(device))) {
      std::printf("SetPESArrivalProc: Couldn't spawn ArrivalUserTask\n: %s\n", std::strerror(errno));
      DestroyFIFOId(fifo);
      return generalError;
    }
    spawned = true;
  }
  if (do_transport_ioctl(tp::kSetPESArrivalProc, &k) < 0) {
    std::printf("SetPESArrivalProc: %s\n", std::strerror(errno));
    if (spawned) {
      // Nothing will ever end the task through the driver.
      if (OS_TASK_ID left = device->taskId.exchange(0); left != 0) {
        OS_DeleteTask(left);
        DestroyFIFOId(device->fifoId);
      }
    }
    return generalError;
  }
  if (k.command == tp::kArrivalStart) device->arrivalHandle = k.arrivalHandle;
  return static_cast<ErrCode>(k.result);
}

ErrCode OS_SetTimerCallback(std::uint32_t period, std::uint8_t once, OS_TimerProc proc, std::uintptr_t param,
                            void** timer) {
  auto* handle = static_cast<OS_TASK_ID*>(std::calloc(1, sizeof(OS_TASK_ID)));
  auto* args = static_cast<TimerArgs*>(std::malloc(sizeof(TimerArgs)));
  if (handle == nullptr || args == nullptr) {
    std::free(handle);
    std::free(args);
    return generalError;
  }
  *args = TimerArgs{period, once, proc, param, handle};
  // The task starts counting at once: nothing would ever resume it.
  OS_TASK_ID task = OS_SpawnTask(TimerTask, "tOS_SetTimerCallback", 225, 4096, reinterpret_cast<std::uintptr_t>(args));
  if (task == 0) {
    std::free(handle);
    std::free(args);
    return generalError;
  }
  *handle = task;
  *timer = handle;
  return noError;
}

void OS_CancelTimerCallback(void* timer) {
  if (timer == nullptr) return;
  auto* handle = static_cast<OS_TASK_ID*>(timer);
  OS_DeleteTask(*handle);
  std::free(handle);
}

ErrCode StreamTransportFromDisk(const char* path, std::uint8_t flag) {
  tp::StreamFromDiskBlock b{};
  // A name that does not fit its field is refused rather than sent cut.
  if (path == nullptr || std::strlen(path) >= sizeof b.path) return rangeError;
  std::strncpy(b.path, path, sizeof b.path);
  b.flag = flag;
  if (do_transport_ioctl(tp::kStreamTransportFromDisk, &b) < 0) return generalError;
  return b.result < generalError ? static_cast<ErrCode>(b.result) : generalError;
}

static void StreamerRequest(std::uint32_t request, void* block, const char* name) {
  if (do_transport_ioctl(request, block) < 0) std::printf("%s: %s\n", name, std::strerror(errno));
}

void CancelDiskStream(void) { StreamerRequest(tp::kCancelDiskStream, nullptr, "CancelDiskStream"); }
void diskStreamerPause(void) { StreamerRequest(tp::kDiskStreamerPause, nullptr, "diskStreamerPause"); }
void diskStreamerResume(void) { StreamerRequest(tp::kDiskStreamerResume, nullptr, "diskStreamerResume"); }

void diskStreamerSeek(std::uint32_t position) {
  tp::SeekBlock b{position};
  StreamerRequest(tp::kDiskStreamerSeek, &b, "diskStreamerSeek");
}

ErrCode diskStreamerGetInfo(DiskStreamerStatus* status) {
  tp::StreamerInfoBlock b{};
  if (do_transport_ioctl(tp::kDiskStreamerGetInfo, &b) != 0) {
    std::printf("diskStreamerGetInfo :ioctl failed: %s\n", std::strerror(errno));
    return generalError;
  }
  if (status != nullptr) std::memcpy(status, &b.status, sizeof b.status);
  return static_cast<ErrCode>(b.result);
}

ErrCode MonitorTSC(std::uint32_t tsd, std::uint32_t pid, TSCEventProc proc, std::uintptr_t userParam,
                   usrTSCMonitor** monitor) {
  *monitor = nullptr;
  auto* m = static_cast<usrTSCMonitor*>(std::calloc(1, sizeof(usrTSCMonitor)));
  if (m == nullptr) {
    std::printf("MonitorTSC: Couldn't allocate memory for TSCMonitor\n");
    return outOfCPUMemoryError;
  }
  new (m) usrTSCMonitor{};
  m->fifoId = GetFIFOId();
  if (m->fifoId < 0) {
    std::printf("MonitorTSC : Creation of fifo failed! \n: %s\n", std::strerror(errno));
    std::free(m);
    return outOfOSResourcesError;
  }
  m->tscEventProc = proc;
  m->userParam = userParam;
  m->eot = 0;
  if (!SpawnFifoTask(&m->tscUserTaskId, TSCUserTask, "tTSCUserTask", 225, 4096, reinterpret_cast<std::uintptr_t>(m))) {
    DestroyFIFOId(m->fifoId);
    std::free(m);
    return generalError;
  }
  tp::MonitorTscBlock b{tsd, pid & 0xFFFF, 0, m->fifoId};
  if (do_transport_ioctl(tp::kMonitorTSC, &b) != 0) {
    std::printf("MonitorTSC API : ioctl failed\n: %s\n", std::strerror(errno));
    tp::TscEventRecord kill{0, killTscUserTask, 0};
    EndFifoTask(m->fifoId, &kill, sizeof kill, &m->tscUserTaskId);
    DestroyFIFOId(m->fifoId);
    std::free(m);
    return generalError;
  }
  m->kernTscMonitor = b.handle;
  *monitor = m;
  return noError;
}

void CancelTSCMonitor(usrTSCMonitor* monitor) {
  if (monitor == nullptr) return;
  tp::TscHandleBlock b{monitor->kernTscMonitor};
  if (do_transport_ioctl(tp::kCancelTSCMonitor, &b) < 0) {
    std::printf("CancelTSCMonitor : ioctl failed\n: %s\n", std::strerror(errno));
    return;
  }
  monitor->eot = 1;
  WaitFifoTaskEnded(&monitor->tscUserTaskId);
  DestroyFIFOId(monitor->fifoId);
  monitor->~usrTSCMonitor();
  std::free(monitor);
}

std::uint8_t GetCurrentTSCBits(usrTSCMonitor* monitor) {
  if (monitor == nullptr) return 0;
  tp::TscBitsBlock b{monitor->kernTscMonitor, 0};
  if (do_transport_ioctl(tp::kGetCurrentTSCBits, &b) < 0) {
    std::printf("GetCurrentTSCBits : ioctl failed\n: %s\n", std::strerror(errno));
    return 0;
  }
  return b.bits;
}

void SetVideoCleanTransitionOnSectionReceived(usrPSIControl* psiCtl, std::uint8_t on) {
  tp::CleanTransitionBlock b{psiCtl->kernPsiCtrl, on};
  if (do_transport_ioctl(tp::kSetVideoCleanTransition, &b) < 0)
    std::printf("SetVideoCleanTransitionOnSectionReceived: ioctl failed\n: %s\n", std::strerror(errno));
}

std::uint8_t GetVideoCleanTransitionOnSectionReceived(usrPSIControl* psiCtl) {
  tp::CleanTransitionBlock b{psiCtl->kernPsiCtrl, 0};
  if (do_transport_ioctl(tp::kGetVideoCleanTransition, &b) < 0) {
    std::printf("GetVideoCleanTransitionOnSectionReceived: ioctl failed\n: %s\n", std::strerror(errno));
    return 0;
  }
  return b.on;
}

}  // extern "C"
