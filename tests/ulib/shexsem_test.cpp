// Shared/exclusive semaphores: sharers, an exclusive taker waiting for them,
// nesting in both modes, the time-out variants and the misuse that ends the
// process.
#include <unistd.h>

#include <gtest/gtest.h>

#include "stdout_death.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "ShExSem.h"
#include "halyard/board/osal.h"
#include "halyard/testing/wait_until.h"
#include "library_fixture.h"
#include "memory_library.h"

using halyard::testing::InChild;
using halyard::testing::WaitUntil;
using halyard::testing::LibraryTest;

namespace {

// Gives each test one fresh semaphore. Base set-up runs first and base tear-down last, so the
// semaphore is created and deleted while the library fixture is in place.
class ShExSemTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    sem = CreateShExSemaphore("display");
    ASSERT_NE(sem, nullptr);
  }
  void TearDown() override {
    // A failed assertion can leave a take outstanding, and DeleteShExSemaphore ends the process on
    // a semaphore that is still shared. Such a record is left alone, as is the null left by a
    // failed SetUp.
    if (sem != nullptr && sem->shareCnt == 0 && sem->exclCnt == 0) DeleteShExSemaphore(sem);
    LibraryTest::TearDown();
  }
  // Runs `fn` on another thread (a task of its own) and waits for it.
  template <typename F>
  static void OnOtherTask(F fn) {
    // Holds belong to tasks, so a take on the test's own thread would nest instead of competing.
    // Joining at once means the caller's next check sees everything fn did.
    std::thread t(fn);
    t.join();
  }
  ShExSem* sem = nullptr;
};

TEST_F(ShExSemTest, RecordLivesInTheWindowWithNamedSemaphores) {
  EXPECT_TRUE(AddressIsInReservedWindow(sem));
  char name[64] = {};
  ASSERT_EQ(OS_FindSemaphoreName(name, sem->sem2), noError);
  char want[64];
  std::snprintf(want, sizeof want, "ShExSem2@0x%08X display",
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(sem)));
  EXPECT_STREQ(name, want);
}

TEST_F(ShExSemTest, NestedSharedTakesGiveTheResourceOnTheLastGive) {
  EXPECT_EQ(TakeSharedSemaphore(sem), 0);
  EXPECT_EQ(sem->shareCnt, 1u);
  // A first take returns 0 and a nested one the task's depth, here 2. shareCnt counts sharing
  // tasks, not takes, so it stays 1 until the depth falls back to 0.
  EXPECT_EQ(TakeSharedSemaphore(sem), 2);  // nested: the count
  EXPECT_EQ(sem->shareCnt, 1u);
  // The resource is held for the sharers: an exclusive take elsewhere fails.
  OnOtherTask([&] { EXPECT_NE(TakeExclusiveSemaphore_NoWait(sem), 0); });
  GiveShExSemaphore(sem);
  EXPECT_EQ(sem->shareCnt, 1u);
  OnOtherTask([&] { EXPECT_NE(TakeExclusiveSemaphore_NoWait(sem), 0); });
  GiveShExSemaphore(sem);
  EXPECT_EQ(sem->shareCnt, 0u);
  OnOtherTask([&] {
    EXPECT_EQ(TakeExclusiveSemaphore_NoWait(sem), 0);
    GiveShExSemaphore(sem);
  });
}

