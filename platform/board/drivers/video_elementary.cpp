// The video decoders' elementary-stream hook: every PES packet of every
// running digital context's video PID comes here, in the process that
// plays (elementary_stream.h).
#include "halyard/board/elementary_stream.h"
#include "halyard/board/video_stream.h"
#include "screen/picture_store.h"

namespace halyard::board::video {

// The headers are read at once; the pictures are kept for the screen,
// which decodes them when it is looked at.
void OnElementaryStream(std::uint32_t context, const ElementaryUnit& unit) {
  ParseStream(context, unit);
  screen::StorePictures(context, unit.data, unit.size);
}

}  // namespace halyard::board::video
