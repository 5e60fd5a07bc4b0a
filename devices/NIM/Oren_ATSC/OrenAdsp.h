// The demodulator's DSP program: a data image and a code image, handed
// to the DSP's loader at start-up and otherwise opaque to the player.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t kDataOrenAdspLength = 1770;   // 885 16-bit words
inline constexpr std::uint32_t kCodeOrenAdspLength = 15752;  // 3,938 32-bit words

extern const unsigned char (&dataOrenAdsp)[kDataOrenAdspLength];
extern const unsigned char (&codeOrenAdsp)[kCodeOrenAdspLength];
extern const std::uint32_t dataOrenAdspSize;
extern const std::uint32_t codeOrenAdspSize;
