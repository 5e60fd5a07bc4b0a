/*
 * Builds PSIP sections and descriptors as byte vectors for the tests to parse. The table writers
 * pack fields into a Bits buffer and pass its bytes to Psip, which adds the header;
 * ServiceLocation passes them to tsb::Descriptor instead. Psip and WithLength fix the CRC last
 * because it covers the bytes they change, and Truncated gets the same through WithLength.
 */
#include "atsc_builder.h"

namespace atsct {

Bits& Bits::Put(std::uint64_t value, int bits) {
  for (int i = bits - 1; i >= 0; --i) {
    // A fresh byte starts at zero, so only one bits need writing: Put(5, 3) on an empty writer
    // leaves 0xA0 with used_ at 3.
    if (used_ == 0) out_.push_back(0);
    if ((value >> i) & 1) out_.back() |= static_cast<std::uint8_t>(0x80 >> used_);
    used_ = (used_ + 1) % 8;
  }
  return *this;
}

Bits& Bits::Bytes(const tsb::Bytes& b) {
  for (std::uint8_t v : b) Put(v, 8);
  return *this;
}

Bytes Psip(std::uint8_t tid, std::uint16_t extension, const Bytes& body, std::uint8_t version, std::uint8_t number,
           std::uint8_t last, std::uint8_t protocol, bool current) {
  Bytes full = {protocol};
  full.insert(full.end(), body.begin(), body.end());
  Bytes s = tsb::Section(tid, extension, version, current, number, last, full);
  // The CRC covers this flag byte, so the bit must be set before FixCrc.
  if (tid != 0xD8) s[1] |= 0x40;
  tsb::FixCrc(&s);
  return s;
}

Bytes WithLength(Bytes s, std::uint32_t length) {
  s.resize(3 + length);
  // The length is 12 bits wide: 0x123 puts 1 in the low nibble here and 0x23 in the next byte,
  // while the upper four flag bits stay.
  s[1] = static_cast<std::uint8_t>((s[1] & 0xF0) | ((length >> 8) & 0x0F));
  s[2] = static_cast<std::uint8_t>(length);
  // Below four bytes there is no room for a CRC.
  if (length >= 4) tsb::FixCrc(&s);
  return s;
}

Bytes Truncated(const Bytes& section, std::size_t drop) {
  Bytes s = section;
  // Needs drop to be at most the section size less four.
  s.erase(s.end() - 4 - static_cast<std::ptrdiff_t>(drop), s.end() - 4);
  std::uint32_t length = static_cast<std::uint32_t>(s.size() - 3);
  return WithLength(s, length);
}

Bytes Mss(const std::string& lang, const std::vector<std::string>& segments, std::uint8_t compression,
          std::uint8_t mode) {
  Bytes b = {1, static_cast<std::uint8_t>(lang[0]), static_cast<std::uint8_t>(lang[1]),
             static_cast<std::uint8_t>(lang[2]), static_cast<std::uint8_t>(segments.size())};
  for (const std::string& text : segments) {
    b.push_back(compression);
    b.push_back(mode);
    // One length byte, so a text can have at most 255 bytes.
    b.push_back(static_cast<std::uint8_t>(text.size()));
    b.insert(b.end(), text.begin(), text.end());
  }
  return b;
}

Bytes Vct(std::uint8_t tid, std::uint16_t tsid, const std::vector<Channel>& channels, const Bytes& additional,
          std::uint8_t number, std::uint8_t last, std::uint8_t version, std::uint8_t protocol) {
  Bits b;
  b.Put(channels.size(), 8);
  for (const Channel& c : channels) {
    for (int i = 0; i < 7; ++i) b.Put(i < static_cast<int>(c.name.size()) ? c.name[i] : 0, 16);
    b.Reserved(4).Put(c.major, 10).Put(c.minor, 10).Put(c.modulation, 8).Put(c.frequency, 32);
    b.Put(c.tsid, 16).Put(c.program, 16).Put(c.etm, 2).Put(c.access, 1).Put(c.hidden, 1);
    // Both branches write two bits, which keeps a channel at 32 bytes plus descriptors for either
    // table.
    if (tid == 0xC9)
      b.Put(c.pathSelect, 1).Put(c.outOfBand, 1);
    else
      b.Reserved(2);
    b.Put(c.hideGuide, 1).Reserved(3).Put(c.serviceType, 6).Put(c.sourceId, 16);
    b.Reserved(6).Put(c.descriptors.size(), 10).Bytes(c.descriptors);
  }
  b.Reserved(6).Put(additional.size(), 10).Bytes(additional);
  return Psip(tid, tsid, b.bytes(), version, number, last, protocol);
}

Bytes Eit(std::uint16_t sourceId, const std::vector<Event>& events, std::uint8_t number, std::uint8_t last,
          std::uint8_t version, std::uint8_t protocol) {
  Bits b;
  b.Put(events.size(), 8);
  for (const Event& e : events) {
    b.Reserved(2).Put(e.id, 14).Put(e.start, 32).Reserved(2).Put(e.etm, 2).Put(e.length, 20);
    b.Put(e.title.size(), 8).Bytes(e.title).Reserved(4).Put(e.descriptors.size(), 12).Bytes(e.descriptors);
  }
  return Psip(0xCB, sourceId, b.bytes(), version, number, last, protocol);
}

Bytes ServiceLocation(std::uint16_t pcrPid, const std::vector<Element>& elements) {
  Bits b;
  b.Reserved(3).Put(pcrPid, 13).Put(elements.size(), 8);
  for (const Element& e : elements) b.Put(e.type, 8).Reserved(3).Put(e.pid, 13).Put(Lang(e.lang), 24);
  return tsb::Descriptor(0xA1, b.bytes());
}

std::uint32_t Lang(const std::string& code) {
  // Going through uint8_t first stops a negative char from sign-extending over the other bytes.
  return (static_cast<std::uint32_t>(static_cast<std::uint8_t>(code[0])) << 16) |
         (static_cast<std::uint32_t>(static_cast<std::uint8_t>(code[1])) << 8) | static_cast<std::uint8_t>(code[2]);
}

}  // namespace atsct
