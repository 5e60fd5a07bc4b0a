// The standard displays and timings: the table as enumerated, the timings'
// own arithmetic, look-ups, copies, comparisons, descriptions, and which
// timings the board's display units accept.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "display_unit.h"
#include "halyard/board/board.h"
#include "halyard/board/video.h"
#include "stdout_death.h"
#include "trace.h"
#include "video_display.h"
#include "video_fixture.h"

namespace {

namespace vd = halyard::board::video;
using halyard::testing::Printed;
using halyard::testing::VideoTest;

// The expected contents of one standard display. Flags that hold for all rows are checked in the
// test itself, and compositeSync is derived there as the opposite of rgb.
struct DisplayRow {
  std::uint32_t standard;
  const char* name;
  bool wide;
  std::uint8_t digitalOut;
  bool rgb, syncOnGreen, wide43;
  // Codes of the detailed timings in their order in the display. A 0 stands for a timing without a
  // code, and still takes up a position.
  std::vector<std::uint32_t> atsc;
};

// The row's position matters as much as its contents: row i must be what enumerator i + 1 returns.
// The identifiers do not ascend throughout, as 7415 and 7416 come before 7413 and 7414, so sorting
// the rows would break the test.
const DisplayRow kDisplays[] = {
    {7400, "HDTV Display 16:9", true, 12, false, false, false, {12, 11, 6, 5}},
    {7401, "SDTV Display 16:9", true, 12, false, false, false, {20, 19, 51, 50, 18, 17, 49, 48}},
    {7402, "SDTV Display 4:3", false, 12, false, false, false, {28, 27, 59, 58, 26, 25, 57, 56}},
    {7403, "1080I Display 16:9", true, 12, false, false, false, {0, 0, 0, 6, 5, 64, 4, 3, 103, 2, 1, 102, 101}},
    {7404, "720P Display 16:9", true, 12, false, false, false, {12, 11}},
    {7405, "480P Display 16:9", true, 12, false, false, false, {48}},
    {7406, "NTSC Display 4:3", false, 12, false, false, false, {58, 27}},
    {7407, "All Formats 16:9", true, 12, false, false, false, {6, 5, 12, 11, 49, 48, 51, 50}},
    {7408, "All Formats 4:3", false, 12, false, false, false, {91, 90, 97, 96, 57, 56, 59, 58}},
    {7409, "PC Monitor 16:9", true, 12, true, false, false, {6, 5, 12, 11, 49, 48}},
    {7410, "PC Monitor 4:3", false, 12, true, false, false, {91, 90, 97, 96, 57, 56}},
    {7411, "PAL Display", false, 12, false, false, false, {80}},
    {7415, "AS4933 Display", true, 12, false, false, false, {0, 64, 65, 66, 67, 68, 70, 69, 71, 72, 73, 74}},
    {7416, "AS4933 Narrow Display", false, 12, false, false, false, {0, 75, 76, 77, 78, 79, 81, 80, 82, 83, 84, 85}},
    {7413, "SMPTE 295M Display", true, 12, false, false, false, {0, 64}},
    {7414, "Special Display 16:9", true, 12, true, false, false, {98, 99, 100}},
    {7417, "ARIB D1 16:9", true, 16, false, true, true, {50}},
    {7418, "ARIB D1 4:3 Wide", false, 16, false, true, true, {58}},
    {7419, "ARIB D1 4:3", false, 16, false, true, false, {58}},
    {7420, "ARIB D2 16:9", true, 16, false, true, true, {48, 50}},
    {7421, "ARIB D2 4:3 Wide", false, 16, false, true, true, {56, 58}},
    {7422, "ARIB D2 4:3", false, 16, false, true, false, {56, 58}},
    {7423, "ARIB D3 16:9", true, 16, false, true, true, {5, 48, 50}},
    {7424, "ARIB D3 4:3 Wide", false, 16, false, true, true, {90, 56, 58}},
    {7425, "ARIB D3 4:3", false, 16, false, true, false, {90, 56, 58}},
    {7426, "ARIB D4 16:9", true, 16, false, true, true, {5, 11, 48, 50}},
    {7427, "ARIB D4 4:3 Wide", false, 16, false, true, true, {90, 96, 56, 58}},
    {7428, "ARIB D4 4:3", false, 16, false, true, false, {90, 96, 56, 58}},
    {7429, "ARIB 1125", true, 16, false, true, false, {5}},
    {7430, "ARIB DTV 16:9", true, 16, false, true, true, {5, 11, 48, 50}},
    {7431, "VESA Display", false, 12, false, false, false, {0, 33, 34}},
};

// Returns the table's own record, not a copy, so callers must not change or free it. EXPECT is
// used because ASSERT cannot appear in a function that returns a value; after a failed look-up the
// caller gets what the call left in d.
QVVideoDisplay* Standard(std::uint32_t id) {
  QVVideoDisplay* d = nullptr;
  EXPECT_EQ(GetStandardQVVideoDisplay(static_cast<StandardVideoDisplay>(id), &d), noError);
  return d;
}

// The tolerance is relative to b. With b = 45 and 0.001, values from 44.955 to 45.045 are
// accepted.
bool Near(double a, double b, double tolerance) { return std::fabs(a - b) <= std::fabs(b) * tolerance; }

TEST(StandardDisplays, EnumerateInTableOrderWithTheirTimings) {
  // A different number of displays stops the test here, before the loop could index past the end
  // of kDisplays.
  ASSERT_EQ(NumSMPTEVideoDisplays, std::size(kDisplays));
  for (std::uint32_t i = 0; i < NumSMPTEVideoDisplays; ++i) {
    const DisplayRow& row = kDisplays[i];
    SCOPED_TRACE(row.name);
    QVVideoDisplay* d = nullptr;
    ASSERT_EQ(EnumerateStandardQVVideoDisplays(0, i + 1, &d), noError);
    // Compares addresses, so enumeration and look-up by identifier must hand out the same record.
    EXPECT_EQ(d, Standard(row.standard));
    // The name is a fixed-size array that may be full without a terminator, so its length is
    // bounded by the array.
    EXPECT_EQ(std::string(d->monitorName, strnlen(d->monitorName, sizeof d->monitorName)), row.name);
    EXPECT_EQ(d->standard, row.standard);
    // Exact comparison works because the expected value is the same float division, not a rounded
    // decimal.
    EXPECT_EQ(d->aspectRatio, row.wide ? 16.0f / 9.0f : 4.0f / 3.0f);
    EXPECT_EQ(d->digitalOut, row.digitalOut);
    EXPECT_EQ(d->RGB, row.rgb);
    EXPECT_EQ(d->compositeSync, !row.rgb);
    EXPECT_EQ(d->syncOnGreen, row.syncOnGreen);
    EXPECT_EQ(d->wide_4_3, row.wide43);
    EXPECT_EQ(d->externalSidebar240, row.standard == ARIB_DTVDisplay);
    EXPECT_TRUE(d->analogOut && d->syncCodes && !d->extSync && !d->mainClip && !d->auxClip);
    EXPECT_EQ(d->separateSync, regularSeparateSync);
    EXPECT_EQ(d->pclk, pclkIgnore);
    // Standard displays carry detailed timings but no format summaries. A summary appears when a
    // display is copied for one chosen timing.
    EXPECT_EQ(d->numFormats, 0u);
    EXPECT_EQ(d->formats, nullptr);
    ASSERT_EQ(d->numDetailedTimings, row.atsc.size());
    for (std::size_t t = 0; t < row.atsc.size(); ++t) EXPECT_EQ(d->detailedTimings[t].atsc, row.atsc[t]) << t;
  }
  EXPECT_EQ(DefaultVideoDisplay, Standard(SMPTE_296M_StandardDisplay));
  // The default timing points into the default display's own array, at its first entry, which runs
  // at exactly 60 Hz.
  EXPECT_EQ(DefaultVideoTiming, &DefaultVideoDisplay->detailedTimings[0]);
  EXPECT_EQ(DefaultVideoTiming->frameRate, 60.0f);
}

// Every timing's line rate, frame rate, blanking and field lines agree.
TEST(StandardDisplays, TimingsAreConsistent) {
  for (std::uint32_t i = 0; i < NumSMPTEVideoDisplays; ++i) {
    const QVVideoDisplay* d = SMPTEVideoDisplayList[i];
    for (std::uint32_t k = 0; k < d->numDetailedTimings; ++k) {
      const DetailedVideoTiming& t = d->detailedTimings[k];
      SCOPED_TRACE(std::string(d->monitorName) + " #" + std::to_string(k));
      const double totalPixels = t.horizontalActivePixels + t.horizontalBlankingPixels;
      const double totalLines = t.verticalActiveLines + t.verticalBlankingLines;
      // Pixel clock is in MHz and line rate in kHz. For 1280 x 720 at 60 Hz, 74.25 * 1000 / (1280
      // + 370) gives 45.
      EXPECT_TRUE(Near(t.horizontalFrequency, t.pixelClock * 1000.0 / totalPixels, 0.001));
      // The timings 702 pixels wide at 50 Hz are left out of the frame rate check alone; their
      // line rate, blanking and field sums are still tested. Elsewhere, 45 kHz over 720 + 30 lines
      // gives 60 Hz.
      if (!(t.horizontalActivePixels == 702 && t.frameRate == 50.0f)) {
        EXPECT_TRUE(Near(t.frameRate, t.horizontalFrequency * 1000.0 / totalLines, 0.001));
      }
      // The side borders are part of the blanking width, not of the active pixels, so they belong
      // in this sum.
      EXPECT_EQ(t.horizontalFrontPorch + t.horizontalSyncPulseWidth + t.horizontalBackPorch + t.leftBorder +
                    t.rightBorder,
                t.horizontalBlankingPixels);
      // All lines of one field, with its sync, porches and borders. An interlaced timing spreads
      // its frame over two such sums; a progressive one puts all lines into the first and leaves
      // the second at 0.
      int f0 = t.verticalSyncPulseWidth0 + t.verticalBackPorch0 + t.topBorder0 + t.verticalActive0 +
               t.bottomBorder0 + t.verticalFrontPorch0;
      int f1 = t.verticalSyncPulseWidth1 + t.verticalBackPorch1 + t.topBorder1 + t.verticalActive1 +
               t.bottomBorder1 + t.verticalFrontPorch1;
      EXPECT_EQ(f0 + f1, totalLines);
      EXPECT_EQ(t.verticalActive0 + t.verticalActive1, t.verticalActiveLines);
      if (t.progressive) {
        EXPECT_EQ(f1, 0);
      }
      EXPECT_FALSE(t.sincFix);
    }
  }
}

// Enumerators start at 1, so with 31 displays both 0 and 32 are past the ends. The two calls treat
// their output differently on a miss: enumeration leaves it alone, while the look-up by identifier
// sets it to null.
TEST(StandardDisplays, EnumerationEndsAndLookupsMiss) {
  QVVideoDisplay* d = reinterpret_cast<QVVideoDisplay*>(0x1);
  EXPECT_EQ(EnumerateStandardQVVideoDisplays(0, 0, &d), enumerationCompleteError);
  EXPECT_EQ(EnumerateStandardQVVideoDisplays(0, 32, &d), enumerationCompleteError);
  EXPECT_EQ(d, reinterpret_cast<QVVideoDisplay*>(0x1));  // untouched
  // The output pointer may be null when the caller just wants to know whether that enumerator
  // exists.
  EXPECT_EQ(EnumerateStandardQVVideoDisplays(0, 31, nullptr), noError);
  EXPECT_EQ(GetStandardQVVideoDisplay(reserved_Display1, &d), notFoundError);
  EXPECT_EQ(d, nullptr);

  // A plug-and-play display comes first and pushes the table back by one.
  QVVideoDisplay pnp{};
  // The global points at a local variable, so it must be cleared before the test ends. Left set,
  // it would also shift the enumerators for later tests by one.
  pnpDisplay = &pnp;
  EXPECT_EQ(EnumerateStandardQVVideoDisplays(0, 1, &d), noError);
  EXPECT_EQ(d, &pnp);
  EXPECT_EQ(EnumerateStandardQVVideoDisplays(0, 2, &d), noError);
  EXPECT_STREQ(d->monitorName, "HDTV Display 16:9");
  EXPECT_EQ(EnumerateStandardQVVideoDisplays(0, 32, &d), noError);
  EXPECT_STREQ(d->monitorName, "VESA Display");
  // With the extra display in front there are 32 in all, so 33 is the first enumerator past the
  // end.
  EXPECT_EQ(EnumerateStandardQVVideoDisplays(0, 33, &d), enumerationCompleteError);
  pnpDisplay = nullptr;
}

// Names a timing by its display and its zero-based place in that display's detailed timings, which
// is one less than the number the printed form shows.
struct DescribeCase {
  std::uint32_t display;
  std::uint32_t index;
  const char* text;
};

TEST(StandardDisplays, DescribeTimingsAndDisplays) {
  // The dash after Hz marks a rate divided by 1.001, such as 59.94 shown as 60Hz-. For interlaced
  // timings the number is the frame rate, so PAL reads 25Hz and not 50.
  const DescribeCase cases[] = {
      {SMPTE_293M_StandardDisplay, 0, "720 x 483 P 60Hz-"},
      {PAL_StandardDisplay, 0, "720 x 576 I 25Hz"},
      {SMPTE_274M_StandardDisplay, 4, "1920 x 1080 I 30Hz-"},
      {SMPTE_296M_StandardDisplay, 0, "1280 x 720 P 60Hz"},
      {SMPTE_274M_StandardDisplay, 10, "1920 x 1080 P 24Hz-"},
      {VESA_StandardDisplay, 0, "1024 x 768 P 60Hz"},
  };
  for (const DescribeCase& c : cases) {
    char text[64];
    EXPECT_STREQ(DescribeQVVideoTiming(&Standard(c.display)->detailedTimings[c.index], text), c.text);
  }
  char text[64];
  QVVideoDisplay generic{};
  // An empty monitor name is replaced by a fixed text, so the description is not blank.
  EXPECT_STREQ(DescribeQVVideoDisplay(&generic, text), "Generic Monitor");
  std::memset(generic.monitorName, 'x', sizeof generic.monitorName);  // no terminator
  // The name has no terminator here. The description must stop at 21 characters by itself instead
  // of reading on into the fields after the name.
  EXPECT_STREQ(DescribeQVVideoDisplay(&generic, text), std::string(21, 'x').c_str());
  EXPECT_EQ(VideoDisplaysEqual(Standard(PAL_StandardDisplay), Standard(PAL_StandardDisplay)), 1);
  EXPECT_EQ(VideoDisplaysEqual(Standard(PAL_StandardDisplay), Standard(VESA_StandardDisplay)), 0);
  QVVideoDisplay a{}, b{};
  EXPECT_EQ(VideoDisplaysEqual(&a, &b), 1);  // two unnamed displays
  EXPECT_STREQ(DESCRIBE_QV_VIDEO_DISPLAY1(nullptr), "NULL");
  EXPECT_STREQ(DESCRIBE_QV_VIDEO_TIMING2(DefaultVideoTiming), "1280 x 720 P 60Hz");
  EXPECT_STREQ(videoSourceString(smpte274M), "SMPTE 274M");
  // A value that is not among the known sources is printed as its number instead of failing.
  EXPECT_STREQ(videoSourceString(atscStandardTiming), "unknown(52)");
}

TEST(StandardDisplays, SummaryMarksThousandOneRates) {
  const std::pair<float, bool> rates[] = {{29.97003f, true}, {59.94006f, true}, {23.97602f, true}, {30, false},
                                          {60, false},       {24, false},       {25, false},       {50, false}};
  for (auto [rate, tweak] : rates) {
    DetailedVideoTiming t{};
    t.frameRate = rate;
    VideoFormat f;
    SummarizeDetailedVideoTiming(&t, &f);
    EXPECT_EQ(f.tweak1001, tweak) << rate;
    EXPECT_EQ(f.frameRate, static_cast<int>(rate + 0.5f));
    // The source and code are carried over from the timing, which is zeroed above.
    EXPECT_EQ(f.source, 0u);
    EXPECT_EQ(f.atsc, 0u);
  }
}

TEST(StandardDisplays, TimingComparison) {
  const DetailedVideoTiming* t720 = &Standard(SMPTE_296M_StandardDisplay)->detailedTimings[0];
  const DetailedVideoTiming* t720x = &Standard(SMPTE_296M_StandardDisplay)->detailedTimings[1];
  // The third timing of this display has code 12, like the first one of the 720P display. Equality
  // is therefore found between records at different addresses.
  const DetailedVideoTiming* all720 = &Standard(AllFormatsDisplay)->detailedTimings[2];
  for (std::uint8_t exact : {0, 1}) {
    EXPECT_EQ(VideoTimingsEqual(t720, t720x, exact), 0);
    EXPECT_EQ(VideoTimingsEqual(t720, all720, exact), 1);
    EXPECT_EQ(VideoTimingsEqual(t720, t720, exact), 1);
    EXPECT_EQ(VideoTimingsEqual(t720, nullptr, exact), 0);
  }
  DetailedVideoTiming porch = *t720;
  // One pixel more of front porch is ignored in the loose comparison and makes the exact one fail.
  porch.horizontalFrontPorch += 1;
  EXPECT_EQ(VideoTimingsEqual(t720, &porch, 0), 1);
  EXPECT_EQ(VideoTimingsEqual(t720, &porch, 1), 0);
  DetailedVideoTiming colour = *t720;
  // Gamma and the detailed source do not count, even in the exact comparison.
  colour.gamma = 1.0f;
  colour.detailedSource = vesaGTFStandard;
  EXPECT_EQ(VideoTimingsEqual(t720, &colour, 1), 1);
}

TEST(StandardDisplays, CopiesOwnTheirArrays) {
  QVVideoDisplay* all = Standard(AllFormatsDisplay);
  // A null timing copies the display with all its timings. The array must be a new one, or freeing
  // the copy would free memory that belongs to the standard table.
  QVVideoDisplay* whole = CopyQVVideoDisplay(all, nullptr);
  ASSERT_NE(whole, nullptr);
  EXPECT_NE(whole->detailedTimings, all->detailedTimings);
  EXPECT_EQ(whole->numDetailedTimings, all->numDetailedTimings);
  EXPECT_EQ(std::memcmp(whole->detailedTimings, all->detailedTimings, sizeof(DetailedVideoTiming) * 8), 0);
  EXPECT_EQ(whole->formats, nullptr);

  // Given a timing, the copy keeps that one alone and adds a format summary of it. The chosen
  // timing was at index 1 in the source and is at index 0 in the copy.
  QVVideoDisplay* one = CopyQVVideoDisplay(all, &all->detailedTimings[1]);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->numDetailedTimings, 1u);
  EXPECT_EQ(one->numFormats, 1u);
  EXPECT_EQ(one->formats[0].horizontalActivePixels, 1920);
  EXPECT_EQ(one->formats[0].frameRate, 30);
  EXPECT_TRUE(one->formats[0].tweak1001);
  EXPECT_EQ(one->formats[0].wideScreen, false);
  EXPECT_EQ(VideoTimingsEqual(&one->detailedTimings[0], &all->detailedTimings[1], 1), 1);

