// The statistics service: a real sampler process over the board's raw
// counters, read by identifier and instance from this process and from a
// separately started one.
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "QVErrServ.h"
#include "graphics_errstats.h"
#include "halyard/board/gfx.h"
#include "halyard/board/driver.h"
#include "halyard/board/gfx_errstats.h"
#include "library_fixture.h"
#include "os_kernel.h"
#include "sysinit.h"
#include "halyard/testing/wait_until.h"

using halyard::board::errstats::Counters;
using halyard::testing::LibraryTest;
using halyard::testing::NowMs;

namespace {

bool WaitFor(const std::function<bool()>& done, int timeout_ms = 5000) {
  return halyard::testing::WaitUntil(done, timeout_ms, 5);
}

void Seed(const std::function<void(Counters&)>& edit) { ASSERT_TRUE(halyard::board::errstats::Update(edit)); }

float Value(uint32_t id, int32_t instance, uint32_t* result = nullptr) {
  float v = -12345.0f;
  uint32_t r = QVStatistics(id, instance, &v);
  if (result != nullptr) *result = r;
  return v;
}

// Waits until the statistic reads `want` (the sampler runs on its own).
bool Reads(uint32_t id, int32_t instance, float want) {
  return WaitFor([&] { return Value(id, instance) == want; });
}

// The children of this process (the sampler is one).
pid_t ChildPid() {
  DIR* d = ::opendir("/proc");
  if (d == nullptr) return -1;
  pid_t found = -1;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    std::string path = std::string("/proc/") + e->d_name + "/stat";
    FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr) continue;
    char buf[512] = {};
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = '\0';
    const char* close = std::strrchr(buf, ')');
    int ppid = 0;
    char state = 0;
    if (close != nullptr && std::sscanf(close + 1, " %c %d", &state, &ppid) == 2 && ppid == ::getpid() &&
        state != 'Z')
      found = static_cast<pid_t>(std::atoi(e->d_name));
  }
  ::closedir(d);
  return found;
}

class Statistics : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    Ravelin_Init();
    window_blocks_ = halyard::board::gfx::WindowBlocksInUse();
  }
  void TearDown() override {
    if (IsErrorServicesRunning()) {
      testing::internal::CaptureStdout();
      StartStopErrorServices(0);
      testing::internal::GetCapturedStdout();
    }
    EXPECT_TRUE(WaitFor([] { return IsErrorServicesRunning() == 0; }));
    Reap();
    Ravelin_Terminate();
    LibraryTest::TearDown();
  }
  void Start() {
    ASSERT_EQ(StartStopErrorServices(1), 0u);
    ASSERT_TRUE(WaitFor([] { return IsErrorServicesRunning() == 1; }));
  }
  // Collects the stopped sampler; its exit status, or -1.
  int Reap() {
    long long end = NowMs() + 5000;
    int status = 0;
    while (NowMs() < end) {
      pid_t p = ::waitpid(-1, &status, WNOHANG);
      if (p > 0) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      if (p < 0) return -1;
      ::usleep(5000);
    }
    return -1;
  }
  int window_blocks_ = 0;
};

TEST_F(Statistics, StoppedServiceAnswersNotFoundAndComplains) {
  EXPECT_EQ(IsErrorServicesRunning(), 0);
  uint32_t r = 0;
  EXPECT_EQ(Value(6001, 0, &r), 0.0f);
  EXPECT_EQ(r, static_cast<uint32_t>(notFoundError));
  int32_t max = 7;
  const char* text = nullptr;
  EXPECT_EQ(QVStatisticsInfo(6001, -3, &max, &text), static_cast<uint32_t>(notFoundError));
  EXPECT_EQ(max, 0);
  EXPECT_STREQ(text, "");
  testing::internal::CaptureStdout();
  EXPECT_EQ(StartStopErrorServices(0), static_cast<uint32_t>(notActiveError));
  EXPECT_EQ(StopErrorServiceTask(), 0);
  ResetAllErrorServiceSelectors();
  SetErrorFilter(0.5f);
  SetErrorServiceSamplingInterval(500);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error Services is Not running\n"
            "Error Service Task is not Running\nError Service Task is not Running\n"
            "Error Service Task is not Running\nError Service Task is not Running\n");
  EXPECT_EQ(GetErrorServiceFirstStatistic(), 6000u);
  EXPECT_EQ(GetErrorServiceLastStatistic(), 6094u);
  EXPECT_EQ(GetErrorServiceNumStatistics(), 95u);
}

