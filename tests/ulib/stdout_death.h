// The library's assertion prints on standard output; death tests read the
// child's standard error, so the child sends both there.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#define EXPECT_LIB_DEATH(statement, regex) \
  EXPECT_DEATH(                            \
      {                                    \
        ::dup2(2, 1);                      \
        statement;                         \
      },                                   \
      regex)
