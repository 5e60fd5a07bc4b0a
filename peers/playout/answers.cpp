/*
 * Builds the answers of a playout device to requests of two control protocols, 9-pin and Louth,
 * and holds scripted answers that are picked by the first bytes of a request. Answer9pin checks a
 * frame and hands it on by command group; AnswerLouth does the same by the high half of its first
 * command byte. Both work on the same ID list, list cursor and cued ID, so an erase or a listing
 * through one protocol shows in the other. An empty result from Answer9pin means that there is no
 * answer from here. Script::Load must run before Script::Find can match anything.
 */
#include "answers.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "halyard/bigendian.h"
#include "s9p_codes.h"

namespace playout {

namespace {

constexpr std::size_t kIdLen = 8;

// A 9-pin answer frame: CMD-1 counts the data, the checksum closes it.
Bytes Sense(std::uint8_t group, std::uint8_t cmd2, const Bytes& data) {
  // The count has only the low four bits, so the data must stay within 15 bytes. An eight-byte ID
  // in group 8 gives 0x88.
  Bytes b{static_cast<std::uint8_t>((group << 4) | (data.size() & 0x0F)), cmd2};
  b.insert(b.end(), data.begin(), data.end());
  b.push_back(Sum8(b.data(), b.size()));
  return b;
}

Bytes Ack() { return Sense(S9P_GROUP_ANSWER, S9P_ACK, {}); }

Bytes Text(const char* s) { return Bytes(s, s + std::char_traits<char>::length(s)); }

Bytes Be32(std::uint32_t v) {
  Bytes b(4);
  halyard::PutBE32(b.data(), v);
  return b;
}

// Holds for 0 to 99: 37 becomes 0x37. A larger value would spill out of the tens digit.
std::uint8_t Bcd(unsigned v) { return static_cast<std::uint8_t>(((v / 10) << 4) | (v % 10)); }

Bytes ClipBcd(int n) {
  Bytes b(2);
  s9p_clip_digits(b.data(), static_cast<unsigned>(n));
  return b;
}

// A frame count as four BCD bytes (frames first) at 25 frames a second.
Bytes DurationBcd(std::uint32_t frames) {
  // 1500 frames make a minute and 90000 an hour; hours wrap at 24. 93784 frames are 1 h 2 min 31 s
  // and 9 frames, sent as 09 31 02 01.
  const unsigned f = frames % 25, s = frames / 25 % 60, m = frames / 1500 % 60, h = frames / 90000 % 24;
  return {Bcd(f), Bcd(s), Bcd(m), Bcd(h)};
}

// Cuts or pads with spaces to exactly eight characters, the form in which requests carry IDs, so
// that plain string comparison works.
std::string Id8(const std::string& name) {
  std::string id = name.substr(0, kIdLen);
  id.resize(kIdLen, ' ');
  return id;
}

// The count covers both command bytes and the data. The checksum is the negated sum of those
// bytes, so that they and the checksum add up to zero: 30 81 01 sums to B2 and is closed by 4E.
Bytes LouthFrame(std::uint8_t cmd1, std::uint8_t cmd2, const Bytes& data) {
  Bytes b{0x02, static_cast<std::uint8_t>(2 + data.size()), cmd1, cmd2};
  b.insert(b.end(), data.begin(), data.end());
  b.push_back(static_cast<std::uint8_t>(-Sum8(b.data() + 2, b.size() - 2)));
  return b;
}

// Collects hex bytes up to the first token that contains an equals sign and hands that token back
// in stop. At the end of the line stop is empty, which also counts as success; the caller decides
// whether that is allowed.
bool ParseHex(std::istringstream& in, Bytes* out, std::string* stop) {
  std::string tok;
  while (in >> tok) {
    if (tok == "=" || tok.find('=') != std::string::npos) {
      *stop = tok;
      return true;
    }
    char* end;
    long v = std::strtol(tok.c_str(), &end, 16);
    // The length test also refuses forms that strtol would accept, such as 0x7F or 007.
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

// Past the last ID the answer carries no data, which tells the client that the list has ended;
// only the high half of done_cmd1 is used, as its group.
Bytes Answers::NextId(std::uint8_t done_cmd1, std::uint8_t cmd2) {
  if (id_cursor_ >= ids_.size()) return Sense(done_cmd1 >> 4, cmd2, {});
  const std::string& id = ids_[id_cursor_++];
  return Sense(8, cmd2, Bytes(id.begin(), id.end()));
}

// A view of one frame: data points into the caller's bytes, so a Request must not outlive the
// frame it was made from.
struct Answers::Request {
  std::uint8_t cmd1, cmd2;
  const std::uint8_t* data;
  std::size_t n;  // data bytes
  // The 8-byte ID at off, or empty when the data are shorter.
  std::string NameAt(std::size_t off) const {
    return n >= off + kIdLen ? std::string(data + off, data + off + kIdLen) : std::string();
  }
};

Bytes Answers::Answer9pin(Service& s, const Bytes& frame) {
  // The shortest frame is two command bytes and a checksum. The size test has to come first,
  // because the checksum test and the data count below subtract from the size.
  if (frame.size() < 3 || Sum8(frame.data(), frame.size() - 1) != frame.back()) return {};
  const Request r{frame[0], frame[1], frame.data() + 2, frame.size() - 3};
  switch (s9p_group_of(r.cmd1)) {
    case S9P_GROUP_TRANSPORT:
      SaveClipParameters(r);
      return {};  // acknowledged by the service, which keeps the transport
    case S9P_GROUP_CONTROL:
      return Ack();
    case S9P_GROUP_PRESET:
      Preset(r);
      return {};
    case S9P_GROUP_SENSE:
      return SenseAnswer(s, r);
    case S9P_GROUP_ID:
      return IdCommand(r);
    default:
      return {};
  }
}

// Save clip parameters: the clip, two values; kept with the clip's links.
void Answers::SaveClipParameters(const Request& r) {
  if (r.cmd2 != S9P_SAVE_CLIP_PARAMETERS || r.n != 10) return;
  const int clip = s9p_get_clip(r.data);
  Bytes p(r.data + 2, r.data + 10);
  // Clip 5 is stored as its eight parameter bytes followed by clip numbers 4 and 6. The previous
  // number stops at 0.
  const Bytes links = ClipBcd(clip > 0 ? clip - 1 : 0), next = ClipBcd(clip + 1);
  p.insert(p.end(), links.begin(), links.end());
  p.insert(p.end(), next.begin(), next.end());
  clip_params_[clip] = p;
}

void Answers::Preset(const Request& r) {
  // The first data byte is the section's key and the rest its content, which the menu section
  // sense request reads back.
  if (r.cmd2 == S9P_MENU_SAVE_SECTION && r.n >= 1) menu_[r.data[0]] = Bytes(r.data + 1, r.data + r.n);
  if (r.cmd2 == S9P_LOOP_MODE && r.n == 1) loop_ = r.data[0] != 0;
  if (r.cmd2 == S9P_TIMER_MODE && r.n == 1) timer_mode_ = r.data[0];
  if (r.cmd1 == s9p_cmd1(S9P_GROUP_PRESET, 0) && (r.cmd2 == S9P_CAPTIONS_OFF || r.cmd2 == S9P_CAPTIONS_ON)) {
    captions_ = r.cmd2 == S9P_CAPTIONS_ON;
  }
}

Bytes Answers::IdCommand(const Request& r) {
  switch (r.cmd2) {
    case S9P_ID_FIRST:
      id_cursor_ = 0;
      return NextId(0x80, S9P_ID_FIRST);
    case S9P_ID_NEXT:
      return NextId(0x80, S9P_ID_NEXT);
    case S9P_ID_STATUS: {  // 1 known, 0 unknown
      const std::string id = r.NameAt(0);
      bool known = false;
      // A request too short for an ID gives an empty name, which equals no eight-character entry
      // and so is reported as unknown.
      for (const std::string& i : ids_) known = known || i == id;
      return Sense(S9P_GROUP_ID_ANSWER, S9P_ID_STATUS, {static_cast<std::uint8_t>(known ? 1 : 0)});
    }
    case S9P_ID_STORAGE: {  // storage left: a fixed hour less what is stored
      std::uint32_t used = 0;
      for (const Clip& c : Clips()) used += c.frames;
      // The remainder keeps the unsigned subtraction from going below zero: nothing stored gives a
      // full hour, 100000 stored frames give 80000, or 53 min 20 s.
      return Sense(S9P_GROUP_ID_ANSWER, S9P_ID_STORAGE, DurationBcd(90000 - used % 90000));
    }
    case S9P_ID_SET_DEVICE_ID:
      // A name of another length is acknowledged too, but the old one stays.
      if (r.n == kIdLen) device_id_.assign(r.data, r.data + r.n);
      return Ack();
    case S9P_ID_DEVICE_ID:
      return Sense(S9P_GROUP_ID_ANSWER, S9P_ID_DEVICE_ID, device_id_.empty() ? Text("PLAYOUT1") : device_id_);
    case S9P_ID_ERASE:
      // Without data the command empties the whole list; with data it removes just the named ID.
      if (r.cmd1 == s9p_cmd1(S9P_GROUP_ID, 0)) {
        ids_.clear();
      } else {
        std::erase(ids_, r.NameAt(0));
      }
      return Ack();
    default:
      // A cue-up or preview with an ID (+8) names it, behind the time (+4).
      if ((r.cmd2 == S9P_ID_RECORD_CUE_UP || r.cmd2 == S9P_ID_IN_PREVIEW) && (r.cmd1 & 0x08)) {
        // With both bits set the ID starts at offset 4, with only 0x08 at offset 0. If the data
        // end too early, the cued ID becomes empty.
        cued_id_ = r.NameAt(r.cmd1 & 0x04 ? 4 : 0);
      }
      return Ack();
  }
}

// Sense answers that never change.
struct FixedSense {
  std::uint8_t cmd2;
  // How many of the ten bytes are sent; the others are padding.
  std::uint8_t size;
  std::uint8_t bytes[10];
};
constexpr FixedSense kFixedSense[] = {
    {S9P_SENSE_PREROLL, 4, {0x00, 0x05, 0x00, 0x00}},  // 5 s
    {S9P_SENSE_SERVO_REF, 1, {0x01}},
    {S9P_SENSE_FRAME_MODE, 1, {0x00}},
    {S9P_SENSE_POSTROLL, 4, {0x00, 0x02, 0x00, 0x00}},
    {S9P_SENSE_RECORD_INHIBIT, 1, {0x00}},
    {S9P_SENSE_INPUT_SOURCE, 1, {0x01}},
    {S9P_SENSE_SYNC_OFFSET, 2, {0x00, 0x00}},
    {S9P_SENSE_RESOLUTION, 4, {0x07, 0x80, 0x04, 0x38}},  // 1920 x 1080
    {S9P_SENSE_CHASE_MODE, 1, {0x00}},
    {S9P_SENSE_COMP_RATIO, 1, {0x0A}},
    {S9P_SENSE_VERSION, 2, {0x01, 0x05}},
    {S9P_SENSE_CAPACITY, 4, {0x00, 0x07, 0xA1, 0x20}},  // 500000
    {S9P_SENSE_DISK_NAME, 5, {'M', 'E', 'D', 'I', 'A'}},
    {S9P_SENSE_CACHE_SIZE, 4, {0x00, 0x00, 0x00, 64}},
    {S9P_SENSE_STEP_RECORD, 1, {0x00}},
    {S9P_SENSE_AUDIO_CHANNELS, 1, {0x08}},
    {S9P_SENSE_VIDEO_STANDARD, 1, {0x02}},
    {S9P_SENSE_ODETICS, 1, {0x01}},  // Odetics supported
    {S9P_SENSE_PRODUCT_NAME, 8, {'H', 'A', 'L', 'Y', 'A', 'R', 'D', '+'}},
    // The serial number request is also the player's capture request,
    // whose answer carries ten bytes: one answer serves both.
    {S9P_SENSE_SERIAL_NUMBER, 10, {'H', 'P', '0', '0', '0', '0', '0', '0', '4', '2'}},
};

// The fixed table is searched first, so an entry there hides a case of the same code in the switch
// below. The switch answers what depends on the service or on earlier commands.
Bytes Answers::SenseAnswer(Service& s, const Request& r) {
  const std::uint8_t cmd2 = r.cmd2;
  for (const FixedSense& f : kFixedSense) {
    if (f.cmd2 == cmd2) return Sense(S9P_GROUP_SENSE_ANSWER, cmd2, Bytes(f.bytes, f.bytes + f.size));
  }
  const bool plain = r.cmd1 == s9p_cmd1(S9P_GROUP_SENSE, 0);  // no data byte
  auto answer = [cmd2](const Bytes& data) { return Sense(S9P_GROUP_SENSE_ANSWER, cmd2, data); };
  switch (cmd2) {
    case S9P_SENSE_SPEED: return answer({static_cast<std::uint8_t>(s.Playing() ? 0x40 : 0x00)});
    case S9P_SENSE_TIMER_MODE: return answer({timer_mode_});
    // Two fields make a frame: at frame 12 this answers 24, and the last field below 1024, which
    // stays 1000 fields ahead as playback moves.
    case S9P_SENSE_CURRENT_FIELD: return answer(Be32(s.CurrentFrame() * 2));
    case S9P_SENSE_LAST_FIELD: return answer(Be32(s.CurrentFrame() * 2 + 1000));
    case S9P_SENSE_LOOP_MODE: return answer({static_cast<std::uint8_t>(loop_ ? 1 : 0)});
    case S9P_SENSE_HARDWARE:
      if (r.cmd1 == s9p_cmd1(S9P_GROUP_SENSE, 1)) return answer({r.data[0], 0x02});  // protocol version 2
      return answer({0x01});
    case S9P_SENSE_VIDEO_INFO:  // also the address (60 B3) ...
    case S9P_SENSE_AUDIO_INFO:  // ... and field 0 (60 B4)
      if (plain) return answer(cmd2 == S9P_SENSE_IP_ADDRESS ? Bytes{127, 0, 0, 1} : Be32(0));
      if (r.n >= 1) {  // video or audio information: selector, then the record
        Bytes info{r.data[0]};
        const Bytes rec = cmd2 == S9P_SENSE_VIDEO_INFO ? Bytes{0x07, 0x80, 0x04, 0x38, 0x1D, 0x01}
                                                        : Bytes{0x02, 0xBB, 0x80, 0x01};
        info.insert(info.end(), rec.begin(), rec.end());
        return answer(info);
      }
      return {};
    case S9P_SENSE_FILE_VIDEO_INFO:
    case S9P_SENSE_FILE_AUDIO_INFO: {  // information of a named file
      if (r.n < 1) return {};
      Bytes info{0x01};
      const Bytes rec = cmd2 == S9P_SENSE_FILE_VIDEO_INFO ? Bytes{0x02, 0xD0, 0x01, 0xE0} : Bytes{0x01, 0xBB, 0x80};
      info.insert(info.end(), rec.begin(), rec.end());
      return answer(info);
    }
    case S9P_SENSE_MENU_SECTION: {
      // A request without data reads section 0. A section that was not saved is answered with no
      // data bytes, not with silence.
      auto it = menu_.find(r.n >= 1 ? r.data[0] : 0);
      return answer(it == menu_.end() ? Bytes{} : it->second);
    }
    case S9P_SENSE_LIST:
      return ListAnswer(r);
    case S9P_SENSE_CLIP_PARAMETERS: {
      const int clip = r.n >= 2 ? s9p_get_clip(r.data) : 0;
      auto it = clip_params_.find(clip);
      return answer(it != clip_params_.end() ? it->second : Bytes(10, 0));
    }
    default:
      return {};  // timecode and status among them: the service's own
  }
}

// The C1 sense request, by its data byte.
Bytes Answers::ListAnswer(const Request& r) {
  auto answer = [](const Bytes& data) { return Sense(S9P_GROUP_SENSE_ANSWER, S9P_SENSE_LIST, data); };
  // No data byte can be -1, so a request without data falls through to the last answer.
  const int which = r.n >= 1 ? r.data[0] : -1;
  if (which == S9P_LIST_CLIP_RANGE) {
    // Takes the first and last entries as they stand, so Clips() must not be empty and has to be
    // in order of number.
    Bytes b = ClipBcd(Clips().front().number);
    const Bytes l = ClipBcd(Clips().back().number);
    b.insert(b.end(), l.begin(), l.end());
    return answer(b);
  }
  if (which == S9P_LIST_LOADED_ID) {
    // The cued ID comes first, then the first listed ID, then eight spaces, so the answer has
    // eight bytes even with an empty list.
    const std::string id = cued_id_.empty() ? ids_.empty() ? Id8("") : ids_.front() : cued_id_;
    return answer(Bytes(id.begin(), id.end()));
  }
  if (which == S9P_LIST_ID_LENGTH) {
    // The ID follows the selector byte. The search runs over Clips(), not ids_, so an erased ID
    // still has its length.
    const std::string id = r.NameAt(1);
    for (const Clip& c : Clips()) {
      if (Id8(c.name) == id) return answer(DurationBcd(c.frames));
    }
    return answer(DurationBcd(0));
  }
  return answer({0x00, 0x00});  // no errors
}

Bytes Answers::AnswerLouth(Service& s, const Bytes& frame) {
  // The count leaves out the start byte, itself and the checksum, hence the 3. The frame 02 02 30
  // 02 CE passes: its size is 5, and 30, 02 and CE add up to 100 hex.
  if (frame.size() < 5 || frame[0] != 0x02 || frame[1] + 3u != frame.size() ||
      Sum8(frame.data() + 2, frame.size() - 2) != 0) {
    return {0x05, 0x04};
  }
  const std::uint8_t cmd1 = frame[2], cmd2 = frame[3];
  const std::uint8_t* data = frame.data() + 4;
  const std::size_t n = frame.size() - 5;
  const std::uint8_t type = cmd1 >> 4;
  // Command 01 becomes the 9-pin frame 20 01 21, whose checksum is simply the sum of the two
  // bytes. The service's own answer is dropped; commands above 02 are acknowledged without effect.
  if (type == 1) {
    // The transport as the 9-pin commands move it.
    if (cmd2 <= 0x02) s.Answer9pin({0x20, cmd2, static_cast<std::uint8_t>(0x20 + cmd2)});
    return {0x04};
  }
  if (type == 2) {
    if ((cmd2 == 0x24 || cmd2 == 0x25) && n >= kIdLen) cued_id_.assign(data, data + kIdLen);
    if (cmd2 == 0x26 && n >= kIdLen) std::erase(ids_, std::string(data, data + kIdLen));
    if (cmd2 == 0x29) ids_.clear();
    return {0x04};
  }
  if (type != 3) return {0x05, 0x01};
  const std::uint8_t reply = static_cast<std::uint8_t>(cmd2 | 0x80);
  switch (cmd2) {
    case 0x01:  // open port: ports 0 to 3 are there to be granted
      // The top bit of the port byte is ignored: 83 asks for port 3 and gets 1, while 04 gets 0.
      return LouthFrame(cmd1, reply, {static_cast<std::uint8_t>(n >= 1 && (data[0] & 0x7F) < 4 ? 1 : 0)});
    case 0x11:
      id_cursor_ = 0;
      [[fallthrough]];
    case 0x02: {
      // A frame without data marks the end of the list, and it is repeated until the cursor is set
      // back to the start.
      if (id_cursor_ >= ids_.size()) return LouthFrame(cmd1, reply, {});
      const std::string& id = ids_[id_cursor_++];
      return LouthFrame(cmd1, reply, Bytes(id.begin(), id.end()));
    }
    case 0x05: {  // status or error status: the request byte, then the bytes
      // The typed zero keeps the conditional a byte; a plain 0 would make it an int, which braces
      // refuse to narrow.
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

// Puts a ten-byte header before the answer: the kind, a count, then six zero bytes. A count from
// the script replaces the real length without changing the data, and cut shortens the whole
// datagram, so that cut=6 ends inside the header.
Bytes Scripted::Datagram(std::uint16_t dgram_kind) const {
  Bytes d(10, 0);
  halyard::PutBE16(d.data(), dgram_kind);
  halyard::PutBE16(d.data() + 2, static_cast<std::uint16_t>(count >= 0 ? count : static_cast<int>(answer.size())));
  d.insert(d.end(), answer.begin(), answer.end());
  if (cut >= 0 && static_cast<std::size_t>(cut) < d.size()) d.resize(static_cast<std::size_t>(cut));
  return d;
}

// Each line reads KIND PREFIX = ANSWER and then options, as in "s9p 61 0C = 74 00 count=2".
// Loading stops at the first bad line, but the entries before it stay.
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
    line = line.substr(0, line.find('#'));
    std::istringstream in(line);
    Scripted e;
    if (!(in >> e.kind)) continue;
    std::string stop;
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
      // Base 0 accepts decimal and 0x numbers, and reads a leading zero as octal.
      const long v = std::strtol(stop.c_str() + eq + 1, &end, 0);
      ok = *end == '\0' && v >= 0 && v <= 65535;
      if (key == "count") e.count = static_cast<int>(v);
      else if (key == "cut") e.cut = static_cast<int>(v);
      else if (key == "repeat") e.repeat = static_cast<int>(v);
      else ok = false;
      // A read that fails at the end of the line can leave the old token in stop, so it is cleared
      // to end the loop.
      if (!(in >> stop)) stop.clear();
    }
    if (!ok) {
      *error = path + ":" + std::to_string(number) + ": bad script line";
      return false;
    }
    entries_.push_back(e);
  }
  return true;
}

// The first match in script order wins, so a longer prefix must stand before a shorter one that it
// begins with; an empty prefix matches any request of its kind. The result points into entries_
// and stays owned by the Script.
const Scripted* Script::Find(const std::string& kind, const Bytes& request) const {
  for (const Scripted& e : entries_) {
    if (e.kind == kind && request.size() >= e.prefix.size() &&
        std::equal(e.prefix.begin(), e.prefix.end(), request.begin())) {
      return &e;
    }
  }
  return nullptr;
}

}  // namespace playout
