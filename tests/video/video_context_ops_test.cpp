// Operations on existing contexts: placement and the single display,
// decode parameters, MPEG headers, flattening across processes, snapshots
// into device memory, animations and the failures of each request.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

#include "halyard/board/board.h"
#include "halyard/board/gfx.h"
#include "halyard/board/transport_fifo.h"
#include "halyard/board/video.h"
#include "halyard/board/video_ops.h"
#include "halyard/hostroot.h"
#include "library_fixture.h"
#include "memory_library.h"
#include "video_context_ops.h"
#include "video_fixture.h"

namespace {

namespace vd = halyard::board::video;
using halyard::testing::Eventually;
using halyard::testing::Printed;

// Each event's number is its bit position in the mask a context is created with. These three bits
// ask for the start, end and loop events of an animation, which are all that the tests count.
constexpr std::uint32_t kAnimationMask = (1u << videoAnimationStart) | (1u << videoAnimationEnd) |
                                         (1u << videoAnimationLoop);

// Guards gEvents, since Proc may append to it while a test is polling it through Count.
std::mutex gLock;
// Events in order of arrival, each with the context it came for, so that events of two contexts in
// one test are not mixed up.
std::vector<std::pair<QVVideoContext, VideoUserProcEvent>> gEvents;

// The event callback handed to the library. It only records; the third argument, the user value
// given at creation, is not used.
void Proc(QVVideoContext context, VideoUserProcEvent event, std::uintptr_t) {
  std::lock_guard<std::mutex> lock(gLock);
  gEvents.emplace_back(context, event);
}
// Counts the recorded events that match both the context and the event; each comparison adds 0 or
// 1. It is cheap enough to be polled by Eventually.
int Count(QVVideoContext context, VideoUserProcEvent event) {
  std::lock_guard<std::mutex> lock(gLock);
  int n = 0;
  for (const auto& e : gEvents) n += e.first == context && e.second == event;
  return n;
}

// The library and the board have rectangle types of their own, so they are compared field by
// field.
bool Same(const QV_RECT& a, const vd::Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

// Starts each test with one fresh digital context, ctx, which reports its animation events to
// Proc. Tests act through the library's calls and check the outcome on the board's side through
// Placed.
class ContextOps : public halyard::testing::VideoTest {
 protected:
  void SetUp() override {
    VideoTest::SetUp();
    {
      // The inner block releases the lock before the context is created. Proc takes the same lock,
      // so holding it across the creation could block an event. Clearing first also keeps events
      // of an earlier test out of the counts.
      std::lock_guard<std::mutex> lock(gLock);
      gEvents.clear();
    }
    ASSERT_EQ(CreateDigitalQVVideoContext(0, 1, 0x31, 0x32, 0, 0, 0, Proc, kAnimationMask, 7, 700, 1, &ctx), noError);
  }
  // The context goes before the base fixture is torn down. A ctx of 0 means there is none to
  // delete.
  void TearDown() override {
    if (ctx != 0) DeleteQVVideoContext(&ctx);
    VideoTest::TearDown();
  }
  // Reads the placement from the board rather than from the library, so a test sees what really
  // arrived there. If the board does not know ctx, the expectation fails and a zeroed view comes
  // back.
  vd::PlacementView Placed() {
    vd::PlacementView v{};
    EXPECT_TRUE(vd::Placement(ctx, &v));
    return v;
  }
  QVVideoContext ctx = 0;
};

// One row of the placement table. For a refused rectangle, kept repeats what the last accepted row
// left behind, so rows depend on their order.
struct RectCase {
  const char* name;
  QV_RECT in;
  ErrCode result;
  QV_RECT kept;  // the position afterwards
};

TEST_F(ContextOps, PlacementClipsToTheScreenAndRefusesBadRectangles) {
  QV_RECT region{0, 0, 1920, 1080};
  // The second row ends at 1600 + 640 = 2240, which is 320 past the 1920 columns, and at 900 + 360
  // = 1260, which is 180 past the 1080 lines; 320x180 remain. The third loses 40 columns and 20
  // lines at the top left, which moves it to 0,0 with 60x80. The last begins at column 1920, the
  // first one off the screen, so nothing is left to show. The three refused rows all keep the
  // third row's result.
  const RectCase adds[] = {
      {"inside", {100, 50, 640, 360}, noError, {100, 50, 640, 360}},
      {"over the right and bottom edges", {1600, 900, 640, 360}, noError, {1600, 900, 320, 180}},
      {"over the top left corner", {-40, -20, 100, 100}, noError, {0, 0, 60, 80}},
      {"no width", {10, 10, 0, 100}, illegalOperationError, {0, 0, 60, 80}},
      {"negative height", {10, 10, 100, -5}, illegalOperationError, {0, 0, 60, 80}},
      {"wholly off the screen", {1920, 0, 100, 100}, illegalOperationError, {0, 0, 60, 80}},
  };
  for (const RectCase& c : adds) {
    SCOPED_TRACE(c.name);
    // The library takes a pointer to a rectangle it may write to, while the table is const, hence
    // the copy.
    QV_RECT in = c.in;
    EXPECT_EQ(AddQVVideoContextToDisplay(ctx, &in, &region, &region, &region, 0x50), c.result);
    QV_RECT pos{}, roi{}, src{};
    GetVideoContextRectangles(ctx, &pos, nullptr, &roi, nullptr, &src);
    EXPECT_EQ(std::memcmp(&pos, &c.kept, sizeof pos), 0) << pos.x << "," << pos.y << " " << pos.w << "x" << pos.h;
    // Clipping the position does not trim the source: it remains the whole 1920x1080 given as
    // region, also after a refused call.
    EXPECT_TRUE(Same(src, {0, 0, 1920, 1080}));
    EXPECT_TRUE(Placed().placed);
  }

  // Moving keeps what is not given and checks the region against the picture.
  QV_RECT pos{960, 540, 480, 270}, roi{480, 270, 960, 540}, bad{1920, 1080, 10, 10};
  EXPECT_EQ(MoveOrResizeQVVideoContext(ctx, &pos, nullptr, 0), noError);
  EXPECT_EQ(MoveOrResizeQVVideoContext(ctx, nullptr, &roi, 0), noError);
  // The region starts at 1920,1080, just past the last pixel of the picture. The refusal leaves
  // the region set by the call before, which is what the view below must still show.
  EXPECT_EQ(MoveOrResizeQVVideoContext(ctx, nullptr, &bad, 0), illegalOperationError);
  vd::PlacementView v = Placed();
  EXPECT_TRUE(Same(pos, v.position));
  EXPECT_TRUE(Same(roi, v.region));
  EXPECT_EQ(ReshuffleQVVideoContext(1, ctx, 0), noError);

  RemoveQVVideoContextFromDisplay(ctx);
  EXPECT_FALSE(Placed().placed);
  EXPECT_EQ(MoveOrResizeQVVideoContext(ctx, &pos, nullptr, 0), illegalOperationError);  // not on a display
  EXPECT_FLOAT_EQ(GetVideoContextFrameRate(ctx), 0.0f);  // no stream, no rate
}

TEST_F(ContextOps, SingleDisplayWindowAdjustmentAndUnset) {
  QVVideoDisplay display{};
  display.aspectRatio = 16.0f / 9.0f;
  QV_RECT window{1800, 1000, 400, 400};
  // The window is clipped like a position: from 1800 only 120 of the 400 columns fit, and from
  // 1000 only 80 of the 400 lines. The adjustment 3 and the auxiliary setting 2 are read back
  // below.
  ASSERT_EQ(SetSingleVideoDisplay(&display, 0, nullptr, 2, 0x108080, ctx, 0x50, 3, &window, 0), noError);
  vd::PlacementView v = Placed();
  EXPECT_TRUE(v.single);
  EXPECT_TRUE(Same({1800, 1000, 120, 80}, v.window));
  EXPECT_EQ(v.adjustment, 3u);
  EXPECT_EQ(v.aux, 2u);

  QV_RECT smaller{0, 0, 960, 540}, empty{0, 0, 0, 0};
  // These calls name no context. They change the single display as it stands, and the result is
  // read through the placement of ctx, the context it shows.
  EXPECT_EQ(ChangeSingleVideoDisplayWinRect(&smaller, nullptr), noError);
  EXPECT_EQ(ChangeSingleVideoDisplayWinRect(&empty, nullptr), illegalOperationError);
  EXPECT_EQ(ChangeSingleVideoDisplayAspectRatioAdjustment(10, nullptr), noError);
  // 10 is the highest adjustment accepted. The refused 11 must leave it in place, which the second
  // view confirms.
  EXPECT_EQ(ChangeSingleVideoDisplayAspectRatioAdjustment(11, nullptr), illegalOperationError);
  EXPECT_EQ(ChangeSingleVideoDisplayAuxSetting(12, nullptr), noError);
  v = Placed();
  EXPECT_TRUE(Same({0, 0, 960, 540}, v.window));
  EXPECT_EQ(v.adjustment, 10u);
  EXPECT_EQ(v.aux, 12u);

  // A timing the unit cannot show is refused; so is a missing display.
  DetailedVideoTiming huge{};
  huge.horizontalActivePixels = 4096;
  huge.verticalActiveLines = 2160;
  EXPECT_EQ(SetSingleVideoDisplay(&display, 0, &huge, 0, 0, ctx, 0, 0, nullptr, 0), 3705u);
  EXPECT_EQ(SetSingleVideoDisplay(nullptr, 0, nullptr, 0, 0, ctx, 0, 0, nullptr, 0), illegalOperationError);

  // A settings record with wrong marks sends nothing: the pending fault
  // meets the next unset instead.
  QVVideoSettings wrong{};
  wrong.context = ctx;
  // The fault waits for the next unset request. Nothing printed for the wrong record shows that no
  // request went out; the call with a null record then runs into the fault and prints it.
  ASSERT_EQ(halyard::board::InjectFault(vd::kNode, vd::kUnsetSingleVideoDisplay, EIO), 0);
  EXPECT_EQ(Printed([&] { UnsetSingleVideoDisplay(&wrong); }), "");
  EXPECT_TRUE(Placed().single);
  EXPECT_EQ(Printed([&] { UnsetSingleVideoDisplay(nullptr); }),
            "UnsetSingleVideoDisplay : ioctl failed : Input/output error\n");
  // The fault was used up by the failed request, so the same call now goes through and ends the
  // single display.
  UnsetSingleVideoDisplay(nullptr);
  EXPECT_FALSE(Placed().single);
  EXPECT_EQ(ChangeSingleVideoDisplayWinRect(&smaller, nullptr), 3711u);  // no single display any more
}

// A program without video hands its null context to both: nothing changes.
TEST_F(ContextOps, NullReferenceContextIsAcceptedAndChangesNothing) {
  // Both references are set first, so that a null taken at its word would show as a change. The
  // colour context is compared with what the getter returned beforehand, not with ctx.
  SetQVVideoSynchronizationContext(0, ctx);
  SetQVVideoColorContext(ctx);
  const QVVideoContext colour = GetQVVideoColorContext(0);
  ASSERT_EQ(GetQVVideoSynchronizationContext(0), ctx);
  EXPECT_EQ(Printed([] {
              SetQVVideoSynchronizationContext(0, 0);
              SetQVVideoColorContext(0);
            }),
            "");
  EXPECT_EQ(GetQVVideoSynchronizationContext(0), ctx);
  EXPECT_EQ(GetQVVideoColorContext(0), colour);
}

// Every setter in the table is paired with its getter, and the value read back is the number
// behind the enumerator or argument. None of the table's calls takes ctx: these settings are not
// the context's own.
TEST_F(ContextOps, DecodeParametersAreKeptAndReadBack) {
  struct Case {
    const char* name;
    std::function<void()> set;
    std::function<std::uint32_t()> get;
    std::uint32_t expected;
  };
  // The sharpness row sets SharpnessLuma and reads SharpnessVerticalLuma, so setting luma has to
  // reach the vertical luma value too. Setters that return a result check it inside their own
  // lambda; the others have nothing to check but the getter.
  const Case cases[] = {
      {"concealment", [] { EXPECT_EQ(SetVideoErrorConcealmentStrategy(FreezeFrameErrorConcealment), noError); },
       [] { return GetVideoErrorConcealmentStrategy(); }, 1},
      {"buffer clearing", [] { EXPECT_EQ(SetVideoBufferClearing(VBClearZeroSingle), 0); },
       [] { return GetVideoBufferClearing(); }, 4},
      {"clean transition", [] { SetVideoCleanTransition(1); }, [] { return GetVideoCleanTransition(); }, 1},
      {"frozen frames", [] { SetMaxFrozenVideoFrames(90); }, [] { return GetMaxFrozenVideoFrames(); }, 90},
      {"frozen time", [] { SetMaxFrozenVideoTime(250); }, [] { return GetMaxFrozenVideoTime(); }, 250},
      {"red zone", [] { SetVideoRedZoneFrames(6); }, [] { return GetVideoRedZoneFrames(); }, 6},
      {"seamless", [] { EXPECT_EQ(SetVideoSeamlessSwitching(1), noError); },
       [] { return GetVideoSeamlessSwitching(); }, 1},
      {"no-PCR fullness", [] { EXPECT_EQ(SetNoPCRMinChannelBufferFullness(40), noError); },
       [] { return GetNoPCRMinChannelBufferFullness(); }, 40},
      {"blank on change", [] { SetQVVideoBlankOnImportantChange(1); },
       [] { return GetQVVideoBlankOnImportantChange(); }, 1},
      {"early show", [] { SetVideoEarlyShow(1); }, [] { return GetVideoEarlyShow(); }, 1},
      {"clean percent", [] { EXPECT_EQ(SetMinGoodVideoCleanTransitionPercent(75), noError); },
       [] { return GetMinGoodVideoCleanTransitionPercent(); }, 75},
      {"super double field", [] { SetVideoSuperDoubleField(1); }, [] { return GetVideoSuperDoubleField(); }, 1},
      {"deinterlacer", [] { EXPECT_EQ(SetDeinterlaceAlgorithm(QuvantPMADDeinterlacerFimmMode), noError); },
       [] { return GetDeinterlaceAlgorithm(); }, 5},
      {"min delay", [] { EXPECT_EQ(SetQVMinVideoDelay(0, 4500), noError); }, [] { return GetQVMinVideoDelay(); },
       4500},
      {"sharpness", [] { EXPECT_EQ(SetQVVideoDownscaleSharpness(1, SharpnessLuma, 9), 0); },
       [] { return GetQVVideoDownscaleSharpness(1, SharpnessVerticalLuma); }, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.set();
    EXPECT_EQ(c.get(), c.expected);
  }
  // Values out of range are refused and leave the setting as it was.
  EXPECT_EQ(SetMinGoodVideoCleanTransitionPercent(101), illegalOperationError);
  // 75 is what the table's row left, so this check relies on the loop having run before it. The
  // same holds for the 4 of the buffer clearing below.
  EXPECT_EQ(GetMinGoodVideoCleanTransitionPercent(), 75u);
  EXPECT_EQ(SetDeinterlaceAlgorithm(static_cast<DeinterlaceAlgorithm>(6)), illegalOperationError);
  // This setter reports failure as a negative number and success as 0, unlike the neighbours that
  // return an ErrCode.
  EXPECT_LT(SetVideoBufferClearing(static_cast<VideoBufferClearChoice>(5)), 0);
  EXPECT_EQ(GetVideoBufferClearing(), 4u);
  // Chroma was not touched by the luma row and still reads 0.
  EXPECT_EQ(GetQVVideoDownscaleSharpness(1, SharpnessHorizontalChroma), 0u);

  // Six different values, so that the first and last read back also show that the order is kept.
  SetQVDeinterlaceParameters(2, 11, 12, 13, 14, 15, 16);
  std::uint32_t p[6] = {};
  GetQVDeinterlaceParameters(2, &p[0], &p[1], &p[2], &p[3], &p[4], &p[5]);
  EXPECT_EQ(p[0], 11u);
  EXPECT_EQ(p[5], 16u);

  EXPECT_EQ(GetVideoInformation(0, videoInfoMPEG2), 1u);
  EXPECT_EQ(GetVideoInformation(1, videoInfoChromaAux), 1u);
  EXPECT_EQ(GetVideoInformation(0, videoInfoDestAspectRatio), 0u);  // no display shows anything
  EXPECT_EQ(GetQVVideoContextDisplayUnit(ctx), 0);
  EXPECT_EQ(GetAsyncQVVideoContextCreationError(ctx), 0u);
}

// Headers come from the context's stream (elementary_stream_test); before
// it brings them the driver's error gives null.
TEST_F(ContextOps, HeadersWaitForTheStream) {
  // Even a started context has no headers as long as its stream has brought none.
  StartVideoContext(ctx);
  EXPECT_EQ(GetMPEGSequenceHeader(ctx), nullptr);
  EXPECT_EQ(GetMPEGSequenceDisplayExtension(ctx), nullptr);
  EXPECT_EQ(GetMPEGGopHeader(ctx), nullptr);
  EXPECT_EQ(GetMPEGPictureHeader(ctx), nullptr);
  EXPECT_EQ(GetMPEGPictureDisplayExtension(ctx), nullptr);
  EXPECT_EQ(GetMPEGCopyrightExtension(ctx), nullptr);
  // Started at 9 so that a 0 afterwards must have been written by the call. Unlike the header
  // getters, this one succeeds without a stream and reports zeros.
  std::uint32_t f1 = 9, s1 = 9, f2 = 9, s2 = 9;
  EXPECT_EQ(GetMPEGTimestamps(ctx, &f1, &s1, &f2, &s2), noError);
  EXPECT_EQ(f1, 0u);
  EXPECT_EQ(f2, 0u);
  EXPECT_EQ(GetVideoContextFrameRate(ctx), 0.0f);
}

// The state a flattened context must give back.
struct Kept {
  std::uint32_t type, unit, model, pid, pcr;
  vd::PlacementView placement;
};
// Type, unit and PIDs come through the library's information call; the buffer model is taken from
// the board's context image, and the placement from the board's view. The context must still
// exist, so take this before deleting it.
Kept KeptOf(QVVideoContext c) {
  Kept k{};
  k.type = static_cast<std::uint32_t>(GetVideoContextInformation(c, contextInfoType));
  k.unit = static_cast<std::uint32_t>(GetVideoContextInformation(c, contextInfoDisplayUnit));
  k.pid = static_cast<std::uint32_t>(GetVideoContextInformation(c, contextInfoPID));
  k.pcr = static_cast<std::uint32_t>(GetVideoContextInformation(c, contextInfoPCRPID));
  vd::ContextImage image{};
  EXPECT_EQ(vd::ReadContextImage(c, &image), 0);
  k.model = image.model;
  EXPECT_TRUE(vd::Placement(c, &k.placement));
  return k;
}
// Compares the placement by its placed flag, position, region and memory flags. The rectangles are
// compared as raw bytes, both sides being the same board type.
void ExpectSame(const Kept& a, const Kept& b) {
  EXPECT_EQ(a.type, b.type);
  EXPECT_EQ(a.unit, b.unit);
  EXPECT_EQ(a.model, b.model);
  EXPECT_EQ(a.pid, b.pid);
  EXPECT_EQ(a.pcr, b.pcr);
  EXPECT_EQ(a.placement.placed, b.placement.placed);
  EXPECT_EQ(std::memcmp(&a.placement.position, &b.placement.position, sizeof(vd::Rect)), 0);
  EXPECT_EQ(std::memcmp(&a.placement.region, &b.placement.region, sizeof(vd::Rect)), 0);
  EXPECT_EQ(a.placement.memoryFlags, b.placement.memoryFlags);
}

TEST_F(ContextOps, FlattenAndRestoreInThisProcess) {
  QV_RECT pos{64, 32, 960, 540}, roi{0, 0, 1280, 720};
  ASSERT_EQ(AddQVVideoContextToDisplay(ctx, &pos, &roi, &roi, &roi, 0x51), noError);
  ASSERT_EQ(SetVBVBufferModel(ctx, HVPIPDownscaleModel), noError);
  // Taken now because the context is deleted before its copy is restored.
  Kept before = KeptOf(ctx);

  std::uint32_t type = 0, size = 0;
  void* flat = nullptr;
  ASSERT_EQ(FlattenQVVideoContext(ctx, &type, &flat, &size), noError);
  ASSERT_NE(flat, nullptr);
  EXPECT_EQ(type, static_cast<std::uint32_t>(digitalContextType));
  EXPECT_GT(size, 0u);
  EXPECT_EQ(GetFlattenedQVVideoContextType(flat), static_cast<std::uint32_t>(digitalContextType));
  // With the original gone, the restore can draw only on the flattened buffer.
  DeleteQVVideoContext(&ctx);

  QVVideoContext again = 0;
  ASSERT_EQ(RestoreFlattenedQVVideoContext(flat, 1, Proc, kAnimationMask, 5, 0, 0, &again), noError);
  ASSERT_NE(again, 0u);
  ExpectSame(before, KeptOf(again));
  // ExpectSame has just found the placement restored, yet the state still reads as not in the
  // display list: the two are separate reports.
  EXPECT_EQ(GetVideoContextState(again), static_cast<std::uint32_t>(notInDisplayListContextState));

  // Once deleted, the buffer no longer restores; the library leaves it to us.
  DeleteFlattenedQVVideoContext(flat);
  QVVideoContext none = 0;
  std::string out = Printed([&] { EXPECT_EQ(RestoreFlattenedQVVideoContext(flat, 1, Proc, 0, 0, 0, 0, &none),
                                            illegalOperationError); });
  EXPECT_EQ(none, 0u);
  // The deleted context's pair goes back when its user task has ended.
  EXPECT_TRUE(Eventually([&] { return halyard::board::transport::FifosInUse() == fifos0 + 2; }))
      << halyard::board::transport::FifosInUse() << " in use, only the restored context's pair expected";
  std::free(flat);
  DeleteQVVideoContext(&again);

  // A damaged buffer is refused, not trusted.
  void* flat2 = nullptr;
  // Whatever the deletion above did to ctx, it is 0 from here on. If the next creation fails,
  // TearDown then has no stale handle to delete.
  ctx = 0;
  ASSERT_EQ(CreateDigitalQVVideoContext(0, 1, 0x31, 0x32, 0, 0, 0, nullptr, 0, 0, 700, 1, &ctx), noError);
  std::uint32_t s2 = 77;
  ASSERT_EQ(FlattenQVVideoContext(ctx, nullptr, &flat2, &s2), noError);
  EXPECT_EQ(s2, 77u);  // no type pointer: neither type nor size stored
  // Flips a single bit of one byte. That is enough for both the restore and the type query to
  // refuse the buffer.
  static_cast<unsigned char*>(flat2)[20] ^= 0x40;
  EXPECT_EQ(RestoreFlattenedQVVideoContext(flat2, 1, nullptr, 0, 0, 0, 0, &none), illegalOperationError);
  EXPECT_EQ(Printed([&] { EXPECT_EQ(GetFlattenedQVVideoContextType(flat2), 0u); }),
            "GetFlattenedQVVideoContextType: ioctl failed\n: Invalid argument\n");
  std::free(flat2);
}

// Carries a context from one process to another in a file, then back to the first by leaving it on
// the board. The child's checks reach the parent only through its return value.
TEST_F(ContextOps, FlattenInOneProcessRestoreInAnother) {
  QV_RECT pos{16, 16, 640, 360};
  ASSERT_EQ(AddQVVideoContextToDisplay(ctx, &pos, nullptr, nullptr, nullptr, 0x50), noError);
  Kept before = KeptOf(ctx);
  std::uint32_t type = 0, size = 0;
  void* flat = nullptr;
  ASSERT_EQ(FlattenQVVideoContext(ctx, &type, &flat, &size), noError);
  const std::string file = halyard::HostPath("/flat.bin");
  {
    std::ofstream o(file, std::ios::binary);
    // Writes exactly the size that the flattening reported. The type pointer has to be given for
    // that, as without it the size is not stored either.
    o.write(static_cast<const char*>(flat), size);
  }
  std::free(flat);
  // Deleted before the child runs, so that the one context counted afterwards can only be the
  // child's.
  DeleteQVVideoContext(&ctx);

  int rc = halyard::testing::RunInChild([&] {
    // The child drops the library's process state and initialises it anew, so that the restore
    // works as it would in a program that never saw the original context.
    halyard::testing::ResetLibraryProcessState();
    Ravelin_Init();
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    QVVideoContext c = 0;
    // 10 stands as long as no context was restored; 0 is returned only if the comparison found no
    // difference.
    int result = 10;
    if (RestoreFlattenedQVVideoContext(bytes.data(), 1, nullptr, 0, 0, 0, 0, &c) == noError && c != 0) {
      Kept after = KeptOf(c);
      result = ::testing::Test::HasFailure() ? 11 : 0;
      ExpectSame(before, after);
      if (::testing::Test::HasFailure()) result = 12;
      // Left for the first process to find.
    }
    Ravelin_Terminate();
    return result;
  });
  ASSERT_EQ(rc, 0);
  // The child's context outlives its Ravelin_Terminate. The child returns no handle, so the parent
  // looks the context up as the first one.
  ASSERT_EQ(vd::ContextCount(), 1);
  QVVideoContext restored = GetFirstQVVideoContext(0);
  ASSERT_NE(restored, 0u);
  ExpectSame(before, KeptOf(restored));
  DeleteQVVideoContext(&restored);
}

TEST_F(ContextOps, SnapshotIsAPictureInDeviceMemory) {
  EXPECT_EQ(QVVideoSnapshot(ctx, nullptr), illegalOperationError);
  // The count before the snapshot is the base: one block more while the picture exists, and back
  // to the base once its memory is freed.
  int blocks = halyard::board::gfx::DeviceBlocksInUse();
  QVPixMap* pm = nullptr;
  // A null pm asks the library to provide the pixmap. The caller then owns two things: the pixels,
  // given back with FreeQVPhysMemory, and the structure, given back with std::free. The pixels go
  // first, because their address is read from the structure.
  ASSERT_EQ(QVVideoSnapshot(ctx, &pm), noError);
  ASSERT_NE(pm, nullptr);
  EXPECT_EQ(pm->w, 1920);
  EXPECT_EQ(pm->h, 1080);
  EXPECT_EQ(pm->fmt, RGB32);
  EXPECT_EQ(pm->psize, 32);
  // The pitch counts pixels, not bytes: a line of 1920 pixels at 32 bits would be 7680 bytes.
  EXPECT_EQ(pm->pitch, 1920u);
  EXPECT_EQ(pm->clut, nullptr);
  ASSERT_TRUE(AddressIsInQVPhysMemory(pm->baseAddr, 0, nullptr));
  const auto* px = static_cast<const std::uint32_t*>(pm->baseAddr);
  // The first and the very last of the 2,073,600 pixels, to show that the block is filled to its
  // end.
  EXPECT_EQ(px[0], vd::kSnapshotColour);
  EXPECT_EQ(px[1920 * 1080 - 1], vd::kSnapshotColour);
  EXPECT_EQ(halyard::board::gfx::DeviceBlocksInUse(), blocks + 1);
  FreeQVPhysMemory(pm->baseAddr);
  std::free(pm);
  EXPECT_EQ(halyard::board::gfx::DeviceBlocksInUse(), blocks);

  // A caller's pixmap is never freed, whatever goes wrong.
  QVPixMap mine{};
  mine.w = 5;
  QVPixMap* p = &mine;
  // A handle that belongs to no context, so the request fails with 3711 and the caller's own
  // pixmap has to come through unchanged.
  QVVideoContext gone = 0x56FFFFF3;
  EXPECT_EQ(Printed([&] { EXPECT_EQ(QVVideoSnapshot(gone, &p), 3711u); }),
            std::string(" QVVideoSnaphot: returned error ") + ErrorString(3711) + " \n");
  EXPECT_EQ(p, &mine);
  ASSERT_EQ(halyard::board::InjectFault(vd::kNode, vd::kQVVideoSnapshot, EIO), 0);
  EXPECT_EQ(Printed([&] { EXPECT_EQ(QVVideoSnapshot(ctx, &p), generalError); }),
            "QVVideoSnapshot : ioctl failed\n: Input/output error\n");
  EXPECT_EQ(p, &mine);
  EXPECT_EQ(mine.w, 5);
}

// Runs an animation of three steps to its end, then stops a second run after its first step. The
// context has to be on a display before it can be moved.
TEST_F(ContextOps, AnimationStepsThePosition) {
  QV_RECT start{0, 0, 1920, 1080};
  ASSERT_EQ(AddQVVideoContextToDisplay(ctx, &start, nullptr, nullptr, nullptr, 0), noError);
  QVVideoAnimationHandle anim = 0;
  ASSERT_EQ(CreateQVVideoAnimation(3, &anim), noError);
  ASSERT_NE(anim, 0u);
  QV_RECT steps[3] = {{0, 0, 960, 540}, {480, 270, 960, 540}, {960, 540, 960, 540}};
  QV_RECT roi{0, 0, 1920, 1080}, off{4000, 0, 10, 10};
  for (QV_RECT& s : steps) ASSERT_EQ(AddZoomToQVVideoAnimation(anim, &s, &roi), noError);
  EXPECT_EQ(AddZoomToQVVideoAnimation(anim, &steps[0], &roi), 3708u);  // full
  EXPECT_EQ(UpdateZoomQVVideoAnimation(anim, 1, &off, nullptr, 0), illegalOperationError);
  // The steps are numbered 0 to 2, so 3 is one past the last.
  EXPECT_EQ(UpdateZoomQVVideoAnimation(anim, 3, &steps[0], nullptr, 0), illegalOperationError);

  // The last argument is the number of repeats: 1 gives two passes of three steps, hence the step
  // count of 6, one loop event between the passes and the final position of steps[2].
  ASSERT_EQ(StartQVVideoAnimation(ctx, anim, 1), noError);  // two passes
  // Waits for the end event because it is the last one; the start and loop counts are then
  // complete.
  ASSERT_TRUE(Eventually([&] { return Count(ctx, videoAnimationEnd) == 1; }, 5000));
  EXPECT_EQ(Count(ctx, videoAnimationStart), 1);
  EXPECT_EQ(Count(ctx, videoAnimationLoop), 1);
  vd::PlacementView v = Placed();
  EXPECT_EQ(v.animationStep, 6u);
  EXPECT_FALSE(v.animating);
  EXPECT_TRUE(Same(steps[2], v.position));

  // Stopped half-way, it stays where it was and can be deleted.
  ASSERT_EQ(UpdateZoomQVVideoAnimation(anim, 0, nullptr, nullptr, 1000), noError);
  ASSERT_EQ(StartQVVideoAnimation(ctx, anim, 0), noError);
  // The step count starts again with each run: it was 6 after the first one. A running animation
  // refuses deletion as busy, so it has to be stopped before the delete that succeeds.
  ASSERT_TRUE(Eventually([&] { return Placed().animationStep == 1; }));
  std::string busy = Printed([&] { DeleteQVVideoAnimation(anim); });
  EXPECT_EQ(busy, "DeleteQVVideoAnimation:ioctl failed: Device or resource busy\n");
  StopQVVideoAnimation(ctx);
  EXPECT_TRUE(Same(steps[0], Placed().position));
  EXPECT_EQ(Printed([&] { DeleteQVVideoAnimation(anim); }), "");
  EXPECT_EQ(Printed([&] { EXPECT_EQ(StartQVVideoAnimation(ctx, anim, 0), 3711u); }), "");
}

// Each request that fails prints the operation's text and gives its fallback.
TEST_F(ContextOps, FailedRequestsPrintAndFallBack) {
  QV_RECT r{0, 0, 10, 10};
  QVVideoDisplay display{};
  // A row names the request to fail, the call that sends it, the value the call must then return
  // and the text its output must end with.
  struct Case {
    std::uint32_t request;
    std::function<std::uint32_t()> call;
    std::uint32_t fallback;
    const char* message;
  };
  // The fallback differs by call: mostly generalError for those that act, 0xFFFFFFFF for several
  // getters and 0 where a context or header is asked for. GetDeinterlaceAlgorithm returns
  // generalError although it is a getter. An empty message matches any output, so those rows check
  // the fallback alone.
  const Case cases[] = {
      {vd::kSetSingleVideoDisplay,
       [&] { return SetSingleVideoDisplay(&display, 0, nullptr, 0, 0, ctx, 0, 0, nullptr, 0); }, generalError,
       "SetSingleVideoDisplay : ioctl failed : Input/output error\n"},
      {vd::kChangeSingleVideoDisplayWinRect, [&] { return ChangeSingleVideoDisplayWinRect(&r, nullptr); },
       generalError, "ChangeSingleVideoDisplayWinRect: ioctl failed\n: Input/output error\n"},
      {vd::kAddQVVideoContextToDisplay,
       [&] { return AddQVVideoContextToDisplay(ctx, &r, nullptr, nullptr, nullptr, 0); }, generalError,
       "AddQVVideoContextToDisplay : ioctl failed: Input/output error\n"},
      {vd::kMoveOrResizeQVVideoContext, [&] { return MoveOrResizeQVVideoContext(ctx, &r, nullptr, 0); },
       generalError, "MoveOrResizeQVVideoContext : ioctl failed: Input/output error\n"},
      {vd::kGetQVVideoColorContext, [] { return GetQVVideoColorContext(0); }, 0,
       "GetQVVideoColorContext : ioctl failed: Input/output error\n"},
      {vd::kGetVideoInformation, [] { return GetVideoInformation(0, videoInfoEnabled); }, 0xFFFFFFFFu,
       "GetVideoInformation : ioctl failed: Input/output error\n"},
      {0x70002, [] { return GetVideoErrorConcealmentStrategy(); }, 0xFFFFFFFFu,
       "GetVideoErrorConcealmentStrategy : ioctl failed: Input/output error\n"},
      {0x70001, [] { return SetVideoErrorConcealmentStrategy(SliceLevelErrorConcealment); }, generalError, ""},
      {0x70016, [] { return GetDeinterlaceAlgorithm(); }, generalError,
       "GetDeinterlaceAlgorithm : ioctl failed\n: Input/output error\n"},
      {0x70033, [&] { return static_cast<std::uint32_t>(GetQVVideoContextDisplayUnit(ctx)); }, 0xFFFFFFFFu,
       "GetQVVideoContextDisplayUnit: ioctl failed\n: Input/output error\n"},
      {0x70032, [] { return SetMinGoodVideoCleanTransitionPercent(5); }, generalError,
       " SetMinGoodVideoCleanTransitionPercent: ioctl failed \n: Input/output error\n"},
      {vd::kGetMPEGSequenceHeader,
       [&] { return static_cast<std::uint32_t>(GetMPEGSequenceHeader(ctx) != nullptr); }, 0,
       "GetMPEGSequenceHeader : ioctl failed: Input/output error\n"},
      {vd::kFlattenQVVideoContext,
       [&] {
         void* b = nullptr;
         std::uint32_t t = 0, s = 0;
         return FlattenQVVideoContext(ctx, &t, &b, &s);
       },
       generalError, ""},
      {vd::kRestoreFlattenedQVVideoContext,
       [] {
         // Four zero words are no flattened context, but the injected fault answers first: the
         // result is generalError, not the illegalOperationError that a damaged buffer gets.
         std::uint32_t junk[4] = {};
         QVVideoContext c = 0;
         return RestoreFlattenedQVVideoContext(junk, 1, Proc, 0, 0, 0, 0, &c);
       },
       generalError, "RestoreFlattenedQVVideoContext : ioctl failed : Input/output error\n"},
      {vd::kCreateQVVideoAnimation,
       [] {
         // Starts at 55 to show that a failed creation sets the handle to 0. If it does not, the
         // row returns 1 in place of the error code.
         QVVideoAnimationHandle a = 55;
         ErrCode rc = CreateQVVideoAnimation(2, &a);
         return a == 0 ? rc : 1u;
       },
       generalError, "CreateQVVideoAnimation:ioctl failed: Input/output error\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Armed anew right before each call, so that every row meets its own fault and none is left
    // over for the next.
    ASSERT_EQ(halyard::board::InjectFault(vd::kNode, c.request, EIO), 0);
    std::uint32_t got = 0;
    // A restore's new event task announces itself first.
    std::string out = Printed([&] { got = c.call(); });
    std::string message = c.message;
    // Only the end of the output is compared. The size is checked first, as the subtraction would
    // wrap around if the output were shorter than the message.
    EXPECT_TRUE(out.size() >= message.size() && out.compare(out.size() - message.size(), message.size(), message) == 0)
        << out;
    EXPECT_EQ(got, c.fallback);
  }
  EXPECT_EQ(halyard::board::transport::FifosInUse(), fifos0 + 2);  // the failed restore gave its pair back

  // The kernel-module hook sends nothing without data or an address.
  std::uint32_t data = 1, reply = 0;
  // The data is checked before the address: no address is set here either, yet the missing data is
  // what gets reported.
  EXPECT_EQ(Printed([&] { EXPECT_EQ(SendQVVideoKLMData(0, nullptr, 4, &reply, 0), generalError); }),
            "SendQVVideoKLMData : No Data to send user KLM \n");
  EXPECT_EQ(Printed([&] { EXPECT_EQ(SendQVVideoKLMData(0, &data, 4, &reply, 0), generalError); }),
            "SendQVVideoKLMData : Addr for user KLM not set\n");
}

}  // namespace
