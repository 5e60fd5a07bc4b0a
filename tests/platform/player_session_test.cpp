// What scripts/run-player decides about its session, run as the script runs
// it (scripts/player-session.sh in bash) on a scratch root: a board that was
// loaded before the session outlives it, one the session loaded goes, and a
// run time that is no number of seconds is refused before anything starts.
#include <fcntl.h>

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "halyard/board/board.h"
#include "halyard/testing/board_fixture.h"
#include "child_process.h"
#include "shell_command.h"
#include "toolrun.h"

namespace {

namespace board = halyard::board;
using halyard::test::ReadFile;
using halyard::testing::Child;
using halyard::testing::RunShell;
using halyard::testing::ScratchRoot;

// Runs `script` in bash after sourcing the session functions, in the
// current environment; its exit status and merged output.
int Session(const std::string& script, std::string* out) {
  return RunShell("bash -c '. " HALYARD_SOURCE_DIR "/scripts/player-session.sh; " + script + "' 2>&1", out);
}

const std::string kQvboard = HALYARD_BIN_DIR "/qvboard";

// A second run-player while the first one's player plays: its session
// finds the board loaded and leaves it loaded under that player.
TEST(PlayerSession, BoardLoadedBeforeStaysLoaded) {
  ScratchRoot root;
  ASSERT_EQ(board::Load(), 0);
  Child player([] { board::Close(board::Open("/dev/QVGFX", O_RDWR)); });
  ASSERT_TRUE(player.ready());
  std::string out;
  EXPECT_EQ(Session("board_up " + kQvboard + " && board_down " + kQvboard, &out), 0) << out;
  EXPECT_EQ(out, "");
  EXPECT_TRUE(board::IsLoaded()) << "the session unloaded the board under the first player";
  player.End();
  ASSERT_EQ(board::Unload(), 0);
}

// A session on a root without a board loads it and unloads it at its end.
TEST(PlayerSession, BoardLoadedByTheSessionGoesWithIt) {
  ScratchRoot root;
  std::string out;
  ASSERT_EQ(Session("board_up " + kQvboard + " && " + kQvboard + " status >/dev/null && board_down " + kQvboard,
                    &out),
            0)
      << out;
  EXPECT_EQ(out, "board loaded in " + std::filesystem::canonical(root.path()).string() + "/dev\n");
  EXPECT_FALSE(board::IsLoaded());
}

// A board that cannot be loaded stops the session with qvboard's reason.
TEST(PlayerSession, FailedLoadStopsTheSession) {
  ScratchRoot root;
  const std::string missing = std::filesystem::canonical(root.path()).string() + "/missing";
  ::setenv("HALYARD_ROOT", missing.c_str(), 1);
  std::string out;
  EXPECT_EQ(Session("board_up " + kQvboard + " || exit 7; echo went on", &out), 7) << out;
  EXPECT_NE(out.find("qvboard: load: " + missing + "/dev: No such file or directory"), std::string::npos) << out;
}

struct RunTime {
  const char* value;
  bool accepted;
};

class RunSeconds : public ::testing::TestWithParam<RunTime> {};

TEST_P(RunSeconds, OnlyAPositiveNumberOfSeconds) {
  const RunTime& t = GetParam();
  std::string out;
  const int rc = Session(std::string("check_run_seconds \"") + t.value + "\"", &out);
  if (t.accepted) {
    EXPECT_EQ(rc, 0) << out;
    EXPECT_EQ(out, "");
  } else {
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(out, std::string("run-player: HALYARD_RUN_SECONDS must be a positive number of seconds, not '") +
                       t.value + "'\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Values, RunSeconds,
                         ::testing::Values(RunTime{"", true}, RunTime{"10", true}, RunTime{"0.5", true},
                                           RunTime{"120", true}, RunTime{"abc", false}, RunTime{"0", false},
                                           RunTime{"0.0", false}, RunTime{"-5", false}, RunTime{"10s", false},
                                           RunTime{"1e3", false}, RunTime{" 5", false}, RunTime{"5.", false}),
                         [](const auto& info) {
                           std::string n = std::to_string(info.index) + "_";
                           for (const char* c = info.param.value; *c != '\0'; ++c)
                             n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return n + (info.param.accepted ? "_accepted" : "_refused");
                         });

// The script itself refuses a bad run time at once, before it builds or
// loads anything.
TEST(PlayerSession, RunPlayerRefusesABadRunTimeFirst) {
  ScratchRoot root;
  // Into a file: a player that it started by mistake would keep a pipe
  // open; the root's end stops it.
  const std::string log = root.Host("/run-player.out");
  std::string out;
  EXPECT_EQ(RunShell("HALYARD_RUN_SECONDS=abc timeout -k 5 60 " HALYARD_SOURCE_DIR "/scripts/run-player >" + log + " 2>&1",
                     &out),
            2);
  out = ReadFile(log);
  EXPECT_EQ(out, "run-player: HALYARD_RUN_SECONDS must be a positive number of seconds, not 'abc'\n");
  EXPECT_FALSE(board::IsLoaded());
}

}  // namespace
