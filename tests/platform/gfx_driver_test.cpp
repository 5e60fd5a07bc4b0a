// The graphics driver through the device seam, as the library drives it:
// device memory blocks, the composer's plane locks and the texture engine's
// queues, with the errno of what each refuses and the records an
// asynchronous run posts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver_testing.h"
#include "halyard/board/arib.h"
#include "halyard/board/board.h"
#include "halyard/board/captions.h"
#include "halyard/board/driver.h"
#include "halyard/board/gfx.h"
#include "halyard/board/gfx_blitter.h"
#include "halyard/board/gfx_blocks.h"
#include "halyard/board/tex.h"
#include "halyard/testing/board_fixture.h"

namespace {

namespace board = halyard::board;
namespace gfx = halyard::board::gfx;
using halyard::testing::Child;
using halyard::testing::NodeFd;
using halyard::testing::PostedTo;
using halyard::testing::Records;
using halyard::testing::TakeFifo;

class GfxDriver : public halyard::testing::BoardTest {
 protected:
  // A device memory block of `size` bytes from pool `unit`: its offset, or
  // the error word when there was none.
  GetQVPhysMemory_t Alloc(std::uint32_t size, std::uint32_t unit = displayUnit_main, bool top = false) {
    GetQVPhysMemory_t b{};
    b.requestedSize = size;
    b.dispUnit = unit;
    b.allocFromTop = top ? 1 : 0;
    std::snprintf(b.tagString, sizeof b.tagString, "test %u", size);
    b.offset = 0xDEAD;
    b.err = 0xDEAD;
    EXPECT_EQ(node.Request(QVGFX_GET_PHYS_MEMORY, &b), 0);
    return b;
  }
  int FreeBlock(std::uint32_t offset) {
    FreeQVPhysMemory_t f{offset};
    int err = 0;
    node.Request(QVGFX_FREE_PHYS_MEMORY, &f, &err);
    return err;
  }
  // The plane lock request's errno (0 when done).
  int Plane(std::uint32_t request, std::uint32_t plane) {
    QVGfxAribPlaneLock b{plane};
    int err = 0;
    node.Request(request, &b, &err);
    return err;
  }
  NodeFd node{"/dev/QVGFX"};
};

// One request of each component without a block: EFAULT; numbers the node
// does not serve: ENOTTY.
TEST_F(GfxDriver, NullBlockAndUnknownRequest) {
  halyard::testing::ExpectEachRefused(
      node,
      {
          QVGFX_GET_PHYS_MEMORY, QVGFX_FREE_PHYS_MEMORY, QVGFX_GET_MEMORY_SIZE, QVGFX_GET_MEMORY_POOLS,
          QVGFX_MEMORY_COPY,     QVGFX_RESERVED_ALLOC,   QVGFX_SYSINIT_GET,     QVGFX_GDL_INSERT,
          QVGFX_CURSOR_POSITION, QVGFX_BLT_FILL,         QVGFX_TEX_CREATE_ENTRY, QVGFX_TEX_START_ASYNCH,
          QVGFX_TEX_LINK,        QVGFX_ARIB_TAKE_PLANE,  QVGFX_ARIB_RELEASE_PLANE, QVGFX_CC_GET_SERVICE_TYPE,
      },
      nullptr, EFAULT);
  std::uint32_t words[64] = {};
  halyard::testing::ExpectEachRefused(node, {5u, 0x20003u, 0x3001Bu, 0x80002u, 0xA0000u}, words, ENOTTY);
}

// Blocks come from the pool the block names, on the placement grain, and
// go back once: a second free, or an offset never handed out, is refused.
TEST_F(GfxDriver, DeviceMemoryBlocksAreHandedOutAndTakenBackOnce) {
  const GetQVPhysMemory_t a = Alloc(1000);
  const GetQVPhysMemory_t b = Alloc(1);
  const GetQVPhysMemory_t aux = Alloc(4096, displayUnit_aux, true);
  for (const GetQVPhysMemory_t* m : {&a, &b, &aux}) {
    EXPECT_EQ(m->err, 0u);
    EXPECT_EQ(m->offset % gfx::kDeviceAlign, 0u);
  }
  EXPECT_LT(a.offset, gfx::kMainPoolEnd);
  EXPECT_GE(b.offset, a.offset + 1024) << "1000 bytes take four grains";
  EXPECT_EQ(aux.offset, gfx::kAuxPoolEnd - 4096) << "from the top of the aux pool";
  EXPECT_EQ(gfx::DeviceBlocksInUse(), 3);

  const struct {
    const char* what;
    std::uint32_t size, unit, err;
  } refused[] = {{"no size", 0, displayUnit_main, 3704},
                 {"no such pool", 16, 3, 3704},
                 {"larger than the pool", gfx::kMainPoolEnd + 1, displayUnit_main, 3702}};
  for (const auto& r : refused) {
    const GetQVPhysMemory_t m = Alloc(r.size, r.unit);
    EXPECT_EQ(m.err, r.err) << r.what;
    EXPECT_EQ(m.offset, 0u) << r.what;
  }

  EXPECT_EQ(FreeBlock(b.offset), 0);
  EXPECT_EQ(FreeBlock(b.offset), EINVAL) << "freed already";
  EXPECT_EQ(FreeBlock(a.offset + gfx::kDeviceAlign), EINVAL) << "inside a block";
  EXPECT_EQ(gfx::DeviceBlocksInUse(), 2);
}

// A plane lock is its holder's: another process cannot give it back, and
// one that ended gives it up to the next taker.
TEST_F(GfxDriver, PlaneLocksBelongToTheirHolder) {
  const NodeFd& n = node;
  Child holder([&n] {
    QVGfxAribPlaneLock b{103};
    return static_cast<std::uint32_t>(n.Request(QVGFX_ARIB_TAKE_PLANE, &b));
  });
  ASSERT_TRUE(holder.ready());
  ASSERT_EQ(holder.value(), 0u);
  EXPECT_EQ(Plane(QVGFX_ARIB_RELEASE_PLANE, 103), EPERM) << "held by another living process";
  EXPECT_EQ(Plane(QVGFX_ARIB_RELEASE_PLANE, 3), EPERM) << "held by nobody";
  holder.End();
  EXPECT_EQ(Plane(QVGFX_ARIB_TAKE_PLANE, 103), 0) << "its holder ended";
  EXPECT_EQ(Plane(QVGFX_ARIB_TAKE_PLANE, 103), 0) << "a holder takes its own plane again";
  EXPECT_EQ(Plane(QVGFX_ARIB_RELEASE_PLANE, 103), 0);
  EXPECT_EQ(Plane(QVGFX_ARIB_RELEASE_PLANE, 103), EPERM) << "given back already";
  for (std::uint32_t bad : {33u, 99u, 133u, 0xFFFFFFFFu}) {
    EXPECT_EQ(Plane(QVGFX_ARIB_TAKE_PLANE, bad), EINVAL) << bad;
    EXPECT_EQ(Plane(QVGFX_ARIB_RELEASE_PLANE, bad), EINVAL) << bad;
  }
}

// An asynchronous run posts one word per entry of its queue, then 2, to the
// run's FIFO; a queue that was deleted is no queue any more.
TEST_F(GfxDriver, TexRunPostsAWordPerEntryThenTheEnd) {
  NodeFd transport{board::transport::kNode};
  const int fifo = TakeFifo(transport);
  ASSERT_GT(fifo, 0);
  TexCreateEntryRec first{0, 0, 99};
  ASSERT_EQ(node.Request(QVGFX_TEX_CREATE_ENTRY, &first), 0);
  ASSERT_EQ(first.result, 0u);
  std::uint32_t last = first.entry;
  for (int i = 0; i < 2; ++i) {
    TexCreateEntryRec e{0, last, 99};  // after the last one
    ASSERT_EQ(node.Request(QVGFX_TEX_CREATE_ENTRY, &e), 0);
    ASSERT_EQ(e.result, 0u);
    last = e.entry;
  }
  TexNextRec walk{first.entry, 0};
  ASSERT_EQ(node.Request(QVGFX_TEX_GET_NEXT, &walk), 0);
  EXPECT_NE(walk.next, 0u);

  TexStartAsynchRec run{0, first.entry, 0, 7, fifo, 99};
  ASSERT_EQ(node.Request(QVGFX_TEX_START_ASYNCH, &run), 0);
  EXPECT_EQ(run.result, 0u);
  EXPECT_EQ(Records<std::uint32_t>(PostedTo(fifo)), (std::vector<std::uint32_t>{1, 1, 1, 2}));

  TexWordRec del{first.entry};
  ASSERT_EQ(node.Request(QVGFX_TEX_DELETE, &del), 0);
  for (std::uint32_t gone : {first.entry, last, 0u}) {
    int err = 0;
    TexStartAsynchRec again{0, gone, 0, 7, fifo, 99};
    EXPECT_EQ(node.Request(QVGFX_TEX_START_ASYNCH, &again, &err), -1) << std::hex << gone;
    EXPECT_EQ(err, EINVAL);
    TexNextRec next{gone, 0};
    EXPECT_EQ(node.Request(QVGFX_TEX_GET_NEXT, &next, &err), -1) << std::hex << gone;
    EXPECT_EQ(err, EINVAL);
  }
  EXPECT_TRUE(PostedTo(fifo).empty()) << "a refused run posts nothing";
  TexCreateEntryRec orphan{0, first.entry, 99};
  ASSERT_EQ(node.Request(QVGFX_TEX_CREATE_ENTRY, &orphan), 0);
  EXPECT_EQ(orphan.result, 3711u) << "after an entry that is gone";
}

}  // namespace
