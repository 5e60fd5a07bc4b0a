// The Louth operations of the command layer: transport, jog and variable
// play, port opening and selection, cueing and record set-up by ID, erasing,
// and the sense requests. Results: 0 (or a count) on success, -1 with the
// handle's last result code set; an unknown selector gives -1 and leaves it.
//
// The sense operations write into the caller's buffer of `size` bytes; an
// answer whose output does not fit is refused with result 8 and nothing is
// written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "k4handler.h"
#include "louth.h"

// 0 stop, 1 play, 2 record, 3 still, 4 resume, 8 erase all, 17 step forward.
int k4handler_cmd_louth_basic(k4handler_handle h, unsigned selector, int port);
int k4handler_cmd_louth_select_port(k4handler_handle h, int port, int target);
int k4handler_cmd_louth_eraseID(k4handler_handle h, int port, const char* id);
int k4handler_cmd_louth_cue_play(k4handler_handle h, int port, const char* id);
int k4handler_cmd_louth_cue_play_data(k4handler_handle h, int port, const char* id,
                                      const char* tc1, const char* tc2);
int k4handler_cmd_louth_record_init(k4handler_handle h, int port, const char* id);
int k4handler_cmd_louth_record_init_data(k4handler_handle h, int port, const char* id,
                                         const char* tc1, const char* tc2);
int k4handler_cmd_louth_var_play(k4handler_handle h, int port, std::int32_t speed);
int k4handler_cmd_louth_jog(k4handler_handle h, int port, std::int32_t distance);

// Any answer counts as success.
int k4handler_cmd_louth_misc(k4handler_handle h, const std::uint8_t* bytes, int n);
// 0 when the port is granted; refused: result 9.
int k4handler_cmd_louth_open_port(k4handler_handle h, int port, int target, int option);
// Selectors 0 status, 1 error status (status bytes, no terminator), 4
// timecode (the text, returns 11), 9 current ID (terminated text).
int k4handler_cmd_louth_sense_basic(k4handler_handle h, int selector, int port, void* out,
                                    std::size_t size);
int k4handler_cmd_louth_sense_status(k4handler_handle h, int port, void* out, std::size_t size);
int k4handler_cmd_louth_sense_errors(k4handler_handle h, int port, void* out, std::size_t size);
// The ID list: the ID's bytes and a terminating zero; no ID left: result 11.
int k4handler_cmd_louth_sense_firstID(k4handler_handle h, int port, char* out, std::size_t size);
int k4handler_cmd_louth_sense_nextID(k4handler_handle h, int port, char* out, std::size_t size);
// out: 12 bytes for the timecode text, or null.
int k4handler_cmd_louth_sense_id_length(k4handler_handle h, int port, const char* id, char* out);

// The record of the last Louth answer.
const louth_packet* k4handler_last_louth_answer(k4handler_handle h);
