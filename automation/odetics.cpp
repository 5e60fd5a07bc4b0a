#include "odetics.h"

#include <cstring>

#include "s9p_commands.h"
#include "tc.h"

namespace {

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
  return IdTimeForm(p, 0x40, 0x14, id, tc);
}
int odetics_outPreset(s9p_packet* p, const char* tc) { return IdTimeForm(p, 0x40, 0x15, nullptr, tc); }
int odetics_inPreview(s9p_packet* p, const char* id, const char* tc) {
  return IdTimeForm(p, 0xA0, 0x04, id, tc);
}
int odetics_outPreview(s9p_packet* p, const char* tc) { return IdTimeForm(p, 0xA0, 0x05, nullptr, tc); }
int odetics_recordCueUp(s9p_packet* p, const char* id, const char* tc) {
  return IdTimeForm(p, 0xA0, 0x02, id, tc);
}
int odetics_inreset(s9p_packet* p) { return Fixed(p, 0x40, 0x20); }
int odetics_outreset(s9p_packet* p) { return Fixed(p, 0x40, 0x21); }
int odetics_automode(s9p_packet* p, int on) { return Fixed(p, 0x40, on ? 0x41 : 0x40); }
int odetics_autoskip(s9p_packet* p) { return Fixed(p, 0xA0, 0x01); }
int odetics_preview_inreset(s9p_packet* p) { return Fixed(p, 0xA0, 0x06); }
int odetics_preview_outreset(s9p_packet* p) { return Fixed(p, 0xA0, 0x07); }
int odetics_eraseAllID(s9p_packet* p) { return Fixed(p, 0xA0, 0x10); }
int odetics_eraseID(s9p_packet* p, const char* id) { return WithId(p, 0xA8, 0x10, id); }

int odetics_eraseSegment(s9p_packet* p, const char* tc1, const char* tc2) {
  std::uint8_t b[10] = {0xA8, 0x11};
  tc_tcstr2bcd(b + 2, tc1);
  tc_tcstr2bcd(b + 6, tc2);
  return s9p_misc(p, b, 10);
}

int odetics_sense_firstID(s9p_packet* p) { return Fixed(p, 0xA0, 0x14); }
int odetics_sense_nextID(s9p_packet* p) { return Fixed(p, 0xA0, 0x15); }
int odetics_sense_id_status(s9p_packet* p, const char* id) { return WithId(p, 0xA8, 0x18, id); }
int odetics_sense_storage(s9p_packet* p) { return Fixed(p, 0xA0, 0x1C); }

int odetics_set_deviceID(s9p_packet* p, const std::uint8_t* name) {
  std::uint8_t b[10] = {0xA8, 0x20};
  if (name != nullptr) std::memcpy(b + 2, name, ODETICS_ID_LEN);
  return s9p_misc(p, b, 10);
}

int odetics_sense_deviceID(s9p_packet* p) { return Fixed(p, 0xA0, 0x21); }
int odetics_sense_odetics(s9p_packet* p) { return Fixed(p, 0x60, 0xAA); }
int odetics_sense_loadedID(s9p_packet* p) {
  const std::uint8_t b[3] = {0x61, 0xC1, 0x01};
  return s9p_misc(p, b, 3);
}

int odetics_sense_lengthID(s9p_packet* p, const char* id) {
  std::uint8_t b[11] = {0x69, 0xC1, 0x03};
  s9p_put_name8(b + 3, id, ' ');
  return s9p_misc(p, b, 11);
}
