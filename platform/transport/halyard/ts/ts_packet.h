// MPEG-2 transport packet headers (ISO/IEC 13818-1 2.4.3.2), read from the
// 188 bytes of one packet. Nothing here trusts the packet: an adaptation
// field that claims more bytes than the packet has makes it malformed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "halyard/bigendian.h"

namespace halyard::ts {

constexpr std::size_t kPacketSize = 188;
constexpr std::uint8_t kSyncByte = 0x47;
constexpr std::uint16_t kNullPid = 0x1FFF;
// The 27 MHz PCR wraps at 2^33 periods of 90 kHz.
constexpr std::uint64_t kPcrWrap = (std::uint64_t{1} << 33) * 300;

enum class PacketStatus { kOk, kSyncError, kMalformed };

struct PacketHeader {
  bool transportError = false;
  bool payloadUnitStart = false;
  bool priority = false;
  std::uint16_t pid = 0;
  std::uint8_t scrambling = 0;       // transport_scrambling_control, 2 bits
  bool hasAdaptation = false;
  bool hasPayload = false;
  std::uint8_t continuity = 0;       // continuity_counter, 4 bits
  bool discontinuity = false;        // discontinuity_indicator of the adaptation field
  bool hasPcr = false;
  std::uint64_t pcr = 0;             // 27 MHz: base * 300 + extension
  const std::uint8_t* payload = nullptr;
  std::size_t payloadSize = 0;
};

// Reads the header of one 188-byte packet.
PacketStatus ParsePacket(const std::uint8_t* packet, PacketHeader* out);

// PID of a packet without a full parse (a demultiplexer reads it for every
// packet: masked after the load, so that the two bytes load as one word).
inline std::uint16_t PacketPid(const std::uint8_t* packet) {
  return static_cast<std::uint16_t>(GetBE16(packet + 1) & 0x1FFF);
}

}  // namespace halyard::ts
