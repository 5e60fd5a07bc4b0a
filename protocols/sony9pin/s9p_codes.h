// The Sony 9-pin command codes, with the Odetics and player extensions, and
// the clip number's BCD form: one table for the client that sends them and
// the playout stand-in that answers them. Header only, no dependencies.
#pragma once

#include <cstdint>

// CMD-1: the group in the high four bits, the data count in the low four.
enum s9p_group : std::uint8_t {
  S9P_GROUP_SYSTEM = 0x0,
  S9P_GROUP_ANSWER = 0x1,     // ACK, NAK, device type
  S9P_GROUP_TRANSPORT = 0x2,
  S9P_GROUP_CONTROL = 0x3,    // initialise, remount, reset, channel
  S9P_GROUP_PRESET = 0x4,     // preset, select, menu sections
  S9P_GROUP_SENSE = 0x6,
  S9P_GROUP_SENSE_ANSWER = 0x7,
  S9P_GROUP_ID_ANSWER = 0x8,  // Odetics ID answers
  S9P_GROUP_ID = 0xA,         // Odetics ID commands
};

constexpr std::uint8_t s9p_cmd1(std::uint8_t group, unsigned count) {
  return static_cast<std::uint8_t>((group << 4) | (count & 0x0F));
}
constexpr std::uint8_t s9p_group_of(std::uint8_t cmd1) { return cmd1 >> 4; }
constexpr unsigned s9p_count_of(std::uint8_t cmd1) { return cmd1 & 0x0Fu; }

// CMD-2 by group.
enum s9p_system_cmd : std::uint8_t { S9P_DEVICE_TYPE = 0x11 };

enum s9p_answer_cmd : std::uint8_t { S9P_ACK = 0x01, S9P_NAK = 0x12 };

// NAK bits (third byte of 11 12 xx cs).
enum s9p_nak_bits : std::uint8_t {
  S9P_NAK_UNDEFINED = 0x01,
  S9P_NAK_NOT_READY = 0x02,
  S9P_NAK_CHECKSUM = 0x04,
  S9P_NAK_PARITY = 0x10,
  S9P_NAK_OVERRUN = 0x20,
  S9P_NAK_FRAMING = 0x40,
  S9P_NAK_TIMEOUT = 0x80,
};

enum s9p_transport_cmd : std::uint8_t {
  S9P_STOP = 0x00,
  S9P_PLAY = 0x01,
  S9P_RECORD = 0x02,
  S9P_STANDBY_OFF = 0x04,
  S9P_STANDBY_ON = 0x05,
  S9P_EJECT = 0x0F,
  S9P_FAST_FORWARD = 0x10,
  S9P_JOG_FORWARD = 0x11,
  S9P_VAR_FORWARD = 0x12,
  S9P_SHUTTLE_FORWARD = 0x13,
  S9P_STEP_FORWARD = 0x14,
  S9P_REWIND = 0x20,
  S9P_JOG_REVERSE = 0x21,
  S9P_VAR_REVERSE = 0x22,
  S9P_SHUTTLE_REVERSE = 0x23,
  S9P_STEP_REVERSE = 0x24,
  S9P_CUE_WITH_DATA = 0x31,
  S9P_EE_OFF = 0x60,
  S9P_EE_ON = 0x61,
  S9P_PRESET_CURRENT_FIELD = 0x9D,
  S9P_SAVE_CLIP_PARAMETERS = 0xAC,
};

enum s9p_control_cmd : std::uint8_t {
  S9P_INITIALIZE = 0x04,
  S9P_REMOUNT = 0x07,
  S9P_RESET = 0x09,
  S9P_PRESET_CHANNEL = 0x10,
};

enum s9p_preset_cmd : std::uint8_t {
  S9P_CAPTIONS_OFF = 0x00,  // the player's caption mode (40 00 / 40 01)
  S9P_CAPTIONS_ON = 0x01,
  S9P_SET_CC_FOREGROUND = 0x03,
  S9P_SET_CC_BACKGROUND = 0x04,
  S9P_SET_VIDEO_FORMAT = 0x05,
  S9P_SET_VIDEO_COLOR_SPACE = 0x06,
  S9P_SET_VIDEO_ASPECT_RATIO = 0x07,
  S9P_SET_CC_GEOMETRY = 0x08,
  S9P_ODETICS_IN_PRESET = 0x14,
  S9P_ODETICS_OUT_PRESET = 0x15,
  S9P_ODETICS_IN_RESET = 0x20,
  S9P_ODETICS_OUT_RESET = 0x21,
  S9P_TIMER_MODE = 0x36,
  S9P_ODETICS_AUTO_OFF = 0x40,
  S9P_ODETICS_AUTO_ON = 0x41,
  S9P_PRESET_CLIP_PREV = 0x96,
  S9P_PRESET_CLIP_NEXT = 0x97,
  S9P_PRESET_FIELD0 = 0xB4,
  S9P_SET_AUDIO_OUTPUT = 0xB4,  // with a selector: rendering 00, S/PDIF 01
  S9P_PRESET_LAST_FIELD = 0xB5,
  S9P_LOOP_MODE = 0xB7,
  S9P_MENU_SAVE_SECTION = 0xC0,
  S9P_MENU_COMMIT_SECTION = 0xC1,
  S9P_MENU_SAVE_FLASH = 0xC2,
  S9P_MENU_RECALL_CURRENT = 0xC3,
  S9P_MENU_RECALL_FLASH = 0xC4,
  S9P_MENU_PRESET_DEFAULT = 0xC5,
};

