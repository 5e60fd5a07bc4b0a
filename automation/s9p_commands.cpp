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
  return Direct(p, {0x21, cmd2, s9p_speed_byte(percent)});
}

int ClipPair(s9p_packet* p, std::uint8_t cmd2, int clip, int other) {
  std::uint8_t b[6] = {0x44, cmd2};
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

void s9p_put_clip(std::uint8_t out[2], int clip) {
  if (clip < 0) clip = 0;
  if (clip > S9P_CLIP_MAX) clip = S9P_CLIP_MAX;
  const unsigned v = static_cast<unsigned>(clip);
  out[0] = static_cast<std::uint8_t>(((v / 1000) << 4) | ((v / 100) % 10));
  out[1] = static_cast<std::uint8_t>((((v / 10) % 10) << 4) | (v % 10));
}

int s9p_get_clip(const std::uint8_t in[2]) {
  return (in[0] >> 4) * 1000 + (in[0] & 0x0F) * 100 + (in[1] >> 4) * 10 + (in[1] & 0x0F);
}

int s9p_stop(s9p_packet* p) { return Misc(p, {0x20, 0x00}); }
int s9p_play(s9p_packet* p) { return Misc(p, {0x20, 0x01}); }
int s9p_record(s9p_packet* p) { return Misc(p, {0x20, 0x02}); }
int s9p_standby(s9p_packet* p, int on) { return Direct(p, {0x20, std::uint8_t(on ? 0x05 : 0x04)}); }
int s9p_eject(s9p_packet* p) { return Misc(p, {0x20, 0x0F}); }
int s9p_FF(s9p_packet* p) { return Misc(p, {0x20, 0x10}); }
int s9p_RW(s9p_packet* p) { return Misc(p, {0x20, 0x20}); }
int s9p_jog_forward(s9p_packet* p, std::int32_t speed) { return Speed(p, 0x11, speed); }
int s9p_var_forward(s9p_packet* p, std::int32_t speed) { return Speed(p, 0x12, speed); }
int s9p_shuttle_forward(s9p_packet* p, std::int32_t speed) { return Speed(p, 0x13, speed); }
int s9p_step_forward(s9p_packet* p, int frames) { return Misc(p, {0x21, 0x14, Low8(frames)}); }
int s9p_jog_reverse(s9p_packet* p, std::int32_t speed) { return Speed(p, 0x21, speed); }
int s9p_var_reverse(s9p_packet* p, std::int32_t speed) { return Speed(p, 0x22, speed); }
int s9p_shuttle_reverse(s9p_packet* p, std::int32_t speed) { return Speed(p, 0x23, speed); }
int s9p_step_reverse(s9p_packet* p, int frames) { return Misc(p, {0x21, 0x24, Low8(frames)}); }

int s9p_cueWithData(s9p_packet* p, const char* timecode) {
  if (timecode == nullptr) return Misc(p, {0x20, 0x31});
  std::uint8_t b[6] = {0x24, 0x31};
  tc_tcstr2bcd(b + 2, timecode);
  return s9p_direct(p, b, sizeof b);
}

int s9p_EE_off(s9p_packet* p) { return Misc(p, {0x20, 0x60}); }
int s9p_EE_on(s9p_packet* p) { return Misc(p, {0x20, 0x61}); }
int s9p_preset_current_field(s9p_packet* p, std::uint32_t field) {
  return WithBE32(p, 0x24, 0x9D, field);
}

int s9p_save_clip_parameters(s9p_packet* p, int clip, std::uint32_t first, std::uint32_t second) {
  std::uint8_t b[12] = {0x2A, 0xAC};
  s9p_put_clip(b + 2, clip);
  halyard::PutBE32(b + 4, first);
  halyard::PutBE32(b + 8, second);
  return s9p_direct(p, b, sizeof b);
}

int s9p_initialize(s9p_packet* p) { return Misc(p, {0x30, 0x04}); }
int s9p_remount(s9p_packet* p) { return Misc(p, {0x30, 0x07}); }
int s9p_reset(s9p_packet* p) { return Misc(p, {0x34, 0x09, 'A', 'S', 'A', 'P'}); }
int s9p_preset_channel(s9p_packet* p, int channel) { return Misc(p, {0x31, 0x10, Low8(channel)}); }

int s9p_preset_field0(s9p_packet* p, std::uint32_t field) { return WithBE32(p, 0x44, 0xB4, field); }
int s9p_preset_lastField(s9p_packet* p, std::uint32_t field) {
  return WithBE32(p, 0x44, 0xB5, field);
}
int s9p_preset_clip_prev(s9p_packet* p, int clip, int other) { return ClipPair(p, 0x96, clip, other); }
int s9p_preset_clip_next(s9p_packet* p, int clip, int other) { return ClipPair(p, 0x97, clip, other); }
int s9p_timermode(s9p_packet* p, int mode) { return Misc(p, {0x41, 0x36, Low8(mode)}); }
int s9p_loopmode(s9p_packet* p, int on) { return Misc(p, {0x41, 0xB7, std::uint8_t(on ? 1 : 0)}); }
int s9p_menu_save_flash(s9p_packet* p) { return Misc(p, {0x40, 0xC2}); }
int s9p_menu_recall_current(s9p_packet* p) { return Misc(p, {0x40, 0xC3}); }
int s9p_menu_recall_flash(s9p_packet* p) { return Misc(p, {0x40, 0xC4}); }
int s9p_menu_preset_default(s9p_packet* p) { return Misc(p, {0x40, 0xC5}); }
int s9p_menu_commit_section(s9p_packet* p, int section) {
  return Direct(p, {0x41, 0xC1, Low8(section)});
}

int s9p_menu_save_section(s9p_packet* p, int section, const std::uint8_t* bytes,
                          std::size_t length) {
  if (length > S9P_MENU_SECTION_MAX || (length > 0 && bytes == nullptr)) {
    std::memset(p, 0, sizeof *p);
    p->result = S9P_INVALID_ARGUMENT;
    return -1;
  }
  std::uint8_t b[3 + S9P_MENU_SECTION_MAX] = {static_cast<std::uint8_t>(0x41 + length), 0xC0,
                                              Low8(section)};
  if (length > 0) std::memcpy(b + 3, bytes, length);
  return s9p_direct(p, b, length + 3);
}

int s9p_sense_device_type(s9p_packet* p) { return Misc(p, {0x00, 0x11}); }
int s9p_sense_tc(s9p_packet* p) { return Misc(p, {0x61, 0x0C, 0x04}); }
int s9p_sense_status(s9p_packet* p) { return Misc(p, {0x61, 0x20, 0x0A}); }
int s9p_sense_status_range(s9p_packet* p, int start, int number) {
  return Misc(p, {0x61, 0x20, std::uint8_t(((start & 0x0F) << 4) | (number & 0x0F))});
}
int s9p_sense_compRatio(s9p_packet* p) { return Misc(p, {0x61, 0x94, 0x01}); }
int s9p_sense_protocol_version(s9p_packet* p) { return Misc(p, {0x61, 0xB0, 0x00}); }
int s9p_menu_read_section(s9p_packet* p, int section) {
  return Direct(p, {0x61, 0xC0, Low8(section)});
}
int s9p_sense_errors(s9p_packet* p) { return Misc(p, {0x61, 0xC1, 0x00}); }
int s9p_sense_clip_range(s9p_packet* p) { return Misc(p, {0x61, 0xC1, 0x02}); }
int s9p_sense_clip_parameters(s9p_packet* p, int clip) {
  std::uint8_t b[4] = {0x62, 0x9A};
  s9p_put_clip(b + 2, clip);
  return s9p_misc(p, b, 4);
}

int s9p_sense_speed(s9p_packet* p) { return Misc(p, {0x60, 0x2E}); }
int s9p_sense_preroll(s9p_packet* p) { return Misc(p, {0x60, 0x31}); }
int s9p_sense_servoRef(s9p_packet* p) { return Misc(p, {0x60, 0x33}); }
int s9p_sense_timerMode(s9p_packet* p) { return Misc(p, {0x60, 0x36}); }
int s9p_sense_frameMode(s9p_packet* p) { return Misc(p, {0x60, 0x38}); }
int s9p_sense_postroll(s9p_packet* p) { return Misc(p, {0x60, 0x3C}); }
int s9p_sense_recordInhibit(s9p_packet* p) { return Misc(p, {0x60, 0x3E}); }
int s9p_sense_inputSource(s9p_packet* p) { return Misc(p, {0x60, 0x50}); }
int s9p_sense_syncOffset(s9p_packet* p) { return Misc(p, {0x60, 0x78}); }
int s9p_sense_resolution(s9p_packet* p) { return Misc(p, {0x60, 0x90}); }
int s9p_sense_chaseMode(s9p_packet* p) { return Misc(p, {0x60, 0x91}); }
int s9p_sense_version(s9p_packet* p) { return Misc(p, {0x60, 0x95}); }
int s9p_sense_k4Capacity(s9p_packet* p) { return Misc(p, {0x60, 0x9F}); }
int s9p_sense_diskName(s9p_packet* p) { return Misc(p, {0x60, 0xA1}); }
int s9p_sense_currentField(s9p_packet* p) { return Misc(p, {0x60, 0xA2}); }
int s9p_sense_cacheSize(s9p_packet* p) { return Misc(p, {0x60, 0xA8}); }
int s9p_sense_stepRec(s9p_packet* p) { return Misc(p, {0x60, 0xA9}); }
int s9p_sense_nrAudioChannel(s9p_packet* p) { return Misc(p, {0x60, 0xAD}); }
int s9p_sense_videoStd(s9p_packet* p) { return Misc(p, {0x60, 0xAE}); }
int s9p_sense_hardware(s9p_packet* p) { return Misc(p, {0x60, 0xB0}); }
int s9p_sense_productName(s9p_packet* p) { return Misc(p, {0x60, 0xB1}); }
int s9p_sense_serialNumber(s9p_packet* p) { return Misc(p, {0x60, 0xB2}); }
int s9p_sense_ipAddress(s9p_packet* p) { return Misc(p, {0x60, 0xB3}); }
int s9p_sense_field0(s9p_packet* p) { return Misc(p, {0x60, 0xB4}); }
int s9p_sense_lastField(s9p_packet* p) { return Misc(p, {0x60, 0xB5}); }
int s9p_sense_loop_mode(s9p_packet* p) { return Misc(p, {0x60, 0xB7}); }
