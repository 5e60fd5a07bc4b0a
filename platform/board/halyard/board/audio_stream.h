// What the audio decoder reads from each playing stream's frames: the
// stream information AUDIO_getInfo answers with, and what happened to its
// frames. Kept by the board for every process; written by the process that
// plays (drivers/audio_stream.cpp).
#pragma once

#include <cstdint>

#include "halyard/board/audio.h"
#include "halyard/board/elementary_stream.h"

namespace halyard::board::audio {

// Counts of one stream's frames; 32 bits that wrap.
struct AudioCounters {
  std::uint32_t frames;      // frames decoded
  std::uint32_t errors;      // CRC errors, lost syncs and damaged PES packets
  std::uint32_t crcErrors;
  std::uint32_t syncLosses;
  std::uint32_t skipped;     // frames not played: too late
  std::uint32_t repeated;    // frames played again where the stream lacked some
  std::uint32_t underflows;  // the buffer ran empty before a frame came
  std::uint32_t overflows;   // more than the buffer holds
};

inline constexpr std::uint32_t kAudioBufferSize = 0x10000;  // bytes

struct AudioStreamView {
  bool haveFrame;       // a frame was read since the stream played
  AUDIOInfoParam info;  // the stream's own values (programID: its PID; streamID: its PES stream id)
  std::uint32_t bitRate;  // bit/s
  bool hasPts;
  std::uint64_t pts;      // of the last PES packet (90 kHz)
  std::uint32_t fullness; // bytes waiting in the buffer
  AudioCounters counts;
};

// What the board knows of `stream`; false for a stream it saw nothing of.
bool ReadAudioStream(std::uint32_t stream, AudioStreamView* out);
// The stream starts playing: its first frame is news again.
void AudioStreamStarted(std::uint32_t stream);
// Clears every stream's counts (the statistics' reset).
void ResetAudioStreamCounters();
// The stream arrives (the audio hook hands it over).
void ParseAudio(std::uint32_t stream, const ElementaryUnit& unit);
// Of the stream driver: the information AUDIO_getInfo gives for `stream`
// (what it was set up with, and what its frames tell); false when unknown.
bool CurrentInfo(std::uint32_t stream, AUDIOInfoParam* out);
// The ids of the open streams (at most max); their count.
int OpenStreams(std::uint32_t* ids, int max);
// Sends what the streams had to tell their callbacks (new information,
// events) since the last call; called by the transport outside its lock.
void DeliverAudioNotices();

}  // namespace halyard::board::audio
