// The screens of the error-statistics service, drawn in the test's thread
// into a device-memory pixmap and read back: main menu, group pages with
// their paging, columns and values, the help screen and the PNG dump.
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "QVDisplayList.h"
#include "errstat_fixture.h"
#include "halyard/board/gfx_blitter.h"
#include "os_kernel.h"

namespace {

using errstat::kSlot;

// Draws each screen by calling the service's drawing functions directly in the test's thread, then
// reads the pixmap back as text and colours. A test first calls Open, which fills the globals the
// service's own start would fill, and then Page or a drawing function. Those globals persist
// between calls, so the next-page results depend on the pages drawn before. Labels reads the rows
// on the screen and Expected builds the same list from the selector tables, so the two can be
// compared directly. TearDown takes the pixmap off the display list before the base fixture
// deletes it.
class Pages : public errstat::ScreenTest {
 protected:
  // The service's state as a start leaves it, without its task.
  void Open(int32_t w, int32_t h) {
    // Starting from a blank structure keeps one test's attributes out of the next, since attr is a
    // global of the service.
    attr = ErrorServiceAttributes{};
    attr.pixmap = Screen(w, h);
    attr.plane = 5;
    const char* keys[ES_KEYS] = {"NOT_SUPPORTED", "MOUSE SELECT", "CH+/-", "NOT_SUPPORTED", "EXIT",
                                 "MOUSE UP", "MOUSE DOWN", "NOT_SUPPORTED", "NOT_SUPPORTED", "REW",
                                 "PLAY/PAUSE", "INFO", "NOT_SUPPORTED", "HELP"};
    // Names go in by key position. The help screen leaves out the NOT_SUPPORTED entries, so nine
    // of these names appear there.
    for (int k = 0; k < ES_KEYS; ++k) std::snprintf(attr.keyNames[k], ES_KEY_NAME_BYTES, "%s", keys[k]);
    std::memcpy(colorClut, kSlot, sizeof colorClut);
    std::snprintf(esPngDirectory, sizeof esPngDirectory, "/udma/png/");
    esPixmapSema4 = OS_CreateMutexSemaphore("ES_PixMap_Sema4");
    ASSERT_NE(esPixmapSema4, 0u);
    // Rows are 30 pixels high, so 480 lines give 16: row 0 the title, row 1 the headings, rows 2
    // to 14 the statistics and row 15 the continuation mark.
    gRows = h / 30;
    gMainLevel = 1;
    bIsPixmapInserted = false;
    // Paging continues from gNextPosition, so a value left by an earlier test would change which
    // statistics a next-page call shows.
    gNextPosition = refreshCnt = 0;
    ASSERT_EQ(StartStopErrorServices(1), 0u);
    // Waits for sampling to be running, because the pages print sampled values.
    ASSERT_TRUE(errstat::WaitFor([] { return IsErrorServicesRunning() == 1; }));
  }
  void TearDown() override {
    // Must come before the base TearDown, which deletes the screen that attr.pixmap points to;
    // otherwise the display list would still refer to it.
    if (bIsPixmapInserted) QVGDL_deletePixMap(attr.pixmap);
    if (esPixmapSema4 != 0) OS_DeleteSemaphore(esPixmapSema4);
    esPixmapSema4 = 0;
    errstat::ScreenTest::TearDown();
  }
  // Shows a group, numbered from 1 to 5 as in the main menu. Mode 1 opens it at its first
  // statistic, mode 2 goes on to the next page and mode 3 draws again.
  void Page(int group, int mode) {
    const uint32_t* lists[] = {ESVideoSelectors, ESAudioSelectors, ESTransportSelectors,
                               ESAribSelectors, ESISRSelectors};
    const char* titles[] = {"VIDEO ERROR SERVICE", "AUDIO ERROR SERVICE", "TRANSPORT ERROR SERVICE",
                            "ARIB ERROR SERVICE", "ISR ERROR SERVICE"};
    gLevel1Grp = group;
    UtilErrServSelector(mode, lists[group - 1], titles[group - 1]);
  }
  // Instance -2 asks for the statistic's own label; instances from 0 up name its columns.
  static std::string Label(uint32_t id) {
    int32_t count = 0;
    const char* text = "";
    EXPECT_EQ(QVStatisticsInfo(id, -2, &count, &text), 0u);
    return text;
  }
  // The labels of the rows shown, from row 2 on.
  std::vector<std::string> Labels(int advance) const {
    std::vector<std::string> out;
    // Row r has its baseline at 30 * (r + 1) - 5, so row 2 is read at 85. The last row is left out
    // because it holds the continuation mark, and the first row without text ends the list.
    for (int r = 2; r < gRows - 1; ++r) {
      std::string t = TextAt(8, 30 * (r + 1) - 5, kSlot[ES_EMPHASIS], advance);
      if (t.empty()) break;
      out.push_back(t);
    }
    return out;
  }
  // Labels of n statistics starting at index `from`; the caller keeps the range inside the list.
  std::vector<std::string> Expected(const uint32_t* list, int from, int n) const {
    std::vector<std::string> out;
    for (int i = from; i < from + n; ++i) out.push_back(Label(list[i]));
    return out;
  }
};

TEST_F(Pages, VideoGroupPagesOnA480LineScreen) {
  Open(720, 480);
  EXPECT_EQ(gRows, 16);
  const int adv = errstat::kRegular08Advance;
  // The 36 video statistics fill pages of 13, 13 and 10. One more next-page step wraps to the
  // start, and the mode 3 step expects those same 13 rows again. The order matters, as each step
  // continues from the one before.
  struct Step {
    int mode, first, count;
    bool continued;
  } steps[] = {{1, 0, 13, true}, {2, 13, 13, true}, {2, 26, 10, false}, {2, 0, 13, true},
               {3, 0, 13, true}};
  for (const Step& s : steps) {
    SCOPED_TRACE(::testing::Message() << "mode " << s.mode << " from " << s.first);
    Page(1, s.mode);
    // Label column, single-value column and six instance columns: 130 + 85 + 720 = 935.
    EXPECT_EQ(gLineWidth, 130 + 85 + 6 * 120);
    EXPECT_EQ(TextAt(935 / 3, 25, kSlot[ES_TEXT], adv), "VIDEO ERROR SERVICE");
    EXPECT_EQ(TextAt(8, 55, kSlot[ES_EMPHASIS], adv), "Attribute");
    EXPECT_EQ(TextAt(134, 55, kSlot[ES_EMPHASIS], adv), "General");
    EXPECT_EQ(Labels(adv), Expected(ESVideoSelectors, s.first, s.count));
    // The mark starts at two thirds of the line width, 1870 / 3 = 623 in whole pixels, and on the
    // last row.
    EXPECT_EQ(TextAt(2 * 935 / 3, 30 * 16 - 5, kSlot[ES_MARK], adv), s.continued ? "Contd..." : "");
    EXPECT_EQ(Pixel(719, 30 * 15 + 4), s.continued ? kSlot[ES_BAR] : kSlot[ES_BACKGROUND]);
    // L (935) is wider than the screen: the bars run to its edge.
    EXPECT_EQ(Pixel(719, 30 * 2 + 4), kSlot[ES_BAR]);
    EXPECT_EQ(Pixel(0, 30 * 2 + 4), kSlot[ES_BAR]);
  }
  // Shown on the display list, replaced in place on every page.
  auto listed = halyard::board::gfx::DisplayList(0);
  // Five pages were drawn, yet a single entry is expected: a redraw must not insert the pixmap
  // again.
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].pixmap, reinterpret_cast<halyard::board::Addr>(attr.pixmap));
  EXPECT_EQ(listed[0].level, 5u);
  EXPECT_EQ(listed[0].alpha, 128u);
}

