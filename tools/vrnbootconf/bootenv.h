// The boot loader's environment block on the boot disk: 13 header bytes,
// then "set NAME VALUE" lines, then any remaining text, ended by a zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace halyard::bootenv {

inline constexpr const char* kDeviceNode = "/dev/hda";
inline constexpr long kBlockOffset = 512;
inline constexpr std::size_t kBlockSize = 5120;
inline constexpr std::size_t kHeaderSize = 13;
// The boot loader's own limits on one entry.
inline constexpr std::size_t kMaxName = 31;
inline constexpr std::size_t kMaxValue = 255;

struct Entry {
  std::string name;
  std::string value;
};

// The parsed block.
struct Erecord {
  std::uint8_t header[kHeaderSize] = {};
  std::vector<Entry> entries;
  std::string remaining;
  // Names of "set" lines whose value was missing, so the parser took the
  // next line for it; such a block is not written back.
  std::vector<std::string> without_value;
};

// Parses a whole block. The block's last byte is treated as zero, so the
// text always ends inside it.
Erecord Parse(const std::uint8_t (&block)[kBlockSize]);

// The entry's value as stored, or null.
const std::string* Find(const Erecord& record, std::string_view name);

// Sets name to "text" (between double quotes), appending a new entry when
// the name is not there yet.
void Set(Erecord& record, std::string_view name, std::string_view text);

enum class BuildError { kNone, kNoValue, kNameTooLong, kValueTooLong, kTooLong, kNoReadBack };

// Rebuilds the block from the record in place: header, one line per entry,
// remaining text and its zero; bytes after that zero keep what they held.
// Refuses (block untouched, `detail` naming the entry) anything the boot
// loader or a later read could not take back as it was meant.
BuildError Build(const Erecord& record, std::uint8_t (&block)[kBlockSize], std::string* detail);

// The message for a refusal, one line.
std::string Describe(BuildError error, const std::string& detail);

// Diagnostic dump of the parsed form on standard output.
void Dump(const Erecord& record);

// Reads "A.B.C.D": four decimal octets 0..255 and nothing else.
bool ParseAddress(std::string_view text, std::uint8_t (&octets)[4]);
// A netmask: leading 255, contiguous ones, not all ones.
bool ValidNetmask(const std::uint8_t (&octets)[4]);
std::string FormatAddress(const std::uint8_t (&octets)[4]);

}  // namespace halyard::bootenv
