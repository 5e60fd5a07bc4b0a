// Timecode strings and arithmetic: the conversions as tables, every frame of
// a day at 30 fps drop-frame both ways, and libavutil as an outside reference.
#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/rational.h>
#include <libavutil/timecode.h>
}

#include "tc.h"

namespace {

std::string Str(int (*fn)(char*, const char*, std::size_t), const char* text, int* result = nullptr) {
  char out[32] = "untouched";
  int r = fn(out, text, sizeof out);
  if (result != nullptr) *result = r;
  return out;
}

TEST(Timecode, FramesOfStrings) {
  const struct {
    const char* tc;
    int fps, drop;
    std::uint32_t frames;
  } cases[] = {
      {"01:00:00;00", 30, 1, 108000 - 108}, {"00:10:00;00", 30, 1, 17982},
      {"00:01:00;02", 30, 1, 1800},         {"00:01:00;00", 30, 1, 1800},  // moved to ;02
      {"00:00:01:00", 50, 0, 50},           {"00:00:01:00", 25, 0, 25},
      {"01:00:00:00", 25, 0, 90000},        {"00:00:59;29", 30, 1, 1799},
      {"01:00:00:00", 30, 0, 108000},       {"00:00:01;00", 60, 1, 60},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tc_tcstr2frames(c.tc, c.fps, c.drop), c.frames) << c.tc << " at " << c.fps;
  }
}

TEST(Timecode, StringsOfFrames) {
  const struct {
    std::uint32_t frames;
    int fps, drop;
    const char* tc;
  } cases[] = {
      {1800, 30, 1, "00:01:00;02"},   {1799, 30, 1, "00:00:59;29"},
      {3598, 30, 1, "00:02:00;02"},   {108000 - 108, 30, 1, "01:00:00;00"},
      {17982, 30, 1, "00:10:00;00"},  {90000, 25, 0, "01:00:00:00"},
      {50, 50, 0, "00:00:01:00"},     {0, 30, 1, "00:00:00;00"},
      {90000u * 100u, 25, 0, "100:00:00:00"},
  };
  for (const auto& c : cases) {
    char out[16];
    EXPECT_EQ(tc_frames2tcstr(c.frames, c.fps, c.drop, out, sizeof out), 0);
    EXPECT_STREQ(out, c.tc) << c.frames;
  }
  char out[TC_STRSIZE];
  ASSERT_EQ(tc_frames2tcstr_clip24(90000u * 25u + 25u, 25, 0, out), 0);
  EXPECT_STREQ(out, "01:00:01:00");
}

// Outputs stay within the caller's buffer; what does not fit is refused.
TEST(Timecode, OutputsStayInTheBuffer) {
  char out[16];
  std::memset(out, 'z', sizeof out);
  EXPECT_EQ(tc_frames2tcstr(90000u * 100u, 25, 0, out, 12), -1);
  EXPECT_EQ(out[0], '\0');
  EXPECT_EQ(out[12], 'z');
  std::memset(out, 'z', sizeof out);
  EXPECT_EQ(tc_fix_tcstr(out, "99:59:00:00", 6), -1);
  EXPECT_EQ(out[6], 'z');
  EXPECT_EQ(tc_fix_tcstr(out, "99:60:00:00", 13), 0);
  EXPECT_STREQ(out, "100:00:00:00");
  EXPECT_EQ(tcstr_reset(out, 30, 1, 11), -1);
  EXPECT_EQ(tcstr_reset(out, 30, 1, 12), 0);
  EXPECT_STREQ(out, "00:00:00;00");
}

