// The maker's DSP firmware is not part of this build; these images have its
// sizes (885 16-bit data words, 3,938 32-bit code words) and a fixed filler
// pattern, which is all the simulated demodulator needs.
#include "dsp_images.h"

#include <array>
#include <cstddef>

namespace {

template <std::size_t N>
constexpr std::array<uint8_t, N> Filler(uint32_t seed) {
  std::array<uint8_t, N> out{};
  uint32_t x = seed;
  for (std::size_t i = 0; i < N; ++i) {
    x = x * 1664525u + 1013904223u;
    out[i] = static_cast<uint8_t>(x >> 24);
  }
  return out;
}

constexpr std::array<uint8_t, 1770> kData = Filler<1770>(0x0D5Au);
constexpr std::array<uint8_t, 15752> kCode = Filler<15752>(0xC0DEu);

}  // namespace

extern "C" {
const uint8_t* const dataOrenAdsp = kData.data();
const uint32_t dataOrenAdspSize = kData.size();
const uint8_t* const codeOrenAdsp = kCode.data();
const uint32_t codeOrenAdspSize = kCode.size();
}
