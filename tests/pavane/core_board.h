// Test support for players run on the test's board: what the board hands
// out to them (as `qvboard status` counts it), whether one plays the test
// stream, and a fixture whose root makes a player start on the disk input
// with that stream.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <tuple>

#include "core_fonts.h"
#include "core_player.h"
#include "library_fixture.h"
#include "sysinit.h"

#include "halyard/board/audio.h"
#include "halyard/board/board.h"
#include "halyard/board/driver.h"
#include "halyard/board/gfx.h"
#include "halyard/board/gfx_blitter.h"
#include "halyard/board/transport_fifo.h"
#include "halyard/board/video.h"
#include "halyard/board/video_ops.h"
#include "video_context.h"

namespace core_testing {

struct Figures {
  int fifos, deviceBlocks, contexts, streams, listEntries;
  auto tie() const { return std::tie(fifos, deviceBlocks, contexts, streams, listEntries); }
  bool operator==(const Figures& o) const { return tie() == o.tie(); }
};

inline std::ostream& operator<<(std::ostream& os, const Figures& f) {
  return os << "fifos " << f.fifos << ", device blocks " << f.deviceBlocks << ", contexts " << f.contexts
            << ", audio streams " << f.streams << ", display list entries " << f.listEntries;
}

// The figures now, once the board has taken back what dead processes held.
inline Figures BoardFigures() {
  namespace board = halyard::board;
  board::ReapDeadHolders();
  board::audio::CountsBlock streams{};
  int fd = board::Open(board::audio::kNode, O_RDWR);
  board::Request(fd, board::audio::kOpenStreams, &streams);
  board::Close(fd);
  return Figures{board::transport::FifosInUse(), board::gfx::DeviceBlocksInUse(), board::video::ContextCount(),
                 static_cast<int>(streams.count[0]),
                 static_cast<int>(board::gfx::DisplayList(0).size() + board::gfx::DisplayList(1).size())};
}

// A context decodes the test stream's video (PID 0x101).
inline bool PlaysTheStream() {
  for (QVVideoContext c = GetFirstQVVideoContext(displayUnit_all); c != 0; c = GetNextQVVideoContext(2, c)) {
    halyard::board::video::ContextImage image{};
    if (halyard::board::video::ReadContextImage(c, &image) == 0 && image.videoPid == 0x101) return true;
  }
  return false;
}

class DiskPlayerTest : public halyard::testing::LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    WritePlayerFonts(root());
    WriteColourBars(root());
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
  // Starts a player and waits until it plays (a first start answers the
  // monitor set-up).
  static void StartPlaying(Player& p) {
    ASSERT_TRUE(p.Start());
    ASSERT_TRUE(p.CompleteMonitorSetup(90)) << p.Output();
    ASSERT_TRUE(p.WaitStarted(60)) << p.Output();
    ASSERT_TRUE(WaitUntil(PlaysTheStream, 30)) << p.Output();
  }
  static void StopInOrder(Player& p) {
    p.Signal(SIGINT);
    const int status = p.Wait(60);
    ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << p.Output();
    EXPECT_EQ(WEXITSTATUS(status), 0) << p.Output();
  }
};

}  // namespace core_testing
