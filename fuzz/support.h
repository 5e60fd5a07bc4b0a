// What the fuzz targets share: a scratch HALYARD_ROOT of their own, a
// loaded board and libqvapi brought up in it, files written from the input
// for the parsers that take a path, exact copies of the input (so that
// AddressSanitizer sees any read past it) and the checks of properties that
// must hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace halyard::fuzz {

using Bytes = std::vector<std::uint8_t>;

// The process's scratch root (made and set as HALYARD_ROOT on first use,
// removed at exit with the board and the region pools' segment).
const std::string& Root();
// A board loaded in Root().
void LoadBoard();
// The board and libqvapi brought up in it, as a program starts.
void BringUpLibrary();
// Standard output goes to /dev/null: the printers still format every line.
void QuietStdout();
// From here on the process may create, change or remove files only under
// Root(), the working directory (libFuzzer's corpus and artifacts) and /dev;
// reading stays open. For targets whose parsers act on paths they are given.
void ConfineWrites();

// Writes the bytes to Root() + fixedPath, making its directories; returns
// the host path.
std::string WriteRootFile(const std::string& fixedPath, const std::uint8_t* data, std::size_t size);

// A property that must hold: ends the process with the text otherwise, so
// that libFuzzer records the input.
void Check(bool holds, const char* what);

// Reads the input front to back; past its end every read gives 0.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t U8() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::uint16_t U16() { return static_cast<std::uint16_t>(U8() << 8 | U8()); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(U16()) << 16 | U16(); }
  // Up to n bytes (fewer at the end).
  Bytes Take(std::size_t n);
  // Everything left.
  Bytes Rest() { return Take(size_ - pos_); }
  std::size_t Left() const { return size_ - pos_; }
  const std::uint8_t* Here() const { return data_ + pos_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// The section at the front of `in`: 3 + section_length bytes, cut from the
// input or zero-padded to that length; empty when fewer than 3 bytes are left.
Bytes TakeSection(Input& in);

}  // namespace halyard::fuzz
