// The descriptor parsers' helpers and the printers' byte dump.
#include "arib_desc_parse.h"

#include <cstring>

namespace arib_desc {

Desc::Desc(atsc::Parse& p, const std::uint8_t* descriptor) : p_(p) {
  std::memcpy(bytes_, descriptor, 2u + descriptor[1]);
}

bool Desc::Past(std::uint32_t n) {
  if (over_) return true;
  used_ += n;
  over_ = used_ > 8u * length();
  return over_;
}

std::uint32_t Desc::Bits(std::uint8_t n) {
  if (over_) return 0;
  // The read that passes the end goes to the reader, which warns and stops.
  Past(n);
  return p_.Bits(n);
}

void Desc::Skip(std::uint32_t n) {
  if (over_) return;
  Past(n);
  // A body holds at most 2040 bits: a longer skip is past the end anyway.
  p_.Skip(static_cast<std::uint16_t>(n < 4096 ? n : 4096));
}

std::uint32_t Desc::Text(char* to, std::uint32_t room, std::uint32_t n) {
  std::uint32_t kept = n < room ? n : room;
  for (std::uint32_t i = 0; i < kept; ++i) to[i] = static_cast<char>(Byte());
  Skip(8 * (n - kept));
  return kept;
}

std::uint8_t* Desc::Copy(std::uint32_t n, std::uint32_t extra) {
  auto* to = static_cast<std::uint8_t*>(p_.Alloc(static_cast<std::uint64_t>(n) + extra));
  if (to == nullptr) return nullptr;
  for (std::uint32_t i = 0; i < n; ++i) to[i] = Byte();
  return to;
}

void Desc::Digits(char* to, unsigned n) {
  for (unsigned i = 0; i < n; ++i) to[i] = static_cast<char>('0' + Bits(4));
  to[n] = 0;
}

void BadRecord(const char* text) { AssertPrint("si/ARIB/Descriptor_Debug", __LINE__, text); }

std::string Fmt(const char* head, unsigned column, const char* value) {
  std::string f = head;
  if (f.size() < column) f.append(column - f.size(), ' ');
  return f + "= " + value;
}

void PrintHead(const AribDescriptor& head, const char* title, const char* length) {
  std::printf(title, head.descriptor_tag);
  std::printf(length, head.descriptor_length, head.descriptor_length);
}

void Dump(const std::uint8_t* bytes, unsigned count, const char* rowFormat) {
  std::printf("   loc      0  1  2  3  4  5  6  7    8  9  A  B  C  D  E  F");
  for (unsigned i = 0; i < count; ++i) {
    if (i % 16 == 0) {
      std::printf(rowFormat, i);
    } else if (i % 8 == 0) {
      std::printf(": ");
    }
    std::printf("  %02X ", bytes[i]);
  }
  std::printf("\n");
}

}  // namespace arib_desc
