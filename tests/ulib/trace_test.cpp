// Call tracing: the exact entry and exit lines, the masks, the nesting
// limit, switches shared between processes and the timed switch-off.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "library_fixture.h"
#include "sysinit.h"
#include "trace.h"

using halyard::testing::InChild;
using halyard::testing::LibraryTest;

namespace {

// Two traced operations of the graphics module, one calling the other.
int Inner(int v, uint32_t priority) {
  QVTRACE_IN(TRACE_GRAPHICS, priority, "Inner(%d)", v);
  int r = v + 1;
  QVTRACE_OUT(TRACE_GRAPHICS, priority, "Inner", "%d", r);
  return r;
}

int Outer(int v, uint32_t priority) {
  QVTRACE_IN(TRACE_GRAPHICS, priority, "Outer(%d)", v);
  int r = Inner(v, priority) * 2;
  QVTRACE_OUT(TRACE_GRAPHICS, priority, "Outer", "%d", r);
  return r;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    out.push_back(text.substr(start, nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out;
}

// The clock and delta vary: a line matches when it has the fixed head
// "\"tMain\"[<clock>:<delta right-aligned in 8>d]:" and then exactly `rest`,
// where "{e}" in `rest` stands for an elapsed time in decimal.
bool Digits(const std::string& s, size_t* i) {
  size_t start = *i;
  while (*i < s.size() && std::isdigit(static_cast<unsigned char>(s[*i]))) ++*i;
  return *i > start;
}

bool LineMatches(const std::string& line, const std::string& rest) {
  const std::string head = "\"tMain\"[";
  if (line.compare(0, head.size(), head) != 0) return false;
  size_t i = head.size();
  if (!Digits(line, &i) || i >= line.size() || line[i++] != ':') return false;
  size_t deltaStart = i;
  while (i < line.size() && line[i] == ' ') ++i;
  if (!Digits(line, &i) || i - deltaStart < 8) return false;
  if (line.compare(i, 3, "d]:") != 0) return false;
  i += 3;
  for (size_t r = 0; r < rest.size();) {
    if (rest.compare(r, 3, "{e}") == 0) {
      if (!Digits(line, &i)) return false;
      r += 3;
    } else {
      if (i >= line.size() || line[i] != rest[r]) return false;
      ++i;
      ++r;
    }
  }
  return i == line.size();
}

struct TraceCase {
  const char* name;
  uint32_t module, priority, nesting;
  uint32_t callPriority;
  std::vector<std::string> lines;
};

class Tracing : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    Ravelin_Init();
    ASSERT_EQ(QVSys_Inited, 1);
  }
  void TearDown() override {
    qvtrace(0, 0, 0, 0);
    Ravelin_Terminate();
    LibraryTest::TearDown();
  }
};

TEST_F(Tracing, LinesForEachSwitchSetting) {
  const TraceCase cases[] = {
      {"all levels", 0x20, 0x4, 0xFFFFFFFFu, 0x4,
       {"Outer(5)", "|   Inner(5)", "|   [{e}]  Inner -->(6)", "[{e}]  Outer -->(12)"}},
      {"two levels", 0x20, 0x4, 2, 0x4,
       {"Outer(5)", "|   Inner(5)", "|   [{e}]  Inner -->(6)", "[{e}]  Outer -->(12)"}},
      {"outermost only", 0x20, 0x4, 1, 0x4, {"Outer(5)", "Outer -->(12)"}},
      {"other priority", 0x20, 0x4, 0xFFFFFFFFu, 0x2, {}},
      {"other module", 0x2, 0x4, 0xFFFFFFFFu, 0x4, {}},
      {"all off", 0, 0, 0, 0x4, {}},
  };
  for (const TraceCase& c : cases) {
    SCOPED_TRACE(c.name);
    qvtrace(c.module, c.priority, c.nesting, 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Outer(5, c.callPriority), 12);
    std::vector<std::string> got = Lines(testing::internal::GetCapturedStdout());
    ASSERT_EQ(got.size(), c.lines.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(LineMatches(got[i], c.lines[i])) << got[i];
    // Every call was counted and left again.
    EXPECT_EQ(OS_GetTaskVariables(0)->tracerTaskVar.traceNestingLevel, 0);
  }
}

TEST_F(Tracing, HeadHoldsTaskNameClockAndDelta) {
  qvtrace(0x20, 0x4, 1, 0);
  testing::internal::CaptureStdout();
  Inner(1, 0x4);
  std::vector<std::string> got = Lines(testing::internal::GetCapturedStdout());
  ASSERT_EQ(got.size(), 2u);
  unsigned clock = 0, delta = 0;
  char tail[64] = {};
  ASSERT_EQ(std::sscanf(got[1].c_str(), "\"tMain\"[%u:%8ud]:%63[^\n]", &clock, &delta, tail), 3);
  EXPECT_EQ(clock, globalTraceTime);
  EXPECT_EQ(delta, traceDelta);
  EXPECT_STREQ(tail, "Inner -->(2)");
  char head[64];
  std::snprintf(head, sizeof head, "\"tMain\"[%u:%8ud]:", clock, delta);
  EXPECT_EQ(got[1].rfind(head, 0), 0u);
}

TEST_F(Tracing, ExitLinesTakeTheOperationsArrow) {
  const struct {
    const char* arrow;
    uint32_t nesting;
    const char* exit;
  } cases[] = {
      {TRACE_ARROW, 1, "Step -->(0x00000007,noError)"},
      {TRACE_ARROW_JOINED, 1, "Step-->(0x00000007,noError)"},
      {TRACE_ARROW_NONE, 1, "Step(0x00000007,noError)"},
      {" -->", 1, "Step -->0x00000007,noError)"},
      {TRACE_ARROW_JOINED, 2, "[{e}]  Step-->(0x00000007,noError)"},
      {TRACE_ARROW_NONE, 0xFFFFFFFFu, "[{e}]  Step(0x00000007,noError)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exit);
    qvtrace(0x800, 0x4, c.nesting, 0);
    testing::internal::CaptureStdout();
    QVTRACE_IN(0x800, 0x4, "Step(%d)", 7);
    QVTRACE_OUT_ARROW(0x800, 0x4, "Step", c.arrow, "0x%08X,%s", 7u, "noError");
    std::vector<std::string> got = Lines(testing::internal::GetCapturedStdout());
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(LineMatches(got[0], "Step(7)")) << got[0];
    EXPECT_TRUE(LineMatches(got[1], c.exit)) << got[1];
  }
}

TEST_F(Tracing, DeepNestingKeepsTheDeepestIndent) {
  qvtrace(0x20, 0x1, 0xFFFFFFFFu, 0);
  testing::internal::CaptureStdout();
  for (int i = 0; i < 12; ++i) EXPECT_NE(Trace_Do_In(0x20, 0x1), 0u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(Trace_Do_Out(0x20, 0x1), static_cast<uint32_t>(12 - i));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(OS_GetTaskVariables(0)->tracerTaskVar.traceNestingLevel, 0);
}

TEST_F(Tracing, SwitchesSetInOneProcessGovernAnother) {
  int rc = InChild([] {
    halyard::testing::ResetLibraryProcessState();
    Ravelin_Init();
    qvtrace(0x800, 0x8, 1, 0);
    Ravelin_Terminate();
    return 0;
  });
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(*QVSysInitShare_struct.uModuleLevelDebug, 0x800u);
  EXPECT_EQ(Trace_Do_In(0x800, 0x8), 1u);
  EXPECT_EQ(Trace_Do_Out(0x800, 0x8), 1u);
  EXPECT_EQ(Trace_Do_In(0x20, 0x8), 0u);
}

TEST_F(Tracing, TimedSwitchOffClearsTheMasksEverywhere) {
  qvtrace(0x20, 0x4, 0xFFFFFFFFu, 1);
  EXPECT_EQ(TraceTime, 1u);
  testing::internal::CaptureStdout();
  Inner(1, 0x4);  // the first traced line starts the time
  ::usleep(1300 * 1000);
  Inner(1, 0x4);  // past the time: this one switches tracing off
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(*QVSysInitShare_struct.uModuleLevelDebug, 0u);
  EXPECT_EQ(*QVSysInitShare_struct.uPriorityLevelDebug, 0u);
  EXPECT_EQ(TraceTime, 0u);
  EXPECT_EQ(FirstTimeTrace, 1);
  int rc = InChild([] {
    halyard::testing::ResetLibraryProcessState();
    Ravelin_Init();
    int bad = *QVSysInitShare_struct.uModuleLevelDebug != 0 || *QVSysInitShare_struct.uPriorityLevelDebug != 0;
    Ravelin_Terminate();
    return bad;
  });
  EXPECT_EQ(rc, 0);
  testing::internal::CaptureStdout();
  Inner(1, 0x4);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(Tracing, StatusHelpAndDumps) {
  qvtrace(0x21, 0x3, 2, 0);
  testing::internal::CaptureStdout();
  qvtracestatus();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "qvtracestatus: module 0x21 priority 0x3 max nesting 2 time 0\n");

  testing::internal::CaptureStdout();
  qvtracehelp();
  std::string help = testing::internal::GetCapturedStdout();
  EXPECT_EQ(help.rfind("\n/*********************************************************************/\n", 0), 0u);
  EXPECT_NE(help.find("      1) DISPLAY MODULE           \t      0x1\n"), std::string::npos);
  EXPECT_NE(help.find("      7)                          \t      0x40\n"), std::string::npos);
  EXPECT_NE(help.find("     21) VIDEO_USER_PROC          \t      0x100000\n"), std::string::npos);
  EXPECT_NE(help.find("      4) PRIORITY P4              \t      0x8\n"), std::string::npos);
  EXPECT_NE(help.find("-->qvtrace <moduleLevel>,<priorityLevel>,<maxNestingLevel>,<time>\n"), std::string::npos);

  uint8_t bytes[3] = {0x01, 0xAB, 0xFF};
  testing::internal::CaptureStdout();
  QVT_DUMP_BUFFER("PAT", bytes, 3);  // dumps off
  QVTDumpBuffer = 1;
  QVT_DUMP_BUFFER("PAT", bytes, 3);
  QVT_DUMP_BUFFER("PMT", bytes, 0);
  QVTDumpBuffer = 0;
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nBUFFER DUMP FROM PAT BUFSIZE = 3 STARTS\n0001,00AB,00FF,\nENDS\n"
            "\nBUFFER DUMP FROM PMT BUFSIZE = 0 STARTS\n\nENDS\n");
}

}  // namespace
