// What is on air for the tuner module: a text file of the board,
// $HALYARD_ROOT/dev/channels.map, one channel a line:
//
//   # RF channel (2 to 69) or centre frequency in Hz, then the stream file
//   30         /udma/broadcast/khal.ts
//   581000000  /udma/broadcast/kvrn.ts
//
// A number below 1000 is an RF channel of the tuner's plan (2 to 6: 57, 63,
// 69, 79, 85 MHz; 7 to 13: 177 MHz + 6 MHz steps; 14 to 69: 473 MHz + 6 MHz
// steps), any other a centre frequency in Hz. The stream is a path under the
// root, as every system path. '#' starts a comment; blank lines are skipped;
// a line that does not read is reported and skipped, as is a second line for
// a frequency already mapped. Without the file every tuning locks and
// nothing is on air; with it the demodulator locks only where a channel is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace halyard::board::channel_map {

inline constexpr const char* kFileName = "channels.map";
// The demodulator's pull-in range around a channel's centre frequency.
inline constexpr std::uint64_t kPullInHz = 500000;
// Longest map read; a longer file is refused as a whole.
inline constexpr std::size_t kMaxBytes = 65536;

struct Entry {
  std::uint64_t frequency_hz;
  int channel;         // the RF channel the line named, 0 for a frequency
  std::string stream;  // path under the root
  int line;
};

struct Map {
  bool present = false;  // the file exists
  std::vector<Entry> entries;
  std::vector<std::string> errors;  // "line N: ..." for each line skipped
};

// Centre frequency of RF channel 2 to 69 in Hz, 0 for any other number.
std::uint64_t ChannelFrequencyHz(int channel);
// The RF channel whose centre lies within the pull-in range, 0 for none.
int ChannelAt(std::uint64_t frequency_hz);

Map Parse(std::string_view text);
// The board's map (present false when there is none or no board directory).
Map Read();
// The entry a tuning to `frequency_hz` receives: the nearest one within
// the pull-in range, nullptr for none.
const Entry* Find(const Map& map, std::uint64_t frequency_hz);

}  // namespace halyard::board::channel_map
