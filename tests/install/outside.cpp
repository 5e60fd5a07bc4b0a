// A program from outside the source tree: built against an installed
// libqvapi, it brings the library up on the loaded board, prints the
// library's version and takes it down again.
#include <cstdio>

#include "sysinit.h"

int main() {
  Ravelin_Init();
  if (!QVSys_Inited) {
    std::fprintf(stderr, "outside: bring-up failed\n");
    return 1;
  }
  std::printf("libqvapi %s\n", QVSysVersion());
  Ravelin_Terminate();
  return 0;
}
