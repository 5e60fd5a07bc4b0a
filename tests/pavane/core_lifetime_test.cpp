// halyardd on one board over and over: a player killed with -9 leaves
// nothing behind that the next one would miss or trip over, and a second
// player on a board whose player runs is refused while the first plays on.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <string>

#include "core_board.h"

using core_testing::BoardFigures;
using core_testing::Figures;
using core_testing::Player;

namespace {

class PlayerLifetime : public core_testing::DiskPlayerTest {};

// Eight players killed while they play, one after the other on one board:
// each start plays, and after a stop in order the board is back at the
// figures it had before the first.
TEST_F(PlayerLifetime, KilledPlayersLeaveTheBoardAsItWas) {
  const Figures idle = BoardFigures();
  for (int i = 1; i <= 8; ++i) {
    SCOPED_TRACE("start " + std::to_string(i));
    Player p(Log(i));
    StartPlaying(p);
    p.Signal(SIGKILL);
    const int status = p.Wait(30);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
  }
  Player last(Log(9));
  StartPlaying(last);
  StopInOrder(last);
  EXPECT_EQ(BoardFigures(), idle);
}

// A second player on a board whose player runs is refused at once, with a
// clear message and a failed status; the first plays on.
TEST_F(PlayerLifetime, SecondPlayerIsRefused) {
  Player first(Log(0));  // killed at the end
  StartPlaying(first);
  Player second(Log(1));
  ASSERT_TRUE(second.Start());
  const int status = second.Wait(30);
  ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << second.Output();
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(second.Output(), "halyardd: another player is already running on this board\n");
  EXPECT_TRUE(first.Running());
  EXPECT_TRUE(core_testing::PlaysTheStream());
}

}  // namespace
