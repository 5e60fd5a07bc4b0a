// The player's own operations of the command layer: capture, video and audio
// information and caption mode, sent and their answers checked.
#pragma once

#include <cstdint>

#include "halyard_commands.h"
#include "k4handler.h"

// out: 10 bytes; returns 10.
int k4handler_cmd_halyard_sense_capture(k4handler_handle h, std::uint8_t* out);
// out: 15 bytes; returns the data bytes copied, the selector byte included.
int k4handler_cmd_halyard_sense_current_vinfo(k4handler_handle h, std::uint8_t* out);
int k4handler_cmd_halyard_sense_current_ainfo(k4handler_handle h, std::uint8_t* out);
int k4handler_cmd_halyard_sense_startup_vinfo(k4handler_handle h, std::uint8_t* out);
int k4handler_cmd_halyard_sense_startup_ainfo(k4handler_handle h, std::uint8_t* out);
// out: 14 bytes; returns the data bytes after the selector.
int k4handler_cmd_halyard_sense_file_vinfo(k4handler_handle h, const char* name, std::uint8_t* out);
int k4handler_cmd_halyard_sense_file_ainfo(k4handler_handle h, const char* name, std::uint8_t* out);
int k4handler_cmd_halyard_ccmode(k4handler_handle h, int on);
