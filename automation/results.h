// The result codes every layer of the automation client reports, and their
// texts. A leaf: it includes nothing of the client.
#pragma once

#include <cstdint>

// Texts in s9p_err_string.
enum s9p_result : std::int32_t {
  S9P_NO_ERROR = 0,
  S9P_CHECKSUM_ERROR = 1,
  S9P_COMMUNICATION_ERROR = 2,
  S9P_PROTOCOL_ERROR = 3,
  S9P_SEND_TIMEOUT = 4,
  S9P_RECEIVE_TIMEOUT = 5,
  S9P_SYSTEM_ERROR = 6,
  S9P_NOT_CONNECTED = 7,
  S9P_INVALID_ARGUMENT = 8,
  S9P_PERMISSION_DENIED = 9,
  S9P_NOT_IMPLEMENTED = 10,
  S9P_NOT_FOUND = 11,
  S9P_UNKNOWN_ERROR = 12,
};
constexpr int S9P_RESULT_COUNT = 13;
extern const char* const s9p_err_string[S9P_RESULT_COUNT];
