// Board side of the audio driver for tests: what each stream was last told
// per sub-request (its set-up records, its routing to ports), the order the
// sub-requests arrived in, and refusals of chosen sub-requests with a result
// code of the driver's.
#pragma once

#include <cstdint>
#include <vector>

#include "halyard/board/audio.h"

namespace halyard::board::audio {

// The parameter record of the last sub-request `code` on the stream, as
// received. False when the board is not loaded, the stream is unknown or
// the code was never sent to it.
bool SentRecord(std::uint32_t stream, std::uint32_t code, IoctlParam* out);

// The codes of the last (at most 64) sub-requests on the stream, oldest
// first; empty for an unknown stream.
std::vector<std::uint32_t> SentCodes(std::uint32_t stream);

// The AUDIOPortsParam words the stream routes with (from the open or the
// last set_ports_params). False when it has none.
bool StreamPorts(std::uint32_t stream, std::uint8_t (&out)[80]);

// The next `count` sub-requests `code` on any stream are answered with
// `result` and change nothing. 0, or -1 when the board is not loaded or
// every refusal slot is taken. ClearRefusals drops pending ones.
int RefuseSubRequest(std::uint32_t code, std::uint32_t result, std::uint32_t count = 1);
void ClearRefusals();

}  // namespace halyard::board::audio
