/*
 * Turns the text of a board file into a table from RF frequency to stream path, and looks
 * frequencies up in it. Read fetches the file up to a size limit and hands it to Parse, which
 * keeps the good lines as entries and reports the bad ones by line number. Channel numbers become
 * centre frequencies while parsing, so Find compares in Hz alone. Nothing is cached here: each
 * Read opens the file again.
 */
#include "halyard/board/channel_map.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>

#include "halyard/board/driver.h"

namespace halyard::board::channel_map {
namespace {

constexpr std::uint64_t kMHz = 1000000;
// Channel numbers are below this; frequencies in Hz are far above it.
constexpr std::uint64_t kLargestChannelNumber = 999;

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Takes the smaller from the larger, since an unsigned difference would wrap below zero.
std::uint64_t Distance(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : b - a; }

}  // namespace

std::uint64_t ChannelFrequencyHz(int channel) {
  // Channels 4 and 5 lie 10 MHz apart (69 and 79), so this band needs a table; the others step by
  // 6 MHz.
  static constexpr std::uint64_t kLowVhf[] = {57, 63, 69, 79, 85};
  if (channel >= 2 && channel <= 6) return kLowVhf[channel - 2] * kMHz;
  if (channel >= 7 && channel <= 13) return (177 + 6 * static_cast<std::uint64_t>(channel - 7)) * kMHz;
  // Channel 21 gives 473 + 6 * 7 = 515 MHz.
  if (channel >= 14 && channel <= 69) return (473 + 6 * static_cast<std::uint64_t>(channel - 14)) * kMHz;
  return 0;
}

int ChannelAt(std::uint64_t frequency_hz) {
  for (int ch = 2; ch <= 69; ++ch)
    if (Distance(ChannelFrequencyHz(ch), frequency_hz) <= kPullInHz) return ch;
  return 0;
}

Map Parse(std::string_view text) {
  Map map;
  map.present = true;
  int number = 0;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++number;
    auto fail = [&](const std::string& why) {
      map.errors.push_back("line " + std::to_string(number) + ": " + why);
    };
    // Everything from the first '#' is dropped, so a stream path cannot contain one.
    line = Trim(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    std::size_t split = line.find_first_of(" \t");
    std::string_view key = line.substr(0, split);
    std::string_view stream = split == std::string_view::npos ? std::string_view{} : Trim(line.substr(split));
    std::uint64_t value = 0;
    auto [at, ec] = std::from_chars(key.data(), key.data() + key.size(), value);
    // The whole key must be digits: "21x" stops before the end, and a number beyond 64 bits sets
    // ec.
    if (ec != std::errc{} || at != key.data() + key.size()) {
      fail("not a channel number or frequency: " + std::string(key));
      continue;
    }
    Entry e{value, 0, std::string(stream), number};
    if (value <= kLargestChannelNumber) {
      e.channel = static_cast<int>(value);
      e.frequency_hz = ChannelFrequencyHz(e.channel);
      if (e.frequency_hz == 0) {
        fail("no RF channel " + std::string(key));
        continue;
      }
    }
    if (e.stream.empty() || e.stream.front() != '/') {
      fail("the stream must be a path under the root, starting with '/'");
      continue;
    }
    // Find matches within kPullInHz, so a line for 21 and a later one for 515000000 collide, and
    // the earlier line stays.
    if (Find(map, e.frequency_hz) != nullptr) {
      fail("a channel at this frequency is mapped already");
      continue;
    }
    map.entries.push_back(std::move(e));
  }
  return map;
}

Map Read() {
  int fd = ::open(BoardFilePath(kFileName).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Map{};
  std::string text;
  char buf[4096];
  bool tooLong = false;
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    if (text.size() > kMaxBytes) {
      tooLong = true;
      break;
    }
  }
  ::close(fd);
  if (tooLong) {
    Map map;
    map.present = true;
    map.errors.push_back("longer than " + std::to_string(kMaxBytes) + " bytes: not read");
    return map;
  }
  return Parse(text);
}

const Entry* Find(const Map& map, std::uint64_t frequency_hz) {
  const Entry* best = nullptr;
  for (const Entry& e : map.entries) {
    std::uint64_t d = Distance(e.frequency_hz, frequency_hz);
    // The nearest entry wins; on a tie the strict comparison keeps the earlier one. The result
    // points into map.entries, so it lasts only as long as they do.
    if (d <= kPullInHz && (best == nullptr || d < Distance(best->frequency_hz, frequency_hz))) best = &e;
  }
  return best;
}

}  // namespace halyard::board::channel_map
