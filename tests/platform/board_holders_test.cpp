// What a process held goes back to the board when the process ends, however
// it ends: FIFO ids, device memory, contexts, streams, the locks it took,
// its waits and its share of named objects.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "halyard/board/audio.h"
#include "halyard/board/board.h"
#include "halyard/board/driver.h"
#include "halyard/board/gfx.h"
#include "halyard/board/gfx_blocks.h"
#include "halyard/board/osal.h"
#include "halyard/board/transport_fifo.h"
#include "halyard/board/video.h"
#include "halyard/hostroot.h"
#include "halyard/testing/board_fixture.h"
#include "child_process.h"

namespace {

namespace board = halyard::board;
namespace osal = halyard::board::osal;
namespace tp = halyard::board::transport;
namespace vd = halyard::board::video;
using halyard::testing::BoardTest;
using halyard::testing::Child;
using halyard::testing::NowMs;
using halyard::testing::RunProgram;
using halyard::testing::ScratchRoot;

int Request(const char* node, std::uint32_t request, void* block) {
  int fd = board::Open(node, O_RDWR);
  int r = board::Request(fd, request, block);
  board::Close(fd);
  return r;
}

std::uint32_t MakeSemaphore(const char* name, std::uint32_t type, std::uint32_t initial) {
  osal::CreateSemaphoreBlock b{};
  std::snprintf(b.name, sizeof b.name, "%s", name);
  b.option = 1;
  b.type = type;
  b.initial = initial;
  return Request(osal::kNode, osal::kCreateSemaphore, &b) == 0 ? b.id : 0;
}

std::uint32_t Take(std::uint32_t id, std::uint32_t request = osal::kTakeSemaphore, std::uint32_t ticks = 0) {
  osal::TakeSemaphoreBlock b{id, ticks, 0};
  return Request(osal::kNode, request, &b) == 0 ? b.result : 0xFFFFFFFFu;
}

struct Holding {
  const char* what;
  std::function<void()> take;  // in the child
  std::function<int()> count;  // in the parent
};
void PrintTo(const Holding& c, std::ostream* os) { *os << c.what; }

class Holders : public BoardTest, public ::testing::WithParamInterface<Holding> {};

// Each kind of holding, by a child killed with -9 while it holds it: still
// held while the child lives, given back once it has ended.
TEST_P(Holders, KilledHolderGivesItBack) {
  const Holding& h = GetParam();
  const int before = h.count();
  Child child([&] {
    for (int i = 0; i < 3; ++i) h.take();
  });
  ASSERT_TRUE(child.ready());
  EXPECT_EQ(board::ReapDeadHolders(), 0);
  EXPECT_EQ(h.count(), before + 3) << h.what;
  child.Kill();
  // Not waited for yet: a zombie is an ended process too.
  for (int i = 0; i < 200 && board::ReapDeadHolders() == 0; ++i) ::usleep(10000);
  EXPECT_EQ(h.count(), before) << h.what;
  child.Reap();
}

int OpenStreams() {
  board::audio::CountsBlock b{};
  Request(board::audio::kNode, board::audio::kOpenStreams, &b);
  return static_cast<int>(b.count[0]);
}

const Holding kHoldings[] = {
    {"fifo ids",
     [] {
       tp::GetFifoBlock b{};
       Request(tp::kNode, tp::kGetFifo, &b);
     },
     [] { return tp::FifosInUse(); }},
    {"device memory",
     [] {
       GetQVPhysMemory_t b{};
       b.requestedSize = 0x10000;
       b.dispUnit = displayUnit_main;
       Request("/dev/QVGFX", QVGFX_GET_PHYS_MEMORY, &b);
     },
     [] { return halyard::board::gfx::DeviceBlocksInUse(); }},
    {"video contexts",
     [] {
       vd::CreateDigitalBlock b{};
       b.videoPid = 0x31;
       b.pcrPid = 0x32;
       Request(vd::kNode, vd::kCreateDigitalQVVideoContext, &b);
     },
     [] { return vd::ContextCount(); }},
    {"audio streams",
     [] {
       board::audio::OpenBlock b{};
       Request(board::audio::kNode, board::audio::kOpen, &b);
     },
     OpenStreams},
};

INSTANTIATE_TEST_SUITE_P(Kinds, Holders, ::testing::ValuesIn(kHoldings),
                         [](const auto& info) {
                           std::string n = info.param.what;
                           for (char& c : n) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return n;
                         });

// A process that ends normally gives back what it held as well; the pool
// never runs dry, however many short processes come and go.
TEST_F(BoardTest, ProcessesThatEndNeverEmptyTheFifoPool) {
  for (int i = 0; i < 2 * board::kFifoCount; ++i) {
    Child child(
        [] {
          tp::GetFifoBlock b{};
          if (Request(tp::kNode, tp::kGetFifo, &b) != 0) ::_exit(1);
        },
        true);
    ASSERT_TRUE(child.ready()) << i;
    child.Reap();
  }
  board::ReapDeadHolders();
  EXPECT_EQ(tp::FifosInUse(), 0);
  // And a release by another process does not free a living holder's id.
  tp::GetFifoBlock mine{};
  ASSERT_EQ(Request(tp::kNode, tp::kGetFifo, &mine), 0);
  Child other([&] {
    tp::ReleaseFifoBlock b{mine.id, 0};
    Request(tp::kNode, tp::kReleaseFifo, &b);
    if (b.result != 3711) ::_exit(1);
  });
  ASSERT_TRUE(other.ready());
  EXPECT_EQ(tp::FifosHeldBy(board::CallerHolder()), 1);
}

// A mutex whose holder was killed goes to the process that waits for it,
// and the board says so once.
TEST_F(BoardTest, KilledMutexHolderHandsTheMutexOn) {
  const std::uint32_t m = MakeSemaphore("held", osal::kSemMutex, 0);
  ASSERT_NE(m, 0u);
  Child holder([&] { Take(m); });
  ASSERT_TRUE(holder.ready());
  EXPECT_EQ(Take(m, osal::kTakeSemaphoreNoWait), osal::kResultNotTaken);
  testing::internal::CaptureStderr();
  holder.Kill();
  const long long t0 = NowMs();
  EXPECT_EQ(Take(m, osal::kTakeSemaphoreWait, 500), osal::kResultOk);
  EXPECT_LT(NowMs() - t0, 2000);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("semaphore \"held\" was held by pid"), std::string::npos) << log;
  EXPECT_EQ(log.find("held by pid", log.find("held by pid") + 1), std::string::npos) << "logged once: " << log;
  osal::IdBlock give{m};
  EXPECT_EQ(Request(osal::kNode, osal::kGiveSemaphore, &give), 0);
}

