// A check inside a scenario that runs in a child process: gtest's
// expectations do not reach the parent from there, so a failed check names
// itself on standard error and the scenario returns 1 (its exit status).
#pragma once

#include <cstdio>

#define CHILD_CHECK(cond)                                                           \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      return 1;                                                                     \
    }                                                                               \
  } while (0)
