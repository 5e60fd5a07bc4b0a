// The player link, the link layer's stream transport: a framed protocol over
// TCP. Each message is a 12-byte big-endian header (four-character code, two
// 32-bit arguments), optionally followed by bytes. The 9-pin message that
// carries a frame is built by the frame layer (cnxn_sony9p_command, sony9p.h);
// the requests on a handle are the management layer's (management.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "link.h"

constexpr std::uint32_t cnxn_code(const char (&s)[5]) {
  return (std::uint32_t{static_cast<std::uint8_t>(s[0])} << 24) |
         (std::uint32_t{static_cast<std::uint8_t>(s[1])} << 16) |
         (std::uint32_t{static_cast<std::uint8_t>(s[2])} << 8) |
         std::uint32_t{static_cast<std::uint8_t>(s[3])};
}

enum cnxn_codes : std::uint32_t {
  CNXN_VERSION = cnxn_code("ver "),
  CNXN_SONY9P = cnxn_code("s9p "),
  CNXN_GETFINFO = cnxn_code("gfif"),
  CNXN_FILE_ENTRY = cnxn_code("uuuu"),
  CNXN_GETDATA = cnxn_code("data"),
  CNXN_OLD_GETGOP = cnxn_code("ggop"),
  CNXN_GETGOP = cnxn_code("cggp"),
  CNXN_PUTGOP = cnxn_code("pgop"),
  CNXN_PUTGOP_DENIED = cnxn_code("pgna"),
  CNXN_PUTGOP_ACCEPTED = cnxn_code("pgac"),
  CNXN_ALIVE = cnxn_code("aliv"),
};

constexpr std::size_t CNXN_HEADER = 12;
constexpr std::size_t CNXN_INLINE_MAX = 20;
constexpr int CNXN_BULK_TIMEOUT_MS = 5000;

struct cnxn_msg {
  std::uint32_t code;
  std::uint32_t arg1;
  std::uint32_t arg2;
  std::uint8_t payload[CNXN_INLINE_MAX];  // sent right behind the header
  std::uint8_t send_len;                  // 12 + inline payload bytes
  const void* data;                       // bytes sent after the header
  std::uint32_t data_len;
  std::int32_t result;
};

// Clears the message and sets the code and arguments, a send length of 12
// and no data: what every builder starts from.
void cnxn_build(cnxn_msg* msg, std::uint32_t code, std::uint32_t arg1, std::uint32_t arg2);
int cnxn_version_command(cnxn_msg* msg);
int cnxn_getfinfo_command(cnxn_msg* msg, std::uint32_t capacity);
int cnxn_file_entry_command(cnxn_msg* msg, std::uint32_t number);
int cnxn_getdata_command(cnxn_msg* msg);
int cnxn_old_getgop_command(cnxn_msg* msg);
int cnxn_getgop_command(cnxn_msg* msg);
int cnxn_putgop_command(cnxn_msg* msg, std::uint32_t argument, std::uint32_t length);
int cnxn_alive_command(cnxn_msg* msg);

// The wire form of a message's header and inline payload; returns send_len.
std::size_t cnxn_encode(const cnxn_msg* msg, std::uint8_t* out);

// The failure's result code (s9p_result) is left in the message by the
// header transfers (which return -1) and returned negated by the data ones.
int cnxn_send_cmd(k4handler_link* link, cnxn_msg* msg, int ms);
int cnxn_rcv_cmd(k4handler_link* link, cnxn_msg* msg, int ms);
// The bytes received (size), or -7, -2, -5.
int cnxn_rcv_data(k4handler_link* link, void* buffer, std::uint32_t size, int ms);
// 0, or -7, -6, -4.
int cnxn_send_data(k4handler_link* link, const void* data, std::uint32_t length, int ms);
// Drops what is waiting: the last wait or receive result, 0 when unconnected.
int cnxn_flush_input(k4handler_link* link);
