// The player's audio stream and the audio menus: port settings that survive
// a re-open, decoder records applied to a new stream, the IEC modes, and
// menu choices reaching the stream on the simulated audio driver.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "halyard/board/audio_setup.h"
#include "menus_fixture.h"

using menus_testing::MenusTest;
namespace audio = halyard::board::audio;

namespace {

AUDIOPortsParam Ports() {
  AUDIOPortsParam p{};
  p.Size = sizeof p;
  EXPECT_EQ(AUDIO_getPortsParams(hAudioStream, &p), 0u);
  return p;
}

AUDIOIECPortsParam Iec() {
  AUDIOIECPortsParam p{};
  p.Size = sizeof p;
  EXPECT_EQ(AUDIO_getIECPortsParams(hAudioStream, &p), 0u);
  return p;
}

// The record last sent with `code`, word for word after the code.
template <typename Record>
bool StreamGot(std::uint32_t code, const Record& record) {
  audio::IoctlParam p{};
  if (!audio::SentRecord(hAudioStream->streamId, code, &p)) return false;
  for (std::size_t i = 0; i < sizeof record / 4; ++i) {
    std::uint32_t w;
    std::memcpy(&w, reinterpret_cast<const char*>(&record) + 4 * i, sizeof w);
    if (p.word[i + 1] != w) return false;
  }
  return true;
}

class AudioMenus : public MenusTest {
 protected:
  // Runs `menu` on another thread, walking its list `downs` items down
  // from the first and choosing with OK.
  void Choose(void (*menu)(), int downs) {
    std::thread t(menu);
    for (int i = 0; i < downs; ++i) Move(0);
    Press({MENU_KEY_OK});
    t.join();
  }
};

TEST_F(AudioMenus, OpenUsesTheDefaultPortsAndKeepsTheSampleWidth) {
  portInitialized = 0;
  newAudioInfo.sampleWidth = 0;
  OpenAudio();
  AUDIOPortsParam p = Ports();
  EXPECT_EQ(p.SampleWidth, PortSampleSize_24);
  EXPECT_EQ(p.EnablePCMPorts, 1);
  EXPECT_EQ(p.port2Channel[1].L, QV_LeftSr);
  EXPECT_EQ(p.port2Channel[2].R, QV_Lfe);
  EXPECT_EQ(p.iec958Map.L, Port0L);

  ASSERT_EQ(UIcallSampleWidthChange(0), 0u);
  EXPECT_EQ(Ports().SampleWidth, PortSampleSize_16);
  EXPECT_EQ(newAudioInfo.sampleWidth, 16);
  // A new program re-opens the stream: the width stays.
  OpenAudio();
  EXPECT_EQ(Ports().SampleWidth, PortSampleSize_16);
  ASSERT_EQ(UIcallSampleWidthChange(1), 0u);
  OpenAudio();
  EXPECT_EQ(Ports().SampleWidth, PortSampleSize_24);

  CloseAudio();
  EXPECT_EQ(UIcallSampleWidthChange(0), illegalOperationError);
}

TEST_F(AudioMenus, NewStreamGetsItsRecordsAndIecMode) {
  OpenAudio();
  pl2Params.PL2_Mode = PL2Mode_Disable;
  bassParam.BassEnable = 0;
  UIAudioLock();
  UISetUpAudioStreamParameters(AudioType_AC3);
  UIAudioUnlock();
  EXPECT_TRUE(StreamGot(QVA_IOCTL_setup_ac3, ac3Param));
  AUDIOIECPortsParam iec = Iec();
  EXPECT_EQ(iec.iec61937Enable, static_cast<std::uint32_t>(IEC61937Enable_BYPASS));
  EXPECT_EQ(iec.iec958Map.L, PortNULL);
  EXPECT_EQ(g_vrn_settings.iecOutputMode, 3u);

  // MPEG: PCM on the pair of word 4; Pro Logic and bass when set.
  struct PairCase {
    std::uint32_t pair;
    AUDIOPortsToIEC958 l, r;
  };
  for (const PairCase& c : {PairCase{1, Port0L, Port0R}, PairCase{2, Port1L, Port1R}, PairCase{3, Port2L, Port2R},
                            PairCase{0, PortTL, PortTR}, PairCase{9, PortTL, PortTR}}) {
    g_vrn_settings.iecSelectPair = c.pair;
    UIAudioLock();
    UISetUpAudioStreamParameters(AudioType_MPEG_2);
    UIAudioUnlock();
    iec = Iec();
    EXPECT_EQ(iec.iec61937Enable, 0u) << c.pair;
    EXPECT_EQ(iec.iec958Map.L, c.l) << c.pair;
    EXPECT_EQ(iec.iec958Map.R, c.r) << c.pair;
    EXPECT_EQ(g_vrn_settings.iecOutputMode, 2u);
  }
  EXPECT_TRUE(StreamGot(QVA_IOCTL_setup_mpeg, mpgParam));
  const std::vector<std::uint32_t> codes = audio::SentCodes(hAudioStream->streamId);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), static_cast<std::uint32_t>(QVA_IOCTL_setup_prologic)), 0);

  ASSERT_EQ(UIcallPL2Change(2), 0u);  // Music
  ASSERT_EQ(UIcallBassChange(2), 0u);  // strong left and right with subwoofer
  UIAudioLock();
  UISetUpAudioStreamParameters(AudioType_AAC);
  UIAudioUnlock();
  EXPECT_TRUE(StreamGot(QVA_IOCTL_setup_aac, aacParam));
  EXPECT_TRUE(StreamGot(QVA_IOCTL_setup_prologic, pl2Params));
  EXPECT_TRUE(StreamGot(QVA_IOCTL_setup_bass_redir, bassParam));
  EXPECT_EQ(bassParam.BassConfigMode, BassConfigMode_2);
  EXPECT_EQ(bassParam.BassOptionSubwoofer, 1);

  EXPECT_EQ(UISwitchIECOutPutModes(1), 0u);
  EXPECT_EQ(Iec().iec958Map.R, PortNULL);
  EXPECT_EQ(g_vrn_settings.iecOutputMode, 1u);
  EXPECT_EQ(UISwitchIECOutPutModes(4), illegalOperationError);
  EXPECT_EQ(g_vrn_settings.iecOutputMode, 1u);
}

