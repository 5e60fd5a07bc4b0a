// The transport driver through the device seam, as the library drives it:
// argument blocks read and written in place, errno for what it refuses,
// handles of this process only, FIFO ids by holder.
#include <gtest/gtest.h>

#include <cstring>

#include "driver_testing.h"
#include "halyard/board/board.h"
#include "halyard/board/transport_blocks.h"
#include "halyard/board/transport_fifo.h"
#include "halyard/testing/board_fixture.h"

namespace {

namespace board = halyard::board;
namespace tp = halyard::board::transport;
using halyard::testing::Child;
using halyard::testing::NodeFd;
using halyard::testing::PostedTo;
using halyard::testing::TakeFifo;

class TransportDriver : public halyard::testing::BoardTest {
 protected:
  // A PES device on TSD0, its handle (0 when refused).
  std::uint32_t ActivatePes(std::uint16_t pid) {
    tp::GetTsdBlock t{tp::TU_TSD0, 0};
    if (node.Request(tp::kGetTSD, &t) != 0) return 0;
    tp::ActivatePesBlock a{};
    a.tsd = t.tsd;
    a.pid = pid;
    a.pid2 = 0xFFFF;
    return node.Request(tp::kActivatePESDevice, &a) == 0 && a.result == 0 ? a.device : 0;
  }
  NodeFd node{tp::kNode};
};

// Requests of every component, with no block: EFAULT before anything is
// done; a number nobody serves is not a request of this node.
TEST_F(TransportDriver, NullBlockAndUnknownRequest) {
  halyard::testing::ExpectEachRefused(
      node,
      {
          tp::kGetFifo,          tp::kReleaseFifo,       tp::kGetTSD,
          tp::kTsdStart,         tp::kSetPcrPid,         tp::kGetSTC,
          tp::kGetTransportUnit, tp::kMonitorPSIPid,     tp::kCancelPSIPidMonitor,
          tp::kGetSimpleTIDPSIFilter, tp::kGetETTPSIFilter, tp::kGetActivePSIFilter,
          tp::kActivatePESDevice, tp::kStartPESDevice,   tp::kWaitForPES,
          tp::kStreamTransportFromDisk, tp::kDiskStreamerGetInfo, tp::kConfigureTransportPort,
      },
      nullptr, EFAULT);
  std::uint32_t word[8] = {};
  halyard::testing::ExpectEachRefused(node, {0x00100u, 0x1010fu, 0x2000du, 0x5ffffu}, word, ENOTTY);
}

// A filter constructor writes its recipe into the caller's filter, whose
// address the block carries; a block without one is a bad address.
TEST_F(TransportDriver, FilterRecipeGoesIntoTheCallersFilter) {
  tp::PSIFilter f;
  std::memset(&f, 0x5C, sizeof f);
  tp::FilterExTidBlock b{};
  b.filter = board::A(&f);
  b.tid = 0x4E;
  b.tidExtension = 0x1234;
  b.flag = 1;
  b.result = 99;
  ASSERT_EQ(node.Request(tp::kGetExTIDPSIFilter, &b), 0);
  EXPECT_EQ(b.result, 0u);
  EXPECT_GT(f.index, 0);
  EXPECT_EQ(f.kernPSIFilter, b.filter);
  // Table id, then both bytes of the extension at their places (1 and 2
  // untouched), current sections only.
  ASSERT_EQ(f.numEntries, 6);
  const struct {
    int at;
    std::uint8_t value, mask;
  } want[] = {{0, 0x4E, 0xFF}, {1, 0, 0}, {2, 0, 0}, {3, 0x12, 0xFF}, {4, 0x34, 0xFF}, {5, 0x01, 0x01}};
  for (const auto& w : want) {
    EXPECT_EQ(f.entries[w.at].value, w.value) << w.at;
    EXPECT_EQ(f.entries[w.at].matchMask, w.mask) << w.at;
    EXPECT_EQ(f.entries[w.at].noMatchMask, 0) << w.at;
  }
  EXPECT_EQ(f.next, 0u) << "the rest of the caller's filter is cleared";

  const std::int32_t first = f.index;
  ASSERT_EQ(node.Request(tp::kGetExTIDPSIFilter, &b), 0);
  EXPECT_NE(f.index, first) << "each filter has its own index";

  tp::FilterSimpleTidBlock none{0, 0x42, 99};
  int err = 0;
  EXPECT_EQ(node.Request(tp::kGetSimpleTIDPSIFilter, &none, &err), -1);
  EXPECT_EQ(err, EFAULT);
}

// PES devices belong to the process that activated them: a handle from
// another process, a deactivated one, or one never issued is refused.
TEST_F(TransportDriver, PesHandlesOfOtherProcessesAndFreedOnesAreRefused) {
  const std::uint32_t mine = ActivatePes(0x100);
  ASSERT_NE(mine, 0u);
  tp::PesDeviceBlock d{mine};
  EXPECT_EQ(node.Request(tp::kStartPESDevice, &d), 0);
  tp::WaitPesBlock w{mine, 1, 0};
  ASSERT_EQ(node.Request(tp::kWaitForPES, &w), 0);
  EXPECT_EQ(w.result, 3722u) << "no stream runs: the wait times out";

  Child other([this] { return ActivatePes(0x101); });
  ASSERT_TRUE(other.ready());
  ASSERT_NE(other.value(), 0u);

  tp::PesDeviceBlock gone{mine};
  ASSERT_EQ(node.Request(tp::kDeactivatePESDevice, &gone), 0);
  const std::uint32_t refused[] = {other.value(), mine, mine + 1000, 0};
  for (std::uint32_t handle : refused) {
    for (std::uint32_t request : {tp::kStartPESDevice, tp::kStopPESDevice, tp::kDeactivatePESDevice}) {
      tp::PesDeviceBlock b{handle};
      int err = 0;
      EXPECT_EQ(node.Request(request, &b, &err), -1) << std::hex << handle << " " << request;
      EXPECT_EQ(err, EINVAL) << std::hex << handle << " " << request;
    }
    tp::WaitPesBlock wb{handle, 1, 0};
    int err = 0;
    EXPECT_EQ(node.Request(tp::kWaitForPES, &wb, &err), -1);
    EXPECT_EQ(err, EINVAL);
  }
}

// A FIFO id goes back only from its holder while the holder lives, from
// anyone once it has ended; what was posted before it was taken is gone.
TEST_F(TransportDriver, FifoIdsGoBackFromTheirHolder) {
  NodeFd& n = node;
  Child holder([&n] { return static_cast<std::uint32_t>(TakeFifo(n)); });
  ASSERT_TRUE(holder.ready());
  const int theirs = static_cast<int>(holder.value());
  ASSERT_GT(theirs, 0);

  tp::ReleaseFifoBlock r{theirs, 99};
  ASSERT_EQ(node.Request(tp::kReleaseFifo, &r), 0);
  EXPECT_EQ(r.result, 3711u) << "held by a living process";
  holder.End();
  r = {theirs, 99};
  ASSERT_EQ(node.Request(tp::kReleaseFifo, &r), 0);
  EXPECT_EQ(r.result, 0u) << "its holder has ended";

  const char stale[] = "stale";
  ASSERT_EQ(board::FifoPush(theirs, stale, 5), 5);
  const int again = TakeFifo(node);
  ASSERT_EQ(again, theirs) << "the lowest free id";
  EXPECT_TRUE(PostedTo(again).empty()) << "nothing of the previous user";

  for (int bad : {0, -1, board::kFifoCount, again + 1}) {
    tp::ReleaseFifoBlock b{bad, 99};
    ASSERT_EQ(node.Request(tp::kReleaseFifo, &b), 0) << bad;
    EXPECT_EQ(b.result, 3711u) << bad;
  }
}

}  // namespace