// While the service runs the board keeps the "/stats" segment a playout
// process publishes, and shmstat finds it; it goes when the service stops.
TEST_F(Statistics, ShmstatFindsTheSegmentWhileTheServiceRuns) {
  std::string out;
  EXPECT_EQ(halyard::testing::RunProgram("shmstat", "video", &out), 0);
  EXPECT_NE(out.find("Error: failed to find statistic data\n"), std::string::npos) << out;
  Start();
  EXPECT_EQ(halyard::testing::RunProgram("shmstat", "ident video", &out), 0);
  EXPECT_EQ(out,
            "--ident--\n\tsoftware_version:\t0.85\n\tfirmware_version:\t344.2\n\tproduct_name:\t\tHalyard Plus\n"
            "\tserial_number:\t\t\n\tcopyright:\t\tVarnholt\n"
            "--video--\n\tvideo_skip:\t0\n\tvideo_repeat:\t0\n\tvideo_overflow:\t0\n\tvideo_underflow:\t0\n"
            "\tvideo_skhead:\t0\n");
  testing::internal::CaptureStdout();
  EXPECT_EQ(StartStopErrorServices(0), 0u);
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(WaitFor([] { return IsErrorServicesRunning() == 0; }));
  Reap();
  EXPECT_EQ(halyard::testing::RunProgram("shmstat", "video", &out), 0);
  EXPECT_NE(out.find("Error: failed to find statistic data\n"), std::string::npos) << out;
}

TEST_F(Statistics, OneSamplerRunsAndStopsCleanly) {
  Start();
  testing::internal::CaptureStdout();
  EXPECT_EQ(StartStopErrorServices(1), static_cast<uint32_t>(alreadyActiveError));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error Services is already running!\n");
  OS_SEMAPHORE_ID sema = 0;
  EXPECT_EQ(OS_FindSemaphoreByName("ErrorServiceSema4", &sema), 0u);
  EXPECT_EQ(sema, ErrorService_Sema4);
  EXPECT_GT(halyard::board::gfx::WindowBlocksInUse(), window_blocks_);

  EXPECT_EQ(StartStopErrorServices(0), 0u);
  ASSERT_TRUE(WaitFor([] { return IsErrorServicesRunning() == 0; }));
  EXPECT_EQ(Reap(), 0);
  QVErrServSharedBlock_t b{};
  ErrorService_SharedGetValue(&b);
  for (auto w : b.words) EXPECT_EQ(w, 0u);
  EXPECT_EQ(OS_FindSemaphoreByName("ErrorServiceSema4", &sema), static_cast<uint32_t>(notFoundError));
  EXPECT_EQ(halyard::board::gfx::WindowBlocksInUse(), window_blocks_);  // everything given back
  uint32_t r = 0;
  Value(6000, 0, &r);
  EXPECT_EQ(r, static_cast<uint32_t>(notFoundError));
  // And it starts again.
  Start();
}

// Also when started from a task of the player, which blocks every signal
// and hands that mask to the sampler it forks.
TEST_F(Statistics, TerminationSignalStopsTheSampler) {
  for (bool blocked : {false, true}) {
    SCOPED_TRACE(blocked ? "started with every signal blocked" : "started with signals open");
    sigset_t all, old;
    sigfillset(&all);
    if (blocked) {
      ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &all, &old), 0);
    }
    Start();
    if (blocked) {
      ASSERT_EQ(pthread_sigmask(SIG_SETMASK, &old, nullptr), 0);
    }
    pid_t sampler = ChildPid();
    ASSERT_GT(sampler, 0);
    ASSERT_EQ(::kill(sampler, SIGTERM), 0);
    EXPECT_TRUE(WaitFor([] { return IsErrorServicesRunning() == 0; }));
    EXPECT_EQ(Reap(), 0);
  }
}

