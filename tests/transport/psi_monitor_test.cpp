// PSI monitors on a real board: streams built in code are fed through the
// disk streamer, the monitors' user tasks call their event procedures.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "halyard/board/board.h"
#include "halyard/board/transport.h"
#include "halyard/testing/board_fixture.h"
#include "mpeg_si.h"
#include "pes_library.h"
#include "transport_library.h"
#include "ts_builder.h"

namespace {

namespace fs = std::filesystem;
namespace tp = halyard::board::transport;
using tsb::Bytes;

// Shared between the monitor's user task, which fills it through Record, and the test body, which
// reads it. Hold mu for events and tables; read is set before the monitor starts and not changed
// after.
struct Seen {
  std::mutex mu;
  std::vector<std::uint32_t> events;
  std::vector<std::vector<Bytes>> tables;  // copies of what ReadPSIData gave
  bool read = true;                        // take the data of each event
};

// Runs on the monitor's user task, with param carrying the address of the test's Seen. The lock is
// held from storing the event until its table is stored, so a test that counts n events under the
// lock also finds the tables that came with them.
void Record(std::uint32_t event, usrPSIControl* c, std::uintptr_t param) {
  auto* seen = reinterpret_cast<Seen*>(param);
  std::lock_guard<std::mutex> lock(seen->mu);
  seen->events.push_back(event);
  // Other events, such as psiCRCError, bring no data to read. With read false the data is left
  // where it is, which is how the ring is made to fill.
  if (!seen->read || (event != psiDataReceived && event != psiSectionReceived)) return;
  PSIDataArray* data = nullptr;
  if (ReadPSIData(c, &data) != noError) return;
  std::vector<Bytes> table;
  for (int i = 0; i < data->numSections; ++i) {
    auto* s = reinterpret_cast<const std::uint8_t*>(data->sectPtr[i]);
    // A section is its three header bytes plus the 12-bit length in the low four bits of s[1] and
    // all of s[2]. With s[1] = 0xB0 and s[2] = 0x0D that is 3 + 13 = 16 bytes.
    table.emplace_back(s, s + 3 + (((s[1] & 0x0F) << 8) | s[2]));
  }
  seen->tables.push_back(table);
  // Comes after the copying, because sectPtr points into data that this call gives back.
  FreePSIData(data);
}

class PsiMonitorTest : public halyard::testing::BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    fs::create_directories(root().Host("/udma/streams"));
    tsd_ = Demux_getTSD(tp::TU_TSD2);
    Demux_tsdStart(tsd_, 0x8000);
  }
  // The temporary ofstream is closed at the end of its statement, so the file is complete before
  // the streamer opens it. An idle streamer does not mean that the user tasks have caught up;
  // tests follow this with WaitEvents.
  void Play(const Bytes& packets) {
    std::ofstream(root().Host("/udma/streams/t.ts"), std::ios::binary)
        .write(reinterpret_cast<const char*>(packets.data()), static_cast<std::streamsize>(packets.size()));
    ASSERT_EQ(StreamTransportFromDisk("/udma/streams/t.ts", 0), noError);
    ASSERT_TRUE(tp::WaitStreamerIdle(5000));
  }
  // Waits until the user task has called the procedure `n` times.
  bool WaitEvents(Seen& seen, std::size_t n) {
    // The lock is let go before each delay, otherwise Record could not add the event being waited
    // for. The wait ends with false after 300 delays instead of hanging.
    for (int i = 0; i < 300; ++i) {
      {
        std::lock_guard<std::mutex> lock(seen.mu);
        if (seen.events.size() >= n) return true;
      }
      OS_Delay(1);
    }
    return false;
  }
  TSD_HANDLE tsd_ = 0;
};

// One table of three sections, numbered 0 to 2, each with a program of its own so that a section
// in the wrong place shows up in a comparison.
std::vector<Bytes> PatTable(std::uint8_t version) {
  return {tsb::PatSection(5, version, 0, 2, {{1, 0x100}}), tsb::PatSection(5, version, 1, 2, {{2, 0x200}}),
          tsb::PatSection(5, version, 2, 2, {{3, 0x300}})};
}

