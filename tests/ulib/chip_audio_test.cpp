// The chip audio wrapper against the board's audio driver: its one stream
// opened and closed, the kept AC-3 settings applied again, the records it
// builds, re-opening on another input, and the direct-PES adapters.
#include "chip_audio.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "audio_stream_fixture.h"
#include "halyard/board/board.h"
#include "stdout_death.h"
#include "transport_library.h"

namespace audio = halyard::board::audio;
namespace board = halyard::board;
using halyard::testing::Captured;

namespace {

std::uint32_t Bits(float f) {
  std::uint32_t w;
  std::memcpy(&w, &f, sizeof w);
  return w;
}

class ChipAudio : public halyard::testing::AudioStreamTest {
 protected:
  void SetUp() override {
    Reset();
    AudioStreamTest::SetUp();
  }
  void TearDown() override {
    if (g_stream != nullptr) QVAudio_stop();
    Reset();
    AudioStreamTest::TearDown();
  }
  static void Reset() {
    g_stream = nullptr;
    g_ac3ParamSet = 0;
    g_AC3Param = {};
    QV20acquisitionProc = nullptr;
    QV20stcProc = nullptr;
  }
  static QVAudioAC3Settings Ac3() {
    QVAudioAC3Settings s{};
    for (std::uint32_t i = 0; i < 17; ++i) s.word[i] = 0xA0 + i;  // words not read stay out
    s.word[1] = 6;
    s.word[3] = AC3LFEChan_Yes;
    s.word[4] = AC3ChanConfig_3_2_LCRlr;
    s.word[5] = AC3DualMonoMode_Stereo;
    s.word[6] = AC3CompressMode_LineLevel;
    s.word[7] = Bits(0.5f);
    s.word[8] = Bits(0.25f);
    return s;
  }
  // The AC-3 record the wrapper builds from Ac3().
  static DOLBYAC3Param Ac3Record() {
    return DOLBYAC3Param{sizeof(DOLBYAC3Param), 6, AC3LFEChan_Yes, AC3ChanConfig_3_2_LCRlr,
                         AC3DualMonoMode_Stereo, AC3CompressMode_LineLevel, 0.5f, 0.25f,
                         AC3SplitMono_NoSplit, AC3MonoNoAtten};
  }
  static std::size_t Count(HAStream h, std::uint32_t code) {
    std::size_t n = 0;
    for (std::uint32_t c : Codes(h)) n += c == code;
    return n;
  }
};

TEST_F(ChipAudio, TheSingleStreamOpensAndClosesTwice) {
  std::uint32_t first_id = 0;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(QVAudio_setInput(AudioInput_TRANSPORT), noError);
    ASSERT_NE(g_stream, nullptr);
    std::uint32_t id = g_stream->streamId;
    EXPECT_NE(id, first_id);
    first_id = id;
    EXPECT_EQ(View(g_stream).input, AudioInput_TRANSPORT);
    EXPECT_EQ(QVAudio_play(), noError);
    EXPECT_EQ(AUDIO_getPlayState(g_stream), 2);
    EXPECT_EQ(QVAudio_pause(), noError);
    EXPECT_EQ(AUDIO_getPlayState(g_stream), 1);
    EXPECT_EQ(QVAudio_stop(), noError);
    EXPECT_EQ(g_stream, nullptr);
    audio::StreamView v;
    EXPECT_FALSE(audio::ViewStream(id, &v));
  }
  std::uint32_t open = 9;
  QVA_nOpenStreams(&open, nullptr, nullptr);
  EXPECT_EQ(open, 0u);
}

TEST_F(ChipAudio, WithoutAStreamEveryCallDoesNothing) {
  QVAudioPortSettings ports{};
  AUDIOTsdParam tsd{};
  QVAudioInfo info{};
  info.word[1] = 77;
  float level = 3.0f;
  std::uint32_t before = audio::RequestCount(audio::kIoctl);
  QVAudio_muteOn();
  QVAudio_muteOff();
  EXPECT_EQ(QVAudio_muteState(), 1u);
  QVAudio_volumeGet(&level);
  EXPECT_FLOAT_EQ(level, 3.0f);
  QVAudio_volumeSet(-10.0f);
  EXPECT_EQ(QVAudio_getInfo(&info), noError);
  EXPECT_EQ(info.word[1], 77u);
  EXPECT_EQ(QVAudio_play(), noError);
  EXPECT_EQ(QVAudio_pause(), noError);
  EXPECT_EQ(QVAudio_stop(), noError);
  EXPECT_EQ(QVAudio_setupPorts(&ports), noError);
  EXPECT_EQ(QVAudio_setupTSD(&tsd), noError);
  EXPECT_EQ(QVAudio_setupTSDParams(1, 2, 3, 4, AudioType_AC3, 0), noError);
  EXPECT_EQ(QVAudio_SwitchTSDParams(1, 2, 3, 4, AudioType_AC3, SwitchPID_Immediate), noError);
  EXPECT_EQ(QVAudio_playClip(), noError);
  EXPECT_EQ(audio::RequestCount(audio::kIoctl), before);
  EXPECT_EQ(audio::RequestCount(audio::kOpen), 0u);
}

