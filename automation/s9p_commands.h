// The frame layer's builders of the individual Sony 9-pin commands: each
// writes one whole frame (CMD-1, CMD-2, data, checksum) and its count into a
// packet, ready for s9p_send_cmd. No I/O, nothing kept between calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "s9p_codes.h"  // the codes and the clip number's BCD form
#include "sony9p.h"

constexpr std::size_t S9P_MENU_SECTION_MAX = 14;  // bytes a menu section frame carries

// The speed byte of the jog, variable-speed and shuttle commands, from a
// speed in percent of play speed (100 is 40, play speed).
std::uint8_t s9p_speed_byte(std::int32_t percent);

// Group 2: transport control.
int s9p_stop(s9p_packet* p);
int s9p_play(s9p_packet* p);
int s9p_record(s9p_packet* p);
int s9p_standby(s9p_packet* p, int on);
int s9p_eject(s9p_packet* p);
int s9p_FF(s9p_packet* p);
int s9p_RW(s9p_packet* p);
int s9p_jog_forward(s9p_packet* p, std::int32_t speed);
int s9p_var_forward(s9p_packet* p, std::int32_t speed);
int s9p_shuttle_forward(s9p_packet* p, std::int32_t speed);
int s9p_step_forward(s9p_packet* p, int frames);
int s9p_jog_reverse(s9p_packet* p, std::int32_t speed);
int s9p_var_reverse(s9p_packet* p, std::int32_t speed);
int s9p_shuttle_reverse(s9p_packet* p, std::int32_t speed);
int s9p_step_reverse(s9p_packet* p, int frames);
int s9p_cueWithData(s9p_packet* p, const char* timecode);  // null: cue without data
int s9p_EE_off(s9p_packet* p);
int s9p_EE_on(s9p_packet* p);
int s9p_preset_current_field(s9p_packet* p, std::uint32_t field);
int s9p_save_clip_parameters(s9p_packet* p, int clip, std::uint32_t first, std::uint32_t second);

// Group 3.
int s9p_initialize(s9p_packet* p);
int s9p_remount(s9p_packet* p);
int s9p_reset(s9p_packet* p);
int s9p_preset_channel(s9p_packet* p, int channel);

// Group 4: preset, select and the menu sections.
int s9p_preset_field0(s9p_packet* p, std::uint32_t field);
int s9p_preset_lastField(s9p_packet* p, std::uint32_t field);
int s9p_preset_clip_prev(s9p_packet* p, int clip, int other);
int s9p_preset_clip_next(s9p_packet* p, int clip, int other);
int s9p_timermode(s9p_packet* p, int mode);
int s9p_loopmode(s9p_packet* p, int on);
int s9p_menu_save_flash(s9p_packet* p);
int s9p_menu_recall_current(s9p_packet* p);
int s9p_menu_recall_flash(s9p_packet* p);
int s9p_menu_preset_default(s9p_packet* p);
int s9p_menu_commit_section(s9p_packet* p, int section);
// length 0 to 14; a longer section does not fit a frame: -1 with result 8.
int s9p_menu_save_section(s9p_packet* p, int section, const std::uint8_t* bytes,
                          std::size_t length);

// Group 6 sense requests, and the device type request of group 0.
int s9p_sense_device_type(s9p_packet* p);
int s9p_sense_tc(s9p_packet* p);
int s9p_sense_status(s9p_packet* p);
int s9p_sense_status_range(s9p_packet* p, int start, int number);
int s9p_sense_compRatio(s9p_packet* p);
int s9p_sense_protocol_version(s9p_packet* p);
int s9p_menu_read_section(s9p_packet* p, int section);
int s9p_sense_errors(s9p_packet* p);
int s9p_sense_clip_range(s9p_packet* p);
int s9p_sense_clip_parameters(s9p_packet* p, int clip);

int s9p_sense_speed(s9p_packet* p);
int s9p_sense_preroll(s9p_packet* p);
int s9p_sense_servoRef(s9p_packet* p);
int s9p_sense_timerMode(s9p_packet* p);
int s9p_sense_frameMode(s9p_packet* p);
int s9p_sense_postroll(s9p_packet* p);
int s9p_sense_recordInhibit(s9p_packet* p);
int s9p_sense_inputSource(s9p_packet* p);
int s9p_sense_syncOffset(s9p_packet* p);
int s9p_sense_resolution(s9p_packet* p);
int s9p_sense_chaseMode(s9p_packet* p);
int s9p_sense_version(s9p_packet* p);
int s9p_sense_k4Capacity(s9p_packet* p);
int s9p_sense_diskName(s9p_packet* p);
int s9p_sense_currentField(s9p_packet* p);
int s9p_sense_cacheSize(s9p_packet* p);
int s9p_sense_stepRec(s9p_packet* p);
int s9p_sense_nrAudioChannel(s9p_packet* p);
int s9p_sense_videoStd(s9p_packet* p);
int s9p_sense_hardware(s9p_packet* p);
int s9p_sense_productName(s9p_packet* p);
int s9p_sense_serialNumber(s9p_packet* p);
int s9p_sense_ipAddress(s9p_packet* p);
int s9p_sense_field0(s9p_packet* p);
int s9p_sense_lastField(s9p_packet* p);
int s9p_sense_loop_mode(s9p_packet* p);

// Helpers shared by the other builder modules (Odetics, player-specific).
// Writes bytes (n at most 17), their checksum and the count; returns 0.
int s9p_direct(s9p_packet* p, const std::uint8_t* bytes, std::size_t n);
// An 8-byte field from a null-terminated text: its first characters, at
// most 8, then `pad` up to 8 bytes; a null text gives 8 pad bytes.
void s9p_put_name8(std::uint8_t out[8], const char* text, std::uint8_t pad);
