// The playout stand-in's machine: a few clips, a transport state and a
// timecode that advances while playing, and the answers it gives to 9-pin,
// Louth and management requests and to the player link's bulk requests.
// No I/O here: the program around it moves the bytes.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace playout {

using Bytes = std::vector<std::uint8_t>;

struct Clip {
  int number;
  const char* name;
  std::uint32_t frames;
};

std::uint8_t Sum8(const std::uint8_t* p, std::size_t n);

class Service {
 public:
  explicit Service(int fps);

  // The answer frame (checksum included) to one 9-pin command frame.
  Bytes Answer9pin(const Bytes& frame);
  // The answer bytes to one Louth frame: 04, 05 xx or an answer frame.
  Bytes AnswerLouth(const Bytes& frame);
  // Management request: the answer's code and payload.
  void AnswerMgmt(std::uint16_t code, const Bytes& payload, std::uint16_t* answer_code,
                  Bytes* answer_payload);

  const Bytes& DiskInfo() const { return diskinfo_; }
  Bytes FileEntry(std::uint32_t number) const;
  Bytes PictureGroup() const;
  std::string Log() const;

  bool Playing() const { return playing_; }
  std::uint32_t CurrentFrame() const;
  // Four BCD bytes (frames first) of the current timecode.
  void CurrentTimecodeBcd(std::uint8_t out[4]) const;

 private:
  void Note(const std::string& line);

  int fps_;
  bool playing_ = false;
  std::uint32_t base_frame_ = 0;  // timecode when the transport last changed
  std::chrono::steady_clock::time_point since_;
  int cued_clip_ = 0;
  Bytes diskinfo_;
  std::vector<std::string> log_;
};

const std::vector<Clip>& Clips();
Bytes Nak(std::uint8_t bits);

}  // namespace playout
