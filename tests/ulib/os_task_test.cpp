// Tasks, ticks, heap and the random generator.
#include "os_task.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "halyard/testing/board_fixture.h"
#include "halyard/testing/wait_until.h"
#include "os_kernel.h"

namespace {

std::atomic<int> ran{0};
void Count(std::uintptr_t arg) {
  ran += static_cast<int>(arg);
  OS_SelfDeleteTask();
}

using halyard::testing::WaitUntil;

// Threads of this process.
int ThreadCount() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

long long MonotonicUs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000LL + t.tv_nsec / 1000;
}

// The tick count with the monotonic time just before and just after it was
// read; taken again when the reading was held up.
struct TickReading {
  std::uint32_t ticks;
  long long before_us, after_us;
};
TickReading ReadTicks() {
  TickReading r{};
  for (int i = 0; i < 100; ++i) {
    r.before_us = MonotonicUs();
    r.ticks = OS_GetTickCount();
    r.after_us = MonotonicUs();
    if (r.after_us - r.before_us < 2000) break;
  }
  return r;
}

TEST(OsTask, PriorityOutsideRangeStartsNothing) {
  ran = 0;
  EXPECT_EQ(OS_SpawnTask(Count, "tBad", 0, 4096, 1), 0u);
  EXPECT_EQ(OS_SpawnTask(Count, "tBad", 256, 4096, 1), 0u);
  EXPECT_NE(OS_SpawnTask(Count, "tLow", 1, 4096, 1), 0u);
  EXPECT_NE(OS_SpawnTask(Count, "tHigh", 255, 4096, 10), 0u);
  EXPECT_TRUE(WaitUntil([] { return ran == 11; }));
  OS_TASK_ID id;
  EXPECT_TRUE(WaitUntil([&] { return OS_FindTaskByName("tHigh", &id) == notFoundError; }))
      << "a task that deleted itself leaves the list";
}

void Park(std::uintptr_t) { OS_SelfSuspendTask(); }

TEST(OsTask, FindListAndDelete) {
  const int threads = ThreadCount();
  OS_TASK_ID id = OS_SpawnTask(Park, "tVideoControl", 100, 8192, 0);
  ASSERT_NE(id, 0u);
  OS_TASK_ID found = 0;
  EXPECT_EQ(OS_FindTaskByName("TVIDEOCONTROL", &found), noError);
  EXPECT_EQ(found, id);
  char name[64] = {};
  EXPECT_EQ(OS_FindTaskName(name, id), noError);
  EXPECT_STREQ(name, "tVideoControl");
  EXPECT_EQ(OS_FindTaskName(name, 12345), notFoundError);
  testing::internal::CaptureStdout();
  EXPECT_EQ(OS_FindTaskName(nullptr, id), generalError);
  OS_ListTasks();
  std::fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("OS_FindTaskName: Buffer is not allocated\n"), std::string::npos);
  // Tests run with HALYARD_NO_RT: every spawned task records priority 1.
  EXPECT_NE(out.find("Taskname = tVideoControl Taskid:"), std::string::npos) << out;
  EXPECT_NE(out.find("TaskPriority:    1 \n"), std::string::npos) << out;
  EXPECT_EQ(OS_DeleteTask(id), 0);
  EXPECT_EQ(OS_FindTaskByName("tVideoControl", &found), notFoundError);
  // Deletion cancels the thread; its record is freed as it unwinds, before
  // the thread ends, so that the leak check at exit does not race it.
  EXPECT_TRUE(WaitUntil([threads] { return ThreadCount() == threads; }));
}

TEST(OsTask, MainThreadIsAdoptedOnce) {
  OS_TASK_ID a = OS_GetSelfID();
  OS_TASK_ID b = OS_GetSelfID();
  EXPECT_EQ(a, b);
  char name[64];
  ASSERT_EQ(OS_FindTaskName(name, a), noError);
  EXPECT_STREQ(name, "tMain");
  EXPECT_STREQ(OS_GetTaskVariables(TRACER_TASK_VAR)->tracerTaskVar.tname, "tMain");
  testing::internal::CaptureStdout();
  EXPECT_EQ(OS_GetTaskVariables(TRANSACTION_Q_TASK_VAR), nullptr);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Wrong Index\n");
}

