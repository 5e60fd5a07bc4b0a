// The DSP images of this build. They are our own, not a maker's program:
// each is what the DSP's loader takes, a run of words (16 bits for data, 32
// for code) made of a magic word, the length in words, a pseudo-random
// payload and a last word that brings the sum of all words to 0. The loader
// reads the words big-endian; they are stored with their bytes reversed,
// since the driver reverses every word on the way out.
#include "OrenAdsp.h"

#include <cstddef>

namespace {

constexpr std::uint32_t kDataMagic = 0xDA7A;
constexpr std::uint32_t kCodeMagic = 0xC0DE5EED;

template <std::size_t N>
struct Image {
  unsigned char bytes[N];
};

template <std::size_t N, std::size_t Width>
constexpr Image<N> MakeImage(std::uint32_t magic, std::uint32_t seed) {
  static_assert(N % Width == 0 && N / Width >= 3);
  constexpr std::size_t kWords = N / Width;
  constexpr std::uint64_t kMask = (std::uint64_t{1} << (8 * Width)) - 1;
  Image<N> image{};
  std::uint64_t sum = 0;
  std::uint32_t x = seed;
  for (std::size_t i = 0; i < kWords; ++i) {
    std::uint64_t word;
    if (i == 0) {
      word = magic;
    } else if (i == 1) {
      word = kWords;
    } else if (i + 1 < kWords) {
      x ^= x << 13;  // xorshift32
      x ^= x >> 17;
      x ^= x << 5;
      word = x & kMask;
    } else {
      word = (kMask + 1 - sum) & kMask;
    }
    sum = (sum + word) & kMask;
    for (std::size_t k = 0; k < Width; ++k)  // least significant byte first
      image.bytes[i * Width + k] = static_cast<unsigned char>(word >> (8 * k));
  }
  return image;
}

constexpr Image<kDataOrenAdspLength> kData = MakeImage<kDataOrenAdspLength, 2>(kDataMagic, 0x1D872B41u);
constexpr Image<kCodeOrenAdspLength> kCode = MakeImage<kCodeOrenAdspLength, 4>(kCodeMagic, 0x6C078965u);

}  // namespace

const unsigned char (&dataOrenAdsp)[kDataOrenAdspLength] = kData.bytes;
const unsigned char (&codeOrenAdsp)[kCodeOrenAdspLength] = kCode.bytes;
const std::uint32_t dataOrenAdspSize = kDataOrenAdspLength;
const std::uint32_t codeOrenAdspSize = kCodeOrenAdspLength;
