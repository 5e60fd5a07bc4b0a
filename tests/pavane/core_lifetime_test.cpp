// halyardd on one board over and over: a player killed with -9 leaves
// nothing behind that the next one would miss or trip over, and a second
// player on a board whose player runs is refused while the first plays on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>

#include "core_fonts.h"
#include "core_player.h"
#include "halyard/board/audio.h"
#include "halyard/board/board.h"
#include "halyard/board/driver.h"
#include "halyard/board/gfx.h"
#include "halyard/board/gfx_blitter.h"
#include "halyard/board/transport_fifo.h"
#include "halyard/board/video.h"
#include "halyard/board/video_ops.h"
#include "library_fixture.h"
#include "sysinit.h"
#include "video_context.h"

using core_testing::Player;
using halyard::testing::LibraryTest;

namespace {

namespace board = halyard::board;

// What the board hands out, as `qvboard status` counts it.
struct Figures {
  int fifos, deviceBlocks, contexts, streams, listEntries;
  auto tie() const { return std::tie(fifos, deviceBlocks, contexts, streams, listEntries); }
  bool operator==(const Figures& o) const { return tie() == o.tie(); }
};

std::ostream& operator<<(std::ostream& os, const Figures& f) {
  return os << "fifos " << f.fifos << ", device blocks " << f.deviceBlocks << ", contexts " << f.contexts
            << ", audio streams " << f.streams << ", display list entries " << f.listEntries;
}

Figures Now() {
  board::ReapDeadHolders();
  board::audio::CountsBlock streams{};
  int fd = board::Open(board::audio::kNode, O_RDWR);
  board::Request(fd, board::audio::kOpenStreams, &streams);
  board::Close(fd);
  return Figures{board::transport::FifosInUse(), board::gfx::DeviceBlocksInUse(), board::video::ContextCount(),
                 static_cast<int>(streams.count[0]),
                 static_cast<int>(board::gfx::DisplayList(0).size() + board::gfx::DisplayList(1).size())};
}

class PlayerLifetime : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    core_testing::WritePlayerFonts(root());
    core_testing::WriteColourBars(root());
    std::filesystem::create_directories(root().Host("/udma/settings"));
    std::filesystem::create_directories(root().Host("/udma/streams"));
    // The player starts on the disk input and plays the stream found there,
    // two minutes of it (the player streams a file once).
    std::ifstream in(std::string(HALYARD_TEST_DATA) + "/transport/mpeg2_mp2_480i.ts", std::ios::binary);
    const std::string once((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream out(root().Host("/udma/streams/mpeg2_mp2_480i.trp"), std::ios::binary);
    for (int i = 0; i < 60; ++i) out << once;
    const unsigned char input[] = {0x88, 0x20, 0x88, 0x66, 0, 0, 0, 4, 0, 0, 0, 5};
    std::ofstream(root().Host("/udma/settings/RVPInput.set"), std::ios::binary)
        .write(reinterpret_cast<const char*>(input), sizeof input);
    Ravelin_Init();
    ASSERT_EQ(QVSys_Inited, 1);
  }
  void TearDown() override {
    Ravelin_Terminate();
    LibraryTest::TearDown();
  }
  std::string Log(int n) const { return root().Host("/halyardd" + std::to_string(n) + ".log"); }
  // A context decodes the stream's video (PID 0x101): the player plays it.
  static bool Playing() {
    for (QVVideoContext c = GetFirstQVVideoContext(displayUnit_all); c != 0; c = GetNextQVVideoContext(2, c)) {
      board::video::ContextImage image{};
      if (board::video::ReadContextImage(c, &image) == 0 && image.videoPid == 0x101) return true;
    }
    return false;
  }
  // Starts a player and waits until it plays (the first start answers the
  // monitor set-up).
  static void StartPlaying(Player& p) {
    ASSERT_TRUE(p.Start());
    ASSERT_TRUE(p.CompleteMonitorSetup(90)) << p.Output();
    ASSERT_TRUE(p.WaitStarted(60)) << p.Output();
    ASSERT_TRUE(core_testing::WaitUntil(Playing, 30)) << p.Output();
  }
  static void StopInOrder(Player& p) {
    p.Signal(SIGINT);
    const int status = p.Wait(60);
    ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << p.Output();
    EXPECT_EQ(WEXITSTATUS(status), 0) << p.Output();
  }
};

// Eight players killed while they play, one after the other on one board:
// each start plays, and after a stop in order the board is back at the
// figures it had before the first.
TEST_F(PlayerLifetime, KilledPlayersLeaveTheBoardAsItWas) {
  const Figures idle = Now();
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
  EXPECT_EQ(Now(), idle);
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
  EXPECT_TRUE(Playing());
}

}  // namespace
