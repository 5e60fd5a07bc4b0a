#include "sysinit.h"

#include <fcntl.h>

#include <cstdio>

#include <unistd.h>

#include "QVRegionPool.h"
#include "audio_gateway.h"
#include "graphics_library.h"
#include "halyard/board/board.h"
#include "memory_library.h"
#include "node_gateway.h"
#include "transport_gateway.h"

extern "C" {
QVSysInitShareVariables_t QVSysInitShare_struct{};
uint32_t aribTransactionQid[2] = {0, 0};
uint8_t QVSys_Inited = 0;
int VideoDeviceHandle = -1;
uint32_t idt_cpu_freq = 0;
}

namespace {

constexpr const char* kFile = "Linux/ulib/video_library";

// The system semaphore's take and give. A request that fails (-1: the
// driver refused it, not a result it answered) is issued again for a
// while: a give that is lost would keep every later process waiting.
constexpr int kTries = 100;

void TakeSystemSemaphore(OS_SEMAPHORE_ID id) {
  for (int i = 0; i < kTries && OS_TakeSemaphore(id) == -1; ++i) ::usleep(10000);
}

void GiveSystemSemaphore(OS_SEMAPHORE_ID id) { halyard::ulib::GiveLock(id); }

[[noreturn]] void FailLocked(int line, const char* message) {
  GiveSystemSemaphore(QVSysInitShare_struct.QVSysInit_Sema4);
  AssertPrint(kFile, line, message);
  __builtin_unreachable();
}

// What the library opened, so that the next request of this process opens
// the nodes of the board as it is then.
void CloseGateways() {
  TransportTerminate();
  AudioTerminate();
  halyard::ulib::CloseIrGateway();
  halyard::ulib::CloseGpioGateway();
  halyard::ulib::CloseSpiGateway();
  halyard::ulib::CloseTexGateway();
  OsalTerminate();
}

template <typename T>
T* Cell(uint32_t size, int line, const char* message) {
  void* p = OS_GraphicsCalloc(1, size);
  if (p == nullptr) FailLocked(line, message);
  return static_cast<T*>(p);
}

template <typename T>
void FreeCell(T** cell) {
  OS_GraphicsFree(*cell);
  *cell = nullptr;
}

}  // namespace

extern "C" {

const char* QVSysVersion(void) { return "5.0Pro-344Eng"; }

void Ravelin_Init(void) {
  QVSysInitShareVariables_t& sys = QVSysInitShare_struct;
  QVSysInit_GetSharedVariables(&sys);
  aribTransactionQid[0] = sys.aribTransactionQid[0];
  aribTransactionQid[1] = sys.aribTransactionQid[1];
  if (sys.QVSysInit_Sema4 == 0) {
    std::printf("Sema4 Not initialized in the insmod\n");
    return;
  }
  TakeSystemSemaphore(sys.QVSysInit_Sema4);
  // Read the block again under the semaphore: another process may have set
  // it up between the first look and the take.
  QVSysInit_GetSharedVariables(&sys);
  if (sys.QVSysInit_Counter == nullptr) {
    // First process of the system: the cells start at 0, so tracing is off.
    sys.QVSysInit_Counter = Cell<uint32_t>(4, 2858, "Allocation for QVSysInit_Counter failed\n");
    sys.UserPrintfTaskSpawned = Cell<uint8_t>(1, 2866, "Allocation for QVSysInit_Struct failed\n");
    sys.uModuleLevelDebug = Cell<uint32_t>(4, 2877, "Allocation for QVSysInit_Struct failed\n");
    sys.uPriorityLevelDebug = Cell<uint32_t>(4, 2884, "Allocation for QVSysInit_Struct failed\n");
    sys.uMaxNestingLevel = Cell<uint32_t>(4, 2891, "Allocation for QVSysInit_Struct failed\n");
    *sys.QVSysInit_Counter = 0;
    QVSysInit_SetSharedVariables(&sys);
    QVSys_Inited = 0;
  }
  if (QVSys_Inited) {
    *sys.QVSysInit_Counter += 1;
    GiveSystemSemaphore(sys.QVSysInit_Sema4);
    return;
  }
  *sys.QVSysInit_Counter += 1;
  if (*sys.UserPrintfTaskSpawned == 0) {
    if (SpawnPrintfUserTask() == noError) *sys.UserPrintfTaskSpawned = 1;
    else std::printf("Task creation failed\n");
  }
  if (!GraphicsInit()) FailLocked(2939, "GraphicsInit failed\n");
  if (QVRegionMultiProcess_Init() >= generalError) FailLocked(2949, "QVRegionMultiProcess_Init: failed\n");
  InitQVRegionMemAllocRoutine();
  float settings[30] = {};
  if (GetPLLClkSettings(27.0f, 27.0f, settings) >= generalError) FailLocked(2958, "GetPLLClkSettings failed\n");
  idt_cpu_freq = static_cast<uint32_t>(settings[4] * 0.5f);
  VideoDeviceHandle = halyard::board::Open("/dev/QVVideo", O_RDWR);
  if (VideoDeviceHandle < 0) FailLocked(2964, "Video Device open failed\n");
  QVSys_Inited = 1;
  GiveSystemSemaphore(sys.QVSysInit_Sema4);
}

void Ravelin_Terminate(void) {
  QVSysInitShareVariables_t& sys = QVSysInitShare_struct;
  if (!QVSys_Inited) return;
  if (sys.QVSysInit_Sema4 == 0) {
    std::printf("QVSys_InitSema4 is NULL \n");
    return;
  }
  TakeSystemSemaphore(sys.QVSysInit_Sema4);
  if (sys.QVSysInit_Counter != nullptr && *sys.QVSysInit_Counter > 0) *sys.QVSysInit_Counter -= 1;
  if (sys.QVSysInit_Counter != nullptr && *sys.QVSysInit_Counter != 0) {
    GiveSystemSemaphore(sys.QVSysInit_Sema4);
    return;
  }
  DeletePrintfUserTask();
  QVSys_Inited = 0;
  if (sys.QVSysInit_Counter != nullptr) *sys.QVSysInit_Counter = 0;
  FreeCell(&sys.QVSysInit_Counter);
  if (sys.UserPrintfTaskSpawned != nullptr) *sys.UserPrintfTaskSpawned = 0;
  FreeCell(&sys.UserPrintfTaskSpawned);
  FreeCell(&sys.uModuleLevelDebug);
  FreeCell(&sys.uPriorityLevelDebug);
  FreeCell(&sys.uMaxNestingLevel);
  QVSysInit_SetSharedVariables(&sys);
  FreeQVRegionCache();
  GiveSystemSemaphore(sys.QVSysInit_Sema4);
  GraphicsTerminate();
  if (VideoDeviceHandle >= 0) halyard::board::Close(VideoDeviceHandle);
  VideoDeviceHandle = -1;
  CloseGateways();
}

}  // extern "C"
