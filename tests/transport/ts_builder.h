// Test-side builder of PSI sections and transport packets, for the streams
// ffmpeg cannot make: bad CRCs, lengths past the end, many streams, CA
// descriptors, tables of several sections, broken continuity.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tsb {

using Bytes = std::vector<std::uint8_t>;

// A long-form section: table_id, section_length, extension, version,
// current_next, section numbers, body, CRC_32 (the project's CRC).
Bytes Section(std::uint8_t tid, std::uint16_t extension, std::uint8_t version, bool current,
              std::uint8_t number, std::uint8_t last, const Bytes& body);
// A short-form (private) section: table_id, section_length, body; no CRC.
Bytes ShortSection(std::uint8_t tid, const Bytes& body);
// Recomputes the CRC_32 of a long-form section after a test edited it.
void FixCrc(Bytes* section);

struct Program {
  std::uint16_t number;
  std::uint16_t pid;
};
Bytes PatSection(std::uint16_t tsid, std::uint8_t version, std::uint8_t number, std::uint8_t last,
                 const std::vector<Program>& programs, bool current = true);

Bytes Descriptor(std::uint8_t tag, const Bytes& payload);
Bytes Descriptor(std::uint8_t tag, const std::string& payload);
Bytes Cat(const std::vector<Bytes>& parts);

struct Stream {
  std::uint8_t type;
  std::uint16_t pid;
  Bytes descriptors;
};
Bytes PmtSection(std::uint16_t program, std::uint8_t version, std::uint16_t pcrPid,
                 const Bytes& programDescriptors, const std::vector<Stream>& streams,
                 std::uint8_t number = 0, std::uint8_t last = 0);

// Packets of one PID carrying the sections. Packed: back to back, a packet
// holding a section start gets the pointer field; else every section begins
// its own packet. The continuity counter continues from *cc.
Bytes Packetize(std::uint16_t pid, std::uint8_t* cc, const std::vector<Bytes>& sections,
                bool packed = false);
// An adaptation-field-only packet carrying a PCR (27 MHz).
Bytes PcrPacket(std::uint16_t pid, std::uint8_t cc, std::uint64_t pcr);
// A packet with a plain payload (for PES-like PIDs).
Bytes PayloadPacket(std::uint16_t pid, std::uint8_t* cc, bool start, const Bytes& payload);

// A PES packet of `streamId` with the elementary-stream bytes, a PTS (and a
// DTS) when given (-1: none), and a PES_packet_length (bounded) or 0.
Bytes PesPacket(std::uint8_t streamId, std::int64_t pts, std::int64_t dts, const Bytes& payload,
                bool bounded = true);
// The packets of one PID that carry `pes`, the last one filled out with
// adaptation-field stuffing; the continuity counter continues from *cc.
Bytes PesPackets(std::uint16_t pid, std::uint8_t* cc, const Bytes& pes);

}  // namespace tsb
