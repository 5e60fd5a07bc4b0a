// Odetics extensions of the 9-pin protocol: ID (clip) handling, presets and
// previews with a timecode and an ID, ID lists and status, device ID, auto
// mode. The builders fill a 9-pin packet; the operations send the ID commands
// and decode their answers.
#pragma once

#include <cstdint>

#include "k4handler.h"
#include "sony9p.h"

constexpr unsigned ODETICS_ID_LEN = 8;

// id and tc may each be null (left out); with both, the BCD time comes first.
int odetics_inPreset(s9p_packet* p, const char* id, const char* tc);
int odetics_outPreset(s9p_packet* p, const char* tc);
int odetics_inPreview(s9p_packet* p, const char* id, const char* tc);
int odetics_outPreview(s9p_packet* p, const char* tc);
int odetics_recordCueUp(s9p_packet* p, const char* id, const char* tc);
int odetics_inreset(s9p_packet* p);
int odetics_outreset(s9p_packet* p);
int odetics_automode(s9p_packet* p, int on);
int odetics_autoskip(s9p_packet* p);
int odetics_preview_inreset(s9p_packet* p);
int odetics_preview_outreset(s9p_packet* p);
int odetics_eraseAllID(s9p_packet* p);
int odetics_eraseID(s9p_packet* p, const char* id);
int odetics_eraseSegment(s9p_packet* p, const char* tc1, const char* tc2);
int odetics_sense_firstID(s9p_packet* p);
int odetics_sense_nextID(s9p_packet* p);
int odetics_sense_id_status(s9p_packet* p, const char* id);
int odetics_sense_storage(s9p_packet* p);
// name: 8 bytes taken as they are (zero bytes included).
int odetics_set_deviceID(s9p_packet* p, const std::uint8_t* name);
int odetics_sense_deviceID(s9p_packet* p);
int odetics_sense_odetics(s9p_packet* p);
int odetics_sense_loadedID(s9p_packet* p);
int odetics_sense_lengthID(s9p_packet* p, const char* id);

// Operations: 0 on success, -1 with the handle's last result code set.
int k4handler_cmd_odetics_inPreset(k4handler_handle h, const char* id, const char* tc);
int k4handler_cmd_odetics_outPreset(k4handler_handle h, const char* tc);
int k4handler_cmd_odetics_inPreview(k4handler_handle h, const char* id, const char* tc);
int k4handler_cmd_odetics_outPreview(k4handler_handle h, const char* tc);
int k4handler_cmd_odetics_recordCueUp(k4handler_handle h, const char* id, const char* tc);
int k4handler_cmd_odetics_eraseID(k4handler_handle h, const char* id);
int k4handler_cmd_odetics_eraseSegment(k4handler_handle h, const char* tc1, const char* tc2);
int k4handler_cmd_odetics_set_deviceID(k4handler_handle h, const std::uint8_t* name);
// out: 9 bytes (the ID and a terminating zero). No ID left: result 11.
int k4handler_cmd_odetics_sense_firstID(k4handler_handle h, char* out);
int k4handler_cmd_odetics_sense_nextID(k4handler_handle h, char* out);
// status may be null.
int k4handler_cmd_odetics_sense_id_status(k4handler_handle h, const char* id, std::uint8_t* status);
// out: 12 bytes for the timecode text, or null.
int k4handler_cmd_odetics_sense_id_length(k4handler_handle h, const char* id, char* out);
