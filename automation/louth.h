// The frame layer's Louth (VDCP) frames: the command/answer record, the
// builders, and sending and reading frames over the link.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr unsigned LOUTH_FRAME_MAX = 256;

struct louth_packet {
  std::int32_t result;  // the client's result codes (s9p_result)
  std::uint8_t frame[LOUTH_FRAME_MAX];
  std::uint8_t count;   // byte count + 3 for a frame, 1 for 04, 2 for 05 xx
};

// Frame layout: STX 02, byte count (CMD-1 to the last data byte), CMD-1
// (type in the high four bits, port in the low four), CMD-2, data, and a
// checksum that makes CMD-1 .. checksum add up to 0. Answers are 04 (ack),
// 05 xx (nak) or a frame.
constexpr std::uint8_t LOUTH_STX = 0x02;
constexpr std::uint8_t LOUTH_ACK = 0x04;
constexpr std::uint8_t LOUTH_NAK = 0x05;
constexpr unsigned LOUTH_BC_MAX = 252;  // the count is 8 bits: 252 + 3 frame bytes
constexpr unsigned LOUTH_ID_LEN = 8;

enum louth_type : std::uint8_t {
  LOUTH_TYPE_TRANSPORT = 1,
  LOUTH_TYPE_SETUP = 2,  // cueing, record set-up, port selection, erasing
  LOUTH_TYPE_SENSE = 3,  // sense requests and port opening
};

struct k4handler_link;

std::uint8_t louth_calculate_checksum(const std::uint8_t* bytes, int n);
// A frame from n bytes given from CMD-1 on (no port added); n above 252
// does not fit the frame: -1 with result 8.
int louth_misc(louth_packet* p, const std::uint8_t* bytes, int n);

int louth_stop(louth_packet* p, int port);
int louth_play(louth_packet* p, int port);
int louth_record(louth_packet* p, int port);
int louth_still(louth_packet* p, int port);
int louth_step_forward(louth_packet* p, int port);
int louth_resume(louth_packet* p, int port);
// One byte for -127..127, else four, most significant first.
int louth_jog(louth_packet* p, int port, std::int32_t distance);
// speed in hundredths of play speed (100 is play).
int louth_var(louth_packet* p, int port, std::int32_t speed);
int louth_EE_mode(louth_packet* p, int port, int mode);
// target: n >= 0 is sent as n, a negative n as -n with bit 7 set.
int louth_select_port(louth_packet* p, int port, int target);
int louth_record_init(louth_packet* p, int port, const char* id);
int louth_record_init_data(louth_packet* p, int port, const char* id, const char* tc1,
                           const char* tc2);
int louth_play_cue(louth_packet* p, int port, const char* id);
int louth_play_cue_data(louth_packet* p, int port, const char* id, const char* tc1,
                        const char* tc2);
int louth_eraseID(louth_packet* p, int port, const char* id);
int louth_eraseAll(louth_packet* p, int port);
int louth_open_port(louth_packet* p, int port, int target, int option);
int louth_sense_nextID(louth_packet* p, int port);
int louth_sense_status(louth_packet* p, int port);
int louth_sense_errors(louth_packet* p, int port);
int louth_sense_tc(louth_packet* p, int port);
int louth_sense_currentID(louth_packet* p, int port);
int louth_sense_firstID(louth_packet* p, int port);
int louth_sense_lengthID(louth_packet* p, int port, const char* id);

// The Louth datagram (kind 5): header and frame into out, which holds
// 10 + LOUTH_FRAME_MAX bytes; returns its length.
std::size_t louth_build_dgram(const louth_packet* p, std::uint8_t* out);
// An answer datagram into p: 0, or -1 with result 3 when it is short, its
// count exceeds what arrived, or a frame's byte count disagrees with it.
int louth_parse_dgram(louth_packet* p, const std::uint8_t* data, std::size_t size);
// Whether a frame's checksum cancels its sum (count at least 5).
bool louth_frame_sum_ok(const louth_packet* p);

int louth_send_cmd(k4handler_link* link, louth_packet* p, int ms);
int louth_read_answer(k4handler_link* link, louth_packet* p, int ms);
