// Kernel objects through libqvapi against the simulated OS driver.
#include "os_kernel.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "halyard/board/board.h"
#include "halyard/board/osal.h"
#include "halyard/board/transport_fifo.h"
#include "halyard/testing/board_fixture.h"
#include "halyard/testing/wait_until.h"
#include "transport_gateway.h"

namespace osal = halyard::board::osal;
namespace board = halyard::board;
using halyard::testing::NowMs;
using halyard::testing::RunInChild;
using halyard::testing::WaitUntil;

namespace {

// Runs each test in the test process itself, on the board that BoardTest sets up. The library
// keeps its connections in process-wide state, so what one test opened has to be closed before the
// next one starts.
class KernelTest : public halyard::testing::BoardTest {
 protected:
  // The library's own connections go first, while the board is still there; the base class takes
  // its part down last.
  void TearDown() override {
    OsalTerminate();
    TransportTerminate();
    BoardTest::TearDown();
  }
};

// Bytes written to FIFO `id` and not yet read.
int FifoPending(int id) {
  // O_NONBLOCK lets the open return even when nobody has the FIFO open for writing. A failed open
  // gives -1 rather than 0, so a caller that polls for 0 can't take it for an empty FIFO.
  int fd = board::Open(("/dev/rtf" + std::to_string(id)).c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return -1;
  int n = -1;
  // FIONREAD only counts the bytes and consumes none, so the real reader still gets its records.
  if (::ioctl(fd, FIONREAD, &n) != 0) n = -1;
  board::Close(fd);
  return n;
}

TEST_F(KernelTest, BinarySemaphoreInitialFlagUsesTheLowByte) {
  // 0x100 is non-zero as a whole, but its low byte is 0, so this semaphore starts taken. The 1 of
  // the next line has low byte 1, so that one starts available.
  OS_SEMAPHORE_ID taken = OS_CreateBinarySemaphore("s_taken", 1, 0x100);
  OS_SEMAPHORE_ID avail = OS_CreateBinarySemaphore("s_avail", 1, 1);
  ASSERT_NE(taken, 0u);
  ASSERT_NE(avail, 0u);
  // The no-wait takes show the state without blocking: the first semaphore refuses at once, the
  // second allows exactly one take and then refuses until it is given again.
  EXPECT_NE(OS_TakeSemaphore_NoWait(taken), 0);
  EXPECT_EQ(OS_TakeSemaphore_NoWait(avail), 0);
  EXPECT_NE(OS_TakeSemaphore_NoWait(avail), 0);
  EXPECT_EQ(OS_GiveSemaphore(avail), 0);
  EXPECT_EQ(OS_TakeSemaphore(avail), 0);
  // One name, one semaphore.
  EXPECT_EQ(OS_CreateBinarySemaphore("s_taken", 1, 1), taken);
  OS_SEMAPHORE_ID found = 0;
  EXPECT_EQ(OS_FindSemaphoreByName("s_avail", &found), noError);
  EXPECT_EQ(found, avail);
  EXPECT_EQ(OS_FindSemaphoreByName("nope", &found), notFoundError);
  char name[64];
  EXPECT_EQ(OS_FindSemaphoreName(name, taken), noError);
  EXPECT_STREQ(name, "s_taken");
  // Created twice, so it goes at the second delete.
  EXPECT_EQ(OS_DeleteSemaphore(taken), 0);
  EXPECT_EQ(OS_FindSemaphoreName(name, taken), noError);
  EXPECT_EQ(OS_DeleteSemaphore(taken), 0);
  EXPECT_EQ(OS_FindSemaphoreName(name, taken), notFoundError);
}

TEST_F(KernelTest, TakeWithTimeOutWaitsItsTicks) {
  // The count starts at 0 and nobody gives yet, so the take below can end only by its time-out.
  OS_SEMAPHORE_ID s = OS_CreateCountingSemaphore("count", 1, 0);
  ASSERT_NE(s, 0u);
  long long t0 = NowMs();
  int r = OS_TakeSemaphore_Wait(s, 30);
  long long dt = NowMs() - t0;
  EXPECT_NE(r, 0);
  EXPECT_LT(r, 3700) << "a time-out is not printed as an error";
  // A tick is 10 ms, so 30 ticks are 300 ms; the lower bound of 290 allows for one tick that had
  // already begun. The upper bound is loose, for a busy machine.
  EXPECT_GE(dt, 290);
  EXPECT_LT(dt, 1500);
  // Given from another thread while waiting.
  std::thread giver([s] {
    // Gives only once the main thread is seen waiting, so the first give has to end a wait in
    // progress. The second must stay in the count for the no-wait take after the join.
    WaitUntil([s] { return osal::SemaphoreWaiters(s) == 1; });
    OS_GiveSemaphore(s);
    OS_GiveSemaphore(s);
  });
  t0 = NowMs();
  // The time-out of 500 ticks is 5 s, so returning within 2 s shows that the give ended the wait.
  EXPECT_EQ(OS_TakeSemaphore_Wait(s, 500), 0);
  EXPECT_LT(NowMs() - t0, 2000);
  giver.join();
  EXPECT_EQ(OS_TakeSemaphore_NoWait(s), 0) << "counted twice";
  t0 = NowMs();
  // A delay that runs its full length returns kResultNotTaken, so here that value means success.
  // 20 ticks are 200 ms, checked against 190.
  EXPECT_EQ(OS_Delay(20), osal::kResultNotTaken);
  EXPECT_GE(NowMs() - t0, 190);
}

// A give finds its waiter however closely the two race: two sides hand
// the turn back and forth, each waiting at most two seconds for it; the
// other side is a thread of this process, then a process of its own.
TEST_F(KernelTest, EveryGiveWakesItsWaiter) {
  // Both start taken, so a successful take can only come from a give of the other side.
  OS_SEMAPHORE_ID ping = OS_CreateBinarySemaphore("ping", 1, 0), pong = OS_CreateBinarySemaphore("pong", 1, 0);
  ASSERT_NE(ping, 0u);
  ASSERT_NE(pong, 0u);
  constexpr int kRounds = 3000;
  // Answers each ping with a pong; 1 when a ping never came (then the
  // other side misses its pong too, and both stop).
  auto answer = [](OS_SEMAPHORE_ID in, OS_SEMAPHORE_ID out) {
    for (int i = 0; i < kRounds; ++i) {
      // 200 ticks are the two seconds. Returning at the first miss matters: if each of the 3000
      // rounds ran into its time-out, the test would last 6000 s.
      if (OS_TakeSemaphore_Wait(in, 200) != 0) return 1;
      OS_GiveSemaphore(out);
    }
    return 0;
  };
  for (const bool process : {false, true}) {
    SCOPED_TRACE(process ? "other process" : "other thread");
    // The -1 stays if no result is ever stored. Otherwise 0 means that all rounds were answered, 1
    // that a ping was missed, and 100 that the child didn't find the semaphores.
    std::atomic<int> missedThere{-1};
    std::thread other([&] {
      if (!process) {
        missedThere = answer(ping, pong);
        return;
      }
      // RunInChild returns only when the child has ended, so it runs on this thread while the main
      // thread plays the pinging side.
      missedThere = RunInChild([&] {
        OsalTerminate();  // a fresh process opens the node itself
        OS_SEMAPHORE_ID in = 0, out = 0;
        // Looks both up by name, though the fork also copied the ids, because a process of its own
        // would have only the names to go by.
        if (OS_FindSemaphoreByName("ping", &in) != noError || OS_FindSemaphoreByName("pong", &out) != noError)
          return 100;
        return answer(in, out);
      });
    });
    int missedHere = 0;
    // Stops at the first miss. If the other side never started or gave up, this loop ends after
    // one time-out instead of one for each round.
    for (int i = 0; i < kRounds && missedHere == 0; ++i) {
      OS_GiveSemaphore(ping);
      if (OS_TakeSemaphore_Wait(pong, 200) != 0) missedHere = 1;
    }
    other.join();
    EXPECT_EQ(missedHere, 0);
    EXPECT_EQ(missedThere, 0);
  }
  EXPECT_EQ(OS_DeleteSemaphore(ping), 0);
  EXPECT_EQ(OS_DeleteSemaphore(pong), 0);
}

// A reloaded board forgets the delay semaphore the process kept.
TEST_F(KernelTest, DelayStillWaitsAfterTheBoardIsReloaded) {
  // This first delay makes the process keep a delay semaphore, which the unload below then makes
  // stale.
  EXPECT_EQ(OS_Delay(1), osal::kResultNotTaken);
  OsalTerminate();
  ASSERT_EQ(halyard::board::Unload(), 0);
  ASSERT_EQ(halyard::board::Load(), 0);
  // What the library prints here is captured and dropped; the test judges only the result and the
  // time taken.
  testing::internal::CaptureStdout();
  long long t0 = NowMs();
  EXPECT_EQ(OS_Delay(20), osal::kResultNotTaken);
  // A delay that used the stale semaphore could fail at once instead of waiting, and the lower
  // bound would show that.
  EXPECT_GE(NowMs() - t0, 190);
  testing::internal::GetCapturedStdout();
}

TEST_F(KernelTest, FlushReleasesEveryWaiterAndDeleteWakesThem) {
  OS_SEMAPHORE_ID s = OS_CreateBinarySemaphore("flush", 1, 0);
  std::atomic<int> released{0};
  // The comparison binds tighter than +=, so each thread adds 1 only if its take returned 0.
  std::thread a([&] { released += OS_TakeSemaphore(s) == 0; });
  std::thread b([&] { released += OS_TakeSemaphore(s) == 0; });
  // Both threads must already be blocked: one that began its take after the flush would find the
  // semaphore still taken, and its join would never return.
  ASSERT_TRUE(WaitUntil([s] { return osal::SemaphoreWaiters(s) == 2; }));
  OS_FlushSemaphore(s);
  a.join();
  b.join();
  EXPECT_EQ(released, 2);
  std::atomic<int> result{0};
  std::thread c([&] { result = OS_TakeSemaphore(s); });
  ASSERT_TRUE(WaitUntil([s] { return osal::SemaphoreWaiters(s) == 1; }));
  // The message comes from the woken thread, so the capture has to begin before the delete and be
  // read only after the join.
  testing::internal::CaptureStdout();
  OS_DeleteSemaphore(s);
  c.join();
  std::fflush(stdout);
  EXPECT_EQ(result, static_cast<int>(notActiveError));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "OS_TakeSemaphore: returned 3719 notActiveError\n");
}

TEST_F(KernelTest, MutexSemaphoreIsOwnedAndRecursive) {
  OS_SEMAPHORE_ID m = OS_CreateMutexSemaphore("mtx");
  ASSERT_NE(m, 0u);
  EXPECT_EQ(OS_TakeSemaphore(m), 0);
  EXPECT_EQ(OS_TakeSemaphore(m), 0);
  std::atomic<int> other{-1};
  // Uses the no-wait form, since a blocking take would hang here: the main thread owns the mutex
  // and gives it back only after this join.
  std::thread t([&] { other = OS_TakeSemaphore_NoWait(m); });
  t.join();
  EXPECT_NE(other, 0);
  // Two takes by the owner need two gives. After them another thread can take the mutex, which the
  // next thread shows; `other` is non-zero until then, so the 0 must come from its take.
  EXPECT_EQ(OS_GiveSemaphore(m), 0);
  EXPECT_EQ(OS_GiveSemaphore(m), 0);
  std::thread u([&] {
    other = OS_TakeSemaphore_NoWait(m);
    OS_GiveSemaphore(m);
  });
  u.join();
  EXPECT_EQ(other, 0);
}

TEST_F(KernelTest, ObjectsFoundByNameInAForkedProcess) {
  OS_SEMAPHORE_ID s = OS_CreateBinarySemaphore("shared_sem", 1, 0);
  ASSERT_NE(s, 0u);
  long long t0 = NowMs();
  OS_MESSAGEQUEUE_ID up = OS_CreateKernelMessageQueue("toParent", 1, 4, 16);
  EXPECT_GE(NowMs() - t0, 950) << "creation pauses one second";
  ASSERT_NE(up, 0u);
  std::atomic<int> child{-1};
  // RunInChild blocks until the child ends, and the child waits for a give from this process, so
  // it has to run on a thread of its own.
  std::thread runner([&] {
    child = RunInChild([] {
      OsalTerminate();  // a fresh process opens the node itself
      OS_SEMAPHORE_ID id = 0;
      // Each step of the child has its own exit code, 1 to 4, so a failure tells which step broke.
      if (OS_FindSemaphoreByName("shared_sem", &id) != noError) return 1;
      if (OS_TakeSemaphore_Wait(id, 500) != 0) return 2;  // blocks until the parent gives
      OS_MESSAGEQUEUE_ID q = 0;
      if (OS_FindKernelMessageQueueByName("toParent", &q) != noError) return 3;
      const char msg[] = "from child";
      return OS_SendKernelMessage(q, msg, sizeof msg) == noError ? 0 : 4;
    });
  });
  EXPECT_TRUE(WaitUntil([s] { return osal::SemaphoreWaiters(s) == 1; })) << "the child waits";
  EXPECT_EQ(OS_GiveSemaphore(s), 0);
  char buf[16] = {};
  std::uint32_t len = 0;
  EXPECT_EQ(OS_ReceiveKernelMessage_Wait(up, buf, sizeof buf, &len, 500), noError);
  // The message is 10 characters plus the terminating zero, 11 bytes, which is why the buffer can
  // be compared as a string.
  EXPECT_EQ(len, 11u);
  EXPECT_STREQ(buf, "from child");
  runner.join();
  EXPECT_EQ(child, 0);
}

TEST_F(KernelTest, QueueOrderFullEmptyAndTimeOut) {
  OS_MESSAGEQUEUE_ID q = OS_CreateKernelMessageQueue("DemoEventQ", 1, 4, 4);
  ASSERT_NE(q, 0u);
  struct Send {
    std::uint32_t word;
    bool urgent;
  } sends[] = {{1, false}, {2, false}, {3, true}, {4, true}};
  // The order traced: 1 and 2 give [1, 2], urgent 3 gives [3, 1, 2], and urgent 4 goes behind 3
  // but ahead of the others, [3, 4, 1, 2].
  for (const Send& m : sends) {
    std::uint32_t r = m.urgent ? OS_SendUrgentKernelMessage(q, &m.word, 4)
                               : OS_SendKernelMessage(q, &m.word, 4);
    EXPECT_EQ(r, noError);
  }
  std::uint32_t w = 5;
  EXPECT_EQ(OS_SendKernelMessage(q, &w, 4), queueFullError);
  // The queue is still full here, so this also shows that the length is checked before the room.
  EXPECT_EQ(OS_SendKernelMessage(q, &w, 8), rangeError) << "longer than the queue's length";
  const std::uint32_t expected[] = {3, 4, 1, 2};  // urgent ones first, each in sending order
  for (std::uint32_t e : expected) {
    std::uint32_t got = 0, len = 0;
    EXPECT_EQ(OS_ReceiveKernelMessage_NoWait(q, &got, 4, &len), noError);
    EXPECT_EQ(got, e);
    EXPECT_EQ(len, 4u);
  }
  // 77 is a marker that no receive would store for these 4-byte messages, so any write to the
  // length on failure shows.
  std::uint32_t got = 0, len = 77;
  EXPECT_EQ(OS_ReceiveKernelMessage_NoWait(q, &got, 4, &len), noDataError);
  EXPECT_EQ(len, 77u) << "the out length is left alone";
  long long t0 = NowMs();
  EXPECT_EQ(OS_ReceiveKernelMessage_Wait(q, &got, 4, &len, 25), timeoutError);
  EXPECT_GE(NowMs() - t0, 240);
  EXPECT_EQ(len, 77u);
  char name[64];
  EXPECT_EQ(OS_FindKernelMessageQueueName(name, q), noError);
  EXPECT_STREQ(name, "DemoEventQ");
  EXPECT_EQ(OS_DeleteMessageQueue(q), 0);
  // A deleted queue is simply not found by a later call, while a receiver already blocked in it
  // gets notActiveError, as the next test shows.
  EXPECT_EQ(OS_SendKernelMessage(q, &w, 4), notFoundError);
}

TEST_F(KernelTest, DeletingAQueueWakesItsReceiver) {
  OS_MESSAGEQUEUE_ID q = OS_CreateMessageQueue("PictureUserDataQ", 1, 32, 16);
  ASSERT_NE(q, 0u);
  std::atomic<std::uint32_t> result{0};
  std::thread receiver([&] {
    char buf[16];
    std::uint32_t len;
    result = OS_ReceiveKernelMessage(q, buf, sizeof buf, &len);
  });
  // The delete must meet a receiver that is already blocked; one that came later would test a call
  // on a queue that is gone.
  ASSERT_TRUE(WaitUntil([q] { return osal::QueueWaiters(q) == 1; }));
  EXPECT_EQ(OS_DeleteKernelMessageQueue(q), 0);
  receiver.join();
  EXPECT_EQ(result, notActiveError);
}

TEST_F(KernelTest, TransactionWithAServer) {
  OS_TRANSACTIONQUEUE_ID q = OS_CreateTransactionQueue("tTestTxQ", 1, 2, 3);
  ASSERT_NE(q, 0u);
  std::thread server([q] {
    // Serves exactly the two transactions sent below, one with a response and one without, so the
    // join returns once both are handled.
    for (int i = 0; i < 2; ++i) {
      osal::ServeTransaction(
          q,
          [](const void* req, std::size_t len, void* resp, std::size_t* resp_len) {
            auto* out = static_cast<char*>(resp);
            // The request is 6 bytes, "plane" with its terminating zero; toupper leaves the zero
            // as it is, so the response is a whole string.
            for (std::size_t k = 0; k < len; ++k)
              out[k] = static_cast<char>(std::toupper(static_cast<const char*>(req)[k]));
            *resp_len = len;
            return 1701u;
          },
          5000);
    }
  });
  char resp[8] = {};
  std::uint32_t result = 0;
  EXPECT_EQ(OS_SendTransaction(q, "plane", 6, resp, sizeof resp, &result), 0u);
  EXPECT_STREQ(resp, "PLANE");
  EXPECT_EQ(result, 1701u);
  EXPECT_EQ(OS_SendTransaction_NoResponse(q, "x", 1), noError);
  server.join();
  OS_DeleteTransactionQueue(q);
  result = 99;
  // The return value is 0 even for a deleted queue; the failure arrives only through `result`,
  // preset to 99 so that the write is seen.
  EXPECT_EQ(OS_SendTransaction(q, "x", 1, resp, 1, &result), 0u);
  EXPECT_EQ(result, notFoundError);
  std::uint32_t arib[2];
  osal::AribTransactionQueues(arib);
  EXPECT_NE(arib[0], 0u);
  EXPECT_NE(arib[1], arib[0]);
}

// The handler is a plain function and can't capture anything, so it reports through these globals.
// Two are atomic because it runs on the library's task, not on the test's thread.
std::atomic<int> handled{0};
std::atomic<std::uint32_t> handled_vector{0};
char handler_task[64];

void Handler(std::uint32_t vector, std::uint32_t bytes) {
  handled_vector = vector;
  OS_FindTaskName(handler_task, OS_GetSelfID());
  // Added to last on purpose: a test that sees the expected total can then read the vector and the
  // task name, which is a plain array, as already written.
  handled += static_cast<int>(bytes);
}

TEST_F(KernelTest, DeferredInterruptRunsOnTheLibrarysTask) {
  handled = 0;
  ASSERT_EQ(SetQVDeferredInterrupt(7, Handler, "vsync", 1, 2), 0);
  int fifo = osal::InterruptFifo(7);
  EXPECT_GT(fifo, 0);
  ASSERT_TRUE(osal::RaiseInterrupt(7));
  ASSERT_TRUE(osal::RaiseInterrupt(7, 0x55));
  // The handler adds up the byte counts it is passed, and those of the two interrupts come to 8.
  // It runs later, on its task, so the test polls.
  EXPECT_TRUE(WaitUntil([] { return handled == 8; })) << handled;
  EXPECT_EQ(handled_vector, 7u);
  EXPECT_STREQ(handler_task, "tInterruptUserTask");
  EXPECT_EQ(ISRStatistics(), 2u);
  EXPECT_STREQ(QVInterruptVectorString(7), "vsync");
  // Installing without a handler ends the task, which gives its FIFO back.
  ASSERT_EQ(SetQVInterrupt(7, nullptr), 0);
  OS_TASK_ID id;
  EXPECT_TRUE(WaitUntil([&] {
    return OS_FindTaskByName("tInterruptUserTask", &id) == notFoundError &&
           board::transport::FifosInUse() == 0;
  }));
  // The interrupt semaphore is given on every interrupt.
  OS_SEMAPHORE_ID s = GetQVInterruptSemaphore(9);
  ASSERT_NE(s, 0u);
  // Shows that the semaphore starts taken, so the successful take after the interrupt can come
  // only from that interrupt.
  EXPECT_NE(OS_TakeSemaphore_NoWait(s), 0);
  osal::RaiseInterrupt(9);
  EXPECT_EQ(OS_TakeSemaphore_NoWait(s), 0);
}

TEST_F(KernelTest, PrintRelayDeliversKernelTexts) {
  testing::internal::CaptureStdout();
  ASSERT_EQ(SpawnPrintfUserTask(), noError);
  EXPECT_NE(usrPrintInfo.taskId, 0u);
  // The relay is a task and announces its FIFO in its own time; a text printed before that would
  // have no relay to go to.
  ASSERT_TRUE(WaitUntil([] { return osal::PrintRelayFifo() != 0; }));
  EXPECT_TRUE(osal::KernelPrint("qv: hello from the driver\n"));
  std::string big(5000, 'k');  // longer than the relay's buffer
  EXPECT_TRUE(osal::KernelPrint(big.c_str()));
  EXPECT_TRUE(osal::KernelPrint("tail\n"));
  // The stop flag ends the relay before records still queued.
  EXPECT_TRUE(WaitUntil([] { return FifoPending(osal::PrintRelayFifo()) == 0; }));
  DeletePrintfUserTask();
  // An empty FIFO shows only that the records were read. The capture is examined after the task id
  // is cleared and the FIFO given back, when the relay has ended.
  EXPECT_TRUE(WaitUntil([] { return usrPrintInfo.taskId == 0; }));
  EXPECT_TRUE(WaitUntil([] { return board::transport::FifosInUse() == 0; }));
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "qv: hello from the driver\n" + big + "tail\n");
}

