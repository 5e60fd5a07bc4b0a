#include "s9p_commands.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "halyard/bigendian.h"
#include "tc.h"

namespace {

int Misc(s9p_packet* p, std::initializer_list<std::uint8_t> bytes) {
  return s9p_misc(p, bytes.begin(), static_cast<int>(bytes.size()));
}

// CMD-1 of a command of the group with count data bytes.
constexpr std::uint8_t Cmd1(s9p_group group, unsigned count) { return s9p_cmd1(group, count); }
constexpr std::uint8_t kTransport0 = Cmd1(S9P_GROUP_TRANSPORT, 0);
constexpr std::uint8_t kControl0 = Cmd1(S9P_GROUP_CONTROL, 0);
constexpr std::uint8_t kPreset0 = Cmd1(S9P_GROUP_PRESET, 0);
constexpr std::uint8_t kSense0 = Cmd1(S9P_GROUP_SENSE, 0);
constexpr std::uint8_t kSense1 = Cmd1(S9P_GROUP_SENSE, 1);

int Direct(s9p_packet* p, std::initializer_list<std::uint8_t> bytes) {
  return s9p_direct(p, bytes.begin(), bytes.size());
}

std::uint8_t Low8(int v) { return static_cast<std::uint8_t>(v & 0xFF); }

// CMD-1 with the data count, CMD-2, then a 32-bit value.
int WithBE32(s9p_packet* p, std::uint8_t cmd1, std::uint8_t cmd2, std::uint32_t v) {
  std::uint8_t b[6] = {cmd1, cmd2};
  halyard::PutBE32(b + 2, v);
  return s9p_misc(p, b, 6);
}

int Speed(s9p_packet* p, std::uint8_t cmd2, std::int32_t percent) {
  return Direct(p, {Cmd1(S9P_GROUP_TRANSPORT, 1), cmd2, s9p_speed_byte(percent)});
}

int ClipPair(s9p_packet* p, std::uint8_t cmd2, int clip, int other) {
  std::uint8_t b[6] = {Cmd1(S9P_GROUP_PRESET, 4), cmd2};
  s9p_put_clip(b + 2, clip);
  s9p_put_clip(b + 4, other);
  return s9p_direct(p, b, sizeof b);
}

}  // namespace

int s9p_direct(s9p_packet* p, const std::uint8_t* bytes, std::size_t n) {
  std::memset(p, 0, sizeof *p);
  s9p_set_frame(p, bytes, n);
  return 0;
}

void s9p_put_name8(std::uint8_t out[8], const char* text, std::uint8_t pad) {
  std::size_t n = 0;
  if (text != nullptr) {
    while (n < 8 && text[n] != '\0') {
      out[n] = static_cast<std::uint8_t>(text[n]);
      ++n;
    }
  }
  for (; n < 8; ++n) out[n] = pad;
}

std::uint8_t s9p_speed_byte(std::int32_t percent) {
  if (percent <= 0) return 0x00;
  if (percent <= 100) {
    return static_cast<std::uint8_t>(std::trunc((std::log10(percent / 100.0) + 2.0) * 32.0));
  }
  // Above play speed the byte moves in four steps only.
  if (percent < 150) return 0x40;
  if (percent < 350) return 0x4A;
  if (percent < 750) return 0x56;
  return 0x60;
}

