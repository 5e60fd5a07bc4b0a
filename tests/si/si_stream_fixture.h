// A loaded board with a started transport unit, playing streams built in
// the test through the disk streamer: the fixture of the tests that take
// service information through the PSI monitors.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

#include "halyard/board/transport.h"
#include "halyard/testing/board_fixture.h"
#include "os_kernel.h"
#include "pes_library.h"
#include "transport_library.h"
#include "ts_builder.h"

namespace sitest {

class SiStreamTest : public halyard::testing::BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    std::filesystem::create_directories(root().Host("/udma/streams"));
    tsd_ = Demux_getTSD(halyard::board::transport::TU_TSD2);
    ASSERT_NE(tsd_, 0u);
    Demux_tsdStart(tsd_, 0x8000);
  }
  void TearDown() override {
    EXPECT_EQ(halyard::board::transport::ActivePsiMonitors(), 0);
    EXPECT_EQ(halyard::board::transport::OutstandingSectionBlocks(), 0);
    BoardTest::TearDown();
  }
  // Plays the packets once and waits until the streamer is idle.
  void Play(const tsb::Bytes& packets) {
    std::ofstream(root().Host("/udma/streams/si.ts"), std::ios::binary)
        .write(reinterpret_cast<const char*>(packets.data()), static_cast<std::streamsize>(packets.size()));
    ASSERT_EQ(StreamTransportFromDisk("/udma/streams/si.ts", 0), noError);
    ASSERT_TRUE(halyard::board::transport::WaitStreamerIdle(5000));
  }
  // Waits (at most 5 s) until `n` monitors run.
  static bool WaitMonitors(int n) {
    for (int i = 0; i < 500; ++i) {
      if (halyard::board::transport::ActivePsiMonitors() >= n) return true;
      OS_Delay(1);
    }
    return false;
  }
  // Runs a getter in another thread, plays `stream` once its monitor runs.
  ErrCode GetWhilePlaying(const std::function<ErrCode()>& getter, const tsb::Bytes& stream) {
    auto result = std::async(std::launch::async, getter);
    EXPECT_TRUE(WaitMonitors(1));
    Play(stream);
    return result.get();
  }
  TSD_HANDLE tsd_ = 0;
};

}  // namespace sitest