// A sampler killed before it could stop leaves no "/stats" segment once
// the board has found it ended: the segment goes with the process that
// made it, and the next sampler makes its own.
TEST_F(Statistics, KilledSamplerLeavesNoSegment) {
  const key_t key = halyard::HostIpcKey(0x2F737461);  // "/sta", as shmstat keys "/stats"
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Start();
    // The sampler makes its segment once it runs: under load, a moment later.
    EXPECT_TRUE(WaitFor([key] { return ::shmget(key, 0, 0) >= 0; }));
    pid_t sampler = ChildPid();
    ASSERT_GT(sampler, 0);
    ASSERT_EQ(::kill(sampler, SIGKILL), 0);
    EXPECT_EQ(Reap(), -1);
    halyard::board::ReapDeadHolders();
    EXPECT_EQ(IsErrorServicesRunning(), 0);
    EXPECT_LT(::shmget(key, 0, 0), 0);
  }
}

TEST_F(Statistics, NamesByInstance) {
  Start();
  const struct {
    uint32_t id;
    int32_t instance;
    uint32_t result;
    int32_t max;
    const char* text;
  } cases[] = {
      {6007, -3, 0, -1, "NumberOfInputFramesOfContext"},  // no video context yet
      {6007, -2, 0, -1, "I/PframeCnt"},
      {6007, -1, 0, -1, "All Context's"},
      {6007, 0, enumerationCompleteError, -1, ""},
      {6001, -1, 0, 6, "All TSD's and Ports"},
      {6001, 1, 0, 6, "TSD 1"},
      {6001, 6, 0, 6, "PrtT2"},
      {6001, 7, enumerationCompleteError, 6, ""},
      {6001, -4, enumerationCompleteError, 6, ""},
      {6020, -3, 0, 6, " PSI Sync Errors Per Second"},
      {6047, 9, 0, 9, "TONE"},
      {6047, 0, 0, 9, "TRANS"},
      {6019, -1, 0, 0, ""},
      {6019, 0, 0, 0, ""},
      {6064, 0, 0, 0, "TSD 0"},
      {6094, -2, 0, 0, "Sbrdg/sec"},
      {6056, -3, 0, -1, ""},  // reserved
      {6095, -3, notFoundError, 0, ""},
      {5999, -2, notFoundError, 0, ""},
  };
  for (const auto& c : cases) {
    int32_t max = 99;
    const char* text = nullptr;
    EXPECT_EQ(QVStatisticsInfo(c.id, c.instance, &max, &text), c.result) << c.id << "/" << c.instance;
    EXPECT_EQ(max, c.max) << c.id << "/" << c.instance;
    EXPECT_STREQ(text, c.text) << c.id << "/" << c.instance;
  }
  uint32_t r = 0;
  Value(6007, -1, &r);
  EXPECT_EQ(r, static_cast<uint32_t>(notFoundError));  // no instances
  Value(6056, 0, &r);
  EXPECT_EQ(r, static_cast<uint32_t>(notFoundError));

  Seed([](Counters& k) { k.contexts = 3; });
  ASSERT_TRUE(WaitFor([] {
    int32_t max = 0;
    const char* t = nullptr;
    return QVStatisticsInfo(6007, 2, &max, &t) == 0 && max == 2 && std::strcmp(t, "Ctxt 2") == 0;
  }));
}