TEST_F(Pages, ValuesAsDecimalsAndNegativesInHexadecimal) {
  Open(720, 480);
  struct Case {
    // A negative prints as the hexadecimal form of its 32-bit integer, so -1 gives 0xffffffff.
    // Zero belongs to the decimals.
    float aspect;
    const char* shown;
  } cases[] = {{2.5f, "2.500\n"}, {-1.0f, "0xffffffff\n"}, {0.0f, "0.000\n"}, {NAN, "0x80000000\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    Seed([&](auto& k) {
      k.video.RetvideoInfoGlobalOutputFrameCount = 1234;
      k.video.RetvideoInfoDestAspectRatio = c.aspect;
    });
    // A page prints what has been sampled when it is drawn, so the test waits until both seeded
    // values have arrived. NaN needs its own check because it never compares equal, even to
    // itself.
    ASSERT_TRUE(errstat::WaitFor([&] {
      float v = Value(6037, -1);
      return Value(6009, -1) == 1234.0f && (std::isnan(c.aspect) ? std::isnan(v) : v == c.aspect);
    }));
    const int adv = errstat::kRegular08Advance;
    Page(1, 1);
    // TotFrameCnt is the fifth statistic: row 6.
    EXPECT_EQ(TextAt(130, 30 * 7 - 5, kSlot[ES_VALUE], adv), "1234.000");
    // Continues from the first page just drawn, so it begins at index 13. The 21st statistic has
    // index 20 and lands on row 2 + (20 - 13) = 9.
    Page(1, 2);
    // VidDstAspRatio is the 21st: row 9 of the second page. The newline
    // has no glyph and draws nothing.
    std::string shown = c.shown;
    shown.pop_back();
    EXPECT_EQ(TextAt(130, 30 * 10 - 5, kSlot[ES_VALUE], adv), shown);
  }
}

