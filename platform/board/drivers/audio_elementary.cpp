// The audio decoder's elementary-stream hook: every PES packet of every
// playing transport stream's PID comes here, in the process that plays
// (elementary_stream.h).
#include "halyard/board/audio_stream.h"
#include "halyard/board/elementary_stream.h"

namespace halyard::board::audio {

void OnElementaryStream(std::uint32_t stream, const ElementaryUnit& unit) { ParseAudio(stream, unit); }

}  // namespace halyard::board::audio
