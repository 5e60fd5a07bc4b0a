// Louth (VDCP) frames: the command/answer record.
#pragma once

#include <cstdint>

constexpr unsigned LOUTH_FRAME_MAX = 256;

struct louth_packet {
  std::int32_t result;  // the client's result codes (s9p_result)
  std::uint8_t frame[LOUTH_FRAME_MAX];
  std::uint8_t count;   // byte count + 3 for a frame, 1 for 04, 2 for 05 xx
};
