// The controller handle: one transport at a time (datagrams, a serial line or
// the TCP player link), the time-out, the last result code and the records
// of the last command sent.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>

#include "louth.h"
#include "myserial.h"
#include "sony9p.h"

enum k4handler_link_kind : std::int32_t {
  K4_LINK_NONE = 0,
  K4_LINK_DGRAM = 1,
  K4_LINK_SERIAL = 2,
  K4_LINK_STREAM = 3,
};

struct k4handler_link {
  std::int32_t kind;
  std::int32_t sock;          // -1 while no socket is open
  struct sockaddr_in peer;    // the configured service address
  std::uint32_t peer_len;     // 16
  serial_handle* serial;      // only for K4_LINK_SERIAL
};

struct k4handler_s9p_records {
  s9p_packet command;
  s9p_packet answer;
  std::uint32_t send_ms;
  std::uint32_t answer_ms;
};

struct k4handler_louth_records {
  louth_packet command;
  louth_packet answer;
};

constexpr std::uint32_t K4_DEFAULT_TIMEOUT_MS = 60;

struct k4handler_rec {
  std::int32_t last_err;
  k4handler_link link;
  std::uint32_t timeout;       // ms, for every send and answer wait
  std::int32_t gop_protocol;   // > 0: current picture-group transfer
  union {
    k4handler_s9p_records s9p;
    k4handler_louth_records louth;
  } records;
};
using k4handler_handle = k4handler_rec*;

k4handler_handle k4handler_create();
void k4handler_delete(k4handler_handle handle);
std::uint32_t k4handler_set_timeout(k4handler_handle handle, std::uint32_t ms);
std::uint32_t k4handler_get_timeout(k4handler_handle handle);
std::int32_t k4handler_get_last_err(k4handler_handle handle);
void k4handler_disconnect(k4handler_handle handle);
int k4handler_connect_eth(k4handler_handle handle, const char* address, const char* port);
int k4handler_connect_tcp(k4handler_handle handle, const char* address, const char* port);
int k4handler_connect_serial(k4handler_handle handle, const char* path);

// Parses a dotted IPv4 address and a decimal port into out (network order).
// Each number keeps its low 8 (address) or 16 (port) bits; anything that is
// not four dotted decimal numbers, or a port that is not decimal, fails.
bool k4handler_parse_peer(const char* address, const char* port, struct sockaddr_in* out);

// The records of the last 9-pin command and its answer.
const s9p_packet* k4handler_last_command(k4handler_handle handle);
const s9p_packet* k4handler_last_answer(k4handler_handle handle);

// Sends a built 9-pin command and reads its answer: the steps every 9-pin
// command operation shares after its builder. 0 for an answer that is not a
// NAK (left in packet), else -1 with the handle's last result code set.
// failed_at, when given, tells where a failure happened.
enum k4handler_stage : int { K4_STAGE_DONE = 0, K4_STAGE_SEND = 1, K4_STAGE_ANSWER = 2, K4_STAGE_NAK = 3 };
int k4handler_exec_s9p(k4handler_handle handle, s9p_packet* packet, int* failed_at = nullptr);
// Any 9-pin command given as bytes.
int k4handler_cmd_misc(k4handler_handle handle, const std::uint8_t* bytes, int n);
// The same for sense commands: the answer frame is copied to out (which
// holds S9P_FRAME_MAX bytes); returns its count, or -1.
int k4handler_cmd_sense_misc(k4handler_handle handle, const std::uint8_t* bytes, int n,
                             std::uint8_t* out);

// Datagram link helpers shared by the 9-pin, management and Louth layers.
// Sends one datagram to the peer after the writability wait (one 5 ms retry;
// a second time-out sends anyway): 0, -1 when the wait fails, -2 when the
// send fails.
int k4handler_link_send_dgram(k4handler_link* link, const void* data, std::size_t length, int ms);
// Waits at most ms for a datagram from the configured peer; datagrams from
// any other address are read and dropped. Returns the bytes received, -1 when
// nothing from the peer arrived in time, -2 when the receive fails.
long k4handler_link_recv_dgram(k4handler_link* link, void* buffer, std::size_t size, int ms);
