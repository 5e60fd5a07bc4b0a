// The display units: displays applied, switched, read back and disabled;
// blanking paced at the unit's rate; settings; failed requests.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "display_unit.h"
#include "halyard/board/board.h"
#include "halyard/board/video.h"
#include "stdout_death.h"
#include "video_context.h"
#include "video_fixture.h"

namespace {

namespace vd = halyard::board::video;
using halyard::testing::Printed;
using DisplayUnits = halyard::testing::VideoTest;

// Fetches one of the library's standard displays. A failure is recorded without ending the test,
// since ASSERT needs a function returning void, and the caller then gets null. The tests do not
// free what this returns.
QVVideoDisplay* Standard(StandardVideoDisplay id) {
  QVVideoDisplay* d = nullptr;
  EXPECT_EQ(GetStandardQVVideoDisplay(id, &d), noError);
  return d;
}

// Both pointers start at 1, an address no record has. After a read-back, null means the unit is
// off, while 1 means that nothing was stored at all. The value is for comparison and must not be
// followed.
struct Shown {
  QVVideoDisplay* display = reinterpret_cast<QVVideoDisplay*>(0x1);
  DetailedVideoTiming* timing = reinterpret_cast<DetailedVideoTiming*>(0x1);
};
Shown Current(std::uint32_t unit) {
  Shown s;
  GetCurrentQVVideoInformation(unit, &s.display, &s.timing);
  return s;
}

// timing is an index into the detailedTimings of the display.
struct SwitchCase {
  StandardVideoDisplay display;
  std::uint32_t timing;
};

// The order of the cases matters: each display has another name than the one before it, which is
// what lets the loop tell an unchanged unit from a switched one. The 720P display therefore comes
// back only after others, with another timing.
TEST_F(DisplayUnits, MainUnitSwitchesBetweenDisplays) {
  EXPECT_EQ(Current(displayUnit_main).display, nullptr);
  const SwitchCase cases[] = {{SMPTE_296M_StandardDisplay, 0}, {SMPTE_274M_StandardDisplay, 7},
                              {PAL_StandardDisplay, 0},        {AllFormatsDisplay, 7},
                              {SMPTE_296M_StandardDisplay, 1}, {VESA_StandardDisplay, 2}};
  for (const SwitchCase& c : cases) {
    QVVideoDisplay* d = Standard(c.display);
    SCOPED_TRACE(d->monitorName);
    // A check changes nothing; applying does.
    Shown before = Current(displayUnit_main);
    // The last argument decides: 0 only checks whether the unit would take the timing, 1 applies
    // it. The return value is the same for both here, so only the read-back shows the difference.
    EXPECT_EQ(InitializeMainQVDisplay(d, &d->detailedTimings[c.timing], 0x102030, noForceColorSpace, 0), noError);
    Shown checked = Current(displayUnit_main);
    // In the first round the unit is still off and there is no name to compare.
    if (before.display != nullptr) {
      EXPECT_STRNE(checked.display->monitorName, d->monitorName);
    }
    ASSERT_EQ(InitializeMainQVDisplay(d, &d->detailedTimings[c.timing], 0x102030, noForceColorSpace, 1), noError);
    Shown now = Current(displayUnit_main);
    ASSERT_NE(now.display, nullptr);
    EXPECT_NE(now.display, d);  // the library's own record
    EXPECT_EQ(VideoDisplaysEqual(now.display, d), 1);
    EXPECT_EQ(now.display->numDetailedTimings, d->numDetailedTimings);
    // The timing points into the array of the library's record, not into the caller's, but at the
    // same index.
    EXPECT_EQ(now.timing, &now.display->detailedTimings[c.timing]);
    EXPECT_EQ(VideoTimingsEqual(now.timing, &d->detailedTimings[c.timing], 1), 1);
    EXPECT_EQ(GetQVDisplayBackgroundColor(displayUnit_main), 0x102030u);
  }
  // The current display is the library's: freeing it is refused.
  QVVideoDisplay* current = Current(displayUnit_main).display;
  EXPECT_LIB_DEATH(FreeQVVideoDisplay(current), "FreeQVVideoDisplay: Cannot free current main display");
  DisableMainQVDisplay();
  Shown off = Current(displayUnit_main);
  EXPECT_EQ(off.display, nullptr);
  EXPECT_EQ(off.timing, nullptr);
}

// The aux unit shows the main unit's picture, so every timing of the
// standard displays is accepted for every aux setting, except the 1080-line
// progressive ones at 50 Hz and more, which the chip cannot show at all.
TEST_F(DisplayUnits, AuxUnitTakesEveryTimingOfTheStandardDisplays) {
  int checked = 0;
  // Indexes start at 1, and the first one refused ends the loop.
  for (std::uint32_t index = 1;; ++index) {
    QVVideoDisplay* d = nullptr;
    if (EnumerateStandardQVVideoDisplays(0, index, &d) != noError) break;
    for (std::uint32_t i = 0; i < d->numDetailedTimings; ++i) {
      DetailedVideoTiming* t = &d->detailedTimings[i];
      const bool tooFast = t->verticalActiveLines == 1080 && t->progressive && t->frameRate >= 50.0f;
      // Walks the enum values as integers and leaves out 0, which switches the output off.
      for (std::uint32_t aux = showAuxVideoPlaneOnlyNarrow; aux <= showAuxDualSurface; ++aux) {
        char text[64];
        SCOPED_TRACE(std::string(d->monitorName) + ": " + DescribeQVVideoTiming(t, text) + ", aux " +
                     std::to_string(aux));
        EXPECT_EQ(InitializeAuxQVDisplay(d, t, static_cast<AuxVideoSetting>(aux), 0),
                  tooFast ? hardwareRestrictionError : noError);
        ++checked;
      }
    }
  }
  // Guards against a loop that ends early, for instance because the enumeration fails at once, and
  // would pass without having checked anything.
  EXPECT_GT(checked, 1000);
  // Checking shows nothing.
  EXPECT_EQ(Current(displayUnit_aux).display, nullptr);
}

TEST_F(DisplayUnits, AuxUnitRefusesWhatNoUnitTakes) {
  QVVideoDisplay* hd = Standard(SMPTE_296M_StandardDisplay);
  EXPECT_EQ(InitializeAuxQVDisplay(hd, hd->detailedTimings, static_cast<AuxVideoSetting>(13), 0),
            illegalOperationError);
  // Changed in a copy, because the original belongs to the standard display that other tests use.
  DetailedVideoTiming empty = hd->detailedTimings[0];
  empty.verticalActiveLines = 0;
  // Asks for the timing to be applied, so the read-back at the end would show a unit that had
  // accepted it.
  EXPECT_EQ(InitializeAuxQVDisplay(hd, &empty, showAuxVideoAndGraphicsWide, 1), hardwareRestrictionError);
  DetailedVideoTiming wide = hd->detailedTimings[0];
  wide.horizontalActivePixels = 2048;
  EXPECT_EQ(InitializeAuxQVDisplay(hd, &wide, showExtAuxVideoPlaneOnlyAnamorphic, 1), hardwareRestrictionError);
  EXPECT_EQ(Current(displayUnit_aux).display, nullptr);  // refused: the unit stays off
}

TEST_F(DisplayUnits, AuxUnitShowsTheMainTimingOrAStandardDefinitionOne) {
  Shown off = Current(displayUnit_aux);
  EXPECT_EQ(off.display, nullptr);
  EXPECT_EQ(off.timing, nullptr);
  QVVideoDisplay* hd = Standard(SMPTE_296M_StandardDisplay);
  ASSERT_EQ(InitializeAuxQVDisplay(hd, &hd->detailedTimings[1], showAuxVideoAndGraphicsWide, 1), noError);
  Shown on = Current(displayUnit_aux);
  ASSERT_NE(on.display, nullptr);
  EXPECT_STREQ(on.display->monitorName, "720P Display 16:9");
  EXPECT_EQ(VideoTimingsEqual(on.timing, &hd->detailedTimings[1], 1), 1);
  std::uint32_t word = 0;
  std::uint8_t flag = 0;
  GetCurrentAuxVideoInformation(&word, &flag);
  EXPECT_EQ(word, showAuxVideoAndGraphicsWide);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(Current(displayUnit_main).display, nullptr);  // the main unit is its own

  // A new record that the test owns and frees at the end, once the aux unit is off again. Made
  // from a 720P display, it has a single format of 480 lines and is named as an SDTV display with
  // the same 16:9 shape.
  QVVideoDisplay* sd = CopyStandardDefinitionQVVideoDisplay(hd, hd->detailedTimings);
  ASSERT_NE(sd, nullptr);
  ASSERT_EQ(InitializeAuxQVDisplay(sd, sd->detailedTimings, showAuxVideoPlaneOnlyNarrow, 1), noError);
  on = Current(displayUnit_aux);
  ASSERT_NE(on.display, nullptr);
  EXPECT_STREQ(on.display->monitorName, "SDTV Display 16:9");
  EXPECT_EQ(on.display->numFormats, 1u);
  EXPECT_EQ(on.display->formats[0].verticalActiveLines, 480);
  EXPECT_EQ(VideoTimingsEqual(on.timing, sd->detailedTimings, 1), 1);
  GetCurrentAuxVideoInformation(&word, &flag);
  EXPECT_EQ(word, showAuxVideoPlaneOnlyNarrow);
  // Aux 0 applied switches the output off, as disabling does.
  ASSERT_EQ(InitializeAuxQVDisplay(hd, hd->detailedTimings, noAuxVideo, 1), noError);
  EXPECT_EQ(Current(displayUnit_aux).display, nullptr);
  // Switched on again so that the disabling that follows has something to switch off.
  ASSERT_EQ(InitializeAuxQVDisplay(hd, hd->detailedTimings, showAuxDualSurface, 1), noError);
  DisableAuxQVDisplay();
  EXPECT_EQ(Current(displayUnit_aux).display, nullptr);
  FreeQVVideoDisplay(sd);
}

TEST_F(DisplayUnits, RefusedTimingsLeaveTheUnit) {
  QVVideoDisplay* hd = Standard(SMPTE_296M_StandardDisplay);
  ASSERT_EQ(InitializeMainQVDisplay(hd, hd->detailedTimings, 0, noForceColorSpace, 1), noError);
  // The first timing of this display is beyond the main unit, which is why the switching test
  // takes index 7. Neither this refusal nor the one for colour space 4 may disturb the 720P
  // picture already shown.
  QVVideoDisplay* fast = Standard(SMPTE_274M_StandardDisplay);
  EXPECT_EQ(InitializeMainQVDisplay(fast, fast->detailedTimings, 0, noForceColorSpace, 1), hardwareRestrictionError);
  EXPECT_EQ(InitializeMainQVDisplay(hd, hd->detailedTimings, 0, static_cast<ForceColorSpace>(4), 1),
            illegalOperationError);
  EXPECT_STREQ(Current(displayUnit_main).display->monitorName, "720P Display 16:9");
}

TEST_F(DisplayUnits, BlankingFollowsTheFrameRate) {
  QVVideoDisplay* pal = Standard(PAL_StandardDisplay);
  ASSERT_EQ(InitializeMainQVDisplay(pal, pal->detailedTimings, 0, noForceColorSpace, 1), noError);
  // Lines the clock up with a blanking, so that the ten waits that follow span ten whole frames of
  // 40 ms, about 400 ms in all.
  QVWaitForVBI(displayUnit_main);
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 10; ++i) QVWaitForVBI(displayUnit_main);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  // Ten frames at 25 Hz; the start is taken after a wait that may itself
  // return late on a loaded machine, so allow most of a frame less.
  EXPECT_GE(ms, 360);
  EXPECT_LT(ms, 1000);
  start = std::chrono::steady_clock::now();
  QVWaitForVBIBottom(displayUnit_main);
  QVWaitForVBIField(0);
  ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  // Two waits of at most one 40 ms frame each come to 80 ms. The bound shows that the bottom and
  // field waits return with the blanking and do not hang.
  EXPECT_LT(ms, 100);
}

