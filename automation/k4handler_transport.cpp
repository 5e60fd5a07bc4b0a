/*
 * Turns transport, preset and menu calls into 9-pin packets, sends them and reduces the answer to
 * 0 or -1. A builder fills a packet, k4handler_exec_built sends it and lets the answer replace the
 * request, and the acknowledgement test then looks at CMD-1. Refusals and failed builds go through
 * k4handler_fail, which stores the reason in the handle's last_err. The one menu read differs: it
 * expects data back instead of an acknowledgement.
 */
#include "k4handler_transport.h"

#include <cstdio>
#include <cstring>

#include "odetics.h"
#include "s9p_commands.h"

namespace {

using Builder = int (*)(s9p_packet*);

// These four bind the extra argument, because the selector table holds only builders that take
// nothing but the packet.
int StandbyOn(s9p_packet* p) { return s9p_standby(p, 1); }
int StandbyOff(s9p_packet* p) { return s9p_standby(p, 0); }
int StepForward1(s9p_packet* p) { return s9p_step_forward(p, 1); }
int StepReverse1(s9p_packet* p) { return s9p_step_reverse(p, 1); }

// Selectors of k4handler_cmd_basic, by index.
constexpr Builder kBasic[K4_BASIC_MAX + 1] = {
    s9p_stop,        s9p_play,           s9p_record,
    StandbyOn,       StandbyOff,         s9p_eject,
    s9p_FF,          s9p_RW,             odetics_eraseAllID,
    odetics_inreset, odetics_outreset,   odetics_preview_inreset,
    odetics_preview_outreset, odetics_autoskip, s9p_remount,
    s9p_initialize,  s9p_reset,          StepForward1,
    StepReverse1,    s9p_EE_on,          s9p_EE_off,
};

// The forward builder for a value of 0 or more, else the reverse one with
// the magnitude.
int BySign(k4handler_handle h, std::int32_t v, int (*fwd)(s9p_packet*, std::int32_t),
           int (*rev)(s9p_packet*, std::int32_t)) {
  s9p_packet p;
  // -INT32_MIN does not exist; its magnitude is above every speed step anyway.
  const std::int32_t mag = v == INT32_MIN ? INT32_MAX : -v;
  // Zero counts as forward. A value of -250 calls the reverse builder with 250; for positive
  // values mag is negative but goes unused.
  int b = v >= 0 ? fwd(&p, v) : rev(&p, mag);
  return k4handler_exec_ack(h, &p, b);
}

// The int32_t parameter gives both step builders the exact function pointer type that BySign
// takes.
int StepFwd(s9p_packet* p, std::int32_t n) { return s9p_step_forward(p, static_cast<int>(n)); }
int StepRev(s9p_packet* p, std::int32_t n) { return s9p_step_reverse(p, static_cast<int>(n)); }

bool IsAck(const s9p_packet& p) { return p.frame[0] == 0x10; }

// An acknowledged command whose refusal (an answer that is not 10) prints a line.
int AckOrSay(k4handler_handle h, s9p_packet* p, int build, const char* line) {
  // Only a refusal prints the line; a failed build or exchange returns silently with its own
  // result code.
  if (k4handler_exec_built(h, p, build) != 0) return -1;
  if (!IsAck(*p)) {
    std::printf("%s", line);
    return k4handler_fail(h, S9P_PROTOCOL_ERROR);
  }
  return 0;
}

}  // namespace

int k4handler_fail(k4handler_handle h, std::int32_t result) {
  // Returning -1 lets callers record the reason and leave in one statement.
  h->last_err = result;
  return -1;
}

int k4handler_exec_built(k4handler_handle h, s9p_packet* p, int build) {
  // The builder left its reason in the packet, which usually lives on the caller's stack, so it is
  // copied to the handle before the packet is lost.
  if (build != 0) return k4handler_fail(h, p->result);
  return k4handler_exec_s9p(h, p);
}

int k4handler_exec_ack(k4handler_handle h, s9p_packet* p, int build) {
  if (k4handler_exec_built(h, p, build) != 0) return -1;
  return IsAck(*p) ? 0 : k4handler_fail(h, S9P_PROTOCOL_ERROR);
}

int s9p_answer_data_count(const s9p_packet* answer) {
  // CMD-1 0x74 announces 4 data bytes, so the frame must count 7: two command bytes, the data and
  // a checksum. With a count of 6 the result is -1. A plain acknowledgement, 0x10 with count 3,
  // gives 0, so 0 is a valid result and not an error.
  const int n = answer->frame[0] & 0x0F;
  return answer->count == n + 3 ? n : -1;
}

int k4handler_cmd_basic(k4handler_handle h, unsigned selector) {
  // The selector is unsigned, so this one comparison covers both ends of the table. Raising
  // K4_BASIC_MAX without adding a builder would leave a null pointer that the call below would
  // jump through.
  if (selector > K4_BASIC_MAX) return -1;
  s9p_packet p;
  int b = kBasic[selector](&p);
  return k4handler_exec_ack(h, &p, b);
}

