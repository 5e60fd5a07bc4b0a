// PSI section filters and monitors: filter constructors, MonitorPSIPid with
// its user task and data ring, taking and returning section data, event
// names, the hex dump and the MPEG-2 section CRC.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "halyard/board/transport_blocks.h"
#include "os_kernel.h"
#include "os_task.h"
#include "qv_errors.h"

extern "C" {

typedef halyard::board::transport::PSIFilter PSIFilter;
typedef halyard::board::transport::PSIFilterByte PSIFilterByte;
typedef halyard::board::transport::PSIDataArray PSIDataArray;
typedef std::int32_t FIFO_ID;
typedef std::uint8_t BOOLEAN;

enum PSIMode : std::uint32_t { privateMode = 0, sectionMode = 1, tableMode = 2, eagerTableMode = 10 };
enum PSIUpdateMode : std::uint32_t {
  psiOneShot = 1, psiVersionChange = 2, psiCRCChange = 3, psiContinuous = 4,
};
enum PSIEvent : std::uint32_t {
  psiNoEvent = 0, psiDup3Packet = 1, psiLostPacket = 2, psiDiscontinuity = 3, psiSplicingPoint = 4,
  psiSyncErr = 5, psiScrambledErr = 6, psiSectionReceived = 10, psiDataReceived = 11,
  psiMemoryError = 12, psiSectionTooBig = 13, psiCRCError = 14, psiVersionChanged = 15,
  psiCRCUnchanged = 16, psiMaxSectionOverflow = 17, psiLastSectionOverflow = 18,
  psiFifoFullEvent = 22, killUserTask = 1000,
};

#define PSI_RING_SLOTS 64

struct usrPSIControl;
typedef void (*PSIEventProc)(std::uint32_t event, usrPSIControl* psiCtl, std::uintptr_t userParam);

// One monitor; the handle MonitorPSIPid returns.
struct usrPSIControl {
  std::uintptr_t kernPsiCtrl;        // the driver's handle
  FIFO_ID fifoId;
  PSIEventProc eventProc;
  std::uintptr_t userParam;           // pointer-sized: callers pass addresses in it
  std::uint32_t maxSections;
  std::uint32_t maxData;
  std::atomic<BOOLEAN> eot;          // set to stop the user task
  std::atomic<OS_TASK_ID> taskId;    // cleared by the task when it ends
  OS_SEMAPHORE_ID sync_sem;          // start gate with the user task
  PSIFilter* psiFilter;              // owned by the monitor
  std::uint32_t ptrOff[PSI_RING_SLOTS];  // pending data references (driver values)
  std::uint32_t psiDataHead;
  std::uint32_t psiDataNext;
  OS_SEMAPHORE_ID psiDataSem;
  std::atomic<BOOLEAN> sync_flag;    // set once the record is complete
  std::uint32_t droppedDeliveries;   // deliveries given back because the ring was full
};

ErrCode GetSimpleTIDPSIFilter(PSIFilter** filter, std::uint8_t tid);
ErrCode GetEmptyPSIFilter(std::uint32_t value, PSIFilter** filter);
ErrCode GetAnythingPSIFilter(PSIFilter** filter);
ErrCode GetTIDPSIFilter(PSIFilter** filter, std::uint8_t tid, std::uint8_t flag);
ErrCode GetExTIDPSIFilter(PSIFilter** filter, std::uint8_t tid, std::uint16_t tidExtension,
                          std::uint8_t flag);
ErrCode GetExTIDFieldPSIFilter(PSIFilter** filter, std::uint8_t tid, std::uint16_t tidExtension,
                               std::uint32_t field, std::uint8_t flag);
ErrCode GetETTPSIFilter(PSIFilter** filter, std::uint8_t tid, std::uint32_t etmId, std::uint8_t flag);
PSIFilter* GetActivePSIFilter(usrPSIControl* psiCtl);
void ResetOneShotPSIFilter(PSIFilter* filter);
void ModifyPSIFilter(PSIFilter* filter, std::uint8_t flag);

ErrCode MonitorPSIPid(std::uint32_t tsd, std::uint32_t pid, std::uint32_t mode, std::uint32_t updateMode,
                      PSIFilter* filter, std::uint16_t maxData, std::uint16_t maxSections,
                      PSIEventProc eventProc, std::uintptr_t userParam, usrPSIControl** psiCtl);
void CancelPSIPidMonitor(usrPSIControl* psiCtl);
ErrCode ReadPSIData(usrPSIControl* psiCtl, PSIDataArray** data);
void FreePSIData(PSIDataArray* data);
int GetLastReceivedSection(usrPSIControl* psiCtl, std::int8_t flag, std::uint32_t* info1,
                           std::uint32_t* info2, std::uint8_t** section);
void FreePSISection(std::uint8_t* section);
void PrintPSIHexData(PSIDataArray* data);
const char* PSIEventString(std::uint32_t code);
std::uint32_t CalculateCRC(const std::uint8_t* data, std::uint32_t length);

}  // extern "C"

// Ends a user task that reads FIFO `fifo`: writes its end record into the
// FIFO and waits until the task has cleared `task`; deletes the task when
// the FIFO cannot be written.
void EndFifoTask(int fifo, const void* endRecord, std::size_t length, std::atomic<OS_TASK_ID>* task);
// Waits a bounded time for a FIFO user task that was told to end to clear
// `task`; one that has not is deleted (true: its FIFO is still to release).
bool AwaitFifoTaskEnd(std::atomic<OS_TASK_ID>* task);
// Waits until a FIFO user task that was told to end has cleared `task`.
// Looked at every tick: a cancel costs the task's end, not a whole second.
void WaitFifoTaskEnded(const std::atomic<OS_TASK_ID>* task);
// Spawns a FIFO user task whose id is kept in `task`. The task may end
// before the spawn returns: until then the id is 1. False when it could
// not be spawned (the id is 0).
bool SpawnFifoTask(std::atomic<OS_TASK_ID>* task, OS_TASK_ENTRY entry, const char* name, int priority, int stack,
                   std::uintptr_t argument);
// The task's own end: clears its id and, unless EndFifoTask took the id
// to delete it, leaves the task list itself. Nothing of the record may be
// touched afterwards (its owner frees it once the id is 0).
void FifoTaskEnds(std::atomic<OS_TASK_ID>* task);
