// PES devices with their arrival task, the periodic timer callback, the
// disk streamer and the transport-scrambling-control (TSC) monitor.
#pragma once

#include <atomic>
#include <cstdint>

#include "halyard/board/transport_blocks.h"
#include "os_task.h"
#include "psi_library.h"
#include "qv_errors.h"

extern "C" {

struct PESDevice;
typedef std::uint32_t (*PESArrivalProc)(PESDevice* device, std::uintptr_t param);

// The handle of a PES device (library memory).
struct PESDevice {
  FIFO_ID fifoId;                  // of the arrival task
  std::uint32_t second;            // passed to the driver with the arrival set-up
  std::uint32_t driverDevice;      // the driver's PES device handle
  PESArrivalProc proc;
  std::uintptr_t param;
  std::uint32_t arrivalHandle;     // the driver's arrival handle
  std::atomic<OS_TASK_ID> taskId;  // the arrival task, 0 when there is none
};

ErrCode ActivatePESDevice(std::uint32_t tsd, std::uint16_t pid, std::uint16_t pid2, std::uint32_t a,
                          std::uint32_t b, std::uint8_t c, std::uint32_t* info, PESDevice** device);
void StartPESDevice(PESDevice* device);
void StopPESDevice(PESDevice* device);
void DeactivatePESDevice(PESDevice* device);
ErrCode WaitForPES(PESDevice* device, std::uint32_t timeout);
ErrCode GetPESPointers(PESDevice* device, std::uint32_t a, std::uint8_t b, std::uint32_t* c, std::uint32_t* d,
                       std::uint32_t* e, std::uint32_t* f, std::uint8_t* g, std::uint8_t* h, std::uint32_t* i,
                       std::uint32_t* j, std::uint32_t* k, std::uint32_t* l, std::uint32_t* m);
std::int32_t GetPESErrorCount(void);
void PrintPESHeader(void* header);
ErrCode GetIndependentPESPointers(PESDevice* device, std::uint8_t* a, std::uint32_t* b, std::uint32_t* c,
                                  std::uint32_t* d, std::uint8_t* e, std::uint8_t* f, std::uint32_t* g,
                                  std::uint32_t* h, std::uint32_t* i, std::uint32_t* j);
ErrCode GetIndependentPESPacketPointers(PESDevice* device, std::uint8_t* a, std::uint32_t* b,
                                        std::uint32_t* c, std::uint32_t* d, std::uint8_t* e, std::uint8_t* f,
                                        std::uint32_t* g, std::uint32_t* h, std::uint32_t* i, std::uint32_t* j);
ErrCode GetIndependentPESData(PESDevice* device, std::uint32_t a, std::uint32_t b);
ErrCode ChangePESPIDs(PESDevice* device, std::uint16_t pid, std::uint16_t pid2, std::uint32_t a);
ErrCode SetPESArrivalProc(PESDevice* device, PESArrivalProc proc, std::uintptr_t param);

typedef void (*OS_TimerProc)(void* timer, std::uintptr_t param);
ErrCode OS_SetTimerCallback(std::uint32_t period, std::uint8_t once, OS_TimerProc proc, std::uintptr_t param,
                            void** timer);
void OS_CancelTimerCallback(void* timer);

typedef halyard::board::transport::DiskStreamerStatus DiskStreamerStatus;
ErrCode StreamTransportFromDisk(const char* path, std::uint8_t flag);
void CancelDiskStream(void);
void diskStreamerPause(void);
void diskStreamerResume(void);
ErrCode diskStreamerGetInfo(DiskStreamerStatus* status);
void diskStreamerSeek(std::uint32_t position);

struct usrTSCMonitor;
typedef void (*TSCEventProc)(std::uint32_t word0, std::uint32_t event, std::uint32_t word2,
                             std::uintptr_t userParam);
enum TSCEvent : std::uint32_t { tscNoEvent = 0, tscChanged = 1, killTscUserTask = 2 };
struct usrTSCMonitor {
  std::uintptr_t kernTscMonitor;
  FIFO_ID fifoId;
  TSCEventProc tscEventProc;
  std::uintptr_t userParam;
  std::atomic<OS_TASK_ID> tscUserTaskId;
  std::atomic<BOOLEAN> eot;
};
ErrCode MonitorTSC(std::uint32_t tsd, std::uint32_t pid, TSCEventProc proc, std::uintptr_t userParam,
                   usrTSCMonitor** monitor);
void CancelTSCMonitor(usrTSCMonitor* monitor);
std::uint8_t GetCurrentTSCBits(usrTSCMonitor* monitor);
void SetVideoCleanTransitionOnSectionReceived(usrPSIControl* psiCtl, std::uint8_t on);
std::uint8_t GetVideoCleanTransitionOnSectionReceived(usrPSIControl* psiCtl);

}  // extern "C"
