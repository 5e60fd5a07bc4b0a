/*
 * Adds PSIP tables to a complete transport stream held in memory. A first pass gathers the PAT and
 * PMT sections packet by packet and turns them into a layout; from it the TVCT and one EIT per
 * program are built, and only then the MGT, which states their sizes. The packets are then copied
 * in order, with the tables placed between them whenever the first program's PCR shows that a
 * period has passed. Nothing is written when the layout cannot be read.
 */
#include "psip_mux.h"

#include <map>

#include "atsc_builder.h"
#include "halyard/ts/ts_crc.h"
#include "ts_builder.h"

namespace psipmux {
namespace {

constexpr std::size_t kPacket = 188;
constexpr std::uint64_t kPcrHz = 27000000;

// Whole sections of one PID, gathered across packets.
class Sections {
 public:
  // Feeds one packet's payload; returns the sections it completed.
  std::vector<Bytes> Packet(const std::uint8_t* p) {
    std::vector<Bytes> done;
    bool start = (p[1] & 0x40) != 0;
    int afc = (p[3] >> 4) & 3;
    std::size_t at = 4;
    if (afc == 2 || afc == 0) return done;
    // The adaptation field's length byte does not count itself, hence the 1: with p[4] = 7 the
    // payload starts at 4 + 1 + 7 = 12.
    if (afc == 3) at += 1 + p[4];
    if (at >= kPacket) return done;
    if (start) {
      std::size_t pointer = p[at++];
      // The bytes the pointer skips end a section begun in an earlier packet, so they count only
      // when one is open. Whatever is still incomplete after them is dropped before the new
      // section starts.
      if (!buf_.empty() && at + pointer <= kPacket) Append(p + at, pointer, &done);
      buf_.clear();
      at += pointer;
      // Set after the Append above, which turns it off when it meets stuffing.
      collecting_ = true;
    }
    if (collecting_ && at < kPacket) Append(p + at, kPacket - at, &done);
    return done;
  }

 private:
  void Append(const std::uint8_t* d, std::size_t n, std::vector<Bytes>* done) {
    buf_.insert(buf_.end(), d, d + n);
    while (buf_.size() >= 3 && buf_[0] != 0xFF) {
      // The 12-bit length counts the bytes after itself: 00 B0 0D gives 3 + 13 = 16, a PAT with
      // one program. A section still short of that stays in buf_ for the next packet.
      std::size_t length = 3 + (((buf_[1] & 0x0F) << 8) | buf_[2]);
      if (buf_.size() < length) return;
      done->emplace_back(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(length));
      buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(length));
    }
    if (!buf_.empty() && buf_[0] == 0xFF) {  // stuffing to the packet's end
      buf_.clear();
      collecting_ = false;
    }
  }
  Bytes buf_;
  bool collecting_ = false;
};

std::uint16_t Pid(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[1] & 0x1F) << 8 | p[2]); }
std::uint16_t Word(const Bytes& s, std::size_t at) { return static_cast<std::uint16_t>(s[at] << 8 | s[at + 1]); }

// A long-form section whose CRC holds, at least `minimum` bytes long.
bool Whole(const Bytes& s, std::size_t minimum) {
  // Running the CRC over a section together with its own CRC field gives 0 when it is intact.
  // Twelve bytes are the long header of 8 plus the CRC of 4.
  return s.size() >= minimum && s.size() >= 12 && halyard::ts::Crc32Mpeg(s.data(), s.size()) == 0;
}

bool ParsePmt(const Bytes& s, Program* p) {
  if (s[0] != 0x02 || !Whole(s, 16)) return false;
  p->pcrPid = Word(s, 8) & 0x1FFF;
  std::size_t at = 12 + (Word(s, 10) & 0x0FFF);
  const std::size_t end = s.size() - 4;
  while (at + 5 <= end) {
    Stream st{s[at], static_cast<std::uint16_t>(Word(s, at + 1) & 0x1FFF), ""};
    std::size_t info = Word(s, at + 3) & 0x0FFF;
    at += 5;
    if (at + info > end) return false;
    // Both the descriptor's header and its body must fit in the stream's info before the body is
    // read; one that overruns ends the walk. With several language descriptors the last one stays.
    for (std::size_t d = at; d + 2 <= at + info && d + 2 + s[d + 1] <= at + info; d += 2 + s[d + 1])
      if (s[d] == 0x0A && s[d + 1] >= 3) st.language.assign(reinterpret_cast<const char*>(&s[d + 2]), 3);
    at += info;
    p->streams.push_back(st);
  }
  return true;
}

