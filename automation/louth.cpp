/*
 * Builds Louth frames and exchanges them over a datagram or serial link. The builders gather
 * CMD-1, CMD-2 and data in a small array, and Frame wraps it with the start byte, byte count and
 * checksum. louth_send_cmd first discards old input and then sends, so louth_read_answer must
 * follow it and not precede it. The answer is checked for structure and then for its checksum.
 * Failures return -1 with the reason in the packet's result.
 */
#include "louth.h"

#include <cstring>

#include "halyard/bigendian.h"
#include "link.h"
#include "mytime.h"
#include "s9p_commands.h"
#include "select.h"
#include "sony9p.h"
#include "tc.h"

namespace {

constexpr std::size_t kDgramHeader = S9P_DGRAM_HEADER;
constexpr std::size_t kDgramReadMax = S9P_DGRAM_READ_MAX;
// Stale answers drained before a send; a peer that never stops sending
// must not hold the client here for ever.
constexpr int kStaleMax = 1024;

int Fail(louth_packet* p, std::int32_t result) {
  p->result = result;
  return -1;
}

void Clear(louth_packet* p) { std::memset(p, 0, sizeof *p); }

// The type fills the high four bits and the port the low four, so a type of 2 with port 3 gives
// 0x23. Only the low bits of the port survive: 18 is sent as 2.
std::uint8_t Cmd1(louth_type type, int port) {
  return static_cast<std::uint8_t>((type << 4) | (port & 0x0F));
}

// STX, byte count, the n bytes from CMD-1 on, checksum.
void Frame(louth_packet* p, const std::uint8_t* bytes, std::size_t n) {
  // Clearing comes first, so bytes must not point into p's own frame or it would be wiped before
  // the copy. Two bytes make a 5-byte frame: start, count 2, the two bytes, and the checksum at
  // index 4. n must not exceed LOUTH_BC_MAX, or n + 3 would no longer fit the one-byte count.
  Clear(p);
  p->frame[0] = LOUTH_STX;
  p->frame[1] = static_cast<std::uint8_t>(n);
  std::memcpy(p->frame + 2, bytes, n);
  p->frame[2 + n] = louth_calculate_checksum(bytes, static_cast<int>(n));
  p->count = static_cast<std::uint8_t>(n + 3);
}

int Fixed(louth_packet* p, louth_type type, int port, std::uint8_t cmd2) {
  const std::uint8_t b[2] = {Cmd1(type, port), cmd2};
  Frame(p, b, sizeof b);
  return 0;
}

int Fixed3(louth_packet* p, louth_type type, int port, std::uint8_t cmd2, std::uint8_t data) {
  const std::uint8_t b[3] = {Cmd1(type, port), cmd2, data};
  Frame(p, b, sizeof b);
  return 0;
}

std::uint8_t TargetPort(int target) {
  // A negative target is sent as its magnitude with the top bit set: -3 becomes 0x83, while 3
  // stays 0x03.
  return target >= 0 ? static_cast<std::uint8_t>(target)
                     : static_cast<std::uint8_t>(0x80 | (-static_cast<long>(target) & 0x7F));
}

int WithId(louth_packet* p, int port, std::uint8_t cmd2, const char* id) {
  // The array size is fixed, so the byte count does not depend on the length of the id.
  std::uint8_t b[2 + LOUTH_ID_LEN] = {Cmd1(LOUTH_TYPE_SETUP, port), cmd2};
  s9p_put_name8(b + 2, id, ' ');
  Frame(p, b, sizeof b);
  return 0;
}

int WithIdTimes(louth_packet* p, int port, std::uint8_t cmd2, const char* id, const char* tc1,
                const char* tc2) {
  std::uint8_t b[2 + LOUTH_ID_LEN + 8] = {Cmd1(LOUTH_TYPE_SETUP, port), cmd2};
  s9p_put_name8(b + 2, id, ' ');
  // The two times take four bytes each, directly after the id; the second starts at 6 +
  // LOUTH_ID_LEN.
  tc_tcstr2bcd(b + 2 + LOUTH_ID_LEN, tc1);
  tc_tcstr2bcd(b + 6 + LOUTH_ID_LEN, tc2);
  Frame(p, b, sizeof b);
  return 0;
}

bool Elapsed(const MyTick& start, int ms) {
  // Exactly ms does not yet count as elapsed, and a negative ms never elapses.
  return ms >= 0 && ElapsedTime2ms(&start) > static_cast<std::uint32_t>(ms);
}

int ReadAnswerSerial(k4handler_link* link, louth_packet* p, int ms) {
  serial_handle* sh = link->serial;
  // The handle is touched only when the value changes, and the write time-out is passed back
  // unchanged because both are set in one call.
  if (sh->read_timeout_ms != static_cast<std::uint32_t>(ms)) {
    serial_set_timeout(sh, static_cast<std::uint32_t>(ms), sh->write_timeout_ms);
  }
  Clear(p);
  MyTick start;
  GetMyTick(&start);
  // The first byte decides how long the answer is: one byte for ACK, two for NAK, and a length
  // taken from the byte count for a frame.
  if (serial_read(sh, p->frame, 1) != 1) return Fail(p, S9P_RECEIVE_TIMEOUT);
  std::size_t have = 1, length;
  switch (p->frame[0]) {
    case LOUTH_ACK:
      length = 1;
      break;
    case LOUTH_NAK:
      length = 2;
      break;
    case LOUTH_STX: {
      // The read may deliver one byte instead of two. That is enough, since the byte count arrives
      // first, and the loop below fetches whatever is still missing.
      ssize_t n = serial_read(sh, p->frame + 1, 2);
      if (n <= 0) return Fail(p, S9P_RECEIVE_TIMEOUT);
      have += static_cast<std::size_t>(n);
      // A byte count of 253 or more would not fit the record's count, and
      // one below 2 has no room for CMD-1 and CMD-2.
      if (p->frame[1] > LOUTH_BC_MAX || p->frame[1] < 2) return Fail(p, S9P_PROTOCOL_ERROR);
      // The three extra bytes are the start byte, the byte count itself and the checksum, so a
      // byte count of 2 means 5 bytes in all.
      length = p->frame[1] + 3u;
      break;
    }
    default:
      return Fail(p, S9P_PROTOCOL_ERROR);
  }
  while (have < length) {
    // Each single-byte read has its own time-out, so without this check a slow line could stretch
    // the answer to many times ms.
    if (Elapsed(start, ms)) return Fail(p, S9P_RECEIVE_TIMEOUT);
    if (serial_read(sh, p->frame + have, 1) != 1) return Fail(p, S9P_RECEIVE_TIMEOUT);
    ++have;
  }
  p->count = static_cast<std::uint8_t>(length);
  return 0;
}

}  // namespace