TEST_F(PsiMonitorTest, TableModeDeliversWholeTablesAndEvents) {
  Seen seen;
  usrPSIControl* m = nullptr;
  ASSERT_EQ(MonitorPAT(tsd_, 1, 0, psiVersionChange, Record, reinterpret_cast<std::uintptr_t>(&seen), &m), noError);
  // One counter serves both Packetize calls below, so the joined stream has no jump in continuity
  // between the v1 and v2 packets.
  std::uint8_t cc = 0;
  auto v1 = PatTable(1), v2 = PatTable(2);
  Bytes bad = v1[1];
  // Byte 9 is the low byte of the program number, so program 2 turns into 0x42 while the section
  // number and length stay intact.
  bad[9] ^= 0x40;  // CRC no longer matches
  // The leading section 1 is passed over, as a table starts at section 0. Then section 0 is kept,
  // the bad copy gives the CRC error, and the good sections 1 and 2 complete the table. The second
  // run of v1 has the same version and is not delivered.
  Bytes stream = tsb::Packetize(0, &cc, {v1[1], v1[0], bad, v1[1], v1[2], v1[0], v1[1], v1[2]}, true);
  Bytes more = tsb::Packetize(0, &cc, {v2[0], v2[1], v2[2]});
  stream.insert(stream.end(), more.begin(), more.end());
  Play(stream);
  ASSERT_TRUE(WaitEvents(seen, 3));
  {
    std::lock_guard<std::mutex> lock(seen.mu);
    EXPECT_EQ(seen.events, (std::vector<std::uint32_t>{psiCRCError, psiDataReceived, psiDataReceived}));
    ASSERT_EQ(seen.tables.size(), 2u);
    EXPECT_EQ(seen.tables[0], v1);
    EXPECT_EQ(seen.tables[1], v2);
  }
  // The user task holds the address of the local Seen, so the monitor has to end before the test
  // returns. The three counts after it show that monitor, section blocks and FIFO were all given
  // back.
  CancelPSIPidMonitor(m);
  EXPECT_EQ(tp::ActivePsiMonitors(), 0);
  EXPECT_EQ(tp::OutstandingSectionBlocks(), 0);
  EXPECT_EQ(tp::FifosInUse(), 0);
}

TEST_F(PsiMonitorTest, SectionModeFilterKeepsOneProgram) {
  Seen seen;
  usrPSIControl* m = nullptr;
  // The monitor is asked for program 2 on the PID that carries both programs, so of the four
  // sections sent just the two copies of the second get through.
  ASSERT_EQ(MonitorPMT(tsd_, 0x100, 2, 1, psiContinuous, Record, reinterpret_cast<std::uintptr_t>(&seen), &m),
            noError);
  std::uint8_t cc = 0;
  Bytes one = tsb::PmtSection(1, 0, 0x101, {}, {{0x02, 0x101, {}}});
  Bytes two = tsb::PmtSection(2, 0, 0x201, {}, {{0x02, 0x201, {}}});
  Play(tsb::Packetize(0x100, &cc, {one, two, one, two}, true));
  ASSERT_TRUE(WaitEvents(seen, 2));
  {
    std::lock_guard<std::mutex> lock(seen.mu);
    ASSERT_EQ(seen.tables.size(), 2u);
    EXPECT_EQ(seen.tables[0], std::vector<Bytes>{two});
  }
  PSIFilter* active = GetActivePSIFilter(m);
  ASSERT_NE(active, nullptr);
  EXPECT_GE(active->numEntries, 5);
  // Entries are indexed by section byte. Bytes 3 and 4 hold the program number, high byte first,
  // so entry 4 must want the value 2; the check on numEntries makes that index valid.
  EXPECT_EQ(active->entries[4].value, 2);
  CancelPSIPidMonitor(m);
  EXPECT_EQ(tp::OutstandingSectionBlocks(), 0);
}

