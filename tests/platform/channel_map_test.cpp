// The tuner's channel map: lines read by channel or frequency, bad lines
// reported and skipped, and which entry a tuning receives.
#include <gtest/gtest.h>

#include <string>

#include "halyard/board/channel_map.h"

namespace {

namespace cm = halyard::board::channel_map;

TEST(ChannelMap, LinesNameAChannelOrAFrequency) {
  const cm::Map map = cm::Parse(
      "# what is on air\n"
      "\n"
      "30 /udma/broadcast/khal.ts\n"
      "  2\t/udma/a.ts   # low VHF, with a comment\r\n"
      "177000000 /udma/b b.ts\n"
      "69 /udma/c.ts");
  EXPECT_TRUE(map.present);
  EXPECT_TRUE(map.errors.empty()) << map.errors.front();
  ASSERT_EQ(map.entries.size(), 4u);
  struct Want {
    std::uint64_t hz;
    int channel;
    const char* stream;
    int line;
  };
  // Channel 30 becomes 473 MHz + (30 - 14) * 6 MHz = 569 MHz. A line that gives a frequency keeps
  // it as written and has channel 0.
  const Want want[] = {{569000000, 30, "/udma/broadcast/khal.ts", 3},
                       {57000000, 2, "/udma/a.ts", 4},
                       {177000000, 0, "/udma/b b.ts", 5},
                       {803000000, 69, "/udma/c.ts", 6}};
  for (std::size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(map.entries[i].frequency_hz, want[i].hz);
    EXPECT_EQ(map.entries[i].channel, want[i].channel);
    EXPECT_EQ(map.entries[i].stream, want[i].stream);
    EXPECT_EQ(map.entries[i].line, want[i].line);
  }
}

TEST(ChannelMap, BadLinesAreReportedAndSkipped) {
  struct Case {
    const char* line;
    const char* error;
  };
  // Channels 2 and 69 parse in the test above, so 1 and 70 sit just outside the range. The last
  // case is 100 kHz from channel 30 at 569 MHz, close enough to count as a duplicate.
  const Case cases[] = {
      {"ch30 /udma/x.ts", "line 2: not a channel number or frequency: ch30"},
      {"-5 /udma/x.ts", "line 2: not a channel number or frequency: -5"},
      {"30x /udma/x.ts", "line 2: not a channel number or frequency: 30x"},
      {"99999999999999999999999 /udma/x.ts", "line 2: not a channel number or frequency: 99999999999999999999999"},
      {"1 /udma/x.ts", "line 2: no RF channel 1"},
      {"70 /udma/x.ts", "line 2: no RF channel 70"},
      {"31", "line 2: the stream must be a path under the root, starting with '/'"},
      {"31 udma/x.ts", "line 2: the stream must be a path under the root, starting with '/'"},
      {"569100000 /udma/y.ts", "line 2: a channel at this frequency is mapped already"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const cm::Map map = cm::Parse(std::string("30 /udma/k.ts\n") + c.line + "\n32 /udma/z.ts\n");
    ASSERT_EQ(map.errors.size(), 1u);
    EXPECT_EQ(map.errors[0], c.error);
    ASSERT_EQ(map.entries.size(), 2u);  // the lines around it stand
    EXPECT_EQ(map.entries[1].channel, 32);
  }
  // An empty text still gives a map that is present, just without entries.
  EXPECT_TRUE(cm::Parse("").entries.empty());
  EXPECT_TRUE(cm::Parse("").present);
}

TEST(ChannelMap, ATuningReceivesTheNearestChannelInItsPullInRange) {
  const cm::Map map = cm::Parse("30 /udma/k.ts\n31 /udma/l.ts\n600000000 /udma/m.ts\n");
  struct Case {
    std::uint64_t hz;
    const char* stream;  // nullptr: nothing there
  };
  // The pull-in range is 500 kHz either way, ends included: 569500000 still receives channel 30,
  // one hertz more receives nothing. 572000000 lies 3 MHz from both channel 30 and channel 31.
  const Case cases[] = {
      {569000000, "/udma/k.ts"}, {569500000, "/udma/k.ts"}, {568500000, "/udma/k.ts"}, {569500001, nullptr},
      {575000000, "/udma/l.ts"}, {572000000, nullptr},      {600062500, "/udma/m.ts"}, {0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hz);
    const cm::Entry* e = cm::Find(map, c.hz);
    if (c.stream == nullptr) {
      EXPECT_EQ(e, nullptr);
    } else {
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->stream, c.stream);
    }
  }
  EXPECT_EQ(cm::Find(cm::Map{}, 569000000), nullptr);
  // The tuner's channel plan, and back.
  EXPECT_EQ(cm::ChannelFrequencyHz(6), 85000000u);
  EXPECT_EQ(cm::ChannelFrequencyHz(13), 213000000u);
  // The 6 MHz steps do not run on from channel 13 to 14: the frequency jumps by 260 MHz.
  EXPECT_EQ(cm::ChannelFrequencyHz(14), 473000000u);
  EXPECT_EQ(cm::ChannelFrequencyHz(0), 0u);
  EXPECT_EQ(cm::ChannelAt(569062500), 30);
  EXPECT_EQ(cm::ChannelAt(572000000), 0);
}

}  // namespace
