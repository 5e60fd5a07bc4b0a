/*
 * Runs the Louth commands over the handle's link and decodes their answers. A builder fills a
 * packet, Exec sends it and reads the answer into the same packet, and the caller of Exec then
 * judges the frame: ExecAck wants an acknowledgement, while the sense operations check port, CMD-2
 * and byte count before copying data out. The byte count covers CMD-1, CMD-2 and the data, so the
 * lengths here are that count less two, or less three where the answer echoes the request byte.
 */
#include "k4handler_louth.h"

#include <cstring>

#include "k4handler_transport.h"
#include "tc.h"

namespace {

using Builder = int (*)(louth_packet*, int);

// One row of the transport table: a selector and the builder that takes just a port.
struct BasicEntry {
  unsigned selector;  // the 9-pin selector numbers where the commands match
  Builder build;
};
// Searched by value and not indexed, because the selectors have gaps: 5 to 7, for instance, have
// no command here.
constexpr BasicEntry kBasic[] = {
    {0, louth_stop},  {1, louth_play},     {2, louth_record},        {3, louth_still},
    {4, louth_resume}, {8, louth_eraseAll}, {17, louth_step_forward},
};

// These values are the selector numbers callers pass to k4handler_cmd_louth_sense_basic, so
// changing one changes the interface.
enum SenseSelector : int { kStatus = 0, kErrors = 1, kTimecode = 4, kCurrentId = 9 };

// Frame bytes of an answer: 0 STX, 1 byte count, 2 CMD-1, 3 CMD-2, data from 4.
constexpr int kBC = 1, kCmd1 = 2, kCmd2 = 3, kData = 4;

// Sends a built packet and reads its answer, keeping both in the handle.
int Exec(k4handler_handle h, louth_packet* p) {
  k4handler_louth_records& rec = h->records.louth;
  const int ms = static_cast<int>(h->timeout);
  if (louth_send_cmd(&h->link, p, ms) != 0) return k4handler_fail(h, p->result);
  // Must be kept before the read, which puts the answer into *p. Exec does not look at what kind
  // of frame arrived, so a refusal by the player also gives 0 and is for the caller to detect.
  rec.command = *p;
  if (louth_read_answer(&h->link, p, ms) != 0) return k4handler_fail(h, p->result);
  rec.answer = *p;
  return 0;
}

// For commands whose answer carries no data: a frame that starts with anything but LOUTH_ACK is a
// protocol error.
int ExecAck(k4handler_handle h, louth_packet* p) {
  if (Exec(h, p) != 0) return -1;
  return p->frame[0] == LOUTH_ACK ? 0 : k4handler_fail(h, S9P_PROTOCOL_ERROR);
}

// Params comes from the builder's signature and Args from the call, and each argument is cast to
// its parameter's type. Both packs expand together, so a call with the wrong number of arguments
// does not compile.
template <typename... Params, typename... Args>
int AckWith(k4handler_handle h, int (*build)(louth_packet*, Params...), Args... args) {
  louth_packet p;
  build(&p, static_cast<Params>(args)...);
  return ExecAck(h, &p);
}

// Puts the port in the low four bits: port 2 gives 0x32, and port 18 gives 0x32 as well, since the
// higher bits are masked off.
std::uint8_t SenseCmd1(int port) { return static_cast<std::uint8_t>(0x30 + (port & 0x0F)); }

// A sense answer frame on the request's port with the given CMD-2.
bool IsSenseFrame(const louth_packet& a, int port, std::uint8_t cmd2) {
  return a.frame[0] == LOUTH_STX && a.frame[kCmd1] == SenseCmd1(port) && a.frame[kCmd2] == cmd2;
}

// The ID list answers: every data byte and a terminating zero.
int IdList(k4handler_handle h, louth_packet* p, int port, std::uint8_t cmd2, char* out,
           std::size_t size) {
  if (Exec(h, p) != 0) return -1;
  if (!IsSenseFrame(*p, port, cmd2)) return k4handler_fail(h, S9P_PROTOCOL_ERROR);
  const unsigned bc = p->frame[kBC];
  // Fewer than three data bytes are taken as the end of the list, not as a malformed answer.
  if (bc < 5) return k4handler_fail(h, S9P_NOT_FOUND);
  // A byte count of 10 less the two command bytes leaves 8 ID bytes, so size must be at least 9 to
  // hold the zero. The check comes before the copy, so a refusal leaves out untouched.
  const std::size_t n = bc - 2;
  if (out == nullptr || n + 1 > size) return k4handler_fail(h, S9P_INVALID_ARGUMENT);
  std::memcpy(out, p->frame + kData, n);
  out[n] = '\0';
  return static_cast<int>(n);
}

}  // namespace

