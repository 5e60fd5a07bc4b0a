// A bounded byte reader for file and wire formats: every read knows where
// the data ends, a read past it sets a sticky error flag and yields zeros,
// so a parser reads its fields in order and tests ok() once per record
// instead of doing its own bounds arithmetic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "halyard/bigendian.h"

namespace halyard {

class ByteReader {
 public:
  ByteReader(const void* data, std::size_t size)
      : data_(static_cast<const std::uint8_t*>(data)), size_(size) {}

  bool ok() const { return ok_; }
  std::size_t pos() const { return pos_; }
  std::size_t size() const { return size_; }
  std::size_t remaining() const { return ok_ ? size_ - pos_ : 0; }

  std::uint8_t u8() { return Take(1) ? data_[pos_ - 1] : 0; }
  std::uint16_t be16() { return Take(2) ? GetBE16(data_ + pos_ - 2) : 0; }
  std::uint32_t be32() { return Take(4) ? GetBE32(data_ + pos_ - 4) : 0; }
  std::uint64_t be64() { return Take(8) ? GetBE64(data_ + pos_ - 8) : 0; }

  // Copies n bytes out (zeros after a failed read).
  void bytes(void* out, std::size_t n) {
    if (Take(n)) {
      std::memcpy(out, data_ + pos_ - n, n);
    } else if (n != 0) {
      std::memset(out, 0, n);
    }
  }
  // The address of the next n bytes, or nullptr (and the flag set).
  const std::uint8_t* view(std::size_t n) { return Take(n) ? data_ + pos_ - n : nullptr; }
  void skip(std::size_t n) { Take(n); }
  // A reader over the next n bytes; this reader moves past them. A sub-reader
  // of a failed read is empty and failed.
  ByteReader sub(std::size_t n) {
    const std::uint8_t* p = view(n);
    ByteReader r(p, p != nullptr ? n : 0);
    if (p == nullptr) r.ok_ = false;
    return r;
  }

 private:
  bool Take(std::size_t n) {
    if (!ok_ || n > size_ - pos_) {
      ok_ = false;
      pos_ = size_;
      return false;
    }
    pos_ += n;
    return true;
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace halyard