TEST_F(ChipAudio, KeptAC3SettingsReachTheDecoderAtTheNextOpenAndPlay) {
  QVAudioAC3Settings s = Ac3();
  EXPECT_EQ(QVAudio_setupAC3(&s), noError);  // no stream yet
  EXPECT_EQ(audio::RequestCount(audio::kIoctl), 0u);
  EXPECT_TRUE(g_ac3ParamSet);
  EXPECT_EQ(0, std::memcmp(&g_AC3Param, &s, sizeof s));

  ASSERT_EQ(QVAudio_setInput(AudioInput_TRANSPORT), noError);
  DOLBYAC3Param expect = Ac3Record();
  EXPECT_TRUE(CarriesCopy(Sent(g_stream, QVA_IOCTL_setup_ac3), &expect, sizeof expect));
  EXPECT_EQ(Count(g_stream, QVA_IOCTL_setup_ac3), 1u);
  ASSERT_EQ(QVAudio_play(), noError);
  EXPECT_EQ(Count(g_stream, QVA_IOCTL_setup_ac3), 2u);
  std::vector<std::uint32_t> codes = Codes(g_stream);
  EXPECT_EQ(codes.back(), QVA_IOCTL_play);
  EXPECT_EQ(codes[codes.size() - 2], QVA_IOCTL_setup_ac3);

  // A null record changes nothing.
  EXPECT_EQ(QVAudio_setupAC3(nullptr), noError);
  EXPECT_EQ(Count(g_stream, QVA_IOCTL_setup_ac3), 2u);
  EXPECT_EQ(0, std::memcmp(&g_AC3Param, &s, sizeof s));
  // The driver's answer comes back.
  ASSERT_EQ(audio::RefuseSubRequest(QVA_IOCTL_setup_ac3, ac3InvalidFrameError), 0);
  EXPECT_EQ(QVAudio_setupAC3(&s), ac3InvalidFrameError);
}

TEST_F(ChipAudio, ARefusedReopenClosesTheStreamAndOpensAFreshOne) {
  std::string out = Captured([] { EXPECT_EQ(QVAudio_setInput(AudioInput_TRANSPORT), noError); });
  EXPECT_EQ(out, "qva : opening fresh stream object...\n");
  std::uint32_t id = g_stream->streamId;

  out = Captured([] { EXPECT_EQ(QVAudio_setInput(AudioInput_AV2), noError); });
  EXPECT_EQ(out, "qva : trying reopen....\n");
  EXPECT_EQ(g_stream->streamId, id);
  EXPECT_EQ(View(g_stream).input, AudioInput_AV2);
  EXPECT_EQ(Sent(g_stream, QVA_IOCTL_reopen).word[1], AudioInput_AV2);

  ASSERT_EQ(audio::RefuseSubRequest(QVA_IOCTL_reopen, deviceError), 0);
  out = Captured([] { EXPECT_EQ(QVAudio_setInput(AudioInput_AV3), noError); });
  EXPECT_EQ(out, "qva : trying reopen....\nqva: reopen failed...\n");
  ASSERT_NE(g_stream, nullptr);
  EXPECT_NE(g_stream->streamId, id);
  audio::StreamView v;
  EXPECT_FALSE(audio::ViewStream(id, &v));
  EXPECT_EQ(View(g_stream).input, AudioInput_AV3);
  // The fresh stream is routed like any capture open.
  EXPECT_EQ(Sent(g_stream, QVA_IOCTL_set_capture_input).word[1], 0x02u);

  // A fresh open that fails leaves no stream.
  ASSERT_EQ(audio::RefuseSubRequest(QVA_IOCTL_reopen, deviceError), 0);
  ASSERT_EQ(board::InjectFault(audio::kNode, audio::kOpen, EIO), 0);
  Captured([] { EXPECT_EQ(QVAudio_setInput(AudioInput_TRANSPORT), generalError); });
  EXPECT_EQ(g_stream, nullptr);
}