int k4handler_cmd_louth_basic(k4handler_handle h, unsigned selector, int port) {
  for (const BasicEntry& e : kBasic) {
    if (e.selector != selector) continue;
    louth_packet p;
    e.build(&p, port);
    return ExecAck(h, &p);
  }
  // Nothing was sent for an unknown selector, so the handle's result code stays as it was.
  return -1;
}

int k4handler_cmd_louth_select_port(k4handler_handle h, int port, int target) {
  return AckWith(h, louth_select_port, port, target);
}

int k4handler_cmd_louth_eraseID(k4handler_handle h, int port, const char* id) {
  return AckWith(h, louth_eraseID, port, id);
}

int k4handler_cmd_louth_cue_play(k4handler_handle h, int port, const char* id) {
  return AckWith(h, louth_play_cue, port, id);
}

int k4handler_cmd_louth_cue_play_data(k4handler_handle h, int port, const char* id,
                                      const char* tc1, const char* tc2) {
  return AckWith(h, louth_play_cue_data, port, id, tc1, tc2);
}

int k4handler_cmd_louth_record_init(k4handler_handle h, int port, const char* id) {
  return AckWith(h, louth_record_init, port, id);
}

int k4handler_cmd_louth_record_init_data(k4handler_handle h, int port, const char* id,
                                         const char* tc1, const char* tc2) {
  return AckWith(h, louth_record_init_data, port, id, tc1, tc2);
}

int k4handler_cmd_louth_var_play(k4handler_handle h, int port, std::int32_t speed) {
  return AckWith(h, louth_var, port, speed);
}

int k4handler_cmd_louth_jog(k4handler_handle h, int port, std::int32_t distance) {
  return AckWith(h, louth_jog, port, distance);
}

// Here the builder's result is checked, because the bytes come from the caller; its code goes into
// the handle and nothing is sent.
int k4handler_cmd_louth_misc(k4handler_handle h, const std::uint8_t* bytes, int n) {
  louth_packet p;
  if (louth_misc(&p, bytes, n) != 0) return k4handler_fail(h, p.result);
  return Exec(h, &p);
}

// Asks for a port and reads the verdict. The expected byte count of 3 is CMD-1, CMD-2 and one data
// byte, where 0x01 grants the port. A well-formed answer with another value is a refusal, reported
// apart from a malformed one.
int k4handler_cmd_louth_open_port(k4handler_handle h, int port, int target, int option) {
  louth_packet p;
  louth_open_port(&p, port, target, option);
  if (Exec(h, &p) != 0) return -1;
  // The answer's port is not compared with the request's.
  if (p.frame[0] != LOUTH_STX || p.frame[kBC] != 0x03 || (p.frame[kCmd1] & 0xF0) != 0x30 ||
      p.frame[kCmd2] != 0x81) {
    return k4handler_fail(h, S9P_PROTOCOL_ERROR);
  }
  return p.frame[kData] == 0x01 ? 0 : k4handler_fail(h, S9P_PERMISSION_DENIED);
}

