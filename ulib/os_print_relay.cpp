// The kernel print relay: texts the drivers print reach standard output
// through a FIFO read by "tUsrPrintfTask".
#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "halyard/bigendian.h"
#include "halyard/fullio.h"
#include "halyard/board/board.h"
#include "halyard/board/osal.h"
#include "os_kernel.h"

namespace osal = halyard::board::osal;
namespace board = halyard::board;

extern "C" {
usrPrintInfo_t usrPrintInfo = {0, 0, 0};
}

namespace {

constexpr std::uint32_t kEndOfRelay = 0xFFFFFFFFu;
constexpr std::size_t kBufferSize = 4096;
constexpr std::size_t kTextMax = kBufferSize - 4 - 1;  // length word and terminator

// Reads exactly n bytes unless the FIFO fails: the count read, 0 or -1.
ssize_t ReadRelay(int fd, void* buf, std::size_t n) {
  auto* p = static_cast<char*>(buf);
  halyard::FullResult r =
      halyard::MoveFull(n, [&](std::size_t done, std::size_t left) { return board::Read(fd, p + done, left); });
  return r.failed && r.done == 0 ? -1 : static_cast<ssize_t>(r.done);
}

void usrPrintfTask(std::uintptr_t) {
  char path[32];
  std::snprintf(path, sizeof path, "/dev/rtf%d", usrPrintInfo.fifoId);
  int fd = board::Open(path, O_RDONLY);
  if (fd < 0) {
    std::printf("usrPrintfTask: Unable to open fifo\n: %s\n", std::strerror(errno));
    usrPrintInfo.taskId = 0;
    OS_SelfDeleteTask();
  }
  static char buffer[kBufferSize];
  while (!usrPrintInfo.stop) {
    std::memset(buffer, 0, sizeof buffer);
    ssize_t n = ReadRelay(fd, buffer, 4);
    if (n < 0) {
      std::printf("usrPrintfTask: Unable to read data from fifo a\n");
      break;
    }
    if (n == 0) {
      std::printf("usrPrintfTask: No data in fifo a\n");
      continue;
    }
    std::uint32_t length = halyard::GetBE32(buffer);
    if (length == kEndOfRelay) break;
    // A text longer than the buffer is printed in pieces, so nothing is
    // lost and the next record still starts at its length word.
    bool failed = false;
    while (length > 0) {
      std::size_t part = length < kTextMax ? length : kTextMax;
      std::memset(buffer + 4, 0, kBufferSize - 4);
      n = ReadRelay(fd, buffer + 4, part);
      if (n < 0) {
        std::printf("usrPrintfTask: Unable to read data from fifo b\n");
        failed = true;
        break;
      }
      if (n == 0) {
        std::printf("usrPrintfTask: No data in fifo b\n");
        break;
      }
      std::fwrite(buffer + 4, 1, static_cast<std::size_t>(n), stdout);
      length -= static_cast<std::uint32_t>(n);
    }
    std::fflush(stdout);
    if (failed) break;
  }
  int fifo = usrPrintInfo.fifoId;
  usrPrintInfo.taskId = 0;
  DestroyFIFOId(fifo);
  board::Close(fd);
  OS_SelfDeleteTask();
}

void WakeToStop(int fifo) {
  char path[32];
  std::snprintf(path, sizeof path, "/dev/rtf%d", fifo);
  int fd = board::Open(path, O_WRONLY | O_NONBLOCK);
  if (fd < 0) return;
  std::uint8_t end[4];
  halyard::PutBE32(end, kEndOfRelay);
  (void)board::Write(fd, end, sizeof end);
  board::Close(fd);
}

}  // namespace

extern "C" {

std::uint32_t SpawnPrintfUserTask(void) {
  int fifo = GetFIFOId();
  if (fifo < 0) {
    std::printf("SpawnPrintfUserTask: Creation of Fifo failed\n");
    return outOfOSResourcesError;
  }
  usrPrintInfo.fifoId = fifo;
  usrPrintInfo.stop = 0;
  usrPrintInfo.taskId = OS_SpawnTask(usrPrintfTask, "tUsrPrintfTask", 50, 8192, 0);
  if (usrPrintInfo.taskId == 0) {
    std::printf("SpawnPrintfUserTask: Creation of Task failed\n");
    DestroyFIFOId(fifo);
    return outOfOSResourcesError;
  }
  osal::WordBlock b{static_cast<std::uint32_t>(fifo)};
  if (doOsalIoctl(osal::kStartPrintRelay, &b) != 0) {
    std::printf("SpawnPrintfUserTask: ioctl failed\n");
    usrPrintInfo.stop = 1;
    // The task may already wait on the FIFO: wake it with the end record
    // and let it give the id back, so it never reads a later owner's data.
    WakeToStop(fifo);
    return generalError;
  }
  return noError;
}

void DeletePrintfUserTask(void) {
  usrPrintInfo.stop = 1;
  if (doOsalIoctl(osal::kStopPrintRelay, nullptr) != 0)
    std::printf("DeletePrintfUserTask: ioctl failed\n");
}

}  // extern "C"
