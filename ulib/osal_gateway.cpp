// The request gateway to the OS driver.
#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "halyard/board/board.h"
#include "node_gateway.h"
#include "os_kernel.h"

namespace {
int OsalFd = -1;  // opened on first use, kept for the process
}

extern "C" int doOsalIoctl(std::uint32_t request, void* block) {
  if (OsalFd < 0) {
    OsalFd = halyard::board::Open("/dev/QVOsal", O_RDWR);
    if (OsalFd < 0) {
      int err = errno;
      std::printf("OSAL open : %s\n", std::strerror(err));
      errno = err;
      return -1;
    }
  }
  return halyard::ulib::RequestOnNode(OsalFd, "/dev/QVOsal", O_RDWR, request, block) < 0 ? -1 : 0;
}

extern "C" int OsalTerminate(void) {
  if (OsalFd >= 0) halyard::board::Close(OsalFd);
  OsalFd = -1;
  return -1;
}
