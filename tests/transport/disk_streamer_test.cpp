#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

#include "halyard/testing/wait_until.h"
#include "halyard/ts/disk_streamer.h"
#include "halyard/ts/pcr_pacer.h"
#include "halyard/ts/ts_packet.h"
#include "ts_builder.h"

namespace {

using namespace halyard::ts;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using halyard::testing::WaitUntil;

TEST(PcrPacer, MapsPcrToWallClock) {
  PcrPacer pacer;
  auto t0 = Clock::now();
  const std::uint64_t second = 27000000;
  std::uint64_t start = kPcrWrap - second / 2;  // wraps half a second in
  EXPECT_EQ(pacer.Due(start, t0), t0);
  EXPECT_EQ(pacer.Due(start + second / 2, t0), t0 + 500ms);
  EXPECT_EQ(pacer.Due((start + second) % kPcrWrap, t0), t0 + 1s);
  // Backwards: a new anchor.
  auto t1 = t0 + 10ms;
  EXPECT_EQ(pacer.Due(start, t1), t1);
  // Ten seconds ahead: a new anchor, not a ten-second stall.
  auto t2 = t1 + 10ms;
  EXPECT_EQ(pacer.Due(start + 10 * second, t2), t2);
  // Fallen two seconds behind: a new anchor, not a burst.
  auto t3 = t2 + 5s;
  EXPECT_EQ(pacer.Due(start + 10 * second + 3 * second, t3), t3);
}

// A stream of `seconds` seconds: a PCR packet every 100 ms and a PAT between.
std::string WriteStream(const std::string& dir, double seconds, const tsb::Bytes& prefix = {}) {
  tsb::Bytes out = prefix;
  std::uint8_t patCc = 0;
  std::uint8_t pcrCc = 0;
  int steps = static_cast<int>(seconds * 10);
  for (int i = 0; i <= steps; ++i) {
    tsb::Bytes pcr = tsb::PcrPacket(0x21, pcrCc++, 1000 + static_cast<std::uint64_t>(i) * 2700000);
    tsb::Bytes pat = tsb::Packetize(0, &patCc, {tsb::PatSection(1, 0, 0, 0, {{1, 0x20}})});
    out.insert(out.end(), pcr.begin(), pcr.end());
    out.insert(out.end(), pat.begin(), pat.end());
  }
  std::string path = dir + "/stream.ts";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.data()),
                                              static_cast<std::streamsize>(out.size()));
  return path;
}

// Twenty PATs and no PCR: nothing to pace by.
std::string WritePatsOnly(const std::string& dir) {
  tsb::Bytes pats;
  std::uint8_t cc = 0;
  for (int i = 0; i < 20; ++i) {
    tsb::Bytes pat = tsb::Packetize(0, &cc, {tsb::PatSection(1, 0, 0, 0, {{1, 0x20}})});
    pats.insert(pats.end(), pat.begin(), pat.end());
  }
  std::string path = dir + "/nopcr.ts";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(pats.data()), static_cast<std::streamsize>(pats.size()));
  return path;
}

tsb::Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return tsb::Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class DiskStreamerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/diskstreamer.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    streamer_.Cancel();
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
  DiskStreamer::Sink Sink() {
    return [this](const std::uint8_t* p, std::size_t n) {
      std::lock_guard<std::mutex> lock(mu_);
      received_.insert(received_.end(), p, p + n * kPacketSize);
    };
  }
  std::size_t Received() {
    std::lock_guard<std::mutex> lock(mu_);
    return received_.size() / kPacketSize;
  }

  std::string dir_;
  DiskStreamer streamer_;
  std::mutex mu_;
  tsb::Bytes received_;
};

TEST_F(DiskStreamerTest, FastModeSendsTheWholeFileAndEnds) {
  std::string path = WriteStream(dir_, 5.0);
  auto t0 = Clock::now();
  ASSERT_EQ(streamer_.Start(path, "/udma/streams/x.ts", false, Sink()), 0);
  ASSERT_TRUE(streamer_.WaitIdle(5s));
  EXPECT_LT(Clock::now() - t0, 2s);
  StreamerStatus st = streamer_.Status();
  EXPECT_FALSE(st.active);
  EXPECT_EQ(st.name, "/udma/streams/x.ts");
  EXPECT_EQ(st.packetsSent, st.totalPackets);
  EXPECT_EQ(Received(), st.totalPackets);
  EXPECT_EQ(st.totalPackets, 2u * 51);
}