TEST_F(ChipAudio, MuteAndVolumeGoToTheMasterChannel) {
  ASSERT_EQ(QVAudio_setInput(AudioInput_TRANSPORT), noError);
  QVAudio_muteOn();
  EXPECT_EQ(QVAudio_muteState(), 1u);
  QVAudio_muteOff();
  EXPECT_EQ(QVAudio_muteState(), 0u);

  QVAudio_volumeSet(-10.0f);
  float level = 0;
  QVAudio_volumeGet(&level);
  EXPECT_FLOAT_EQ(level, -10.0f);
  std::size_t sent = Count(g_stream, QVA_IOCTL_volume);
  QVAudio_volumeSet(0.0f);  // leaves it as it is
  EXPECT_EQ(Count(g_stream, QVA_IOCTL_volume), sent);
  QVAudio_volumeGet(&level);
  EXPECT_FLOAT_EQ(level, -10.0f);
  QVAudio_volumeGet(nullptr);

  float low = 1, normal = 1, high = 1, step = 1;
  QVAudio_volumeBounds(&low, &normal, &high, &step);
  EXPECT_FLOAT_EQ(low, -97.5f);
  EXPECT_FLOAT_EQ(normal, 0.0f);
  EXPECT_FLOAT_EQ(high, 24.0f);
  EXPECT_FLOAT_EQ(step, 0.5f);
  QVAudio_volumeBounds(nullptr, &normal, nullptr, nullptr);
}

TEST_F(ChipAudio, PortSettingsBecomeAPortsRecord) {
  ASSERT_EQ(QVAudio_setInput(AudioInput_TRANSPORT), noError);
  QVAudioPortSettings s{};
  for (std::uint32_t i = 0; i < 18; ++i) s.word[i] = 0xEE;
  s.word[2] = PortSampleSize_20;
  s.word[5] = 2;
  s.word[6] = IEC61937Enable_Port2;
  std::int32_t map[9] = {QV_Left, QV_Right, 9, QV_Center, QV_Lfe, 9, QV_LeftSr, QV_Default, 9};
  std::memcpy(&s.word[7], map, sizeof map);
  s.word[16] = static_cast<std::uint32_t>(Port0R);
  s.word[17] = static_cast<std::uint32_t>(PortNULL);
  AUDIOPortsParam expect{};
  expect.Size = sizeof expect;
  expect.SampleWidth = PortSampleSize_20;
  expect.iec61937Enable = IEC61937Enable_Port2;
  expect.EnablePCMPorts = 1;
  expect.port2Channel[0] = {QV_Left, QV_Right, 0, {}};
  expect.port2Channel[1] = {QV_Center, QV_Lfe, 0, {}};
  expect.port2Channel[2] = {QV_LeftSr, QV_Default, 0, {}};
  expect.iec958Map = {Port0R, PortNULL};
  EXPECT_EQ(QVAudio_setupPorts(&s), noError);
  std::uint8_t kept[80];
  ASSERT_TRUE(audio::StreamPorts(g_stream->streamId, kept));
  EXPECT_EQ(0, std::memcmp(kept, &expect, sizeof kept));

  s.word[5] = static_cast<std::uint32_t>(-1);  // a signed count: not > 0
  EXPECT_EQ(QVAudio_setupPorts(&s), noError);
  ASSERT_TRUE(audio::StreamPorts(g_stream->streamId, kept));
  EXPECT_EQ(kept[offsetof(AUDIOPortsParam, EnablePCMPorts)], 0);
  EXPECT_EQ(QVAudio_setupPorts(nullptr), noError);
}