TEST(Timecode, EveryFrameOfADayAtDropFrameRoundTrips) {
  const std::uint32_t day = 24 * (108000 - 108);
  std::set<std::string> labels;
  char out[TC_STRSIZE];
  for (std::uint32_t n = 0; n < day; ++n) {
    ASSERT_EQ(tc_frames2tcstr(n, 30, 1, out), 0);
    ASSERT_EQ(tc_tcstr2frames(out, 30, 1), n) << out;
    // A legal label: seconds 0 with frames 0 or 1 only at minutes 0, 10, 20 ...
    int m = (out[3] - '0') * 10 + (out[4] - '0');
    if (out[6] == '0' && out[7] == '0' && out[9] == '0' && out[10] <= '1') {
      ASSERT_EQ(m % 10, 0) << out;
    }
    ASSERT_EQ(tcstr_isnormal(out), 1);
    ASSERT_EQ(out[8], ';');
    labels.insert(out);
  }
  EXPECT_EQ(labels.size(), day);
  EXPECT_EQ(labels.count("00:01:00;00"), 0u);
  EXPECT_EQ(labels.count("00:01:00;01"), 0u);
  EXPECT_EQ(labels.count("00:10:00;00"), 1u);
}

TEST(Timecode, NonExistentLabelIsRefused) {
  char out[TC_STRSIZE];
  // "00:01:00;00" does not exist at drop-frame: it is moved, never kept.
  ASSERT_EQ(tcstr_validate(out, "00:01:00;00", 24, 1, 30, 1), 0);
  EXPECT_STREQ(out, "00:01:00;02");
  ASSERT_EQ(tcstr_validate(out, "00:01:00:00", 24, 0, 30, 1), 0);
  EXPECT_STREQ(out, "00:00:59;29");
  EXPECT_EQ(tc_tcstr2frames("00:01:00;00", 30, 1), tc_tcstr2frames("00:01:00;02", 30, 1));
  ASSERT_EQ(tc_frames2tcstr(tc_tcstr2frames("00:01:00;00", 30, 1), 30, 1, out), 0);
  EXPECT_STREQ(out, "00:01:00;02");
}

// libavutil's timecode strings as an outside reference for the same counts.
TEST(Timecode, AgreesWithLibavutil) {
  const struct {
    AVRational rate;
    int fps, drop;
  } rates[] = {{{30000, 1001}, 30, 1}, {{25, 1}, 25, 0}, {{30, 1}, 30, 0}, {{24, 1}, 24, 0}};
  for (const auto& r : rates) {
    AVTimecode ref;
    ASSERT_EQ(av_timecode_init(&ref, r.rate, r.drop ? AV_TIMECODE_FLAG_DROPFRAME : 0, 0, nullptr), 0);
    for (std::uint32_t n = 0; n < 24u * 3600u * 30u; n += 997) {
      char mine[TC_STRSIZE], theirs[AV_TIMECODE_STR_SIZE];
      ASSERT_EQ(tc_frames2tcstr(n, r.fps, r.drop, mine), 0);
      av_timecode_make_string(&ref, theirs, static_cast<int>(n));
      if (std::strlen(theirs) != 11) continue;  // past 24 hours the reference wraps
      ASSERT_STREQ(mine, theirs) << n << " at " << r.fps;
    }
  }
}

