// The video parameter entries: numbers typed on the remote, checked against
// their ranges, set on the simulated video driver and read back; the
// requests to re-apply them; and the flatten cache with real contexts.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <thread>
#include <string>
#include <vector>

#include "displaylist.h"
#include "menu_flatten.h"
#include "menus_fixture.h"
#include "video_context_ops.h"

using menus_testing::MenusTest;
using menus_testing::Posted;

namespace {

// Turns a number into key presses ended by OK. Digit keys have the codes of their characters, so
// "999" becomes '9', '9', '9', OK.
std::vector<int> Digits(const std::string& number) {
  std::vector<int> keys(number.begin(), number.end());
  keys.push_back(MENU_KEY_OK);
  return keys;
}

// One run of a number entry. Values are compared as unsigned, so a mode of -1 appears as
// 0xFFFFFFFF. The last field tells whether exactly one re-apply request must be posted, or none.
struct EntryCase {
  const char* name;
  void (*entry)();
  std::uint32_t (*get)();
  std::uint32_t preset;
  void (*set)(std::uint32_t);
  std::vector<int> keys;
  std::uint32_t after;
  bool reapplied;
};
void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

class ValueEntryTest : public MenusTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(ValueEntryTest, TakesAcceptedNumbersOnly) {
  const EntryCase& c = GetParam();
  c.set(c.preset);
  // Reading the preset back first keeps a driver that refused it from passing as an entry that was
  // ignored.
  ASSERT_EQ(c.get(), c.preset);
  for (int k : c.keys) ASSERT_EQ(halyard::board::ir::PressKey(static_cast<std::uint16_t>(k)), 0);
  c.entry();
  EXPECT_EQ(c.get(), c.after);
  const std::vector<Posted> posted = Drain();
  EXPECT_EQ(posted.size(), c.reapplied ? 1u : 0u);
  // The size check above does not end the test, so an empty list must not be indexed.
  if (!posted.empty()) {
    EXPECT_EQ(posted[0].code, decodeEventAsyncError);  // the re-apply request
  }
  // Accepted or cancelled, the entry leaves this list busy exactly once.
  EXPECT_EQ(dl->dlBusy, 1u);
}

// These wrappers give the driver's setters the one signature that the table's function pointers
// need.
void SetRedZone(std::uint32_t v) { SetVideoRedZoneFrames(v); }
void SetFullness(std::uint32_t v) { SetNoPCRMinChannelBufferFullness(v); }
void SetClean(std::uint32_t v) { SetVideoCleanTransition(v); }
void SetSuperDouble(std::uint32_t v) { SetVideoSuperDoubleField(v); }
void SetFlatten(std::uint32_t v) { SetVideoFlattenFlag(v); }
// Clean transition is cleared too, because switching early show on also switches it on; each run
// then starts from the same state.
void SetEarly(std::uint32_t v) {
  SetVideoEarlyShow(v);
  SetVideoCleanTransition(0);
}
// The mode is signed in the driver; the cast fits it to the table, where -1 reads as 0xFFFFFFFF.
std::uint32_t GetSeamless() { return static_cast<std::uint32_t>(GetVideoSeamlessMode()); }
void SetSeamless(std::uint32_t v) { SetVideoSeamlessMode(static_cast<std::int32_t>(v)); }

// Ranged numbers beyond the limit are ignored, not clamped: 1000 leaves the red zone at 5.
// Switches take other numbers as on: 5 and 3 both give 1. A seamless mode of 1 is followed by a
// question about the sign, where '0' means minus and OK plus; typing 5 gives 1 without that
// question. Switching clean transition or super double field off posts no request.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValueEntryTest,
    ::testing::Values(
        EntryCase{"RedZoneAbove999Ignored", VideoRedZoneFrames, GetVideoRedZoneFrames, 5, SetRedZone, Digits("1000"),
                  5, false},
        EntryCase{"RedZone999Set", VideoRedZoneFrames, GetVideoRedZoneFrames, 5, SetRedZone, Digits("999"), 999, true},
        EntryCase{"FullnessAbove100Ignored", PCRMinChannelBufferFullness, GetNoPCRMinChannelBufferFullness, 20,
                  SetFullness, Digits("101"), 20, false},
        EntryCase{"Fullness100Set", PCRMinChannelBufferFullness, GetNoPCRMinChannelBufferFullness, 20, SetFullness,
                  Digits("100"), 100, true},
        EntryCase{"CleanTransitionOff", VideoCleanTransition, GetVideoCleanTransition, 1, SetClean, Digits("0"), 0,
                  false},
        EntryCase{"CleanTransitionCancelled", VideoCleanTransition, GetVideoCleanTransition, 1, SetClean,
                  {'0', MENU_KEY_EXIT}, 1, false},
        EntryCase{"SuperDoubleFieldOff", VideoSuperDoubleField, GetVideoSuperDoubleField, 1, SetSuperDouble,
                  Digits("0"), 0, false},
        EntryCase{"UseFlattenTwoIsOne", VideoUseFlatten, GetVideoFlattenFlag, 0, SetFlatten, Digits("5"), 1, true},
        EntryCase{"UseFlattenOff", VideoUseFlatten, GetVideoFlattenFlag, 1, SetFlatten, Digits("0"), 0, true},
        EntryCase{"SeamlessModeFiveIsOne", VideoSeamlessMode, GetSeamless, 0, SetSeamless, Digits("5"), 1, true},
        EntryCase{"SeamlessModeOneThenMinus", VideoSeamlessMode, GetSeamless, 0, SetSeamless,
                  {'1', MENU_KEY_OK, '0'}, 0xFFFFFFFFu, true},
        EntryCase{"SeamlessModeOneThenPlus", VideoSeamlessMode, GetSeamless, 0, SetSeamless,
                  {'1', MENU_KEY_OK, MENU_KEY_OK}, 1, true},
        EntryCase{"SeamlessModeCancelled", VideoSeamlessMode, GetSeamless, 1, SetSeamless, {MENU_KEY_EXIT}, 1,
                  false},
        EntryCase{"EarlyShowOn", ShowVideoEarly, GetVideoEarlyShow, 0, SetEarly, Digits("3"), 1, true}),
    [](const ::testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });

