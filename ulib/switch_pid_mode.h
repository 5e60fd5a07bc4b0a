// How a decoder moves to a new PID; shared by the video context and audio
// stream interfaces.
#pragma once

#include <cstdint>

extern "C" {

enum SwitchPIDMode : std::uint32_t {
  SwitchPID_None = 0, SwitchPID_Immediate = 1, SwitchPID_ARIB_Seamless = 2, SwitchPID_Splice = 3,
};

}  // extern "C"
