// streamprobe as a user runs it: the tables of a stream file on its output,
// every failure on its error stream with a failure status.
#include <gtest/gtest.h>

#include <filesystem>

#include "halyard/testing/board_fixture.h"
#include "toolrun.h"

namespace {

using halyard::test::RunTool;

// Uses a bare scratch root, so no driver is present. The stream file does not exist either, yet
// the message is about the board, which shows that the board is checked first.
TEST(StreamProbeWithoutBoard, SaysTheBoardIsNotLoaded) {
  halyard::testing::ScratchRoot root;
  halyard::test::RunResult r = RunTool("streamprobe", {"/udma/streams/a.ts"}, root.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.find("ASSERT"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "streamprobe: the board is not loaded (no driver answers at /dev/QVGFX)\n");
}

class StreamProbe : public halyard::testing::BoardTest {};

TEST_F(StreamProbe, PrintsTheTablesAndReportsAMissingFile) {
  // Host() turns the path the tool will see into the real one under the scratch root. The tool
  // itself gets the short form, /udma/streams/clip.ts.
  std::filesystem::create_directories(root().Host("/udma/streams"));
  std::filesystem::copy_file(std::string(HALYARD_TEST_DATA) + "/transport/mpeg2_mp2_480i.ts",
                             root().Host("/udma/streams/clip.ts"));
  halyard::test::RunResult r = RunTool("streamprobe", {"/udma/streams/clip.ts"}, root().path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Program Association Table (PAT) PID 0\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");

  // The missing file comes first to show that it does not stop the run: both headings are printed,
  // while the status still reports the failure.
  r = RunTool("streamprobe", {"/udma/streams/missing.ts", "/udma/streams/clip.ts"}, root().path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.rfind("== /udma/streams/missing.ts\n== /udma/streams/clip.ts\n", 0), 0u) << r.out;
  EXPECT_EQ(r.err, "streamprobe: cannot open /udma/streams/missing.ts: No such file or directory\n");
}

}  // namespace
