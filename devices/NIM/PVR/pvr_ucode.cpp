// The encoder's microcode image. Its bytes belong to the encoder; this
// build carries a fixed pseudo-random image of the right length, which the
// simulated encoder accepts by length and which tests check byte for byte.
#include "pvr.h"

namespace {

bool FillImage() {
  std::uint32_t x = 0x2545F491u;
  for (std::uint32_t i = 0; i < kUcodeLength; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    uCode[i] = static_cast<std::uint8_t>(x >> 24);
  }
  return true;
}

}  // namespace

extern "C" std::uint8_t uCode[kUcodeLength];
std::uint8_t uCode[kUcodeLength];

namespace {
const bool filled = FillImage();
}  // namespace
