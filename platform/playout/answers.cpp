/*
 * Turns a received 9-pin or Louth control frame into the bytes of its answer, and reads scripted
 * answers from a text file. Both answer methods check the checksum first and then work on the same
 * ID list, listing cursor and cued ID, so an ID deleted through one protocol is gone for the other
 * too. In 9-pin an empty result means there is nothing to send from here, while the Louth side
 * gives back at least one byte. The scripted path stands apart: Load fills the entries, Find picks
 * one by the start of a request, and Datagram packs it.
 */
#include "answers.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "halyard/bigendian.h"

namespace playout {

namespace {

constexpr std::size_t kIdLen = 8;

// A 9-pin answer frame: CMD-1 counts the data, the checksum closes it.
Bytes Sense(std::uint8_t group, std::uint8_t cmd2, const Bytes& data) {
  // The count has only the low nibble, so data must stay within 15 bytes. Group 7 with four data
  // bytes gives 0x74.
  Bytes b{static_cast<std::uint8_t>((group << 4) | (data.size() & 0x0F)), cmd2};
  b.insert(b.end(), data.begin(), data.end());
  b.push_back(Sum8(b.data(), b.size()));
  return b;
}

// Comes out as 10 01 11: group 1 with no data, command 01, and their sum.
Bytes Ack() { return Sense(1, 0x01, {}); }

Bytes Text(const char* s) { return Bytes(s, s + std::char_traits<char>::length(s)); }

Bytes Be32(std::uint32_t v) {
  Bytes b(4);
  halyard::PutBE32(b.data(), v);
  return b;
}

std::uint8_t Bcd(unsigned v) { return static_cast<std::uint8_t>(((v / 10) << 4) | (v % 10)); }

// Packs two decimal digits into each byte, high digits first, for numbers 0 to 9999: 1234 becomes
// 12 34.
Bytes ClipBcd(int n) {
  return {static_cast<std::uint8_t>(((n / 1000) << 4) | ((n / 100) % 10)),
          static_cast<std::uint8_t>((((n / 10) % 10) << 4) | (n % 10))};
}

// A frame count as four BCD bytes (frames first) at 25 frames a second.
Bytes DurationBcd(std::uint32_t frames) {
  // 1500 frames are a minute and 90000 an hour, so 1530 frames give 05 01 01 00: five frames, one
  // second, one minute. The hours wrap at 24.
  const unsigned f = frames % 25, s = frames / 25 % 60, m = frames / 1500 % 60, h = frames / 90000 % 24;
  return {Bcd(f), Bcd(s), Bcd(m), Bcd(h)};
}

// Cuts or pads with spaces to exactly eight characters. IDs are compared as whole strings, so clip
// names must pass through here before they can match an ID from a frame.
std::string Id8(const std::string& name) {
  std::string id = name.substr(0, kIdLen);
  id.resize(kIdLen, ' ');
  return id;
}

Bytes LouthFrame(std::uint8_t cmd1, std::uint8_t cmd2, const Bytes& data) {
  // The count covers the two command bytes and the data, but not the start byte, itself or the
  // checksum.
  Bytes b{0x02, static_cast<std::uint8_t>(2 + data.size()), cmd1, cmd2};
  b.insert(b.end(), data.begin(), data.end());
  // The negated sum makes everything from CMD-1 to the checksum add up to zero, which is what
  // AnswerLouth tests on the way in.
  b.push_back(static_cast<std::uint8_t>(-Sum8(b.data() + 2, b.size() - 2)));
  return b;
}

// Appends hex bytes until a token with an equals sign or the end of the input. The token that
// ended the run goes to stop, empty at the end, so the caller can tell the separator, an option
// and the end apart. On false, out may already hold the bytes before the bad token.
bool ParseHex(std::istringstream& in, Bytes* out, std::string* stop) {
  std::string tok;
  while (in >> tok) {
    if (tok == "=" || tok.find('=') != std::string::npos) {
      *stop = tok;
      return true;
    }
    char* end;
    long v = std::strtol(tok.c_str(), &end, 16);
    if (*end != '\0' || v < 0 || v > 0xFF || tok.size() > 2) return false;
    out->push_back(static_cast<std::uint8_t>(v));
  }
  stop->clear();
  return true;
}

}  // namespace

Answers::Answers() {
  for (const Clip& c : Clips()) ids_.push_back(Id8(c.name));
}

Bytes Answers::NextId(std::uint8_t done_cmd1, std::uint8_t cmd2) {
  // Past the last ID the cursor stays put and the answer has no data, which ends the listing.
  // Further requests get the same empty answer until a first-ID request rewinds.
  if (id_cursor_ >= ids_.size()) return Sense(done_cmd1 >> 4, cmd2, {});
  const std::string& id = ids_[id_cursor_++];
  return Sense(8, cmd2, Bytes(id.begin(), id.end()));
}

Bytes Answers::Answer9pin(Service& s, const Bytes& frame) {
  // The shortest frame is two command bytes and a checksum. The size test comes first because
  // back() and the indexing below need those bytes.
  if (frame.size() < 3 || Sum8(frame.data(), frame.size() - 1) != frame.back()) return {};
  const std::uint8_t cmd1 = frame[0], cmd2 = frame[1];
  const std::uint8_t* data = frame.data() + 2;
  const std::size_t n = frame.size() - 3;
  // Gives an empty string when fewer than eight bytes remain. The stored IDs are eight long, so a
  // short request matches none of them.
  auto name_at = [&](std::size_t off) {
    return n >= off + kIdLen ? std::string(data + off, data + off + kIdLen) : std::string();
  };
  switch (cmd1 >> 4) {
    case 0x2:
      if (cmd2 == 0xAC && n == 10) {  // save clip parameters: clip, two values
        const int clip = (data[0] >> 4) * 1000 + (data[0] & 0xF) * 100 + (data[1] >> 4) * 10 + (data[1] & 0xF);
        // The stored record is the eight value bytes followed by the numbers of the previous and
        // next clip. Saving clip 12 appends 00 11 and 00 13; clip 0 names itself as the previous
        // one.
        Bytes p(data + 2, data + 10);
        const Bytes links = ClipBcd(clip > 0 ? clip - 1 : 0), next = ClipBcd(clip + 1);
        p.insert(p.end(), links.begin(), links.end());
        p.insert(p.end(), next.begin(), next.end());
        clip_params_[clip] = p;
      }
      return {};  // acknowledged by the service, which keeps the transport
    case 0x3:
      return Ack();
    case 0x4:
      // The first byte is the key and the rest its value; sense request C0 reads it back. These
      // settings are only remembered here, so the answer stays empty.
      if (cmd2 == 0xC0 && n >= 1) menu_[data[0]] = Bytes(data + 1, data + n);
      if (cmd2 == 0xB7 && n == 1) loop_ = data[0] != 0;
      if (cmd2 == 0x36 && n == 1) timer_mode_ = data[0];
      if (cmd1 == 0x40 && (cmd2 == 0x00 || cmd2 == 0x01)) captions_ = cmd2 == 0x01;
      return {};
    case 0x6:
      break;
    case 0xA:
      switch (cmd2) {
        case 0x14:
          id_cursor_ = 0;
          return NextId(0x80, 0x14);
        case 0x15:
          return NextId(0x80, 0x15);
        case 0x18: {  // ID status: 1 known, 0 unknown
          const std::string id = name_at(0);
          bool known = false;
          for (const std::string& i : ids_) known = known || i == id;
          return Sense(8, 0x18, {static_cast<std::uint8_t>(known ? 1 : 0)});
        }
        case 0x1C: {  // storage left: a fixed hour less what is stored
          std::uint32_t used = 0;
          for (const Clip& c : Clips()) used += c.frames;
          // Taking the remainder first keeps the unsigned subtraction from wrapping below zero.
          // 30000 stored frames leave 60000, sent as 00 00 40 00, or forty minutes.
          return Sense(8, 0x1C, DurationBcd(90000 - used % 90000));
        }
        case 0x20:
          // A name of any other length leaves the old one in place but is still acknowledged.
          if (n == kIdLen) device_id_.assign(data, data + n);
          return Ack();
        case 0x21:
          return Sense(8, 0x21, device_id_.empty() ? Text("PLAYOUT1") : device_id_);
        case 0x10:
          // With no data (A0) the whole list goes. Any other count removes the one named ID, and a
          // name that is not listed is acknowledged all the same.
          if (cmd1 == 0xA0) {
            ids_.clear();
          } else {
            const std::string id = name_at(0);
            std::erase(ids_, id);
          }
          return Ack();
        default:
          // Bit 3 of the count means at least eight data bytes, enough for an ID. With bit 2 set
          // as well, four bytes stand before it: AC carries 4 + 8 bytes and A8 the ID alone.
          if ((cmd2 == 0x02 || cmd2 == 0x04) && (cmd1 & 0x08)) cued_id_ = name_at(cmd1 & 0x04 ? 4 : 0);
          return Ack();
      }
    default:
      return {};
  }
  // Group 6: sense requests.
  switch (cmd2) {
    case 0x0C:
    case 0x20:
      return {};  // timecode and status: the service's own
    case 0x2E: return Sense(7, cmd2, {static_cast<std::uint8_t>(s.Playing() ? 0x40 : 0x00)});
    case 0x31: return Sense(7, cmd2, {0x00, 0x05, 0x00, 0x00});  // preroll 5 s
    case 0x33: return Sense(7, cmd2, {0x01});
    case 0x36: return Sense(7, cmd2, {timer_mode_});
    case 0x38: return Sense(7, cmd2, {0x00});
    case 0x3C: return Sense(7, cmd2, {0x00, 0x02, 0x00, 0x00});
    case 0x3E: return Sense(7, cmd2, {0x00});
    case 0x50: return Sense(7, cmd2, {0x01});
    case 0x78: return Sense(7, cmd2, {0x00, 0x00});
    case 0x90: return Sense(7, cmd2, {0x07, 0x80, 0x04, 0x38});  // 1920 x 1080
    case 0x91: return Sense(7, cmd2, {0x00});
    case 0x94: return Sense(7, cmd2, {0x0A});
    case 0x95: return Sense(7, cmd2, {0x01, 0x05});
    case 0x9F: return Sense(7, cmd2, Be32(500000));
    case 0xA1: return Sense(7, cmd2, Text("MEDIA"));
    // Two fields to a frame: frame 100 is sent as 200, or 00 00 00 C8.
    case 0xA2: return Sense(7, cmd2, Be32(s.CurrentFrame() * 2));
    case 0xA8: return Sense(7, cmd2, Be32(64));
    case 0xA9: return Sense(7, cmd2, {0x00});
    case 0xAD: return Sense(7, cmd2, {0x08});
    case 0xAE: return Sense(7, cmd2, {0x02});
    case 0xAA: return Sense(7, cmd2, {0x01});  // Odetics supported
    case 0xB0:
      if (cmd1 == 0x61) return Sense(7, cmd2, {data[0], 0x02});  // protocol version 2
      return Sense(7, cmd2, {0x01});
    case 0xB1: return Sense(7, cmd2, Text("HALYARD+"));
    case 0xB2:
      // The serial number request is also the player's capture request,
      // whose answer carries ten bytes: one answer serves both.
      return Sense(7, cmd2, Text("HP00000042"));
    case 0xB3:
      // Without data, B3 and B4 are different questions from the information requests below. B3
      // has returned by then, so the next test for 0x60 can only hold for B4.
      if (cmd1 == 0x60) return Sense(7, cmd2, {127, 0, 0, 1});
      [[fallthrough]];
    case 0xB4:
      if (cmd1 == 0x60) return Sense(7, cmd2, Be32(0));  // field 0
      if (n >= 1) {  // video (B3) or audio (B4) information: selector, then the record
        Bytes info{data[0]};
        const Bytes rec = cmd2 == 0xB3 ? Bytes{0x07, 0x80, 0x04, 0x38, 0x1D, 0x01}
                                       : Bytes{0x02, 0xBB, 0x80, 0x01};
        info.insert(info.end(), rec.begin(), rec.end());
        return Sense(7, cmd2, info);
      }
      return {};
    case 0xB5: return Sense(7, cmd2, Be32(s.CurrentFrame() * 2 + 1000));
    case 0xB7: return Sense(7, cmd2, {static_cast<std::uint8_t>(loop_ ? 1 : 0)});
    case 0xBB:
    case 0xBC: {  // information of a named file
      // The name is not looked up: a request with at least one data byte gets the same record
      // whatever file it names.
      if (n < 1) return {};
      Bytes info{0x01};
      const Bytes rec = cmd2 == 0xBB ? Bytes{0x02, 0xD0, 0x01, 0xE0} : Bytes{0x01, 0xBB, 0x80};
      info.insert(info.end(), rec.begin(), rec.end());
      return Sense(7, cmd2, info);
    }
    case 0xC0: {
      // A request without data reads key 0, and a key that was not set answers with no data.
      auto it = menu_.find(n >= 1 ? data[0] : 0);
      return Sense(7, cmd2, it == menu_.end() ? Bytes{} : it->second);
    }
    case 0xC1:
      if (n >= 1 && data[0] == 0x02) {
        return Sense(7, cmd2, [] {
          // The range is taken from the ends of the clip table, which must hold at least one clip
          // and be in number order for this to be the lowest and highest.
          Bytes b = ClipBcd(Clips().front().number);
          Bytes l = ClipBcd(Clips().back().number);
          b.insert(b.end(), l.begin(), l.end());
          return b;
        }());
      }
      if (n >= 1 && data[0] == 0x01) {  // loaded ID
        // Without a cued ID the first one still listed stands in, and eight spaces when the list
        // is empty.
        const std::string id = cued_id_.empty() ? ids_.empty() ? Id8("") : ids_.front() : cued_id_;
        return Sense(7, cmd2, Bytes(id.begin(), id.end()));
      }
      if (n >= 1 && data[0] == 0x03) {  // length of an ID
        const std::string id = name_at(1);
        // Searches the clip table, not the ID list, so a deleted ID still has its length. An
        // unknown ID gets a zero duration.
        for (const Clip& c : Clips()) {
          if (Id8(c.name) == id) return Sense(7, cmd2, DurationBcd(c.frames));
        }
        return Sense(7, cmd2, DurationBcd(0));
      }
      return Sense(7, cmd2, {0x00, 0x00});  // no errors
    case 0x9A: {
      // Reads the clip number back from BCD, 12 34 being clip 1234; a request too short to hold
      // one asks for clip 0.
      const int clip = n >= 2 ? (data[0] >> 4) * 1000 + (data[0] & 0xF) * 100 + (data[1] >> 4) * 10 +
                                    (data[1] & 0xF)
                              : 0;
      auto it = clip_params_.find(clip);
      Bytes p = it != clip_params_.end() ? it->second : Bytes(10, 0);
      return Sense(7, cmd2, p);
    }
    default:
      return {};
  }
}

Bytes Answers::AnswerLouth(Service& s, const Bytes& frame) {
  // Start byte, count, two command bytes and checksum make five. The count leaves out three of the
  // bytes, so a frame without data has count 2 and size 5.
  if (frame.size() < 5 || frame[0] != 0x02 || frame[1] + 3u != frame.size() ||
      Sum8(frame.data() + 2, frame.size() - 2) != 0) {
    return {0x05, 0x04};
  }
  const std::uint8_t cmd1 = frame[2], cmd2 = frame[3];
  const std::uint8_t* data = frame.data() + 4;
  const std::size_t n = frame.size() - 5;
  const std::uint8_t type = cmd1 >> 4;
  if (type == 1) {
    // The transport as the 9-pin commands move it.
    if (cmd2 <= 0x02) s.Answer9pin({0x20, cmd2, static_cast<std::uint8_t>(0x20 + cmd2)});
    return {0x04};
  }
  if (type == 2) {
    // The same cued ID that the 9-pin loaded ID request reports. Data too short for an ID changes
    // nothing and is still acknowledged.
    if ((cmd2 == 0x24 || cmd2 == 0x25) && n >= kIdLen) cued_id_.assign(data, data + kIdLen);
    if (cmd2 == 0x26 && n >= kIdLen) std::erase(ids_, std::string(data, data + kIdLen));
    if (cmd2 == 0x29) ids_.clear();
    return {0x04};
  }
  if (type != 3) return {0x05, 0x01};
  // A reply repeats the command with its top bit set: request 05 is answered as 85.
  const std::uint8_t reply = static_cast<std::uint8_t>(cmd2 | 0x80);
  switch (cmd2) {
    case 0x01:  // open port: ports 0 to 3 are there to be granted
      // The top bit of the port byte is masked off before the test, so 0x81 counts as port 1. A
      // request without a port is refused.
      return LouthFrame(cmd1, reply, {static_cast<std::uint8_t>(n >= 1 && (data[0] & 0x7F) < 4 ? 1 : 0)});
    case 0x11:
      // Rewinds, then goes on as the next-ID request, so the first ID is sent and the cursor is
      // left on the second.
      id_cursor_ = 0;
      [[fallthrough]];
    case 0x02: {
      if (id_cursor_ >= ids_.size()) return LouthFrame(cmd1, reply, {});
      const std::string& id = ids_[id_cursor_++];
      return LouthFrame(cmd1, reply, Bytes(id.begin(), id.end()));
    }
    case 0x05: {  // status or error status: the request byte, then the bytes
      Bytes d{n >= 1 ? data[0] : std::uint8_t{0}};
      if (n >= 1 && data[0] == 0x24) {
        d.insert(d.end(), {0x00, 0x00});
      } else {
        d.insert(d.end(), {static_cast<std::uint8_t>(s.Playing() ? 0x01 : 0x00), 0x00, 0x80});
      }
      return LouthFrame(cmd1, reply, d);
    }
    case 0x06: {
      std::uint8_t tc[4];
      s.CurrentTimecodeBcd(tc);
      // The first byte repeats which time was asked for, or 1 when the request named none.
      return LouthFrame(cmd1, reply, {n >= 1 ? data[0] : std::uint8_t{1}, tc[0], tc[1], tc[2], tc[3]});
    }
    case 0x07: {
      Bytes d{0x00};
      d.insert(d.end(), cued_id_.begin(), cued_id_.end());
      return LouthFrame(cmd1, reply, d);
    }
    case 0x14: {
      const std::string id = n >= kIdLen ? std::string(data, data + kIdLen) : std::string();
      for (const Clip& c : Clips()) {
        if (Id8(c.name) == id) return LouthFrame(cmd1, reply, DurationBcd(c.frames));
      }
      return LouthFrame(cmd1, reply, {});  // unknown ID: no length
    }
    default:
      return {0x05, 0x01};
  }
}

Bytes Scripted::Datagram(std::uint16_t dgram_kind) const {
  Bytes d(10, 0);
  halyard::PutBE16(d.data(), dgram_kind);
  // A negative count means the true length of the answer. A scripted one goes out as given, so the
  // header can announce more or fewer bytes than follow.
  halyard::PutBE16(d.data() + 2, static_cast<std::uint16_t>(count >= 0 ? count : static_cast<int>(answer.size())));
  d.insert(d.end(), answer.begin(), answer.end());
  // The cut counts from the start of the datagram, header included: a three-byte answer makes 13
  // bytes, and cut=5 keeps only half the header.
  if (cut >= 0 && static_cast<std::size_t>(cut) < d.size()) d.resize(static_cast<std::size_t>(cut));
  return d;
}

bool Script::Load(const std::string& path, std::string* error) {
  std::ifstream f(path);
  if (!f) {
    *error = "cannot read " + path;
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(f, line)) {
    ++number;
    // Drops a comment. When there is no hash sign, find gives npos and the whole line stays.
    line = line.substr(0, line.find('#'));
    std::istringstream in(line);
    Scripted e;
    if (!(in >> e.kind)) continue;
    std::string stop;
    // A line reads KIND PREFIX = ANSWER [KEY=N...], such as "s9p 61 0C = 74 00 cut=5". The first
    // run of bytes must end at a lone equals sign; the second may end at an option or at the end
    // of the line.
    bool ok = (e.kind == "s9p" || e.kind == "louth") && ParseHex(in, &e.prefix, &stop) && stop == "=" &&
              ParseHex(in, &e.answer, &stop);
    while (ok && !stop.empty()) {
      const std::size_t eq = stop.find('=');
      if (eq == std::string::npos) {  // an option is KEY=N
        ok = false;
        break;
      }
      const std::string key = stop.substr(0, eq);
      char* end;
      const long v = std::strtol(stop.c_str() + eq + 1, &end, 0);
      // The upper limit is what the 16-bit count field can hold. Base 0 lets a value be written in
      // decimal or as 0x hex.
      ok = *end == '\0' && v >= 0 && v <= 65535;
      if (key == "count") e.count = static_cast<int>(v);
      else if (key == "cut") e.cut = static_cast<int>(v);
      else if (key == "repeat") e.repeat = static_cast<int>(v);
      else ok = false;
      if (!(in >> stop)) stop.clear();
    }
    if (!ok) {
      *error = path + ":" + std::to_string(number) + ": bad script line";
      // Stops at the first bad line; entries from the lines before it stay loaded.
      return false;
    }
    entries_.push_back(e);
  }
  return true;
}

const Scripted* Script::Find(const std::string& kind, const Bytes& request) const {
  // The first match in file order wins, so a longer prefix must stand above a shorter one that it
  // begins with. An empty prefix matches each request of its kind. The pointer is good until
  // another Load adds entries.
  for (const Scripted& e : entries_) {
    if (e.kind == kind && request.size() >= e.prefix.size() &&
        std::equal(e.prefix.begin(), e.prefix.end(), request.begin())) {
      return &e;
    }
  }
  return nullptr;
}

}  // namespace playout
