// Prints the root and a System V key as a program started in this
// environment sees them: "root=ROOT key=KEY". With an argument it changes
// to that directory first, as a daemon changes to "/". The key is the one
// of the region pools' segment.
#include <unistd.h>

#include <cstdio>

#include "halyard/hostroot.h"

int main(int argc, char** argv) {
  if (argc > 1 && ::chdir(argv[1]) != 0) {
    std::perror(argv[1]);
    return 2;
  }
  std::printf("root=%s key=%d\n", halyard::HostRoot().c_str(), static_cast<int>(halyard::HostIpcKey(0x2222)));
  return 0;
}