  QVVideoDisplay* again = CopyQVVideoDisplay(one, nullptr);  // formats copied too
  ASSERT_NE(again, nullptr);
  // The second copy has its own formats array, so the three displays can be freed in any order
  // without one releasing another's memory.
  EXPECT_NE(again->formats, one->formats);
  EXPECT_EQ(again->formats[0].frameRate, 30);
  FreeQVVideoDisplay(whole);
  FreeQVVideoDisplay(one);
  FreeQVVideoDisplay(again);
  // Freeing a null display is allowed and does nothing.
  FreeQVVideoDisplay(nullptr);
}

// The standard-definition copy depends on the rate of the given timing and on what the display
// itself offers. The three parts below go from the 25 Hz case through a display with a fitting
// timing to displays that have none.
TEST(StandardDisplays, StandardDefinitionCopies) {
  // 25 Hz: the PAL display's timing with the given display's shape.
  QVVideoDisplay* as4933 = Standard(AS4933_StandardDisplay);
  QVVideoDisplay* pal = CopyStandardDefinitionQVVideoDisplay(as4933, &as4933->detailedTimings[1]);
  ASSERT_NE(pal, nullptr);
  EXPECT_STREQ(pal->monitorName, "PAL Display");
  ASSERT_EQ(pal->numDetailedTimings, 1u);
  EXPECT_EQ(pal->detailedTimings[0].verticalActiveLines, 576);
  EXPECT_FALSE(pal->detailedTimings[0].progressive);
  // The timing and the name come from the PAL display, which is 4:3, but the shape is that of the
  // display passed in, here 16:9.
  EXPECT_EQ(pal->aspectRatio, as4933->aspectRatio);

  // 29.97 Hz on a display with its own 720-wide interlaced timing.
  QVVideoDisplay* all = Standard(AllFormatsDisplay);
  QVVideoDisplay* own = CopyStandardDefinitionQVVideoDisplay(all, &all->detailedTimings[1]);
  ASSERT_NE(own, nullptr);
  EXPECT_STREQ(own->monitorName, "All Formats 16:9");
  ASSERT_EQ(own->numDetailedTimings, 1u);
  char text[64];
  // No dash at the end: the copy holds the exact 30 Hz timing of the display, although the timing
  // passed in is the 1.001 variant.
  EXPECT_STREQ(DescribeQVVideoTiming(own->detailedTimings, text), "720 x 480 I 30Hz");

  // No such timing of its own: NTSC from EIA-770.2, or ARIB D4 for wide-4:3 displays.
  QVVideoDisplay* hd = Standard(SMPTE_296M_StandardDisplay);
  QVVideoDisplay* ntsc = CopyStandardDefinitionQVVideoDisplay(hd, hd->detailedTimings);
  ASSERT_NE(ntsc, nullptr);
  EXPECT_STREQ(ntsc->monitorName, "SDTV Display 16:9");
  EXPECT_EQ(ntsc->detailedTimings[0].horizontalActivePixels, 720);
  QVVideoDisplay* arib = Standard(ARIB_1125Display);
  // A copy of the structure alone, made so that the flag can be set without changing the standard
  // table. It shares the table's timings array, which is why it is missing from the list freed
  // below.
  QVVideoDisplay wide = *arib;
  wide.wide_4_3 = true;
  QVVideoDisplay* d4 = CopyStandardDefinitionQVVideoDisplay(&wide, arib->detailedTimings);
  ASSERT_NE(d4, nullptr);
  EXPECT_STREQ(d4->monitorName, "ARIB D4 16:9");
  // Code 50 is the last of the four timings of ARIB D4 16:9, so the timing is searched for and not
  // simply the first one taken.
  EXPECT_EQ(d4->detailedTimings[0].atsc, 50u);
  for (QVVideoDisplay* d : {pal, own, ntsc, d4}) FreeQVVideoDisplay(d);
}