std::uint8_t louth_calculate_checksum(const std::uint8_t* bytes, int n) {
  unsigned sum = 0;
  for (int i = 0; i < n; ++i) sum += bytes[i];
  // The checksum brings the sum of the covered bytes to zero modulo 256: 0x20 and 0x05 sum to 0x25
  // and give 0xDB. A sum of 0 gives 0x100, which the cast turns into 0.
  return static_cast<std::uint8_t>(0x100u - (sum & 0xFFu));
}

int louth_misc(louth_packet* p, const std::uint8_t* bytes, int n) {
  // Checked here because the caller chooses n, whereas the other builders use small fixed arrays.
  // On refusal the packet is cleared, so no earlier frame can be sent by mistake.
  if (n < 0 || n > static_cast<int>(LOUTH_BC_MAX) || (n > 0 && bytes == nullptr)) {
    Clear(p);
    return Fail(p, S9P_INVALID_ARGUMENT);
  }
  Frame(p, bytes, static_cast<std::size_t>(n));
  return 0;
}

int louth_stop(louth_packet* p, int port) { return Fixed(p, LOUTH_TYPE_TRANSPORT, port, 0x00); }
int louth_play(louth_packet* p, int port) { return Fixed(p, LOUTH_TYPE_TRANSPORT, port, 0x01); }
int louth_record(louth_packet* p, int port) { return Fixed(p, LOUTH_TYPE_TRANSPORT, port, 0x02); }
int louth_still(louth_packet* p, int port) { return Fixed(p, LOUTH_TYPE_TRANSPORT, port, 0x04); }
int louth_step_forward(louth_packet* p, int port) { return Fixed(p, LOUTH_TYPE_TRANSPORT, port, 0x05); }
int louth_resume(louth_packet* p, int port) { return Fixed(p, LOUTH_TYPE_TRANSPORT, port, 0x06); }

int louth_jog(louth_packet* p, int port, std::int32_t distance) {
  std::uint8_t b[6] = {Cmd1(LOUTH_TYPE_TRANSPORT, port), 0x07};
  std::size_t n = 2;
  // Short distances take one signed byte, others four bytes in big-endian order: -5 is sent as FB
  // and 300 as 00 00 01 2C. The byte count, 3 or 6, tells the two forms apart. -128 takes the long
  // form.
  if (distance >= -127 && distance <= 127) {
    b[n++] = static_cast<std::uint8_t>(distance);
  } else {
    halyard::PutBE32(b + n, static_cast<std::uint32_t>(distance));
    n += 4;
  }
  Frame(p, b, n);
  return 0;
}

