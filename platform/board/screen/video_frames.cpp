#include "screen/video_frames.h"

namespace halyard::board::screen {

// No picture is decoded yet: a playing context shows black.
bool CurrentFrame(std::uint32_t, VideoFrame*) { return false; }

}  // namespace halyard::board::screen
