// The tuner's channel map as the board reads it from its file: every entry
// names a channel of the plan or a frequency and a path under the root, no
// two lie within each other's pull-in range, and a tuning to an entry's
// frequency receives that entry.
#include <algorithm>
#include <string_view>

#include "halyard/board/channel_map.h"
#include "support.h"

namespace {

namespace cm = halyard::board::channel_map;
using halyard::fuzz::Check;

std::uint64_t Distance(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : b - a; }

void CheckMap(const cm::Map& map, std::size_t lines) {
  Check(map.entries.size() + map.errors.size() <= lines, "a line gives at most one entry or one error");
  for (std::size_t i = 0; i < map.entries.size(); ++i) {
    const cm::Entry& e = map.entries[i];
    Check(e.line >= 1 && static_cast<std::size_t>(e.line) <= lines, "an entry names its line");
    Check(!e.stream.empty() && e.stream.front() == '/', "an entry's stream is a path under the root");
    Check(e.frequency_hz != 0, "an entry has a frequency");
    Check(e.channel == 0 || cm::ChannelFrequencyHz(e.channel) == e.frequency_hz, "a channel entry is on the plan");
    for (std::size_t j = 0; j < i; ++j)
      Check(Distance(map.entries[j].frequency_hz, e.frequency_hz) > cm::kPullInHz, "no two entries overlap");
    Check(cm::Find(map, e.frequency_hz) == &e, "a tuning to an entry receives it");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  halyard::fuzz::LoadBoard();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  const cm::Map parsed = cm::Parse(text);
  CheckMap(parsed, lines);
  // The board's own file: the same map, or refused whole when too long.
  halyard::fuzz::WriteRootFile("/dev/channels.map", data, size);
  const cm::Map read = cm::Read();
  Check(read.present, "the written map is present");
  if (size > cm::kMaxBytes) {
    Check(read.entries.empty() && read.errors.size() == 1, "a map too long is refused whole");
  } else {
    Check(read.entries.size() == parsed.entries.size() && read.errors == parsed.errors,
          "the file reads as its text parses");
  }
  return 0;
}
