// Inside the audio driver: its shared state, for the request file and the
// event file.
#pragma once

#include <pthread.h>

#include <cstdint>

#include "halyard/board/audio.h"
#include "halyard/board/driver.h"

namespace halyard::board::audio {

inline constexpr int kMaxStreams = 8;
inline constexpr int kVolumeChannels = 9;  // MasterVol .. RightTVol
inline constexpr int kServices = 4;
inline constexpr std::size_t kPortsSize = 80;
inline constexpr std::size_t kIecPortsSize = 20;
inline constexpr std::uint32_t kCodes = 41;      // sub-request codes 0..40
inline constexpr std::uint32_t kCodeLog = 64;    // codes remembered per stream
inline constexpr int kRefusals = 4;

struct StreamRecord {
  std::uint32_t id;  // 0: free slot
  Holder holder;     // the process that opened it
  std::uint32_t input;
  std::uint32_t play_state;
  std::uint32_t mute;
  std::uint8_t held;
  std::uint8_t has_ports;
  std::uint8_t has_iec_ports;
  std::uint32_t audio_type;  // from the TSD set-up's hint
  std::uint32_t pid;
  std::uint32_t tsd;  // the demultiplexer of the TSD set-up, 0 none
  float volume[kVolumeChannels];
  std::uint8_t ports[kPortsSize];
  std::uint8_t iec_ports[kIecPortsSize];
  std::uint32_t ioctls;
  std::uint32_t last_code;
  Addr last_param[kParamWords];
  FifoPair fifo[kServices];  // by Service
  std::uint32_t event_mask;
  // Set-up memory for tests (audio_setup.cpp): the last record of each code
  // and the codes in the order they arrived.
  std::uint8_t sent[kCodes];
  Addr by_code[kCodes][kParamWords];
  std::uint32_t code_log[kCodeLog];
  std::uint32_t logged;
};

// A sub-request the driver answers with `result` instead of serving it.
struct Refusal {
  std::uint32_t code;
  std::uint32_t result;
  std::uint32_t count;  // 0: unused
};

struct AudioState {
  pthread_mutex_t lock;
  std::uint32_t requests[kIoctl + 1];
  std::uint32_t next_id;
  std::uint32_t setups;
  StreamRecord streams[kMaxStreams];
  Refusal refusals[kRefusals];
};

// The stream with `id`, or nullptr (lock held).
inline StreamRecord* FindStream(AudioState* st, std::uint32_t id) {
  if (id == 0) return nullptr;
  for (StreamRecord& s : st->streams)
    if (s.id == id) return &s;
  return nullptr;
}

// Keeps the sub-request `w` in the stream's set-up memory (lock held).
void RememberSubRequest(StreamRecord& s, const Addr* w);
// True, with the result to answer, when a refusal is pending for `code`
// (lock held); uses it up.
bool TakeRefusal(AudioState* st, std::uint32_t code, std::uint32_t* result);

// Posts the end-of-service message to every registration in `fifo` without
// waiting for the answers (the pool drains them when the ids go back).
void EndServices(const FifoPair (&fifo)[kServices]);

}  // namespace halyard::board::audio
