// Zoom animations the driver runs on a context: a list of position and
// region-of-interest steps, reported to the context's user procedure.
#include "halyard/board/board.h"
#include "halyard/board/video_ops.h"
#include "sysinit.h"
#include "video_context_ops.h"
#include "video_request.h"

namespace vd = halyard::board::video;

namespace {

// Animation requests go to the video handle itself.
bool Send(std::uint32_t request, void* block, const char* name) {
  if (halyard::board::Request(VideoDeviceHandle, request, block) >= 0) return true;
  std::printf("%s:ioctl failed: %s\n", name, std::strerror(errno));
  return false;
}

using halyard::board::A;

}  // namespace

extern "C" {

ErrCode CreateQVVideoAnimation(std::uint32_t count, QVVideoAnimationHandle* animation) {
  if (animation == nullptr) AssertPrint(kVideoLibraryFile, 4089, "NULL Pointer\n");
  vd::CreateAnimationBlock b{count, 0, 0};
  if (!Send(vd::kCreateQVVideoAnimation, &b, "CreateQVVideoAnimation")) {
    *animation = 0;
    return generalError;
  }
  *animation = b.animation;
  return static_cast<ErrCode>(b.result);
}

ErrCode AddZoomToQVVideoAnimation(QVVideoAnimationHandle animation, QV_RECT* position, QV_RECT* region) {
  if (animation == 0) AssertPrint(kVideoLibraryFile, 4110, "NULL Pointer(videoAnim)\n");
  if (position == nullptr) AssertPrint(kVideoLibraryFile, 4111, "NULL Pointer(POS)\n");
  if (region == nullptr) AssertPrint(kVideoLibraryFile, 4112, "NULL Pointer(ROI)\n");
  vd::AddZoomBlock b{animation, A(position), A(region), 0};
  if (!Send(vd::kAddZoomToQVVideoAnimation, &b, "AddZoomToQVVideoAnimation")) return generalError;
  return static_cast<ErrCode>(b.result);
}

ErrCode StartQVVideoAnimation(QVVideoContext context, QVVideoAnimationHandle animation, std::uint32_t word) {
  if (context == 0) AssertPrint(kVideoLibraryFile, 4134, "NULL Pointer(context)\n");
  if (animation == 0) AssertPrint(kVideoLibraryFile, 4135, "NULL Pointer(videoAnim)\n");
  vd::StartAnimationBlock b{context, animation, word, 0};
  if (!Send(vd::kStartQVVideoAnimation, &b, "StartQVVideoAnimation")) return generalError;
  return static_cast<ErrCode>(b.result);
}

ErrCode UpdateZoomQVVideoAnimation(QVVideoAnimationHandle animation, std::uint32_t a1, QV_RECT* a2, QV_RECT* a3,
                                   std::uint32_t a4) {
  if (animation == 0) AssertPrint(kVideoLibraryFile, 4163, "NULL Pointer(videoAnim)\n");
  vd::UpdateZoomBlock b{animation, a1, A(a2), A(a3), a4, 0};
  if (!Send(vd::kUpdateZoomQVVideoAnimation, &b, "UpdateZoomQVVideoAnimation")) return generalError;
  return static_cast<ErrCode>(b.result);
}

void StopQVVideoAnimation(QVVideoContext context) {
  if (context == 0) AssertPrint(kVideoLibraryFile, 4187, "NULL Pointer(context)\n");
  vd::ContextBlock b{context};
  Send(vd::kStopQVVideoAnimation, &b, "StopQVVideoAnimation");
}

void DeleteQVVideoAnimation(QVVideoAnimationHandle animation) {
  if (animation == 0) AssertPrint(kVideoLibraryFile, 4206, "NULL Pointer(videoAnim)\n");
  vd::ContextBlock b{animation};
  Send(vd::kDeleteQVVideoAnimation, &b, "DeleteQVVideoAnimation");
}

}  // extern "C"