TEST_F(Statistics, AbsoluteAndFloatValuesPerInstance) {
  Seed([](Counters& k) {
    k.contexts = 3;
    k.context.RetcontextInfoInputFrameCount[0] = 100;
    k.context.RetcontextInfoInputFrameCount[1] = 200;
    k.context.RetcontextInfoInputFrameCount[2] = 300;
    k.context.RetcontextInfoPID[2] = 0x31;
    k.transport.RetCurrSTC = 123456;
    k.video.RetvideoInfoDestAspectRatio = 1.75f;
    k.audio.RetAudioSamplingFrequency[9] = 48000;
  });
  Start();
  ASSERT_TRUE(Reads(6007, -1, 600.0f));
  EXPECT_EQ(Value(6007, 1), 200.0f);
  EXPECT_EQ(Value(6026, 2), 49.0f);
  EXPECT_EQ(Value(6019, 0), 123456.0f);
  EXPECT_EQ(Value(6037, 0), 1.75f);
  EXPECT_EQ(Value(6048, 9), 48000.0f);
  uint32_t r = 0;
  Value(6007, 3, &r);
  EXPECT_EQ(r, static_cast<uint32_t>(enumerationCompleteError));
  Value(6048, 10, &r);
  EXPECT_EQ(r, static_cast<uint32_t>(enumerationCompleteError));
  // More contexts: the arrays grow, the new instance starts from its counter.
  Seed([](Counters& k) {
    k.contexts = 5;
    k.context.RetcontextInfoInputFrameCount[4] = 9;
  });
  ASSERT_TRUE(Reads(6007, 4, 9.0f));
  EXPECT_EQ(Value(6007, -1), 609.0f);
  // Fewer: the count follows.
  Seed([](Counters& k) { k.contexts = 1; });
  ASSERT_TRUE(Reads(6007, -1, 100.0f));
  Value(6007, 1, &r);
  EXPECT_EQ(r, static_cast<uint32_t>(enumerationCompleteError));
}

TEST_F(Statistics, RatesPerSecondWithFilterAndWrap) {
  Seed([](Counters& k) { k.transport.RetnumPESErrorsPack[2] = 0xFFFFFFF0u; });
  Start();
  // With filter 0.0 and 0.2 s an increment of 10 is 50 per second.
  Seed([](Counters& k) {
    k.video.RetvideoInfoVLDErrorCount += 10;
    k.units[0] += 10;   // total and ADSP
    k.units[26] += 10;  // Sbrdg
  });
  ASSERT_TRUE(WaitFor([] { return Value(6006, 0) != 0.0f; }));
  EXPECT_EQ(Value(6006, 0), 50.0f);
  ASSERT_TRUE(WaitFor([] { return Value(6094, 0) != 0.0f; }));
  EXPECT_EQ(Value(6094, 0), 50.0f);
  EXPECT_EQ(Value(6067, 0), 50.0f);
  EXPECT_EQ(Value(6068, 0), 50.0f);
  EXPECT_EQ(Value(6069, 0), 0.0f);
  // The next sample sees no increment.
  ASSERT_TRUE(Reads(6006, 0, 0.0f));

  // A counter that wrapped from 16 below 2^32 to 16 counts 32.
  ASSERT_TRUE(WaitFor([] { return Value(6001, 2) == 0.0f; }));  // past the first sample
  Seed([](Counters& k) { k.transport.RetnumPESErrorsPack[2] = 16; });
  ASSERT_TRUE(WaitFor([] { return Value(6001, 2) != 0.0f; }));
  ASSERT_EQ(OS_TakeSemaphore(ErrorService_Sema4), 0);  // hold the sample still
  EXPECT_EQ(Value(6001, 2), 160.0f);
  EXPECT_EQ(Value(6001, 114), 160.0f);  // transport unit 114 is TSD 2
  EXPECT_EQ(Value(6001, -1), 160.0f);
  uint32_t r = 0;
  Value(6001, 7, &r);
  EXPECT_EQ(r, static_cast<uint32_t>(enumerationCompleteError));
  Value(6001, 116, &r);
  EXPECT_EQ(r, static_cast<uint32_t>(enumerationCompleteError));
  OS_GiveSemaphore(ErrorService_Sema4);

  // Filter 0.5: half the old value and half the new rate.
  SetErrorFilter(0.5f);
  Seed([](Counters& k) { k.video.RetvideoInfoVLDErrorCount += 10; });
  ASSERT_TRUE(WaitFor([] { return Value(6006, 0) != 0.0f; }));
  EXPECT_EQ(Value(6006, 0), 25.0f);
}

