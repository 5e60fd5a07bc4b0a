// Running a context: start, stop, single step and resume, trick modes and
// the channel buffer flush.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "halyard/board/video.h"
#include "video_context.h"
#include "video_gateway.h"

namespace vd = halyard::board::video;

namespace {

// The one-word run requests; a null context is a caller error.
void ContextRequest(std::uint32_t request, QVVideoContext context, const char* message) {
  QV_VIDEO_ASSERT(context != 0, "context != ((void *)0)");
  vd::ContextBlock b{context};
  if (do_video_ioctl(request, &b) < 0) std::printf(message, std::strerror(errno));
}

}  // namespace

extern "C" {

void StartVideoContext(QVVideoContext context) {
  ContextRequest(vd::kStartVideoContext, context, "StartVideoContext : ioctl failed: %s\n");
}

void StopVideoContext(QVVideoContext context) {
  ContextRequest(vd::kStopVideoContext, context, "StopVideoContext : ioctl failed: %s\n");
}

void SingleStepVideoContext(QVVideoContext context) {
  ContextRequest(vd::kSingleStepVideoContext, context, "SingleStepVideoContext : ioctl failed: %s\n");
}

void ResumeVideoContext(QVVideoContext context) {
  ContextRequest(vd::kResumeVideoContext, context, "ResumeVideoContext : ioctl failed: %s\n");
}

ErrCode SetVideoTrickMode(QVVideoContext context, VideoTrickMode mode, std::uint32_t speed, std::uint8_t flag1,
                          std::uint8_t flag2) {
  vd::TrickModeBlock b{context, mode, speed, {flag1, flag2}, {0, 0}, 0};
  if (do_video_ioctl(vd::kSetVideoTrickMode, &b) < 0) {
    std::printf("SetVideoTrickMode: ioctl failed\n: %s\n", std::strerror(errno));
    return generalError;
  }
  return static_cast<ErrCode>(b.result);
}

ErrCode FlushVideoChannelBuffer(QVVideoContext context) {
  vd::ContextResultBlock b{context, 0};
  if (do_video_ioctl(vd::kFlushVideoChannelBuffer, &b) < 0) return generalError;
  return static_cast<ErrCode>(b.result);
}

std::uint32_t GetTrickModeState(QVVideoContext context) {
  QV_VIDEO_ASSERT(context != 0, "context != ((void *)0)");
  vd::ContextWordBlock b{context, 0};
  if (do_video_ioctl(vd::kGetTrickModeState, &b) < 0) {
    std::printf("GetTrickModeState : ioctl failed: %s\n", std::strerror(errno));
    return generalError;
  }
  return b.value;
}

}  // extern "C"
