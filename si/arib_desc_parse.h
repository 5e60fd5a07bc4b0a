// What the ARIB descriptor parsers add to the framework's parser frame: the
// descriptor copied into a zero-padded buffer, so that a byte-wise read or
// a selector reader past descriptor_length reads 0 and never leaves the
// caller's descriptor, and the string, digit and dump helpers of the
// records and printers. Internal to si/.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "arib_descriptor_parse.h"
#include "arib_descriptors.h"

namespace arib_desc {

// One descriptor being parsed: the framework's parse context (bit reader
// over the body, the record's chain) and the padded copy of the bytes.
class Desc {
 public:
  Desc(atsc::Parse& p, const std::uint8_t* descriptor);
  Desc(const Desc&) = delete;
  Desc& operator=(const Desc&) = delete;

  std::uint8_t length() const { return bytes_[1]; }
  // The body, followed by enough zeros for a selector of 255 bytes that
  // starts anywhere inside it.
  const std::uint8_t* body() const { return bytes_ + 2; }
  // Body byte `i`, 0 past the body.
  std::uint8_t At(std::uint32_t i) const { return i < length() ? body()[i] : 0; }
  memChain* chain() const { return p_.chain(); }

  // Reads past the body give 0; the reader warns once, at the first.
  std::uint32_t Bits(std::uint8_t n);
  std::uint8_t Byte() { return static_cast<std::uint8_t>(Bits(8)); }
  // Fields of up to 8 and up to 16 bits, at their record widths.
  std::uint8_t Bits8(std::uint8_t n) { return static_cast<std::uint8_t>(Bits(n)); }
  std::uint16_t Bits16(std::uint8_t n) { return static_cast<std::uint16_t>(Bits(n)); }
  void Skip(std::uint32_t n);

  // `n` bytes from the reader: the first `room` go to `to`, the rest are
  // passed over. Returns the number stored.
  std::uint32_t Text(char* to, std::uint32_t room, std::uint32_t n);
  // `n` bytes from the reader into a new area of the chain, with `extra`
  // zero bytes after them; null when the allocation fails.
  std::uint8_t* Copy(std::uint32_t n, std::uint32_t extra = 0);
  // `n` 4-bit digits as characters from '0' on (no check for 9), then a NUL.
  void Digits(char* to, unsigned n);

  template <typename T>
  T* Array(std::uint32_t count) { return p_.Array<T>(count); }

 private:
  bool Past(std::uint32_t n);

  atsc::Parse& p_;
  std::uint32_t used_ = 0;  // bits read or skipped
  bool over_ = false;
  std::uint8_t bytes_[2 + 255 + 255 + 2] = {};
};

// The framework's frame with the padded copy: `body(d, record)`.
template <typename T, typename Body>
ErrCode ParseDescriptor(const char* name, std::uint8_t tag, const std::uint8_t* descriptor, T** out, Body body) {
  return arib::ParseDescriptorRecord(name, tag, descriptor, out,
                                     [&](atsc::Parse& p, T* record, const std::uint8_t*) -> ErrCode {
                                       Desc d(p, descriptor);
                                       return body(d, record);
                                     });
}

// A Modified Julian Date of 16 bits: the days up to 1993-08-21 (49220)
// stand for the days past 2038-04-22.
inline std::uint32_t WrapMjd(std::uint32_t mjd) { return mjd <= 49220 ? mjd + 65536 : mjd; }

inline bool IsJpn(const char* code) { return code[0] == 'J' && code[1] == 'P' && code[2] == 'N' && code[3] == 0; }

// Printer frame: the null-record assertion, then the title line with the
// tag and the descriptor_length line, each in the printer's own format.
void BadRecord(const char* text);
void PrintHead(const AribDescriptor& head, const char* title, const char* length);
template <typename T>
const T& Head(const T* record, const char* badParam, const char* title, const char* length) {
  if (record == nullptr) BadRecord(badParam);
  PrintHead(*reinterpret_cast<const AribDescriptor*>(record), title, length);
  return *record;
}

// A printf format for one field line: `head` (itself a format, "   DMF[%d]")
// padded with blanks to `column`, then "= " and `value` ("%d = 0x%02X\n").
std::string Fmt(const char* head, unsigned column, const char* value);

// Hexadecimal dump under the ruler "   loc      0  1 ...": a row opens with
// `rowFormat` and the index every 16 bytes, ": " after 8.
void Dump(const std::uint8_t* bytes, unsigned count, const char* rowFormat);

}  // namespace arib_desc