int s9p_stop(s9p_packet* p) { return Misc(p, {kTransport0, S9P_STOP}); }
int s9p_play(s9p_packet* p) { return Misc(p, {kTransport0, S9P_PLAY}); }
int s9p_record(s9p_packet* p) { return Misc(p, {kTransport0, S9P_RECORD}); }
int s9p_standby(s9p_packet* p, int on) { return Direct(p, {kTransport0, on ? S9P_STANDBY_ON : S9P_STANDBY_OFF}); }
int s9p_eject(s9p_packet* p) { return Misc(p, {kTransport0, S9P_EJECT}); }
int s9p_FF(s9p_packet* p) { return Misc(p, {kTransport0, S9P_FAST_FORWARD}); }
int s9p_RW(s9p_packet* p) { return Misc(p, {kTransport0, S9P_REWIND}); }
int s9p_jog_forward(s9p_packet* p, std::int32_t speed) { return Speed(p, S9P_JOG_FORWARD, speed); }
int s9p_var_forward(s9p_packet* p, std::int32_t speed) { return Speed(p, S9P_VAR_FORWARD, speed); }
int s9p_shuttle_forward(s9p_packet* p, std::int32_t speed) { return Speed(p, S9P_SHUTTLE_FORWARD, speed); }
int s9p_step_forward(s9p_packet* p, int frames) { return Misc(p, {Cmd1(S9P_GROUP_TRANSPORT, 1), S9P_STEP_FORWARD, Low8(frames)}); }
int s9p_jog_reverse(s9p_packet* p, std::int32_t speed) { return Speed(p, S9P_JOG_REVERSE, speed); }
int s9p_var_reverse(s9p_packet* p, std::int32_t speed) { return Speed(p, S9P_VAR_REVERSE, speed); }
int s9p_shuttle_reverse(s9p_packet* p, std::int32_t speed) { return Speed(p, S9P_SHUTTLE_REVERSE, speed); }
int s9p_step_reverse(s9p_packet* p, int frames) { return Misc(p, {Cmd1(S9P_GROUP_TRANSPORT, 1), S9P_STEP_REVERSE, Low8(frames)}); }

int s9p_cueWithData(s9p_packet* p, const char* timecode) {
  if (timecode == nullptr) return Misc(p, {kTransport0, S9P_CUE_WITH_DATA});
  std::uint8_t b[6] = {Cmd1(S9P_GROUP_TRANSPORT, 4), S9P_CUE_WITH_DATA};
  tc_tcstr2bcd(b + 2, timecode);
  return s9p_direct(p, b, sizeof b);
}

int s9p_EE_off(s9p_packet* p) { return Misc(p, {kTransport0, S9P_EE_OFF}); }
int s9p_EE_on(s9p_packet* p) { return Misc(p, {kTransport0, S9P_EE_ON}); }
int s9p_preset_current_field(s9p_packet* p, std::uint32_t field) {
  return WithBE32(p, Cmd1(S9P_GROUP_TRANSPORT, 4), S9P_PRESET_CURRENT_FIELD, field);
}

int s9p_save_clip_parameters(s9p_packet* p, int clip, std::uint32_t first, std::uint32_t second) {
  std::uint8_t b[12] = {Cmd1(S9P_GROUP_TRANSPORT, 10), S9P_SAVE_CLIP_PARAMETERS};
  s9p_put_clip(b + 2, clip);
  halyard::PutBE32(b + 4, first);
  halyard::PutBE32(b + 8, second);
  return s9p_direct(p, b, sizeof b);
}

int s9p_initialize(s9p_packet* p) { return Misc(p, {kControl0, S9P_INITIALIZE}); }
int s9p_remount(s9p_packet* p) { return Misc(p, {kControl0, S9P_REMOUNT}); }
int s9p_reset(s9p_packet* p) { return Misc(p, {Cmd1(S9P_GROUP_CONTROL, 4), S9P_RESET, 'A', 'S', 'A', 'P'}); }
int s9p_preset_channel(s9p_packet* p, int channel) { return Misc(p, {Cmd1(S9P_GROUP_CONTROL, 1), S9P_PRESET_CHANNEL, Low8(channel)}); }

