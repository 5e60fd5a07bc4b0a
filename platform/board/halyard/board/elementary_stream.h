// The elementary streams the transport demultiplexes for the decoders. For
// every running digital video context and every playing transport audio
// stream, the feeding process reassembles the PES packets of its PID and
// hands each one's payload, with its time stamps, to one hook per kind.
//
// The hooks run in the feeding thread of the process that plays, with the
// transport's lock held: they keep or parse what they need and return; they
// must not call back into the transport driver.
#pragma once

#include <cstddef>
#include <cstdint>

#include "halyard/ts/pes_assembler.h"

namespace halyard::board {

// One PES packet's elementary-stream bytes, PTS and DTS (90 kHz, 33 bits;
// dts equals pts when the packet carries only a PTS), whether bytes were
// lost in it (damaged) or before it (discontinuity), and the system time
// clock of its input when its last byte came (90 kHz, 33 bits; locked: the
// clock follows the input's PCR), and whether it is the first of a route.
struct ElementaryUnit : ts::PesUnit {
  bool clockLocked = false;
  std::uint64_t stc = 0;
  // The first unit since the decoder began to take this PID (it started,
  // or changed PID): whatever it kept of the stream before is stale.
  bool routeStart = false;
};

// A decoder that takes an elementary stream from a transport input.
struct EsSource {
  std::uint32_t owner;      // context handle or audio stream id
  std::uint32_t tsdHandle;  // the demultiplexer it takes the PID from
  std::uint16_t pid;
};

namespace video {
// The hook of the video decoders: the stream of `context`.
void OnElementaryStream(std::uint32_t context, const ElementaryUnit& unit);
// Running digital contexts and their PIDs (at most `max`); their count.
int StreamingContexts(EsSource* out, int max);
}  // namespace video

namespace audio {
// The hook of the audio decoder: the stream of audio stream `stream`.
void OnElementaryStream(std::uint32_t stream, const ElementaryUnit& unit);
// Playing transport streams and their PIDs; their count.
int StreamingStreams(EsSource* out, int max);
}  // namespace audio

}  // namespace halyard::board