TEST_F(DiskStreamerTest, MissingFileAndDirectoryAreRefused) {
  EXPECT_EQ(streamer_.Start(dir_ + "/none.ts", "none", false, Sink()), ENOENT);
  EXPECT_EQ(streamer_.Start(dir_, "dir", false, Sink()), EISDIR);
  EXPECT_FALSE(streamer_.Status().active);
}

TEST_F(DiskStreamerTest, PacedModeFollowsThePcr) {
  std::string path = WriteStream(dir_, 1.0);
  auto t0 = Clock::now();
  ASSERT_EQ(streamer_.Start(path, "s", true, Sink()), 0);
  EXPECT_TRUE(streamer_.Status().active);
  ASSERT_TRUE(streamer_.WaitIdle(5s));
  auto took = Clock::now() - t0;
  EXPECT_GE(took, 950ms);
  EXPECT_LT(took, 2500ms);
  EXPECT_EQ(Received(), streamer_.Status().totalPackets);
}

TEST_F(DiskStreamerTest, PauseHoldsAndResumeGoesOn) {
  std::string path = WriteStream(dir_, 1.0);
  ASSERT_EQ(streamer_.Start(path, "s", true, Sink()), 0);
  ASSERT_TRUE(WaitUntil([&] { return Received() > 0; }));
  streamer_.Pause();
  std::this_thread::sleep_for(50ms);
  StreamerStatus st = streamer_.Status();
  EXPECT_TRUE(st.paused);
  EXPECT_TRUE(st.active);
  std::size_t held = Received();
  std::this_thread::sleep_for(1200ms);  // longer than the whole stream
  EXPECT_EQ(Received(), held);
  EXPECT_TRUE(streamer_.Status().active);
  streamer_.Resume();
  EXPECT_FALSE(streamer_.Status().paused);
  ASSERT_TRUE(streamer_.WaitIdle(5s));
  EXPECT_EQ(Received(), streamer_.Status().totalPackets);
}

TEST_F(DiskStreamerTest, SeekBackReplaysAndSeekPastEndEnds) {
  std::string path = WriteStream(dir_, 1.0);
  ASSERT_EQ(streamer_.Start(path, "s", true, Sink()), 0);
  ASSERT_TRUE(WaitUntil([&] { return Received() > 0; }));
  streamer_.Seek(0);
  ASSERT_TRUE(streamer_.WaitIdle(5s));
  std::uint64_t total = streamer_.Status().totalPackets;
  EXPECT_GT(Received(), total);

  const std::size_t before = Received();
  ASSERT_EQ(streamer_.Start(path, "s", true, Sink()), 0);
  ASSERT_TRUE(WaitUntil([&] { return Received() > before; }));
  auto t0 = Clock::now();
  streamer_.Seek(total + 10);
  ASSERT_TRUE(streamer_.WaitIdle(2s));
  EXPECT_LT(Clock::now() - t0, 500ms);
}

TEST_F(DiskStreamerTest, CancelStopsAtOnce) {
  std::string path = WriteStream(dir_, 3.0);
  ASSERT_EQ(streamer_.Start(path, "s", true, Sink()), 0);
  ASSERT_TRUE(WaitUntil([&] { return Received() > 0; }));
  auto t0 = Clock::now();
  streamer_.Cancel();
  EXPECT_LT(Clock::now() - t0, 200ms);
  StreamerStatus st = streamer_.Status();
  EXPECT_FALSE(st.active);
  EXPECT_LT(st.position, st.totalPackets);
}