TEST_F(KernelTest, ClocksCountersAndDpcLog) {
  EXPECT_EQ(GetSysPLL(), osal::kSysPllSetting);
  EXPECT_EQ(GetMIFPLL(), osal::kMifPllSetting);
  EXPECT_FLOAT_EQ(GetSysClockRate(), osal::kSysClockHz);
  EXPECT_FLOAT_EQ(GetMIFClockRate(), osal::kMifClockHz);
  float record[30] = {};
  EXPECT_EQ(GetPLLClkSettings(27.0f, 27.0f, record), noError);
  // The fifth value is twice the CPU clock: 300,000,000 * 0.5 = 150,000,000.
  EXPECT_EQ(static_cast<std::uint32_t>(record[4] * 0.5f), 150000000u);
  EXPECT_EQ(OS_GetCPUCycleFrequency(), 150000000u);
  std::uint32_t c0 = OS_GetCPUCycleCount();
  usleep(10000);
  // At 150 MHz, 10 ms are 1,500,000 cycles, so the bound leaves a third to spare. The unsigned
  // difference stays right if the counter wraps once between the readings.
  EXPECT_GT(OS_GetCPUCycleCount() - c0, 1000000u);
  std::uint32_t count = 0;
  float* table = nullptr;
  EXPECT_GT(Ravelin_GetExternalPixelClockFrequencies(&count, &table), 0);
  ASSERT_NE(table, nullptr);
  EXPECT_FLOAT_EQ(table[0], 27.0e6f);
  EXPECT_EQ(Ravelin_SetExternalPixelClockFrequency(74.25e6f), 0);
  EXPECT_FLOAT_EQ(osal::ExternalPixelClock(), 74.25e6f);
  EXPECT_EQ(OS_GetPhysicalAddress(reinterpret_cast<void*>(0x40001000u)), 0x1000u);
  WriteDPCReg(1, 2, 3);
  WriteDPCRegBits(0x10, 7, 4, 5, 3);
  WriteDPCRegBits2(1, 2, 3, 4, 5, 6, 7, 8, 9);
  auto log = osal::DpcWrites();
  // Must stop the test on a mismatch, since the lines below index the three records. They stand in
  // call order, with the arguments as words: word[4] of the second is its fifth argument, 3.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].request, osal::kDpcWrite);
  EXPECT_EQ(log[1].word[0], 0x10u);
  EXPECT_EQ(log[1].word[4], 3u);
  EXPECT_EQ(log[2].word[8], 9u);
}