std::uint64_t PacketPcr(const std::uint8_t* p, bool* has) {
  *has = (p[3] & 0x20) != 0 && p[4] >= 7 && (p[5] & 0x10) != 0;
  if (!*has) return 0;
  std::uint64_t base = static_cast<std::uint64_t>(p[6]) << 25 | static_cast<std::uint64_t>(p[7]) << 17 |
                       static_cast<std::uint64_t>(p[8]) << 9 | static_cast<std::uint64_t>(p[9]) << 1 |
                       (p[10] >> 7);
  std::uint64_t ext = static_cast<std::uint64_t>(p[10] & 1) << 8 | p[11];
  // The base counts at 90 kHz and the extension at 27 MHz: base 90000 with ext 0 gives 27000000,
  // one second.
  return base * 300 + ext;
}

Bytes Mgt(const std::vector<std::pair<std::uint16_t, std::pair<std::uint16_t, std::size_t>>>& tables) {
  atsct::Bits b;
  b.Put(tables.size(), 16);
  for (const auto& [type, where] : tables) {
    b.Put(type, 16).Reserved(3).Put(where.first, 13).Reserved(3).Put(0, 5).Put(where.second, 32);
    b.Reserved(4).Put(0, 12);
  }
  b.Reserved(4).Put(0, 12);
  return atsct::Psip(0xC7, 0, b.bytes(), 0);
}

Bytes Stt(std::uint32_t gps) {
  atsct::Bits b;
  b.Put(gps, 32).Put(18, 8).Put(0, 1).Reserved(2).Put(0, 5).Put(0, 8);  // GPS-UTC 18 s, no daylight saving
  return atsct::Psip(0xCD, 0, b.bytes(), 0);
}

std::u16string Name(const Options& o, std::size_t i) {
  std::u16string n = i < o.names.size() ? o.names[i] : u"KHAL";
  return n.substr(0, 7);
}

}  // namespace

bool ReadLayout(const Bytes& ts, Layout* out, std::string* error) {
  *out = Layout{};
  std::map<std::uint16_t, Sections> gather;
  bool havePat = false;
  std::map<std::uint16_t, bool> pmtDone;
  std::size_t pmtsLeft = 0;
  for (std::size_t off = 0; off + kPacket <= ts.size(); off += kPacket) {
    const std::uint8_t* p = &ts[off];
    if (p[0] != 0x47) {
      *error = "no sync byte at " + std::to_string(off);
      return false;
    }
    std::uint16_t pid = Pid(p);
    // PMT PIDs are known only from the PAT, so packets on other PIDs before it are passed over and
    // their tables taken from a later repeat. count() comes before the [] lookup, which would add
    // an entry for every PID seen.
    if (pid != 0 && (!havePat || pmtDone.count(pid) == 0 || pmtDone[pid])) continue;
    for (const Bytes& s : gather[pid].Packet(p)) {
      if (pid == 0 && !havePat && s[0] == 0x00 && Whole(s, 12)) {
        out->tsid = Word(s, 3);
        for (std::size_t at = 8; at + 4 <= s.size() - 4; at += 4) {
          std::uint16_t number = Word(s, at), pmt = Word(s, at + 2) & 0x1FFF;
          if (number == 0) continue;  // the network PID
          out->programs.push_back(Program{number, pmt, 0x1FFF, {}});
          pmtDone[pmt] = false;
        }
        pmtsLeft = pmtDone.size();
        havePat = true;
      } else if (pid != 0 && !pmtDone[pid]) {
        for (Program& prog : out->programs)
          if (prog.pmtPid == pid && s[0] == 0x02 && Whole(s, 16) && Word(s, 3) == prog.number && ParsePmt(s, &prog)) {
            pmtDone[pid] = true;
            --pmtsLeft;
          }
      }
    }
    if (havePat && pmtsLeft == 0) break;
  }
  if (!havePat || out->programs.empty()) {
    *error = "no PAT with a program";
    return false;
  }
  if (pmtsLeft != 0) {
    *error = "a PMT of the PAT is missing";
    return false;
  }
  return true;
}

