// Interrupts with deferred handlers on a library task, and the display
// processor register writes.
#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "halyard/board/board.h"
#include "halyard/board/osal.h"
#include "os_kernel.h"

namespace osal = halyard::board::osal;
namespace board = halyard::board;

namespace {

struct InterruptParams {
  QVInterruptHandler handler;
  std::uint32_t vector;
  int fifo;
};

constexpr std::uint32_t kEndOfHandler = 1;

char VectorName[64];

void InterruptUserTask(std::uintptr_t argument) {
  auto* params = reinterpret_cast<InterruptParams*>(argument);
  char path[32];
  std::snprintf(path, sizeof path, "/dev/rtf%d", params->fifo);
  int fd = board::Open(path, O_RDONLY);
  if (fd < 0) {
    std::printf("InterruptUserTask: Unable to  open fifo\n: %s\n", std::strerror(errno));
    std::free(params);
    OS_SelfDeleteTask();
  }
  for (;;) {
    std::uint32_t word = 0;
    ssize_t n = board::Read(fd, &word, sizeof word);
    if (n <= 0) {
      std::printf("InterruptUserTask: ret =%d ERROR continuing\n", static_cast<int>(n));
      continue;
    }
    if (word == kEndOfHandler) break;
    params->handler(params->vector, static_cast<std::uint32_t>(n));
  }
  DestroyFIFOId(params->fifo);
  board::Close(fd);
  std::free(params);
  OS_SelfDeleteTask();
}

int DpcFailed(int rc, const char* what) {
  if (rc != 0) std::printf("%s: ioctl failed: %s\n", what, std::strerror(errno));
  return rc;
}

}  // namespace

extern "C" {

std::uint32_t ISRStatistics(void) {
  osal::WordBlock b{0};
  if (doOsalIoctl(osal::kInterruptStatistics, &b) != 0) {
    std::printf("ISRStatistics: ioctl failed: %s\n", std::strerror(errno));
    return generalError;
  }
  return b.value;
}

OS_SEMAPHORE_ID GetQVInterruptSemaphore(std::uint32_t vector) {
  osal::InterruptSemaphoreBlock b{vector, 0};
  if (doOsalIoctl(osal::kInterruptSemaphore, &b) != 0) {
    std::printf("GetQVInterruptSemaphore: ioctl faield: %s\n", std::strerror(errno));
    return 0;
  }
  return b.semaphore;
}

const char* QVInterruptVectorString(std::uint32_t vector) {
  osal::VectorNameBlock b{vector, reinterpret_cast<board::Addr>(VectorName)};
  if (doOsalIoctl(osal::kInterruptVectorName, &b) != 0) {
    std::printf("QVInterruptVectorString: ioctl failed: %s\n", std::strerror(errno));
    return nullptr;
  }
  VectorName[sizeof VectorName - 1] = '\0';
  return VectorName;
}

int SetQVInterrupt(std::uint32_t vector, QVInterruptHandler handler) {
  return SetQVDeferredInterrupt(vector, handler, nullptr, 0, 0);
}

int SetQVDeferredInterrupt(std::uint32_t vector, QVInterruptHandler handler, const char* name,
                           std::uint32_t a, std::uint32_t b) {
  int fifo = 0;
  if (handler != nullptr) {
    fifo = GetFIFOId();
    if (fifo < 1) AssertPrint("Linux/ulib/osal_library", 853, "Unable to get the fifo\n");
    auto* params = static_cast<InterruptParams*>(std::malloc(sizeof(InterruptParams)));
    if (params == nullptr)
      AssertPrint("Linux/ulib/osal_library", 874, "Could not allocate memory for params\n");
    *params = InterruptParams{handler, vector, fifo};
    if (OS_SpawnTask(InterruptUserTask, "tInterruptUserTask", 255, 4096,
                     reinterpret_cast<std::uintptr_t>(params)) == 0)
      AssertPrint("Linux/ulib/osal_library", 888, "OS_SpawnTask failed\n");
  }
  osal::InstallInterruptBlock blk{};
  blk.vector = vector;
  blk.handler = reinterpret_cast<board::Addr>(handler);
  if (name != nullptr) std::strncpy(blk.name, name, sizeof blk.name - 1);
  blk.a = a;
  blk.b = b;
  blk.fifo = fifo;
  int rc = doOsalIoctl(osal::kInstallInterrupt, &blk);
  if (rc != 0) AssertPrint("Linux/ulib/osal_library", 917, "ioctl failed\n");
  return rc;
}

int WriteDPCReg(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  osal::DpcWriteBlock blk{{a, b, c}};
  return DpcFailed(doOsalIoctl(osal::kDpcWrite, &blk), "WriteDPCReg");
}

int WriteDPCRegBits(std::uint32_t reg, std::uint32_t high, std::uint32_t low, std::uint32_t value,
                    std::uint32_t mode) {
  osal::DpcWriteBitsBlock blk{reg, high, low, value, mode};
  return DpcFailed(doOsalIoctl(osal::kDpcWriteBits, &blk), "WriteDPCRegBits");
}

int WriteDPCRegBits2(std::uint32_t reg1, std::uint32_t high1, std::uint32_t low1,
                     std::uint32_t value1, std::uint32_t reg2, std::uint32_t high2,
                     std::uint32_t low2, std::uint32_t value2, std::uint32_t mode) {
  osal::DpcWriteBits2Block blk{{reg1, high1, low1, value1, reg2, high2, low2, value2, mode}};
  return DpcFailed(doOsalIoctl(osal::kDpcWriteBits2, &blk), "WriteDPCRegBits2");
}

}  // extern "C"
