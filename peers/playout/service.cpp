#include "service.h"

#include <cstdio>

#include "s9p_codes.h"

namespace playout {

namespace {

constexpr std::uint8_t kAck[] = {s9p_cmd1(S9P_GROUP_ANSWER, 0), S9P_ACK};

Bytes WithSum(Bytes b) {
  b.push_back(Sum8(b.data(), b.size()));
  return b;
}

std::uint8_t Bcd(unsigned v) { return static_cast<std::uint8_t>(((v / 10) << 4) | (v % 10)); }

struct Entry9pin {
  std::uint8_t group;  // high four bits of CMD-1
  int cmd2;            // -1: any
  Bytes (*answer)(Service&, const Bytes&);
};

Bytes Ack(Service&, const Bytes&) { return WithSum(Bytes(std::begin(kAck), std::end(kAck))); }

// Device type: carries bytes with bit 7 set, as real machines' IDs do.
Bytes DeviceType(Service&, const Bytes&) {
  return WithSum({s9p_cmd1(S9P_GROUP_ANSWER, 2), S9P_DEVICE_TYPE, 0xF0, 0x80});
}

Bytes CurrentTime(Service& s, const Bytes&) {
  std::uint8_t tc[4];
  s.CurrentTimecodeBcd(tc);
  return WithSum({s9p_cmd1(S9P_GROUP_SENSE_ANSWER, 4), 0x04, tc[0], tc[1], tc[2], tc[3]});
}

// Status sense 61 20 xy: y bytes from byte x; bit 0 of byte 1 tells play.
Bytes Status(Service& s, const Bytes& frame) {
  unsigned range = frame.size() > 3 ? frame[2] : 0x0A;
  unsigned n = range & 0x0F;
  Bytes b{s9p_cmd1(S9P_GROUP_SENSE_ANSWER, n), S9P_SENSE_STATUS};
  for (unsigned i = 0; i < n; ++i) b.push_back(0);
  unsigned first = range >> 4;
  if (first <= 1 && 1 < first + n) b[2 + (1 - first)] = s.Playing() ? 0x01 : 0x00;
  return WithSum(b);
}

// 9-pin answers by command; the first matching line wins.
const Entry9pin kTable9pin[] = {
    {S9P_GROUP_SYSTEM, S9P_DEVICE_TYPE, DeviceType},
    {S9P_GROUP_TRANSPORT, -1, Ack},  // transport (state changes are handled before the table)
    {S9P_GROUP_PRESET, -1, Ack},     // preset and select
    {S9P_GROUP_SENSE, S9P_SENSE_TIMECODE, CurrentTime},
    {S9P_GROUP_SENSE, S9P_SENSE_STATUS, Status},
};

}  // namespace

std::uint8_t Sum8(const std::uint8_t* p, std::size_t n) {
  unsigned s = 0;
  for (std::size_t i = 0; i < n; ++i) s += p[i];
  return static_cast<std::uint8_t>(s);
}

Bytes Nak(std::uint8_t bits) { return WithSum({s9p_cmd1(S9P_GROUP_ANSWER, 1), S9P_NAK, bits}); }

const std::vector<Clip>& Clips() {
  static const std::vector<Clip> clips = {
      {1, "PRESHOW_LOOP", 25 * 90},
      {2, "TRAILER_A", 25 * 150},
      {3, "FEATURE_LEADER", 25 * 20},
  };
  return clips;
}

Service::Service(int fps) : fps_(fps > 0 ? fps : 25), since_(std::chrono::steady_clock::now()) {
  std::string text;
  for (const Clip& c : Clips()) {
    char line[96];
    std::snprintf(line, sizeof line, "%04d %s %u\n", c.number, c.name, c.frames);
    text += line;
  }
  diskinfo_.assign(text.begin(), text.end());
}

void Service::Note(const std::string& line) {
  log_.push_back(line);
  if (log_.size() > 64) log_.erase(log_.begin());
}

std::uint32_t Service::CurrentFrame() const {
  if (!playing_) return base_frame_;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                   since_).count();
  return base_frame_ + static_cast<std::uint32_t>(ms * fps_ / 1000);
}

