// Running a context: start and stop, so that contexts can be run as soon as
// they exist. The other run controls (single step, resume, trick modes)
// belong with the context operations and sit beside these.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "halyard/board/video.h"
#include "video_context.h"
#include "video_gateway.h"

namespace vd = halyard::board::video;

namespace {

void ContextRequest(std::uint32_t request, QVVideoContext context, const char* message) {
  vd::ContextBlock b{context};
  if (do_video_ioctl(request, &b) < 0) std::printf(message, std::strerror(errno));
}

}  // namespace

extern "C" {

void StartVideoContext(QVVideoContext context) {
  QV_VIDEO_ASSERT(context != 0, "context != ((void *)0)");
  ContextRequest(vd::kStartVideoContext, context, "StartVideoContext : ioctl failed: %s\n");
}

void StopVideoContext(QVVideoContext context) {
  QV_VIDEO_ASSERT(context != 0, "context != ((void *)0)");
  ContextRequest(vd::kStopVideoContext, context, "StopVideoContext : ioctl failed: %s\n");
}

}  // extern "C"