TEST_F(Statistics, TransportUnitsNameTheirInputs) {
  Seed([](Counters& k) {
    for (int i = 0; i < QV_STATS_TRANSPORT_INPUTS; ++i) k.transport.RetnumSectionCRCErrorsPack[i] = 0;
  });
  Start();
  const struct {
    int32_t unit;
    int input;
  } map[] = {{112, 0}, {113, 1}, {114, 2}, {115, 3}, {100, 4}, {101, 5}, {102, 6}};
  Seed([&](Counters& k) {
    for (const auto& m : map) k.transport.RetnumSectionCRCErrorsPack[m.input] += 2 * (m.input + 1);
  });
  ASSERT_TRUE(WaitFor([] { return Value(6003, 6) != 0.0f; }));
  ASSERT_EQ(OS_TakeSemaphore(ErrorService_Sema4), 0);
  for (const auto& m : map) {
    EXPECT_EQ(Value(6003, m.unit), Value(6003, m.input)) << m.unit;
    EXPECT_EQ(Value(6003, m.input), 10.0f * (m.input + 1)) << m.input;
  }
  uint32_t r = 0;
  for (int32_t bad : {99, 103, 111, 116, -2}) {
    Value(6003, bad, &r);
    EXPECT_EQ(r, static_cast<uint32_t>(enumerationCompleteError)) << bad;
  }
  OS_GiveSemaphore(ErrorService_Sema4);
}

TEST_F(Statistics, FilterAndIntervalSettings) {
  Start();
  ASSERT_NE(g_errSamplingInterval, nullptr);
  EXPECT_EQ(*g_errSamplingInterval, 0.2f);
  const struct {
    uint32_t ms;
    float interval;
  } intervals[] = {{50, 0.1f}, {0, 0.1f}, {1500, 1.5f}, {1, 0.1f}, {99, 0.1f}, {100, 0.1f}, {250, 0.25f}};
  for (const auto& c : intervals) {
    SetErrorServiceSamplingInterval(c.ms);
    EXPECT_EQ(*g_errSamplingInterval, c.interval) << c.ms;
  }
  const struct {
    float in, stored;
  } filters[] = {{1.5f, 1.0f}, {-2.0f, 0.0f}, {0.25f, 0.25f}, {1.0f, 1.0f}, {0.0f, 0.0f}};
  for (const auto& c : filters) {
    SetErrorFilter(c.in);
    EXPECT_EQ(*g_errFilter, c.stored) << c.in;
  }
}

TEST_F(Statistics, ResetClearsDriverCountersAndValues) {
  Seed([](Counters& k) {
    k.video.RetvideoInfoGlobalOutputFrameCount = 500;
    k.audio.RetAudioSamplingFrequency[0] = 44100;
  });
  Start();
  ASSERT_TRUE(Reads(6009, 0, 500.0f));
  ResetAllErrorServiceSelectors();
  uint32_t frames = 1;
  Seed([&](Counters& k) { frames = k.video.RetvideoInfoGlobalOutputFrameCount; });
  EXPECT_EQ(frames, 0u);  // the driver clears at once
  // The next sample clears every counter pair, so every value is 0 ...
  ASSERT_TRUE(Reads(6048, 0, 0.0f));
  EXPECT_EQ(Value(6009, 0), 0.0f);
  EXPECT_TRUE(WaitFor([] { return *g_needToReset == 0; }));
  // ... and sampling goes on from there.
  Seed([](Counters& k) { k.video.RetvideoInfoGlobalOutputFrameCount = 7; });
  EXPECT_TRUE(Reads(6009, 0, 7.0f));
}

