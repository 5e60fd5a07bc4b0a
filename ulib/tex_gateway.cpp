// The texture engine's own descriptor of the graphics node, kept with the
// other gateways so that the library's tear-down closes it with them.
#include <cstdio>
#include <cstring>

#include "node_gateway.h"

extern "C" {
int GfxFd = -1;
}

namespace halyard::ulib {

int TexRequest(std::uint32_t request, void* record) {
  if (GfxFd < 0) {
    GfxFd = board::Open("/dev/QVGFX", O_RDWR);
    if (GfxFd < 0) {
      int err = errno;
      std::printf("GFX open\n: %s\n", std::strerror(err));
      errno = err;
      return -1;
    }
  }
  return RequestOnNode(GfxFd, "/dev/QVGFX", O_RDWR, request, record) < 0 ? -1 : 0;
}

void CloseTexGateway() { CloseNode(GfxFd); }

}  // namespace halyard::ulib