// Works in two passes over the selector: the first picks the request and the CMD-2 its answer must
// carry, the second decodes the data once the frame has passed the checks. Status and error
// requests share CMD-2 0x85.
int k4handler_cmd_louth_sense_basic(k4handler_handle h, int selector, int port, void* out,
                                    std::size_t size) {
  louth_packet p;
  std::uint8_t cmd2;
  switch (selector) {
    case kStatus:
      louth_sense_status(&p, port);
      cmd2 = 0x85;
      break;
    case kErrors:
      louth_sense_errors(&p, port);
      cmd2 = 0x85;
      break;
    case kTimecode:
      louth_sense_tc(&p, port);
      cmd2 = 0x86;
      break;
    case kCurrentId:
      louth_sense_currentID(&p, port);
      cmd2 = 0x87;
      break;
    default:
      return -1;
  }
  if (Exec(h, &p) != 0) return -1;
  const unsigned bc = p.frame[kBC];
  // Status answers echo the request byte first, so they need a byte count
  // of 3; the timecode carries the echo and four BCD bytes.
  const bool shape = selector == kTimecode ? bc == 7 : bc >= 3;
  if (!IsSenseFrame(p, port, cmd2) || !shape) return k4handler_fail(h, S9P_PROTOCOL_ERROR);
  auto* dst = static_cast<std::uint8_t*>(out);
  const std::uint8_t* data = p.frame + kData + 1;  // after the echoed byte
  switch (selector) {
    case kTimecode:
      // The size is checked only after the exchange, so a buffer that is too small still costs a
      // command on the link.
      if (dst == nullptr || size < TC_STRSIZE) return k4handler_fail(h, S9P_INVALID_ARGUMENT);
      tc_bcd2tcstr(reinterpret_cast<char*>(dst), data, size);
      return static_cast<int>(TC_STRSIZE - 1);
    case kCurrentId: {
      // Three is taken off for CMD-1, CMD-2 and the echo: a count of 11 means an 8-byte ID and
      // needs size 9. With no ID the result is 0 and out is not written, not even a terminator, so
      // test the result before reading the text.
      const std::size_t n = bc - 3;
      if (n == 0) return 0;
      if (dst == nullptr || n + 1 > size) return k4handler_fail(h, S9P_INVALID_ARGUMENT);
      std::memcpy(dst, data, n);
      dst[n] = 0;
      return static_cast<int>(n);
    }
    default: {
      // Status bytes get no terminator, so they may fill the buffer exactly: a count of 7 gives 4
      // bytes and size 4 is enough. With no bytes to copy, a null out is accepted.
      const std::size_t n = bc - 3;
      if (n > 0 && (dst == nullptr || n > size)) return k4handler_fail(h, S9P_INVALID_ARGUMENT);
      if (n > 0) std::memcpy(dst, data, n);
      return static_cast<int>(n);
    }
  }
}

int k4handler_cmd_louth_sense_status(k4handler_handle h, int port, void* out, std::size_t size) {
  return k4handler_cmd_louth_sense_basic(h, kStatus, port, out, size);
}

int k4handler_cmd_louth_sense_errors(k4handler_handle h, int port, void* out, std::size_t size) {
  return k4handler_cmd_louth_sense_basic(h, kErrors, port, out, size);
}

int k4handler_cmd_louth_sense_firstID(k4handler_handle h, int port, char* out, std::size_t size) {
  louth_packet p;
  louth_sense_firstID(&p, port);
  return IdList(h, &p, port, 0x91, out, size);
}

// The request carries no ID, only the port, so the place in the list is kept by the player and not
// in the handle.
int k4handler_cmd_louth_sense_nextID(k4handler_handle h, int port, char* out, std::size_t size) {
  louth_packet p;
  louth_sense_nextID(&p, port);
  return IdList(h, &p, port, 0x82, out, size);
}

int k4handler_cmd_louth_sense_id_length(k4handler_handle h, int port, const char* id, char* out) {
  louth_packet p;
  louth_sense_lengthID(&p, port, id);
  if (Exec(h, &p) != 0) return -1;
  if (!IsSenseFrame(p, port, 0x94)) return k4handler_fail(h, S9P_PROTOCOL_ERROR);
  // A null out still runs the exchange and the frame check; just the decoding is skipped.
  if (out == nullptr) return 0;
  // Six is the two command bytes and four BCD bytes. Another count goes to tc_set_0 and still
  // returns 0, so the result alone does not tell whether a length was received.
  if (p.frame[kBC] == 6) {
    tc_bcd2tcstr(out, p.frame + kData);
  } else {
    tc_set_0(out);
  }
  return 0;
}

// Meaningful only while the last recorded exchange was a Louth one, as 9-pin records use the same
// storage.
const louth_packet* k4handler_last_louth_answer(k4handler_handle h) {
  return &h->records.louth.answer;
}