int louth_var(louth_packet* p, int port, std::int32_t speed) {
  // Whole times play speed as a signed byte, then the rest in 1/256ths
  // (hundredths times 5/2), then 0. 64-bit so no speed overflows.
  const std::int64_t s = speed;
  // Speed 150 gives q = 1 and a rest of 50, so 50 * 5 / 2 = 125 and the data is 01 7D 00. Division
  // truncates toward zero, so -150 gives q = -1 and -125, sent as FF 83 00; both parts carry the
  // sign.
  const auto q = static_cast<std::int8_t>(static_cast<std::uint8_t>((s / 100) & 0xFF));
  const auto frac = static_cast<std::uint8_t>((((s - 100 * std::int64_t{q}) * 5) / 2) & 0xFF);
  const std::uint8_t b[5] = {Cmd1(LOUTH_TYPE_TRANSPORT, port), 0x08, static_cast<std::uint8_t>(q),
                             frac, 0x00};
  Frame(p, b, sizeof b);
  return 0;
}

int louth_EE_mode(louth_packet* p, int port, int mode) {
  return Fixed3(p, LOUTH_TYPE_TRANSPORT, port, 0x0A, static_cast<std::uint8_t>(mode & 0xFF));
}
int louth_select_port(louth_packet* p, int port, int target) {
  return Fixed3(p, LOUTH_TYPE_SETUP, port, 0x22, TargetPort(target));
}
int louth_record_init(louth_packet* p, int port, const char* id) { return WithId(p, port, 0x23, id); }
int louth_record_init_data(louth_packet* p, int port, const char* id, const char* tc1,
                           const char* tc2) {
  // Shares CMD-2 0x23 with the form without times, so only the byte count, larger by 8,
  // distinguishes them. The two play cue forms use separate codes, 0x24 and 0x25.
  return WithIdTimes(p, port, 0x23, id, tc1, tc2);
}
int louth_play_cue(louth_packet* p, int port, const char* id) { return WithId(p, port, 0x24, id); }
int louth_play_cue_data(louth_packet* p, int port, const char* id, const char* tc1,
                        const char* tc2) {
  return WithIdTimes(p, port, 0x25, id, tc1, tc2);
}
int louth_eraseID(louth_packet* p, int port, const char* id) { return WithId(p, port, 0x26, id); }
int louth_eraseAll(louth_packet* p, int port) { return Fixed(p, LOUTH_TYPE_SETUP, port, 0x29); }

int louth_open_port(louth_packet* p, int port, int target, int option) {
  const std::uint8_t b[4] = {Cmd1(LOUTH_TYPE_SENSE, port), 0x01, TargetPort(target),
                             static_cast<std::uint8_t>(option & 0xFF)};
  Frame(p, b, sizeof b);
  return 0;
}

int louth_sense_nextID(louth_packet* p, int port) { return Fixed(p, LOUTH_TYPE_SENSE, port, 0x02); }
int louth_sense_status(louth_packet* p, int port) {
  // The status and error requests have the same CMD-2; the data byte is what separates them.
  return Fixed3(p, LOUTH_TYPE_SENSE, port, 0x05, 0x43);
}
int louth_sense_errors(louth_packet* p, int port) {
  return Fixed3(p, LOUTH_TYPE_SENSE, port, 0x05, 0x24);
}
int louth_sense_tc(louth_packet* p, int port) { return Fixed3(p, LOUTH_TYPE_SENSE, port, 0x06, 0x01); }
int louth_sense_currentID(louth_packet* p, int port) { return Fixed(p, LOUTH_TYPE_SENSE, port, 0x07); }
int louth_sense_firstID(louth_packet* p, int port) { return Fixed(p, LOUTH_TYPE_SENSE, port, 0x11); }
int louth_sense_lengthID(louth_packet* p, int port, const char* id) {
  // Assembled by hand because WithId always writes the setup type, and this is a sense command.
  std::uint8_t b[2 + LOUTH_ID_LEN] = {Cmd1(LOUTH_TYPE_SENSE, port), 0x14};
  s9p_put_name8(b + 2, id, ' ');
  Frame(p, b, sizeof b);
  return 0;
}

std::size_t louth_build_dgram(const louth_packet* p, std::uint8_t* out) {
  // Zeroing the header gives the fields not set below a defined value. out must have room for the
  // header plus p->count bytes.
  std::memset(out, 0, kDgramHeader);
  halyard::PutBE16(out, K4_DGRAM_LOUTH);
  halyard::PutBE16(out + 2, p->count);
  std::memcpy(out + kDgramHeader, p->frame, p->count);
  return kDgramHeader + p->count;
}

