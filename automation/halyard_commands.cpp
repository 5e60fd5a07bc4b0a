#include "halyard_commands.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "k4handler_transport.h"
#include "s9p_commands.h"

namespace {

constexpr std::uint8_t kVideoInfo = 0xB3, kAudioInfo = 0xB4;
constexpr std::uint8_t kFileVideoInfo = 0xBB, kFileAudioInfo = 0xBC;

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
  const std::uint8_t b[4] = {0x42, kAudioInfo, selector, static_cast<std::uint8_t>(value & 0xFF)};
  return s9p_direct(p, b, sizeof b);
}

// The information answer: group 7, CMD-2 of the request, at least the
// selector byte, and the request's selector first. Returns the data count,
// -1 when the command failed, -2 when its answer was refused (result 3).
int Info(k4handler_handle h, s9p_packet* p, int build, std::uint8_t cmd2, std::uint8_t selector) {
  if (k4handler_exec_built(h, p, build) != 0) return -1;
  const int n = s9p_answer_data_count(p);
  if ((p->frame[0] >> 4) != 0x7 || n < 1 || p->frame[1] != cmd2 || p->frame[2] != selector) {
    k4handler_fail(h, S9P_PROTOCOL_ERROR);
    return -2;
  }
  return n;
}

// refusal: the line printed for a refused answer, or null.
int CurrentOrStartup(k4handler_handle h, int (*build)(s9p_packet*), std::uint8_t cmd2,
                     std::uint8_t selector, std::uint8_t* out, const char* refusal = nullptr) {
  s9p_packet p;
  int b = build(&p);
  const int n = Info(h, &p, b, cmd2, selector);
  if (n == -2 && refusal != nullptr) std::printf("%s", refusal);
  if (n < 0) return -1;
  std::memcpy(out, p.frame + 2, static_cast<std::size_t>(n));
  return n;
}

int OfFile(k4handler_handle h, int (*build)(s9p_packet*, const char*), const char* name,
           std::uint8_t cmd2, std::uint8_t* out) {
  s9p_packet p;
  int b = build(&p, name);
  const int n = Info(h, &p, b, cmd2, HALYARD_INFO_FILE);
  if (n < 0) return -1;
  std::memcpy(out, p.frame + 3, static_cast<std::size_t>(n - 1));
  return n - 1;
}

}  // namespace

int halyard_sense_capture(s9p_packet* p) { return Misc(p, {0x60, 0xB2}); }
int halyard_sense_current_vinfo(s9p_packet* p) { return Misc(p, {0x61, kVideoInfo, HALYARD_INFO_CURRENT}); }
int halyard_sense_startup_vinfo(s9p_packet* p) { return Misc(p, {0x61, kVideoInfo, HALYARD_INFO_STARTUP}); }
int halyard_sense_file_vinfo(s9p_packet* p, const char* name) { return FileInfo(p, kFileVideoInfo, name); }
int halyard_sense_current_ainfo(s9p_packet* p) { return Misc(p, {0x61, kAudioInfo, HALYARD_INFO_CURRENT}); }
int halyard_sense_startup_ainfo(s9p_packet* p) { return Misc(p, {0x61, kAudioInfo, HALYARD_INFO_STARTUP}); }
int halyard_sense_file_ainfo(s9p_packet* p, const char* name) { return FileInfo(p, kFileAudioInfo, name); }
int halyard_ccmode(s9p_packet* p, int on) { return Misc(p, {0x40, std::uint8_t(on ? 0x01 : 0x00)}); }
int halyard_set_cc_foreground(s9p_packet* p, int value) { return Setting(p, 0x03, value); }
int halyard_set_cc_background(s9p_packet* p, int value) { return Setting(p, 0x04, value); }
int halyard_set_video_format(s9p_packet* p, int value) { return Setting(p, 0x05, value); }
int halyard_set_video_color_space(s9p_packet* p, int value) { return Setting(p, 0x06, value); }
int halyard_set_video_aspect_ratio(s9p_packet* p, int value) { return Setting(p, 0x07, value); }
int halyard_set_cc_geometry(s9p_packet* p, int value) { return Setting(p, 0x08, value); }
int halyard_set_audio_rendering(s9p_packet* p, int value) { return AudioOutput(p, 0x00, value); }
int halyard_set_audio_spdif(s9p_packet* p, int value) { return AudioOutput(p, 0x01, value); }

int k4handler_cmd_halyard_sense_capture(k4handler_handle h, std::uint8_t* out) {
  s9p_packet p;
  int b = halyard_sense_capture(&p);
  if (k4handler_exec_built(h, &p, b) != 0) return -1;
  if (p.frame[0] != 0x7A || p.frame[1] != 0xB2 || s9p_answer_data_count(&p) < 0) {
    std::printf("sense capture failed %02x.%02x\n", p.frame[0], p.frame[1]);
    return k4handler_fail(h, S9P_PROTOCOL_ERROR);
  }
  std::memcpy(out, p.frame + 2, HALYARD_CAPTURE_LEN);
  return HALYARD_CAPTURE_LEN;
}

int k4handler_cmd_halyard_sense_current_vinfo(k4handler_handle h, std::uint8_t* out) {
  return CurrentOrStartup(h, halyard_sense_current_vinfo, kVideoInfo, HALYARD_INFO_CURRENT, out);
}
int k4handler_cmd_halyard_sense_current_ainfo(k4handler_handle h, std::uint8_t* out) {
  return CurrentOrStartup(h, halyard_sense_current_ainfo, kAudioInfo, HALYARD_INFO_CURRENT, out);
}
int k4handler_cmd_halyard_sense_startup_vinfo(k4handler_handle h, std::uint8_t* out) {
  return CurrentOrStartup(h, halyard_sense_startup_vinfo, kVideoInfo, HALYARD_INFO_STARTUP, out);
}

int k4handler_cmd_halyard_sense_startup_ainfo(k4handler_handle h, std::uint8_t* out) {
  return CurrentOrStartup(h, halyard_sense_startup_ainfo, kAudioInfo, HALYARD_INFO_STARTUP, out,
                          "sense startup ainfo failed\n");
}

int k4handler_cmd_halyard_sense_file_vinfo(k4handler_handle h, const char* name, std::uint8_t* out) {
  return OfFile(h, halyard_sense_file_vinfo, name, kFileVideoInfo, out);
}
int k4handler_cmd_halyard_sense_file_ainfo(k4handler_handle h, const char* name, std::uint8_t* out) {
  return OfFile(h, halyard_sense_file_ainfo, name, kFileAudioInfo, out);
}

int k4handler_cmd_halyard_ccmode(k4handler_handle h, int on) {
  s9p_packet p;
  int b = halyard_ccmode(&p, on);
  if (k4handler_exec_built(h, &p, b) != 0) return -1;
  if (p.frame[0] != 0x10) {
    std::printf("ccmode failed\n");
    return k4handler_fail(h, S9P_PROTOCOL_ERROR);
  }
  return 0;
}