TEST_F(PsiMonitorTest, FullRingDropsTheNewestAndCancelGivesAllBack) {
  Seen seen;
  seen.read = false;  // an event procedure that never takes its data
  usrPSIControl* m = nullptr;
  PSIFilter* f = nullptr;
  ASSERT_EQ(GetAnythingPSIFilter(&f), noError);
  ASSERT_EQ(MonitorPSIPid(tsd_, 0x40, sectionMode, psiContinuous, f, 1024, 1, Record,
                          reinterpret_cast<std::uintptr_t>(&seen), &m),
            noError);
  std::uint8_t cc = 0;
  std::vector<Bytes> sections;
  // The index i makes the 100 sections differ from one another.
  for (int i = 0; i < 100; ++i) sections.push_back(tsb::Section(0x80, static_cast<std::uint16_t>(i), 0, true, 0, 0, {1}));
  // Capture starts before the stream, since the overflow message is printed while sections are
  // still arriving.
  testing::internal::CaptureStdout();
  Play(tsb::Packetize(0x40, &cc, sections));
  ASSERT_TRUE(WaitEvents(seen, 64));
  // The 64th event can be seen while later sections are still being dropped, so the drop count is
  // polled as well: 100 sections less 64 held leaves 36.
  for (int i = 0; i < 300 && m->droppedDeliveries < 36; ++i) OS_Delay(1);
  std::fflush(stdout);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(m->droppedDeliveries, 36u);
  // The overflow is told once, in the library's words, for the whole run of drops.
  const std::string told = "PSIUserTask: psiData fifo overflow\n: ";
  ASSERT_NE(out.find(told), std::string::npos) << out;
  // Searching again from one character past the first match finds a second message if there is
  // one.
  EXPECT_EQ(out.find(told, out.find(told) + 1), std::string::npos) << out;
  {
    std::lock_guard<std::mutex> lock(seen.mu);
    EXPECT_EQ(seen.events.size(), 64u);
  }
  // Record took none of the data, so the 64 queued sections still hold their blocks, and it is the
  // cancel that has to return them.
  EXPECT_EQ(tp::OutstandingSectionBlocks(), 64);
  CancelPSIPidMonitor(m);
  EXPECT_EQ(tp::OutstandingSectionBlocks(), 0);
  EXPECT_EQ(tp::FifosInUse(), 0);
}

// Every monitor finds the one "PSI Data Sema4" by name; cancelling one
// leaves it to the others, which still deliver and take it.
TEST_F(PsiMonitorTest, CancellingOneMonitorLeavesTheSharedLockToTheOthers) {
  Seen first, second;
  usrPSIControl* a = nullptr;
  usrPSIControl* b = nullptr;
  ASSERT_EQ(MonitorPAT(tsd_, 1, 0, psiContinuous, Record, reinterpret_cast<std::uintptr_t>(&first), &a), noError);
  ASSERT_EQ(MonitorPMT(tsd_, 0x100, 1, 1, psiContinuous, Record, reinterpret_cast<std::uintptr_t>(&second), &b),
            noError);
  CancelPSIPidMonitor(a);
  testing::internal::CaptureStdout();
  std::uint8_t cc = 0;
  Bytes pmt = tsb::PmtSection(1, 0, 0x101, {}, {{0x02, 0x101, {}}});
  Play(tsb::Packetize(0x100, &cc, {pmt, pmt}));
  // The result is kept and checked after the capture has ended, because a fatal assertion here
  // would leave stdout captured. The capture also spans the cancel of b, where a missing semaphore
  // would be reported.
  const bool delivered = WaitEvents(second, 1);
  CancelPSIPidMonitor(b);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(delivered);
  EXPECT_EQ(out.find("notFoundError"), std::string::npos) << out;
  std::lock_guard<std::mutex> lock(second.mu);
  ASSERT_FALSE(second.tables.empty());
  EXPECT_EQ(second.tables[0], std::vector<Bytes>{pmt});
}