TEST_F(ChipAudio, TransportSetUpsBuildTheirRecordOrCloseTheInput) {
  ASSERT_EQ(QVAudio_setInput(AudioInput_TRANSPORT), noError);
  ASSERT_EQ(QVAudio_play(), noError);
  AUDIOTsdParam in{0, 2, 0x31, 0x30, 8192, AudioType_AAC, SwitchPID_Immediate, 1, {}};
  struct Case {
    const char* what;
    std::function<ErrCode()> call;
    AUDIOTsdParam sent;  // Size 0: the input is closed instead
  } cases[] = {
      {"record", [&] { return QVAudio_setupTSD(&in); },
       {28, 2, 0x31, 0x30, 8192, AudioType_AAC, SwitchPID_Immediate, 0, {}}},
      {"params", [] { return QVAudio_setupTSDParams(4, 0x41, 0x40, 1024, AudioType_MPEG_2, 1); },
       {28, 4, 0x41, 0x40, 1024, AudioType_MPEG_2, SwitchPID_None, 1, {}}},
      {"switch", [] { return QVAudio_SwitchTSDParams(5, 0x51, 0, 512, AudioType_AC3, SwitchPID_Splice); },
       {28, 5, 0x51, 0, 512, AudioType_AC3, SwitchPID_Splice, 0, {}}},
      {"params, pids 0", [] { return QVAudio_setupTSDParams(4, 0, 0, 1024, AudioType_MPEG_2, 0); },
       {}},
      {"switch, pids 0", [] { return QVAudio_SwitchTSDParams(4, 0, 0, 1, AudioType_AC3, SwitchPID_None); },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool playing = AUDIO_getPlayState(g_stream) == 2;
    std::size_t before = Codes(g_stream).size();
    EXPECT_EQ(c.call(), noError);
    std::vector<std::uint32_t> tail = CodesAfter(g_stream, before);
    if (c.sent.Size != 0) {
      std::vector<std::uint32_t> expect = {QVA_IOCTL_stop, QVA_IOCTL_setup_tsd};
      if (playing) expect.push_back(QVA_IOCTL_play);
      EXPECT_EQ(tail, expect);
      EXPECT_TRUE(CarriesCopy(Sent(g_stream, QVA_IOCTL_setup_tsd), &c.sent, sizeof c.sent));
    } else {
      EXPECT_EQ(tail, (std::vector<std::uint32_t>{QVA_IOCTL_stop, QVA_IOCTL_close_tsd}));
    }
  }
  EXPECT_EQ(QVAudio_setupTSD(nullptr), noError);
}

TEST_F(ChipAudio, InformationCopiesWordsOneToTen) {
  ASSERT_EQ(QVAudio_setInput(AudioInput_TRANSPORT), noError);
  ASSERT_EQ(QVAudio_setupTSDParams(1, 0x66, 0x67, 4096, AudioType_AC3, 0), noError);
  QVAudioInfo info;
  for (std::uint32_t& w : info.word) w = 0xDD;
  EXPECT_EQ(QVAudio_getInfo(&info), noError);
  // The PID as programID; nothing of the stream's frames before they come.
  std::uint32_t expect[11] = {0xDD, AudioInput_TRANSPORT, AudioType_AC3, 0x66, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(info.word, expect, sizeof expect));
  EXPECT_EQ(QVAudio_getInfo(nullptr), noError);
  ASSERT_EQ(audio::RefuseSubRequest(QVA_IOCTL_get_info, deviceError), 0);
  for (std::uint32_t& w : info.word) w = 0xDD;
  EXPECT_EQ(QVAudio_getInfo(&info), deviceError);
  EXPECT_EQ(info.word[1], 0xDDu);
}

TEST_F(ChipAudio, DebugLinesBracketEachOperation) {
  AudioDebugLevel = 0x4;
  EXPECT_EQ(Captured([] { QVAudio_play(); }), "play\nplay end\n");
  EXPECT_EQ(Captured([] { QVAudio_setInput(AudioInput_TRANSPORT); }),
            "QVAudio_setInput() 0\nqva : opening fresh stream object...\n");
  EXPECT_EQ(Captured([] { QVAudio_volumeSet(-3.0f); }), "vol set\nvolume set end\n");
  EXPECT_EQ(Captured([] { QVAudio_stop(); }), "stop\nstop end\n");
  AudioDebugLevel = 0;
  EXPECT_EQ(Captured([] { QVAudio_play(); }), "");
}

// --- Direct PES -----------------------------------------------------------------

struct Client {
  int acquisitions = 0;
  std::uint32_t identifier = 99;
  void* buffer = nullptr;
  std::uintptr_t user = 0;
  std::uint32_t stc_argument = 0;
} client;

ErrCode ClientAcquire(std::uint32_t identifier, void* buffer, std::uint32_t size,
                      std::uint32_t* returned, std::uint32_t, std::uintptr_t user) {
  ++client.acquisitions;
  client.identifier = identifier;
  client.buffer = buffer;
  client.user = user;
  *returned = size / 4;
  return deviceError;  // not passed on
}
ErrCode ClientStc(std::uint32_t argument, std::uint32_t* output1, std::uintptr_t user) {
  client.stc_argument = argument;
  client.user = user;
  *output1 = 90000;
  return noError;
}

TEST_F(ChipAudio, DirectPesReplacesTheStreamAndHandsTheDriverTheAdapters) {
  client = Client{};
  QVAudioAC3Settings s = Ac3();
  ASSERT_EQ(QVAudio_setupAC3(&s), noError);
  ASSERT_EQ(QVAudio_setInput(AudioInput_TRANSPORT), noError);
  std::uint32_t old_id = g_stream->streamId;

  ASSERT_EQ(QVAudio_setupDirectPES(AudioType_MPEG_L2, ClientAcquire, ClientStc, 16384, 42), noError);
  audio::StreamView v;
  EXPECT_FALSE(audio::ViewStream(old_id, &v));
  EXPECT_EQ(View(g_stream).input, AudioInput_DIRECTPES);
  EXPECT_EQ(Count(g_stream, QVA_IOCTL_setup_ac3), 1u);
  audio::IoctlParam p = Sent(g_stream, QVA_IOCTL_setup_directPES);
  EXPECT_EQ(p.word[1], sizeof(AUDIODirectPESParam));
  EXPECT_EQ(p.word[2], AudioType_MPEG_L2);
  EXPECT_EQ(p.word[3], reinterpret_cast<std::uintptr_t>(&newAcquisitionProc));
  EXPECT_EQ(p.word[4], reinterpret_cast<std::uintptr_t>(&newStcProc));
  EXPECT_EQ(p.word[5], 16384u);
  EXPECT_EQ(p.word[7], PESStream);
  EXPECT_EQ(QV20acquisitionProc, ClientAcquire);
  EXPECT_EQ(QV20stcProc, ClientStc);

  // The adapters, as the direct-PES service calls them.
  std::uint8_t buffer[64];
  std::uint32_t returned = 0, output = 5;
  std::int32_t optional = 17;
  EXPECT_EQ(newAcquisitionProc(123, buffer, sizeof buffer, &returned, 0, 42, &optional, &output),
            noError);
  EXPECT_EQ(client.acquisitions, 1);
  EXPECT_EQ(client.identifier, 0u);
  EXPECT_EQ(client.buffer, buffer);
  EXPECT_EQ(client.user, 42u);
  EXPECT_EQ(returned, 16u);
  EXPECT_EQ(optional, 0);
  EXPECT_EQ(output, 5u);
  EXPECT_EQ(newAcquisitionProc(1, buffer, 8, &returned, 4, 42, nullptr, nullptr), noError);

  std::uint32_t out1 = 0, out2 = 0;
  std::uint32_t stc_before = Demux_GetSTC();
  EXPECT_EQ(newStcProc(7, &out1, &out2, 43), noError);
  std::uint32_t stc_after = Demux_GetSTC();
  EXPECT_EQ(client.stc_argument, 7u);
  EXPECT_EQ(client.user, 43u);
  EXPECT_EQ(out1, 90000u);
  // Output 2 is output 1 less the STC read in between.
  EXPECT_LE(90000u - stc_after, out2);
  EXPECT_LE(out2, 90000u - stc_before);
  EXPECT_EQ(QVAudio_stop(), noError);
}

TEST_F(ChipAudio, AdaptersWithoutClientProcsAnswerIllegalOperation) {
  std::uint32_t returned = 3, out1 = 11, out2 = 12;
  std::int32_t optional = 9;
  std::uint8_t buffer[8];
  EXPECT_EQ(newAcquisitionProc(0, buffer, 8, &returned, 0, 0, &optional, nullptr),
            illegalOperationError);
  EXPECT_EQ(optional, 9);
  EXPECT_EQ(newStcProc(1, &out1, &out2, 0), illegalOperationError);
  EXPECT_EQ(out1, 11u);
  EXPECT_EQ(out2, 12u);
}

TEST_F(ChipAudio, DirectPesWithoutProcsStopsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_LIB_DEATH(QVAudio_setupDirectPES(AudioType_AC3, nullptr, ClientStc, 1, 0),
                   "ASSERT Failure at Linux/ulib/QV20Audio line 477: acquisitionProc can not be null");
  EXPECT_LIB_DEATH(QVAudio_setupDirectPES(AudioType_AC3, ClientAcquire, nullptr, 1, 0),
                   "ASSERT Failure at Linux/ulib/QV20Audio line 478");
}

}  // namespace