TEST(Timecode, Bcd) {
  const std::uint8_t a[4] = {0x15, 0x30, 0x59, 0x23};
  const std::uint8_t b[4] = {0x55, 0x30, 0x59, 0x23};
  char out[TC_STRSIZE];
  tc_bcd2tcstr(out, a);
  EXPECT_STREQ(out, "23:59:30:15");
  tc_bcd2tcstr(out, b);
  EXPECT_STREQ(out, "23:59:30;15");
  const struct {
    const char* text;
    std::uint8_t bcd[4];
  } cases[] = {
      {"1:2:3:4", {0x04, 0x03, 0x02, 0x01}},
      {"01:00:00;00", {0x40, 0x00, 0x00, 0x01}},
      {"23:59:59:29", {0x29, 0x59, 0x59, 0x23}},
      {"junk", {0, 0, 0, 0}},
      {"", {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    std::uint8_t bcd[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    tc_tcstr2bcd(bcd, c.text);
    EXPECT_EQ(std::memcmp(bcd, c.bcd, 4), 0) << c.text;
    if (c.text[0] == '0' || c.text[0] == '2') {
      tc_bcd2tcstr(out, bcd);
      EXPECT_STREQ(out, c.text);
    }
  }
}

TEST(Timecode, LooseTextRightToLeft) {
  const struct {
    const char* text;
    int result;
    const char* out;
  } cases[] = {
      {"1:2", 0, "00:00:01:02"},     {"1234", 0, "00:00:12:34"},    {"12345678", 0, "12:34:56:78"},
      {"12::34", 0, "00:12:00:34"},  {"123456789", -1, ""},         {"1-12", -1, ""},
      {"", 0, ""},
  };
  for (const auto& c : cases) {
    int r;
    EXPECT_EQ(Str(tcstr_reformat, c.text, &r), c.out) << c.text;
    EXPECT_EQ(r, c.result) << c.text;
    std::string fixed = Str(tc_tcstrFixFormat, c.text, &r);
    EXPECT_EQ(fixed, c.result == 0 ? std::string(c.out) : "untouched") << c.text;
  }
}

TEST(Timecode, LooseTextLeftToRight) {
  const struct {
    const char* text;
    int result;
    const char* out;
  } cases[] = {
      {"1:75:00", 0, "00:02:15:00"}, {"123456", 0, "00:12:34:56"}, {"12::34", 0, "00:00:12:34"},
      {"1:2:3:4:5", 0, "01:02:03:04"}, {"", -1, "00:00:00:00"},   {":12", -1, "00:00:00:00"},
  };
  for (const auto& c : cases) {
    int r;
    EXPECT_EQ(Str(tc_fix_tcstr, c.text, &r), c.out) << c.text;
    EXPECT_EQ(r, c.result) << c.text;
  }
  char out[TC_STRSIZE];
  EXPECT_EQ(tc_fix_tcstr(out, nullptr), -1);
  EXPECT_STREQ(out, "00:00:00:00");
}

TEST(Timecode, Checks) {
  const struct {
    const char* text;
    int valid, normal;
  } cases[] = {
      {"", 1, 0},           {"01:02:03:04", 1, 1}, {"01:02:03;04", 1, 1}, {"1:2", 1, 0},
      {"1::2", 0, 0},       {"1:2:3:4:5", 0, 0},   {"123456789", 0, 0},   {"12345678", 1, 0},
      {"1:", 1, 0},         {":1", 0, 0},          {"1-2", 0, 0},         {"01.02.03.04", 1, 1},
      {"01:02:03:0x", 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tcstr_isvalid(c.text), c.valid) << c.text;
    EXPECT_EQ(tcstr_isnormal(c.text), c.normal) << c.text;
  }
  EXPECT_EQ(tc_validstr("00:00:00:24", 25), 0);
  EXPECT_EQ(tc_validstr("00:00:00:25", 25), -1);
  EXPECT_EQ(tc_validstr("00:00:00:25", 50), -1);
}

TEST(Timecode, Validate) {
  char out[TC_STRSIZE];
  EXPECT_EQ(tcstr_validate(out, "25:61:70:40", 24, 1, 25, 0), 0);
  EXPECT_STREQ(out, "01:59:59:24");
  EXPECT_EQ(tcstr_validate(out, "1-2", 24, 1, 25, 0), -1);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(tcstr_validate(out, "", 24, 1, 25, 0), 0);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(tcstr_validate(out, "30:00:00:00", 0, 1, 25, 0), 0);  // no hour limit
  EXPECT_STREQ(out, "30:00:00:00");
}

TEST(Timecode, StepArithmetic) {
  const struct {
    const char* tc;
    bool up;
    int fps, drop, wrap, max;
    const char* out;
    int result;
  } cases[] = {
      {"23:59:59:24", true, 25, 0, 1, 24, "00:00:00:00", 0},
      {"23:59:59:24", true, 25, 0, 0, 24, "23:59:59:24", 0},
      {"00:00:59:29", true, 30, 1, 0, 24, "00:01:00;00", 0},  // the increment does not skip
      {"00:00:00:00", false, 25, 0, 1, 24, "23:59:59:24", 0},
      {"00:00:00:00", false, 25, 0, 0, 24, "00:00:00:00", 0},
      {"00:00:00:00", false, 25, 0, 1, 0, "00:00:00:00", -1},
      {"01:00:00:00", false, 25, 0, 0, 24, "00:59:59:24", 0},
      {"99:59:59:24", true, 25, 0, 0, 0, "100:00:00:00", 0},
  };
  for (const auto& c : cases) {
    char tc[16];
    std::strcpy(tc, c.tc);
    int r = c.up ? tcstr_incremente(tc, c.fps, c.drop, c.wrap, c.max, sizeof tc)
                 : tcstr_decremente(tc, c.fps, c.drop, c.wrap, c.max, sizeof tc);
    EXPECT_STREQ(tc, c.out) << c.tc;
    EXPECT_EQ(r, c.result) << c.tc;
  }
}

TEST(Timecode, SegmentArithmetic) {
  char out[TC_STRSIZE];
  EXPECT_EQ(tcstr_compute_duration(out, "00:00:10:00", "00:00:20:00", 25, 0, 24), 0);
  EXPECT_STREQ(out, "00:00:10:01");
  EXPECT_EQ(tcstr_compute_duration(out, "00:00:20:00", "00:00:10:00", 25, 0, 24), 0);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(tcstr_compute_duration(out, "00:00:20:00", "00:00:20:00", 25, 0, 24), 0);
  EXPECT_STREQ(out, "00:00:00:01");
  EXPECT_EQ(tcstr_compute_duration(out, "00:00:59:24", "00:01:00:00", 25, 0, 24), 0);
  EXPECT_STREQ(out, "00:00:00:02");

  EXPECT_EQ(tcstr_compute_eom(out, "00:00:10:00", "00:00:10:01", 25, 0, 0, 24), 0);
  EXPECT_STREQ(out, "00:00:20:00");
  EXPECT_EQ(tcstr_compute_eom(out, "00:00:00:00", "00:00:00:00", 25, 0, 1, 24), 0);
  EXPECT_STREQ(out, "23:59:59:24");
  EXPECT_EQ(tcstr_compute_eom(out, "00:00:00:00", "00:00:00:00", 25, 0, 0, 24), 0);
  EXPECT_STREQ(out, "00:00:00:00");
  EXPECT_EQ(tcstr_compute_eom(out, "23:00:00:00", "02:00:00:01", 30, 1, 0, 24), -1);
  EXPECT_STREQ(out, "00:00:00;00");
  EXPECT_EQ(tcstr_compute_eom(out, "23:00:00:00", "02:00:00:01", 25, 0, 1, 24), 0);
  EXPECT_STREQ(out, "01:00:00:00");
  EXPECT_EQ(tcstr_compute_eom(out, "00:00:10:00", "00:00:10:01", 25, 0, 0, 0), -1);

  EXPECT_EQ(tcstr_multiply(out, "00:00:10:10", 3, 25, 0, 0, 24), 0);
  EXPECT_STREQ(out, "00:00:31:05");
  EXPECT_EQ(tcstr_multiply(out, "10:00:00:00", 3, 25, 0, 0, 24), -1);
  EXPECT_STREQ(out, "00:00:00:00");
  EXPECT_EQ(tcstr_multiply(out, "10:00:00:00", 3, 25, 0, 1, 24), 0);
  EXPECT_STREQ(out, "06:00:00:00");
  EXPECT_EQ(tcstr_multiply(out, "10:00:00:00", -1, 25, 0, 1, 24), -1);
  EXPECT_EQ(tcstr_multiply(out, "99:59:59:24", 2147483647, 25, 0, 1, 24), 0);
}

TEST(Timecode, SumsAndDifferences) {
  char out[TC_STRSIZE];
  tc_tcstradd(out, "00:00:59;29", "00:00:00;01", 30, 1);
  EXPECT_STREQ(out, "00:01:00;02");
  tc_tcstrsub(out, "00:00:10:00", "00:00:20:00", 25, 0);
  EXPECT_STREQ(out, "00:00:00:00");
  tc_tcstrsub(out, "00:00:20:00", "00:00:10:05", 25, 0);
  EXPECT_STREQ(out, "00:00:09:20");
  EXPECT_EQ(tc_set_0(out), -1);
  EXPECT_STREQ(out, tcstr_tc0);
}

}  // namespace