TEST_F(DisplayUnits, ColourAndOutputSettings) {
  // No display has been applied in this test: the settings are kept and read back while the units
  // are off.
  EXPECT_EQ(SetQVDisplayBackgroundColor(displayUnit_aux, 0xFF00FF), noError);
  EXPECT_EQ(GetQVDisplayBackgroundColor(displayUnit_aux), 0xFF00FFu);
  const std::pair<DisplayColorParameter, float> params[] = {
      {display_Contrast, 1.25f}, {display_Brightness, -0.5f}, {display_Color, 0.75f}, {display_Tint, 10.0f}};
  for (auto [p, v] : params) {
    EXPECT_EQ(SetDisplayColorParameter(displayUnit_main, p, v, 1), noError);
    // Compared without a tolerance, which works because 1.25, -0.5, 0.75 and 10 are exact in
    // binary.
    EXPECT_EQ(GetDisplayColorParameter(displayUnit_main, p), v);
  }
  EXPECT_EQ(SetDisplayColorParameter(displayUnit_main, static_cast<DisplayColorParameter>(4), 1.0f, 1),
            illegalOperationError);
  EXPECT_EQ(EnableQVDisplayAnalogOutputState(displayUnit_main, DisplayOut_Standby), noError);
  EXPECT_EQ(EnableQVDisplayAnalogOutputState(displayUnit_main, static_cast<DisplayOutputState>(6)),
            illegalOperationError);
  EXPECT_EQ(SetQVDpcOverlayAntiFlickerFilter(1, 2, 3, 4, 5, 77), noError);
  // Filled with 9 so that each byte has to be written by the call. Six bytes come back although
  // five small values went in; the sixth reads 0, and the 77 returns in the separate word.
  std::uint8_t b[6] = {9, 9, 9, 9, 9, 9};
  std::uint32_t w = 0;
  GetQVDpcOverlayAntiFlickerFilter(&b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &w);
  EXPECT_EQ(std::memcmp(b, "\1\2\3\4\5\0", 6), 0);
  EXPECT_EQ(w, 77u);
  DPCFilterRegLCTapValues taps{};
  // One zeroed record serves for all three tap pointers. A filter like this is accepted, while a
  // null filter gives generalError.
  DPCFilterRegValues filter{&taps, &taps, &taps, true, true, false, false, 3};
  EXPECT_EQ(SetDPCFilterRegisters(displayUnit_main, &filter), noError);
  EXPECT_EQ(SetDPCFilterRegisters(displayUnit_main, nullptr), generalError);
}

