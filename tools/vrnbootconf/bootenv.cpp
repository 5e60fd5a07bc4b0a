#include "bootenv.h"

#include <cstdio>
#include <cstring>

namespace halyard::bootenv {

namespace {

constexpr std::string_view kSet = "set ";

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string Line(const Entry& e) { return "set " + e.name + " " + e.value + "\n"; }

bool SameEntries(const Erecord& a, const Erecord& b) {
  if (a.entries.size() != b.entries.size() || a.remaining != b.remaining) return false;
  for (std::size_t i = 0; i < a.entries.size(); ++i) {
    if (a.entries[i].name != b.entries[i].name || a.entries[i].value != b.entries[i].value) {
      return false;
    }
  }
  return std::memcmp(a.header, b.header, kHeaderSize) == 0;
}

}  // namespace

Erecord Parse(const std::uint8_t (&block)[kBlockSize]) {
  Erecord record;
  std::memcpy(record.header, block, kHeaderSize);
  const char* start = reinterpret_cast<const char*>(block) + kHeaderSize;
  // The last byte counts as zero whatever the disk holds there.
  std::string_view text(start, strnlen(start, kBlockSize - kHeaderSize - 1));
  std::size_t pos = 0;
  while (text.substr(pos, kSet.size()) == kSet) {
    pos += kSet.size();
    while (pos < text.size() && IsSpace(text[pos])) ++pos;
    std::size_t name_end = pos;
    while (name_end < text.size() && !IsSpace(text[name_end])) ++name_end;
    Entry entry;
    entry.name.assign(text.substr(pos, name_end - pos));
    pos = name_end;
    bool crossed_line = false;
    while (pos < text.size() && IsSpace(text[pos])) {
      crossed_line = crossed_line || text[pos] == '\n';
      ++pos;
    }
    if (crossed_line || pos == text.size()) record.without_value.push_back(entry.name);
    std::size_t value_end = text.find('\n', pos);
    if (value_end == std::string_view::npos) value_end = text.size();
    entry.value.assign(text.substr(pos, value_end - pos));
    record.entries.push_back(std::move(entry));
    pos = value_end < text.size() ? value_end + 1 : value_end;
  }
  record.remaining.assign(text.substr(pos));
  return record;
}

const std::string* Find(const Erecord& record, std::string_view name) {
  for (const Entry& e : record.entries) {
    if (e.name == name) return &e.value;
  }
  return nullptr;
}

void Set(Erecord& record, std::string_view name, std::string_view text) {
  std::string value;
  value.reserve(text.size() + 2);
  value.append(1, '"').append(text).append(1, '"');
  for (Entry& e : record.entries) {
    if (e.name == name) {
      e.value = std::move(value);
      return;
    }
  }
  record.entries.push_back(Entry{std::string(name), std::move(value)});
}

BuildError Build(const Erecord& record, std::uint8_t (&block)[kBlockSize], std::string* detail) {
  detail->clear();
  if (!record.without_value.empty()) {
    *detail = record.without_value.front();
    return BuildError::kNoValue;
  }
  std::string text;
  for (const Entry& e : record.entries) {
    if (e.name.size() > kMaxName) {
      *detail = e.name;
      return BuildError::kNameTooLong;
    }
    if (e.value.size() > kMaxValue) {
      *detail = e.name;
      return BuildError::kValueTooLong;
    }
    text += Line(e);
  }
  text += record.remaining;
  // The text's zero may fall on the block's last byte at the latest.
  if (kHeaderSize + text.size() + 1 > kBlockSize) {
    return BuildError::kTooLong;
  }
  std::uint8_t rebuilt[kBlockSize];
  std::memcpy(rebuilt, block, kBlockSize);
  std::memcpy(rebuilt, record.header, kHeaderSize);
  std::memcpy(rebuilt + kHeaderSize, text.data(), text.size());
  rebuilt[kHeaderSize + text.size()] = 0;
  // Whatever passes the checks above must read back as the same record.
  if (!SameEntries(Parse(rebuilt), record)) return BuildError::kNoReadBack;
  std::memcpy(block, rebuilt, kBlockSize);
  return BuildError::kNone;
}

std::string Describe(BuildError error, const std::string& detail) {
  switch (error) {
    case BuildError::kNone:
      return "";
    case BuildError::kNoValue:
      return "ERROR: boot environment entry " + detail + " has no value\n";
    case BuildError::kNameTooLong:
      return "ERROR: boot environment entry name " + detail + " is longer than " +
             std::to_string(kMaxName) + " characters\n";
    case BuildError::kValueTooLong:
      return "ERROR: boot environment value of " + detail + " is longer than " +
             std::to_string(kMaxValue) + " characters\n";
    case BuildError::kTooLong:
      return "ERROR: boot environment does not fit its block of " + std::to_string(kBlockSize) +
             " bytes\n";
    case BuildError::kNoReadBack:
      return "ERROR: boot environment would not read back as written\n";
  }
  return "";
}

void Dump(const Erecord& record) {
  std::printf("ENV Strings\n");
  for (const Entry& e : record.entries) std::printf("Var: %s Value: %s\n", e.name.c_str(), e.value.c_str());
  std::printf("\n\n\n");
  std::printf("Remaining Strings\n");
  std::printf("%s\n", record.remaining.c_str());
}

bool ParseAddress(std::string_view text, std::uint8_t (&octets)[4]) {
  std::size_t pos = 0;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (pos >= text.size() || text[pos] != '.') return false;
      ++pos;
    }
    unsigned value = 0;
    std::size_t digits = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 4) {
      value = value * 10 + static_cast<unsigned>(text[pos] - '0');
      ++pos;
      ++digits;
    }
    if (digits == 0 || value > 255) return false;
    octets[i] = static_cast<std::uint8_t>(value);
  }
  return pos == text.size();
}

bool ValidNetmask(const std::uint8_t (&o)[4]) {
  const std::uint32_t mask = static_cast<std::uint32_t>(o[0]) << 24 | static_cast<std::uint32_t>(o[1]) << 16 |
                             static_cast<std::uint32_t>(o[2]) << 8 | o[3];
  const std::uint32_t host = ~mask;
  return o[0] == 255 && host != 0 && (host & (host + 1)) == 0;
}

std::string FormatAddress(const std::uint8_t (&o)[4]) {
  char text[16];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", o[0], o[1], o[2], o[3]);
  return text;
}

}  // namespace halyard::bootenv
