// The player's own 9-pin commands: capture, video and audio information
// (current, start-up, of a named file), caption mode, and the caption, video
// and audio output settings.
#pragma once

#include <cstdint>

#include "k4handler.h"
#include "sony9p.h"

constexpr unsigned HALYARD_CAPTURE_LEN = 10;  // data bytes of a capture answer
constexpr unsigned HALYARD_INFO_MAX = 15;     // data bytes of an information answer
constexpr unsigned HALYARD_FILE_NAME_LEN = 8; // a longer name is cut to 8

enum halyard_info_selector : std::uint8_t {
  HALYARD_INFO_CURRENT = 0x00,
  HALYARD_INFO_FILE = 0x01,
  HALYARD_INFO_STARTUP = 0x02,
};

int halyard_sense_capture(s9p_packet* p);
int halyard_sense_current_vinfo(s9p_packet* p);
int halyard_sense_startup_vinfo(s9p_packet* p);
int halyard_sense_file_vinfo(s9p_packet* p, const char* name);  // null: no name
int halyard_sense_current_ainfo(s9p_packet* p);
int halyard_sense_startup_ainfo(s9p_packet* p);
int halyard_sense_file_ainfo(s9p_packet* p, const char* name);
int halyard_ccmode(s9p_packet* p, int on);
int halyard_set_cc_foreground(s9p_packet* p, int value);
int halyard_set_cc_background(s9p_packet* p, int value);
int halyard_set_video_format(s9p_packet* p, int value);
int halyard_set_video_color_space(s9p_packet* p, int value);
int halyard_set_video_aspect_ratio(s9p_packet* p, int value);
int halyard_set_cc_geometry(s9p_packet* p, int value);
// 42 B4 00|01 value: CMD-1 counts the two data bytes the frame carries.
int halyard_set_audio_rendering(s9p_packet* p, int value);
int halyard_set_audio_spdif(s9p_packet* p, int value);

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
