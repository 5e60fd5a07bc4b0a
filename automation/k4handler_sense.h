// The 9-pin sense operations: the multiplexed sense by selector, status,
// timecode, clip range, clip parameters and status range. Each returns what
// its line says, or -1 with the handle's last result code set; an answer
// that fails the operation's acceptance rule gives result 3 and writes
// nothing to the caller's buffers.
#pragma once

#include <cstdint>

#include "k4handler.h"

constexpr unsigned K4_SENSE_BUFFER = 16;  // what k4handler_cmd_sense_basic may write

enum k4handler_sense_selector : int {
  K4_SENSE_STATUS = 0,
  K4_SENSE_ERRORS = 1,
  K4_SENSE_PRODUCT_NAME = 2,
  K4_SENSE_VERSION = 3,
  K4_SENSE_TIMECODE = 4,
  K4_SENSE_SERIAL_NUMBER = 5,
  K4_SENSE_ODETICS = 6,
  K4_SENSE_STORAGE = 7,
  K4_SENSE_DEVICE_ID = 8,
  K4_SENSE_LOADED_ID = 9,
  K4_SENSE_DEVICE_TYPE = 10,
  K4_SENSE_IP_ADDRESS = 30,
  K4_SENSE_PROTOCOL_VERSION = 40,
  K4_SENSE_LOOP_MODE = 41,
};

// buffer: 16 bytes. Returns the data count (the address text's length for
// selector 30), or -1.
int k4handler_cmd_sense_basic(k4handler_handle h, int selector, std::uint8_t* buffer);
int k4handler_cmd_sense_status(k4handler_handle h, std::uint8_t* buffer);
// selector 4 (current timecode) or 7 (Odetics storage time); text: 12 bytes.
int k4handler_cmd_sense_timecode(k4handler_handle h, int selector, char* text);
int k4handler_cmd_sense_clip_range(k4handler_handle h, int* first, int* last);
int k4handler_cmd_sense_clip_parameters(k4handler_handle h, int clip, std::uint32_t* first_value,
                                        std::uint32_t* second_value, int* third, int* fourth);
// buffer: 15 bytes; returns the number of status bytes written.
int k4handler_cmd_sense_status_range(k4handler_handle h, int start, int number,
                                     std::uint8_t* buffer);
