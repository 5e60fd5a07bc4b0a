/*
 * Builds sense requests, runs them over the handle's link and copies the accepted answers out to
 * the caller. Each operation gets a packet from a builder and hands it to Sense, which performs
 * the exchange, leaves the answer in that same packet and checks it. Only then is the caller's
 * memory written, so a refused answer leaves it untouched. Throughout, frame[0] is CMD-1, frame[1]
 * is CMD-2 and the data starts at frame + 2.
 */
#include "k4handler_sense.h"

#include <cstdio>
#include <cstring>

#include "halyard/bigendian.h"
#include "k4handler_transport.h"
#include "odetics.h"
#include "s9p_commands.h"
#include "tc.h"

namespace {

using Builder = int (*)(s9p_packet*);

// How an answer is accepted: by group (high four bits of CMD-1), and where
// given, by CMD-2 or by the whole CMD-1.
struct Acceptance {
  int group;   // -1: any
  int cmd1;    // -1: any
  int cmd2;    // -1: any
};

struct SenseEntry {
  Builder build;  // null: no request for this selector
  Acceptance accept;
};

constexpr Acceptance kGroup7{7, -1, -1};
constexpr Acceptance kGroup8{8, -1, -1};

// The array index is the selector, so rows must stay in numeric order and unused numbers need a
// null placeholder. Leaving out one of rows 34 to 39 would shift selectors 40 and 41 onto the
// wrong builders.
constexpr SenseEntry kSense[] = {
    /* 0 */ {s9p_sense_status, {7, -1, 0x20}},
    /* 1 */ {s9p_sense_errors, kGroup7},
    /* 2 */ {s9p_sense_productName, kGroup7},
    /* 3 */ {s9p_sense_version, kGroup7},
    /* 4 */ {s9p_sense_tc, kGroup7},
    /* 5 */ {s9p_sense_serialNumber, kGroup7},
    /* 6 */ {odetics_sense_odetics, kGroup7},
    /* 7 */ {odetics_sense_storage, kGroup8},
    /* 8 */ {odetics_sense_deviceID, kGroup8},
    /* 9 */ {odetics_sense_loadedID, {7, -1, 0xC1}},
    /* 10 */ {s9p_sense_device_type, {-1, 0x12, 0x11}},
    /* 11 */ {s9p_sense_preroll, kGroup7},
    /* 12 */ {s9p_sense_postroll, kGroup7},
    /* 13 */ {s9p_sense_speed, kGroup7},
    /* 14 */ {s9p_sense_frameMode, kGroup7},
    /* 15 */ {s9p_sense_recordInhibit, kGroup7},
    /* 16 */ {s9p_sense_timerMode, kGroup7},
    /* 17 */ {s9p_sense_servoRef, kGroup7},
    /* 18 */ {s9p_sense_inputSource, kGroup7},
    /* 19 */ {s9p_sense_syncOffset, kGroup7},
    /* 20 */ {s9p_sense_resolution, kGroup7},
    /* 21 */ {s9p_sense_chaseMode, kGroup7},
    /* 22 */ {s9p_sense_compRatio, kGroup7},
    /* 23 */ {s9p_sense_currentField, kGroup7},
    /* 24 */ {s9p_sense_k4Capacity, kGroup7},
    /* 25 */ {s9p_sense_diskName, kGroup7},
    /* 26 */ {s9p_sense_cacheSize, kGroup7},
    /* 27 */ {s9p_sense_stepRec, kGroup7},
    /* 28 */ {s9p_sense_nrAudioChannel, kGroup7},
    /* 29 */ {s9p_sense_videoStd, kGroup7},
    /* 30 */ {s9p_sense_ipAddress, kGroup7},
    /* 31 */ {s9p_sense_field0, kGroup7},
    /* 32 */ {s9p_sense_hardware, kGroup7},
    /* 33 */ {s9p_sense_lastField, kGroup7},
    /* 34 */ {nullptr, {}},
    /* 35 */ {nullptr, {}},
    /* 36 */ {nullptr, {}},
    /* 37 */ {nullptr, {}},
    /* 38 */ {nullptr, {}},
    /* 39 */ {nullptr, {}},
    /* 40 */ {s9p_sense_protocol_version, {7, -1, 0xB0}},
    /* 41 */ {s9p_sense_loop_mode, {-1, 0x71, 0xB7}},
};
constexpr int kSenseCount = static_cast<int>(sizeof kSense / sizeof kSense[0]);

// A negative field skips its test. With {7, -1, 0x20}, an answer starting 74 20 passes, because
// 0x74 >> 4 is 7 and CMD-2 matches, while 84 20 fails on the group.
bool Accepts(const Acceptance& a, const s9p_packet& p) {
  return (a.group < 0 || (p.frame[0] >> 4) == a.group) && (a.cmd1 < 0 || p.frame[0] == a.cmd1) &&
         (a.cmd2 < 0 || p.frame[1] == a.cmd2);
}

// Runs the pattern with a built request and applies the acceptance rule;
// returns the answer's data count, or -1 (result 3 for a refused answer,
// and for a frame whose count disagrees with its CMD-1).
int Sense(k4handler_handle h, s9p_packet* p, int build, const Acceptance& accept,
          int min_data = 0) {
  // A failed build or exchange returns here, before the frame is read, since the packet holds an
  // answer only when this call gives 0.
  if (k4handler_exec_built(h, p, build) != 0) return -1;
  const int n = s9p_answer_data_count(p);
  // A count of -1, meaning the frame length disagrees with CMD-1, is also caught by n < min_data
  // because min_data is never negative. Callers may therefore read min_data bytes from frame + 2
  // without another length check.
  if (n < min_data || !Accepts(accept, *p)) return k4handler_fail(h, S9P_PROTOCOL_ERROR);
  return n;
}

// Timecode answers may carry one of several CMD-2 values, which a single Acceptance cannot
// express, so the list is searched after the group check: 0x04 is accepted, 0x02 is not.
bool TimecodeCmd2(std::uint8_t c) {
  static constexpr std::uint8_t kAccepted[] = {0x00, 0x01, 0x04, 0x05, 0x06, 0x07,
                                               0x0C, 0x14, 0x15, 0x16, 0x17};
  for (std::uint8_t a : kAccepted) {
    if (a == c) return true;
  }
  return false;
}

}  // namespace