TEST_F(MenusTest, EarlyShowTurnsCleanTransitionOn) {
  // Both settings start at 0, so the two ones below can only come from the entry.
  SetVideoCleanTransition(0);
  SetVideoEarlyShow(0);
  Press({'1', MENU_KEY_OK});
  ShowVideoEarly();
  EXPECT_EQ(GetVideoEarlyShow(), 1u);
  EXPECT_EQ(GetVideoCleanTransition(), 1u);
}

TEST_F(MenusTest, SharpnessTakesASignAndKeepsCancelledValues) {
  struct Selector {
    SharpnessChoice choice;
    std::uint32_t start;
  };
  // Three different start values, so that a result written to the wrong selector, or a cancelled
  // one that changed, shows up.
  const Selector selectors[] = {{SharpnessHorizontal, 11}, {SharpnessVerticalChroma, 22}, {SharpnessVerticalLuma, 33}};
  for (const Selector& s : selectors) SetQVVideoDownscaleSharpness(0, s.choice, s.start);
  // Horizontal 50 made negative, vertical chroma cancelled, luma +7.
  Press({'5', '0', MENU_KEY_OK, '0', MENU_KEY_EXIT, '7', MENU_KEY_OK, MENU_KEY_OK});
  VideoDownscaleSharpness();
  EXPECT_EQ(static_cast<std::int32_t>(GetQVVideoDownscaleSharpness(0, SharpnessHorizontal)), -50);
  EXPECT_EQ(GetQVVideoDownscaleSharpness(0, SharpnessVerticalChroma), 22u);
  EXPECT_EQ(GetQVVideoDownscaleSharpness(0, SharpnessVerticalLuma), 7u);
}