TEST_F(Statistics, PrintedReports) {
  Seed([](Counters& k) { k.video.RetvideoInfoDestAspectRatio = -1.0f; });
  Start();
  ASSERT_TRUE(Reads(6037, 0, -1.0f));
  testing::internal::CaptureStdout();
  PrintErrorDesc(6007, -1);
  PrintErrorDesc(6001, 3);
  PrintErrorDesc(6095, 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "-1 All Context's\n\n6 TSD 3\n\n0 notFoundError\n\n");

  testing::internal::CaptureStdout();
  PrintErrorInsStatisticsInfo(0);
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("AudErrs/sec:0.000000\nPESErr/sec :0.000000\n", 0), 0u);
  EXPECT_NE(out.find("\nI/PframeCnt:notFoundError\n"), std::string::npos);
  EXPECT_NE(out.find("\n           :notFoundError\n"), std::string::npos);  // reserved
  EXPECT_NE(out.find("\nVidDstAspRatio:-1.000000\n"), std::string::npos);

  testing::internal::CaptureStdout();
  DumpErrorStatistics();
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("AudErrs/sec:\t0.000000\nPESErr/sec:\t\n\tTSD 0:\t0.000000\n\tTSD 1:\t0.000000\n", 0), 0u);
  EXPECT_NE(out.find("\nVidDstAspRatio:\t0xffffffff\n"), std::string::npos);
  EXPECT_NE(out.find("\nI/PframeCnt:\t0.000000\n"), std::string::npos);
  EXPECT_NE(out.find("\nAudEncFmt:\t\n\tTRANS:\t0.000000\n"), std::string::npos);

  GroupTransportInformation t{};
  t.RetnumPESBufferOverflow = 3;
  t.RetnumPESErrorsPack[0] = 4;
  t.RetnumSectionBytesPack[6] = 188;
  testing::internal::CaptureStdout();
  DumpTransportInformation(&t);
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("RetnumPESBufferOverflow = 3 \nRetnumPESErrorsPack = 4 \nRetnumTSErrorPacketsPack = 0 \n", 0),
            0u);
  std::string tail = "RetnumSectionPacketsPack = 0 \nRetnumSectionBytesPack = 188 \n";
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

// A reader in a separately started program: the test runs this binary
// again with only the peer test and HALYARD_STATS_PEER set.
TEST(StatisticsPeer, ReadsTheSharedTable) {
  if (std::getenv("HALYARD_STATS_PEER") == nullptr) GTEST_SKIP() << "run by Statistics.OtherProgramReads";
  Ravelin_Init();
  int32_t max = 0;
  const char* inst = "";
  const char* lng = "";
  float v = 0.0f;
  uint32_t a = QVStatisticsInfo(6007, 1, &max, &inst);
  std::string inst_copy = inst;
  int32_t m2 = 0;
  uint32_t b = QVStatisticsInfo(6001, -3, &m2, &lng);
  uint32_t c = QVStatistics(6007, 1, &v);
  std::printf("peer %u %u %u %d [%s] [%s] %f\n", a, b, c, max, inst_copy.c_str(), lng, v);
  std::fflush(stdout);
  Ravelin_Terminate();
}

TEST_F(Statistics, OtherProgramReads) {
  Seed([](Counters& k) {
    k.contexts = 2;
    k.context.RetcontextInfoInputFrameCount[1] = 77;
  });
  Start();
  ASSERT_TRUE(Reads(6007, 1, 77.0f));
  char self[PATH_MAX] = {};
  ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
  std::string cmd = std::string("HALYARD_STATS_PEER=1 '") + self +
                    "' --gtest_filter=StatisticsPeer.ReadsTheSharedTable 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
  EXPECT_EQ(::pclose(p), 0) << out;
  EXPECT_NE(out.find("peer 0 0 0 1 [Ctxt 1] [PESErrorsPerSecond] 77.000000\n"), std::string::npos) << out;
}

}  // namespace
