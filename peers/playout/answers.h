// The playout stand-in's answers to the command layers' requests beyond the
// transport commands: a sense answer for each 9-pin, Odetics and player
// request, Louth answers (04, 05 xx, answer frames), and a script of exact
// answers a test gives for the malformed and refused shapes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "service.h"

namespace playout {

// State the command layers' requests set and read back.
class Answers {
 public:
  Answers();
  // The answer frame to a 9-pin request this module serves; empty when the
  // request is left to Service::Answer9pin.
  Bytes Answer9pin(Service& s, const Bytes& frame);
  // The answer to one Louth frame: 04, 05 xx or an answer frame.
  Bytes AnswerLouth(Service& s, const Bytes& frame);

 private:
  struct Request;  // one 9-pin request frame taken apart
  // The steps of Answer9pin, one a command group.
  void SaveClipParameters(const Request& r);
  void Preset(const Request& r);
  Bytes IdCommand(const Request& r);
  Bytes SenseAnswer(Service& s, const Request& r);
  Bytes ListAnswer(const Request& r);
  Bytes NextId(std::uint8_t done_cmd1, std::uint8_t cmd2);

  std::vector<std::string> ids_;  // 8 bytes each, space padded
  std::size_t id_cursor_ = 0;
  std::string cued_id_;
  std::map<int, Bytes> menu_;
  std::map<int, Bytes> clip_params_;  // 10 bytes: two 32-bit values, two clip numbers
  Bytes device_id_;
  bool loop_ = false;
  std::uint8_t timer_mode_ = 0;
  bool captions_ = false;
};

// One scripted answer: sent for every request that begins with `prefix`.
struct Scripted {
  std::string kind;  // "s9p" or "louth"
  Bytes prefix;
  Bytes answer;      // sent as given (checksums are not fixed up)
  int count = -1;    // datagram count field; -1: the answer's length
  int cut = -1;      // datagram cut to this many bytes; -1: whole
  int repeat = 1;    // times the answer is sent
  // The datagram of this answer, of the given datagram kind.
  Bytes Datagram(std::uint16_t dgram_kind) const;
};

class Script {
 public:
  // Lines "KIND PREFIX = ANSWER [count=N] [cut=N] [repeat=N]", hex bytes
  // separated by spaces; "#" starts a comment. false with a message on error.
  bool Load(const std::string& path, std::string* error);
  const Scripted* Find(const std::string& kind, const Bytes& request) const;

 private:
  std::vector<Scripted> entries_;
};

}  // namespace playout