TEST_F(MenusTest, ExtendedAuxRefusedForAnalogueVideo) {
  currentInput = INPUT_SVIDEO;
  const std::uint32_t before = aux;
  // Whatever the monitor supports, the sixth item is an extended mode or
  // "Exit" (nothing then); with both kinds it is "Extended Aux Video Wide".
  std::thread t(AuxSetting);
  // Each move to y 0 goes one row down, so five of them lead from the first item to the sixth.
  // They wait for the menu to react, hence its own thread.
  for (int i = 0; i < 5; ++i) Move(0);
  Press({MENU_KEY_OK});
  t.join();
  EXPECT_EQ(aux, before);
  EXPECT_TRUE(Drain().empty());
  // This is a global that outlives the test, so the analogue input must not stay selected for
  // later ones.
  currentInput = 0;
}

// --- Flatten cache ---------------------------------------------------------

class FlattenCache : public MenusTest {
 protected:
  // The flatten table is global, so it is emptied before each test. The flag has to be on, since
  // with it off an addition reports success but stores nothing.
  void SetUp() override {
    MenusTest::SetUp();
    DeleteAllFlattenedInfo();
    SetVideoFlattenFlag(1);
  }
  // The table, the contexts and the PMTs go while the library is still up, so the base class comes
  // last. A PMT that moved into the table is null in its program and is not freed a second time
  // here.
  void TearDown() override {
    DeleteAllFlattenedInfo();
    for (ProgramEntry& p : programs_) {
      if (p.context != 0) DeleteQVVideoContext(&p.context);
      if (p.pmt != nullptr) FreePMT(p.pmt);
    }
    MenusTest::TearDown();
  }
  // A program with a running digital context and a PMT of its own.
  ProgramEntry& Program(std::uint32_t number, std::uint32_t pmtPID) {
    programs_.emplace_back();
    ProgramEntry& p = programs_.back();
    p.programNumber = number;
    p.pmtPID = pmtPID;
    p.videoPID = 0x31;
    p.audioPID = 0x34;
    p.pcrPID = 0x31;
    p.audioType = AudioType_MPEG_2;
    p.serialNumber = number;
    // This cannot be an ASSERT, which returns without a value, because the function returns a
    // reference.
    EXPECT_EQ(CreateDigitalQVVideoContext(0, 1, 0x31, 0x31, 0, 0, 0, nullptr, 0, 0, 700, 1, &p.context), 0u);
    p.pmt = menus_testing::ParsedPmt(static_cast<std::uint16_t>(number), 0x31, {{0x02, 0x31}, {0x04, 0x34}});
    return p;
  }
  // A deque, because tests hold references from Program while adding more programs. Growth at the
  // end of a deque leaves references valid; a vector could move its elements.
  std::deque<ProgramEntry> programs_;
  MPEG_PAT pat_{};
};

TEST_F(FlattenCache, AddsIntoTheLastFreeEntryAndRestores) {
  pat_.transport_stream_id = 7;
  ProgramEntry& p = Program(1, 0x100);
  MPEG_PMT* pmt = p.pmt;
  ASSERT_EQ(AddProgramFlattenInfo(&p, &pat_, INPUT_SPI), 0u);
  // The table fills from its end, and the first addition gets sequence 1. Sequence 0 marks a free
  // entry.
  EXPECT_EQ(ProgramFlattenList[kFlattenEntries - 1].sequence, 1u);
  EXPECT_EQ(ProgramFlattenList[kFlattenEntries - 1].pmt, pmt);
  EXPECT_EQ(p.pmt, nullptr);  // moved into the entry
  DeleteQVVideoContext(&p.context);

  // Another input or stream does not match.
  ProgramFlattenInfo* entry = nullptr;
  // The input and the transport stream id are both part of the match; a difference in either is
  // enough to miss.
  EXPECT_EQ(GetProgramFlattenInfo(&p, &entry, &pat_, INPUT_ASI1), notFoundError);
  EXPECT_EQ(entry, nullptr);
  MPEG_PAT other{};
  other.transport_stream_id = 8;
  EXPECT_EQ(GetProgramFlattenInfo(&p, &entry, &other, INPUT_SPI), notFoundError);

  ASSERT_EQ(GetAndRestoreProgramFlattenInfo(&p, &pat_, nullptr, INPUT_SPI, 1), 0u);
  EXPECT_NE(p.context, 0u);
  // The very same PMT comes back, so ownership has returned to the program and teardown frees it.
  EXPECT_EQ(p.pmt, pmt);
  EXPECT_EQ(ProgramFlattenList[kFlattenEntries - 1].sequence, 0u);  // consumed
  EXPECT_EQ(GetVideoContextState(p.context), static_cast<std::uint32_t>(runningContextState));
}