// A monitor the driver refuses ends its user task wherever the task has got
// to, even before it has opened its FIFO. Run in a child: a lost stop would
// hang the caller.
TEST_F(PsiMonitorTest, RefusedMonitorEndsItsTaskAtAnyPoint) {
  int rc = halyard::testing::RunInChild(
      [this] {
        // Repeating the refusal 200 times lets it meet the task at different points of its start.
        // The codes tell the failures apart: 2 for no filter, 3 for a wrong result, 4 for
        // something left behind.
        for (int i = 0; i < 200; ++i) {
          PSIFilter* f = nullptr;
          if (GetAnythingPSIFilter(&f) != noError) return 2;
          // Armed anew in each round, for the monitor request that follows. The driver's EINVAL
          // reaches the caller as notFoundError, with m still null.
          halyard::board::InjectFault(tp::kNode, tp::kMonitorPSIPid, EINVAL, 1);
          usrPSIControl* m = nullptr;
          ErrCode r = MonitorPSIPid(tsd_, 0x40, sectionMode, psiContinuous, f, 1024, 1, Record, 0, &m);
          // The filter stays with the caller when the monitor is refused.
          std::free(f);
          if (r != notFoundError || m != nullptr) return 3;
          if (tp::FifosInUse() != 0 || tp::ActivePsiMonitors() != 0) return 4;
        }
        return 0;
      },
      30);
  EXPECT_EQ(rc, 0);
}

TEST_F(PsiMonitorTest, DeliberateErrorCorruptsPackets) {
  Seen seen;
  usrPSIControl* m = nullptr;
  ASSERT_EQ(MonitorPAT(tsd_, 1, 0, psiContinuous, Record, reinterpret_cast<std::uintptr_t>(&seen), &m), noError);
  Demux_deliberateError(tsd_, 2);  // every second packet
  std::uint8_t cc = 0;
  Bytes pat = tsb::PatSection(5, 0, 0, 0, {{1, 0x100}});
  // Each PAT travels in a packet of its own, so spoiling every second of four packets gives two
  // CRC errors and two deliveries.
  Play(tsb::Packetize(0, &cc, {pat, pat, pat, pat}));
  ASSERT_TRUE(WaitEvents(seen, 4));
  {
    std::lock_guard<std::mutex> lock(seen.mu);
    int crc = 0, data = 0;
    for (auto e : seen.events) (e == psiCRCError ? crc : data) += 1;
    EXPECT_EQ(crc, 2);
    EXPECT_EQ(data, 2);
  }
  CancelPSIPidMonitor(m);
}

TEST_F(PsiMonitorTest, EventNamesAndCancelOfNothing) {
  EXPECT_STREQ(PSIEventString(psiDataReceived), "psiDataReceived");
  EXPECT_STREQ(PSIEventString(killUserTask), "killUserTask");
  EXPECT_STREQ(PSIEventString(psiFifoFullEvent), "psiFifoFullEvent");
  // Passes by returning: cancelling a null monitor must do nothing.
  CancelPSIPidMonitor(nullptr);
}

TEST_F(PsiMonitorTest, KernelSymbols) {
  std::uint32_t a = 0;
  EXPECT_EQ(GetKSymbolAddr(tp::kTransportModule, "qvTransportPlaybackIRQ", &a), 0);
  EXPECT_EQ(a, 0xC8A21040u);
  EXPECT_EQ(GetKSymbolAddr(tp::kTransportModule, "nonesuch", &a), 2);
  // A module that is not loaded: the kernel's own symbols.
  EXPECT_EQ(GetKSymbolAddr("notloaded", "printk", &a), 0);
  EXPECT_EQ(a, 0xC0117A40u);
  // A null module name is accepted as nothing to configure, while an unknown name is an error.
  EXPECT_EQ(ConfigureTransportPlaybackIRQs(nullptr, nullptr, 0, 0, nullptr, nullptr, 0, 0), noError);
  EXPECT_EQ(ConfigureTransportPlaybackIRQs("nonesuch", nullptr, 0, 0, nullptr, nullptr, 0, 0), generalError);
}

TEST_F(PsiMonitorTest, TimerCallbackFires) {
  // Static, because a lambda passed as a plain function pointer cannot capture, and atomic,
  // because the callback does not run in the test body.
  static std::atomic<int> calls{0};
  void* timer = nullptr;
  ASSERT_EQ(OS_SetTimerCallback(9000, 0, [](void*, std::uintptr_t) { ++calls; }, 0, &timer), noError);
  for (int i = 0; i < 200 && calls < 3; ++i) OS_Delay(1);
  // At least three calls, since a repeating timer can fire again between the loop and the cancel.
  EXPECT_GE(calls.load(), 3);
  OS_CancelTimerCallback(timer);
}

}  // namespace
