// Real-time FIFO ids from the transport driver's pool.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "halyard/board/transport_fifo.h"
#include "os_kernel.h"
#include "transport_gateway.h"

namespace tp = halyard::board::transport;

extern "C" {

// Takes an id out of the pool, so each one obtained should go back through OS_ReleaseFIFO. A
// failed request gives -1.
int OS_GetFIFO(void) {
  tp::GetFifoBlock b{0};
  if (do_transport_ioctl(tp::kGetFifo, &b) < 0) {
    std::printf("OS_GetFIFO: ioctl failed : %s\n", std::strerror(errno));
    return -1;
  }
  return b.id;
}

// The return value is the driver's result word, or generalError if the request itself failed.
std::uint32_t OS_ReleaseFIFO(int fifo) {
  tp::ReleaseFifoBlock b{fifo, 0};
  if (do_transport_ioctl(tp::kReleaseFifo, &b) < 0) {
    std::printf("OS_ReleaseFIFO: ioctl failed : %s\n", std::strerror(errno));
    return generalError;
  }
  return b.result;
}

// Any negative id counts as a failure and becomes -1, even one delivered by a successful request.
// A failed request prints two messages, one in OS_GetFIFO and one here.
int GetFIFOId(void) {
  int fifo = OS_GetFIFO();
  if (fifo < 0) {
    std::printf("Creation of fifo failed: %s\n", std::strerror(errno));
    return -1;
  }
  return fifo;
}

// The counterpart of GetFIFOId; the result of the release is passed on unchanged.
std::uint32_t DestroyFIFOId(int fifo) { return OS_ReleaseFIFO(fifo); }

}  // extern "C"