TEST_F(ShExSemTest, ExclusiveTakerWaitsForSharersAndNewSharersQueueBehindIt) {
  // Holds B inside its exclusive section until the main thread has seen bHas; joining B before
  // setting this to 1 would hang.
  std::atomic<int> stage{0};
  ASSERT_EQ(TakeSharedSemaphore(sem), 0);  // task A
  std::atomic<bool> bHas{false}, cHas{false};
  std::thread b([&] {
    EXPECT_EQ(TakeExclusiveSemaphore(sem), 0);
    bHas = true;
    while (stage.load() < 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(cHas.load());  // C waited behind B
    GiveShExSemaphore(sem);
  });
  // B must be blocked on sem2 before C starts, or C could join A as an ordinary sharer and the
  // queueing would go untested.
  ASSERT_TRUE(WaitUntil([&] { return halyard::board::osal::SemaphoreWaiters(sem->sem2) == 1; }));
  EXPECT_FALSE(bHas.load());
  std::thread c([&] {
    EXPECT_EQ(TakeSharedSemaphore(sem), 0);
    cHas = true;
    GiveShExSemaphore(sem);
  });
  ASSERT_TRUE(WaitUntil([&] { return halyard::board::osal::SemaphoreWaiters(sem->sem3) == 1; }));
  EXPECT_FALSE(cHas.load());  // behind the waiting exclusive taker
  // Were this nested take to queue behind B, A would wait for B while B waits for A's share. A's
  // depth goes to 2, so two gives are needed to let B in.
  EXPECT_EQ(TakeSharedSemaphore(sem), 2);  // A may still nest
  GiveShExSemaphore(sem);
  GiveShExSemaphore(sem);  // A is out: B gets it
  EXPECT_TRUE(WaitUntil([&] { return bHas.load(); }));
  stage = 1;
  b.join();
  c.join();
  EXPECT_TRUE(cHas.load());
  EXPECT_EQ(sem->shareCnt, 0u);
  EXPECT_EQ(sem->exTask, 0u);
}

TEST_F(ShExSemTest, ExclusiveHolderNestsSharedThenExclusive) {
  ASSERT_EQ(TakeExclusiveSemaphore(sem), 0);
  // Shared takes under an exclusive hold have their own counter, exclShareCnt, so the first
  // returns 1 rather than 0. The exclusive take after them returns exclCnt, also 2.
  EXPECT_EQ(TakeSharedSemaphore(sem), 1);
  EXPECT_EQ(TakeSharedSemaphore(sem), 2);
  EXPECT_EQ(TakeExclusiveSemaphore(sem), 2);
  // Gives do not mirror the order of the takes: the last take was exclusive, yet exclShareCnt runs
  // 2, 1, 0 before exclCnt drops from 2.
  EXPECT_EQ(GiveShExSemaphore(sem), 1);  // shared takes go first
  EXPECT_EQ(GiveShExSemaphore(sem), 0);
  EXPECT_EQ(sem->exclShareCnt, 0u);
  EXPECT_EQ(sem->exclCnt, 2u);
  GiveShExSemaphore(sem);
  EXPECT_EQ(sem->exclCnt, 1u);
  OnOtherTask([&] { EXPECT_NE(TakeSharedSemaphore_NoWait(sem), 0); });
  GiveShExSemaphore(sem);
  EXPECT_EQ(sem->exTask, 0u);
  OnOtherTask([&] {
    EXPECT_EQ(TakeSharedSemaphore_NoWait(sem), 0);
    GiveShExSemaphore(sem);
  });
}

TEST_F(ShExSemTest, TimedVariantsGiveUpAfterTheirTicks) {
  ASSERT_EQ(TakeExclusiveSemaphore(sem), 0);
  OnOtherTask([&] {
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_NE(TakeSharedSemaphore_Wait(sem, 20), 0);
    // Had the timed-out shared take left this task listed as a sharer, this call would end the
    // process instead of returning non-zero.
    EXPECT_NE(TakeExclusiveSemaphore_Wait(sem, 20), 0);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    // Only a lower bound is tested, so late wake-ups on a busy machine still pass; 350 ms over 40
    // ticks asks for at least 8.75 ms a tick.
    EXPECT_GE(ms, 350);  // two waits of 20 ticks
    // Nothing of the failed takes is left behind.
    EXPECT_EQ(sem->shareCnt, 0u);
  });
  GiveShExSemaphore(sem);
  OnOtherTask([&] {
    EXPECT_EQ(TakeSharedSemaphore_Wait(sem, 20), 0);
    EXPECT_EQ(TakeSharedSemaphore_Wait(sem, 20), 0);  // nested forms return 0
    GiveShExSemaphore(sem);
    GiveShExSemaphore(sem);
    // Both shared gives have to come first, since asking for exclusive while still sharing is
    // fatal.
    EXPECT_EQ(TakeExclusiveSemaphore_Wait(sem, 20), 0);
    EXPECT_EQ(TakeExclusiveSemaphore_NoWait(sem), 0);
    GiveShExSemaphore(sem);
    GiveShExSemaphore(sem);
  });
  EXPECT_EQ(sem->exclCnt, 0u);
}

TEST_F(ShExSemTest, ForkedChildIsNotTheParentsTask) {
  // A child repeats its parent's task ids; it must not count as the holder.
  ASSERT_EQ(TakeExclusiveSemaphore(sem), 0);
  // The child reports through its exit code because a failed EXPECT there would not reach the
  // parent's test result; 0 means the take was refused.
  int rc = InChild([&] { return TakeExclusiveSemaphore_NoWait(sem) != 0 ? 0 : 1; });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(sem->exclCnt, 1u);
  GiveShExSemaphore(sem);
  rc = InChild([&] {
    if (TakeExclusiveSemaphore_NoWait(sem) != 0) return 1;
    // The record is shared memory, so a hold the child kept would outlast it and stop TearDown
    // from deleting the semaphore.
    GiveShExSemaphore(sem);
    return 0;
  });
  EXPECT_EQ(rc, 0);
}

TEST_F(ShExSemTest, PrintShowsTheRecord) {
  ASSERT_EQ(TakeSharedSemaphore(sem), 0);
  testing::internal::CaptureStdout();
  printShExSem(sem);
  std::string out = testing::internal::GetCapturedStdout();
  char head[80];
  std::snprintf(head, sizeof head, "For shared exclusive semaphore 0x%08x:\n\tsem1 = 0x%08x\n",
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(sem)), sem->sem1);
  // rfind from position 0 finds only a match at the very start, so this is a prefix test.
  EXPECT_EQ(out.rfind(head, 0), 0u);
  EXPECT_NE(out.find("\tshareCnt=1, exclCnt=0, exclShareCnt=0, exTask=0x00000000\n\tList of shared tasks:\n"),
            std::string::npos);
  char slot[40];
  // A slot prints as task id and depth; unused slots show zero for both.
  std::snprintf(slot, sizeof slot, "\t\t0x%08x [1]\n", static_cast<unsigned>(OS_GetSelfID()));
  EXPECT_NE(out.find(slot), std::string::npos);
  EXPECT_NE(out.find("\t\t0x00000000 [0]\n"), std::string::npos);
  GiveShExSemaphore(sem);
}

