// Puts ATSC PSIP into a transport stream that ffmpeg made (ffmpeg writes
// the PAT, PMTs and an SDT, no PSIP): the MGT, a TVCT with one virtual
// channel per program of the PAT (its service location from the PMT), the
// STT and an EIT-0, each on its PID at broadcast rates (MGT every 150 ms,
// TVCT 400 ms, EIT-0 500 ms, STT 1 s of the stream's PCR), so the stream can
// go on air for the simulated tuner. Used by the tests and by
// scripts/make-broadcast-streams.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace psipmux {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint16_t kPsipPid = 0x1FFB;
inline constexpr std::uint16_t kEitPid = 0x1D00;

struct Stream {
  std::uint8_t type;
  std::uint16_t pid;
  std::string language;  // from the PMT's ISO 639 descriptor, "" without one
};
struct Program {
  std::uint16_t number = 0;
  std::uint16_t pmtPid = 0;
  std::uint16_t pcrPid = 0x1FFF;
  std::vector<Stream> streams;
};
struct Layout {
  std::uint16_t tsid = 0;
  std::vector<Program> programs;  // in PAT order
};
// The PAT and the PMTs of the stream; false and *error when they are not
// all there (or do not read).
bool ReadLayout(const Bytes& ts, Layout* out, std::string* error);

struct Options {
  std::uint16_t major = 30;             // minor numbers count from 1 in PAT order
  std::vector<std::u16string> names;    // short names (up to 7 units) in PAT order; "KHAL" past the end
  std::uint32_t gpsTime = 1300000000;   // the STT's time at the first packet, GPS seconds
  std::string eventTitle = "Halyard on air";
};
// The stream with PSIP; empty and *error when its layout cannot be read.
Bytes AddPsip(const Bytes& ts, const Options& options, std::string* error);

}  // namespace psipmux