int k4handler_cmd_var_play(k4handler_handle h, std::int32_t speed) {
  return BySign(h, speed, s9p_var_forward, s9p_var_reverse);
}
int k4handler_cmd_shuttle(k4handler_handle h, std::int32_t speed) {
  return BySign(h, speed, s9p_shuttle_forward, s9p_shuttle_reverse);
}
int k4handler_cmd_jog(k4handler_handle h, std::int32_t speed) {
  return BySign(h, speed, s9p_jog_forward, s9p_jog_reverse);
}
int k4handler_cmd_step(k4handler_handle h, std::int32_t frames) {
  return BySign(h, frames, StepFwd, StepRev);
}

int k4handler_cmd_cueWithData(k4handler_handle h, const char* timecode) {
  // k4handler_ack_with takes the parameter types from the builder's signature and casts the
  // arguments to them. It keeps the packet to itself, so the caller learns only success or
  // failure.
  return k4handler_ack_with(h, s9p_cueWithData, timecode);
}

int k4handler_cmd_preset_current(k4handler_handle h, std::uint32_t field) {
  s9p_packet p;
  // Builds and sends by itself instead of through k4handler_exec_built, because it needs the stage
  // at which an exchange failed. A failed build prints nothing.
  if (s9p_preset_current_field(&p, field) != 0) return k4handler_fail(h, p.result);
  int stage = K4_STAGE_DONE;
  if (k4handler_exec_s9p(h, &p, &stage) != 0) {
    // The stage only selects the number printed; the return value is -1 either way.
    std::printf("k4handler_send_s9p failed in %s:%d\n", "k4handler",
                stage == K4_STAGE_SEND ? 1886 : 1891);
    return -1;
  }
  // Here the exchange worked but the device did not acknowledge, so this gets a different message
  // from the one above.
  if (!IsAck(p)) {
    std::printf("preset current field failed\n");
    return k4handler_fail(h, S9P_PROTOCOL_ERROR);
  }
  return 0;
}

int k4handler_cmd_preset_field0(k4handler_handle h, std::uint32_t field) {
  return k4handler_ack_with(h, s9p_preset_field0, field);
}

int k4handler_cmd_preset_lastField(k4handler_handle h, std::uint32_t field) {
  return k4handler_ack_with(h, s9p_preset_lastField, field);
}

int k4handler_cmd_preset_channel(k4handler_handle h, int channel) {
  return k4handler_ack_with(h, s9p_preset_channel, channel);
}

int k4handler_cmd_save_clip_parameters(k4handler_handle h, int clip, std::uint32_t first,
                                       std::uint32_t second) {
  return k4handler_ack_with(h, s9p_save_clip_parameters, clip, first, second);
}

int k4handler_cmd_preset_clip_prev(k4handler_handle h, int clip, int other) {
  return k4handler_ack_with(h, s9p_preset_clip_prev, clip, other);
}

int k4handler_cmd_preset_clip_next(k4handler_handle h, int clip, int other) {
  return k4handler_ack_with(h, s9p_preset_clip_next, clip, other);
}

int k4handler_cmd_automode(k4handler_handle h, int on) {
  return k4handler_ack_with(h, odetics_automode, on);
}

int k4handler_cmd_loopmode(k4handler_handle h, int on) {
  s9p_packet p;
  int b = s9p_loopmode(&p, on);
  return AckOrSay(h, &p, b, "loopmode failed\n");
}

int k4handler_cmd_timermode(k4handler_handle h, int mode) {
  s9p_packet p;
  int b = s9p_timermode(&p, mode);
  return AckOrSay(h, &p, b, "timermode failed\n");
}

int k4handler_menu_recall_current(k4handler_handle h) {
  return k4handler_ack_with(h, s9p_menu_recall_current);
}

int k4handler_menu_recall_flash(k4handler_handle h) {
  return k4handler_ack_with(h, s9p_menu_recall_flash);
}

int k4handler_menu_preset_default(k4handler_handle h) {
  return k4handler_ack_with(h, s9p_menu_preset_default);
}

int k4handler_menu_save_flash(k4handler_handle h) {
  return k4handler_ack_with(h, s9p_menu_save_flash);
}

int k4handler_menu_commit_section(k4handler_handle h, int section) {
  return k4handler_ack_with(h, s9p_menu_commit_section, section);
}

int k4handler_menu_save_section(k4handler_handle h, int section, const std::uint8_t* bytes,
                                std::size_t length) {
  // The pointer and length are passed on together; any limit on the section size is for the
  // builder to enforce, as nothing is checked here.
  return k4handler_ack_with(h, s9p_menu_save_section, section, bytes, length);
}

int k4handler_menu_read_section(k4handler_handle h, int section, std::uint8_t* buffer) {
  s9p_packet p;
  int b = s9p_menu_read_section(&p, section);
  // Uses k4handler_exec_built because a data answer would fail the acknowledgement rule of
  // k4handler_exec_ack.
  if (k4handler_exec_built(h, &p, b) != 0) return -1;
  const int n = s9p_answer_data_count(&p);
  // The n < 0 test must precede the copy: -1 cast to size_t would become an enormous length. An
  // answer with no data passes and returns 0.
  if ((p.frame[0] >> 4) != 0x7 || p.frame[1] != 0xC0 || n < 0) {
    return k4handler_fail(h, S9P_PROTOCOL_ERROR);
  }
  std::memcpy(buffer, p.frame + 2, static_cast<std::size_t>(n));
  return n;
}
