/*
 * Keeps the process's one descriptor of the transport node: each request passes through
 * TransportInitialize, which opens the node if needed, and TransportTerminate closes it and
 * restores -1, so that a later request opens it afresh.
 */
#include "transport_gateway.h"

#include <fcntl.h>

#include "halyard/board/board.h"
#include "node_gateway.h"

extern "C" {

int TransportDeviceHandle = -1;

int TransportInitialize(void) {
  if (TransportDeviceHandle >= 0) return 0;
  TransportDeviceHandle = halyard::board::Open("/dev/QVTransport", O_RDWR);
  return TransportDeviceHandle >= 0 ? 0 : -1;
}

int do_transport_ioctl(std::uint32_t request, void* block) {
  if (TransportInitialize() != 0) return -1;
  return halyard::ulib::RequestOnNode(TransportDeviceHandle, "/dev/QVTransport", O_RDWR, request, block);
}

void TransportTerminate(void) {
  if (TransportDeviceHandle >= 0) halyard::board::Close(TransportDeviceHandle);
  TransportDeviceHandle = -1;
}

}  // extern "C"
