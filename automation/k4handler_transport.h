// The 9-pin operations that expect an acknowledgement: transport control,
// steps and speeds, cue, presets, clip parameters and links, loop and timer
// modes, auto mode and the menu sections (with the one menu read). Each
// returns 0, or -1 with the handle's last result code set.
#pragma once

#include <cstddef>
#include <cstdint>

#include "k4handler.h"
#include "sony9p.h"

constexpr unsigned K4_BASIC_MAX = 20;  // highest selector of k4handler_cmd_basic

// Shared by every 9-pin command operation: the command pattern on a built
// packet (build is the builder's result; a failed build sends nothing and
// leaves its result code in the handle). On 0 the packet holds the answer.
int k4handler_exec_built(k4handler_handle h, s9p_packet* p, int build);
// The pattern, then the acknowledgement rule: CMD-1 10, else result 3.
int k4handler_exec_ack(k4handler_handle h, s9p_packet* p, int build);
// An answer's data count (low four bits of CMD-1) when the frame holds
// exactly that many data bytes, else -1.
int s9p_answer_data_count(const s9p_packet* answer);
// Sets the handle's last result code and returns -1.
int k4handler_fail(k4handler_handle h, std::int32_t result);

// An acknowledged command: build with the arguments, then k4handler_exec_ack.
template <typename... Params, typename... Args>
int k4handler_ack_with(k4handler_handle h, int (*build)(s9p_packet*, Params...), Args... args) {
  s9p_packet p;
  const int b = build(&p, static_cast<Params>(args)...);
  return k4handler_exec_ack(h, &p, b);
}

int k4handler_cmd_basic(k4handler_handle h, unsigned selector);
int k4handler_cmd_var_play(k4handler_handle h, std::int32_t speed);
int k4handler_cmd_shuttle(k4handler_handle h, std::int32_t speed);
int k4handler_cmd_jog(k4handler_handle h, std::int32_t speed);
int k4handler_cmd_step(k4handler_handle h, std::int32_t frames);
int k4handler_cmd_cueWithData(k4handler_handle h, const char* timecode);
int k4handler_cmd_preset_current(k4handler_handle h, std::uint32_t field);
int k4handler_cmd_preset_field0(k4handler_handle h, std::uint32_t field);
int k4handler_cmd_preset_lastField(k4handler_handle h, std::uint32_t field);
int k4handler_cmd_preset_channel(k4handler_handle h, int channel);
int k4handler_cmd_save_clip_parameters(k4handler_handle h, int clip, std::uint32_t first,
                                       std::uint32_t second);
int k4handler_cmd_preset_clip_prev(k4handler_handle h, int clip, int other);
int k4handler_cmd_preset_clip_next(k4handler_handle h, int clip, int other);
int k4handler_cmd_automode(k4handler_handle h, int on);
int k4handler_cmd_loopmode(k4handler_handle h, int on);
int k4handler_cmd_timermode(k4handler_handle h, int mode);
int k4handler_menu_recall_current(k4handler_handle h);
int k4handler_menu_recall_flash(k4handler_handle h);
int k4handler_menu_preset_default(k4handler_handle h);
int k4handler_menu_save_flash(k4handler_handle h);
int k4handler_menu_commit_section(k4handler_handle h, int section);
int k4handler_menu_save_section(k4handler_handle h, int section, const std::uint8_t* bytes,
                                std::size_t length);
// buffer: at least 15 bytes; returns the number of bytes written, or -1.
int k4handler_menu_read_section(k4handler_handle h, int section, std::uint8_t* buffer);
