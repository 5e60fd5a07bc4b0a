// A loaded board with a brought-up library in a scratch root, for the
// benchmarks that need device memory or the region pools. Made on first
// use, removed at exit.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "halyard/board/board.h"
#include "sysinit.h"

namespace halyard::bench {

class ScratchBoard {
 public:
  static ScratchBoard& Get() {
    static ScratchBoard b;
    return b;
  }
  const std::string& root() const { return root_; }

 private:
  ScratchBoard() {
    // Device memory is a file of the board: in RAM, as on the appliance,
    // where the machine has a memory file system, so that pixels written
    // to it are not also written back to a disk.
    std::string tmpl = std::filesystem::is_directory("/dev/shm") ? "/dev/shm/halyard-bench-XXXXXX"
                                                                  : "/tmp/halyard-bench-XXXXXX";
    root_ = mkdtemp(tmpl.data());
    setenv("HALYARD_ROOT", root_.c_str(), 1);
    setenv("HALYARD_NO_RT", "1", 1);
    halyard::board::Load();
    Ravelin_Init();
  }
  ~ScratchBoard() {
    Ravelin_Terminate();
    halyard::board::Unload();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  std::string root_;
};

}  // namespace halyard::bench
