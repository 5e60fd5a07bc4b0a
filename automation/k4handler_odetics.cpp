/*
 * Sends the Odetics ID commands as 9-pin packets and decodes the answers. Commands that return no
 * data go with their builder and arguments to k4handler_ack_with. The sense requests build a
 * packet, exchange it through k4handler_exec_built and accept an answer only if CMD-1 and the data
 * count fit, with CMD-2 checked too except for the next ID. The low digit of CMD-1 is the data
 * length, so 0x88 goes with eight bytes and 0x74 with four.
 */
#include "k4handler_odetics.h"

#include <cstring>

#include "k4handler_transport.h"
#include "tc.h"

namespace {

// First and next ID: the eight ID bytes and a zero; CMD-1 80 (no data)
// means the list is done.
int IdAnswer(k4handler_handle h, s9p_packet* p, int build, bool check_cmd2, char* out) {
  if (k4handler_exec_built(h, p, build) != 0) return -1;
  const bool whole = s9p_answer_data_count(p) == static_cast<int>(ODETICS_ID_LEN);
  // check_cmd2 is set for the first ID alone; for the next ID, CMD-2 may have any value.
  if (p->frame[0] == 0x88 && whole && (!check_cmd2 || p->frame[1] == 0x14)) {
    std::memcpy(out, p->frame + 2, ODETICS_ID_LEN);
    // The ID arrives without a terminator, so out needs ODETICS_ID_LEN + 1 bytes.
    out[ODETICS_ID_LEN] = '\0';
    return 0;
  }
  // Separates the normal end of a listing from a bad answer, so a caller looping over IDs should
  // read the result code before treating -1 as a fault. In both cases out is unchanged.
  return k4handler_fail(h, p->frame[0] == 0x80 ? S9P_NOT_FOUND : S9P_PROTOCOL_ERROR);
}

}  // namespace

int k4handler_cmd_odetics_inPreset(k4handler_handle h, const char* id, const char* tc) {
  return k4handler_ack_with(h, odetics_inPreset, id, tc);
}

int k4handler_cmd_odetics_outPreset(k4handler_handle h, const char* tc) {
  return k4handler_ack_with(h, odetics_outPreset, tc);
}

int k4handler_cmd_odetics_inPreview(k4handler_handle h, const char* id, const char* tc) {
  return k4handler_ack_with(h, odetics_inPreview, id, tc);
}

int k4handler_cmd_odetics_outPreview(k4handler_handle h, const char* tc) {
  return k4handler_ack_with(h, odetics_outPreview, tc);
}

int k4handler_cmd_odetics_recordCueUp(k4handler_handle h, const char* id, const char* tc) {
  return k4handler_ack_with(h, odetics_recordCueUp, id, tc);
}

int k4handler_cmd_odetics_eraseID(k4handler_handle h, const char* id) {
  return k4handler_ack_with(h, odetics_eraseID, id);
}

int k4handler_cmd_odetics_eraseSegment(k4handler_handle h, const char* tc1, const char* tc2) {
  return k4handler_ack_with(h, odetics_eraseSegment, tc1, tc2);
}

int k4handler_cmd_odetics_set_deviceID(k4handler_handle h, const std::uint8_t* name) {
  return k4handler_ack_with(h, odetics_set_deviceID, name);
}

int k4handler_cmd_odetics_sense_firstID(k4handler_handle h, char* out) {
  s9p_packet p;
  int b = odetics_sense_firstID(&p);
  return IdAnswer(h, &p, b, true, out);
}

int k4handler_cmd_odetics_sense_nextID(k4handler_handle h, char* out) {
  s9p_packet p;
  int b = odetics_sense_nextID(&p);
  return IdAnswer(h, &p, b, false, out);
}

int k4handler_cmd_odetics_sense_id_status(k4handler_handle h, const char* id, std::uint8_t* status) {
  s9p_packet p;
  int b = odetics_sense_id_status(&p, id);
  if (k4handler_exec_built(h, &p, b) != 0) return -1;
  // 0x81 announces one data byte, and that byte is handed out from byte 2 as received, without
  // being interpreted.
  if (p.frame[0] != 0x81 || p.frame[1] != 0x18 || s9p_answer_data_count(&p) != 1) {
    return k4handler_fail(h, S9P_PROTOCOL_ERROR);
  }
  if (status != nullptr) *status = p.frame[2];
  return 0;
}

int k4handler_cmd_odetics_sense_id_length(k4handler_handle h, const char* id, char* out) {
  s9p_packet p;
  int b = odetics_sense_lengthID(&p, id);
  if (k4handler_exec_built(h, &p, b) != 0) return -1;
  // The four data bytes are a BCD timecode, turned into text from byte 2 on. They are checked even
  // when out is null, so such a call still reports a malformed answer.
  if (p.frame[0] != 0x74 || p.frame[1] != 0xC1 || s9p_answer_data_count(&p) != 4) {
    return k4handler_fail(h, S9P_PROTOCOL_ERROR);
  }
  if (out != nullptr) tc_bcd2tcstr(out, p.frame + 2);
  return 0;
}
