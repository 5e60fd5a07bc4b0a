// The bit-level twin of ByteReader: reads fields most significant bit first
// from a byte range that it knows the end of. A read past the end sets a
// sticky error flag and yields zeros, so a header parser reads its fields in
// the order of the syntax and tests ok() once at the end.
#pragma once

#include <cstddef>
#include <cstdint>

namespace halyard {

class BitReader {
 public:
  BitReader(const void* data, std::size_t size)
      : data_(static_cast<const std::uint8_t*>(data)), bits_(std::uint64_t{size} * 8) {}

  bool ok() const { return ok_; }
  std::uint64_t bitPos() const { return pos_; }
  std::uint64_t bitsLeft() const { return ok_ ? bits_ - pos_ : 0; }

  // The next n bits (0 to 32) as an unsigned value.
  std::uint32_t u(unsigned n) {
    if (n == 0) return 0;
    if (n > 32 || !Take(n)) return 0;
    std::uint64_t at = pos_ - n;
    std::uint32_t value = 0;
    while (n > 0) {
      unsigned bit = static_cast<unsigned>(at % 8);
      unsigned take = 8 - bit < n ? 8 - bit : n;
      unsigned byte = data_[at / 8];
      value = (value << take) | ((byte >> (8 - bit - take)) & ((1u << take) - 1));
      at += take;
      n -= take;
    }
    return value;
  }
  bool flag() { return u(1) != 0; }
  void skip(std::uint64_t n) { Take(n); }
  // Moves to the next byte boundary (nothing when already on one).
  void align() { Take((8 - pos_ % 8) % 8); }

 private:
  bool Take(std::uint64_t n) {
    if (!ok_ || n > bits_ - pos_) {
      ok_ = false;
      pos_ = bits_;
      return false;
    }
    pos_ += n;
    return true;
  }

  const std::uint8_t* data_;
  std::uint64_t bits_;
  std::uint64_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace halyard