TEST_F(Pages, WideScreenUsesTheLargeFontAndTakesAllRows) {
  Open(1920, 1080);
  EXPECT_EQ(gRows, 36);
  const int adv = errstat::kBold18Advance;
  Page(1, 1);
  // 190 + 120 + 990 = 1300, narrower than the 1920-pixel screen, so here the right end of the bars
  // can be seen.
  EXPECT_EQ(gLineWidth, 190 + 120 + 6 * 165);
  EXPECT_EQ(Labels(adv), Expected(ESVideoSelectors, 0, 33));
  EXPECT_EQ(TextAt(2 * 1300 / 3, 30 * 36 - 5, kSlot[ES_MARK], adv), "Contd...");
  // Pixel 1299 is the last one inside a bar and 1300 the first outside, which pins the width
  // exactly.
  for (int y : {4, 34, 30 * 2 + 4, 30 * 35 + 4}) {  // title, headings, a row, continuation
    EXPECT_NE(Pixel(1299, y), kSlot[ES_BACKGROUND]) << y;
    EXPECT_EQ(Pixel(1300, y), kSlot[ES_BACKGROUND]) << y;
  }
  // 36 rows leave 33 for statistics, so the second page holds the remaining 3 of 36.
  Page(1, 2);
  EXPECT_EQ(Labels(adv), Expected(ESVideoSelectors, 33, 3));
  Page(5, 1);  // the interrupt counters fit on one page
  EXPECT_EQ(Labels(adv), Expected(ESISRSelectors, 0, 28));
  EXPECT_EQ(TextAt(2 * gLineWidth / 3, 30 * 36 - 5, kSlot[ES_MARK], adv), "");
}

TEST_F(Pages, MidWidthUsesTheMediumFont) {
  Open(1280, 720);
  Page(3, 1);
  // 190 + 150 + 910 = 1250. The 24 rows leave room for 21 statistics, so the 18 transport ones fit
  // on one page.
  EXPECT_EQ(gLineWidth, 190 + 150 + 7 * 130);
  EXPECT_EQ(TextAt(8, 55, kSlot[ES_EMPHASIS], errstat::kRegular10Advance), "Attribute");
  EXPECT_EQ(Labels(errstat::kRegular10Advance), Expected(ESTransportSelectors, 0, 18));
}

