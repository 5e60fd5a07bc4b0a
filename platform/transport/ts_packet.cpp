/*
 * Decodes one packet's header and optional adaptation field to locate the payload and clock
 * reference. The result is cleared first, so an early return leaves later fields at their
 * defaults. The payload pointer refers into the caller's packet and is valid only as long as that
 * buffer.
 */
#include "halyard/ts/ts_packet.h"

namespace halyard::ts {

PacketStatus ParsePacket(const std::uint8_t* p, PacketHeader* h) {
  *h = PacketHeader{};
  if (p[0] != kSyncByte) return PacketStatus::kSyncError;
  h->transportError = (p[1] & 0x80) != 0;
  h->payloadUnitStart = (p[1] & 0x40) != 0;
  h->priority = (p[1] & 0x20) != 0;
  h->pid = PacketPid(p);
  h->scrambling = static_cast<std::uint8_t>(p[3] >> 6);
  h->hasAdaptation = (p[3] & 0x20) != 0;
  h->hasPayload = (p[3] & 0x10) != 0;
  h->continuity = static_cast<std::uint8_t>(p[3] & 0x0F);
  std::size_t start = 4;
  if (h->hasAdaptation) {
    std::size_t length = p[4];
    // Without payload the field fills the packet (183); with payload it
    // leaves at least one byte.
    if (length > (h->hasPayload ? 182u : 183u)) return PacketStatus::kMalformed;
    // Length 0 is a lone stuffing byte: no flags follow.
    if (length > 0) {
      std::uint8_t flags = p[5];
      h->discontinuity = (flags & 0x80) != 0;
      if ((flags & 0x10) != 0) {
        // The flags byte and six PCR bytes must fit.
        if (length < 7) return PacketStatus::kMalformed;
        const std::uint8_t* f = p + 6;
        std::uint64_t base = (std::uint64_t{f[0]} << 25) | (std::uint64_t{f[1]} << 17) |
                             (std::uint64_t{f[2]} << 9) | (std::uint64_t{f[3]} << 1) | (f[4] >> 7);
        std::uint64_t ext = (static_cast<std::uint64_t>(f[4] & 0x01) << 8) | f[5];
        h->hasPcr = true;
        // In 27 MHz ticks: base 90000 with ext 0 gives 27000000, one second.
        h->pcr = base * 300 + ext;
      }
    }
    start = 5 + length;
  }
  if (h->hasPayload) {
    h->payload = p + start;
    h->payloadSize = kPacketSize - start;
  }
  return PacketStatus::kOk;
}

}  // namespace halyard::ts
