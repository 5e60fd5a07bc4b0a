#include <gtest/gtest.h>

#include <string>

#include "output.h"

namespace {

std::string Capture(unsigned threshold, unsigned level, const std::string& text) {
  outputSetVerbosity(threshold);
  testing::internal::CaptureStderr();
  outputWrite(level, "%s", text.c_str());
  return testing::internal::GetCapturedStderr();
}

}  // namespace

TEST(Output, LevelAgainstThreshold) {
  struct Case {
    unsigned threshold, level;
    bool written;
  } cases[] = {{1, 0, false}, {1, 1, true}, {0, 0, true}, {0, 1, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(!Capture(c.threshold, c.level, "m\n").empty(), c.written)
        << c.threshold << " " << c.level;
  }
}

TEST(Output, EscapedKeepsOrdinaryTextAndQuotesControls) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"firmware.bin", "firmware.bin"},
      {"a b\\c \xC3\xA9", "a b\\c \xC3\xA9"},  // backslash and UTF-8 stay
      {"x\nThu Jan  1 00:00:00 2026 10.9.9.9 CmdFilePut", "x\\x0AThu Jan  1 00:00:00 2026 10.9.9.9 CmdFilePut"},
      {"\r\t\x7F", "\\x0D\\x09\\x7F"},
      {std::string("a\0b", 3), "a\\x00b"},
  };
  for (const Case& c : cases) EXPECT_EQ(outputEscaped(c.in), c.out) << c.in;
}

#ifdef EXPECT_STAMP
TEST(Output, StampedBuildPrefixesTimeAndCuts) {
  std::string out = Capture(1, 1, "hello\n");
  ASSERT_EQ(out.front(), '[');
  EXPECT_NE(out.find("] hello\n"), std::string::npos);
  std::string longText(2000, 'a');
  out = Capture(1, 1, longText);
  size_t body = out.find("] ");
  ASSERT_NE(body, std::string::npos);
  EXPECT_EQ(out.size() - body - 2, 1023u);
}
#else
TEST(Output, PlainBuildWritesAsIs) {
  std::string longText(2000, 'a');
  EXPECT_EQ(Capture(1, 1, longText), longText);
}
#endif