// Sense requests; the answer (group 7) carries the request's CMD-2.
enum s9p_sense_cmd : std::uint8_t {
  S9P_SENSE_TIMECODE = 0x0C,
  S9P_SENSE_STATUS = 0x20,
  S9P_SENSE_SPEED = 0x2E,
  S9P_SENSE_PREROLL = 0x31,
  S9P_SENSE_SERVO_REF = 0x33,
  S9P_SENSE_TIMER_MODE = 0x36,
  S9P_SENSE_FRAME_MODE = 0x38,
  S9P_SENSE_POSTROLL = 0x3C,
  S9P_SENSE_RECORD_INHIBIT = 0x3E,
  S9P_SENSE_INPUT_SOURCE = 0x50,
  S9P_SENSE_SYNC_OFFSET = 0x78,
  S9P_SENSE_RESOLUTION = 0x90,
  S9P_SENSE_CHASE_MODE = 0x91,
  S9P_SENSE_COMP_RATIO = 0x94,
  S9P_SENSE_VERSION = 0x95,
  S9P_SENSE_CLIP_PARAMETERS = 0x9A,
  S9P_SENSE_CAPACITY = 0x9F,
  S9P_SENSE_DISK_NAME = 0xA1,
  S9P_SENSE_CURRENT_FIELD = 0xA2,
  S9P_SENSE_CACHE_SIZE = 0xA8,
  S9P_SENSE_STEP_RECORD = 0xA9,
  S9P_SENSE_ODETICS = 0xAA,
  S9P_SENSE_AUDIO_CHANNELS = 0xAD,
  S9P_SENSE_VIDEO_STANDARD = 0xAE,
  S9P_SENSE_HARDWARE = 0xB0,          // 60 B0; with a data byte (61 B0) ...
  S9P_SENSE_PROTOCOL_VERSION = 0xB0,  // ... the protocol version
  S9P_SENSE_PRODUCT_NAME = 0xB1,
  S9P_SENSE_SERIAL_NUMBER = 0xB2,     // also the player's capture request
  S9P_SENSE_IP_ADDRESS = 0xB3,        // 60 B3; 61 B3 is the video information
  S9P_SENSE_VIDEO_INFO = 0xB3,
  S9P_SENSE_FIELD0 = 0xB4,            // 60 B4; 61 B4 is the audio information
  S9P_SENSE_AUDIO_INFO = 0xB4,
  S9P_SENSE_LAST_FIELD = 0xB5,
  S9P_SENSE_LOOP_MODE = 0xB7,
  S9P_SENSE_FILE_VIDEO_INFO = 0xBB,
  S9P_SENSE_FILE_AUDIO_INFO = 0xBC,
  S9P_SENSE_MENU_SECTION = 0xC0,
  S9P_SENSE_LIST = 0xC1,  // by its data byte: errors, loaded ID, clip range, ID length
};

// The data byte of the C1 sense request.
enum s9p_sense_list : std::uint8_t {
  S9P_LIST_ERRORS = 0x00,
  S9P_LIST_LOADED_ID = 0x01,
  S9P_LIST_CLIP_RANGE = 0x02,
  S9P_LIST_ID_LENGTH = 0x03,
};

// Odetics ID commands (group A; their answers group 8).
enum s9p_id_cmd : std::uint8_t {
  S9P_ID_AUTO_SKIP = 0x01,
  S9P_ID_RECORD_CUE_UP = 0x02,
  S9P_ID_IN_PREVIEW = 0x04,
  S9P_ID_OUT_PREVIEW = 0x05,
  S9P_ID_PREVIEW_IN_RESET = 0x06,
  S9P_ID_PREVIEW_OUT_RESET = 0x07,
  S9P_ID_ERASE = 0x10,  // A0: all IDs, A8: the one named
  S9P_ID_ERASE_SEGMENT = 0x11,
  S9P_ID_FIRST = 0x14,
  S9P_ID_NEXT = 0x15,
  S9P_ID_STATUS = 0x18,
  S9P_ID_STORAGE = 0x1C,
  S9P_ID_SET_DEVICE_ID = 0x20,
  S9P_ID_DEVICE_ID = 0x21,
};

constexpr int S9P_CLIP_MAX = 9999;

// The four decimal digits of v, one per four bits, thousands first; above
// 9999 the thousands do not fit their four bits and are cut to them.
constexpr void s9p_clip_digits(std::uint8_t out[2], unsigned v) {
  out[0] = static_cast<std::uint8_t>(((v / 1000) << 4) | ((v / 100) % 10));
  out[1] = static_cast<std::uint8_t>((((v / 10) % 10) << 4) | (v % 10));
}

// A clip number (0 to 9999; outside values are clamped) as four BCD digits.
constexpr void s9p_put_clip(std::uint8_t out[2], int clip) {
  if (clip < 0) clip = 0;
  if (clip > S9P_CLIP_MAX) clip = S9P_CLIP_MAX;
  s9p_clip_digits(out, static_cast<unsigned>(clip));
}

// Four decimal digits, one per four bits, back to a number (digits above 9
// are taken at face value).
constexpr int s9p_get_clip(const std::uint8_t in[2]) {
  return (in[0] >> 4) * 1000 + (in[0] & 0x0F) * 100 + (in[1] >> 4) * 10 + (in[1] & 0x0F);
}