TEST_F(Pages, InstanceColumnsGetHeadingsInOrderOfFirstAppearance) {
  Open(1920, 1080);
  Seed([](auto& k) {
    // Every column gets a different nonzero value, so a value drawn in the wrong column shows up.
    for (int c = 0; c < 10; ++c) k.audio.RetAudioEncodeFormat[c] = uint32_t(c + 1);
    k.audio.RetnumAudioErrors = 0;
  });
  // Instance 8 is the last of the nine reported, and its seed is 8 + 1 = 9.
  ASSERT_TRUE(errstat::WaitFor([] { return Value(6047, 8) == 9.0f; }));
  const int adv = errstat::kBold18Advance;
  Page(2, 1);
  int32_t count = 0;
  const char* text = "";
  ASSERT_EQ(QVStatisticsInfo(6047, -2, &count, &text), 0u);
  ASSERT_EQ(count, 9);
  // AudErrs/sec is a single value in row 2; AudEncFmt fills the columns in row 3.
  EXPECT_EQ(TextAt(180, 30 * 3 - 5, kSlot[ES_VALUE], adv), "0.000");
  EXPECT_EQ(gColsPopulated, count);
  for (int c = 0; c < count; ++c) {
    SCOPED_TRACE(c);
    const char* name = "";
    QVStatisticsInfo(6047, c, &count, &name);
    // Instance columns start after the label and single-value columns and are 170 apart: column 0
    // at 300, column 8 at 1660.
    const int x = 180 + 120 + c * 170;
    EXPECT_EQ(TextAt(x, 55, kSlot[ES_EMPHASIS], adv), name);
    char value[16];
    std::snprintf(value, sizeof value, "%d.000", c + 1);
    EXPECT_EQ(TextAt(x, 30 * 4 - 5, kSlot[ES_VALUE], adv), value);
  }
}

TEST_F(Pages, AribPageShowsOnlyItsHeadings) {
  Open(720, 480);
  Page(4, 1);
  const int adv = errstat::kRegular08Advance;
  EXPECT_EQ(TextAt(8, 55, kSlot[ES_EMPHASIS], adv), "Attribute");
  // The first column is 190 wide here, against 130 on the video page of the same screen, so the
  // heading sits at 194 and not at 134.
  EXPECT_EQ(TextAt(190 + 4, 55, kSlot[ES_EMPHASIS], adv), "General");
  // Row 2 has no bar, which shows that no statistic was drawn.
  EXPECT_EQ(Pixel(0, 30 * 2 + 4), kSlot[ES_BACKGROUND]);
  EXPECT_EQ(TextAt(2 * gLineWidth / 3, 30 * 16 - 5, kSlot[ES_MARK], adv), "");
}

TEST_F(Pages, AShorterGroupStartsOverWhereALongerOneLeftOff) {
  Open(1920, 1080);
  // Leaves the next position at 33, past the end of the audio list, so the following next-page
  // call has to fall back to index 0.
  Page(1, 1);  // video's next page starts at 33
  Page(2, 2);  // audio has 10: its first page
  EXPECT_EQ(Labels(errstat::kBold18Advance), Expected(ESAudioSelectors, 0, 10));
  Page(2, 2);  // and its next page is the first again
  EXPECT_EQ(Labels(errstat::kBold18Advance), Expected(ESAudioSelectors, 0, 10));
}

