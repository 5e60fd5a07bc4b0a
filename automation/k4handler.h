// The command layer's controller handle: one link (link.h), the time-out,
// the last result code and the records of the last command sent; and the
// exchanges every command and management operation is made of: a frame sent
// and its answer read over the handle's link, the failure's result code left
// in the handle.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cnxn.h"
#include "link.h"
#include "louth.h"
#include "mgmt.h"
#include "sony9p.h"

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

// A management request and its answer: the answer's size in bytes, or -1
// (no result code is set).
int k4handler_exec_mgmt(k4handler_handle handle, mgmt_packet* packet);

// Player link messages with the handle's time-out: 0, or -1 with the
// handle's last result code set. A request first drops stale input.
int k4handler_send_msg(k4handler_handle handle, cnxn_msg* msg);
int k4handler_receive_msg(k4handler_handle handle, cnxn_msg* msg);
// Bulk data of a request, within CNXN_BULK_TIMEOUT_MS.
int k4handler_receive_bulk(k4handler_handle handle, void* buffer, std::uint32_t size);
int k4handler_send_bulk(k4handler_handle handle, const void* data, std::uint32_t length);
