// Test-side writers of PSIP sections and descriptors: a bit writer for the
// fields, the long-form PSIP frame with the project's CRC, and the tables
// the tests build most (virtual channels, events).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ts_builder.h"

namespace atsct {

using tsb::Bytes;

// Most-significant-bit-first writer.
class Bits {
 public:
  Bits& Put(std::uint64_t value, int bits);
  Bits& Bytes(const tsb::Bytes& b);
  Bits& Reserved(int bits) { return Put(~0ull, bits); }  // reserved bits are sent as ones
  const tsb::Bytes& bytes() const { return out_; }

 private:
  tsb::Bytes out_;
  int used_ = 0;  // bits used in the last byte, 0 = none open
};

// A PSIP section: private_indicator set (clear for the EAS), protocol_version
// and `body` after the long-form header, CRC_32 at the end.
Bytes Psip(std::uint8_t tid, std::uint16_t extension, const Bytes& body, std::uint8_t version = 1,
           std::uint8_t number = 0, std::uint8_t last = 0, std::uint8_t protocol = 0, bool current = true);
// Sets section_length to `length` (the bytes are cut or zero-padded to it)
// and fixes the CRC.
Bytes WithLength(Bytes section, std::uint32_t length);
// A section whose body is cut `drop` bytes before its CRC_32 (the CRC is
// kept at the end and fixed).
Bytes Truncated(const Bytes& section, std::size_t drop);

// A multiple string structure of one string with one segment per text.
Bytes Mss(const std::string& lang, const std::vector<std::string>& segments, std::uint8_t compression = 0,
          std::uint8_t mode = 0);

struct Channel {
  std::u16string name;  // up to 7 units, zero-padded
  std::uint16_t major = 0, minor = 0;
  std::uint8_t modulation = 0;
  std::uint32_t frequency = 0;
  std::uint16_t tsid = 0, program = 0;
  std::uint8_t etm = 0, access = 0, hidden = 0, pathSelect = 0, outOfBand = 0, hideGuide = 0, serviceType = 0;
  std::uint16_t sourceId = 0;
  Bytes descriptors;
};
// A TVCT (0xC8) or CVCT (0xC9) section.
Bytes Vct(std::uint8_t tid, std::uint16_t tsid, const std::vector<Channel>& channels, const Bytes& additional = {},
          std::uint8_t number = 0, std::uint8_t last = 0, std::uint8_t version = 1, std::uint8_t protocol = 0);

struct Event {
  std::uint16_t id = 0;
  std::uint32_t start = 0;
  std::uint8_t etm = 0;
  std::uint32_t length = 0;
  Bytes title, descriptors;
};
Bytes Eit(std::uint16_t sourceId, const std::vector<Event>& events, std::uint8_t number = 0, std::uint8_t last = 0,
          std::uint8_t version = 1, std::uint8_t protocol = 0);

// A service location descriptor (tag 0xA1).
struct Element {
  std::uint8_t type;
  std::uint16_t pid;
  std::string lang;
};
Bytes ServiceLocation(std::uint16_t pcrPid, const std::vector<Element>& elements);

// The three language bytes as the records hold them.
std::uint32_t Lang(const std::string& code);

}  // namespace atsct