int s9p_preset_field0(s9p_packet* p, std::uint32_t field) { return WithBE32(p, Cmd1(S9P_GROUP_PRESET, 4), S9P_PRESET_FIELD0, field); }
int s9p_preset_lastField(s9p_packet* p, std::uint32_t field) {
  return WithBE32(p, Cmd1(S9P_GROUP_PRESET, 4), S9P_PRESET_LAST_FIELD, field);
}
int s9p_preset_clip_prev(s9p_packet* p, int clip, int other) { return ClipPair(p, S9P_PRESET_CLIP_PREV, clip, other); }
int s9p_preset_clip_next(s9p_packet* p, int clip, int other) { return ClipPair(p, S9P_PRESET_CLIP_NEXT, clip, other); }
int s9p_timermode(s9p_packet* p, int mode) { return Misc(p, {Cmd1(S9P_GROUP_PRESET, 1), S9P_TIMER_MODE, Low8(mode)}); }
int s9p_loopmode(s9p_packet* p, int on) { return Misc(p, {Cmd1(S9P_GROUP_PRESET, 1), S9P_LOOP_MODE, std::uint8_t(on ? 1 : 0)}); }
int s9p_menu_save_flash(s9p_packet* p) { return Misc(p, {kPreset0, S9P_MENU_SAVE_FLASH}); }
int s9p_menu_recall_current(s9p_packet* p) { return Misc(p, {kPreset0, S9P_MENU_RECALL_CURRENT}); }
int s9p_menu_recall_flash(s9p_packet* p) { return Misc(p, {kPreset0, S9P_MENU_RECALL_FLASH}); }
int s9p_menu_preset_default(s9p_packet* p) { return Misc(p, {kPreset0, S9P_MENU_PRESET_DEFAULT}); }
int s9p_menu_commit_section(s9p_packet* p, int section) {
  return Direct(p, {Cmd1(S9P_GROUP_PRESET, 1), S9P_MENU_COMMIT_SECTION, Low8(section)});
}

int s9p_menu_save_section(s9p_packet* p, int section, const std::uint8_t* bytes,
                          std::size_t length) {
  if (length > S9P_MENU_SECTION_MAX || (length > 0 && bytes == nullptr)) {
    std::memset(p, 0, sizeof *p);
    p->result = S9P_INVALID_ARGUMENT;
    return -1;
  }
  std::uint8_t b[3 + S9P_MENU_SECTION_MAX] = {Cmd1(S9P_GROUP_PRESET, 1 + static_cast<unsigned>(length)), S9P_MENU_SAVE_SECTION,
                                              Low8(section)};
  if (length > 0) std::memcpy(b + 3, bytes, length);
  return s9p_direct(p, b, length + 3);
}

int s9p_sense_device_type(s9p_packet* p) { return Misc(p, {Cmd1(S9P_GROUP_SYSTEM, 0), S9P_DEVICE_TYPE}); }
int s9p_sense_tc(s9p_packet* p) { return Misc(p, {kSense1, S9P_SENSE_TIMECODE, 0x04}); }
int s9p_sense_status(s9p_packet* p) { return Misc(p, {kSense1, S9P_SENSE_STATUS, 0x0A}); }
int s9p_sense_status_range(s9p_packet* p, int start, int number) {
  return Misc(p, {kSense1, S9P_SENSE_STATUS, std::uint8_t(((start & 0x0F) << 4) | (number & 0x0F))});
}
int s9p_sense_compRatio(s9p_packet* p) { return Misc(p, {kSense1, S9P_SENSE_COMP_RATIO, 0x01}); }
int s9p_sense_protocol_version(s9p_packet* p) { return Misc(p, {kSense1, S9P_SENSE_PROTOCOL_VERSION, 0x00}); }
int s9p_menu_read_section(s9p_packet* p, int section) {
  return Direct(p, {kSense1, S9P_SENSE_MENU_SECTION, Low8(section)});
}
int s9p_sense_errors(s9p_packet* p) { return Misc(p, {kSense1, S9P_SENSE_LIST, S9P_LIST_ERRORS}); }
int s9p_sense_clip_range(s9p_packet* p) { return Misc(p, {kSense1, S9P_SENSE_LIST, S9P_LIST_CLIP_RANGE}); }
int s9p_sense_clip_parameters(s9p_packet* p, int clip) {
  std::uint8_t b[4] = {Cmd1(S9P_GROUP_SENSE, 2), S9P_SENSE_CLIP_PARAMETERS};
  s9p_put_clip(b + 2, clip);
  return s9p_misc(p, b, 4);
}

