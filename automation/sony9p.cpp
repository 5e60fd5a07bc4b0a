#include "sony9p.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cnxn.h"
#include "halyard/bigendian.h"
#include "mytime.h"
#include "select.h"

namespace {

struct NakReading {
  std::uint8_t bits;
  const char* text;
};
constexpr NakReading kNakTexts[] = {
    {S9P_NAK_UNDEFINED, "undefined"},     {S9P_NAK_NOT_READY, "drive not ready"},
    {S9P_NAK_CHECKSUM, "bad checksum"},   {S9P_NAK_PARITY, "Parity error"},
    {S9P_NAK_OVERRUN, "Overrun error"},   {S9P_NAK_FRAMING, "Framing error"},
    {S9P_NAK_TIMEOUT, "TimeOut"},
};

int Fail(s9p_packet* packet, std::int32_t result) {
  packet->result = result;
  return -1;
}

void ClearPacket(s9p_packet* packet) { std::memset(packet, 0, sizeof *packet); }

int ReadSerialBytes(serial_handle* sh, std::uint8_t* out, std::size_t want, std::size_t& have,
                    const MyTick& start, std::uint32_t ms) {
  while (have < want) {
    ssize_t n = serial_read(sh, out + have, want - have);
    if (n < 0) return -1;
    have += static_cast<std::size_t>(n);
    if (ElapsedTime2ms(&start) > ms) break;
    if (n == 0) msleep(1);
  }
  return 0;
}

}  // namespace

std::uint8_t s9p_calculate_checksum(const std::uint8_t* data, std::size_t length) {
  unsigned sum = 0;
  for (std::size_t i = 0; i < length; ++i) sum += data[i];
  return static_cast<std::uint8_t>(sum);
}

void s9p_set_frame(s9p_packet* packet, const std::uint8_t* bytes, std::size_t n) {
  std::memcpy(packet->frame, bytes, n);
  packet->frame[n] = s9p_calculate_checksum(bytes, n);
  packet->count = static_cast<std::uint8_t>(n + 1);
}

int s9p_misc(s9p_packet* packet, const std::uint8_t* bytes, int n) {
  ClearPacket(packet);
  // The count is taken whole: a count the frame cannot hold, or one that
  // disagrees with CMD-1's data count, is refused rather than cut short.
  if (n < 2 || static_cast<std::size_t>(n) > S9P_COMMAND_MAX || bytes == nullptr ||
      n - 2 != (bytes[0] & 0x0F)) {
    std::printf("s9p_misc: invalid arg\n");
    return Fail(packet, S9P_INVALID_ARGUMENT);
  }
  s9p_set_frame(packet, bytes, static_cast<std::size_t>(n));
  return 0;
}

bool s9p_is_ack(const s9p_packet* packet) {
  return packet->count == 3 && packet->frame[0] == 0x10 && packet->frame[1] == 0x01;
}

bool s9p_is_nak(const s9p_packet* packet) {
  return packet->count >= 2 && packet->frame[0] == 0x11 && packet->frame[1] == 0x12;
}

std::int32_t s9p_nak_result(std::uint8_t nak_bits) {
  std::int32_t r = S9P_COMMUNICATION_ERROR;
  if (nak_bits & S9P_NAK_UNDEFINED) r = S9P_NOT_IMPLEMENTED;
  if (nak_bits & S9P_NAK_CHECKSUM) r = S9P_CHECKSUM_ERROR;
  return r;
}

const char* s9p_nak_text(std::uint8_t nak_bits) {
  for (const NakReading& r : kNakTexts) {
    if (r.bits == nak_bits) return r.text;
  }
  return "unknown";
}

std::size_t s9p_build_dgram(const s9p_packet* packet, std::uint8_t* out) {
  std::memset(out, 0, S9P_DGRAM_HEADER);
  halyard::PutBE16(out, K4_DGRAM_S9P);
  halyard::PutBE16(out + 2, packet->count);
  std::memcpy(out + S9P_DGRAM_HEADER, packet->frame, packet->count);
  return S9P_DGRAM_HEADER + packet->count;
}

int s9p_parse_dgram(s9p_packet* packet, const std::uint8_t* data, std::size_t size) {
  if (size < S9P_DGRAM_HEADER + 3) return Fail(packet, S9P_PROTOCOL_ERROR);
  std::size_t count = data[3];
  // A count of 0 has no checksum to test; above 18 the record cannot hold it.
  if (count == 0 || count > S9P_FRAME_MAX || size < count + S9P_DGRAM_HEADER) {
    return Fail(packet, S9P_PROTOCOL_ERROR);
  }
  std::memcpy(packet->frame, data + S9P_DGRAM_HEADER, count);
  packet->count = static_cast<std::uint8_t>(count);
  return 0;
}

int cnxn_sony9p_command(cnxn_msg* msg, const s9p_packet* packet) {
  cnxn_build(msg, CNXN_SONY9P, packet->count, 0);
  std::size_t n = std::min<std::size_t>(packet->count, CNXN_INLINE_MAX);
  std::memcpy(msg->payload, packet->frame, n);
  msg->send_len = static_cast<std::uint8_t>(CNXN_HEADER + n);
  return 0;
}