// Each case makes one request fail once and checks the operation's
// printed message and result.
TEST_F(KernelTest, FailedRequestsPrintAndReturnWhatTheyShould) {
  OS_SEMAPHORE_ID s = OS_CreateBinarySemaphore("victim", 1, 1);
  ASSERT_NE(s, 0u);
  // `expected` is a long long so that signed and unsigned results fit one table unchanged: a call
  // that returned 0xFFFFFFFF as unsigned would give 4294967295 and not pass for -1.
  struct Case {
    std::uint32_t request;
    int err;
    std::function<long long()> call;
    long long expected;
    const char* printed;
  } cases[] = {
      {osal::kCreateSemaphore, ENOMEM, [] { return OS_CreateBinarySemaphore("x", 1, 1); }, 0, ""},
      {osal::kTakeSemaphore, EIO, [s] { return OS_TakeSemaphore(s); }, -1, ""},
      {osal::kTakeSemaphoreWait, EIO, [s] { return OS_TakeSemaphore_Wait(s, 5); }, -11, ""},
      {osal::kTakeSemaphoreNoWait, EIO, [s] { return OS_TakeSemaphore_NoWait(s); }, -11, ""},
      {osal::kGiveSemaphore, EIO, [s] { return OS_GiveSemaphore(s); }, -1, ""},
      {osal::kFindSemaphore, EIO,
       [] {
         OS_SEMAPHORE_ID id;
         return OS_FindSemaphoreByName("victim", &id);
       },
       3700, ""},
      {osal::kSemaphoreName, EIO,
       [s] {
         char b[64];
         return OS_FindSemaphoreName(b, s);
       },
       3700, "OS_FindSemaphoreName: ioctl error\n"},
      {osal::kCreateMessageQueue, EIO, [] { return OS_CreateKernelMessageQueue("q", 1, 1, 1); }, 0,
       ""},
      {osal::kSendMessage, EIO, [] { return OS_SendKernelMessage(1, "x", 1); }, 3700, ""},
      {osal::kCreateTransactionQueue, EIO, [] { return OS_CreateTransactionQueue("t", 0, 0, 0); },
       0, "OS_CreateTransactionQueue: ioctl failed\n"},
      {osal::kSendTransactionNoResponse, EIO, [] { return OS_SendTransaction_NoResponse(1, "x", 1); },
       3700, "OS_SendTransaction_NoResponse: ioctl failed\n"},
      {osal::kCpuCycleCount, EIO, [] { return OS_GetCPUCycleCount(); }, 3700,
       "OS_GetCPUCycleCount: ioctl failed\n"},
      {osal::kInterruptStatistics, EIO, [] { return ISRStatistics(); }, 3700,
       "ISRStatistics: ioctl failed: Input/output error\n"},
      {osal::kInterruptSemaphore, EBUSY, [] { return GetQVInterruptSemaphore(3); }, 0,
       "GetQVInterruptSemaphore: ioctl faield: Device or resource busy\n"},
      {osal::kPllClockSettings, EIO,
       [] {
         float r[30];
         return GetPLLClkSettings(27.0f, 27.0f, r);
       },
       3700, "GetPLLClkSettings: ioctl failed\n"},
      {osal::kDpcWriteBits, EINVAL, [] { return WriteDPCRegBits(1, 2, 3, 4, 3); }, -1,
       "WriteDPCRegBits: ioctl failed: Invalid argument\n"},
      {board::transport::kGetFifo, ENOSPC, [] { return GetFIFOId(); }, -1,
       "OS_GetFIFO: ioctl failed : No space left on device\n"
       "Creation of fifo failed: No space left on device\n"},
      {board::transport::kReleaseFifo, EIO, [] { return DestroyFIFOId(3); }, 3700,
       "OS_ReleaseFIFO: ioctl failed : Input/output error\n"},
  };
  for (const Case& c : cases) {
    // With no node named, the fault goes by the request alone, which lets one table hold requests
    // of both the kernel objects and the transport.
    ASSERT_EQ(board::InjectFault(nullptr, c.request, c.err), 0);
    testing::internal::CaptureStdout();
    long long got = c.call();
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    // The request number in hex tells which row of the table failed.
    EXPECT_EQ(got, c.expected) << std::hex << c.request;
    EXPECT_EQ(out, c.printed) << std::hex << c.request;
  }
  // OS_SendTransaction leaves the result alone and still returns 0.
  ASSERT_EQ(board::InjectFault(nullptr, osal::kSendTransaction, EIO), 0);
  std::uint32_t result = 1234;
  char r;
  testing::internal::CaptureStdout();
  EXPECT_EQ(OS_SendTransaction(1, "x", 1, &r, 1, &result), 0u);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "OS_SendTransaction: ioctl failed\n");
  EXPECT_EQ(result, 1234u);
}

