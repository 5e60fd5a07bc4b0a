// The second-level menus: picture adjusters reaching the display unit, the
// genlock offsets reaching the SDI board, the information switches, the
// settings file list, the input change and the bar graph.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "display_unit.h"
#include "displaylist.h"
#include "genlock.h"
#include "Routines.h"
#include "halyard/board/tuner_module.h"
#include "menus_fixture.h"

using halyard::testing::PixelAt;
using menus_testing::MenusTest;
using menus_testing::Posted;

namespace {

// One run of an adjuster screen. The value points at the global the screen edits, while sent is
// what the display unit must hold, on its own scale: brightness 64 is sent as 64 - 32 = 32,
// contrast 82 as 82 - 80 = 2, and tint 135 as (135 - 90) / 90 = 0.5.
struct AdjusterCase {
  const char* name;
  void (*adjuster)();
  std::int32_t* value;
  std::int32_t start;
  std::vector<int> keys;  // the last one ends the screen
  std::int32_t end;
  DisplayColorParameter parameter;
  float sent;
};
void PrintTo(const AdjusterCase& c, std::ostream* os) { *os << c.name; }

class PictureAdjuster : public MenusTest, public ::testing::WithParamInterface<AdjusterCase> {};

TEST_P(PictureAdjuster, StepsWithinTheRangeAndSendsTheValue) {
  const AdjusterCase& c = GetParam();
  *c.value = c.start;
  // The screen runs on this same thread and waits for keys, so every key, the ending one included,
  // has to be queued before the call. A list without an ending key would leave the test waiting.
  for (int k : c.keys) ASSERT_EQ(halyard::board::ir::PressKey(static_cast<std::uint16_t>(k)), 0);
  c.adjuster();
  EXPECT_EQ(*c.value, c.end);
  EXPECT_FLOAT_EQ(GetDisplayColorParameter(0, c.parameter), c.sent);
  // Ended without the tint screen's EXIT: the information screen is not hidden for good.
  EXPECT_EQ(demoHide, 0);
}

// The floor and ceiling rows press one direction twice close to a limit. TintBottom shows the
// clamp: tint moves by 1, so from 1 the first press gives 0 and the second leaves it there.
// Contrast moves by 2, from 80 to 82. In BrightnessCeiling the pointer move must not disturb the
// 64 reached before OK.
INSTANTIATE_TEST_SUITE_P(
    Cases, PictureAdjuster,
    ::testing::Values(
        AdjusterCase{"BrightnessFloor", UISetBrightness, &curBrightness, 2, {MENU_KEY_VOLDOWN, MENU_KEY_VOLDOWN, MENU_KEY_EXIT}, 0,
                     display_Brightness, -32.0f},
        AdjusterCase{"BrightnessCeiling", UISetBrightness, &curBrightness, 62,
                     {MENU_KEY_VOLUP, MENU_KEY_VOLUP, MENU_KEY_POINTER_MOVED, MENU_KEY_OK}, 64, display_Brightness, 32.0f},
        AdjusterCase{"ContrastSteps", UISetContrast, &curContrast, 80, {MENU_KEY_VOLUP, MENU_KEY_EXIT}, 82,
                     display_Contrast, 2.0f},
        AdjusterCase{"ColorSteps", UISetColor, &curColor, 90, {MENU_KEY_VOLDOWN, MENU_KEY_EXIT}, 89, display_Color,
                     -1.0f},
        AdjusterCase{"TintHalf", UISetTint, &curTint, 134, {MENU_KEY_VOLUP, MENU_KEY_CHUP}, 135, display_Tint, 0.5f},
        AdjusterCase{"TintBottom", UISetTint, &curTint, 1, {MENU_KEY_VOLDOWN, MENU_KEY_VOLDOWN, MENU_KEY_CHUP}, 0,
                     display_Tint, -1.0f}),
    [](const ::testing::TestParamInfo<AdjusterCase>& info) { return std::string(info.param.name); });

TEST_F(MenusTest, TintExitHidesTheInformationScreen) {
  curTint = 90;
  Press({MENU_KEY_EXIT});
  UISetTint();
  EXPECT_EQ(demoHide, 1);
  EXPECT_EQ(dlInstalled, nullptr);
  // This flag is a global that the fixture does not reset. Left at 1 it would spoil the brightness
  // half below and the adjuster cases, which expect 0.
  demoHide = 0;
  curBrightness = 10;
  Press({MENU_KEY_EXIT});
  UISetBrightness();
  EXPECT_EQ(demoHide, 0);
}

TEST_F(MenusTest, DefaultDisplayResetsThePicture) {
  curBrightness = 0;
  curTint = 180;
  // The tint is moved in the display unit as well as in the global, so the 0.0 read at the end
  // proves that the reset was sent and not just stored. Tint 90 is the middle: (90 - 90) / 90 = 0.
  SetDisplayColorParameter(0, display_Tint, 1.0f, 1);
  UISetNormalColor();
  EXPECT_EQ(curBrightness, 32);
  EXPECT_EQ(curContrast, 80);
  EXPECT_EQ(curColor, 90);
  EXPECT_EQ(curTint, 90);
  EXPECT_FLOAT_EQ(GetDisplayColorParameter(0, display_Tint), 0.0f);
}

// One run of a genlock offset screen. The two register lists run in parallel, and the check loops
// over the register numbers, so contents needs at least as many items.
struct OffsetCase {
  const char* name;
  void (*screen)();
  std::int32_t* value;
  std::int32_t start;
  std::vector<int> keys;
  std::int32_t end;
  std::vector<std::uint8_t> registers;  // the register numbers
  std::vector<std::uint8_t> contents;   // what they hold afterwards
};
void PrintTo(const OffsetCase& c, std::ostream* os) { *os << c.name; }

class GenlockOffset : public MenusTest, public ::testing::WithParamInterface<OffsetCase> {};

TEST_P(GenlockOffset, ClampsAndProgramsTheBoard) {
  const OffsetCase& c = GetParam();
  *c.value = c.start;
  for (int k : c.keys) ASSERT_EQ(halyard::board::ir::PressKey(static_cast<std::uint16_t>(k)), 0);
  c.screen();
  EXPECT_EQ(*c.value, c.end);
  for (std::size_t i = 0; i < c.registers.size(); ++i)
    EXPECT_EQ(Read_SDI_Board_Reg(c.registers[i]), c.contents[i]) << "register " << int(c.registers[i]);
}

// The board takes sign and magnitude, not two's complement: bit 0x80 of the first register marks a
// negative offset. Vertical -5 is 0x85 in register 26; horizontal -3 is 0x80, 0x03 in 27 and 28,
// and 1375 is 0x055F, split high byte first. A typed number beyond the limit is clamped, not
// refused: 2000 becomes 1375 and -9 becomes -5. In the cancelled case the first EXIT ends the
// number entry and the second the screen, yet the board still receives the 7.
INSTANTIATE_TEST_SUITE_P(
    Cases, GenlockOffset,
    ::testing::Values(
        OffsetCase{"HorizontalEntryClamped", SelectGLHor, &curHorPos, 0,
                   {MENU_KEY_OK, MENU_KEY_VOLUP, '2', '0', '0', '0', MENU_KEY_OK, MENU_KEY_EXIT}, 1375, {27, 28},
                   {0x05, 0x5F}},
        OffsetCase{"VerticalNegativeEntryClamped", SelectGLVert, &curVertPos, 0,
                   {MENU_KEY_OK, MENU_KEY_CHDOWN, '9', MENU_KEY_OK, MENU_KEY_EXIT}, -5, {26}, {0x85}},
        OffsetCase{"VerticalStepsStopAtTheLimit", SelectGLVert, &curVertPos, 4,
                   {MENU_KEY_VOLUP, MENU_KEY_VOLUP, MENU_KEY_POINTER_MOVED, MENU_KEY_EXIT}, 5, {26}, {0x05}},
        OffsetCase{"HorizontalStepDown", SelectGLHor, &curHorPos, -2, {MENU_KEY_VOLDOWN, MENU_KEY_EXIT}, -3,
                   {27, 28}, {0x80, 0x03}},
        OffsetCase{"CancelledEntryKeepsTheOffset", SelectGLHor, &curHorPos, 7,
                   {MENU_KEY_OK, MENU_KEY_VOLUP, MENU_KEY_EXIT, MENU_KEY_EXIT}, 7, {27, 28}, {0x00, 0x07}}),
    [](const ::testing::TestParamInfo<OffsetCase>& info) { return std::string(info.param.name); });

TEST_F(MenusTest, SettingsFilesAreListedInLowerCase) {
  char* names[8];
  EXPECT_EQ(ReadSettingsDir(names, 8), 0);  // no directory
  std::filesystem::create_directories(root().Host("/data/settings"));
  // Two of these count as settings files: the extension is matched without regard to case and may
  // be followed by more, as in b.xml.old. The bare name xml has no dot and is left out.
  for (const char* n : {"Setup.XML", "b.xml.old", "notes.txt", "xml"}) std::ofstream(root().Host(std::string("/data/settings/") + n)) << "x";
  const std::int32_t count = ReadSettingsDir(names, 8);
  ASSERT_EQ(count, 2);
  std::vector<std::string> got{names[0], names[1]};
  // Directory order is not fixed, so the names are sorted before they are compared.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"b.xml.old", "setup.xml"}));
  EXPECT_EQ(names[2], nullptr);
  for (int i = 0; i < count; ++i) std::free(names[i]);
  // With room for one name the list stops at one, although two files match. The strings belong to
  // the caller, so just this one has to be freed.
  EXPECT_EQ(ReadSettingsDir(names, 1), 1);
  std::free(names[0]);

  Press({MENU_KEY_EXIT});
  EXPECT_EQ(SwitchToMenuSettingList(), 0);
  EXPECT_EQ(dlMenu->dlList[0].pixmap, nullptr);
}

TEST_F(MenusTest, InformationSwitchesSetTheMakerFlags) {
  struct Case {
    std::int32_t (*menu)();
    std::uint32_t* flag;
  };
  for (const Case& c : {Case{SelectProgramInformations, &g_vrn_settings.showProgramInformation},
                        Case{SelectInputInformations, &g_vrn_settings.showInputInformation},
                        Case{SelectErrorInformations, &g_vrn_settings.showErrorInformation}}) {
    *c.flag = 1;  // "Show" highlighted: OK keeps it
    Press({MENU_KEY_OK});
    EXPECT_EQ(c.menu(), 0);
    EXPECT_EQ(*c.flag, 1u);
    *c.flag = 0;
    // Neither of the results the menus give here, 0 for a choice and -1 for EXIT, so a result that
    // was not assigned would show.
    std::int32_t result = -2;
    // Move returns only after a waiting menu has handled the pointer, so the menu needs a thread
    // of its own. The result is read after the join.
    std::thread t([&] { result = c.menu(); });
    Move(0);  // from "Hide" down to "Show"
    Press({MENU_KEY_OK});
    t.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(*c.flag, 1u);
    Press({MENU_KEY_EXIT});
    EXPECT_EQ(c.menu(), -1);
    EXPECT_EQ(*c.flag, 1u);
  }
}

TEST_F(MenusTest, MessagesFollowTheirClassSwitch) {
  g_vrn_settings.showInputInformation = 0;
  SwitchToMessageDisplayList(0, "input");
  EXPECT_EQ(dlInstalled, nullptr);
  g_vrn_settings.showErrorInformation = 1;
  char text[16] = "error";
  SwitchToMessageDisplayList(1, text);
  std::strcpy(text, "gone");  // the box keeps its own copy
  EXPECT_EQ(dlInstalled, dlMessage);
  ASSERT_NE(dlMessage->dlList[0].pixmap, nullptr);
  // A second message while the box is up must leave the same list installed.
  SwitchToMessageDisplayList(1, "again");
  EXPECT_EQ(dlInstalled, dlMessage);
}

TEST_F(MenusTest, InputChangePostsStopAndStart) {
  inputSource = INPUT_SPI;
  // The argument picks an input: here 0 leads to SPI and 1 to ASI1.
  ChangeInputSource(0);  // the same input: nothing
  EXPECT_TRUE(Drain().empty());
  sources_[INPUT_ASI1] = 0;
  ChangeInputSource(1);  // no audio stream
  EXPECT_EQ(inputSource, INPUT_ASI1);
  std::vector<Posted> posted = Drain();
  // The stop has to be posted ahead of the start. The size is asserted because the next lines
  // index both requests.
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].code, decodeEventStop);
  EXPECT_EQ(posted[1].code, decodeEventStart);
  EXPECT_EQ(posted[1].param, makeVideoStartPara(INPUT_ASI1, 0));

  // With audio playing unmuted: muted for the change, then ramped back.
  OpenAudio();
  ChangeInputSource(0);
  // The mute value starts at 1, so a query that wrote nothing would fail the check for 0 below.
  AUDIOMuteParam state{sizeof state, MuteState, 1};
  ASSERT_EQ(AUDIO_mute(hAudioStream, &state), 0u);
  EXPECT_EQ(state.muteValue, 0u);
  const std::vector<std::uint32_t> codes = halyard::board::audio::SentCodes(hAudioStream->streamId);
  // The end state alone would look the same had the sound never been muted, so the codes sent to
  // the driver are searched for exactly one mute.
  EXPECT_EQ(std::count(codes.begin(), codes.end(), static_cast<std::uint32_t>(QVA_IOCTL_mute_on)), 1);
  EXPECT_EQ(Drain().size(), 2u);
}