// A consumer that takes a while over the first packets it is handed: they
// count as delivered when the call begins, and the call returns once the
// test lets it; later calls wait for leave before they take anything.
class SlowConsumerTest : public DiskStreamerTest {
 protected:
  void TearDown() override {
    Permit(1 << 30);
    DiskStreamerTest::TearDown();
  }
  DiskStreamer::Sink Gated() {
    return [this](const std::uint8_t* p, std::size_t n) {
      std::unique_lock<std::mutex> lock(mu_);
      const int call = calls_++;
      if (call > 0) gate_.wait(lock, [&] { return permitted_ > call; });
      received_.insert(received_.end(), p, p + n * kPacketSize);
      if (call > 0) return;
      first_ = n;
      gate_.notify_all();
      gate_.wait(lock, [this] { return permitted_ > 0; });
    };
  }
  void Permit(int calls) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      permitted_ = calls;
    }
    gate_.notify_all();
  }
  // Starts the file fast and waits until the first call has begun.
  void StartHeld(const std::string& path) {
    ASSERT_EQ(streamer_.Start(path, "s", false, Gated()), 0);
    std::unique_lock<std::mutex> lock(mu_);
    ASSERT_TRUE(gate_.wait_for(lock, 5s, [this] { return calls_ > 0; }));
  }
  // Runs `control` in a thread of its own while the first call is held,
  // lets that call end, and gives what had been delivered, and the status,
  // when `control` returned.
  std::pair<std::size_t, StreamerStatus> WhileHeld(const std::function<void()>& control) {
    auto done = std::async(std::launch::async, [&] {
      control();
      std::size_t got = Received();
      return std::make_pair(got, streamer_.Status());
    });
    std::this_thread::sleep_for(50ms);
    Permit(1);
    return done.get();
  }
  std::condition_variable gate_;
  int calls_ = 0;
  int permitted_ = 0;
  std::size_t first_ = 0;  // packets of the first call
};

// Once Pause returns nothing more arrives, and the status it leaves is the
// final one: the position is where the delivered packets end.
TEST_F(SlowConsumerTest, PauseWaitsForTheSendInProgress) {
  std::string path = WriteStream(dir_, 20.0);
  StartHeld(path);
  auto [got, st] = WhileHeld([this] { streamer_.Pause(); });
  EXPECT_TRUE(st.paused);
  EXPECT_EQ(got, first_);
  EXPECT_EQ(st.position, got);
  EXPECT_EQ(st.packetsSent, got);
  Permit(1 << 30);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(Received(), got);
  EXPECT_EQ(streamer_.Status().position, got);
  streamer_.Resume();
  ASSERT_TRUE(streamer_.WaitIdle(5s));
  EXPECT_EQ(Received(), streamer_.Status().totalPackets);
}

// Once Seek returns the status gives the new position, and the packets
// that follow are the ones from there on.
TEST_F(SlowConsumerTest, SeekWaitsForTheSendInProgress) {
  std::string path = WriteStream(dir_, 20.0);
  StartHeld(path);
  const std::uint64_t to = 300;
  auto [got, st] = WhileHeld([&] { streamer_.Seek(to); });
  EXPECT_EQ(got, first_);
  EXPECT_EQ(st.position, to);
  Permit(1 << 30);
  ASSERT_TRUE(streamer_.WaitIdle(5s));
  const tsb::Bytes file = ReadFile(path);
  const std::uint64_t total = file.size() / kPacketSize;
  std::lock_guard<std::mutex> lock(mu_);
  ASSERT_EQ(received_.size(), (got + total - to) * kPacketSize);
  EXPECT_TRUE(std::equal(received_.begin() + static_cast<std::ptrdiff_t>(got * kPacketSize), received_.end(),
                         file.begin() + static_cast<std::ptrdiff_t>(to * kPacketSize)));
}

// A consumer may pause the stream from its own call: it returns, and
// nothing follows what that call was handed.
TEST_F(DiskStreamerTest, PauseFromTheConsumerItself) {
  std::string path = WriteStream(dir_, 20.0);
  std::atomic<int> calls{0};
  auto sink = [&](const std::uint8_t* p, std::size_t n) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      received_.insert(received_.end(), p, p + n * kPacketSize);
    }
    if (calls++ == 0) streamer_.Pause();
  };
  ASSERT_EQ(streamer_.Start(path, "s", false, sink), 0);
  for (int i = 0; i < 500 && calls == 0; ++i) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(200ms);
  StreamerStatus st = streamer_.Status();
  EXPECT_TRUE(st.paused);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(st.position, Received());
  EXPECT_LT(st.position, st.totalPackets);
}

// A seek while paused moves the position and stays paused, without the
// streamer's thread spinning until the resume.
TEST_F(DiskStreamerTest, SeekWhilePausedWaitsQuietly) {
  std::string path = WriteStream(dir_, 20.0);
  ASSERT_EQ(streamer_.Start(path, "s", true, Sink()), 0);
  std::this_thread::sleep_for(100ms);
  streamer_.Pause();
  std::size_t held = Received();
  auto cpu = [] {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
  };
  auto before = cpu();
  streamer_.Seek(100);
  std::this_thread::sleep_for(300ms);
  EXPECT_LT(cpu() - before, 100ms);
  StreamerStatus st = streamer_.Status();
  EXPECT_TRUE(st.paused);
  EXPECT_EQ(st.position, 100u);
  EXPECT_EQ(Received(), held);
  streamer_.Resume();
  for (int i = 0; i < 500 && Received() == held; ++i) std::this_thread::sleep_for(1ms);
  std::lock_guard<std::mutex> lock(mu_);
  ASSERT_GT(received_.size(), held * kPacketSize);
  const tsb::Bytes file = ReadFile(path);
  EXPECT_TRUE(std::equal(file.begin() + 100 * kPacketSize, file.begin() + 101 * kPacketSize,
                         received_.begin() + static_cast<std::ptrdiff_t>(held * kPacketSize)));
}

