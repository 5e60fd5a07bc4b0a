// showversion: prints the build's version as one line.
#include <cstdio>

#include "halyard/version.h"

int main() {
  // Scripts read the line; the exit status is the number of characters written.
  return std::printf("%d.%d.%d-%d\n", HALYARD_VERSION_MAJOR, HALYARD_VERSION_MINOR,
                     HALYARD_VERSION_REVISION, HALYARD_VERSION_BUILD);
}