TEST_F(Pages, MainMenuMarksTheSelectedEntry) {
  Open(720, 480);
  const char* entries[] = {"Video Error Services", "Audio Error Services", "Transport Error Services",
                           "Arib Error Services", "ISR Error Services", "Help", "Exit"};
  for (int selected : {1, 3, 7}) {
    SCOPED_TRACE(selected);
    gLevel1Grp = selected;
    // The drawing function takes the selection from gLevel1Grp, so each round sets that first.
    PrepareFirstLevelLayout();
    for (int k = 1; k <= 7; ++k)
      EXPECT_EQ(TextAt(110, 30 * k + 5, kSlot[k == selected ? ES_EMPHASIS : ES_TEXT],
                       errstat::kBold18Advance),
                entries[k - 1]);
  }
  // These four pixels pin the panel's sides: x runs from 100 to 599, and the panel still covers y
  // 249, below the last entry's baseline at 215.
  EXPECT_EQ(Pixel(100, 10), kSlot[ES_PANEL]);
  EXPECT_EQ(Pixel(599, 249), kSlot[ES_PANEL]);
  EXPECT_EQ(Pixel(600, 249), kSlot[ES_BACKGROUND]);
  EXPECT_EQ(Pixel(99, 10), kSlot[ES_BACKGROUND]);
}

TEST_F(Pages, HelpScreenListsTheKeysThePlayerHas) {
  Open(720, 480);
  PrepareHelpScreen();
  const int adv = errstat::kBold18Advance;
  EXPECT_EQ(TextAt(200, 25, kSlot[ES_MARK], adv), "HELP MENU");
  // The lines follow the order of the key positions, with no gap for a key the player lacks.
  const std::vector<std::pair<std::string, std::string>> lines = {
      {"MOUSE SELECT", ": Select key"},
      {"CH+/-", ": Next/Refresh page"},
      {"EXIT", ": Exit"},
      {"MOUSE UP", ": Move up"},
      {"MOUSE DOWN", ": Move down"},
      {"REW", ": Go back to main menu"},
      {"PLAY/PAUSE", ": Enable/disable auto refresh"},
      {"INFO", ": Dump PNG @ /udma/png/"},
      {"HELP", ": Displays help menu"},
  };
  for (size_t n = 0; n < lines.size(); ++n) {
    const int baseline = 30 * int(n + 2) - 5;
    EXPECT_EQ(TextAt(8, baseline, kSlot[ES_EMPHASIS], adv), lines[n].first);
    EXPECT_EQ(TextAt(208, baseline, kSlot[ES_TEXT], adv), lines[n].second);
  }
  // The nine lines end at baseline 295; the next row, at 325, must stay empty.
  EXPECT_EQ(TextAt(8, 30 * 11 - 5, kSlot[ES_EMPHASIS], adv), "");
  EXPECT_EQ(Pixel(4, 5), kSlot[ES_TITLE_BAR]);
  EXPECT_EQ(Pixel(603, 454), kSlot[ES_PANEL]);
}

TEST_F(Pages, DumpsAreNumberedAndOnlyWrittenFromAPage) {
  Open(720, 480);
  // The counter is a global that forms the file name, so it is reset to make the names below
  // predictable.
  pngCnt = 0;
  gMainLevel = 1;
  EXPECT_EQ(HandleESEvent_DumpPNG(), noError);  // nothing on the main menu
  EXPECT_EQ(pngCnt, 0);
  gMainLevel = 2;
  ::testing::internal::CaptureStdout();
  EXPECT_NE(HandleESEvent_DumpPNG(), noError);  // no directory yet
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("\n PutPNG returned generalError"),
            std::string::npos);
  // A failed dump does not use up a number, so the first file written is still ESDump0.
  EXPECT_EQ(pngCnt, 0);
  std::filesystem::create_directories(root().Host("/udma/png"));
  EXPECT_EQ(HandleESEvent_DumpPNG(), noError);
  EXPECT_EQ(HandleESEvent_DumpPNG(), noError);
  // Each success takes the current number and then advances it: files 0 and 1, counter 2.
  EXPECT_EQ(pngCnt, 2);
  EXPECT_TRUE(std::filesystem::exists(root().Host("/udma/png/ESDump0.png")));
  EXPECT_TRUE(std::filesystem::exists(root().Host("/udma/png/ESDump1.png")));
}

}  // namespace