// A lock made available (a binary semaphore with count 1) and taken by a
// process that is killed: the next taker gets it.
TEST_F(BoardTest, KilledLockTakerGivesTheLockBack) {
  const std::uint32_t lock = MakeSemaphore("lock", osal::kSemBinary, 1);
  const std::uint32_t signal = MakeSemaphore("signal", osal::kSemBinary, 0);
  Child taker([&] {
    Take(lock);
    osal::IdBlock give{signal};
    Request(osal::kNode, osal::kGiveSemaphore, &give);
    Take(signal);
  });
  ASSERT_TRUE(taker.ready());
  taker.Kill();
  testing::internal::CaptureStderr();
  EXPECT_EQ(Take(lock, osal::kTakeSemaphoreWait, 300), osal::kResultOk);
  testing::internal::GetCapturedStderr();
  // A semaphore that signals (made taken) is not a lock: nothing comes back.
  EXPECT_EQ(Take(signal, osal::kTakeSemaphoreNoWait), osal::kResultNotTaken);
}

// Waits of a killed process no longer count, on semaphores and queues.
TEST_F(BoardTest, KilledWaitersLeaveTheWaiterCounts) {
  const std::uint32_t s = MakeSemaphore("waited", osal::kSemCounting, 0);
  osal::CreateQueueBlock q{};
  std::snprintf(q.name, sizeof q.name, "waitedQ");
  q.max_messages = 4;
  q.message_length = 8;
  ASSERT_EQ(Request(osal::kNode, osal::kCreateMessageQueue, &q), 0);
  Child a([&] {
    std::thread([&] { Take(s); }).detach();
    std::thread([&] {
      char buf[8];
      osal::ReceiveMessageBlock r{q.id, reinterpret_cast<board::Addr>(buf), sizeof buf, 0, osal::kReceiveForever, 0, 0};
      Request(osal::kNode, osal::kReceiveMessage, &r);
    }).detach();
    for (int i = 0; i < 500 && (osal::SemaphoreWaiters(s) < 1 || osal::QueueWaiters(q.id) < 1); ++i) ::usleep(2000);
  });
  ASSERT_TRUE(a.ready());
  EXPECT_EQ(osal::SemaphoreWaiters(s), 1);
  EXPECT_EQ(osal::QueueWaiters(q.id), 1);
  a.Kill();
  for (int i = 0; i < 200 && board::ReapDeadHolders() == 0; ++i) ::usleep(10000);
  EXPECT_EQ(osal::SemaphoreWaiters(s), 0);
  EXPECT_EQ(osal::QueueWaiters(q.id), 0);
  std::string out;
  ASSERT_EQ(RunProgram("qvboard", "status", &out), 0);
  EXPECT_NE(out.find("waited                   counting count 0 waiters 0"), std::string::npos) << out;
}

