// Where contexts are shown: the single display, the layout manager, the
// video planes and the placement of several contexts on a display.
#include <cstdint>

#include "halyard/board/video_ops.h"
#include "video_context_ops.h"
#include "video_request.h"

namespace vd = halyard::board::video;

namespace {

using halyard::board::A;

#define REQUIRE_CONTEXT(context) QV_VIDEO_ASSERT((context) != 0, "context != ((void *)0)")

void CheckSettings(const QVVideoSettings* settings, int line) {
  if (!settings_is_valid(settings)) AssertPrint(kVideoLibraryFile, line, "InvalidSettings");
}

template <typename Block>
ErrCode Result(std::uint32_t request, Block& b, const char* message) {
  b.result = 0;
  if (!SendVideoRequest(request, &b, message)) return generalError;
  return static_cast<ErrCode>(b.result);
}

ErrCode ChangeSingle(std::uint32_t request, vd::Addr value, QVVideoSettings* settings, int line,
                     const char* message) {
  CheckSettings(settings, line);
  vd::ChangeSingleBlock b{value, A(settings), 0};
  return Result(request, b, message);
}

}  // namespace

extern "C" {

ErrCode SetSingleVideoDisplay(QVVideoDisplay* display, std::uint32_t force, DetailedVideoTiming* timing,
                              std::uint32_t aux, std::uint32_t background, QVVideoContext context,
                              std::uint32_t memoryFlags, std::uint32_t adjustment, QV_RECT* window,
                              std::uint32_t a9) {
  if (context == 0) AssertPrint(kVideoLibraryFile, 1377, "Context is NULL");
  vd::SingleDisplayBlock b{context, 0, A(display), force, A(timing), aux, background, memoryFlags, adjustment,
                           A(window), a9, 0};
  return Result(vd::kSetSingleVideoDisplay, b, "SetSingleVideoDisplay : ioctl failed : %s\n");
}

void UnsetSingleVideoDisplay(QVVideoSettings* settings) {
  if (!settings_is_valid(settings)) return;
  vd::AddrBlock b{A(settings)};
  SendVideoRequest(vd::kUnsetSingleVideoDisplay, &b, "UnsetSingleVideoDisplay : ioctl failed : %s\n");
}

ErrCode ChangeSingleVideoDisplayWinRect(QV_RECT* rect, QVVideoSettings* settings) {
  return ChangeSingle(vd::kChangeSingleVideoDisplayWinRect, A(rect), settings, 3267,
                      "ChangeSingleVideoDisplayWinRect: ioctl failed\n: %s\n");
}

ErrCode GetARIVGraphicsParametersFromQVVideoContext(std::uint32_t a0, std::uint32_t a1, std::uint32_t a2,
                                                    std::uint32_t a3, std::uint32_t a4, std::uint32_t a5) {
  vd::WordsBlock<6> b{{a0, a1, a2, a3, a4, a5}, 0};
  return Result(vd::kGetARIVGraphicsParameters, b, "GetARIVGraphicsParametersFromQVVideoContext: ioctl failed\n: %s\n");
}

ErrCode ChangeSingleVideoDisplayAspectRatioAdjustment(std::uint32_t adjustment, QVVideoSettings* settings) {
  return ChangeSingle(vd::kChangeSingleVideoDisplayAspectRatioAdjustment, adjustment, settings, 3318,
                      "ChangeSingleVideoDisplayAspectRatioAdjustment: ioctl failed\n: %s\n");
}

ErrCode ChangeSingleVideoDisplayAuxSetting(std::uint32_t aux, QVVideoSettings* settings) {
  return ChangeSingle(vd::kChangeSingleVideoDisplayAuxSetting, aux, settings, 3344,
                      "ChangeSingleVideoDisplayAuxSetting: ioctl failed\n: %s\n");
}

ErrCode ChangeSingleVideoDisplayLayout(std::uint32_t a, std::uint32_t b, QVVideoSettings* settings) {
  CheckSettings(settings, 3397);
  vd::ChangeLayoutBlock k{a, b, A(settings), 0};
  return Result(vd::kChangeSingleVideoDisplayLayout, k, "ChangeSingleVideoDisplayLayout: ioctl failed\n: %s\n");
}

ErrCode SetMultipleVideoDisplay(std::uint32_t a0, std::uint32_t a1, std::uint32_t a2, std::uint32_t a3,
                                std::uint32_t a4, std::uint32_t a5, std::uint32_t a6) {
  vd::WordsBlock<7> b{{a0, a1, a2, a3, a4, a5, a6}, 0};
  return Result(vd::kSetMultipleVideoDisplay, b, "SetMultipleVideoDisplay : ioctl failed : %s\n");
}

ErrCode AddVideoContextToLayoutManager(QVVideoContext context, std::uint32_t a1, std::uint32_t a2,
                                       std::uint32_t a3, std::uint32_t a4) {
  REQUIRE_CONTEXT(context);
  vd::LayoutManagerBlock b{context, {a1, a2, a3, a4}, 0};
  return Result(vd::kAddVideoContextToLayoutManager, b, "AddVideoContextToLayoutManager : ioctl failed: %s\n");
}

ErrCode RemoveVideoContextFromLayoutManager(QVVideoContext context) {
  vd::ContextResultBlock b{context, 0};
  return Result(vd::kRemoveVideoContextFromLayoutManager, b,
                "RemoveVideoContextFromLayoutManager: ioctl failed : %s\n");
}

ErrCode SetQVVideoPlaneParameters(std::uint32_t unit, std::uint32_t a1, std::uint32_t a2, std::uint32_t a3,
                                  QV_RECT* rect, std::uint32_t a5, std::uint32_t a6) {
  vd::PlaneBlock b{unit, a1, a2, a3, A(rect), a5, a6, 0};
  return Result(vd::kSetQVVideoPlaneParameters, b, nullptr);
}

ErrCode DisableQVVideoPlane(std::uint32_t unit) {
  vd::WordsBlock<1> b{{unit}, 0};
  return Result(vd::kDisableQVVideoPlane, b, nullptr);
}

ErrCode TempHideQVVideoPlane(std::uint32_t unit, std::uint32_t hide) {
  vd::WordsBlock<2> b{{unit, hide}, 0};
  return Result(vd::kTempHideQVVideoPlane, b, "TempHideQVVideoPlane: ioctl failed\n: %s\n");
}

ErrCode AddQVVideoContextToDisplay(QVVideoContext context, QV_RECT* position, QV_RECT* region, QV_RECT* r3,
                                   QV_RECT* r4, std::uint32_t memoryFlags) {
  REQUIRE_CONTEXT(context);
  vd::AddToDisplayBlock b{context, A(position), A(region), A(r3), A(r4), memoryFlags, 0};
  return Result(vd::kAddQVVideoContextToDisplay, b, "AddQVVideoContextToDisplay : ioctl failed: %s\n");
}

void RemoveQVVideoContextFromDisplay(QVVideoContext context) {
  REQUIRE_CONTEXT(context);
  vd::ContextBlock b{context};
  SendVideoRequest(vd::kRemoveQVVideoContextFromDisplay, &b, "RemoveQVVideoContextFromDisplay : ioctl failed : %s\n");
}

ErrCode MoveOrResizeQVVideoContext(QVVideoContext context, QV_RECT* position, QV_RECT* region,
                                   std::uint32_t flag) {
  REQUIRE_CONTEXT(context);
  vd::MoveResizeBlock b{context, A(position), A(region), flag, 0};
  return Result(vd::kMoveOrResizeQVVideoContext, b, "MoveOrResizeQVVideoContext : ioctl failed: %s\n");
}

void GetVideoContextRectangles(QVVideoContext context, QV_RECT* r1, QV_RECT* r2, QV_RECT* r3, QV_RECT* r4,
                               QV_RECT* r5) {
  REQUIRE_CONTEXT(context);
  vd::RectanglesBlock b{context, {A(r1), A(r2), A(r3), A(r4), A(r5)}};
  SendVideoRequest(vd::kGetVideoContextRectangles, &b, "GetVideoContextRectangles : ioctl failed: %s\n");
}

float GetVideoContextFrameRate(QVVideoContext context) {
  REQUIRE_CONTEXT(context);
  vd::FrameRateBlock b{context, 0.0f};
  if (!SendVideoRequest(vd::kGetVideoContextFrameRate, &b, "GetVideoContextContextFrameRate : ioctl failed: %s\n"))
    return 0.0f;
  return b.rate;
}

// A null context (a program without video) is accepted and changes nothing.
void SetQVVideoColorContext(QVVideoContext context) {
  if (context == 0) return;
  vd::ContextBlock b{context};
  SendVideoRequest(vd::kSetQVVideoColorContext, &b, "SetQVVideoColorContext : ioctl failed: %s\n");
}

QVVideoContext GetQVVideoColorContext(std::uint32_t unit) {
  vd::UnitContextBlock b{unit, 0};
  if (!SendVideoRequest(vd::kGetQVVideoColorContext, &b, "GetQVVideoColorContext : ioctl failed: %s\n")) return 0;
  return b.context;
}

void SetQVVideoSynchronizationContext(std::uint32_t unit, QVVideoContext context) {
  if (context == 0) return;
  vd::UnitContextBlock b{unit, context};
  SendVideoRequest(vd::kSetQVVideoSynchronizationContext, &b,
                   "SetQVVideoSynchronizationContext: ioctl failed: %s\n");
}

QVVideoContext GetQVVideoSynchronizationContext(std::uint32_t unit) {
  vd::UnitContextBlock b{unit, 0};
  if (!SendVideoRequest(vd::kGetQVVideoSynchronizationContext, &b,
                        "GetQVVideoSynchronizationContext : ioctl failed: %s\n"))
    return 0;
  return b.context;
}

ErrCode ReshuffleQVVideoContext(std::uint32_t a, QVVideoContext context, std::uint32_t b) {
  REQUIRE_CONTEXT(context);
  vd::ReshuffleBlock k{a, context, b, 0};
  return Result(vd::kReshuffleQVVideoContext, k, "ReshuffleQVVideoContext : ioctl failed: %s\n");
}

void ClearQVVideoCanvas(std::uint32_t a, std::uint32_t b) {
  vd::TwoWordBlock k{a, b};
  SendVideoRequest(vd::kClearQVVideoCanvas, &k, "ClearQVVideoCanvas : ioctl failed: %s\n");
}

}  // extern "C"
