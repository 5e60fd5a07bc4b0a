// The descriptors of driver nodes that the library's gateways keep.
#pragma once

#include <fcntl.h>

#include <cerrno>
#include <cstdint>

#include "halyard/board/board.h"

namespace halyard::ulib {

// Issues `request` on a gateway's kept descriptor `fd` of `node`. A
// descriptor whose driver went away under it (ENODEV: the board was
// unloaded, and maybe loaded again) is opened again once, as a device that
// was plugged back in, so that a process outlives a reload of the drivers.
template <typename Fd>
int RequestOnNode(Fd& fd, const char* node, int flags, unsigned long request, void* block) {
  const int kept = fd;
  int r = board::Request(kept, request, block);
  if (r >= 0 || errno != ENODEV) return r;
  int again = board::Open(node, flags);
  if (again < 0) {
    errno = ENODEV;
    return -1;
  }
  fd = again;
  board::Close(kept);
  return board::Request(again, request, block);
}

// Closes a kept descriptor; the gateway's next request opens the node again.
template <typename Fd>
void CloseNode(Fd& fd) {
  const int kept = fd;
  fd = -1;
  if (kept >= 0) board::Close(kept);
}

// The gateways without a closing operation of their own.
void CloseIrGateway();
void CloseGpioGateway();
void CloseSpiGateway();
void CloseTexGateway();

// A request of the texture engine on its own descriptor of "/dev/QVGFX"
// (GfxFd), opened at the first: 0, or -1 (errno kept) when the node could
// not be opened ("GFX open" printed) or the request failed.
int TexRequest(std::uint32_t request, void* record);

}  // namespace halyard::ulib