TEST_F(AudioMenus, PostProcessingReport) {
  struct Case {
    std::uint32_t choice;
    std::int32_t proLogic;
  };
  OpenAudio();
  for (const Case& c : {Case{5, 0}, Case{2, 3}, Case{0, 1}, Case{4, 5}}) {
    ASSERT_EQ(UIcallPL2Change(c.choice), 0u);
    std::int32_t proLogic = -1, bass = -1, full = -1;
    UIGetPPMode(&proLogic, &bass, &full);
    EXPECT_EQ(proLogic, c.proLogic) << c.choice;
  }
  EXPECT_EQ(UIcallPL2Change(6), illegalOperationError);
  ASSERT_EQ(UIcallBassChange(3), 0u);
  std::int32_t bass = -1;
  UIGetPPMode(nullptr, &bass, nullptr);
  EXPECT_EQ(bass, 3);
  ASSERT_EQ(UIcallBassChange(5), 0u);  // disabled, mode kept
  UIGetPPMode(nullptr, &bass, nullptr);
  EXPECT_EQ(bass, 0);
  EXPECT_EQ(bassParam.BassConfigMode, BassConfigMode_3);

  newAudioInfo.audioType = AudioType_AC3;
  ac3Param.outChannelConfig = AC3ChanConfig_3_2_LCRlr;
  std::int32_t full = -1;
  UIGetPPMode(nullptr, nullptr, &full);
  EXPECT_EQ(full, 1);
  newAudioInfo.audioType = AudioType_AAC;
  UIGetPPMode(nullptr, nullptr, &full);
  EXPECT_EQ(full, aacParam.outChannelConfig == AACChanConfig_3_2_LCRlr ? 1 : 0);
}

// "Stereo" is the fourth item of the AC-3 output menu.
TEST_F(AudioMenus, Ac3StereoActsOnlyOnAnAc3Stream) {
  OpenAudio();
  const DOLBYAC3Param before = ac3Param;
  newAudioInfo.audioType = AudioType_AAC;
  Choose([] { UISetAC3DownMixStereo(); }, 3);
  EXPECT_EQ(std::memcmp(&before, &ac3Param, sizeof before), 0);

  newAudioInfo.audioType = AudioType_AC3;
  Choose([] { UISetAC3DownMixStereo(); }, 3);
  EXPECT_EQ(ac3Param.outLfeChannel, AC3LFEChan_No);
  EXPECT_EQ(ac3Param.outChannelConfig, AC3ChanConfig_2_0_LoRo);
  EXPECT_EQ(ac3Param.ac3SplitMono, AC3SplitMono_Split);
  EXPECT_EQ(ac3Param.Mono_DualMonoAtten, AC3MonoNoAtten);
  EXPECT_TRUE(StreamGot(QVA_IOCTL_setup_ac3, ac3Param));
}