// Each death scenario makes its own semaphore in the dying child: the record
// is shared memory, so the parent's must not see the child's takes.
using ShExSemDeathTest = ShExSemTest;

TEST_F(ShExSemDeathTest, SeventhSharerEndsTheProcess) {
  EXPECT_LIB_DEATH(
      {
        ShExSem* s = CreateShExSemaphore("seven");
        std::vector<std::thread> sharers;
        std::atomic<int> in{0};
        for (int i = 0; i < MAX_SHARED_TASKS; ++i)
          sharers.emplace_back([&] {
            TakeSharedSemaphore(s);
            // Counted after the take, so the main thread goes on only once every slot is filled.
            // The sharers then sleep for good to keep their slots, and the main thread's own take
            // is the one too many.
            ++in;
            for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(50));
          });
        while (in < MAX_SHARED_TASKS) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        TakeSharedSemaphore(s);
      },
      "ASSERT Failure at Linux/ulib/../../common/ShExSem line 149: TakeSharedSemaphore: Too many shared "
      "tasks. Increase MAX_SHARED_TASKS");
}

TEST_F(ShExSemDeathTest, MisuseEndsTheProcess) {
  // An exclusive taker waits for sharers to leave, so one that is itself a sharer would wait on
  // itself. All three variants refuse this, even those that would give up.
  EXPECT_LIB_DEATH(
      {
        ShExSem* s = CreateShExSemaphore("a");
        TakeSharedSemaphore(s);
        TakeExclusiveSemaphore(s);
      },
      "line 312: TakeExclusiveSemaphore: cannot take shared, exclusive");
  EXPECT_LIB_DEATH(
      {
        ShExSem* s = CreateShExSemaphore("b");
        TakeSharedSemaphore(s);
        TakeExclusiveSemaphore_Wait(s, 10);
      },
      "line 346: TakeExclusiveSemaphore_Wait: cannot take shared, exclusive");
  EXPECT_LIB_DEATH(
      {
        ShExSem* s = CreateShExSemaphore("c");
        TakeSharedSemaphore(s);
        TakeExclusiveSemaphore_NoWait(s);
      },
      "line 385: TakeExclusiveSemaphore_NoWait: cannot take shared, exclusive");
  EXPECT_LIB_DEATH(GiveShExSemaphore(CreateShExSemaphore("d")),
               "line 436: GiveShExSemaphore: shared: bad share count");
  // The ended thread never gave its share, so shareCnt is 1 and the bad-count check passes; the
  // give then fails because the calling task has no slot.
  EXPECT_LIB_DEATH(
      {
        ShExSem* s = CreateShExSemaphore("e");
        std::thread t([&] { TakeSharedSemaphore(s); });
        t.join();
        GiveShExSemaphore(s);
      },
      "line 449: GiveShExSemaphore: Task did not take it");
  EXPECT_LIB_DEATH(
      {
        ShExSem* s = CreateShExSemaphore("f");
        TakeSharedSemaphore(s);
        DeleteShExSemaphore(s);
      },
      "line 101: DeleteShExSemaphore: semaphore still shared");
}

}  // namespace
