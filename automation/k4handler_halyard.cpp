/*
 * Sends the player's capture, information and caption mode commands and checks the answers before
 * reporting success. A builder fills a packet, k4handler_exec_built runs the exchange, and the
 * answer is read from the same packet: CMD-1 at byte 0, CMD-2 at byte 1, data from byte 2. The
 * information requests share Info for their checks, and the two helpers built on it differ in
 * whether the caller also gets the selector byte.
 */
#include "k4handler_halyard.h"

#include <cstdio>
#include <cstring>

#include "k4handler_transport.h"
#include "s9p_codes.h"

namespace {

// The information answer: group 7, CMD-2 of the request, at least the
// selector byte, and the request's selector first. Returns the data count,
// -1 when the command failed, -2 when its answer was refused (result 3).
int Info(k4handler_handle h, s9p_packet* p, int build, std::uint8_t cmd2, std::uint8_t selector) {
  if (k4handler_exec_built(h, p, build) != 0) return -1;
  const int n = s9p_answer_data_count(p);
  // The count is tested before byte 2 is compared, since without data that byte is no part of the
  // answer.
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
  // Only a refused answer prints; a failed exchange is left to the handle's result code. The
  // caller sees -1 for both.
  if (n == -2 && refusal != nullptr) std::printf("%s", refusal);
  if (n < 0) return -1;
  // The selector is copied too: with n = 5, out receives the selector and four more bytes, and 5
  // is returned.
  std::memcpy(out, p.frame + 2, static_cast<std::size_t>(n));
  return n;
}

int OfFile(k4handler_handle h, int (*build)(s9p_packet*, const char*), const char* name,
           std::uint8_t cmd2, std::uint8_t* out) {
  s9p_packet p;
  int b = build(&p, name);
  const int n = Info(h, &p, b, cmd2, HALYARD_INFO_FILE);
  if (n < 0) return -1;
  // The selector is left out: with n = 5, four bytes from byte 3 on are copied and 4 is returned.
  // Info lets no n below 1 through, so the length cannot wrap; a selector alone gives 0.
  std::memcpy(out, p.frame + 3, static_cast<std::size_t>(n - 1));
  return n - 1;
}

}  // namespace

int k4handler_cmd_halyard_sense_capture(k4handler_handle h, std::uint8_t* out) {
  s9p_packet p;
  int b = halyard_sense_capture(&p);
  if (k4handler_exec_built(h, &p, b) != 0) return -1;
  // 0x7A is group 7 with a low digit of ten, which agrees with HALYARD_CAPTURE_LEN, the fixed
  // length copied below.
  if (p.frame[0] != 0x7A || p.frame[1] != 0xB2 || s9p_answer_data_count(&p) < 0) {
    std::printf("sense capture failed %02x.%02x\n", p.frame[0], p.frame[1]);
    return k4handler_fail(h, S9P_PROTOCOL_ERROR);
  }
  std::memcpy(out, p.frame + 2, HALYARD_CAPTURE_LEN);
  return HALYARD_CAPTURE_LEN;
}

int k4handler_cmd_halyard_sense_current_vinfo(k4handler_handle h, std::uint8_t* out) {
  return CurrentOrStartup(h, halyard_sense_current_vinfo, S9P_SENSE_VIDEO_INFO, HALYARD_INFO_CURRENT, out);
}
int k4handler_cmd_halyard_sense_current_ainfo(k4handler_handle h, std::uint8_t* out) {
  return CurrentOrStartup(h, halyard_sense_current_ainfo, S9P_SENSE_AUDIO_INFO, HALYARD_INFO_CURRENT, out);
}
int k4handler_cmd_halyard_sense_startup_vinfo(k4handler_handle h, std::uint8_t* out) {
  return CurrentOrStartup(h, halyard_sense_startup_vinfo, S9P_SENSE_VIDEO_INFO, HALYARD_INFO_STARTUP, out);
}

int k4handler_cmd_halyard_sense_startup_ainfo(k4handler_handle h, std::uint8_t* out) {
  return CurrentOrStartup(h, halyard_sense_startup_ainfo, S9P_SENSE_AUDIO_INFO, HALYARD_INFO_STARTUP, out,
                          "sense startup ainfo failed\n");
}

int k4handler_cmd_halyard_sense_file_vinfo(k4handler_handle h, const char* name, std::uint8_t* out) {
  return OfFile(h, halyard_sense_file_vinfo, name, S9P_SENSE_FILE_VIDEO_INFO, out);
}
int k4handler_cmd_halyard_sense_file_ainfo(k4handler_handle h, const char* name, std::uint8_t* out) {
  return OfFile(h, halyard_sense_file_ainfo, name, S9P_SENSE_FILE_AUDIO_INFO, out);
}

int k4handler_cmd_halyard_ccmode(k4handler_handle h, int on) {
  s9p_packet p;
  int b = halyard_ccmode(&p, on);
  if (k4handler_exec_built(h, &p, b) != 0) return -1;
  // An answer that is not a NAK may still be something other than the acknowledgement, whose CMD-1
  // is 0x10.
  if (p.frame[0] != 0x10) {
    std::printf("ccmode failed\n");
    return k4handler_fail(h, S9P_PROTOCOL_ERROR);
  }
  return 0;
}