Bytes AddPsip(const Bytes& ts, const Options& options, std::string* error) {
  Layout layout;
  if (!ReadLayout(ts, &layout, error)) return {};

  std::vector<atsct::Channel> channels;
  std::vector<Bytes> eits;
  for (std::size_t i = 0; i < layout.programs.size(); ++i) {
    const Program& p = layout.programs[i];
    atsct::Channel c;
    c.name = Name(options, i);
    c.major = options.major;
    c.minor = static_cast<std::uint16_t>(i + 1);
    c.modulation = 0x04;  // 8-VSB
    c.tsid = layout.tsid;
    c.program = p.number;
    c.sourceId = static_cast<std::uint16_t>(options.major * 100 + i + 1);
    bool video = false;
    std::vector<atsct::Element> elements;
    for (const Stream& s : p.streams) {
      video |= s.type == 0x02 || s.type == 0x01;
      elements.push_back({s.type, s.pid, s.language.size() == 3 ? s.language : std::string(3, '\0')});
    }
    c.serviceType = video ? 0x02 : 0x03;  // digital television, else audio
    c.descriptors = atsct::ServiceLocation(p.pcrPid, elements);
    channels.push_back(c);
    atsct::Event e;
    e.id = 1;
    // Rounded down to the hour: the default 1300000000 gives 1299999600, so the event is already
    // 400 s old at the first packet.
    e.start = options.gpsTime - options.gpsTime % 3600;
    e.length = 3600;
    e.title = atsct::Mss("eng", {options.eventTitle});
    eits.push_back(atsct::Eit(c.sourceId, {e}, 0, 0, 0));
  }
  const Bytes tvct = atsct::Vct(0xC8, layout.tsid, channels, {}, 0, 0, 0);
  std::size_t eitBytes = 0;
  for (const Bytes& e : eits) eitBytes += e.size();
  const Bytes mgt = Mgt({{0x0000, {kPsipPid, tvct.size()}}, {0x0100, {kEitPid, eitBytes}}});

  // Tables by their period in PCR ticks; all go out before the first packet.
  struct Table {
    std::uint64_t period;
    std::uint64_t due = 0;
  };
  Table mgtT{kPcrHz * 150 / 1000}, tvctT{kPcrHz * 400 / 1000}, eitT{kPcrHz / 2}, sttT{kPcrHz};
  // One continuity counter for each PID: MGT, TVCT and STT share kPsipPid and must count on from
  // one another.
  std::uint8_t psipCc = 0, eitCc = 0;
  const std::uint16_t pcrPid = layout.programs.front().pcrPid;
  bool anchored = false;
  std::uint64_t firstPcr = 0, now = 0;

  Bytes out;
  out.reserve(ts.size() + ts.size() / 8);
  auto emit = [&] {
    auto put = [&](std::uint16_t pid, std::uint8_t* cc, const std::vector<Bytes>& sections) {
      Bytes b = tsb::Packetize(pid, cc, sections);
      out.insert(out.end(), b.begin(), b.end());
    };
    auto due = [&](Table& t) {
      if (now < t.due) return false;
      // Counted from now and not from the old due time, so a gap in the PCR causes one sending,
      // not a burst. With a PCR every 40 ms the MGT goes out at 160 ms, then at 320 ms.
      t.due = now + t.period;
      return true;
    };
    if (due(mgtT)) put(kPsipPid, &psipCc, {mgt});
    if (due(tvctT)) put(kPsipPid, &psipCc, {tvct});
    if (due(sttT)) put(kPsipPid, &psipCc, {Stt(options.gpsTime + static_cast<std::uint32_t>(now / kPcrHz))});
    if (due(eitT)) put(kEitPid, &eitCc, eits);
  };
  emit();
  for (std::size_t off = 0; off + kPacket <= ts.size(); off += kPacket) {
    const std::uint8_t* p = &ts[off];
    out.insert(out.end(), p, p + kPacket);
    bool has = false;
    std::uint64_t pcr = Pid(p) == pcrPid ? PacketPcr(p, &has) : 0;
    if (!has) continue;
    if (!anchored) {
      firstPcr = pcr;
      anchored = true;
    }
    // A PCR below the first one leaves the clock where it was; the unsigned difference would
    // otherwise be a huge time.
    if (pcr >= firstPcr) now = pcr - firstPcr;
    emit();
  }
  return out;
}

}  // namespace psipmux
