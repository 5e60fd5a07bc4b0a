// Program-stream capture: the driver packs chosen PES streams into a 2 MiB
// ring; the library's write task hands each newly filled stretch to the
// user's write procedure and an optional error task passes the driver's
// error events to the user's error procedure. Also the TSD helpers: device
// memory for a TSD and the TSD bit count.
#pragma once

#include <atomic>
#include <cstdint>

#include "os_task.h"
#include "qv_errors.h"
#include "transport_library.h"

extern "C" {

struct CapturePSDevice;
typedef void (*CapturePSWriteProc)(CapturePSDevice* device, std::uint8_t* address, std::uint32_t length,
                                   std::uintptr_t userParam);
typedef void (*CapturePSErrorProc)(CapturePSDevice* device, std::uint32_t value, std::uintptr_t userParam);

// The capture record; the handle is its address.
struct CapturePSDevice {
  std::atomic<OS_TASK_ID> writeTaskId;  // 0 once the task has ended
  std::uint32_t writeLock;              // driver semaphore ids
  std::uint32_t deleteLock;
  int writeFifo;
  std::uintptr_t userParam;
  std::uint32_t freeBytes;
  CapturePSWriteProc write;
  CapturePSErrorProc error;
  std::uint8_t* ringBase;               // CPU address of the ring
  std::uint8_t* readPosition;           // next byte to hand to the write procedure
  std::uint8_t* lastWritePosition;      // debug output only
  std::uint32_t driverRingBase;         // the ring as the driver sees it
  int errorFifo;                        // 0 without an error procedure
  std::atomic<OS_TASK_ID> errorTaskId;  // 0 without an error procedure
  std::uint32_t driverDevice;
};

// Non-zero: the write task prints its positions, once per count.
extern std::atomic<std::uint32_t> ShowWriteBuffer;

ErrCode CapturePS_Create(CapturePSDevice** device, CapturePSWriteProc write, CapturePSErrorProc error,
                         std::uintptr_t userParam);
ErrCode CapturePS_Delete(CapturePSDevice* device);
ErrCode CapturePS_Start(CapturePSDevice* device);
ErrCode CapturePS_Stop(CapturePSDevice* device, std::uint32_t flag);
ErrCode CapturePS_IncludePES(CapturePSDevice* device, std::uint32_t a, std::uint32_t b, std::uint32_t c,
                             std::uint32_t d);
ErrCode CapturePS_ExcludePES(CapturePSDevice* device, std::uint32_t a);
ErrCode Update_KernelCapturePSDevice_ptrs(CapturePSDevice* device, std::uint32_t bytes);
void CapturePS_TakeSem(std::uint32_t lock, std::uint32_t timeout);
void CapturePS_GiveSem(std::uint32_t lock);

void* xGetTSDMemory(TSD_HANDLE tsd, std::uint32_t size, const char* file, int line);
void FreeTSDMemory(void* address);
float GetTSBitCount(int n);

}  // extern "C"
