// A shell command line for the tests that run programs the way a user's
// shell does (in another directory, through a script).
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace halyard::testing {

// Runs `command` with sh; its exit status (-1 when it did not exit) and what
// it wrote on standard output (add 2>&1 for the errors).
inline int RunShell(const std::string& command, std::string* out) {
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return -1;
  out->clear();
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out->append(buf, n);
  const int status = ::pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace halyard::testing