int s9p_sense_speed(s9p_packet* p) { return Misc(p, {kSense0, S9P_SENSE_SPEED}); }
int s9p_sense_preroll(s9p_packet* p) { return Misc(p, {kSense0, S9P_SENSE_PREROLL}); }
int s9p_sense_servoRef(s9p_packet* p) { return Misc(p, {kSense0, S9P_SENSE_SERVO_REF}); }
int s9p_sense_timerMode(s9p_packet* p) { return Misc(p, {kSense0, S9P_SENSE_TIMER_MODE}); }
int s9p_sense_frameMode(s9p_packet* p) { return Misc(p, {kSense0, S9P_SENSE_FRAME_MODE}); }
int s9p_sense_postroll(s9p_packet* p) { return Misc(p, {kSense0, S9P_SENSE_POSTROLL}); }
int s9p_sense_recordInhibit(s9p_packet* p) { return Misc(p, {kSense0, S9P_SENSE_RECORD_INHIBIT}); }
int s9p_sense_inputSource(s9p_packet* p) { return Misc(p, {kSense0, S9P_SENSE_INPUT_SOURCE}); }
int s9p_sense_syncOffset(s9p_packet* p) { return Misc(p, {kSense0, S9P_SENSE_SYNC_OFFSET}); }
int s9p_sense_resolution(s9p_packet* p) { return Misc(p, {kSense0, S9P_SENSE_RESOLUTION}); }
int s9p_sense_chaseMode(s9p_packet* p) { return Misc(p, {kSense0, S9P_SENSE_CHASE_MODE}); }
int s9p_sense_version(s9p_packet* p) { return Misc(p, {kSense0, S9P_SENSE_VERSION}); }
int s9p_sense_k4Capacity(s9p_packet* p) { return Misc(p, {kSense0, S9P_SENSE_CAPACITY}); }
int s9p_sense_diskName(s9p_packet* p) { return Misc(p, {kSense0, S9P_SENSE_DISK_NAME}); }
int s9p_sense_currentField(s9p_packet* p) { return Misc(p, {kSense0, S9P_SENSE_CURRENT_FIELD}); }
int s9p_sense_cacheSize(s9p_packet* p) { return Misc(p, {kSense0, S9P_SENSE_CACHE_SIZE}); }
int s9p_sense_stepRec(s9p_packet* p) { return Misc(p, {kSense0, S9P_SENSE_STEP_RECORD}); }
int s9p_sense_nrAudioChannel(s9p_packet* p) { return Misc(p, {kSense0, S9P_SENSE_AUDIO_CHANNELS}); }
int s9p_sense_videoStd(s9p_packet* p) { return Misc(p, {kSense0, S9P_SENSE_VIDEO_STANDARD}); }
int s9p_sense_hardware(s9p_packet* p) { return Misc(p, {kSense0, S9P_SENSE_HARDWARE}); }
int s9p_sense_productName(s9p_packet* p) { return Misc(p, {kSense0, S9P_SENSE_PRODUCT_NAME}); }
int s9p_sense_serialNumber(s9p_packet* p) { return Misc(p, {kSense0, S9P_SENSE_SERIAL_NUMBER}); }
int s9p_sense_ipAddress(s9p_packet* p) { return Misc(p, {kSense0, S9P_SENSE_IP_ADDRESS}); }
int s9p_sense_field0(s9p_packet* p) { return Misc(p, {kSense0, S9P_SENSE_FIELD0}); }
int s9p_sense_lastField(s9p_packet* p) { return Misc(p, {kSense0, S9P_SENSE_LAST_FIELD}); }
int s9p_sense_loop_mode(s9p_packet* p) { return Misc(p, {kSense0, S9P_SENSE_LOOP_MODE}); }
