// The video driver's contexts through the device seam, as the library drives
// them: creation blocks checked and written back, handles that stop working
// once their context is gone, and the events each context's user task reads
// from its FIFO.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "driver_testing.h"
#include "halyard/board/board.h"
#include "halyard/board/driver.h"
#include "halyard/board/transport_fifo.h"
#include "halyard/board/video.h"
#include "halyard/testing/board_fixture.h"

namespace {

namespace board = halyard::board;
namespace vd = halyard::board::video;
using halyard::testing::Child;
using halyard::testing::NodeFd;
using halyard::testing::PostedTo;
using halyard::testing::Records;
using halyard::testing::TakeFifo;

constexpr std::uint32_t kCreated = 13, kImportantChange = 7, kFirstSlice = 4;
constexpr std::uint32_t kStateNotInDisplayList = 30;

class VideoDriver : public halyard::testing::BoardTest {
 protected:
  // An analog context on unit 0 whose user task listens on `fifo` for the
  // events of `mask`; 0 when refused.
  std::uint32_t Analog(int fifo, std::uint32_t mask) {
    vd::CreateAnalogBlock b{};
    b.unit = 0;
    b.analogUnit = 801;
    b.userProc = 0x1234;
    b.mask = mask;
    b.fifoIn = fifo;
    return video.Request(vd::kCreateAnalogQVVideoContext, &b) == 0 && b.result == 0 ? b.context : 0;
  }
  // The state query's answer, or errno when it is refused.
  std::pair<int, std::uint32_t> StateOf(std::uint32_t context) {
    vd::ContextWordBlock b{context, 0xFFFF};
    int err = 0;
    video.Request(vd::kGetVideoContextState, &b, &err);
    return {err, b.value};
  }
  NodeFd video{vd::kNode};
  NodeFd transport{board::transport::kNode};
};

// Requests of contexts and display units with no block: EFAULT; a number
// the node does not serve: ENOTTY.
TEST_F(VideoDriver, NullBlockAndUnknownRequest) {
  halyard::testing::ExpectEachRefused(
      video,
      {
          vd::kCreateDigitalQVVideoContext, vd::kCreateAnalogQVVideoContext, vd::kCreateDerivedQVVideoContext,
          vd::kCreateDirectPESQVVideoContext, vd::kDeleteQVVideoContext,     vd::kGetVideoContextInformation,
          vd::kGetVideoContextState,          vd::kGetFirstQVVideoContext,   vd::kStartVideoContext,
          vd::kSetVideoTrickMode,             vd::kGetQVDisplayBackgroundColor, vd::kQVSetVideoClock,
      },
      nullptr, EFAULT);
  std::uint32_t words[16] = {};
  halyard::testing::ExpectEachRefused(video, {0x10005u, 0x10017u, 0x7ffffu, 0x9ffffu}, words, ENOTTY);
}

// Each kind of creation: a good block gets a context and result 0, a bad one
// a result and no context, both written into the caller's block.
TEST_F(VideoDriver, CreationBlocksAreCheckedAndWrittenBack) {
  const std::uint32_t parent = Analog(0, 0);
  ASSERT_NE(parent, 0u);
  struct Case {
    const char* what;
    std::uint32_t request;
    std::function<std::uint32_t(void*)> fill;  // fills the block, returns its size
    std::uint32_t result;
  };
  std::vector<std::uint8_t> block(256);
  auto digital = [](std::uint32_t unit, std::uint16_t pid) {
    return [unit, pid](void* p) {
      auto* b = static_cast<vd::CreateDigitalBlock*>(p);
      b->unit = unit, b->videoPid = pid, b->pcrPid = 0x101, b->context = 0xDEAD, b->result = 0xDEAD;
      return static_cast<std::uint32_t>(offsetof(vd::CreateDigitalBlock, context));
    };
  };
  auto analog = [](std::uint32_t input) {
    return [input](void* p) {
      auto* b = static_cast<vd::CreateAnalogBlock*>(p);
      b->analogUnit = input, b->context = 0xDEAD, b->result = 0xDEAD;
      return static_cast<std::uint32_t>(offsetof(vd::CreateAnalogBlock, context));
    };
  };
  auto derived = [](std::uint32_t of) {
    return [of](void* p) {
      auto* b = static_cast<vd::CreateDerivedBlock*>(p);
      b->parent = of, b->context = 0xDEAD, b->result = 0xDEAD;
      return static_cast<std::uint32_t>(offsetof(vd::CreateDerivedBlock, context));
    };
  };
  const Case cases[] = {
      {"digital", vd::kCreateDigitalQVVideoContext, digital(0, 0x100), 0},
      {"digital on unit 2", vd::kCreateDigitalQVVideoContext, digital(2, 0x100), 3704},
      {"digital, null PID", vd::kCreateDigitalQVVideoContext, digital(1, 0x1FFF), 3704},
      {"analog", vd::kCreateAnalogQVVideoContext, analog(803), 0},
      {"analog, no such input", vd::kCreateAnalogQVVideoContext, analog(800), 3704},
      {"derived", vd::kCreateDerivedQVVideoContext, derived(parent), 0},
      {"derived of nothing", vd::kCreateDerivedQVVideoContext, derived(parent + 1), 3711},
  };
  for (const Case& c : cases) {
    std::fill(block.begin(), block.end(), 0);
    const std::uint32_t at = c.fill(block.data());
    ASSERT_EQ(video.Request(c.request, block.data()), 0) << c.what;
    std::uint32_t context, result;
    std::memcpy(&context, block.data() + at, 4);
    if (c.request == vd::kCreateDerivedQVVideoContext) {
      std::memcpy(&result, block.data() + offsetof(vd::CreateDerivedBlock, result), 4);
    } else {
      std::memcpy(&result, block.data() + at + 4, 4);
    }
    EXPECT_EQ(result, c.result) << c.what;
    if (c.result != 0) {
      EXPECT_EQ(context, 0u) << c.what;
      continue;
    }
    EXPECT_NE(context, 0u) << c.what;
    EXPECT_EQ(StateOf(context), std::make_pair(0, kStateNotInDisplayList)) << c.what;
  }
}

// What a context's user task reads: the creation, the input found at a
// start (for the codes its mask asks for), and the stop event at deletion.
TEST_F(VideoDriver, EventsGoToTheContextsFifo) {
  const int fifo = TakeFifo(transport);
  ASSERT_GT(fifo, 0);
  const std::uint32_t mask = (1u << kCreated) | (1u << kFirstSlice);  // not the important change
  const std::uint32_t ctx = Analog(fifo, mask);
  ASSERT_NE(ctx, 0u);
  vd::ContextBlock b{ctx};
  ASSERT_EQ(video.Request(vd::kStartVideoContext, &b), 0);
  ASSERT_EQ(video.Request(vd::kStartVideoContext, &b), 0) << "running already: nothing new";
  ASSERT_EQ(video.Request(vd::kDeleteQVVideoContext, &b), 0);

  std::vector<std::pair<std::uint32_t, std::uint32_t>> got;
  for (const vd::AsyncEventRecord& r : Records<vd::AsyncEventRecord>(PostedTo(fifo)))
    got.emplace_back(r.context, r.code);
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> want = {
      {ctx, kCreated}, {ctx, kFirstSlice}, {ctx, vd::kKillVideoUserTask}};
  EXPECT_EQ(got, want);

  // Without a user procedure the context asks for nothing.
  vd::CreateAnalogBlock quiet{};
  quiet.analogUnit = 801;
  quiet.mask = mask;
  quiet.fifoIn = fifo;
  ASSERT_EQ(video.Request(vd::kCreateAnalogQVVideoContext, &quiet), 0);
  vd::ContextBlock q{quiet.context};
  ASSERT_EQ(video.Request(vd::kStartVideoContext, &q), 0);
  auto rest = Records<vd::AsyncEventRecord>(PostedTo(fifo));
  ASSERT_EQ(rest.size(), 0u);
}

// A deleted context's handle is refused everywhere, also once its slot holds
// a new context; a context made by another process is served while that
// process lives and goes when it ends.
TEST_F(VideoDriver, HandlesOfGoneContextsAreRefused) {
  const std::uint32_t old = Analog(0, 0);
  ASSERT_NE(old, 0u);
  vd::ContextBlock del{old};
  ASSERT_EQ(video.Request(vd::kDeleteQVVideoContext, &del), 0);
  const std::uint32_t fresh = Analog(0, 0);
  ASSERT_NE(fresh, 0u);
  EXPECT_NE(fresh, old) << "a new handle for the reused slot";

  const NodeFd& v = video;
  Child other([&v] {
    vd::CreateAnalogBlock b{};
    b.analogUnit = 802;
    return v.Request(vd::kCreateAnalogQVVideoContext, &b) == 0 ? b.context : 0u;
  });
  ASSERT_TRUE(other.ready());
  ASSERT_NE(other.value(), 0u);
  EXPECT_EQ(StateOf(other.value()).first, 0) << "contexts are the system's";
  other.End();
  board::ReapDeadHolders();

  for (std::uint32_t gone : {old, other.value(), fresh ^ 0x10u, 0u}) {
    EXPECT_EQ(StateOf(gone).first, EINVAL) << std::hex << gone;
    for (std::uint32_t request : {vd::kStartVideoContext, vd::kStopVideoContext, vd::kDeleteQVVideoContext}) {
      vd::ContextBlock b{gone};
      int err = 0;
      EXPECT_EQ(video.Request(request, &b, &err), -1) << std::hex << gone << " " << request;
      EXPECT_EQ(err, EINVAL) << std::hex << gone << " " << request;
    }
  }
  EXPECT_EQ(StateOf(fresh), std::make_pair(0, kStateNotInDisplayList));
}

// The information query writes the value into the block, or the buffer
// model's name into the caller's buffer; a selector outside the range is
// refused.
TEST_F(VideoDriver, InformationIsWrittenWhereTheBlockSays) {
  const std::uint32_t ctx = Analog(0, 0);
  ASSERT_NE(ctx, 0u);
  vd::ContextInfoBlock unit{ctx, 7011, 99};
  ASSERT_EQ(video.Request(vd::kGetVideoContextInformation, &unit), 0);
  EXPECT_EQ(unit.value, 0u);
  vd::ContextInfoBlock kind{ctx, 7015, 0};
  ASSERT_EQ(video.Request(vd::kGetVideoContextInformation, &kind), 0);
  EXPECT_EQ(kind.value, 601u) << "analog";

  char name[64];
  std::memset(name, 'x', sizeof name);
  vd::ContextInfoBlock model{ctx, 7005, board::A(name)};
  ASSERT_EQ(video.Request(vd::kGetVideoContextInformation, &model), 0);
  EXPECT_STREQ(name, "Analog420Model");
  vd::BufferModelBlock set{ctx, 12, 99};
  ASSERT_EQ(video.Request(vd::kSetVBVBufferModel, &set), 0);
  EXPECT_EQ(set.result, 0u);
  ASSERT_EQ(video.Request(vd::kGetVideoContextInformation, &model), 0);
  EXPECT_STREQ(name, "DerivedContextModel");
  set = {ctx, 14, 0};
  ASSERT_EQ(video.Request(vd::kSetVBVBufferModel, &set), 0);
  EXPECT_EQ(set.result, 3704u) << "no such model";

  for (std::uint32_t selector : {6999u, 7033u}) {
    vd::ContextInfoBlock b{ctx, selector, 0};
    int err = 0;
    EXPECT_EQ(video.Request(vd::kGetVideoContextInformation, &b, &err), -1) << selector;
    EXPECT_EQ(err, EINVAL) << selector;
  }
}

}  // namespace
