#include "odetics.h"

#include <cstring>

#include "s9p_commands.h"
#include "tc.h"

namespace {

constexpr std::uint8_t kPreset0 = s9p_cmd1(S9P_GROUP_PRESET, 0);
constexpr std::uint8_t kId0 = s9p_cmd1(S9P_GROUP_ID, 0);
constexpr std::uint8_t kId8 = s9p_cmd1(S9P_GROUP_ID, 8);  // with an ID

// The four forms of an ID/timecode command: base CMD-1 (no data), +4 with
// the BCD time, +8 with the ID, +C with both (time first).
int IdTimeForm(s9p_packet* p, std::uint8_t group, std::uint8_t cmd2, const char* id,
               const char* tc) {
  std::uint8_t b[14] = {group, cmd2};
  std::size_t n = 2;
  if (tc != nullptr) {
    tc_tcstr2bcd(b + n, tc);
    n += 4;
  }
  if (id != nullptr) {
    s9p_put_name8(b + n, id, ' ');
    n += ODETICS_ID_LEN;
  }
  b[0] = static_cast<std::uint8_t>(group | (n - 2));
  return s9p_direct(p, b, n);
}

int Fixed(s9p_packet* p, std::uint8_t cmd1, std::uint8_t cmd2) {
  const std::uint8_t b[2] = {cmd1, cmd2};
  return s9p_misc(p, b, 2);
}

int WithId(s9p_packet* p, std::uint8_t cmd1, std::uint8_t cmd2, const char* id) {
  std::uint8_t b[10] = {cmd1, cmd2};
  s9p_put_name8(b + 2, id, ' ');
  return s9p_misc(p, b, 10);
}

}  // namespace

int odetics_inPreset(s9p_packet* p, const char* id, const char* tc) {
  return IdTimeForm(p, kPreset0, S9P_ODETICS_IN_PRESET, id, tc);
}
int odetics_outPreset(s9p_packet* p, const char* tc) {
  return IdTimeForm(p, kPreset0, S9P_ODETICS_OUT_PRESET, nullptr, tc);
}
int odetics_inPreview(s9p_packet* p, const char* id, const char* tc) {
  return IdTimeForm(p, kId0, S9P_ID_IN_PREVIEW, id, tc);
}
int odetics_outPreview(s9p_packet* p, const char* tc) { return IdTimeForm(p, kId0, S9P_ID_OUT_PREVIEW, nullptr, tc); }
int odetics_recordCueUp(s9p_packet* p, const char* id, const char* tc) {
  return IdTimeForm(p, kId0, S9P_ID_RECORD_CUE_UP, id, tc);
}
int odetics_inreset(s9p_packet* p) { return Fixed(p, kPreset0, S9P_ODETICS_IN_RESET); }
int odetics_outreset(s9p_packet* p) { return Fixed(p, kPreset0, S9P_ODETICS_OUT_RESET); }
int odetics_automode(s9p_packet* p, int on) {
  return Fixed(p, kPreset0, on ? S9P_ODETICS_AUTO_ON : S9P_ODETICS_AUTO_OFF);
}
int odetics_autoskip(s9p_packet* p) { return Fixed(p, kId0, S9P_ID_AUTO_SKIP); }
int odetics_preview_inreset(s9p_packet* p) { return Fixed(p, kId0, S9P_ID_PREVIEW_IN_RESET); }
int odetics_preview_outreset(s9p_packet* p) { return Fixed(p, kId0, S9P_ID_PREVIEW_OUT_RESET); }
int odetics_eraseAllID(s9p_packet* p) { return Fixed(p, kId0, S9P_ID_ERASE); }
int odetics_eraseID(s9p_packet* p, const char* id) { return WithId(p, kId8, S9P_ID_ERASE, id); }

int odetics_eraseSegment(s9p_packet* p, const char* tc1, const char* tc2) {
  std::uint8_t b[10] = {kId8, S9P_ID_ERASE_SEGMENT};
  tc_tcstr2bcd(b + 2, tc1);
  tc_tcstr2bcd(b + 6, tc2);
  return s9p_misc(p, b, 10);
}

int odetics_sense_firstID(s9p_packet* p) { return Fixed(p, kId0, S9P_ID_FIRST); }
int odetics_sense_nextID(s9p_packet* p) { return Fixed(p, kId0, S9P_ID_NEXT); }
int odetics_sense_id_status(s9p_packet* p, const char* id) { return WithId(p, kId8, S9P_ID_STATUS, id); }
int odetics_sense_storage(s9p_packet* p) { return Fixed(p, kId0, S9P_ID_STORAGE); }

int odetics_set_deviceID(s9p_packet* p, const std::uint8_t* name) {
  std::uint8_t b[10] = {kId8, S9P_ID_SET_DEVICE_ID};
  if (name != nullptr) std::memcpy(b + 2, name, ODETICS_ID_LEN);
  return s9p_misc(p, b, 10);
}

int odetics_sense_deviceID(s9p_packet* p) { return Fixed(p, kId0, S9P_ID_DEVICE_ID); }
int odetics_sense_odetics(s9p_packet* p) { return Fixed(p, s9p_cmd1(S9P_GROUP_SENSE, 0), S9P_SENSE_ODETICS); }
int odetics_sense_loadedID(s9p_packet* p) {
  const std::uint8_t b[3] = {s9p_cmd1(S9P_GROUP_SENSE, 1), S9P_SENSE_LIST, S9P_LIST_LOADED_ID};
  return s9p_misc(p, b, 3);
}

int odetics_sense_lengthID(s9p_packet* p, const char* id) {
  std::uint8_t b[11] = {s9p_cmd1(S9P_GROUP_SENSE, 9), S9P_SENSE_LIST, S9P_LIST_ID_LENGTH};
  s9p_put_name8(b + 3, id, ' ');
  return s9p_misc(p, b, 11);
}