TEST_F(DisplayUnits, BestTimingForContext) {
  QVVideoContext context = 0;
  ASSERT_EQ(CreateDigitalQVVideoContext(0, 1, 0x31, 0x31, 0, 0, 0, nullptr, 0x20158E, 0, 700, 1, &context),
            noError);
  QVVideoDisplay* all = Standard(AllFormatsDisplay);
  DetailedVideoTiming* t = nullptr;
  // Nothing to fit before the stream brings its picture (elementary_stream_test).
  EXPECT_EQ(GetBestVideoTimingForContext(all, context, 0, &t), notFoundError);
  EXPECT_EQ(t, nullptr);
  // Separates two ways to come back without a timing: a context that has no picture yet gives
  // notFoundError, and a request that fails underneath gives generalError. The pointer stays null
  // in both.
  ASSERT_EQ(halyard::board::InjectFault(vd::kNode, vd::kGetBestVideoTimingForContext, EIO), 0);
  t = nullptr;
  EXPECT_EQ(GetBestVideoTimingForContext(all, context, 0, &t), generalError);
  EXPECT_EQ(t, nullptr);
  DeleteQVVideoContext(&context);
}

// Pairs a request to be failed with the call that issues it. The message is compared to the last
// character, including a newline before the colon, the tab in one text, and the name
// QVWaitForVBIDoneField that QVWaitForVBIField prints.
struct FailedRequest {
  std::uint32_t request;
  std::function<void()> call;
  const char* message;
};

