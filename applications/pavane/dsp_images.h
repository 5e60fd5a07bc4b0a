// The demodulator's DSP program: a data image and a code image that the
// player hands to the tuner driver at start-up and never looks inside.
#pragma once

#include <cstdint>

extern "C" {
extern const uint8_t* const dataOrenAdsp;
extern const uint32_t dataOrenAdspSize;
extern const uint8_t* const codeOrenAdsp;
extern const uint32_t codeOrenAdspSize;
}