int louth_parse_dgram(louth_packet* p, const std::uint8_t* data, std::size_t size) {
  // Guarantees that data[3] and the first frame byte exist before either is read.
  if (size < kDgramHeader + 1) return Fail(p, S9P_PROTOCOL_ERROR);
  // This is the low byte of the 16-bit count that louth_build_dgram writes at offset 2; a frame
  // never exceeds 255 bytes. Bytes beyond the count are ignored.
  const std::size_t count = data[3];
  if (count == 0 || size < count + kDgramHeader) return Fail(p, S9P_PROTOCOL_ERROR);
  const std::uint8_t* a = data + kDgramHeader;
  // A frame must hold CMD-1, CMD-2 and its checksum, and its byte count
  // must be the one the datagram carries.
  if (a[0] == LOUTH_STX && (count < 5 || a[1] + 3u != count)) return Fail(p, S9P_PROTOCOL_ERROR);
  std::memcpy(p->frame, a, count);
  p->count = static_cast<std::uint8_t>(count);
  return 0;
}

bool louth_frame_sum_ok(const louth_packet* p) {
  // Shorter frames would make the index and length below meaningless. At the minimum of 5, the sum
  // covers frame[2] and frame[3] and is compared with frame[4].
  if (p->count < 5) return false;
  return louth_calculate_checksum(p->frame + 2, p->count - 3) == p->frame[p->count - 1];
}

int louth_send_cmd(k4handler_link* link, louth_packet* p, int ms) {
  switch (link->kind) {
    case K4_LINK_DGRAM: {
      std::uint8_t dgram[kDgramHeader + LOUTH_FRAME_MAX];
      const std::size_t len = louth_build_dgram(p, dgram);
      // Every late answer waiting now belongs to an earlier command.
      for (int i = 0; i < kStaleMax && selectin(link->sock, 0) > 0; ++i) {
        // A separate packet takes the old answers, because p still belongs to the caller's
        // command. Their errors are ignored; reading them is enough to remove them.
        louth_packet scratch;
        louth_read_answer(link, &scratch, 0);
      }
      const int r = k4handler_link_send_dgram(link, dgram, len, ms);
      // Only a failed wait is reported as a time-out; a failed send gives the other code.
      if (r == -1) return Fail(p, S9P_SEND_TIMEOUT);
      if (r != 0) return Fail(p, S9P_INVALID_ARGUMENT);
      return 0;
    }
    case K4_LINK_SERIAL: {
      serial_handle* sh = link->serial;
      if (sh->write_timeout_ms != static_cast<std::uint32_t>(ms)) {
        serial_set_timeout(sh, sh->read_timeout_ms, static_cast<std::uint32_t>(ms));
      }
      // The serial counterpart of the drain above. It must run before the write, or it could throw
      // away the answer to this very command.
      serial_flush_input(sh);
      // The cast keeps the comparison signed, so a negative return counts as a short write instead
      // of a huge number.
      if (serial_write(sh, p->frame, p->count) < static_cast<ssize_t>(p->count)) {
        return Fail(p, S9P_SEND_TIMEOUT);
      }
      return 0;
    }
    // A stream link ends up here too: Louth frames travel only over datagram and serial links.
    default:
      return Fail(p, S9P_NOT_CONNECTED);
  }
}

int louth_read_answer(k4handler_link* link, louth_packet* p, int ms) {
  switch (link->kind) {
    case K4_LINK_DGRAM: {
      Clear(p);
      std::uint8_t dgram[kDgramReadMax];
      const long n = k4handler_link_recv_dgram(link, dgram, sizeof dgram, ms);
      // Both failures of the receive, nothing in time and a socket error, become the same result.
      if (n < 0) return Fail(p, S9P_RECEIVE_TIMEOUT);
      if (louth_parse_dgram(p, dgram, static_cast<std::size_t>(n)) != 0) return -1;
      break;
    }
    case K4_LINK_SERIAL:
      if (ReadAnswerSerial(link, p, ms) != 0) return -1;
      break;
    default:
      return Fail(p, S9P_NOT_CONNECTED);
  }
  // ACK and NAK answers carry no checksum, so only frames are tested. After a mismatch the
  // received bytes stay in p along with the error.
  if (p->frame[0] == LOUTH_STX && !louth_frame_sum_ok(p)) return Fail(p, S9P_CHECKSUM_ERROR);
  p->result = S9P_NO_ERROR;
  return 0;
}
