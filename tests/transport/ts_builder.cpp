/*
 * Assembles PSI sections, PES packets and 188-byte transport packets byte by byte, so a test can
 * alter fields before feeding them on. Table builders produce a body and hand it to Section, which
 * adds the header and has FixCrc fill in the checksum. The finished bytes then go to Packetize or
 * PesPackets, which cut them into packets behind a common Header. Continuity state belongs to the
 * caller: functions taking a counter pointer advance it once per packet, so successive calls on
 * one PID must share the same counter.
 */
#include "ts_builder.h"

#include <algorithm>

#include "halyard/bigendian.h"
#include "halyard/ts/ts_crc.h"

namespace tsb {

Bytes Section(std::uint8_t tid, std::uint16_t extension, std::uint8_t version, bool current,
              std::uint8_t number, std::uint8_t last, const Bytes& body) {
  // The length counts what follows the length field: five header bytes, the body and four CRC
  // bytes. A PAT with one program has a 4-byte body, so the length is 13 (0x0D) and the whole
  // section is 16 bytes. The field has 12 bits, so a body over 4086 bytes no longer fits.
  std::size_t length = 5 + body.size() + 4;
  Bytes s = {tid,
             static_cast<std::uint8_t>(0xB0 | ((length >> 8) & 0x0F)),
             static_cast<std::uint8_t>(length),
             static_cast<std::uint8_t>(extension >> 8),
             static_cast<std::uint8_t>(extension),
             static_cast<std::uint8_t>(0xC0 | ((version & 0x1F) << 1) | (current ? 1 : 0)),
             number,
             last};
  s.insert(s.end(), body.begin(), body.end());
  // Room for the CRC has to exist before FixCrc runs, because it overwrites the last four bytes
  // and leaves the size alone.
  s.resize(s.size() + 4);
  FixCrc(&s);
  return s;
}

Bytes ShortSection(std::uint8_t tid, const Bytes& body) {
  // The top bit stays clear, which marks the short form, and the length counts the body alone.
  Bytes s = {tid, static_cast<std::uint8_t>(0x70 | ((body.size() >> 8) & 0x0F)),
             static_cast<std::uint8_t>(body.size())};
  s.insert(s.end(), body.begin(), body.end());
  return s;
}

void FixCrc(Bytes* s) {
  // The sum leaves out the four bytes it will replace, so it can be run again after any edit. The
  // section must hold at least four bytes, since the subtraction is unsigned.
  std::uint32_t crc = halyard::ts::Crc32Mpeg(s->data(), s->size() - 4);
  halyard::PutBE32(s->data() + s->size() - 4, crc);
}

Bytes PatSection(std::uint16_t tsid, std::uint8_t version, std::uint8_t number, std::uint8_t last,
                 const std::vector<Program>& programs, bool current) {
  Bytes body;
  for (const Program& p : programs) {
    body.push_back(static_cast<std::uint8_t>(p.number >> 8));
    body.push_back(static_cast<std::uint8_t>(p.number));
    // The PID has 13 bits and the three bits above it are reserved ones: PID 0x200 becomes E2 00.
    body.push_back(static_cast<std::uint8_t>(0xE0 | (p.pid >> 8)));
    body.push_back(static_cast<std::uint8_t>(p.pid));
  }
  return Section(0x00, tsid, version, current, number, last, body);
}

Bytes Descriptor(std::uint8_t tag, const Bytes& payload) {
  // The length is a single byte, so a payload of up to 255 bytes is described correctly.
  Bytes d = {tag, static_cast<std::uint8_t>(payload.size())};
  d.insert(d.end(), payload.begin(), payload.end());
  return d;
}

Bytes Descriptor(std::uint8_t tag, const std::string& payload) {
  return Descriptor(tag, Bytes(payload.begin(), payload.end()));
}

Bytes Cat(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes PmtSection(std::uint16_t program, std::uint8_t version, std::uint16_t pcrPid,
                 const Bytes& programDescriptors, const std::vector<Stream>& streams,
                 std::uint8_t number, std::uint8_t last) {
  Bytes body = {static_cast<std::uint8_t>(0xE0 | (pcrPid >> 8)), static_cast<std::uint8_t>(pcrPid),
                static_cast<std::uint8_t>(0xF0 | (programDescriptors.size() >> 8)),
                static_cast<std::uint8_t>(programDescriptors.size())};
  body.insert(body.end(), programDescriptors.begin(), programDescriptors.end());
  for (const Stream& s : streams) {
    body.push_back(s.type);
    body.push_back(static_cast<std::uint8_t>(0xE0 | (s.pid >> 8)));
    body.push_back(static_cast<std::uint8_t>(s.pid));
    body.push_back(static_cast<std::uint8_t>(0xF0 | (s.descriptors.size() >> 8)));
    body.push_back(static_cast<std::uint8_t>(s.descriptors.size()));
    body.insert(body.end(), s.descriptors.begin(), s.descriptors.end());
  }
  return Section(0x02, program, version, true, number, last, body);
}

namespace {
// The afc values used here are 1 for payload, 2 for an adaptation field alone and 3 for both.
// Masking cc lets the caller's byte run on freely: 15 is followed by 16, which is sent as 0.
void Header(Bytes* out, std::uint16_t pid, bool start, std::uint8_t afc, std::uint8_t cc) {
  out->push_back(0x47);
  out->push_back(static_cast<std::uint8_t>((start ? 0x40 : 0) | ((pid >> 8) & 0x1F)));
  out->push_back(static_cast<std::uint8_t>(pid));
  out->push_back(static_cast<std::uint8_t>((afc << 4) | (cc & 0x0F)));
}
}  // namespace

Bytes Packetize(std::uint16_t pid, std::uint8_t* cc, const std::vector<Bytes>& sections,
                bool packed) {
  Bytes out;
  if (!packed) {
    for (const Bytes& s : sections) {
      // One section at a time goes through the packed path, so each begins a packet with pointer 0
      // while the shared counter keeps running.
      Bytes one = Packetize(pid, cc, {s}, true);
      out.insert(out.end(), one.begin(), one.end());
    }
    return out;
  }
  Bytes data = Cat(sections);
  std::vector<std::size_t> starts;
  std::size_t at = 0;
  for (const Bytes& s : sections) {
    starts.push_back(at);
    at += s.size();
  }
  std::size_t pos = 0;
  while (pos < data.size()) {
    auto it = std::find_if(starts.begin(), starts.end(),
                           [&](std::size_t s) { return s >= pos && s < pos + 183; });
    bool start = it != starts.end();
    Header(&out, pid, start, 1, (*cc)++);
    std::size_t room = 184;
    if (start) {
      // The pointer is the number of bytes before the new section. With sections of 200 and 16
      // bytes the first packet takes 183 bytes with pointer 0; the second starts at offset 183 and
      // gets pointer 200 - 183 = 17.
      out.push_back(static_cast<std::uint8_t>(*it - pos));
      room = 183;
    }
    std::size_t take = std::min(room, data.size() - pos);
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(pos),
               data.begin() + static_cast<std::ptrdiff_t>(pos + take));
    // Only the last packet can fall short. The fill is 0xFF, which a section parser reads as
    // stuffing rather than as another table_id.
    out.resize(out.size() + (room - take), 0xFF);
    pos += take;
  }
  return out;
}

Bytes PcrPacket(std::uint16_t pid, std::uint8_t cc, std::uint64_t pcr) {
  Bytes out;
  Header(&out, pid, false, 2, cc);
  // The 27 MHz value splits into a 33-bit base at 90 kHz and a 9-bit remainder below 300. A pcr of
  // 301 gives base 1 and extension 1, written as 00 00 00 00 FE 01.
  std::uint64_t base = pcr / 300;
  std::uint64_t ext = pcr % 300;
  // A field length of 183 fills the packet: 4 header bytes, this byte and 183 more make 188.
  out.push_back(183);
  out.push_back(0x10);
  out.push_back(static_cast<std::uint8_t>(base >> 25));
  out.push_back(static_cast<std::uint8_t>(base >> 17));
  out.push_back(static_cast<std::uint8_t>(base >> 9));
  out.push_back(static_cast<std::uint8_t>(base >> 1));
  out.push_back(static_cast<std::uint8_t>(((base & 1) << 7) | 0x7E | (ext >> 8)));
  out.push_back(static_cast<std::uint8_t>(ext));
  out.resize(188, 0xFF);
  return out;
}

Bytes PayloadPacket(std::uint16_t pid, std::uint8_t* cc, bool start, const Bytes& payload) {
  Bytes out;
  Header(&out, pid, start, 1, (*cc)++);
  // Bytes past 184 are dropped, and a shorter payload is followed by 0xFF inside the payload area,
  // not by adaptation-field stuffing.
  out.insert(out.end(), payload.begin(), payload.begin() + std::min<std::size_t>(payload.size(), 184));
  out.resize(188, 0xFF);
  return out;
}

namespace {
// Spreads 33 bits over five bytes as 3, 8, 7, 8 and 7 bits, with a marker bit of 1 after the 3-bit
// and 7-bit groups. Prefix 2 and t = 90000 give 21 00 05 BF 21.
void PutStamp(Bytes* out, std::uint8_t prefix, std::uint64_t t) {
  out->push_back(static_cast<std::uint8_t>((prefix << 4) | ((t >> 29) & 0x0E) | 1));
  out->push_back(static_cast<std::uint8_t>(t >> 22));
  out->push_back(static_cast<std::uint8_t>(((t >> 14) & 0xFE) | 1));
  out->push_back(static_cast<std::uint8_t>(t >> 7));
  out->push_back(static_cast<std::uint8_t>(((t << 1) & 0xFE) | 1));
}
}  // namespace

Bytes PesPacket(std::uint8_t streamId, std::int64_t pts, std::int64_t dts, const Bytes& payload, bool bounded) {
  Bytes header;
  // The prefix is 2 for a PTS alone, 3 for a PTS with a DTS after it, and 1 for that DTS. A DTS
  // without a PTS is ignored.
  if (pts >= 0) PutStamp(&header, dts >= 0 ? 3 : 2, static_cast<std::uint64_t>(pts));
  if (pts >= 0 && dts >= 0) PutStamp(&header, 1, static_cast<std::uint64_t>(dts));
  std::uint8_t flags = pts < 0 ? 0x00 : dts < 0 ? 0x80 : 0xC0;
  Bytes out = {0x00, 0x00, 0x01, streamId, 0, 0, 0x80, flags, static_cast<std::uint8_t>(header.size())};
  out.insert(out.end(), header.begin(), header.end());
  out.insert(out.end(), payload.begin(), payload.end());
  // The length counts what follows its own field. A PTS and 10 payload bytes make 9 + 5 + 10 = 24
  // bytes, so 18 is stored. The total must stay within 65541 bytes for the 16-bit field.
  if (bounded) halyard::PutBE16(out.data() + 4, static_cast<std::uint16_t>(out.size() - 6));
  return out;
}

Bytes PesPackets(std::uint16_t pid, std::uint8_t* cc, const Bytes& pes) {
  Bytes out;
  std::size_t at = 0;
  // The body runs at least once, so an empty pes still yields one packet, made of stuffing.
  do {
    std::size_t left = pes.size() - at;
    std::size_t take = std::min<std::size_t>(left, 184);
    if (take < 184) {
      // Stuffing: an adaptation field of 184 - take bytes before the payload.
      std::size_t af = 184 - take;
      Header(&out, pid, at == 0, 3, (*cc)++);
      out.push_back(static_cast<std::uint8_t>(af - 1));
      // A one-byte field is just its length, 0, with no flags byte. For 16 remaining bytes af is
      // 168: length 167, one flags byte and 166 bytes of 0xFF.
      if (af > 1) {
        out.push_back(0x00);
        out.insert(out.end(), af - 2, 0xFF);
      }
    } else {
      Header(&out, pid, at == 0, 1, (*cc)++);
    }
    out.insert(out.end(), pes.begin() + static_cast<std::ptrdiff_t>(at),
               pes.begin() + static_cast<std::ptrdiff_t>(at + take));
    at += take;
  } while (at < pes.size());
  return out;
}

}  // namespace tsb