void Service::CurrentTimecodeBcd(std::uint8_t out[4]) const {
  std::uint32_t f = CurrentFrame();
  std::uint32_t per_hour = static_cast<std::uint32_t>(fps_) * 3600u;
  unsigned h = (f / per_hour) % 24;
  f %= per_hour;
  unsigned m = f / (fps_ * 60u);
  f %= fps_ * 60u;
  out[0] = Bcd(f % fps_);
  out[1] = Bcd(f / fps_);
  out[2] = Bcd(m);
  out[3] = Bcd(h);
}

Bytes Service::Answer9pin(const Bytes& frame) {
  if (frame.size() < 3 || Sum8(frame.data(), frame.size() - 1) != frame.back()) return Nak(S9P_NAK_CHECKSUM);
  const std::uint8_t cmd1 = frame[0], cmd2 = frame[1];
  if (cmd1 == s9p_cmd1(S9P_GROUP_TRANSPORT, 0) && (cmd2 == S9P_STOP || cmd2 == S9P_PLAY || cmd2 == S9P_RECORD)) {
    base_frame_ = CurrentFrame();
    since_ = std::chrono::steady_clock::now();
    playing_ = cmd2 != S9P_STOP;
    Note(cmd2 == S9P_STOP ? "stop" : cmd2 == S9P_PLAY ? "play" : "record");
  }
  for (const Entry9pin& e : kTable9pin) {
    if (s9p_group_of(cmd1) == e.group && (e.cmd2 < 0 || e.cmd2 == cmd2)) return e.answer(*this, frame);
  }
  return Nak(S9P_NAK_UNDEFINED);
}

Bytes Service::AnswerLouth(const Bytes& frame) {
  // 02, byte count, CMD-1, CMD-2, data, checksum: the bytes from CMD-1 on sum to 0.
  if (frame.size() < 5 || frame[0] != 0x02 || frame[1] + 3u != frame.size() ||
      Sum8(frame.data() + 2, frame.size() - 2) != 0) {
    return {0x05, 0x04};
  }
  const std::uint8_t type = frame[2] >> 4;
  if (type == 1 || type == 2) return {0x04};
  if (type != 3) return {0x05, 0x01};
  Bytes data;
  if (frame[3] == 0x06) {
    std::uint8_t tc[4];
    CurrentTimecodeBcd(tc);
    data.assign(tc, tc + 4);
  }
  Bytes b{0x02, static_cast<std::uint8_t>(2 + data.size()), frame[2],
          static_cast<std::uint8_t>(frame[3] | 0x80)};
  b.insert(b.end(), data.begin(), data.end());
  b.push_back(static_cast<std::uint8_t>(-Sum8(b.data() + 2, b.size() - 2)));
  return b;
}

void Service::AnswerMgmt(std::uint16_t code, const Bytes& payload, std::uint16_t* answer_code,
                         Bytes* answer_payload) {
  answer_payload->clear();
  *answer_code = code;
  switch (code) {
    case 0:
      diskinfo_ = payload;
      Note("disk information written");
      break;
    case 1:
      *answer_payload = diskinfo_;
      break;
    case 2: {
      std::string text = Log();
      answer_payload->assign(text.begin(), text.end());
      break;
    }
    default:
      // A picture: 100 bytes of a pattern of its code.
      for (unsigned i = 0; i < 100; ++i) answer_payload->push_back(static_cast<std::uint8_t>(code + i));
      break;
  }
}

Bytes Service::FileEntry(std::uint32_t number) const {
  if (number >= Clips().size()) return {};
  const Clip& c = Clips()[number];
  char line[96];
  int n = std::snprintf(line, sizeof line, "%04d %s %u", c.number, c.name, c.frames);
  return Bytes(line, line + n);
}

Bytes Service::PictureGroup() const {
  Bytes b{0x00, 0x00, 0x01, 0xB8};  // a group-of-pictures start code
  for (unsigned i = 0; b.size() < 4096; ++i) b.push_back(static_cast<std::uint8_t>(i * 7));
  return b;
}

std::string Service::Log() const {
  std::string text;
  for (const std::string& l : log_) text += l + "\n";
  if (text.size() > 1490) text.erase(0, text.size() - 1490);
  return text;
}

}  // namespace playout
