// Test support: a scratch HALYARD_ROOT and a freshly loaded simulated board.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace halyard::testing {

// A directory made by mkdtemp, set as HALYARD_ROOT while the object lives
// and removed (with everything in it) afterwards: what still runs on its
// board is killed and the board unloaded first. Made in a process that did
// not make the current root (a forked child, a death test's run), it is
// made inside that root, so that it goes with it however this process ends.
class ScratchRoot {
 public:
  ScratchRoot();
  ~ScratchRoot();
  ScratchRoot(const ScratchRoot&) = delete;
  ScratchRoot& operator=(const ScratchRoot&) = delete;
  const std::string& path() const { return path_; }
  // path() + p, for a fixed path p such as "/udma/streams".
  std::string Host(const std::string& p) const { return path_ + p; }

 private:
  std::string path_;
  std::string old_root_;
  bool had_old_root_ = false;
};

// Each test runs in its own scratch root with a board loaded; the board is
// unloaded and the root removed after the test.
class BoardTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  const ScratchRoot& root() const { return *root_; }

 private:
  std::unique_ptr<ScratchRoot> root_;
};

// Runs a program of the build (bin/<name>) with `args` in the current
// environment; returns its exit status (-1 when it did not exit normally)
// and its standard output and error (merged) in *output.
int RunProgram(const std::string& name, const std::string& args, std::string* output);

// Runs `body` in a forked child that exits with body's result; waits at
// most timeout_s seconds (then kills it). Returns the child's exit status,
// or -1 when it crashed or timed out.
int RunInChild(const std::function<int()>& body, int timeout_s = 20);

// Milliseconds of CLOCK_MONOTONIC.
long long NowMs();

}  // namespace halyard::testing
