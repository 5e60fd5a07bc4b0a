// The Odetics operations of the command layer: the ID commands sent and
// their answers decoded.
#pragma once

#include <cstdint>

#include "k4handler.h"
#include "odetics.h"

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
