#include "halyard_commands.h"

#include <cstring>
#include <initializer_list>

#include "s9p_commands.h"

namespace {

int Misc(s9p_packet* p, std::initializer_list<std::uint8_t> bytes) {
  return s9p_misc(p, bytes.begin(), static_cast<int>(bytes.size()));
}

int Setting(s9p_packet* p, std::uint8_t cmd2, int value) {
  return Misc(p, {0x41, cmd2, static_cast<std::uint8_t>(value & 0xFF)});
}

int FileInfo(s9p_packet* p, std::uint8_t cmd2, const char* name) {
  if (name == nullptr) return Misc(p, {0x61, cmd2, HALYARD_INFO_FILE});
  std::uint8_t b[3 + HALYARD_FILE_NAME_LEN] = {0x69, cmd2, HALYARD_INFO_FILE};
  s9p_put_name8(b + 3, name, 0x00);
  return s9p_misc(p, b, sizeof b);
}

int AudioOutput(s9p_packet* p, std::uint8_t selector, int value) {
  const std::uint8_t b[4] = {0x42, S9P_SENSE_AUDIO_INFO, selector, static_cast<std::uint8_t>(value & 0xFF)};
  return s9p_direct(p, b, sizeof b);
}

}  // namespace

int halyard_sense_capture(s9p_packet* p) { return Misc(p, {0x60, 0xB2}); }
int halyard_sense_current_vinfo(s9p_packet* p) { return Misc(p, {0x61, S9P_SENSE_VIDEO_INFO, HALYARD_INFO_CURRENT}); }
int halyard_sense_startup_vinfo(s9p_packet* p) { return Misc(p, {0x61, S9P_SENSE_VIDEO_INFO, HALYARD_INFO_STARTUP}); }
int halyard_sense_file_vinfo(s9p_packet* p, const char* name) { return FileInfo(p, S9P_SENSE_FILE_VIDEO_INFO, name); }
int halyard_sense_current_ainfo(s9p_packet* p) { return Misc(p, {0x61, S9P_SENSE_AUDIO_INFO, HALYARD_INFO_CURRENT}); }
int halyard_sense_startup_ainfo(s9p_packet* p) { return Misc(p, {0x61, S9P_SENSE_AUDIO_INFO, HALYARD_INFO_STARTUP}); }
int halyard_sense_file_ainfo(s9p_packet* p, const char* name) { return FileInfo(p, S9P_SENSE_FILE_AUDIO_INFO, name); }
int halyard_ccmode(s9p_packet* p, int on) { return Misc(p, {0x40, std::uint8_t(on ? 0x01 : 0x00)}); }
int halyard_set_cc_foreground(s9p_packet* p, int value) { return Setting(p, 0x03, value); }
int halyard_set_cc_background(s9p_packet* p, int value) { return Setting(p, 0x04, value); }
int halyard_set_video_format(s9p_packet* p, int value) { return Setting(p, 0x05, value); }
int halyard_set_video_color_space(s9p_packet* p, int value) { return Setting(p, 0x06, value); }
int halyard_set_video_aspect_ratio(s9p_packet* p, int value) { return Setting(p, 0x07, value); }
int halyard_set_cc_geometry(s9p_packet* p, int value) { return Setting(p, 0x08, value); }
int halyard_set_audio_rendering(s9p_packet* p, int value) { return AudioOutput(p, 0x00, value); }
int halyard_set_audio_spdif(s9p_packet* p, int value) { return AudioOutput(p, 0x01, value); }
