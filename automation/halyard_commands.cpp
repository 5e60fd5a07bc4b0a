#include "halyard_commands.h"

#include <cstring>
#include <initializer_list>

#include "s9p_commands.h"

namespace {

constexpr std::uint8_t kSense1 = s9p_cmd1(S9P_GROUP_SENSE, 1);

int Misc(s9p_packet* p, std::initializer_list<std::uint8_t> bytes) {
  return s9p_misc(p, bytes.begin(), static_cast<int>(bytes.size()));
}

int Setting(s9p_packet* p, std::uint8_t cmd2, int value) {
  return Misc(p, {s9p_cmd1(S9P_GROUP_PRESET, 1), cmd2, static_cast<std::uint8_t>(value & 0xFF)});
}

int FileInfo(s9p_packet* p, std::uint8_t cmd2, const char* name) {
  if (name == nullptr) return Misc(p, {kSense1, cmd2, HALYARD_INFO_FILE});
  std::uint8_t b[3 + HALYARD_FILE_NAME_LEN] = {s9p_cmd1(S9P_GROUP_SENSE, 1 + HALYARD_FILE_NAME_LEN), cmd2,
                                               HALYARD_INFO_FILE};
  s9p_put_name8(b + 3, name, 0x00);
  return s9p_misc(p, b, sizeof b);
}

int AudioOutput(s9p_packet* p, std::uint8_t selector, int value) {
  const std::uint8_t b[4] = {s9p_cmd1(S9P_GROUP_PRESET, 2), S9P_SET_AUDIO_OUTPUT, selector,
                             static_cast<std::uint8_t>(value & 0xFF)};
  return s9p_direct(p, b, sizeof b);
}

}  // namespace

int halyard_sense_capture(s9p_packet* p) { return Misc(p, {s9p_cmd1(S9P_GROUP_SENSE, 0), S9P_SENSE_SERIAL_NUMBER}); }
int halyard_sense_current_vinfo(s9p_packet* p) { return Misc(p, {kSense1, S9P_SENSE_VIDEO_INFO, HALYARD_INFO_CURRENT}); }
int halyard_sense_startup_vinfo(s9p_packet* p) { return Misc(p, {kSense1, S9P_SENSE_VIDEO_INFO, HALYARD_INFO_STARTUP}); }
int halyard_sense_file_vinfo(s9p_packet* p, const char* name) { return FileInfo(p, S9P_SENSE_FILE_VIDEO_INFO, name); }
int halyard_sense_current_ainfo(s9p_packet* p) { return Misc(p, {kSense1, S9P_SENSE_AUDIO_INFO, HALYARD_INFO_CURRENT}); }
int halyard_sense_startup_ainfo(s9p_packet* p) { return Misc(p, {kSense1, S9P_SENSE_AUDIO_INFO, HALYARD_INFO_STARTUP}); }
int halyard_sense_file_ainfo(s9p_packet* p, const char* name) { return FileInfo(p, S9P_SENSE_FILE_AUDIO_INFO, name); }
int halyard_ccmode(s9p_packet* p, int on) {
  return Misc(p, {s9p_cmd1(S9P_GROUP_PRESET, 0), on ? S9P_CAPTIONS_ON : S9P_CAPTIONS_OFF});
}
int halyard_set_cc_foreground(s9p_packet* p, int value) { return Setting(p, S9P_SET_CC_FOREGROUND, value); }
int halyard_set_cc_background(s9p_packet* p, int value) { return Setting(p, S9P_SET_CC_BACKGROUND, value); }
int halyard_set_video_format(s9p_packet* p, int value) { return Setting(p, S9P_SET_VIDEO_FORMAT, value); }
int halyard_set_video_color_space(s9p_packet* p, int value) { return Setting(p, S9P_SET_VIDEO_COLOR_SPACE, value); }
int halyard_set_video_aspect_ratio(s9p_packet* p, int value) { return Setting(p, S9P_SET_VIDEO_ASPECT_RATIO, value); }
int halyard_set_cc_geometry(s9p_packet* p, int value) { return Setting(p, S9P_SET_CC_GEOMETRY, value); }
int halyard_set_audio_rendering(s9p_packet* p, int value) { return AudioOutput(p, 0x00, value); }
int halyard_set_audio_spdif(s9p_packet* p, int value) { return AudioOutput(p, 0x01, value); }