TEST(OsTask, TaskNameIsCutTo23ForTraces) {
  static std::atomic<bool> done{false};
  static char seen[24];
  done = false;
  OS_SpawnTask(
      [](std::uintptr_t) {
        std::memcpy(seen, OS_GetTaskVariables(0)->tracerTaskVar.tname, sizeof seen);
        done = true;
        OS_SelfDeleteTask();
      },
      "tAVeryLongTaskNameThatGoesOn", 50, 4096, 0);
  ASSERT_TRUE(WaitUntil([] { return done.load(); }));
  EXPECT_STREQ(seen, "tAVeryLongTaskNameThatG");
}

TEST(OsHeap, FreeClearsAndReallocKeepsOnFailure) {
  void* p = nullptr;
  OS_Free(&p);
  EXPECT_EQ(p, nullptr);
  p = std::malloc(16);
  std::memset(p, 0x5A, 16);
  void* q = OS_Realloc(&p, 16, 64);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(p, q);
  EXPECT_EQ(static_cast<unsigned char*>(p)[15], 0x5A);
  void* before = p;
  EXPECT_EQ(OS_Realloc(&p, 64, static_cast<std::size_t>(-1) / 2), nullptr);
  EXPECT_EQ(p, before);
  OS_Free(&p);
  EXPECT_EQ(p, nullptr);
}

TEST(OsRandom, GeneratorSequence) {
  srand(0);
  EXPECT_EQ(rand(), 0);
  // state is now 0x3A599563
  std::uint32_t state = 0x3A599563u;
  for (int i = 0; i < 5; ++i) {
    std::uint32_t r = (state & 0xF0F0F0F0u) >> 7;
    state ^= r ^ 0x3A599563u;
    EXPECT_EQ(static_cast<std::uint32_t>(rand()), r);
  }
  srand(1234);
  int a = rand();
  srand(1234);
  EXPECT_EQ(rand(), a);
}

// The count runs 100 ticks a second within a second and jumps by 4.8576 at
// each whole second (a second is 2^20 units), about 104.86 a second. Over an
// interval of L seconds, measured on the monotonic clock around both
// readings, that is 100 L plus 4.8576 for each of the floor(L) or ceil(L)
// whole seconds passed, give or take one tick of rounding: however long
// the machine held the test up, and apart from 100 or 110 a second.
TEST(OsTicks, RateAndTickClock) {
  EXPECT_EQ(OS_GetTicksPerSecond(), 100u);
  const TickReading a = ReadTicks();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const TickReading b = ReadTicks();
  if (b.ticks <= a.ticks) GTEST_SKIP() << "across the 2048-second wrap";
  const double shortest = (b.before_us - a.after_us) / 1e6, longest = (b.after_us - a.before_us) / 1e6;
  const double low = 100 * shortest + 4.8576 * std::floor(shortest) - 1;
  const double high = 100 * longest + 4.8576 * std::ceil(longest) + 1;
  EXPECT_GE(b.ticks - a.ticks, low) << shortest << " s";
  EXPECT_LE(b.ticks - a.ticks, high) << longest << " s";
  const double seconds = (shortest + longest) / 2;
  EXPECT_GT(b.ticks - a.ticks, 102 * seconds) << "faster than 100 a second";
}

TEST(OsMisc, CachedSegmentAndBusyWait) {
  EXPECT_EQ(OS_AddressIsInCachedMemory(0x80001000u), 1);
  EXPECT_EQ(OS_AddressIsInCachedMemory(0x9FFFFFFFu), 1);
  EXPECT_EQ(OS_AddressIsInCachedMemory(0xA0000000u), 0);
  EXPECT_EQ(OS_AddressIsInCachedMemory(0x40000000u), 0);
  BusyWaitLoop(1000);
}

TEST(OsMiscDeathTest, InterruptLockBeforeBringUpIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        dup2(2, 1);
        OS_DisableInterrupts();
      },
      "ASSERT Failure at Linux/ulib/QVLibrary line 1329: NULL Sema4");
}

TEST(OsTaskDeathTest, DeletingAnUnknownTaskIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(OS_DeleteTask(0x1000), "curr_task != \\(\\(void\\*\\)0\\)");
}

}  // namespace

// The failing-realloc case asks for an impossible size on purpose: let the
// sanitizer's allocator fail it the way malloc does.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
