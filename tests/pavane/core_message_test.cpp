// The message box: its pixmap, colour table and entry, the drawn text and
// the place of the box for the output width.
#include <gtest/gtest.h>

#include "UtilText.h"
#include "display_unit.h"
#include "core_fonts.h"
#include "graphics_fixture.h"
#include "stdout_death.h"
#include "message.h"

using halyard::testing::GraphicsTest;
using halyard::testing::PixelAt;

namespace {

// The fixture gives each test the bar fonts, so every glyph has a known shape and the text can be
// checked pixel by pixel.
class MessageBox : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    // The font files have to be in the scratch root before utilFontHelperInit, which loads them
    // from there.
    core_testing::WritePlayerFonts(root());
    utilFontHelperInit();
    ASSERT_NE(fontCourierBold18, nullptr);
  }
  void TearDown() override {
    // Runs also after tests that never called Show.
    DisableMainQVDisplay();
    utilFontHelperDestroy();
    GraphicsTest::TearDown();
  }
  // Tries the display's timings in order and keeps the first that starts. A failure here ends only
  // this helper, not the test that called it.
  void Show(StandardVideoDisplay id) {
    QVVideoDisplay* d = nullptr;
    ASSERT_EQ(GetStandardQVVideoDisplay(id, &d), noError);
    for (uint32_t i = 0; i < d->numDetailedTimings; ++i)
      if (InitializeMainQVDisplay(d, &d->detailedTimings[i], 0x108080, noForceColorSpace, 1) == noError) return;
    FAIL() << "no timing of " << d->monitorName << " starts";
  }
};

TEST_F(MessageBox, DrawsOneLineIntoItsOwnPixmap) {
  DLE entry{};
  Message* m = MessageCreate(&entry, "AB");
  ASSERT_NE(m, nullptr);
  QVPixMap* p = entry.pixmap;
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(m->messageDLE, &entry);
  EXPECT_STREQ(m->messageStr, "AB");
  EXPECT_EQ(m->messageFont, fontCourierBold18);
  EXPECT_EQ(p->w, 616);
  EXPECT_EQ(p->h, 28);
  EXPECT_EQ(p->fmt & QV_FORMAT_CODE_MASK, INDEX8);
  // Index 255 is the background and 254 the text, as the pixel checks below show.
  EXPECT_EQ(p->clut[255], 0x30000000u);
  EXPECT_EQ(p->clut[254], 0x4000FF00u);
  EXPECT_EQ(p->clut[1], 0x60000004u);
  EXPECT_EQ(p->clut[64], 0x60008000u);
  EXPECT_EQ(p->clut[253], 0x60FD0000u);
  EXPECT_EQ(entry.hFactor, 2u);
  EXPECT_EQ(entry.vFactor, 2u);
  EXPECT_EQ(entry.depth, 5u);
  EXPECT_EQ(entry.globalAlpha, 0u);
  // Background everywhere, the two bars of the text at x 8 and 11 standing
  // on the baseline y 20.
  EXPECT_EQ(PixelAt(p, 0, 0), 255u);
  EXPECT_EQ(PixelAt(p, 615, 27), 255u);
  // Each glyph is 2 pixels wide with advance 3: "A" covers x 8 and 9, "B" 11 and 12. Four rows on
  // baseline 20 are y 16 to 19, so 15 and 20 must still be background.
  for (int x : {8, 9, 11, 12}) {
    EXPECT_EQ(PixelAt(p, x, 19), 254u) << x;
    EXPECT_EQ(PixelAt(p, x, 16), 254u) << x;
    EXPECT_EQ(PixelAt(p, x, 15), 255u) << x;
    EXPECT_EQ(PixelAt(p, x, 20), 255u) << x;
  }
  // x 10 is the gap between the glyphs; x 14 is where a third one would begin.
  EXPECT_EQ(PixelAt(p, 10, 18), 255u);
  EXPECT_EQ(PixelAt(p, 14, 18), 255u);

  // p is read again after the change, so the new text has to land in the same pixmap, with the old
  // text cleared first.
  MessageChange(m, "C");
  EXPECT_STREQ(m->messageStr, "C");
  EXPECT_EQ(PixelAt(p, 8, 18), 254u);
  EXPECT_EQ(PixelAt(p, 11, 18), 255u);  // the old second character is gone
  EXPECT_EQ(MessageDestroy(m), 0);
}

TEST_F(MessageBox, IsPlacedForTheOutputWidth) {
  struct Case {
    const char* what;
    StandardVideoDisplay display;  // or none
    bool show;
    int32_t x;
  };
  // The order matters: "no display" must come before any Show, since a display once started stays
  // up for the following cases.
  const Case cases[] = {
      {"no display", PAL_StandardDisplay, false, 50},
      {"720 wide", PAL_StandardDisplay, true, 50},
      {"1280 wide", SMPTE_296M_StandardDisplay, true, 210},
      {"1920 wide", SMPTE_274M_StandardDisplay, true, 200},
  };
  DLE entry{};
  Message* m = MessageCreate(&entry, "x");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.show) Show(c.display);
    // One message serves all the cases; it is the change of text that places the box anew.
    MessageChange(m, "moved");
    EXPECT_EQ(entry.pixmap->x, c.x);
    EXPECT_EQ(entry.pixmap->y, 72);
    EXPECT_EQ(entry.pixmap->w, 616);
  }
  MessageDestroy(m);
}

TEST_F(MessageBox, MissingArgumentsEndInAssertions) {
  // The threadsafe style runs each death statement in a freshly executed copy of the test program,
  // so m stays intact here and can be destroyed at the end.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  DLE entry{};
  EXPECT_LIB_DEATH(MessageCreate(nullptr, "x"), "message line 43: dle = \\(DLE \\*\\)0");
  EXPECT_LIB_DEATH(MessageCreate(&entry, nullptr), "message line 44: str = \\(char \\*\\)0");
  Message* m = MessageCreate(&entry, "x");
  EXPECT_LIB_DEATH(MessageChange(m, nullptr), "message line 103: str = \\(char \\*\\)0");
  EXPECT_LIB_DEATH(MessageChange(nullptr, "x"), "message line 99");
  MessageDestroy(m);
}

}  // namespace
