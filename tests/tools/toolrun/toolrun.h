// Running a tool as a real process in a scratch root, for the tool tests.
#pragma once

#include <string>
#include <vector>

namespace halyard::test {

// A fresh directory that stands for "/"; removed with everything in it.
class ScratchRoot {
 public:
  ScratchRoot();
  ~ScratchRoot();
  ScratchRoot(const ScratchRoot&) = delete;
  ScratchRoot& operator=(const ScratchRoot&) = delete;

  const std::string& path() const { return path_; }
  // The host path of a fixed absolute path under this root.
  std::string Path(const std::string& fixed) const { return path_ + fixed; }

 private:
  std::string path_;
};

struct RunResult {
  int status = -1;  // exit status, or -signal, or -1000 after the time limit
  std::string out;
  std::string err;
};

// Runs HALYARD_BIN_DIR/program with args, HALYARD_ROOT=root, `input` on its
// standard input; killed after timeout_s seconds.
RunResult RunTool(const std::string& program, const std::vector<std::string>& args,
                  const std::string& root, const std::string& input = "", int timeout_s = 30);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

}  // namespace halyard::test
