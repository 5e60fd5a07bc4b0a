// The video decoders' elementary-stream hook: every PES packet of every
// running digital context's video PID comes here, in the process that
// plays (elementary_stream.h).
#include "halyard/board/elementary_stream.h"
#include "halyard/board/video_stream.h"

namespace halyard::board::video {

void OnElementaryStream(std::uint32_t context, const ElementaryUnit& unit) { ParseStream(context, unit); }

}  // namespace halyard::board::video