// A named object is found or made by every creation; it goes at the last
// of their deletes, and the creations of a process that ended without
// deleting do not keep it.
TEST_F(BoardTest, NamedObjectGoesAtTheLastDelete) {
  const std::uint32_t mine = MakeSemaphore("shared", osal::kSemBinary, 1);
  ASSERT_NE(mine, 0u);
  EXPECT_EQ(MakeSemaphore("shared", osal::kSemBinary, 1), mine);
  Child other([&] {
    if (MakeSemaphore("shared", osal::kSemBinary, 1) != mine) ::_exit(1);
  });
  ASSERT_TRUE(other.ready());
  EXPECT_EQ(osal::SemaphoreOpens(mine), 3);
  osal::IdBlock del{mine};
  ASSERT_EQ(Request(osal::kNode, osal::kDeleteSemaphore, &del), 0);
  EXPECT_EQ(Take(mine, osal::kTakeSemaphoreNoWait), osal::kResultOk) << "two creations left";
  other.Kill();
  other.Reap();
  board::ReapDeadHolders();
  EXPECT_EQ(osal::SemaphoreOpens(mine), 1);
  ASSERT_EQ(Request(osal::kNode, osal::kDeleteSemaphore, &del), 0);
  EXPECT_EQ(osal::SemaphoreOpens(mine), -1) << "gone at the last delete";
  // One that only an ended process used goes with it.
  Child maker([&] { MakeSemaphore("orphan", osal::kSemCounting, 0); }, true);
  ASSERT_TRUE(maker.ready());
  maker.Reap();
  board::ReapDeadHolders();
  osal::FindByNameBlock f{};
  std::snprintf(f.name, sizeof f.name, "orphan");
  ASSERT_EQ(Request(osal::kNode, osal::kFindSemaphore, &f), 0);
  EXPECT_EQ(f.result, osal::kResultNotFound);
}

// The status lists what each living process holds.
TEST_F(BoardTest, StatusShowsHoldingsByProcess) {
  Child child([] {
    tp::GetFifoBlock b{};
    Request(tp::kNode, tp::kGetFifo, &b);
    GetQVPhysMemory_t m{};
    m.requestedSize = 0x1000;
    Request("/dev/QVGFX", QVGFX_GET_PHYS_MEMORY, &m);
  });
  ASSERT_TRUE(child.ready());
  const std::string who = "pid " + std::to_string(child.pid()) + " (board_holders_t)";
  std::string out;
  ASSERT_EQ(RunProgram("qvboard", "status", &out), 0);
  EXPECT_NE(out.find("  " + who + ": 0 node descriptors"), std::string::npos) << out;
  EXPECT_NE(out.find("  fifo ids of " + who + ": 1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("  memory of " + who + ": device 1 blocks 0x00001000 bytes"), std::string::npos) << out;
}

// A board belongs in a root of its own: with HALYARD_ROOT unset or "/",
// load and unload refuse rather than touch the host's /dev.
TEST(BoardRoot, LoadAndUnloadRefuseTheHostRoot) {
  ScratchRoot keep;  // restores HALYARD_ROOT afterwards
  for (const char* root : {static_cast<const char*>(nullptr), "/"}) {
    if (root == nullptr) ::unsetenv("HALYARD_ROOT");
    else ::setenv("HALYARD_ROOT", root, 1);
    EXPECT_EQ(board::Load(), -1);
    EXPECT_EQ(errno, EPERM);
    EXPECT_EQ(board::Unload(), -1);
    EXPECT_EQ(errno, EPERM);
    for (const char* verb : {"load", "unload"}) {
      std::string out;
      EXPECT_EQ(RunProgram("qvboard", verb, &out), 1) << out;
      EXPECT_NE(out.find("HALYARD_ROOT is not set (or is /)"), std::string::npos) << out;
    }
  }
}

// Unload removes what load made and nothing else: what was there before
// (the appliance's file system the root keeps among it) and what was added
// since stays.
TEST(BoardRoot, UnloadRemovesOnlyWhatLoadMade) {
  ScratchRoot root;
  namespace fs = std::filesystem;
  auto tree = [&] {
    std::vector<std::string> paths;
    for (const auto& e : fs::recursive_directory_iterator(root.path()))
      paths.push_back(e.path().string().substr(root.path().size()));
    std::sort(paths.begin(), paths.end());
    return paths;
  };
  ASSERT_EQ(board::LayOutRoot(), 0);
  fs::create_directories(root.Host("/proc/mine"));
  std::ofstream(root.Host("/proc/notes")) << "kept";
  std::vector<std::string> before = tree();
  ASSERT_EQ(board::Load(), 0);
  std::ofstream(root.Host("/dev/extra")) << "kept";
  ASSERT_TRUE(fs::exists(root.Host("/proc/ksyms")));
  ASSERT_TRUE(fs::exists(root.Host("/proc/qv3/Registry/TSD_CON_VCXO")));
  ASSERT_EQ(board::Unload(), 0);
  before.push_back("/dev/extra");
  std::sort(before.begin(), before.end());
  EXPECT_EQ(tree(), before);
}

}  // namespace
