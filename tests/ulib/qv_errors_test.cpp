#include "qv_errors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

struct Named {
  std::uint32_t value;
  const char* name;
};
#define QV_TEST_ENTRY(name, value) {value, #name},
const Named kAll[] = {QV_ERROR_CODES(QV_TEST_ENTRY)};
#undef QV_TEST_ENTRY

TEST(ErrorString, EveryEnumeratorIsItsOwnName) {
  ASSERT_EQ(std::size(kAll), 102u);
  std::set<std::uint32_t> values;
  for (const Named& n : kAll) {
    EXPECT_STREQ(ErrorString(n.value), n.name) << n.value;
    values.insert(n.value);
  }
  EXPECT_EQ(values.size(), 102u) << "values are distinct";
  EXPECT_STREQ(ErrorString(3702), "outOfQVPhysMemoryError");
  EXPECT_STREQ(ErrorString(7201), "sockProxyMiscError");
}

TEST(ErrorString, GapsAreUnknown) {
  for (std::uint32_t v : {1u, 1699u, 1716u, 3529u, 3532u, 3699u, 3732u, 6999u, 7001u, 7013u,
                          7068u, 7202u, 0xFFFFFFFFu})
    EXPECT_STREQ(ErrorString(v), "Unknown error") << v;
}

TEST(PropagateError, KeepsFirstErrorElseFirstWarning) {
  struct Step {
    std::uint32_t code;
    int returns;
    std::uint32_t cell_after;
  } steps[] = {{0, 0, 0}, {1704, 0, 1704}, {1701, 0, 1704}, {3711, 1, 3711}};
  std::uint32_t cell = 0;
  for (const Step& s : steps) {
    EXPECT_EQ(PropagateError(s.code, &cell), s.returns) << s.code;
    EXPECT_EQ(cell, s.cell_after) << s.code;
  }
  cell = 0;
  EXPECT_EQ(PropagateError(3530, &cell), 0) << "an AAC warning is a warning";
  EXPECT_EQ(cell, 3530u);
  EXPECT_EQ(PropagateError(7010, &cell), 1) << "audio decoder errors are errors";
  EXPECT_FALSE(QVSucceeded(7010));
  EXPECT_TRUE(QVSucceeded(3531));
}

TEST(LogPrint, PrintsPlainly) {
  testing::internal::CaptureStdout();
  int n = LogPrint("Format Warning: %s %d\n", "x", 7);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Format Warning: x 7\n");
  EXPECT_EQ(n, 20);
}

TEST(AssertPrintDeathTest, PrintsFileLineMessageAndAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        std::setvbuf(stdout, nullptr, _IONBF, 0);
        dup2(2, 1);
        AssertPrint("Linux/ulib/graphics_library", 61, "Could not create sema4\n");
      },
      "ASSERT Failure at Linux/ulib/graphics_library line 61: Could not create sema4\n\n");
}

}  // namespace