TEST_F(AudioMenus, DualMonoChoiceGoesToTheDecoderOfTheStream) {
  OpenAudio();
  newAudioInfo.audioType = AudioType_MPEG_1;
  Choose(UISetDualMonoStream, 2);  // "Sub"
  EXPECT_EQ(mpgParam.outDualMonoMode, MPEGDualMonoMode_Right);
  EXPECT_EQ(mpgParam.Size, 12u);
  EXPECT_TRUE(StreamGot(QVA_IOCTL_setup_mpeg, mpgParam));
  newAudioInfo.audioType = AudioType_AC3;
  Choose(UISetDualMonoStream, 3);  // "Mixed"
  EXPECT_EQ(ac3Param.outDualMonoMode, AC3DualMonoMode_MixedMono);
  EXPECT_TRUE(StreamGot(QVA_IOCTL_setup_ac3, ac3Param));
  EXPECT_EQ(UISetAC3DualMonoPORTSParams(9), 0u);
  EXPECT_EQ(ac3Param.outDualMonoMode, AC3DualMonoMode_DEFAULT);
}

TEST_F(AudioMenus, IecMenuChoosesTheMode) {
  OpenAudio();
  g_vrn_settings.iecSelectPair = 1;
  Choose(UISetIECOutputMode, 1);  // "PCM "
  EXPECT_EQ(g_vrn_settings.iecOutputMode, 2u);
  EXPECT_EQ(Iec().iec958Map.L, Port0L);
}

TEST_F(AudioMenus, AudioInformationArrivesFromTheLibrary) {
  AUDIOInfoParam info{};
  info.Size = sizeof info;
  info.audioType = AudioType_AC3;
  info.samplingRate = 48000;
  info.frontChannels = 3;
  info.dualMono = 1;
  info.is_data = 1;
  EXPECT_EQ(audioInfoCallback(&info, 0), 0u);
  AUDIOInfoParam out{};
  UIGetAudioInfo(&out);
  EXPECT_EQ(out.Size, 60u);
  EXPECT_EQ(out.audioType, static_cast<std::uint32_t>(AudioType_AC3));
  EXPECT_EQ(out.samplingRate, 48000);
  EXPECT_EQ(out.frontChannels, 3);
  EXPECT_EQ(out.dualMono, 1);
  EXPECT_EQ(out.is_data, 1);
  EXPECT_EQ(UISetAudioInputMode(11), 0u);
  EXPECT_EQ(UISetAudioInputMode(5), noDataError);
}

// The audio streams of the program's PMT, chosen with the digit keys; any
// other key takes the last one.
TEST_F(AudioMenus, MultipleAudioStreamsChosenByDigit) {
  static MPEG_PMT pmt{};
  pmt.numStreams = 3;
  pmt.PCR_PID = 0x31;
  pmt.streams[0].stream_type = 0x02;  // video
  pmt.streams[0].elementary_PID = 0x31;
  pmt.streams[1].stream_type = 0x03;
  pmt.streams[1].elementary_PID = 0x44;
  pmt.streams[2].stream_type = 0x81;
  pmt.streams[2].elementary_PID = 0x45;
  static ProgramEntry program{};
  program.active = 1;
  program.pmt = &pmt;
  program.pcrPID = 0x31;
  ProgramEntry* const saved = MasterProgram;
  MasterProgram = &program;
  struct Case {
    int key;
    std::uint32_t pid;
  };
  for (const Case& c : {Case{'2', 0x45}, Case{'1', 0x44}, Case{MENU_KEY_EXIT, 0x45}}) {
    OpenAudio();
    Press({MENU_KEY_POINTER_MOVED, c.key});  // the pointer is not a choice
    UISetMultipleAudioStream();
    ASSERT_NE(hAudioStream, nullptr);
    audio::IoctlParam p{};
    ASSERT_TRUE(audio::SentRecord(hAudioStream->streamId, QVA_IOCTL_setup_tsd, &p)) << c.key;
    EXPECT_EQ(p.word[3] & 0xFFFF, c.pid) << c.key;
  }
  // One audio stream only, or no PMT: nothing is played.
  pmt.numStreams = 2;
  OpenAudio();
  const std::size_t before = audio::SentCodes(hAudioStream->streamId).size();
  UISetMultipleAudioStream();
  MasterProgram = nullptr;
  UISetMultipleAudioStream();
  EXPECT_EQ(audio::SentCodes(hAudioStream->streamId).size(), before);
  MasterProgram = saved;
}

}  // namespace
