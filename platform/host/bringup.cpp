// What a program says when the graphics driver will not come up.
#include "halyard/bringup.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace halyard {

void SayWhyBringUpFailed(const char* program, int error) {
  if (error == ENOENT)
    std::fprintf(stderr, "%s: the board is not loaded (no driver answers at /dev/QVGFX)\n", program);
  else
    std::fprintf(stderr, "%s: the graphics driver cannot be brought up: %s\n", program, std::strerror(error));
}

}  // namespace halyard