TEST_F(KernelTest, RelayStartFailureEndsTheTaskAndFreesItsFifo) {
  ASSERT_EQ(board::InjectFault(nullptr, osal::kStartPrintRelay, EIO), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(SpawnPrintfUserTask(), generalError);
  // The caller already has its error while the relay task is still ending, so the cleared task id
  // and the returned FIFO are polled for.
  EXPECT_TRUE(WaitUntil([] { return usrPrintInfo.taskId == 0 && board::transport::FifosInUse() == 0; }));
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "SpawnPrintfUserTask: ioctl failed\n");
}

TEST_F(KernelTest, ClockReadingThatFailsIsFatal) {
  // In this style the child of the death test runs the test program anew instead of going on from
  // a bare fork, so threads of this process can't disturb it. That is why the fault is injected
  // inside the statement: it must act in the child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        board::InjectFault(nullptr, osal::kSysPll, EIO);
        GetSysPLL();
      },
      "Linux/ulib/osal_library:465");
}

// Uses no fixture, because KernelTest would load a board; here there is only an empty scratch
// root.
TEST(UnloadedBoard, OsalRequestsFailWithTheLibrarysMessage) {
  halyard::testing::ScratchRoot root;
  // Drops any connection kept from an earlier test, so the calls below have to open the node and
  // fail.
  OsalTerminate();
  testing::internal::CaptureStdout();
  EXPECT_EQ(OS_CreateBinarySemaphore("x", 1, 1), 0u);
  EXPECT_EQ(OS_TakeSemaphore_Wait(1, 1), -11);
  EXPECT_EQ(GetFIFOId(), -1);
  std::fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();
  // One line for each of the two semaphore calls, so a failed open is tried again at the next
  // call, then two for GetFIFOId, where the inner request and its caller both print.
  EXPECT_EQ(out,
            "OSAL open : No such file or directory\n"
            "OSAL open : No such file or directory\n"
            "OS_GetFIFO: ioctl failed : No such file or directory\n"
            "Creation of fifo failed: No such file or directory\n");
}

}  // namespace
