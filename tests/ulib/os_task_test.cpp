// Tasks, ticks, heap and the random generator.
#include "os_task.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "halyard/testing/board_fixture.h"
#include "os_kernel.h"

namespace {

std::atomic<int> ran{0};
void Count(std::uintptr_t arg) {
  ran += static_cast<int>(arg);
  OS_SelfDeleteTask();
}

bool WaitFor(const std::function<bool()>& cond, int ms = 3000) {
  for (int i = 0; i < ms / 5; ++i) {
    if (cond()) return true;
    usleep(5000);
  }
  return cond();
}

TEST(OsTask, PriorityOutsideRangeStartsNothing) {
  ran = 0;
  EXPECT_EQ(OS_SpawnTask(Count, "tBad", 0, 4096, 1), 0u);
  EXPECT_EQ(OS_SpawnTask(Count, "tBad", 256, 4096, 1), 0u);
  EXPECT_NE(OS_SpawnTask(Count, "tLow", 1, 4096, 1), 0u);
  EXPECT_NE(OS_SpawnTask(Count, "tHigh", 255, 4096, 10), 0u);
  EXPECT_TRUE(WaitFor([] { return ran == 11; }));
  OS_TASK_ID id;
  EXPECT_TRUE(WaitFor([&] { return OS_FindTaskByName("tHigh", &id) == notFoundError; }))
      << "a task that deleted itself leaves the list";
}

void Park(std::uintptr_t) { OS_SelfSuspendTask(); }

TEST(OsTask, FindListAndDelete) {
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
  ASSERT_TRUE(WaitFor([] { return done.load(); }));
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

TEST(OsTicks, RateAndTickClock) {
  EXPECT_EQ(OS_GetTicksPerSecond(), 100u);
  std::uint32_t t0 = OS_GetTickCount();
  sleep(1);
  std::uint32_t t1 = OS_GetTickCount();
  if (t1 > t0) {  // not across the 2048-second wrap
    EXPECT_GE(t1 - t0, 104u);
    EXPECT_LE(t1 - t0, 106u);
  }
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
