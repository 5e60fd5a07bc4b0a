// The settings files: round trips, the byte layout against hand-built
// files, and missing, truncated, oversized and malformed files.
#include <unistd.h>

#include <cstdlib>

#include "audio_stream.h"
#include "halyard/board/sdi.h"
#include "menus.h"
#include "settings_files.h"
#include "settings_fixture.h"

using namespace settings_testing;
namespace sdi = halyard::board::sdi;

namespace {

// Gives these tests their own suite name. SettingsTest builds a new settings directory before each
// one, so a file written by one test is not there for the next.
class SettingsFilesTest : public SettingsTest {};

// --- Input file ------------------------------------------------------------------

TEST_F(SettingsFilesTest, InputFileRoundTripIsByteExact) {
  ASSERT_EQ(WriteRVPInputFile(7), noError);
  // The file is three big-endian words, 12 bytes in total: the magic, the length of what follows
  // (4) and the value.
  EXPECT_EQ(ReadFile("RVPInput.set"), (Builder{}.Word(0x88208866).Word(4).Word(7).b));
  std::uint32_t input = 0;
  EXPECT_EQ(ReadRVPInputFile(&input), noError);
  EXPECT_EQ(input, 7u);
}

// A failed read must leave the caller's value alone, so the variable starts at 55 and has to stay
// 55 in the failing cases. A file that does not exist gives generalWarning, while one that exists
// but cannot be used gives noDataError. Bytes past the declared length are ignored, even 3 MiB of
// them.
TEST_F(SettingsFilesTest, InputFileFaults) {
  const Bytes good = Builder{}.Word(0x88208866).Word(4).Word(9).b;
  struct Case {
    const char* what;
    bool present;
    Bytes bytes;
    ErrCode result;
    std::uint32_t input;
  } cases[] = {
      {"missing", false, {}, generalWarning, 55},
      {"empty", true, {}, noDataError, 55},
      {"wrong magic", true, Builder{}.Word(0x88208867).Word(4).Word(9).b, noDataError, 55},
      {"wrong length", true, Builder{}.Word(0x88208866).Word(8).Word(9).Word(0).b, noDataError, 55},
      {"truncated value", true, Bytes(good.begin(), good.begin() + 10), noDataError, 55},
      {"trailing bytes", true, Builder{}.Append(good).Zeros(3 << 20).b, noError, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::unlink(SettingsPath("RVPInput.set").c_str());
    // An absent file and an empty one are different cases with different results, so the flag
    // decides whether a file is created at all; an empty byte list alone could not tell them
    // apart.
    if (c.present) WriteFile("RVPInput.set", c.bytes);
    std::uint32_t input = 55;
    EXPECT_EQ(ReadRVPInputFile(&input), c.result);
    EXPECT_EQ(input, c.input);
  }
}

TEST_F(SettingsFilesTest, FailedSaveKeepsTheOldFile) {
  ASSERT_EQ(WriteRVPInputFile(3), noError);
  // Something in the way of the temporary file: the save fails, the old file stays.
  ASSERT_EQ(::mkdir(SettingsPath("RVPInput.set.new").c_str(), 0755), 0);
  // The save goes through RVPInput.set.new, and the directory of that name blocks it. RVPInput.set
  // must not have been touched by then, which is why the read below still finds 3.
  EXPECT_EQ(WriteRVPInputFile(9), generalWarning);
  std::uint32_t input = 0;
  EXPECT_EQ(ReadRVPInputFile(&input), noError);
  EXPECT_EQ(input, 3u);
  ::rmdir(SettingsPath("RVPInput.set.new").c_str());

  ::unlink(SettingsPath("RVPInput.set").c_str());
  // rmdir succeeds only on an empty directory, so the blocking directory and the settings file
  // have to be gone first. With the settings directory itself missing, both writers must report
  // generalWarning.
  ASSERT_EQ(::rmdir(SettingsPath("").c_str()), 0);
  EXPECT_EQ(WriteRVPInputFile(1), generalWarning);
  VrnSettings block{1, 1, 1, 0, 1};
  EXPECT_EQ(WriteRVPVarnholt(&block), generalWarning);
}

// --- Maker block -----------------------------------------------------------------

TEST_F(SettingsFilesTest, MakerBlockRoundTripIsByteExact) {
  VrnSettings block{0, 1, 0, 2, 3};
  ASSERT_EQ(WriteRVPVarnholt(&block), noError);
  // An 8-byte header (magic, then length 20) is followed by the five fields as big-endian words,
  // in declaration order.
  EXPECT_EQ(ReadFile("RVPVarnholt.set"), (Builder{}.Word(0x20051972).Word(20).Word(0).Word(1).Word(0).Word(2).Word(3).b));
  VrnSettings read{9, 9, 9, 9, 9};
  EXPECT_EQ(ReadRVPVarnholt(&read), noError);
  EXPECT_EQ(std::memcmp(&read, &block, sizeof block), 0);
}

// A block may be shorter than the full 20 bytes: what is there is used and the remaining fields
// become 0. With length 13 the fourth field gets one byte, 2, which lands in the most significant
// position and gives 0x02000000. Length 0, a length above 20, or a file that ends before its
// declared length is refused.
TEST_F(SettingsFilesTest, MakerBlockLengths) {
  struct Case {
    const char* what;
    bool present;
    Bytes bytes;
    ErrCode result;
    VrnSettings after;
  } cases[] = {
      {"missing", false, {}, generalWarning, {9, 9, 9, 9, 9}},
      {"length 12", true, Builder{}.Word(0x20051972).Word(12).Word(5).Word(6).Word(7).b, noError, {5, 6, 7, 0, 0}},
      {"length 13", true, Builder{}.Word(0x20051972).Word(13).Word(5).Word(6).Word(7).Byte(2).b, noError,
       {5, 6, 7, 0x02000000, 0}},
      {"length 24", true, Builder{}.Word(0x20051972).Word(24).Zeros(24).b, noDataError, {9, 9, 9, 9, 9}},
      {"length 0", true, Builder{}.Word(0x20051972).Word(0).b, noDataError, {9, 9, 9, 9, 9}},
      {"truncated", true, Builder{}.Word(0x20051972).Word(20).Word(1).Word(1).b, noDataError, {9, 9, 9, 9, 9}},
      {"wrong magic", true, Builder{}.Word(0x20051973).Word(20).Zeros(20).b, noDataError, {9, 9, 9, 9, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::unlink(SettingsPath("RVPVarnholt.set").c_str());
    if (c.present) WriteFile("RVPVarnholt.set", c.bytes);
    // The nines serve two purposes. After a refused read they must still be there, and after a
    // short block they must have been replaced by zeros, so {5, 6, 7, 9, 9} would fail the length
    // 12 case.
    VrnSettings block{9, 9, 9, 9, 9};
    EXPECT_EQ(ReadRVPVarnholt(&block), c.result);
    EXPECT_EQ(std::memcmp(&block, &c.after, sizeof block), 0)
        << block.showProgramInformation << " " << block.showInputInformation << " " << block.showErrorInformation
        << " " << block.iecOutputMode << " " << block.iecSelectPair;
  }
}

// --- Audio selection files -----------------------------------------------------------

void ExpectAudioDefaults(const AudioRecords& r) {
  // A fatal assertion returns from this helper only; the calling test carries on after it. It
  // keeps the lines below from following a null pointer when the read delivered nothing.
  ASSERT_NE(r.ac3, nullptr);
  // The Size fields checked here (40, 28, 12, 44 and 16) are also the lengths the files carry, so
  // a change to a record's layout shows up here as well as in the byte layout test.
  EXPECT_EQ(r.ac3->Size, 40u);
  EXPECT_EQ(r.ac3->outNumChannels, 6);
  EXPECT_EQ(r.ac3->outLfeChannel, AC3LFEChan_Yes);
  EXPECT_EQ(r.ac3->outChannelConfig, AC3ChanConfig_3_2_LCRlr);
  EXPECT_EQ(r.ac3->outDualMonoMode, AC3DualMonoMode_LeftMono);
  EXPECT_EQ(r.ac3->dynRangeHighsCut, 1.0f);
  EXPECT_EQ(r.ac3->dynRangeLowsBoost, 1.0f);
  EXPECT_EQ(r.ac3->ac3SplitMono, AC3SplitMono_Split);
  EXPECT_EQ(r.aac->Size, 28u);
  EXPECT_EQ(r.aac->outNumChannels, 6);
  EXPECT_EQ(r.aac->outChannelConfig, AACChanConfig_3_2_LCRlr2);
  EXPECT_EQ(r.aac->outDualMonoMode, AACDualMonoMode_LeftMono);
  EXPECT_EQ(r.mpg->Size, 12u);
  EXPECT_EQ(r.mpg->outDualMonoMode, MPEGDualMonoMode_Left);
  EXPECT_EQ(r.pl->Size, 44u);
  EXPECT_EQ(r.pl->PL2_Mode, PL2Mode_Disable);
  EXPECT_EQ(r.pl->PL2_DimCtrl, PL2Dcs_MostSurround);
  EXPECT_EQ(r.pl->PL2_PCMScale, 0.0f);
  EXPECT_EQ(r.bass->Size, 16u);
  EXPECT_EQ(r.bass->BassEnable, 0);
}

// Records that differ from the defaults in every field.
void Customise(AudioRecords& r) {
  // Writes through the pointers that Read filled in, so Read must have been called on the same
  // object first; a new AudioRecords holds null pointers.
  r.ac3->outNumChannels = 2;
  r.ac3->outLfeChannel = AC3LFEChan_No;
  r.ac3->outChannelConfig = AC3ChanConfig_2_0_LoRo;
  r.ac3->outDualMonoMode = AC3DualMonoMode_Stereo;
  r.ac3->outLineCompression = AC3CompressMode_RFMode;
  r.ac3->dynRangeHighsCut = 0.25f;
  r.ac3->dynRangeLowsBoost = 0.75f;
  r.ac3->ac3SplitMono = AC3SplitMono_NoSplit;
  r.ac3->Mono_DualMonoAtten = AC3Mono6dbAtten;
  r.aac->outNumChannels = 2;
  r.aac->aacDownmixMult = AACDownMixMult_A2;
  r.mpg->Mono_DualMonoAtten = MPEGMono3dbAtten;
  r.pl->PL2_Mode = PL2Mode_Music_Mode;
  r.pl->PL2_PCMScale = 0.5f;
  r.pl->PL2_ChanCfg = PL2ChanConfig_3_2_LCRlr;
  r.bass->BassEnable = 1;
  r.bass->BassConfigMode = BassConfigMode_2;
  r.bass->BassOptionSubwoofer = 1;
}

TEST_F(SettingsFilesTest, AudioDefaultsWhenNoFileExists) {
  AudioRecords r;
  // The warning reports the missing files, yet the five pointers are set and lead to usable
  // default records. Callers can therefore go on after generalWarning.
  EXPECT_EQ(r.Read(), generalWarning);
  ExpectAudioDefaults(r);
}

TEST_F(SettingsFilesTest, AudioRoundTripAndLayout) {
  AudioRecords r;
  // The result is ignored on purpose: there are no files yet, so it is generalWarning, and the
  // call is needed just to obtain records to change.
  r.Read();
  Customise(r);
  // Local copies hold the expected values apart from the records the reader hands out, so a later
  // Read cannot change what the results are compared with.
  DOLBYAC3Param ac3 = *r.ac3;
  AACParam aac = *r.aac;
  MPEGParam mpg = *r.mpg;
  PROLOGICParams pl = *r.pl;
  BASSParams bass = *r.bass;
  ASSERT_EQ(WriteRVPAudioSelFile(&ac3, &aac, &mpg, &pl, &bass), noError);

  // The four magic bytes spell AUD2 in ASCII. The number 40 follows twice: first as the length
  // word of the file, then as the record's own Size field, which is part of the 40 bytes. The
  // floats are stored as their big-endian bit patterns.
  EXPECT_EQ(ReadFile("RVPAC3Audio.set"), (Builder{}
                                              .Byte(0x41).Byte(0x55).Byte(0x44).Byte(0x32)
                                              .Word(40).Word(40).Word(2).Word(2).Word(3).Word(1).Word(4)
                                              .Float(0.25f).Float(0.75f).Word(0).Word(2)
                                              .b));
  // The two flags take one byte each and are followed by three zero bytes, which makes 4 + 4 + 4 +
  // 4 = 16 bytes of record after the 8-byte header.
  EXPECT_EQ(ReadFile("RVPBRAudio.set"),
            (Builder{}.Word(0x41554432).Word(16).Word(16).Byte(1).Zeros(3).Word(2).Byte(1).Zeros(3).b));
  EXPECT_EQ(ReadFile("RVPPLAudio.set").size(), 8u + 44u);
  EXPECT_EQ(ReadFile("RVPMPGAudio.set"), (Builder{}.Word(0x41554432).Word(12).Word(12).Word(2).Word(1).b));

  AudioRecords back;
  ASSERT_EQ(back.Read(), noError);
  EXPECT_EQ(std::memcmp(back.ac3, &ac3, sizeof ac3), 0);
  EXPECT_EQ(std::memcmp(back.aac, &aac, sizeof aac), 0);
  EXPECT_EQ(std::memcmp(back.mpg, &mpg, sizeof mpg), 0);
  EXPECT_EQ(std::memcmp(back.pl, &pl, sizeof pl), 0);
  // The bass record is compared field by field, which keeps the filler bytes after its one-byte
  // flags out of the check.
  EXPECT_EQ(back.bass->BassEnable, 1);
  EXPECT_EQ(back.bass->BassConfigMode, BassConfigMode_2);
  EXPECT_EQ(back.bass->BassOptionSubwoofer, 1);
}

TEST_F(SettingsFilesTest, AudioReadStopsAtTheFirstMissingOrBadFile) {
  AudioRecords r;
  r.Read();
  Customise(r);
  DOLBYAC3Param ac3 = *r.ac3;
  AACParam aac = *r.aac;
  MPEGParam mpg = *r.mpg;
  PROLOGICParams pl = *r.pl;
  BASSParams bass = *r.bass;
  ASSERT_EQ(WriteRVPAudioSelFile(&ac3, &aac, &mpg, &pl, &bass), noError);
  // A valid AAC file of 8 + 28 bytes is the base for the damaged ones below, so each case differs
  // from a good file in the one respect its name gives.
  const Bytes aacFile = ReadFile("RVPAACAudio.set");

  // Without the AC-3 file nothing is read, though the others exist.
  ::unlink(SettingsPath("RVPAC3Audio.set").c_str());
  // The AC-3 file is read first. When it is missing the reader stops there, so even the bass
  // record, whose file holds customised values, comes back with its default.
  EXPECT_EQ(r.Read(), generalWarning);
  ExpectAudioDefaults(r);
  // A null record means its file is not written. This call restores the AC-3 file and leaves the
  // other four as they were.
  ASSERT_EQ(WriteRVPAudioSelFile(&ac3, nullptr, nullptr, nullptr, nullptr), noError);

  // The length word and the Size word inside the record are both checked. The length 32 case
  // really has 32 bytes after its header, so it fails for not matching the 28-byte record and not
  // for being cut short; the next case keeps length 28 but has 27 in the Size word.
  struct Case {
    const char* what;
    Bytes aac;
  } cases[] = {
      {"magic AUD1", Builder{}.Word(0x41554431).Append(Bytes(aacFile.begin() + 4, aacFile.end())).b},
      {"length 32", Builder{}.Word(0x41554432).Word(32).Append(Bytes(aacFile.begin() + 8, aacFile.end())).Zeros(4).b},
      {"record size word", Builder{}.Word(0x41554432).Word(28).Word(27).Append(Bytes(aacFile.begin() + 12, aacFile.end())).b},
      {"truncated", Bytes(aacFile.begin(), aacFile.end() - 1)},
      {"empty", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("RVPAACAudio.set", c.aac);
    EXPECT_EQ(r.Read(), noDataError);
    // The AC-3 record was read before; the AAC record and those after it keep the defaults.
    EXPECT_EQ(std::memcmp(r.ac3, &ac3, sizeof ac3), 0);
    EXPECT_EQ(r.aac->outNumChannels, 6);
    EXPECT_EQ(r.aac->Size, 28u);
    // The Pro Logic file on disk is valid and holds PL2Mode_Music_Mode. Finding the default
    // instead shows that reading stopped at the bad AAC file and did not skip past it.
    EXPECT_EQ(r.pl->PL2_Mode, PL2Mode_Disable);
  }
}

TEST_F(SettingsFilesTest, AudioWriteFailuresOnlyCountForTheBassFile) {
  AudioRecords r;
  r.Read();
  ASSERT_EQ(::mkdir(SettingsPath("RVPAC3Audio.set.new").c_str(), 0755), 0);
  // The directory blocks the temporary AC-3 file, yet the call returns noError and goes on to
  // write the AAC file. A caller cannot learn from the result that the AC-3 record was not saved.
  EXPECT_EQ(WriteRVPAudioSelFile(r.ac3, r.aac, nullptr, nullptr, nullptr), noError);
  EXPECT_FALSE(Exists("RVPAC3Audio.set"));
  EXPECT_TRUE(Exists("RVPAACAudio.set"));
  EXPECT_FALSE(Exists("RVPMPGAudio.set"));
  ASSERT_EQ(::mkdir(SettingsPath("RVPBRAudio.set.new").c_str(), 0755), 0);
  // The same kind of obstacle in front of the bass file does reach the caller as generalWarning.
  EXPECT_EQ(WriteRVPAudioSelFile(nullptr, nullptr, nullptr, nullptr, r.bass), generalWarning);
}

// --- Display file ----------------------------------------------------------------

// A display description with its own arrays, freed with the object.
struct TestDisplay {
  // The description points into the two vectors next to it. The object has to outlive every use of
  // d, and a copy would still point at the arrays of the object it was copied from.
  QVVideoDisplay d;
  std::vector<VideoFormat> formats;
  std::vector<DetailedVideoTiming> timings;
  TestDisplay(std::uint32_t numFormats, std::uint32_t numTimings) : formats(numFormats), timings(numTimings) {
    // Clearing the records first also zeroes their padding bytes. The round trip test compares
    // whole formats and timings with memcmp, which would otherwise see leftover memory.
    std::memset(&d, 0, sizeof d);
    std::strcpy(d.monitorName, "Test Monitor");
    d.aspectRatio = 1.7777f;
    d.wide_4_3 = true;
    d.digitalOut = 2;
    d.compositeSync = true;
    d.separateSync = hvSeparateSync;
    d.extSync = true;
    d.pclk = pclkIgnore;
    d.auxClip = true;
    d.standard = AllFormatsDisplay;
    d.RGB = true;
    for (std::uint32_t i = 0; i < numFormats; ++i) {
      std::memset(&formats[i], 0, sizeof(VideoFormat));
      // Each element gets its own width (1920, 1919 and so on) and an alternating tweak1001, so
      // elements that are swapped or read from the wrong offset do not compare equal.
      formats[i].horizontalActivePixels = static_cast<std::uint16_t>(1920 - i);
      formats[i].verticalActiveLines = 1080;
      formats[i].frameRate = 30;
      formats[i].tweak1001 = i % 2 == 0;
      formats[i].wideScreen = true;
      formats[i].source = smpte274M;
      formats[i].atsc = FORMAT_1920_1080_30x_I_16x9;
    }
    for (std::uint32_t i = 0; i < numTimings; ++i) timings[i] = Timing(static_cast<std::uint16_t>(720 + i));
    d.numFormats = numFormats;
    // An empty vector may return a non-null data pointer, so the pointer is set to null explicitly
    // when the count is 0.
    d.formats = numFormats ? formats.data() : nullptr;
    d.numDetailedTimings = numTimings;
    d.detailedTimings = numTimings ? timings.data() : nullptr;
  }
  // The width is the one value that varies, which lets a test tell an array element (720 and up)
  // from a separately chosen output timing such as 1280.
  static DetailedVideoTiming Timing(std::uint16_t width) {
    DetailedVideoTiming t;
    std::memset(&t, 0, sizeof t);
    t.horizontalActivePixels = width;
    t.verticalActiveLines = 480;
    t.horizontalFrequency = 15.734f;
    t.frameRate = 29.97f;
    t.pixelClock = 27.0f;
    t.verticalSyncPolarity = true;
    t.horizontalBlankingPixels = 138;
    t.verticalFrontPorch1 = 4;
    t.atsc = FORMAT__720__480_30x_I_16x9;
    t.detailedSource = smpte293M;
    t.pedestal = true;
    t.compSyncType = triLevelSync;
    t.gamma = 2.2f;
    t.whiteY = 0.329f;
    t.colorType = SMPTE_170M;
    t.sincFix = true;
    return t;
  }
};

// The entries 5, 2, 3 and 7 stand out among the ones, so a table read one word too early or too
// late is noticed. Thirteen words make the 52-byte table block of the file.
const std::uint32_t kTable[13] = {5, 1, 2, 1, 1, 3, 1, 1, 1, 1, 1, 1, 7};

struct DisplayRead {
  QVVideoDisplay* display = nullptr;
  DetailedVideoTiming* timing = nullptr;
  // None of the tests writes 99 to a file, so a value still at 99 after a read shows that the
  // reader did not store anything there.
  std::uint32_t force = 99, aux = 99, background = 99, aspect = 99;
  std::uint32_t table[13] = {};
  ErrCode Read() { return ReadRVPDisplayFile(&display, &timing, &force, &aux, &background, &aspect, table); }
};

TEST_F(SettingsFilesTest, DisplayRoundTrip) {
  TestDisplay td(2, 3);
  DetailedVideoTiming selected = TestDisplay::Timing(1280);
  // The writer takes the genlock flag and both offsets from process-wide state and not from its
  // arguments, so they have to be set before the file is written.
  SetGenlock(1);
  SetGLVer(-3);
  SetGLHor(100);
  ASSERT_EQ(WriteRVPDisplayFile(&td.d, &selected, 2, 7, 0x108080, 3, kTable), noError);

  // Genlock off and the offsets elsewhere: the file brings them back.
  SetGenlock(0);
  SetGLVer(0);
  SetGLHor(0);
  DisplayRead r;
  ASSERT_EQ(r.Read(), noError);
  ASSERT_NE(r.display, nullptr);
  EXPECT_STREQ(r.display->monitorName, "Test Monitor");
  EXPECT_EQ(r.display->aspectRatio, 1.7777f);
  EXPECT_TRUE(r.display->wide_4_3);
  EXPECT_EQ(r.display->digitalOut, 2);
  EXPECT_TRUE(r.display->compositeSync);
  EXPECT_FALSE(r.display->syncOnGreen);
  EXPECT_EQ(r.display->separateSync, hvSeparateSync);
  EXPECT_TRUE(r.display->extSync);
  EXPECT_EQ(r.display->pclk, pclkIgnore);
  EXPECT_TRUE(r.display->auxClip);
  EXPECT_EQ(r.display->standard, AllFormatsDisplay);
  EXPECT_TRUE(r.display->RGB);
  ASSERT_EQ(r.display->numFormats, 2u);
  ASSERT_EQ(r.display->numDetailedTimings, 3u);
  EXPECT_EQ(std::memcmp(r.display->formats, td.formats.data(), 2 * sizeof(VideoFormat)), 0);
  EXPECT_EQ(std::memcmp(r.display->detailedTimings, td.timings.data(), 3 * sizeof(DetailedVideoTiming)), 0);
  ASSERT_NE(r.timing, nullptr);
  EXPECT_EQ(std::memcmp(r.timing, &selected, sizeof selected), 0);
  EXPECT_EQ(r.force, 2u);
  EXPECT_EQ(r.aux, 7u);
  EXPECT_EQ(r.background, 0x108080u);
  EXPECT_EQ(r.aspect, 3u);
  EXPECT_EQ(std::memcmp(r.table, kTable, sizeof kTable), 0);
  EXPECT_EQ(isGLactive(), 1);
  EXPECT_EQ(GetGLVer(), -3);
  EXPECT_EQ(GetGLHor(), 100);
  // The offsets went straight to the SDI board.
  EXPECT_EQ(sdi::GetRegister(26), 0x83);
  // The horizontal offset 100 fits in one byte: register 27, the high part, stays 0 and register
  // 28 holds 100. In register 26 the vertical offset -3 is sign and magnitude, 0x80 for the sign
  // plus 3.
  EXPECT_EQ(sdi::GetRegister(27), 0x00);
  EXPECT_EQ(sdi::GetRegister(28), 100);
}

TEST_F(SettingsFilesTest, DisplayFileLayoutIsByteExact) {
  TestDisplay td(1, 0);
  SetGenlock(0);
  SetGLVer(2);
  SetGLHor(-1375);
  ASSERT_EQ(WriteRVPDisplayFile(&td.d, nullptr, 1, 4, 0x108080, 1, kTable), noError);

  Builder expect;
  // The display record is 76 bytes: the name takes 21 and three bytes of filler bring the float to
  // offset 24. The offsets in the remarks below count from the start of the record, after the
  // 8-byte header.
  expect.Word(0x9C3780DD).Word(76);
  const char name[21] = "Test Monitor";
  for (char ch : name) expect.Byte(static_cast<std::uint8_t>(ch));
  expect.Zeros(3).Float(1.7777f);
  expect.Byte(1).Byte(0).Byte(0).Byte(2).Byte(0).Byte(1).Byte(0).Zeros(1);  // 28..35
  expect.Word(2).Byte(1).Zeros(3).Word(255).Byte(0).Byte(1).Zeros(2);          // 36..51
  // The format count 1 is followed by zeros although the formats pointer is not null in memory:
  // the file carries no addresses, and the array itself comes after the record.
  expect.Word(1).Word(0).Word(0).Word(0).Word(7407).Byte(1).Zeros(3);          // 52..75
  expect.Word(16).Half(1920).Half(1080).Byte(30).Byte(1).Byte(0).Byte(1).Word(5).Word(5);
  expect.Word(0);  // no fixed output timing
  // Four blocks of the same shape, each a length of 4 and one word: force 1, aux 4, the background
  // colour and aspect 1. The input table then follows with its own length, 52.
  expect.Word(4).Word(1).Word(4).Word(4).Word(4).Word(0x108080).Word(4).Word(1);
  expect.Word(52);
  for (std::uint32_t w : kTable) expect.Word(w);
  // The genlock flag and the two offsets end the file without a length word. Negative offsets are
  // stored as two's complement, so -1375 becomes 0xFFFFFAA1.
  expect.Word(0).Word(2).Word(static_cast<std::uint32_t>(-1375));
  EXPECT_EQ(ReadFile("RVPDsp40.set"), expect.b);
}

TEST_F(SettingsFilesTest, DisplayTimingRecordLayout) {
  TestDisplay td(0, 0);
  DetailedVideoTiming t = TestDisplay::Timing(720);
  ASSERT_EQ(WriteRVPDisplayFile(&td.d, &t, 0, 0, 0, 0, kTable), noError);
  Bytes file = ReadFile("RVPDsp40.set");
  // The record starts at byte 88. Arrays with a count of 0 leave out their length word too,
  // whereas the output timing has one in any case, 0 when there is no timing.
  const std::size_t at = 4 + 4 + 76 + 4;  // no format or timing arrays
  ASSERT_EQ(WordAt(file, at - 4), 120u);
  Builder expect;
  expect.Half(720).Half(480).Float(15.734f).Float(29.97f).Float(27.0f).Byte(0).Byte(0).Byte(1).Zeros(1);
  // The three lines cover bytes 0 to 19, 20 to 59 and 60 to 119. The single non-zero field after
  // 138 sits behind 17 empty 16-bit fields, which catches one that is dropped or written at a
  // different width.
  expect.Half(138).Zeros(2 * 17).Half(4).Zeros(2);
  expect.Word(50).Word(3).Byte(1).Zeros(3).Word(2).Float(2.2f).Zeros(4 * 7).Float(0.329f).Word(6).Byte(1).Zeros(3);
  ASSERT_EQ(expect.b.size(), 120u);
  EXPECT_EQ(Bytes(file.begin() + at, file.begin() + at + 120), expect.b);
}

TEST_F(SettingsFilesTest, DisplayFileWithoutTimingOrGenlockWords) {
  TestDisplay td(0, 2);
  SetGenlock(1);
  SetGLVer(4);
  SetGLHor(-9);
  ASSERT_EQ(WriteRVPDisplayFile(&td.d, nullptr, 0, 4, 0x108080, 1, kTable), noError);
  const Bytes full = ReadFile("RVPDsp40.set");
  // The last 12 bytes are the genlock flag and the two offsets, so this is where the input table
  // ends.
  const std::size_t tableEnd = full.size() - 12;

  SetGenlock(0);
  SetGLVer(1);
  SetGLHor(1);
  // The three genlock words are optional, and a file may end before or between them. Each complete
  // word is applied and a missing or partly present one leaves the current setting: at tableEnd +
  // 6 half of the vertical offset is there, and it stays 1.
  struct Case {
    const char* what;
    std::size_t length;
    std::int8_t active;
    std::int32_t v, h;
  } cases[] = {
      {"ends after the input table", tableEnd, 0, 1, 1},
      {"ends after the active word", tableEnd + 4, 1, 1, 1},
      {"ends inside the vertical offset", tableEnd + 6, 1, 1, 1},
      {"ends after the vertical offset", tableEnd + 8, 1, 4, 1},
      {"complete", full.size(), 1, 4, -9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Reading changes process-wide state. Without this reset, the values applied by the previous
    // case could pass for the result of this one.
    SetGenlock(0);
    SetGLVer(1);
    SetGLHor(1);
    WriteFile("RVPDsp40.set", Bytes(full.begin(), full.begin() + static_cast<long>(c.length)));
    DisplayRead r;
    ASSERT_EQ(r.Read(), noError);
    EXPECT_EQ(r.timing, nullptr);
    EXPECT_EQ(r.display->numDetailedTimings, 2u);
    EXPECT_EQ(isGLactive(), c.active);
    EXPECT_EQ(GetGLVer(), c.v);
    EXPECT_EQ(GetGLHor(), c.h);
  }
}

TEST_F(SettingsFilesTest, DisplayFileOutOfRangeOffsetsAreLimited) {
  TestDisplay td(0, 0);
  ASSERT_EQ(WriteRVPDisplayFile(&td.d, nullptr, 0, 4, 0x108080, 1, kTable), noError);
  Bytes file = ReadFile("RVPDsp40.set");
  ASSERT_GT(file.size(), 8u);
  file.erase(file.end() - 8, file.end());
  Builder tail;
  // Both offsets are out of range and must be limited, not refused: 200 becomes 5 and -70000
  // becomes -1375. The limited value, not the stored one, has to reach the board register.
  tail.Word(200).Word(static_cast<std::uint32_t>(-70000));
  file.insert(file.end(), tail.b.begin(), tail.b.end());
  WriteFile("RVPDsp40.set", file);
  DisplayRead r;
  ASSERT_EQ(r.Read(), noError);
  EXPECT_EQ(GetGLVer(), 5);
  EXPECT_EQ(GetGLHor(), -1375);
  EXPECT_EQ(sdi::GetRegister(26), 0x05);
}

// Reading is all or nothing up to the end of the input table: a fault there gives noDataError and
// leaves the caller's variables as they were. Here even a missing file gives noDataError, whereas
// the input file's reader returns generalWarning for it.
TEST_F(SettingsFilesTest, MalformedDisplayFilesAreRefused) {
  TestDisplay td(2, 1);
  DetailedVideoTiming selected = TestDisplay::Timing(1920);
  ASSERT_EQ(WriteRVPDisplayFile(&td.d, &selected, 0, 4, 0x108080, 1, kTable), noError);
  const Bytes full = ReadFile("RVPDsp40.set");
  const std::size_t tableEnd = full.size() - 12;
  const std::size_t formatsAt = 8 + 76;  // the format block's length word

  // Returns a copy of the good file with one big-endian word replaced, so the other bytes stay
  // valid and the refusal can be put down to that word.
  auto withWord = [&](std::size_t at, std::uint32_t v) {
    Bytes b = full;
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    return b;
  };
  // With two formats and one timing the length words sit at 84 (formats), 120 (timings), 244
  // (output timing), 368 (force) and 400 (table), and the table ends at 456. The huge counts also
  // test the size arithmetic: 0x10000000 formats of 16 bytes come to 2^32, which is 0 in 32 bits.
  std::vector<std::pair<std::string, Bytes>> cases = {
      {"missing", {}},
      {"wrong magic", withWord(0, 0x9C3780DE)},
      {"display length 72", withWord(4, 72)},
      {"format length not 2 x 16", withWord(formatsAt, 16)},
      {"huge format count", withWord(8 + 52, 0xFFFFFFFFu)},
      {"format count past the file", withWord(8 + 52, 0x10000000u)},
      {"huge timing block", withWord(formatsAt + 4 + 32 + 4 + 120, 0x7FFFFFFFu)},
      {"force block length 8", withWord(formatsAt + 4 + 32 + 4 + 120 + 4 + 120, 8)},
      {"input table length 48", withWord(tableEnd - 56, 48)},
  };
  // Every cut before the end of the input table.
  for (std::size_t cut = 0; cut < tableEnd; cut += (cut < 100 ? 1 : 7)) {
    cases.emplace_back("cut at " + std::to_string(cut), Bytes(full.begin(), full.begin() + static_cast<long>(cut)));
  }
  // The steps of 7 beyond byte 100 end at 450 for this file, so the cut one byte short of the
  // table's end, 455, is added separately.
  cases.emplace_back("cut at the last byte of the table", Bytes(full.begin(), full.begin() + static_cast<long>(tableEnd - 1)));

  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    ::unlink(SettingsPath("RVPDsp40.set").c_str());
    // The name of the first case decides that no file is created; its empty byte list would
    // otherwise make an empty file, which cut at 0 already covers.
    if (what != "missing") WriteFile("RVPDsp40.set", bytes);
    DisplayRead r;
    r.table[0] = 77;
    EXPECT_EQ(r.Read(), noDataError);
    EXPECT_EQ(r.display, nullptr);
    EXPECT_EQ(r.timing, nullptr);
    EXPECT_EQ(r.force, 99u);
    EXPECT_EQ(r.table[0], 77u);
  }
}

TEST_F(SettingsFilesTest, TimingBlockOfAnyLength) {
  TestDisplay td(0, 0);
  DetailedVideoTiming selected = TestDisplay::Timing(1280);
  ASSERT_EQ(WriteRVPDisplayFile(&td.d, &selected, 1, 4, 0x108080, 1, kTable), noError);
  const Bytes full = ReadFile("RVPDsp40.set");
  const std::size_t timingAt = 8 + 76;
  for (std::uint32_t length : {4u, 119u, 124u}) {
    SCOPED_TRACE(length);
    Builder b;
    b.Append(Bytes(full.begin(), full.begin() + static_cast<long>(timingAt))).Word(length);
    Bytes record(full.begin() + static_cast<long>(timingAt + 4), full.begin() + static_cast<long>(timingAt + 4 + 120));
    // A shorter length cuts the record and a longer one pads it with 0xEE. At 124 the reader must
    // take the 120 bytes it knows and step over the four extra ones.
    record.resize(length, 0xEE);
    b.Append(record).Append(Bytes(full.begin() + static_cast<long>(timingAt + 4 + 120), full.end()));
    WriteFile("RVPDsp40.set", b.b);
    DisplayRead r;
    ASSERT_EQ(r.Read(), noError);
    ASSERT_NE(r.timing, nullptr);
    EXPECT_EQ(r.timing->horizontalActivePixels, 1280);
    EXPECT_EQ(r.timing->verticalActiveLines, length >= 4 ? 480 : 0);
    // The frame rate occupies bytes 8 to 11 of the record. With length 4 only width and height are
    // present, so it must read as 0. The force value checked next lies behind the block, so it is
    // right only if the reader moved on by the stored length.
    EXPECT_EQ(r.timing->frameRate, length >= 12 ? 29.97f : 0.0f);
    EXPECT_EQ(r.force, 1u);
  }
}

TEST_F(SettingsFilesTest, DisplayWriterRefusesMissingRecords) {
  TestDisplay td(0, 0);
  EXPECT_EQ(WriteRVPDisplayFile(nullptr, nullptr, 0, 0, 0, 0, kTable), noDataError);
  // The input table is required, just like the display. The output timing is optional, and other
  // tests pass null for it successfully. The refusal comes before any file is created.
  EXPECT_EQ(WriteRVPDisplayFile(&td.d, nullptr, 0, 0, 0, 0, nullptr), noDataError);
  EXPECT_FALSE(Exists("RVPDsp40.set"));
}

// --- Deleting ----------------------------------------------------------------------

TEST_F(SettingsFilesTest, DeleteKeepsTheMpegProLogicAndBassFiles) {
  // The order matters: the loops below expect the first six files to be deleted and the last three
  // to stay.
  const char* all[] = {"RVPDsp40.set", "RVPAC3Audio.set", "RVPAACAudio.set", "RVPInput.set", "RVPTVStd.set",
                       "RVPVarnholt.set", "RVPMPGAudio.set", "RVPPLAudio.set", "RVPBRAudio.set"};
  for (const char* name : all) WriteFile(name, {1, 2, 3});
  EXPECT_EQ(DeleteRVPConfigurationSettings(), 0);
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(Exists(all[i])) << all[i];
  for (int i = 6; i < 9; ++i) EXPECT_TRUE(Exists(all[i])) << all[i];
  // A second call finds none of its files and still returns 0, so files that are already gone do
  // not count as a failure.
  EXPECT_EQ(DeleteRVPConfigurationSettings(), 0);
}

}  // namespace
