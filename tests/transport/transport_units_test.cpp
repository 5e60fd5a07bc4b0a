// Transport units, ports, clocks, PES devices and the TSC monitor through
// the library's wrappers on a real board.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <filesystem>
#include <fstream>

#include "halyard/board/board.h"
#include "halyard/board/transport.h"
#include "halyard/testing/board_fixture.h"
#include "halyard/testing/task_list.h"
#include "mpeg_si.h"
#include "pes_library.h"
#include "transport_library.h"
#include "ts_builder.h"

namespace {

namespace fs = std::filesystem;
namespace tp = halyard::board::transport;
using tsb::Bytes;

class TransportUnits : public halyard::testing::BoardTest {
 protected:
  // Returns once the streamer is idle. Work in user tasks can still be under way then, so tests
  // that depend on it poll afterwards.
  void Play(const Bytes& packets) {
    fs::create_directories(root().Host("/udma/streams"));
    std::ofstream(root().Host("/udma/streams/u.ts"), std::ios::binary)
        .write(reinterpret_cast<const char*>(packets.data()), static_cast<std::streamsize>(packets.size()));
    ASSERT_EQ(StreamTransportFromDisk("/udma/streams/u.ts", 0), noError);
    ASSERT_TRUE(tp::WaitStreamerIdle(5000));
  }
};

TEST_F(TransportUnits, UnitsPortsAndConnections) {
  EXPECT_NE(Demux_getTSD(tp::TU_TSD0), 0u);
  EXPECT_EQ(Demux_getTSD(tp::TU_PBCK), 0u);  // refused: 0 and a message
  EXPECT_EQ(ConfigureTransportPort(tp::TU_T2, 0, 1, tp::TS_MPEG, 999, 2, 0, 0, 999, 0), noError);
  // The sevens are markers: a variable that still holds 7 after the call was not written to.
  std::uint8_t a = 7, c = 7, f = 7;
  std::uint32_t b = 0, d = 0, e = 0, g = 0;
  EXPECT_EQ(GetTransportPortConfiguration(tp::TU_T2, &a, &b, &c, &d, &e, &f, &g), noError);
  EXPECT_EQ(a, 1);   // written
  EXPECT_EQ(c, 7);   // driver value 0: left as it was
  EXPECT_EQ(b, tp::TS_MPEG);
  // Each output may be null when the caller does not want it.
  EXPECT_EQ(GetTransportPortConfiguration(tp::TU_T2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr),
            noError);
  EXPECT_EQ(TSPacketSize(tp::TU_T2), 188u);
  EXPECT_EQ(ConnectTransportUnits(tp::TU_PBCK, tp::TU_T2), noError);
  std::uint32_t from = 0;
  EXPECT_EQ(GetTransportUnitConnection(&from, tp::TU_T2), noError);
  EXPECT_EQ(from, tp::TU_PBCK);
  // Connecting from TU_noUnit undoes the connection, after which the source reads as 0.
  EXPECT_EQ(ConnectTransportUnits(tp::TU_noUnit, tp::TU_T2), noError);
  EXPECT_EQ(GetTransportUnitConnection(&from, tp::TU_T2), noError);
  EXPECT_EQ(from, 0u);
}

TEST_F(TransportUnits, FailedRequestsGiveTheirFailureValues) {
  // Each fault is armed just before the call that is to meet it, so the wrapper sees its request
  // fail with EIO.
  ASSERT_EQ(halyard::board::InjectFault("/dev/QVTransport", tp::kGetSTC, EIO), 0);
  // The function returns the clock itself and has no separate error result, so the failure arrives
  // as the error code cast to an unsigned number.
  EXPECT_EQ(Demux_GetSTC(), static_cast<std::uint32_t>(generalError));
  ASSERT_EQ(halyard::board::InjectFault("/dev/QVTransport", tp::kConnectTransportUnits, EIO), 0);
  EXPECT_EQ(ConnectTransportUnits(tp::TU_PBCK, tp::TU_T2), generalError);
  ASSERT_EQ(halyard::board::InjectFault("/dev/QVTransport", tp::kGetSimpleTIDPSIFilter, EIO), 0);
  // A marker that is never dereferenced; finding it unchanged shows that the output is written on
  // success alone.
  PSIFilter* f = reinterpret_cast<PSIFilter*>(0x1);
  EXPECT_EQ(GetSimpleTIDPSIFilter(&f, 0), generalError);
  EXPECT_EQ(f, reinterpret_cast<PSIFilter*>(0x1));  // untouched, buffer freed (ASan)
}

TEST_F(TransportUnits, StcLocksToThePcr) {
  TSD_HANDLE tsd = Demux_getTSD(tp::TU_TSD2);
  Demux_tsdStart(tsd, 0x8000);
  // Set before the stream is played, as the clock is taken from this PID's packets.
  EXPECT_EQ(Demux_setPcrPid(tsd, 0x21), noError);
  // The clock base runs at 90 kHz, so 900000 is ten seconds, and the factor 300 turns it into the
  // 27 MHz units of a PCR.
  std::uint64_t pcr = 900000ull * 300;  // ten seconds
  Play(tsb::PcrPacket(0x21, 0, pcr));
  std::uint32_t stc = Demux_GetSTC();
  EXPECT_GE(stc, 900000u);
  // The clock runs on after the PCR has arrived, so the test allows up to one second, 90000 ticks,
  // instead of asking for an exact value.
  EXPECT_LT(stc, 900000u + 90000u);
  EXPECT_GE(Demux_GetSTC33(tsd), 900000u);
  EXPECT_EQ(demux_findPID(tsd, 0x21, 0), 1u);
  EXPECT_EQ(demux_findPID(tsd, 0x22, 0), 0u);
}

TEST_F(TransportUnits, PesArrivalsAndTscChanges) {
  TSD_HANDLE tsd = Demux_getTSD(tp::TU_TSD2);
  Demux_tsdStart(tsd, 0x8000);
  PESDevice* dev = nullptr;
  std::uint32_t info = 0;
  ASSERT_EQ(ActivatePESDevice(tsd, 0x44, 0x44, 0, 0, 0, &info, &dev), noError);
  // Clearing a procedure that was never set must succeed without creating a task, so taskId is
  // still 0.
  EXPECT_EQ(SetPESArrivalProc(dev, nullptr, 0), noError);  // nothing started
  EXPECT_EQ(dev->taskId.load(), 0u);
  // The counters are static because the callbacks are plain function pointers and cannot capture,
  // and atomic because the callbacks run outside the test body.
  static std::atomic<int> arrivals{0};
  ASSERT_EQ(SetPESArrivalProc(dev, [](PESDevice*, std::uintptr_t) -> std::uint32_t { return ++arrivals; }, 0),
            noError);
  StartPESDevice(dev);

  static std::atomic<int> changes{0};
  usrTSCMonitor* tsc = nullptr;
  ASSERT_EQ(MonitorTSC(tsd, 0x44, [](std::uint32_t, std::uint32_t, std::uint32_t, std::uintptr_t) { ++changes; }, 0,
                       &tsc),
            noError);
  EXPECT_EQ(GetCurrentTSCBits(nullptr), 0);

  std::uint8_t cc = 0;
  Bytes stream;
  for (int i = 0; i < 3; ++i) {
    Bytes p = tsb::PayloadPacket(0x44, &cc, true, Bytes{0, 0, 1, 0xE0});
    // The first two packets are clear, so the stream holds a single change of the scrambling bits.
    // 0x80 in byte 3 is the two-bit value 2, which GetCurrentTSCBits must then return.
    if (i == 2) p[3] |= 0x80;  // scrambled with the even key
    stream.insert(stream.end(), p.begin(), p.end());
  }
  Play(stream);
  // Arrivals and changes are counted independently, so the loop waits for both.
  for (int i = 0; i < 200 && (arrivals < 3 || changes < 1); ++i) OS_Delay(1);
  EXPECT_EQ(arrivals.load(), 3);
  EXPECT_EQ(changes.load(), 1);
  EXPECT_EQ(GetCurrentTSCBits(tsc), 2);
  CancelTSCMonitor(tsc);
  DeactivatePESDevice(dev);
  // The FIFOs may be given back a little after the two calls above return, so the count is polled
  // before it is checked.
  for (int i = 0; i < 200 && tp::FifosInUse() != 0; ++i) OS_Delay(1);
  EXPECT_EQ(tp::FifosInUse(), 0);
}

// A player runs for days, starting and stopping monitors, PES devices and
// timers with every channel change: each user task that ends leaves the
// task list as it was.
TEST_F(TransportUnits, EndedUserTasksLeaveTheTaskList) {
  using halyard::testing::TaskListSize;
  TSD_HANDLE tsd = Demux_getTSD(tp::TU_TSD2);
  Demux_tsdStart(tsd, 0x8000);
  static std::atomic<int> fired{0};
  // run starts one user of a task and ends it again; false means that it could not be started or
  // did not work.
  const struct {
    const char* what;
    std::function<bool()> run;  // starts and stops one
  } kCases[] = {
      {"PSI monitor",
       [&] {
         usrPSIControl* m = nullptr;
         if (MonitorPAT(tsd, 1, 0, psiContinuous, [](std::uint32_t, usrPSIControl*, std::uintptr_t) {}, 0, &m) !=
             noError)
           return false;
         CancelPSIPidMonitor(m);
         return true;
       }},
      {"TSC monitor",
       [&] {
         usrTSCMonitor* m = nullptr;
         if (MonitorTSC(tsd, 0x44, [](std::uint32_t, std::uint32_t, std::uint32_t, std::uintptr_t) {}, 0, &m) !=
             noError)
           return false;
         CancelTSCMonitor(m);
         return true;
       }},
      {"PES arrival",
       [&] {
         PESDevice* dev = nullptr;
         std::uint32_t info = 0;
         if (ActivatePESDevice(tsd, 0x44, 0x44, 0, 0, 0, &info, &dev) != noError) return false;
         // The result is kept instead of returned at once, so that the device is deactivated on
         // failure too.
         bool set = SetPESArrivalProc(dev, [](PESDevice*, std::uintptr_t) -> std::uint32_t { return 0; }, 0) ==
                    noError;
         DeactivatePESDevice(dev);
         return set;
       }},
      {"one-shot timer",
       [&] {
         // fired keeps growing over the rounds, so each round compares with the value it found at
         // its start.
         const int before = fired;
         void* timer = nullptr;
         // The second argument of 1 makes the timer fire once and end by itself, so there is no
         // cancel; the wait for the call takes its place.
         if (OS_SetTimerCallback(900, 1, [](void*, std::uintptr_t) { ++fired; }, 0, &timer) != noError)
           return false;
         for (int i = 0; i < 300 && fired == before; ++i) OS_Delay(1);
         return fired > before;
       }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Measured again for each case, so one kind of task is not blamed for what another left
    // behind.
    const int before = TaskListSize();
    for (int round = 0; round < 20; ++round) ASSERT_TRUE(c.run()) << "round " << round;
    int now = TaskListSize();
    // A task can leave the list some time after its cancel has returned. The size is read again
    // after each delay; if one entry stayed behind per round, the list would still be 20 longer
    // when the loop gives up.
    for (int i = 0; i < 500 && now != before; ++i, now = TaskListSize()) OS_Delay(1);
    EXPECT_EQ(now, before);
  }
  for (int i = 0; i < 200 && tp::FifosInUse() != 0; ++i) OS_Delay(1);
  EXPECT_EQ(tp::FifosInUse(), 0);
}

}  // namespace