TEST_F(DiskStreamerTest, FindsTheSyncByteAgain) {
  std::string path = WriteStream(dir_, 0.5, tsb::Bytes{1, 2, 3, 4, 5});
  ASSERT_EQ(streamer_.Start(path, "s", false, Sink()), 0);
  ASSERT_TRUE(streamer_.WaitIdle(5s));
  EXPECT_EQ(Received(), 2u * 6);
  EXPECT_EQ(streamer_.Status().syncLosses, 1u);
  for (std::size_t i = 0; i < received_.size(); i += kPacketSize) EXPECT_EQ(received_[i], kSyncByte);
}

// On air a stream goes round: paced, from its first packet again at its
// end; a file with nothing to go round over ends, and one without PCRs
// waits a second between rounds instead of spinning.
TEST_F(DiskStreamerTest, LoopingGoesRoundAtThePcrRate) {
  std::string path = WriteStream(dir_, 0.5);
  const auto t0 = Clock::now();
  ASSERT_EQ(streamer_.Start(path, "s", true, Sink(), true), 0);
  ASSERT_TRUE(WaitUntil([&] { return streamer_.Status().loops >= 2; }));
  EXPECT_GE(Clock::now() - t0, 950ms) << "two rounds of half a second, paced";
  StreamerStatus st = streamer_.Status();
  EXPECT_TRUE(st.active);
  EXPECT_LE(st.loops, 4u);
  std::size_t got = Received();
  EXPECT_GE(got, 2 * st.totalPackets);
  EXPECT_LE(got, 5 * st.totalPackets);
  {
    std::lock_guard<std::mutex> lock(mu_);
    ASSERT_GT(received_.size(), st.totalPackets * kPacketSize);
    // The second round starts with the file's first packet.
    EXPECT_TRUE(std::equal(received_.begin(), received_.begin() + kPacketSize,
                           received_.begin() + static_cast<std::ptrdiff_t>(st.totalPackets * kPacketSize)));
  }
  streamer_.Cancel();
  EXPECT_FALSE(streamer_.Status().active);
}

// A pause while a round without PCRs waits for the next one holds it: the
// stream does not go round behind the pause.
TEST_F(DiskStreamerTest, PauseHoldsTheWaitBeforeTheNextRound) {
  std::string path = WritePatsOnly(dir_);
  ASSERT_EQ(streamer_.Start(path, "p", true, Sink(), true), 0);
  for (int i = 0; i < 500 && Received() < 20; ++i) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(Received(), 20u);
  streamer_.Pause();
  StreamerStatus held = streamer_.Status();
  std::this_thread::sleep_for(1300ms);
  StreamerStatus st = streamer_.Status();
  EXPECT_TRUE(st.paused);
  EXPECT_EQ(st.position, held.position);
  EXPECT_EQ(st.loops, held.loops);
  EXPECT_EQ(Received(), 20u);
}

TEST_F(DiskStreamerTest, LoopingNeedsSomethingToGoRound) {
  std::string empty = dir_ + "/empty.ts";
  std::ofstream(empty, std::ios::binary).write("\x47", 1);  // not one whole packet
  ASSERT_EQ(streamer_.Start(empty, "e", true, Sink(), true), 0);
  EXPECT_TRUE(streamer_.WaitIdle(2s));
  EXPECT_EQ(Received(), 0u);

  // PATs only: nothing to pace by.
  std::string path = WritePatsOnly(dir_);
  ASSERT_EQ(streamer_.Start(path, "p", true, Sink(), true), 0);
  std::this_thread::sleep_for(1500ms);
  EXPECT_TRUE(streamer_.Status().active);
  EXPECT_GE(Received(), 20u);
  EXPECT_LE(Received(), 40u);
  auto t0 = Clock::now();
  streamer_.Cancel();
  EXPECT_LT(Clock::now() - t0, 300ms);
}

}  // namespace
