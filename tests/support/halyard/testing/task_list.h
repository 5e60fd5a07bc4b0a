// The size of this process's task list, as the library lists it.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "os_kernel.h"

namespace halyard::testing {

inline int TaskListSize() {
  std::fflush(stdout);
  ::testing::internal::CaptureStdout();
  OS_ListTasks();
  std::fflush(stdout);
  const std::string list = ::testing::internal::GetCapturedStdout();
  int n = 0;
  for (std::size_t at = list.find("Taskname = "); at != std::string::npos; at = list.find("Taskname = ", at + 1))
    ++n;
  return n;
}

}  // namespace halyard::testing
