// The player's own 9-pin commands, the frame layer's builders: capture, video
// and audio information (current, start-up, of a named file), caption mode,
// and the caption, video and audio output settings. The operations that send
// them are in k4handler_halyard.h.
#pragma once

#include <cstdint>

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
