// The device seam and the board's life cycle, as the library and qvboard
// see them.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "halyard/board/board.h"
#include "halyard/board/driver.h"
#include "halyard/board/osal.h"
#include "halyard/board/transport_fifo.h"
#include "halyard/testing/board_fixture.h"

namespace board = halyard::board;
namespace tb = halyard::board::transport;
using halyard::testing::BoardTest;
using halyard::testing::RunInChild;
using halyard::testing::RunProgram;
using halyard::testing::ScratchRoot;

TEST(BoardUnloaded, NodesFailLikeAMissingDriver) {
  ScratchRoot root;
  EXPECT_FALSE(board::IsLoaded());
  for (const char* node : {"/dev/QVOsal", "/dev/QVTransport", "/dev/rtf1", "/dev/QVNoSuch"}) {
    errno = 0;
    EXPECT_EQ(board::Open(node, O_RDWR), -1) << node;
    EXPECT_EQ(errno, ENOENT) << node;
  }
  errno = 0;
  EXPECT_EQ(board::Unload(), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(BoardTest, LoadTwiceIsRefused) {
  EXPECT_TRUE(board::IsLoaded());
  EXPECT_EQ(board::Load(), -1);
  EXPECT_EQ(errno, EEXIST);
}

TEST_F(BoardTest, RequestErrorsAreSystemCallErrors) {
  int fd = board::Open(tb::kNode, O_RDWR);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(board::Request(fd, 0x7fff0, nullptr), -1);
  EXPECT_EQ(errno, ENOTTY);
  EXPECT_EQ(board::Request(fd, tb::kGetFifo, nullptr), -1);
  EXPECT_EQ(errno, EFAULT);
  EXPECT_EQ(board::Request(9999, tb::kGetFifo, nullptr), -1);
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(board::Close(fd), 0);
  EXPECT_EQ(board::Request(fd, tb::kGetFifo, nullptr), -1);
  EXPECT_EQ(errno, EBADF);
}

TEST_F(BoardTest, UnloadedUnderAnOpenDescriptorGivesENODEV) {
  int fd = board::Open(tb::kNode, O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(board::Unload(), 0);
  tb::GetFifoBlock b{};
  EXPECT_EQ(board::Request(fd, tb::kGetFifo, &b), -1);
  EXPECT_EQ(errno, ENODEV);
  board::Close(fd);
  ASSERT_EQ(board::Load(), 0);
}

TEST_F(BoardTest, FifoPoolHandsOutEveryIdOnceAndTakesItBack) {
  int fd = board::Open(tb::kNode, O_RDWR);
  ASSERT_GE(fd, 0);
  std::vector<int> ids;
  for (;;) {
    tb::GetFifoBlock b{};
    if (board::Request(fd, tb::kGetFifo, &b) != 0) {
      EXPECT_EQ(errno, ENOSPC);
      break;
    }
    ids.push_back(b.id);
  }
  ASSERT_EQ(ids.size(), static_cast<std::size_t>(board::kFifoCount - 1));
  EXPECT_EQ(ids.front(), 1);  // 0 means none
  EXPECT_EQ(tb::FifosInUse(), board::kFifoCount - 1);
  tb::ReleaseFifoBlock r{ids[5], 99};
  ASSERT_EQ(board::Request(fd, tb::kReleaseFifo, &r), 0);
  EXPECT_EQ(r.result, 0u);
  r = {ids[5], 99};
  ASSERT_EQ(board::Request(fd, tb::kReleaseFifo, &r), 0);
  EXPECT_EQ(r.result, 3711u) << "a second release of one id";
  r = {0, 99};
  ASSERT_EQ(board::Request(fd, tb::kReleaseFifo, &r), 0);
  EXPECT_EQ(r.result, 3711u);
  tb::GetFifoBlock b{};
  ASSERT_EQ(board::Request(fd, tb::kGetFifo, &b), 0);
  EXPECT_EQ(b.id, ids[5]);
  board::Close(fd);
}

TEST_F(BoardTest, InjectedFaultHitsOnceAndOnlyItsRequest) {
  int fd = board::Open(tb::kNode, O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(board::InjectFault("/dev/QVOsal", tb::kGetFifo, EIO), 0);  // other node
  ASSERT_EQ(board::InjectFault(tb::kNode, tb::kGetFifo, EIO), 0);
  tb::GetFifoBlock b{};
  tb::ReleaseFifoBlock r{};
  EXPECT_EQ(board::Request(fd, tb::kReleaseFifo, &r), 0) << "a different request";
  EXPECT_EQ(board::Request(fd, tb::kGetFifo, &b), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(board::Request(fd, tb::kGetFifo, &b), 0) << "the fault is one-shot";
  board::Close(fd);

  ASSERT_EQ(board::InjectFault(nullptr, board::kFaultOpen, EACCES), 0);
  EXPECT_EQ(board::Open(tb::kNode, O_RDWR), -1);
  EXPECT_EQ(errno, EACCES);
  fd = board::Open(tb::kNode, O_RDWR);
  EXPECT_GE(fd, 0);
  board::Close(fd);
}

TEST_F(BoardTest, FifoBuffersEventsBeforeAndAfterTheReaderOpens) {
  const char msg1[] = "early", msg2[] = "late";
  ASSERT_EQ(board::FifoPush(3, msg1, 5), 5);  // nobody reads yet
  int fd = board::Open("/dev/rtf3", O_RDONLY);
  ASSERT_GE(fd, 0);
  char buf[16] = {};
  ASSERT_EQ(board::Read(fd, buf, 5), 5);
  EXPECT_STREQ(buf, "early");
  ASSERT_EQ(board::FifoPush(3, msg2, 4), 4);
  std::memset(buf, 0, sizeof buf);
  ASSERT_EQ(board::Read(fd, buf, sizeof buf), 4);
  EXPECT_STREQ(buf, "late");
  // And the other way: the user writes, the driver pulls.
  ASSERT_EQ(board::Write(fd, "up", 2), 2);
  EXPECT_EQ(board::FifoPull(3, buf, sizeof buf, 1000), 2);
  EXPECT_EQ(board::FifoPull(3, buf, sizeof buf, 10), 0) << "time-out";
  EXPECT_EQ(board::Request(fd, 0x1000f, buf), -1);
  EXPECT_EQ(errno, ENOTTY);
  board::Close(fd);
  EXPECT_EQ(board::FifoPush(board::kFifoCount, msg1, 1), -1);
  EXPECT_EQ(errno, EINVAL);
}

TEST_F(BoardTest, StateIsSharedWithAForkedChildAndAnotherProgram) {
  int fd = board::Open(tb::kNode, O_RDWR);
  ASSERT_GE(fd, 0);
  int child = RunInChild([fd] {
    tb::GetFifoBlock b{};
    // The inherited descriptor works in the child.
    return board::Request(fd, tb::kGetFifo, &b) == 0 ? b.id : 100;
  });
  EXPECT_EQ(child, 1);
  EXPECT_EQ(tb::FifosInUse(), 1);
  tb::GetFifoBlock mine{};
  ASSERT_EQ(board::Request(fd, tb::kGetFifo, &mine), 0);
  EXPECT_EQ(mine.id, 2);
  // Another program sees this process's id; the child's went back when it
  // ended.
  std::string out;
  EXPECT_EQ(RunProgram("qvboard", "status", &out), 0) << out;
  EXPECT_NE(out.find("transport fifo ids in use: 1 (2)"), std::string::npos) << out;
  EXPECT_NE(out.find("1 ended and released"), std::string::npos) << out;
  board::Close(fd);
}

TEST(QvboardTool, LoadStatusFailUnload) {
  ScratchRoot root;
  std::string out;
  EXPECT_EQ(RunProgram("qvboard", "status", &out), 1);
  EXPECT_NE(out.find("not loaded"), std::string::npos) << out;
  ASSERT_EQ(RunProgram("qvboard", "load", &out), 0) << out;
  EXPECT_TRUE(std::filesystem::exists(root.Host("/dev/QVOsal")));
  EXPECT_TRUE(std::filesystem::is_fifo(root.Host("/dev/rtf1")));
  EXPECT_EQ(RunProgram("qvboard", "load", &out), 1) << out;
  EXPECT_EQ(RunProgram("qvboard", "status", &out), 0) << out;
  EXPECT_NE(out.find("board: loaded"), std::string::npos) << out;
  EXPECT_NE(out.find("/dev/QVTransport"), std::string::npos) << out;

  ASSERT_EQ(RunProgram("qvboard", "fail QVTransport:0x1000f EIO", &out), 0) << out;
  int fd = board::Open(tb::kNode, O_RDWR);
  ASSERT_GE(fd, 0);
  tb::GetFifoBlock b{};
  EXPECT_EQ(board::Request(fd, tb::kGetFifo, &b), -1);
  EXPECT_EQ(errno, EIO);
  board::Close(fd);

  struct Bad {
    const char* args;
  } bad[] = {{"fail"}, {"fail 0x1000f"}, {"fail 0x1000f EWHAT"}, {"fail zz EIO"},
             {"fail 0x1000f EIO 0"}, {"fail :1 EIO"}, {"nosuchverb"}, {"load extra"}};
  for (const Bad& c : bad) EXPECT_NE(RunProgram("qvboard", c.args, &out), 0) << c.args;

  ASSERT_EQ(RunProgram("qvboard", "unload", &out), 0) << out;
  EXPECT_FALSE(std::filesystem::exists(root.Host("/dev/QVOsal")));
  EXPECT_FALSE(std::filesystem::exists(root.Host("/dev/board.state")));
  EXPECT_EQ(RunProgram("qvboard", "unload", &out), 1) << out;
}

// A process that dies holding the OS driver's lock must not hang the
// board: the lock is robust. (The lock is the first field of the state.)
TEST_F(BoardTest, LockHeldByADeadProcessIsRecovered) {
  namespace osal = board::osal;
  int child = RunInChild([] {
    auto* lock = board::DriverStateAs<pthread_mutex_t>(osal::kDriverName);
    if (lock == nullptr) return 1;
    board::LockShared(lock);
    ::_exit(0);  // dies holding it
    return 2;
  });
  ASSERT_EQ(child, 0);
  int fd = board::Open(osal::kNode, O_RDWR);
  ASSERT_GE(fd, 0);
  osal::CreateSemaphoreBlock b{};
  std::strcpy(b.name, "after");
  b.type = osal::kSemBinary;
  EXPECT_EQ(board::Request(fd, osal::kCreateSemaphore, &b), 0);
  EXPECT_NE(b.id, 0u);
  board::Close(fd);
}

TEST_F(BoardTest, RegisterWindowIsSharedAndBounded) {
  namespace osal = board::osal;
  int fd = board::Open(osal::kNode, O_RDWR);
  ASSERT_GE(fd, 0);
  void* p = board::Map(nullptr, osal::kRegisterWindow, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ASSERT_NE(p, MAP_FAILED);
  static_cast<volatile std::uint32_t*>(p)[0x100] = 0xCAFE;
  int child = RunInChild([fd] {
    void* q = board::Map(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
    return q != MAP_FAILED && static_cast<volatile std::uint32_t*>(q)[0x100] == 0xCAFE ? 0 : 1;
  });
  EXPECT_EQ(child, 0);
  EXPECT_EQ(board::Map(nullptr, osal::kRegisterWindow + 4096, PROT_READ, MAP_SHARED, fd, 0),
            MAP_FAILED);
  EXPECT_EQ(errno, EINVAL);
  ASSERT_EQ(board::InjectFault(osal::kNode, board::kFaultMap, ENOMEM), 0);
  EXPECT_EQ(board::Map(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0), MAP_FAILED);
  EXPECT_EQ(errno, ENOMEM);
  board::Unmap(p, osal::kRegisterWindow);
  board::Close(fd);
}