TEST_F(FlattenCache, SameProgramKeepsOneEntryAndAFullTableDropsTheOldest) {
  ProgramEntry& p = Program(1, 0x100);
  ASSERT_EQ(AddProgramFlattenInfo(&p, &pat_, INPUT_SPI), 0u);
  // The first addition took the PMT, and without a new one the second would end in noDataError.
  p.pmt = menus_testing::ParsedPmt(1, 0x31, {{0x02, 0x31}});
  ASSERT_EQ(AddProgramFlattenInfo(&p, &pat_, INPUT_SPI), 0u);
  int used = 0;
  for (const ProgramFlattenInfo& e : ProgramFlattenList) used += e.sequence != 0 ? 1 : 0;
  EXPECT_EQ(used, 1);
  // The second addition reuses the program's entry but gets a new sequence, so adding a program
  // again makes it the newest.
  EXPECT_EQ(ProgramFlattenList[kFlattenEntries - 1].sequence, 2u);

  // 35 more programs: the 36th addition replaces the smallest sequence.
  for (std::uint32_t n = 2; n <= 36; ++n) {
    ProgramEntry& q = Program(n, 0x100 + n);
    // Program n gets sequence n + 1. Programs 1 to 35 fill the table; program 36 then takes the
    // place of program 1, whose sequence 2 is the smallest.
    ASSERT_EQ(AddProgramFlattenInfo(&q, &pat_, INPUT_SPI), 0u) << n;
    DeleteQVVideoContext(&q.context);
  }
  for (const ProgramFlattenInfo& e : ProgramFlattenList) {
    EXPECT_NE(e.sequence, 0u);
    EXPECT_NE(e.programNumber, 1u);  // the oldest went
  }
  DeleteAllFlattenedInfo();
  EXPECT_EQ(globalFlattenCount, 0u);
  ProgramEntry& r = Program(40, 0x140);
  ProgramFlattenInfo* entry = nullptr;
  // Index 1 is program 2, which was still in the table until everything was deleted.
  EXPECT_EQ(GetProgramFlattenInfo(&programs_[1], &entry, &pat_, INPUT_SPI), notFoundError);
  ASSERT_EQ(AddProgramFlattenInfo(&r, &pat_, INPUT_SPI), 0u);
  EXPECT_EQ(globalFlattenCount, 1u);
}

TEST_F(FlattenCache, NothingToFlattenOrSwitchedOff) {
  ProgramEntry none{};
  EXPECT_EQ(AddProgramFlattenInfo(&none, &pat_, INPUT_SPI), noDataError);
  ProgramEntry& p = Program(3, 0x103);
  MPEG_PMT* pmt = p.pmt;
  // The PMT is set aside to leave a context without one. It must be put back afterwards, or
  // teardown could not free it.
  p.pmt = nullptr;
  EXPECT_EQ(AddProgramFlattenInfo(&p, &pat_, INPUT_SPI), noDataError);  // no PMT
  p.pmt = pmt;
  SetVideoFlattenFlag(0);
  // With the flag off this is a success that does nothing, so the caller still owns the PMT. A
  // return of 0 alone does not mean that an entry exists.
  EXPECT_EQ(AddProgramFlattenInfo(&p, &pat_, INPUT_SPI), 0u);
  EXPECT_EQ(p.pmt, pmt);  // untouched
  ProgramFlattenInfo* entry = nullptr;
  EXPECT_EQ(GetProgramFlattenInfo(&p, &entry, &pat_, INPUT_SPI), notFoundError);
  EXPECT_EQ(RestoreProgramFlattenInfo(nullptr, &p, nullptr, 1), noDataError);
}

}  // namespace
