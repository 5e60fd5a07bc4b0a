// The frame layer's Sony 9-pin frames: the command/answer record, and sending
// and reading them over each transport of the link.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cnxn.h"
#include "link.h"
#include "results.h"
#include "s9p_codes.h"  // the codes and NAK bits

constexpr std::size_t S9P_FRAME_MAX = 18;
// CMD-1 carries at most 15 data bytes: 17 command bytes, 18 with the checksum.
constexpr std::size_t S9P_COMMAND_MAX = S9P_FRAME_MAX - 1;
constexpr std::size_t S9P_DGRAM_HEADER = 10;
constexpr std::size_t S9P_DGRAM_READ_MAX = 512;

struct s9p_packet {
  std::int32_t result;
  std::uint8_t frame[S9P_FRAME_MAX];
  std::uint8_t count;  // frame bytes held, checksum included
};

std::uint8_t s9p_calculate_checksum(const std::uint8_t* data, std::size_t length);
// Builds a frame from CMD-1, CMD-2 and data; the count n must match CMD-1.
int s9p_misc(s9p_packet* packet, const std::uint8_t* bytes, int n);
// Fills frame, checksum and count from bytes already known to be a frame.
void s9p_set_frame(s9p_packet* packet, const std::uint8_t* bytes, std::size_t n);

bool s9p_is_ack(const s9p_packet* packet);
bool s9p_is_nak(const s9p_packet* packet);
// The client's result for a NAK answer: 10 undefined, 1 checksum, else 2.
std::int32_t s9p_nak_result(std::uint8_t nak_bits);
// The reading of one NAK byte: "undefined", "drive not ready", ..., "unknown".
const char* s9p_nak_text(std::uint8_t nak_bits);

// The player link message that carries a frame ("s9p ", the frame inline).
int cnxn_sony9p_command(cnxn_msg* msg, const s9p_packet* packet);

int s9p_send_cmd(k4handler_link* link, s9p_packet* packet, int ms);
int s9p_send_cmd_eth(k4handler_link* link, s9p_packet* packet, int ms);
int s9p_read_answer(k4handler_link* link, s9p_packet* packet, int ms);
int s9p_read_answer_serial(k4handler_link* link, s9p_packet* packet, int ms);

// The 9-pin datagram of a frame (kind 1): header and frame into out, which
// holds S9P_DGRAM_HEADER + S9P_FRAME_MAX bytes; returns its length.
std::size_t s9p_build_dgram(const s9p_packet* packet, std::uint8_t* out);
// Reads an answer datagram into packet; 0, or -1 with result 3.
int s9p_parse_dgram(s9p_packet* packet, const std::uint8_t* data, std::size_t size);
