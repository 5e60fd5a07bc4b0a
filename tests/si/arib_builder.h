// Test-side writers of ARIB sections: the tables' bodies field by field on
// the long-form frame with the project's CRC, short-form TOT and DIT, and
// the PSI data record a table parser takes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "atsc_builder.h"
#include "psi_library.h"

namespace aribt {

using atsct::Bits;
using tsb::Bytes;

// A descriptor: tag, length, body.
Bytes Desc(std::uint8_t tag, const Bytes& body);
Bytes Desc(std::uint8_t tag, const std::string& body);

struct Entry {
  std::uint16_t id = 0;  // transport_stream_id / service_id / event_id / broadcaster_id
  std::uint16_t other = 0;  // original_network_id (NIT), flags ...
  Bytes descriptors;
};

// NIT: network loop, then transport streams {id, original network}.
Bytes Nit(std::uint16_t network, const Bytes& network_descriptors, const std::vector<Entry>& streams,
          std::uint8_t number = 0, std::uint8_t last = 0, std::uint8_t version = 1, bool current = true);

struct SdtService {
  std::uint16_t id = 0;
  std::uint8_t schedule = 0, present = 0, running = 0, freeCa = 0;
  Bytes descriptors;
};
Bytes Sdt(std::uint8_t tid, std::uint16_t tsid, std::uint16_t onid, const std::vector<SdtService>& services,
          std::uint8_t number = 0, std::uint8_t last = 0, std::uint8_t version = 1);

// BIT and SIT: first loop, then entries {id, descriptors} (SIT: other =
// running_status).
Bytes Bit(std::uint16_t network, const Bytes& first, const std::vector<Entry>& broadcasters, std::uint8_t number = 0,
          std::uint8_t last = 0, std::uint8_t version = 1);
Bytes Sit(const Bytes& transmission, const std::vector<Entry>& services, std::uint8_t number = 0,
          std::uint8_t last = 0, std::uint8_t version = 1);

struct EitEvent {
  std::uint16_t id = 0;
  std::uint16_t mjd = 0;
  std::uint32_t start = 0;     // 24 bits of BCD
  std::uint32_t duration = 0;  // 24 bits of BCD
  std::uint8_t running = 0, freeCa = 0;
  Bytes descriptors;
};
Bytes Eit(std::uint8_t tid, std::uint16_t service, std::uint16_t tsid, std::uint16_t onid,
          const std::vector<EitEvent>& events, std::uint8_t number = 0, std::uint8_t last = 0,
          std::uint8_t version = 1);

struct Schedule {
  std::uint16_t mjd = 0;
  std::uint32_t start = 0, duration = 0;
};
struct Content {
  std::uint8_t group = 0;
  std::uint16_t target = 0, next = 0;
  std::uint8_t level = 0, indicator = 0;
  std::vector<Schedule> schedules;
  Bytes descriptors;
  int scheduleLength = -1;  // the length field, -1: 8 a schedule
};
Bytes Sdtt(std::uint8_t maker, std::uint8_t model, std::uint16_t tsid, std::uint16_t onid, std::uint16_t service,
           const std::vector<Content>& contents, std::uint8_t number = 0, std::uint8_t last = 0);

// TOT with its CRC, DIT of one byte.
Bytes Tot(std::uint16_t mjd, std::uint32_t time, const Bytes& descriptors);
Bytes Dit(bool transition);

// A PSI data record over copies of the sections (null entries for empty
// ones), as the table parsers take it.
class PsiData {
 public:
  PsiData(const std::vector<Bytes>& sections, std::uint16_t pid = 0);
  PSIDataArray* get() { return reinterpret_cast<PSIDataArray*>(record_.data()); }

 private:
  std::vector<std::unique_ptr<Bytes>> copies_;
  std::vector<std::uint8_t> record_;
};

// The section again in a buffer of exactly its bytes (so that ASan sees any
// read past them), with section_length set to `length` and the CRC fixed.
std::unique_ptr<std::uint8_t[]> Exact(const Bytes& section, std::size_t* size);

}  // namespace aribt