TEST(StandardDisplays, PrintedForm) {
  // Searches for parts of the text and not the whole, but within each part the mix of tabs and
  // spaces has to match. 1.77778 is 16 / 9 as printed with six significant digits.
  std::string out = Printed([] { ShowQVVideoDisplayData(Standard(SMPTE_296M_StandardDisplay)); });
  EXPECT_NE(out.find("  Monitor name string = \"720P Display 16:9\"  Aspect ratio (horizontal to vertical = "
                     "1.77778 to 1\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("  0 established/standard timings\n\t\tmonitorType:\tYPbPr\n  2 detailed timings\n"),
            std::string::npos);
  EXPECT_NE(out.find("    #1:\n      1280 x 720 @ 60Hz Progressive\n      Pixel clock = 74.25Mhz\n"
                     "      Horizontal frequency = 45Khz\n      370 x 30 blanking pixels\n"),
            std::string::npos);
  EXPECT_NE(out.find("      Blanking pedestal not required\n\t\tGamma = 2.2222\n"), std::string::npos);
  // PAL is interlaced, so the pulse width is printed for both fields.
  out = Printed([] { ShowDetailedVideoTiming(Standard(PAL_StandardDisplay)->detailedTimings); });
  EXPECT_NE(out.find("      Vertical pulse width = 3 lines (top field), 3 lines (bottom field)\n"),
            std::string::npos)
      << out;
}

using CallerErrors = ::testing::Test;

// These mistakes end the process instead of returning an error. Enumerator 0 is one of them here,
// while EnumerateStandardQVVideoDisplays answers it with enumerationCompleteError. Each call has
// one bad argument checked first, so each reaches its own message.
TEST(CallerErrors, NullDisplaysAndBadEnumerators) {
  EXPECT_LIB_DEATH(EnumerateSupportedVideoTimings(1, nullptr, noAuxVideo, nullptr),
                   "MonitorInfo.*EnumerateSupportedVideoTimings: NULL display");
  EXPECT_LIB_DEATH(EnumerateSupportedVideoTimings(0, DefaultVideoDisplay, noAuxVideo, nullptr),
                   "EnumerateSupportedVideoTimings: bad enumerator");
  EXPECT_LIB_DEATH(GetStandardSupportedVideoTiming(FORMAT_1280__720_60__P_16x9, nullptr, nullptr),
                   "GetStandardSupportedVideoTiming: bad display");
  char text[64];
  EXPECT_LIB_DEATH(DescribeQVVideoDisplay(nullptr, text), "DescribeQVVideoDisplay: NULL display");
}

// Which timings the board's units accept decides what a display supports.
using SupportedTimings = VideoTest;

// Collects the codes of the accepted timings until the first result other than noError. The end of
// this enumeration must set the output to null, unlike the enumeration of displays, which leaves
// it untouched.
std::vector<std::uint32_t> Supported(QVVideoDisplay* d, AuxVideoSetting aux) {
  std::vector<std::uint32_t> codes;
  DetailedVideoTiming* t = nullptr;
  for (std::uint32_t i = 1; EnumerateSupportedVideoTimings(i, d, aux, &t) == noError; ++i) codes.push_back(t->atsc);
  EXPECT_EQ(t, nullptr);
  return codes;
}

TEST_F(SupportedTimings, MainAuxAndDualSurfaceChecks) {
  QVVideoDisplay* hd = Standard(SMPTE_296M_StandardDisplay);
  DetailedVideoTiming* t = nullptr;
  ASSERT_EQ(EnumerateSupportedVideoTimings(1, hd, noAuxVideo, &t), noError);
  // The result points into the display's own array, so the caller does not free it.
  EXPECT_EQ(t, &hd->detailedTimings[0]);
  QVVideoDisplay* all = Standard(AllFormatsDisplay);
  EXPECT_EQ(Supported(all, noAuxVideo), (std::vector<std::uint32_t>{6, 5, 12, 11, 49, 48, 51, 50}));
  // The aux unit shows the main unit's picture in every aux setting.
  EXPECT_EQ(Supported(all, showAuxVideoAndGraphicsWide), (std::vector<std::uint32_t>{6, 5, 12, 11, 49, 48, 51, 50}));
  EXPECT_EQ(Supported(all, showAuxVideoPlaneOnlyNarrow), (std::vector<std::uint32_t>{6, 5, 12, 11, 49, 48, 51, 50}));
  EXPECT_EQ(Supported(all, showAuxDualSurface), (std::vector<std::uint32_t>{6, 5, 12, 11, 49, 48, 51, 50}));
  // The 1080p 60 Hz timings need more pixel clock than the chip has.
  EXPECT_EQ(Supported(Standard(SMPTE_274M_StandardDisplay), noAuxVideo),
            (std::vector<std::uint32_t>{6, 5, 64, 4, 3, 103, 2, 1, 102, 101}));
  DetailedVideoTiming* found = nullptr;
  // The 60x format selects the 1.001 variant, which is the display's second timing; the plain 60
  // format would select the first.
  EXPECT_EQ(GetStandardSupportedVideoTiming(FORMAT_1280__720_60x_P_16x9, hd, &found), noError);
  EXPECT_EQ(found, &hd->detailedTimings[1]);
  EXPECT_EQ(GetStandardSupportedVideoTiming(FORMAT__720__576_25__I_4x3, hd, &found), notFoundError);
  EXPECT_EQ(found, nullptr);
  // Checking leaves the units as they were.
  QVVideoDisplay* current = reinterpret_cast<QVVideoDisplay*>(0x1);
  GetCurrentQVVideoInformation(displayUnit_main, &current, nullptr);
  // Starts from a nonzero pointer, so the null proves that the query wrote its answer: after all
  // the checks no display is set on the main unit.
  EXPECT_EQ(current, nullptr);
}

TEST_F(SupportedTimings, RefusedCheckIsReturnedUnchanged) {
  QVVideoDisplay* hd = Standard(SMPTE_296M_StandardDisplay);
  DetailedVideoTiming* found = reinterpret_cast<DetailedVideoTiming*>(0x1);
  ASSERT_EQ(halyard::board::InjectFault(vd::kNode, vd::kInitializeMainQVDisplay, EIO), 0);
  std::string out = Printed([&] {
    // A request that fails is reported as generalError and not as notFoundError, so a driver
    // problem is not taken for an unsupported timing. The output is cleared in both cases.
    EXPECT_EQ(GetStandardSupportedVideoTiming(FORMAT_1280__720_60__P_16x9, hd, &found), generalError);
  });
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(out, "InitializeMainQVDisplay : ioctl failed\n: Input/output error\n");
}

}  // namespace