int k4handler_cmd_sense_basic(k4handler_handle h, int selector, std::uint8_t* buffer) {
  // The range test must come first, because it guards the table index used by the null test.
  if (selector < 0 || selector >= kSenseCount || kSense[selector].build == nullptr) return -1;
  const SenseEntry& e = kSense[selector];
  s9p_packet p;
  int b = e.build(&p);
  // The protocol version answer echoes the request's data byte, 00.
  const int min_data = selector == K4_SENSE_PROTOCOL_VERSION ? 1
                       : selector == K4_SENSE_IP_ADDRESS     ? 4
                                                             : 0;
  const int n = Sense(h, &p, b, e.accept, min_data);
  if (n < 0) return -1;
  const std::uint8_t* data = p.frame + 2;
  // Reading data[0] relies on the minimum of 1 requested above; an answer without data has already
  // been refused.
  if (selector == K4_SENSE_PROTOCOL_VERSION && data[0] != 0x00) {
    return k4handler_fail(h, S9P_PROTOCOL_ERROR);
  }
  if (selector == K4_SENSE_IP_ADDRESS) {
    // The longest text is four three-digit numbers and three dots, 15 characters, so with its
    // terminator it exactly fills the 16 bytes.
    return std::snprintf(reinterpret_cast<char*>(buffer), K4_SENSE_BUFFER, "%u.%u.%u.%u", data[0],
                         data[1], data[2], data[3]);
  }
  std::memcpy(buffer, data, static_cast<std::size_t>(n));
  // The count comes from four bits, so n is at most 15 and the terminator lands at buffer[15] at
  // the latest. Answers of 0 or 1 byte get no terminator, so callers must go by the returned count
  // for those.
  if (n >= 2) buffer[n] = 0;
  return n;
}

int k4handler_cmd_sense_status(k4handler_handle h, std::uint8_t* buffer) {
  return k4handler_cmd_sense_basic(h, K4_SENSE_STATUS, buffer);
}

int k4handler_cmd_sense_timecode(k4handler_handle h, int selector, char* text) {
  s9p_packet p;
  int b;
  if (selector == K4_SENSE_TIMECODE) {
    b = s9p_sense_tc(&p);
  } else if (selector == K4_SENSE_STORAGE) {
    b = odetics_sense_storage(&p);
  } else {
    return -1;
  }
  // The two requests are answered in different groups, 7 for the current timecode and 8 for the
  // storage time, so the rule has to follow the selector.
  const Acceptance accept = selector == K4_SENSE_TIMECODE ? kGroup7 : kGroup8;
  // Four BCD bytes make the time; a shorter answer has none to give.
  if (Sense(h, &p, b, accept, 4) < 0) return -1;
  if (selector == K4_SENSE_TIMECODE && !TimecodeCmd2(p.frame[1])) {
    return k4handler_fail(h, S9P_PROTOCOL_ERROR);
  }
  tc_bcd2tcstr(text, p.frame + 2);
  return 0;
}

int k4handler_cmd_sense_clip_range(k4handler_handle h, int* first, int* last) {
  s9p_packet p;
  int b = s9p_sense_clip_range(&p);
  // Fixing the whole CMD-1 also fixes the length: 0x74 means four data bytes, enough for the two
  // clip numbers read at offsets 2 and 4. No minimum is needed.
  if (Sense(h, &p, b, {-1, 0x74, 0xC1}) < 0) return -1;
  *first = s9p_get_clip(p.frame + 2);
  *last = s9p_get_clip(p.frame + 4);
  return 0;
}

int k4handler_cmd_sense_clip_parameters(k4handler_handle h, int clip, std::uint32_t* first_value,
                                        std::uint32_t* second_value, int* third, int* fourth) {
  s9p_packet p;
  int b = s9p_sense_clip_parameters(&p, clip);
  // 0x7C promises twelve data bytes, which the reads below use up exactly: two 4-byte values at
  // offsets 2 and 6, then two clip numbers at 10 and 12.
  if (Sense(h, &p, b, {-1, 0x7C, 0x9A}) < 0) return -1;
  *first_value = halyard::GetBE32(p.frame + 2);
  *second_value = halyard::GetBE32(p.frame + 6);
  *third = s9p_get_clip(p.frame + 10);
  *fourth = s9p_get_clip(p.frame + 12);
  return 0;
}

int k4handler_cmd_sense_status_range(k4handler_handle h, int start, int number,
                                     std::uint8_t* buffer) {
  s9p_packet p;
  int b = s9p_sense_status_range(&p, start, number);
  const int n = Sense(h, &p, b, {7, -1, 0x20});
  if (n < 0) return -1;
  // At most 15 bytes are copied and no terminator is added, unlike k4handler_cmd_sense_basic,
  // which is why a 15-byte buffer is enough here.
  std::memcpy(buffer, p.frame + 2, static_cast<std::size_t>(n));
  return n;
}