TEST_F(MenusTest, BarGraphFillsInProportion) {
  QVPixMap* panel = UIPanelPixMap();
  ASSERT_NE(panel, nullptr);
  // No aux timing: a bar 492 wide. Half the range fills 246 - 4 pixels from x 40.
  DrawHorizontalScrollBar(50, 0, 100, 50);
  EXPECT_EQ(PixelAt(panel, 33, 50), 250u);         // frame
  EXPECT_EQ(PixelAt(panel, 40, 60), 252u);         // fill start
  // The 242 filled pixels are columns 40 to 281, so 281 is the last filled one and 282 is already
  // outside.
  EXPECT_EQ(PixelAt(panel, 40 + 241, 60), 252u);   // last filled column
  EXPECT_NE(PixelAt(panel, 40 + 242, 60), 252u);
  // At the minimum nothing is filled; at the maximum the fill stops short.
  UIPanelClearAndPrintString1stLine("");
  // The panel was cleared first, otherwise the half-filled bar drawn above could still be seen at
  // column 40.
  DrawHorizontalScrollBar(0, 0, 100, 0);
  EXPECT_NE(PixelAt(panel, 40, 60), 252u);
  DrawHorizontalScrollBar(100, 0, 100, 100);
  // The rule for the half bar would give 492 - 4 = 488 pixels here; the fill ends after 476, at
  // column 515.
  EXPECT_EQ(PixelAt(panel, 40 + 475, 60), 252u);
  EXPECT_NE(PixelAt(panel, 40 + 476, 60), 252u);
}

}  // namespace

TEST_F(MenusTest, ChannelTuningFollowsTheTunerLock) {
  namespace tm = halyard::board::tuner_module;
  ASSERT_EQ(InitTuner(), 0);
  tm::Tuner before{};
  ASSERT_TRUE(tm::ReadTuner(&before));
  EXPECT_EQ(TuneATSC(7), 0);  // locked once the DSP runs and the channel is set
  tm::Tuner after{};
  ASSERT_TRUE(tm::ReadTuner(&after));
  EXPECT_EQ(after.tunings, before.tunings + 1);
  // The same channel is tuned again with just the lock taken away, so the different result can
  // come from nothing else.
  ASSERT_EQ(tm::SetLock(tm::Lock::kOff), 0);
  EXPECT_EQ(TuneATSC(7), 1);  // no lock: "Tuner Failed"
}