namespace {

using DisplayTracing = halyard::testing::VideoTest;

// The copy's trace does not appear while priority two alone is selected, so the second argument
// picks priorities and does not set a threshold that includes the higher ones.
TEST_F(DisplayTracing, LookupsAtPriorityTwoCopiesAtOne) {
  qvtrace(TRACE_DISPLAY, TRACE_P2, 0xFFFFFFFFu, 0);
  std::string out = Printed([] {
    QVVideoDisplay* d = nullptr;
    GetStandardQVVideoDisplay(PAL_StandardDisplay, &d);
    FreeQVVideoDisplay(CopyQVVideoDisplay(d, d->detailedTimings));
  });
  EXPECT_NE(out.find("GetStandardQVVideoDisplay(7411)"), std::string::npos) << out;
  EXPECT_NE(out.find("noError PAL Display"), std::string::npos) << out;
  EXPECT_EQ(out.find("CopyQVVideoDisplay"), std::string::npos) << out;
  qvtrace(TRACE_DISPLAY, TRACE_P1, 0xFFFFFFFFu, 0);
  out = Printed([] {
    // Takes PAL directly from the list, at index 11, because no look-up is needed to produce the
    // traces expected at this priority.
    QVVideoDisplay* d = SMPTEVideoDisplayList[11];
    FreeQVVideoDisplay(CopyQVVideoDisplay(d, d->detailedTimings));
  });
  EXPECT_NE(out.find("CopyQVVideoDisplay(PAL Display, 720 x 576 I 25Hz)"), std::string::npos) << out;
  EXPECT_NE(out.find("FreeQVVideoDisplay(PAL Display)"), std::string::npos) << out;
  // Trace settings are global to the process. Left on, they would add lines to the output that
  // other tests compare exactly.
  qvtrace(0, 0, 0, 0);
}

}  // namespace