// The values after a failure are not uniform. Setting the background colour gives
// illegalOperationError where the other setters give generalError, reading the colour returns the
// error code in place of a colour, and reading a colour parameter returns 0.0. The calls without a
// result are checked by their message alone.
TEST_F(DisplayUnits, FailedRequestsGiveTheirValues) {
  QVVideoDisplay* hd = Standard(SMPTE_296M_StandardDisplay);
  const FailedRequest cases[] = {
      {vd::kInitializeMainQVDisplay,
       [&] { EXPECT_EQ(InitializeMainQVDisplay(hd, hd->detailedTimings, 0, noForceColorSpace, 1), generalError); },
       "InitializeMainQVDisplay : ioctl failed\n: Input/output error\n"},
      {vd::kInitializeAuxQVDisplay,
       [&] { EXPECT_EQ(InitializeAuxQVDisplay(hd, hd->detailedTimings, showAuxDualSurface, 1), generalError); },
       "InitializeAuxQVDisplay : ioctl failed\n: Input/output error\n"},
      {vd::kSetQVDisplayBackgroundColor,
       [] { EXPECT_EQ(SetQVDisplayBackgroundColor(0, 1), illegalOperationError); },
       "SetQVDisplayBackgroundColor: ioctl failed: Input/output error\n"},
      {vd::kGetQVDisplayBackgroundColor,
       [] { EXPECT_EQ(GetQVDisplayBackgroundColor(0), static_cast<std::uint32_t>(generalError)); },
       "GetQVDisplayBackgroundColor: ioctl failed: Input/output error\n"},
      {vd::kGetDisplayColorParameter, [] { EXPECT_EQ(GetDisplayColorParameter(0, display_Tint), 0.0f); },
       "GetDisplayColorParameter:\tioctl failed: Input/output error\n"},
      {vd::kDisableMainQVDisplay, [] { DisableMainQVDisplay(); },
       "DisableMainQVDisplay : ioctl failed\n: Input/output error\n"},
      {vd::kQVWaitForVBIField, [] { QVWaitForVBIField(1); },
       "QVWaitForVBIDoneField: ioctl failed\n: Input/output error\n"},
      {vd::kEnableQVDisplayAnalogOutputState,
       [] { EXPECT_EQ(EnableQVDisplayAnalogOutputState(0, DisplayOut_Normal), generalError); },
       "EnableQVDisplayAnalogOutputState: ioctl failed: Input/output error\n"},
      {vd::kQVSetVideoClock, [] { QVSetVideoClock(27.0f); }, "QVSetVideoClock: ioctl failed\n: Input/output error\n"},
  };
  for (const FailedRequest& c : cases) {
    // Armed anew for each case, directly before the call it is meant for. The calls run inside
    // Printed, so a wrong return value is reported from there.
    ASSERT_EQ(halyard::board::InjectFault(vd::kNode, c.request, EIO), 0);
    EXPECT_EQ(Printed(c.call), c.message);
  }
  // A failed read-back stores nothing.
  ASSERT_EQ(InitializeMainQVDisplay(hd, hd->detailedTimings, 0, noForceColorSpace, 1), noError);
  // Hits one request only: the first read-back fails and leaves both pointers at 1, and the next
  // one succeeds and finds the display that was applied before.
  ASSERT_EQ(halyard::board::InjectFault(vd::kNode, vd::kGetCurrentQVVideoInformation, EIO), 0);
  Shown s = Current(displayUnit_main);
  EXPECT_EQ(s.display, reinterpret_cast<QVVideoDisplay*>(0x1));
  EXPECT_EQ(Current(displayUnit_main).timing->atsc, 12u);
}

}  // namespace