int s9p_send_cmd_eth(k4handler_link* link, s9p_packet* packet, int ms) {
  std::uint8_t dgram[S9P_DGRAM_HEADER + S9P_FRAME_MAX];
  std::size_t len = s9p_build_dgram(packet, dgram);
  // Late answers to earlier commands must not be taken for this one's.
  while (selectin(link->sock, 0) > 0) {
    s9p_packet scratch;
    if (s9p_read_answer(link, &scratch, 0) != 0 && scratch.result == S9P_COMMUNICATION_ERROR) {
      break;
    }
  }
  int r = k4handler_link_send_dgram(link, dgram, len, ms);
  if (r == -1) return Fail(packet, S9P_SEND_TIMEOUT);
  if (r != 0) return Fail(packet, S9P_SYSTEM_ERROR);
  return 0;
}

int s9p_send_cmd(k4handler_link* link, s9p_packet* packet, int ms) {
  switch (link->kind) {
    case K4_LINK_DGRAM:
      return s9p_send_cmd_eth(link, packet, ms);
    case K4_LINK_SERIAL: {
      serial_handle* sh = link->serial;
      if (sh->write_timeout_ms != static_cast<std::uint32_t>(ms)) {
        serial_set_timeout(sh, sh->read_timeout_ms, static_cast<std::uint32_t>(ms));
      }
      serial_flush_input(sh);
      ssize_t n = serial_write(sh, packet->frame, packet->count);
      if (n < static_cast<ssize_t>(packet->count)) return Fail(packet, S9P_SEND_TIMEOUT);
      return 0;
    }
    case K4_LINK_STREAM: {
      cnxn_msg msg;
      cnxn_sony9p_command(&msg, packet);
      cnxn_flush_input(link);
      if (cnxn_send_cmd(link, &msg, ms) != 0) return Fail(packet, msg.result);
      return 0;
    }
    default:
      return Fail(packet, S9P_NOT_CONNECTED);
  }
}

int s9p_read_answer_serial(k4handler_link* link, s9p_packet* packet, int ms) {
  serial_handle* sh = link->serial;
  if (sh->read_timeout_ms != static_cast<std::uint32_t>(ms)) {
    serial_set_timeout(sh, static_cast<std::uint32_t>(ms), sh->write_timeout_ms);
  }
  ClearPacket(packet);
  MyTick start;
  GetMyTick(&start);
  const std::uint32_t limit = ms < 0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(ms);
  std::size_t have = 0;
  if (ReadSerialBytes(sh, packet->frame, 3, have, start, limit) != 0) {
    serial_diagnostic(sh);
    return Fail(packet, S9P_COMMUNICATION_ERROR);
  }
  if (have < 3) {
    serial_diagnostic(sh);
    return Fail(packet, S9P_RECEIVE_TIMEOUT);
  }
  // CMD-1's data count is four bits: the frame always fits the record.
  const std::size_t length = (packet->frame[0] & 0x0Fu) + 3;
  if (ReadSerialBytes(sh, packet->frame, length, have, start, limit) != 0) {
    serial_diagnostic(sh);
    return Fail(packet, S9P_COMMUNICATION_ERROR);
  }
  if (have < length) {
    serial_diagnostic(sh);
    return Fail(packet, S9P_RECEIVE_TIMEOUT);
  }
  packet->count = static_cast<std::uint8_t>(length);
  return 0;
}

int s9p_read_answer(k4handler_link* link, s9p_packet* packet, int ms) {
  switch (link->kind) {
    case K4_LINK_DGRAM: {
      ClearPacket(packet);
      std::uint8_t dgram[S9P_DGRAM_READ_MAX];
      long n = k4handler_link_recv_dgram(link, dgram, sizeof dgram, ms);
      if (n == -1) return Fail(packet, S9P_RECEIVE_TIMEOUT);
      if (n < 0) return Fail(packet, S9P_COMMUNICATION_ERROR);
      if (s9p_parse_dgram(packet, dgram, static_cast<std::size_t>(n)) != 0) return -1;
      break;
    }
    case K4_LINK_SERIAL:
      if (s9p_read_answer_serial(link, packet, ms) != 0) return -1;
      break;
    case K4_LINK_STREAM: {
      ClearPacket(packet);
      cnxn_msg msg;
      if (cnxn_rcv_cmd(link, &msg, ms) != 0) return Fail(packet, msg.result);
      std::uint32_t count = msg.arg1 & 0xFFu;
      if (msg.code != CNXN_SONY9P || count == 0 || count > S9P_FRAME_MAX) {
        return Fail(packet, S9P_COMMUNICATION_ERROR);
      }
      int r = cnxn_rcv_data(link, packet->frame, count, ms);
      if (r < 0) return Fail(packet, -r);
      if (static_cast<std::uint32_t>(r) < count) return Fail(packet, S9P_RECEIVE_TIMEOUT);
      packet->count = static_cast<std::uint8_t>(count);
      break;
    }
    default:
      return Fail(packet, S9P_NOT_CONNECTED);
  }
  if (s9p_calculate_checksum(packet->frame, packet->count - 1u) != packet->frame[packet->count - 1u]) {
    return Fail(packet, S9P_CHECKSUM_ERROR);
  }
  packet->result = S9P_NO_ERROR;
  return 0;
}
