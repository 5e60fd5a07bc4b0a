// The AUDIO_ family against the board's audio driver: each set-up reaching
// the driver with its record, capture routing of the opens, output routing
// and the hold bracket, playback state, corrected fields, refused and
// failed requests with their messages, and bad arguments.
#include "audio_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>

#include "audio_stream_fixture.h"
#include "halyard/board/board.h"
#include "stdout_death.h"

namespace audio = halyard::board::audio;
namespace board = halyard::board;
using halyard::testing::Captured;
using CodeList = std::vector<std::uint32_t>;

namespace {

// Gives the cases below the fixture's SetUp and TearDown around every test. TearDown waits for
// callback tasks to end, so a test that starts a service must close its stream, or the wait runs
// out and fails.
class AudioStream : public halyard::testing::AudioStreamTest {};

// Pointers reach the driver as whole integers in its parameter words, so an address has to be
// converted before it can be compared with such a word.
std::uintptr_t A(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// Builds a ports record whose fields carry mixed non-default values, so that a dropped or swapped
// field shows up in a byte comparison. Callers vary the sample width and the first left channel to
// get distinguishable records.
AUDIOPortsParam Ports(AUDIOPortSampleSize width, AUDIOChannelToPorts left0) {
  // Value-initialised first because the tests compare the whole record with memcmp. Entries left
  // alone here, such as UseIAU[0], then have a known zero value.
  AUDIOPortsParam p{};
  p.Size = sizeof p;
  p.SampleWidth = width;
  p.iec61937Enable = IEC61937Enable_Port1 | IEC61937Enable_BYPASS;
  p.EnablePCMPorts = 1;
  p.port2Channel[0] = {left0, QV_Right, 1, {}};
  p.port2Channel[1] = {QV_LeftSr, QV_RightSr, 0, {}};
  p.port2Channel[2] = {QV_Center, QV_Lfe, 0, {}};
  p.UseIAU[1] = 1;
  p.iec958Map = {Port2L, PortTR};
  p.iec958Cp_bit = 1;
  p.iec958CategoryCode = 0x19;
  p.ProcessingUnit = AudioProcUnit_External1;
  return p;
}

// --- Set-ups ------------------------------------------------------------------

TEST_F(AudioStream, EachSetUpReachesTheDriverWithItsExactRecord) {
  // One transport stream serves all seven set-ups. It is never played, so no set-up is followed by
  // a play request, and the last code sent is the set-up's own.
  HAStream h = Open();
  DOLBYAC3Param ac3{sizeof ac3, 6, AC3LFEChan_No, AC3ChanConfig_3_2_LCRlr, AC3DualMonoMode_RightMono,
                    AC3CompressMode_RFMode, 0.25f, 0.75f, AC3SplitMono_Split, AC3Mono6dbAtten};
  AACParam aac{sizeof aac, 2, AACChanConfig_3_2_LCRlr2, AACDualMonoMode_MixedMono, AACDownMix_Eq2,
               AACDownMixMult_A2, AACMono3dbAtten};
  MPEGParam mpeg{sizeof mpeg, MPEGDualMonoMode_Right, MPEGMono6dbAtten};
  DTSParam dts{sizeof dts, DTSChanConfig_3_2_LCRlr, DTSDualMonoMode_Mixed, DTSMono3dbAtten,
               DTSSplitMono_Split};
  AUDIOTsdParam tsd{sizeof tsd, 3, 0x1FF1, 0x0123, 65536, AudioType_AC3, SwitchPID_Splice, 1, {}};
  PROLOGICParams pl{sizeof pl, PL2Dcs_MostCenter, PL2Cs_PhantomCenter, PL2_RSPolarityEnable,
                    PL2Pm_ModeEnable, PL2_Emulation, PL2_ABDisable, PL2Mode_Disable,
                    PL2ChanConfig_3_2_LCRlr, PL2_32KHZ, 0.5f};
  AUDIOToneParam tone{sizeof tone, AudioTone_Sine, 4, {440.f, 880.f, 1000.f, 2000.f},
                      {0.f, 0.5f, 1.f, 1.5f}, {0.1f, 0.2f, 0.3f, 0.4f}, 100, 200, {1, 2, 3, 4}};
  // Each row pairs a call with the request code it must produce and the caller's record, held as
  // raw bytes and a size so that one loop can compare records of unrelated types.
  struct Case {
    const char* what;
    std::function<ErrCode()> call;
    std::uint32_t code;
    const void* record;
    std::size_t size;
  } cases[] = {
      {"AC-3", [&] { return AUDIO_setupAC3(h, &ac3); }, QVA_IOCTL_setup_ac3, &ac3, sizeof ac3},
      {"AAC", [&] { return AUDIO_setupAAC(h, &aac); }, QVA_IOCTL_setup_aac, &aac, sizeof aac},
      {"MPEG", [&] { return AUDIO_setupMPEG(h, &mpeg); }, QVA_IOCTL_setup_mpeg, &mpeg, sizeof mpeg},
      {"DTS", [&] { return AUDIO_setupDTS(h, &dts); }, QVA_IOCTL_setup_dts, &dts, sizeof dts},
      {"transport", [&] { return AUDIO_setupTSD(h, &tsd); }, QVA_IOCTL_setup_tsd, &tsd, sizeof tsd},
      {"Pro Logic", [&] { return AUDIO_setupProLogic(h, &pl); }, QVA_IOCTL_setup_prologic, &pl,
       sizeof pl},
      {"tone", [&] { return AUDIO_GenerateTone(h, &tone); }, QVA_IOCTL_generate_tone, &tone,
       sizeof tone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(), noError);
    audio::IoctlParam p = Sent(h, c.code);
    EXPECT_EQ(p.word[0], c.code);
    EXPECT_TRUE(CarriesCopy(p, c.record, c.size));
    // Word 0 holds the code and the record fills words 1 to size / 4, so the first unused word is
    // size / 4 + 1. A 28-byte record would end at word 7 and the check would start at word 8. A
    // non-zero word there means more was sent than the record holds.
    for (std::size_t i = c.size / 4 + 1; i < audio::kParamWords; ++i) EXPECT_EQ(p.word[i], 0u) << i;
    // A set-up may send other requests first, as the transport one sends a stop, but its own code
    // has to come last.
    EXPECT_EQ(Codes(h).back(), c.code);
  }
  // The transport decoder's pid and type hint as the driver reads them,
  // before any frame tells more.
  AUDIOInfoParam info{};
  // Size has to be filled in before the call even though the record is an output: a wrong size
  // ends the process instead of returning an error.
  info.Size = sizeof info;
  EXPECT_EQ(AUDIO_getInfo(h, &info), noError);
  // The expected pid is the third member of tsd above, which shows that the set-up's values are
  // kept by the driver and not merely recorded as sent.
  EXPECT_EQ(info.programID, 0x1FF1u);
  EXPECT_EQ(info.audioType, AudioType_AC3);
  EXPECT_EQ(info.samplingRate, 0);
  EXPECT_EQ(AUDIO_CloseStream(h), noError);
}

// The stop goes out whatever the state, even on a stream that is already stopped. The play follows
// only when the stream was playing and a record was given. A null record is a valid request here:
// it closes the transport decoder and leaves the stream stopped.
TEST_F(AudioStream, TheTransportSetUpStopsAndPlaysAgainOnlyAPlayingStream) {
  AUDIOTsdParam tsd{sizeof tsd, 1, 0x44, 0x45, 4096, AudioType_MPEG_2, SwitchPID_None, 0, {}};
  struct Case {
    const char* what;
    bool playing;
    const AUDIOTsdParam* record;
    CodeList codes;  // after the open
    // The state as AUDIO_getPlayState reports it after the call: 0 for stopped, 2 for playing.
    std::int32_t state;
  } cases[] = {
      {"stopped, record", false, &tsd, {QVA_IOCTL_stop, QVA_IOCTL_setup_tsd}, 0},
      {"playing, record", true, &tsd, {QVA_IOCTL_stop, QVA_IOCTL_setup_tsd, QVA_IOCTL_play}, 2},
      {"playing, no record", true, nullptr, {QVA_IOCTL_stop, QVA_IOCTL_close_tsd}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HAStream h = Open();
    if (c.playing) {
      ASSERT_EQ(AUDIO_play(h), noError);
    }
    // Counted after the optional play, so that the codes compared below are those of the set-up
    // alone and the play that prepared the case is left out.
    std::size_t before = Codes(h).size();
    EXPECT_EQ(AUDIO_setupTSD(h, c.record), noError);
    EXPECT_EQ(CodesAfter(h, before), c.codes);
    EXPECT_EQ(AUDIO_getPlayState(h), c.state);
    EXPECT_EQ(AUDIO_CloseStream(h), noError);
  }
}

TEST_F(AudioStream, SwitchingTheTransportPidsSendsOnlyTheirPositions) {
  HAStream h = Open();
  EXPECT_EQ(AUDIO_switchTSDParam(h, 0x101, 0x1FFE, AudioType_AAC, SwitchPID_ARIB_Seamless), noError);
  // Every field not set here, Size included, stays zero. CarriesCopy compares all the words of the
  // record, so a switch that sent a size or any other set-up field would fail, not just one that
  // misplaced a pid.
  AUDIOTsdParam expect{};
  expect.pid = 0x101;
  expect.pcrPID = 0x1FFE;
  expect.audioTypeHint = AudioType_AAC;
  expect.switchPIDMode = SwitchPID_ARIB_Seamless;
  EXPECT_TRUE(CarriesCopy(Sent(h, QVA_IOCTL_switch_tsd_param), &expect, sizeof expect));
  EXPECT_EQ(AUDIO_CloseStream(h), noError);
}

TEST_F(AudioStream, DirectPesAndAdditionalAudioCarryTheirProcsWhole) {
  HAStream h = Open(AudioInput_DIRECTPES);
  auto acquire = [](std::uint32_t, void*, std::uint32_t, std::uint32_t* r, std::uint32_t,
                    std::uintptr_t, std::int32_t*, std::uint32_t*) -> ErrCode {
    *r = 0;
    return noError;
  };
  auto stc = [](std::uint32_t, std::uint32_t*, std::uint32_t*, std::uintptr_t) -> ErrCode {
    return noError;
  };
  // The captureless lambdas are converted to plain function pointers once and kept, so that the
  // address put in the record is the very one compared with the driver's words below.
  DirectSAcquisitionProc acquire_fn = acquire;
  DirectSSTCProc stc_fn = stc;
  AUDIODirectPESParam pes{sizeof pes, AudioType_MPEG_L2, acquire_fn, stc_fn, 8192, 77, PESStream};
  EXPECT_EQ(AUDIO_setupDirectPES(h, &pes), noError);
  audio::IoctlParam p = Sent(h, QVA_IOCTL_setup_directPES);
  // The words follow the members of the record in order, one member to a word. CarriesCopy would
  // not do here, because it walks the record in 32-bit steps and a pointer may be wider than that.
  EXPECT_EQ(p.word[1], sizeof pes);
  EXPECT_EQ(p.word[2], AudioType_MPEG_L2);
  EXPECT_EQ(p.word[3], A(reinterpret_cast<void*>(acquire_fn)));
  EXPECT_EQ(p.word[4], A(reinterpret_cast<void*>(stc_fn)));
  EXPECT_EQ(p.word[5], 8192u);
  EXPECT_NE(p.word[6], 0u);  // the gateway's FIFO pair instead of the user parameter
  EXPECT_EQ(p.word[7], PESStream);
  // The set-up also has to leave the stream with a FIFO for its direct PES service. The 77 given
  // as user parameter is not what the driver receives in word 6.
  EXPECT_NE(View(h).fifo[static_cast<int>(audio::Service::kDirectPes)].read, 0);
  EXPECT_EQ(AUDIO_CloseStream(h), noError);
}

// --- Capture and output routing -------------------------------------------

TEST_F(AudioStream, OpeningACaptureInputRoutesItsCapturePorts) {
  // The port masks hold right channels in bits 0 to 2 and left channels in bits 4 to 6, one bit
  // per port, as the analog cases of the next test bear out. So 0x11 is both channels of port 0,
  // 0x20 the left of port 1, 0x02 the right of port 1 and 0x44 both channels of port 2. IECPCM and
  // IEC1 use the same ports and differ in which mask carries them.
  struct Case {
    AudioInput input;
    bool sent;
    std::uint32_t pcm, compressed;
  } cases[] = {
      {AudioInput_TRANSPORT, false, 0, 0}, {AudioInput_AV1, true, 0x11, 0},
      {AudioInput_AV2, true, 0x20, 0},     {AudioInput_AV3, true, 0x02, 0},
      {AudioInput_IECPCM, true, 0x44, 0},  {AudioInput_IEC1, true, 0, 0x44},
      {AudioInput_DIRECTPES, false, 0, 0}, {AudioInput_TONE, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    HAStream h = Open(c.input);
    EXPECT_EQ(View(h).input, c.input);
    audio::IoctlParam p{};
    // Checks both directions: a capture input must have sent the routing request, and the other
    // inputs must not have sent it at all. It is an ASSERT because the words below mean nothing
    // without a record.
    ASSERT_EQ(audio::SentRecord(h->streamId, QVA_IOCTL_set_capture_input, &p), c.sent);
    if (c.sent) {
      EXPECT_EQ(p.word[1], c.pcm);
      EXPECT_EQ(p.word[2], c.compressed);
      // Words 3 and 4 carry the data format and clock edge when an open takes them from a record.
      // A plain open has no record to take them from and sends zeros.
      EXPECT_EQ(p.word[3], 0u);
      EXPECT_EQ(p.word[4], 0u);
    }
    EXPECT_EQ(AUDIO_CloseStream(h), noError);
  }
}

// Here ports and channels come from the caller's record instead of being implied by the input.
// Each selected port gives one bit per selected channel: port 1 with both channels sets bits 1 and
// 5, giving 0x22; port 2 left sets bit 6, giving 0x40; ports 0 and 2 right set bits 0 and 2,
// giving 0x05.
TEST_F(AudioStream, AnalogAndCompressedOpensRouteTheirRecordsPorts) {
  struct Case {
    const char* what;
    std::uint32_t ports, channels;
    std::uint32_t pcm;
  } analog[] = {
      {"both", AUDIOCapInputPort1, AUDIOCapBothChannels, 0x22},
      {"left", AUDIOCapInputPort2, AUDIOCapLeftChannel, 0x40},
      {"right", AUDIOCapInputPort0 | AUDIOCapInputPort2, AUDIOCapRightChannel, 0x05},
  };
  for (const Case& c : analog) {
    SCOPED_TRACE(c.what);
    ANALOGAudioParam a{sizeof a, c.ports, c.channels, AUDIOCapI2SFormat, AUDIOCapFallingEdge};
    HAStream h = nullptr;
    ASSERT_EQ(AUDIO_OpenAnalogStream(&h, &a, nullptr), noError);
    // An analog open is filed under the AV1 input whichever ports its record names, so the input
    // alone does not tell which ports are captured.
    EXPECT_EQ(View(h).input, AudioInput_AV1);
    audio::IoctlParam p = Sent(h, QVA_IOCTL_set_capture_input);
    EXPECT_EQ(p.word[1], c.pcm);
    EXPECT_EQ(p.word[2], 0u);
    EXPECT_EQ(p.word[3], AUDIOCapI2SFormat);
    EXPECT_EQ(p.word[4], AUDIOCapFallingEdge);
    EXPECT_EQ(AUDIO_CloseStream(h), noError);
  }
  // This record has no channel selection. The port is always routed with both channels, which is
  // why port 1 gives 0x22, this time in the compressed word while the PCM word stays zero.
  IEC61937InputParam iec{sizeof iec, AUDIOCapInputPort1, AUDIOCapRightJustified, AUDIOCapRisingEdge};
  AUDIOPortsParam ports = Ports(PortSampleSize_20, QV_Center);
  HAStream h = nullptr;
  ASSERT_EQ(AUDIO_OpenIEC61937Stream(&h, &iec, &ports), noError);
  EXPECT_EQ(View(h).input, AudioInput_IEC1);
  audio::IoctlParam p = Sent(h, QVA_IOCTL_set_capture_input);
  EXPECT_EQ(p.word[1], 0u);
  EXPECT_EQ(p.word[2], 0x22u);
  EXPECT_EQ(p.word[3], AUDIOCapRightJustified);
  // The array must match the size of AUDIOPortsParam, since the comparison reads this many bytes
  // from both sides. If the record grows, this buffer and the one in the next test have to grow
  // with it.
  std::uint8_t kept[80];
  ASSERT_TRUE(audio::StreamPorts(h->streamId, kept));
  EXPECT_EQ(0, std::memcmp(kept, &ports, sizeof kept));
  EXPECT_EQ(AUDIO_CloseStream(h), noError);
}

// A change to the output of a playing stream is wrapped in a hold and a resume, while a stopped
// stream gets the bare request. The test runs each change in both states, then reads the routing
// back, and finally refuses each of the three requests in turn to show which result the caller
// sees.
TEST_F(AudioStream, OutputChangesAreHeldWhilePlayingAndTheRoutingReadsBack) {
  AUDIOPortsParam ports = Ports(PortSampleSize_24, QV_LeftSr);
  SPKRDELAYParam delay{sizeof delay, {10, 20, 30}};
  BASSParams bass{sizeof bass, 1, {}, BassConfigMode_2, 1, {}};
  using Check = std::function<bool(const audio::IoctlParam&)>;
  struct Case {
    const char* what;
    std::function<ErrCode(HAStream)> call;
    std::uint32_t code;
    // The requests differ in how they carry their data, so each case brings its own check. The
    // ports go by address, the bass record as a copy, and the delays as bare values starting at
    // word 1 without the record's Size.
    Check carries;
  } cases[] = {
      {"ports", [&](HAStream h) { return AUDIO_setPortsParams(h, &ports); },
       QVA_IOCTL_set_ports_params, [&](const audio::IoctlParam& p) { return p.word[1] == A(&ports); }},
      {"speaker delay", [&](HAStream h) { return AUDIO_setSpeakerDelay(h, &delay); },
       QVA_IOCTL_set_speaker_delay,
       [](const audio::IoctlParam& p) { return p.word[1] == 10 && p.word[2] == 20 && p.word[3] == 30; }},
      {"pts delay", [](HAStream h) { return AUDIO_setPTSDelay(h, 90, 45); }, QVA_IOCTL_set_pts_delay,
       [](const audio::IoctlParam& p) { return p.word[1] == 90 && p.word[2] == 45; }},
      {"bass", [&](HAStream h) { return AUDIO_setupBassRedir(h, &bass); }, QVA_IOCTL_setup_bass_redir,
       [&](const audio::IoctlParam& p) { return CarriesCopy(p, &bass, sizeof bass); }},
  };
  for (const Case& c : cases) {
    for (bool playing : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (playing ? " playing" : " stopped"));
      HAStream h = Open();
      if (playing) {
        ASSERT_EQ(AUDIO_play(h), noError);
      }
      // Taken after the optional play, so that the expected list begins with the hold.
      std::size_t before = Codes(h).size();
      EXPECT_EQ(c.call(h), noError);
      CodeList expect = playing ? CodeList{QVA_IOCTL_hold_output, c.code, QVA_IOCTL_resume_output}
                             : CodeList{c.code};
      EXPECT_EQ(CodesAfter(h, before), expect);
      // The resume must really have undone the hold, and the bracket must not change the play
      // state: a playing stream still reads back as playing.
      EXPECT_FALSE(View(h).held);
      EXPECT_TRUE(c.carries(Sent(h, c.code)));
      EXPECT_EQ(AUDIO_getPlayState(h), playing ? 2 : 0);
      EXPECT_EQ(AUDIO_CloseStream(h), noError);
    }
  }
  HAStream h = Open();
  ASSERT_EQ(AUDIO_setPortsParams(h, &ports), noError);
  std::uint8_t kept[80];
  ASSERT_TRUE(audio::StreamPorts(h->streamId, kept));
  EXPECT_EQ(0, std::memcmp(kept, &ports, sizeof kept));
  AUDIOPortsParam back{};
  // The getter checks the size before it fills the record, so the otherwise empty record needs it
  // set.
  back.Size = sizeof back;
  EXPECT_EQ(AUDIO_getPortsParams(h, &back), noError);
  EXPECT_EQ(0, std::memcmp(&back, &ports, sizeof back));

  // The hold's answer is not looked at; the resume's is the result.
  ASSERT_EQ(AUDIO_play(h), noError);
  // A refusal applies to the next request with that code and is then used up, so each one is armed
  // just before the call it is meant for.
  ASSERT_EQ(audio::RefuseSubRequest(QVA_IOCTL_hold_output, deviceError), 0);
  EXPECT_EQ(AUDIO_setPTSDelay(h, 1, 2), noError);
  ASSERT_EQ(audio::RefuseSubRequest(QVA_IOCTL_resume_output, notActiveError), 0);
  EXPECT_EQ(AUDIO_setPortsParams(h, &ports), notActiveError);
  // While playing, a refused change is hidden: the rangeError is overwritten by the successful
  // result of the resume. On a stopped stream there is no resume and the change's own result is
  // returned.
  ASSERT_EQ(audio::RefuseSubRequest(QVA_IOCTL_set_speaker_delay, rangeError), 0);
  EXPECT_EQ(AUDIO_setSpeakerDelay(h, &delay), noError);  // resumed all the same
  EXPECT_EQ(AUDIO_stop(h), noError);

  // The IEC ports have a record and a getter of their own. The values differ from zero in most
  // fields, so a getter that left iec_back untouched would fail the comparison.
  AUDIOIECPortsParam iec{sizeof iec, IEC61937Enable_Port0, {Port1L, Port1R}, 1, 0, 7, 2};
  AUDIOIECPortsParam iec_back{};
  iec_back.Size = sizeof iec_back;
  EXPECT_EQ(AUDIO_setIECPortsParams(h, &iec), noError);
  EXPECT_EQ(AUDIO_getIECPortsParams(h, &iec_back), noError);
  EXPECT_EQ(0, std::memcmp(&iec_back, &iec, sizeof iec));
  EXPECT_EQ(AUDIO_CloseStream(h), noError);
}

// --- Playback -----------------------------------------------------------------

TEST_F(AudioStream, PlayPauseAndStopReadBackAsTheDriverKeepsThem) {
  HAStream h = Open();
  // The driver's state and the value given to callers are checked separately because they need not
  // use the same numbers. The steps run in order on one stream, each starting from the state the
  // last one left, and end with a second stop to show that stopping a stopped stream is accepted.
  struct Step {
    ErrCode (*op)(HAStream);
    std::uint32_t driver_state;
    std::int32_t read_back;
  } steps[] = {
      {AUDIO_play, audio::kPlaying, 2}, {AUDIO_pause, audio::kPaused, 1},
      {AUDIO_play, audio::kPlaying, 2}, {AUDIO_stop, audio::kStopped, 0},
      {AUDIO_stop, audio::kStopped, 0},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(s.op(h), noError);
    EXPECT_EQ(View(h).play_state, s.driver_state);
    EXPECT_EQ(AUDIO_getPlayState(h), s.read_back);
  }
  EXPECT_EQ(AUDIO_CloseStream(h), noError);
}

TEST_F(AudioStream, ClosingStopsAStreamThatIsNotStopped) {
  // The close request fails (the handle is freed all the same), so the
  // driver's stream stays to show what it was sent before.
  struct Case {
    ErrCode (*before)(HAStream);
    // The complete list of codes sent, the open included, since a transport open sends none. After
    // an explicit stop there is one stop and no second, because the close adds its own only to a
    // stream that is playing or paused.
    CodeList tail;
  } cases[] = {
      {AUDIO_play, {QVA_IOCTL_play, QVA_IOCTL_stop}},
      {AUDIO_pause, {QVA_IOCTL_pause, QVA_IOCTL_stop}},
      {AUDIO_stop, {QVA_IOCTL_stop}},
  };
  for (const Case& c : cases) {
    HAStream h = Open();
    // The id has to be copied now. The close frees the handle even when it fails, so reading
    // h->streamId afterwards would touch freed memory.
    std::uint32_t id = h->streamId;
    ASSERT_EQ(c.before(h), noError);
    // Fails just the close request itself. The stop before it still reaches the driver, and the
    // stream outlives the call so that its codes can be read.
    ASSERT_EQ(board::InjectFault(audio::kNode, audio::kClose, EIO), 0);
    EXPECT_EQ(AUDIO_CloseStream(h), generalError);
    EXPECT_EQ(audio::SentCodes(id), c.tail);
    audio::StreamView v{};
    ASSERT_TRUE(audio::ViewStream(id, &v));
    EXPECT_EQ(v.play_state, audio::kStopped);
  }
}

// Since 0 already means stopped, a missing handle and an unanswered request are both reported as
// -1.
TEST_F(AudioStream, ThePlayStateIsMinusOneWithoutAStreamOrAnAnswer) {
  EXPECT_EQ(AUDIO_getPlayState(nullptr), -1);
  HAStream h = Open();
  ASSERT_EQ(AUDIO_play(h), noError);
  // The fault hits one request. The first read after it gives -1, and the second gives 2, so the
  // failure did not disturb the playing stream.
  ASSERT_EQ(board::InjectFault(audio::kNode, audio::kPlayState, EIO), 0);
  EXPECT_EQ(AUDIO_getPlayState(h), -1);
  EXPECT_EQ(AUDIO_getPlayState(h), 2);
  EXPECT_EQ(AUDIO_CloseStream(h), noError);
}

TEST_F(AudioStream, MuteAndVolumeReachTheDriver) {
  HAStream h = Open();
  AUDIOMuteParam m{sizeof m, MuteOn, 0};
  EXPECT_EQ(AUDIO_mute(h, &m), noError);
  // MuteState turns the same call into a query: the answer is written into muteValue of the
  // caller's record, and 1 is expected because the stream was muted just above.
  m.mute = MuteState;
  EXPECT_EQ(AUDIO_mute(h, &m), noError);
  EXPECT_EQ(m.muteValue, 1u);
  // The query passes the address of muteValue itself, so the answer lands directly in the caller's
  // record, which has to stay alive during the call.
  EXPECT_EQ(Sent(h, QVA_IOCTL_mute_state).word[1], A(&m.muteValue));
  m.mute = MuteOff;
  EXPECT_EQ(AUDIO_mute(h, &m), noError);
  EXPECT_EQ(View(h).mute, 0u);

  AUDIOVolumeParam v{sizeof v, SetVol, -12.5f, LeftVol};
  EXPECT_EQ(AUDIO_volume(h, &v), noError);
  // A second record starting at 0.0 is used for the read, so the -12.5 can only have come back
  // through the driver and not be left over from the set.
  AUDIOVolumeParam get{sizeof get, GetVol, 0.0f, LeftVol};
  EXPECT_EQ(AUDIO_volume(h, &get), noError);
  EXPECT_FLOAT_EQ(get.VolumeValue, -12.5f);
  EXPECT_EQ(AUDIO_CloseStream(h), noError);
}

// The callback may run on a service's task, so the count is atomic. It is raised after info_user
// is written, which means that a reader who has seen the new count also sees the matching value.
std::atomic<int> info_calls{0};
std::uintptr_t info_user = 0;
ErrCode InfoSeen(AUDIOInfoParam* info, std::uintptr_t user) {
  // Adds both inputs into one number so that a single check covers them: a user value of 1000 and
  // a rate of 44100 must give 45100.
  info_user = user + static_cast<std::uintptr_t>(info->samplingRate);
  ++info_calls;
  // An uncommon result, chosen over noError so that the test can recognise it when the driver
  // hands the callback's answer back.
  return infoNotAvailableWarning;
}

TEST_F(AudioStream, TheInformationProcIsCalledWithTheDriversRecord) {
  HAStream h = Open();
  // The counter is a global, so it is cleared before the callback can be raised.
  info_calls = 0;
  ASSERT_EQ(AUDIO_setGetInfoProc(h, InfoSeen, 1000), noError);
  EXPECT_EQ(Sent(h, QVA_IOCTL_set_get_infoproc).word[1], A(reinterpret_cast<void*>(InfoSeen)));
  AUDIOInfoParam info{};
  info.Size = sizeof info;
  info.samplingRate = 44100;
  EXPECT_EQ(audio::RaiseInfo(h->streamId, info, 0, 5000), infoNotAvailableWarning);
  EXPECT_EQ(info_calls, 1);
  EXPECT_EQ(info_user, 45100u);
  EXPECT_EQ(AUDIO_CloseStream(h), noError);
}

// --- Corrections ----------------------------------------------------------

TEST_F(AudioStream, VirtualSpeakerFieldsAreCorrectedWithWarnings) {
  // Bit 0x20 lets the library's warnings through to standard output. Tests that also expect error
  // lines use 0x60, and the one that expects errors alone uses 0x40.
  AudioDebugLevel = 0x20;
  struct Case {
    const char* what;
    // The record as the caller passes it and as it must be both sent and written back. Each
    // invalid case breaks one field and expects that field alone to be replaced, except that an
    // invalid input configuration becomes 3/2 and also turns the subwoofer from No to Yes, with
    // just the one warning.
    VSPEAKERSParams in, out;
    std::uint32_t result;
    const char* warning;  // nullptr: none
  } cases[] = {
      {"valid", {28, VSPKR_Enable, DHPLargerRoom, VSPKR_OutChanConfig_3_2_LCRlr, VSPKR_44_1KHZ,
                 VSPKR_InChanConfig_2_0_LR, VSPKR_Subwoofer_No},
       {28, VSPKR_Enable, DHPLargerRoom, VSPKR_OutChanConfig_3_2_LCRlr, VSPKR_44_1KHZ,
        VSPKR_InChanConfig_2_0_LR, VSPKR_Subwoofer_No},
       noError, nullptr},
      {"in 1, no sub", {28, VSPKR_Disable, DHPStereoMixdown, VSPKR_OutChanConfig_2_0_LR, VSPKR_48KHZ,
                        static_cast<VSPEAKER_InChanConfig>(1), VSPKR_Subwoofer_No},
       {28, VSPKR_Disable, DHPStereoMixdown, VSPKR_OutChanConfig_2_0_LR, VSPKR_48KHZ,
        VSPKR_InChanConfig_3_2_LCRlr, VSPKR_Subwoofer_Yes},
       parametersAdjustedWarning, "Warning: 750 ::Invalid In channel config: setting to 3/2\n"},
      {"mode 8", {28, VSPKR_Enable, static_cast<VSPEAKER_SimulationMode>(8),
                  VSPKR_OutChanConfig_2_0_LR, VSPKR_48KHZ, VSPKR_InChanConfig_3_0_LCR,
                  VSPKR_Subwoofer_No},
       {28, VSPKR_Enable, DVSWideMode, VSPKR_OutChanConfig_2_0_LR, VSPKR_48KHZ,
        VSPKR_InChanConfig_3_0_LCR, VSPKR_Subwoofer_No},
       parametersAdjustedWarning, "Warning: 736 ::Invalid VSpkr mode: setting to Wide mode\n"},
      {"sub 2", {28, VSPKR_Enable, DHPReferenceRoom, VSPKR_OutChanConfig_2_0_LR, VSPKR_48KHZ,
                 VSPKR_InChanConfig_3_0_LCR, static_cast<VSPEAKER_Subwoofer>(2)},
       {28, VSPKR_Enable, DHPReferenceRoom, VSPKR_OutChanConfig_2_0_LR, VSPKR_48KHZ,
        VSPKR_InChanConfig_3_0_LCR, VSPKR_Subwoofer_Yes},
       parametersAdjustedWarning, "Warning: 742 ::Invalid subwoofer config: setting to Yes\n"},
      {"out 6", {28, VSPKR_Enable, DHPReferenceRoom, static_cast<VSPEAKER_OutChanConfig>(6),
                 VSPKR_48KHZ, VSPKR_InChanConfig_3_0_LCR, VSPKR_Subwoofer_No},
       {28, VSPKR_Enable, DHPReferenceRoom, VSPKR_OutChanConfig_2_0_LR, VSPKR_48KHZ,
        VSPKR_InChanConfig_3_0_LCR, VSPKR_Subwoofer_No},
       parametersAdjustedWarning, "Warning: 757 ::Invalid Out channel config: setting to 2/0\n"},
      {"rate 2", {28, VSPKR_Enable, DHPReferenceRoom, VSPKR_OutChanConfig_2_0_LR,
                  static_cast<VSPEAKER_SampleRate>(2), VSPKR_InChanConfig_3_0_LCR, VSPKR_Subwoofer_No},
       {28, VSPKR_Enable, DHPReferenceRoom, VSPKR_OutChanConfig_2_0_LR, VSPKR_48KHZ,
        VSPKR_InChanConfig_3_0_LCR, VSPKR_Subwoofer_No},
       parametersAdjustedWarning, "Warning: 763 ::Invalid in SR: setting to 48 khz\n"},
  };
  HAStream h = Open();
  // Taken by non-const reference because the call corrects c.in in place. After the loop the table
  // therefore holds corrected inputs.
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    ErrCode r = noError;
    // The result is stored in a variable and checked outside, because Captured returns the printed
    // text and not the result of the call.
    std::string out = Captured([&] { r = AUDIO_setupVSpeakers(h, &c.in); });
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(0, std::memcmp(&c.in, &c.out, sizeof c.out));  // written back
    EXPECT_TRUE(CarriesCopy(Sent(h, QVA_IOCTL_setup_vspeakers), &c.out, sizeof c.out));
    EXPECT_EQ(out, c.warning != nullptr ? c.warning : "");
  }
  // The driver's own error wins over the correction.
  VSPEAKERSParams bad = cases[1].in;
  // The loop has already corrected cases[1].in, so the invalid value must be put back, or there
  // would be nothing to correct and no warning to expect.
  bad.vSpkr_InChanCfg = static_cast<VSPEAKER_InChanConfig>(1);
  ASSERT_EQ(audio::RefuseSubRequest(QVA_IOCTL_setup_vspeakers, deviceError), 0);
  // The warning is still printed, since the correction happens before the request, but the caller
  // gets deviceError in place of parametersAdjustedWarning.
  EXPECT_EQ(Captured([&] { EXPECT_EQ(AUDIO_setupVSpeakers(h, &bad), deviceError); }),
            "Warning: 750 ::Invalid In channel config: setting to 3/2\n");
  EXPECT_EQ(AUDIO_CloseStream(h), noError);
}

// Does nothing, but it has to exist: a request for additional audio without a callback is refused.
ErrCode ClipDone(std::uint32_t, std::uintptr_t) { return noError; }

// Corrects out-of-range fields like the virtual speaker set-up, yet returns noError when it does
// so. A caller learns of the change from the record, which is written back, or from the printed
// warning.
TEST_F(AudioStream, AdditionalAudioIsCorrectedButAnswersTheDriversResult) {
  AudioDebugLevel = 0x20;
  HAStream h = Open();
  AUDIOBufferParam clip{};
  clip.Size = sizeof clip;
  // Volume and mixing level fall back to a fixed default, while the ramp is cut to its limit: -80
  // and 24.5 both become 0.0, 101 and -1 both become 50, but 33 becomes 32. The in-range case uses
  // -73, 100 and 32, which must pass unchanged.
  struct Case {
    const char* what;
    float volume, sent_volume;
    std::int32_t mixing, sent_mixing;
    std::uint32_t ramp, sent_ramp;
    const char* warning;
  } cases[] = {
      {"in range", -73.0f, -73.0f, 100, 100, 32, 32, ""},
      {"volume -80", -80.0f, 0.0f, 10, 10, 0, 0, "Warning: 891 ::parameter Volumeto 0.000000\n"},
      {"volume 24.5", 24.5f, 0.0f, 10, 10, 0, 0, "Warning: 891 ::parameter Volumeto 0.000000\n"},
      {"mixing 101", 1.0f, 1.0f, 101, 50, 0, 0, "Warning: 896 ::parameter MixingLevel adjusted to 50\n"},
      {"mixing -1", 1.0f, 1.0f, -1, 50, 0, 0, "Warning: 896 ::parameter MixingLevel adjusted to 50\n"},
      {"ramp 33", 1.0f, 1.0f, 0, 0, 33, 32, "Warning: 901 ::adjusting ramp time to 32\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each case because the call writes its corrections into the record.
    AUDIOAdditionalParam a{};
    a.Size = sizeof a;
    a.SampleWidth = PortSampleSize_16;
    a.port2Channel = {ADDITIONAL_Port1L, ADDITIONAL_Port2R};
    a.samplingRate = 44100;
    a.audioClip = &clip;
    a.Volume = c.volume;
    a.MixingLevel = c.mixing;
    a.fCallback = ClipDone;
    a.userParam = 5;
    a.rampTime = c.ramp;
    ErrCode r = generalError;
    EXPECT_EQ(Captured([&] { r = AUDIO_SendAdditionalAudio(h, &a); }), c.warning);
    EXPECT_EQ(r, noError);
    EXPECT_FLOAT_EQ(a.Volume, c.sent_volume);
    EXPECT_EQ(a.MixingLevel, c.sent_mixing);
    EXPECT_EQ(a.rampTime, c.sent_ramp);
    audio::IoctlParam p = Sent(h, QVA_IOCTL_load_Internal);
    float sent;
    // The volume travels as the bit pattern of a float in the low 32 bits of its word. Converting
    // the word numerically would give a huge integer value, so the bits are copied into a float
    // instead.
    std::uint32_t bits = static_cast<std::uint32_t>(p.word[7]);
    std::memcpy(&sent, &bits, sizeof sent);
    EXPECT_FLOAT_EQ(sent, c.sent_volume);
    EXPECT_EQ(p.word[2], PortSampleSize_16);
    EXPECT_EQ(p.word[3], ADDITIONAL_Port1L);
    EXPECT_EQ(p.word[4], ADDITIONAL_Port2R);
    EXPECT_EQ(p.word[5], 44100u);
    EXPECT_EQ(p.word[audio::kAdditionalClipWord], A(&clip));
    EXPECT_EQ(static_cast<std::int32_t>(p.word[8]), c.sent_mixing);
    EXPECT_EQ(p.word[audio::kAdditionalCallbackWord], A(reinterpret_cast<void*>(ClipDone)));
    EXPECT_EQ(p.word[11], c.sent_ramp);
  }
  // Each of these records lacks exactly one of the two required pointers, so each refusal can be
  // traced to its own check.
  AUDIOAdditionalParam no_callback{};
  no_callback.Size = sizeof no_callback;
  no_callback.audioClip = &clip;
  AUDIOAdditionalParam no_clip{};
  no_clip.Size = sizeof no_clip;
  no_clip.fCallback = ClipDone;
  EXPECT_EQ(AUDIO_SendAdditionalAudio(h, &no_callback), illegalOperationError);
  EXPECT_EQ(AUDIO_SendAdditionalAudio(h, &no_clip), illegalOperationError);
  EXPECT_EQ(AUDIO_CloseStream(h), noError);
}

// The mask is cut to its lowest two bits: 0x7, binary 111, is stored as binary 011, which is 3.
// The cut is announced by a warning, but the call still returns noError.
TEST_F(AudioStream, TheEventMaskKeepsItsTwoLowBits) {
  AudioDebugLevel = 0x20;
  HAStream h = Open();
  auto notifier = [](AUDIO_Event, std::uintptr_t) -> ErrCode { return noError; };
  std::string out = Captured([&] { EXPECT_EQ(AUDIO_setEventNotifier(h, notifier, 9, 0x7), noError); });
  EXPECT_EQ(out, "Warning: 932 ::parameter eventMask adjusted to 3\n");
  EXPECT_EQ(View(h).event_mask, 0x3u);
  EXPECT_EQ(AUDIO_CloseStream(h), noError);
}

// The ramp limit is 500, with 500 itself accepted and 501 cut. When the ramp was cut and the
// driver also returns something other than noError, the driver's result wins, as the 600 case
// shows.
TEST_F(AudioStream, SoftMuteCutsTheRampAndReportsTheDriversError) {
  AudioDebugLevel = 0x60;
  HAStream h = Open();
  struct Case {
    std::uint32_t ramp, sent;
    // Used twice: as the refusal to arm, and as the sign that none is wanted when it equals
    // noError. An error from the driver is printed, whereas generalWarning adds no line of its
    // own.
    std::uint32_t driver;  // refusal result, or noError
    std::uint32_t result;
    std::string out;
  } cases[] = {
      {500, 500, noError, noError, ""},
      {501, 500, noError, parametersAdjustedWarning,
       "Warning: 1107 ::rampTime > 500, max limit is 500\n"},
      {10, 10, deviceBusyError, deviceBusyError,
       "ERROR: 1115 ::AUDIO_SoftMute returns err deviceBusyError\n"},
      {600, 500, generalWarning, generalWarning,
       "Warning: 1107 ::rampTime > 500, max limit is 500\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ramp);
    if (c.driver != noError) {
      ASSERT_EQ(audio::RefuseSubRequest(QVA_IOCTL_soft_mute, c.driver), 0);
    }
    ErrCode r = noError;
    EXPECT_EQ(Captured([&] { r = AUDIO_SoftMute(h, 1, c.ramp); }), c.out);
    EXPECT_EQ(r, c.result);
    audio::IoctlParam p = Sent(h, QVA_IOCTL_soft_mute);
    // The flag occupies a single byte of its word, so that byte is compared alone and nothing is
    // assumed about the rest of the word.
    std::uint8_t flag;
    std::uint32_t word1 = static_cast<std::uint32_t>(p.word[1]);
    std::memcpy(&flag, &word1, 1);  // the flag is the word's first byte
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(p.word[2], c.sent);
  }
  EXPECT_EQ(AUDIO_CloseStream(h), noError);
}

// Modes 0 and 1 are sent as given and any other tried here is replaced by 1, the master mode. The
// change is bracketed by hold and resume while the stream plays, which also decides the result the
// caller sees.
TEST_F(AudioStream, TheOutputClockFallsBackToMasterAndIsHeldWhilePlaying) {
  AudioDebugLevel = 0x60;
  std::uint32_t before = audio::RequestCount(audio::kIoctl);
  // Unlike the calls that refuse a null handle with illegalOperationError, this one reports
  // success and sends nothing, as the unchanged request count shows.
  EXPECT_EQ(AUDIO_OutputClkSrcMode(nullptr, OUTPUTClkSrcModeSlave), noError);
  EXPECT_EQ(audio::RequestCount(audio::kIoctl), before);
  struct Case {
    const char* what;
    bool playing;
    std::uint32_t mode, sent;
    std::uint32_t refuse_code, refuse_result;  // 0: none
    // With mode 5 on a stopped stream the caller gets parametersAdjustedWarning. With mode 2 on a
    // playing stream the correction is the same, but the resume's noError replaces the warning, so
    // just the printed line tells of it. A refused resume is returned without printing an error
    // line.
    std::uint32_t result;
    std::string out;
  } cases[] = {
      {"slave", false, 0, 0, 0, 0, noError, ""},
      {"mode 5", false, 5, 1, 0, 0, parametersAdjustedWarning,
       "Warning: 1140 ::Invalid output clk src mode 5, setting it to master\n"},
      {"refused", false, 1, 1, QVA_IOCTL_output_clk_src_mode, deviceError, deviceError,
       "ERROR: 1146 ::AUDIO_OutputClkSrcMode returns err deviceError\n"},
      {"mode 2 playing", true, 2, 1, 0, 0, noError,
       "Warning: 1140 ::Invalid output clk src mode 2, setting it to master\n"},
      {"resume refused", true, 0, 0, QVA_IOCTL_resume_output, notActiveError, notActiveError, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HAStream h = Open();
    if (c.playing) {
      ASSERT_EQ(AUDIO_play(h), noError);
    }
    if (c.refuse_code != 0) {
      ASSERT_EQ(audio::RefuseSubRequest(c.refuse_code, c.refuse_result), 0);
    }
    // Taken after the play, so that the comparison starts at the hold or, on a stopped stream, at
    // the mode request itself.
    std::size_t first = Codes(h).size();
    ErrCode r = noError;
    EXPECT_EQ(Captured([&] { r = AUDIO_OutputClkSrcMode(h, static_cast<OUTPUTClkSrcMode>(c.mode)); }),
              c.out);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(Sent(h, QVA_IOCTL_output_clk_src_mode).word[1], c.sent);
    CodeList expect = c.playing ? CodeList{QVA_IOCTL_hold_output, QVA_IOCTL_output_clk_src_mode,
                                     QVA_IOCTL_resume_output}
                             : CodeList{QVA_IOCTL_output_clk_src_mode};
    EXPECT_EQ(CodesAfter(h, first), expect);
    EXPECT_EQ(AUDIO_CloseStream(h), noError);
  }
}

// --- Refused and failed requests ------------------------------------------------

TEST_F(AudioStream, DriverResultsPassThroughAndFailedRequestsGiveGeneralError) {
  HAStream h = Open();
  DOLBYAC3Param ac3{};
  ac3.Size = sizeof ac3;
  AACParam aac{};
  aac.Size = sizeof aac;
  DTSParam dts{};
  dts.Size = sizeof dts;
  AUDIOMuteParam on{sizeof on, MuteOn, 0}, state{sizeof state, MuteState, 0};
  struct Case {
    const char* what;
    std::function<ErrCode()> call;
    std::uint32_t code;
    std::uint32_t refused;  // result when the driver refuses the code
    std::uint32_t failed;   // result when the request fails
  } cases[] = {
      {"ac3", [&] { return AUDIO_setupAC3(h, &ac3); }, QVA_IOCTL_setup_ac3, ac3InvalidFrameError,
       generalError},
      {"aac", [&] { return AUDIO_setupAAC(h, &aac); }, QVA_IOCTL_setup_aac, aacProfileError,
       generalError},
      {"dts", [&] { return AUDIO_setupDTS(h, &dts); }, QVA_IOCTL_setup_dts, audioDataWarning,
       generalError},
      {"play", [&] { return AUDIO_play(h); }, QVA_IOCTL_play, deviceBusyError, generalError},
      {"mute on", [&] { return AUDIO_mute(h, &on); }, QVA_IOCTL_mute_on, deviceError, noError},
      {"mute state", [&] { return AUDIO_mute(h, &state); }, QVA_IOCTL_mute_state, deviceError,
       generalError},
      {"drift window", [&] { return AUDIO_SetAVSynchDriftWindow(h, 3000); },
       QVA_IOCTL_set_av_sync_drift_window, rangeError, generalError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case calls twice. The refusal is used up by the first call, so the fault armed
    // afterwards is the one thing that affects the second.
    ASSERT_EQ(audio::RefuseSubRequest(c.code, c.refused), 0);
    // The table's refused column is what the driver is told to answer. Mute on ignores that
    // answer, so its expected result has to be replaced here.
    std::uint32_t expect_refused = c.code == QVA_IOCTL_mute_on ? noError : c.refused;
    EXPECT_EQ(c.call(), expect_refused);
    ASSERT_EQ(board::InjectFault(audio::kNode, audio::kIoctl, EIO), 0);
    EXPECT_EQ(c.call(), c.failed);
  }
  // The refused and failed play and mute requests must have left no trace: the stream is still
  // stopped and not muted.
  EXPECT_EQ(View(h).play_state, audio::kStopped);
  EXPECT_EQ(View(h).mute, 0u);
  EXPECT_EQ(AUDIO_CloseStream(h), noError);
}

// Follows the handle as well as the result: a failed open gives no handle, but an open whose
// capture routing fails returns an error together with a live handle.
TEST_F(AudioStream, FailedOpensReturnTheirResultAndRouteNothing) {
  HAStream h = nullptr;
  ASSERT_EQ(board::InjectFault(audio::kNode, audio::kOpen, EIO), 0);
  EXPECT_EQ(AUDIO_OpenStream(&h, AudioInput_AV1, nullptr), generalError);
  EXPECT_EQ(h, nullptr);

  // The capture routing's result replaces the open's.
  ASSERT_EQ(audio::RefuseSubRequest(QVA_IOCTL_set_capture_input, hardwareRestrictionError), 0);
  EXPECT_EQ(AUDIO_OpenStream(&h, AudioInput_AV2, nullptr), hardwareRestrictionError);
  // The stream exists in spite of the error result, so the caller owns it and has to close it.
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(AUDIO_CloseStream(h), noError);

  // The analog open folds the two results: the first error wins.
  ANALOGAudioParam a{sizeof a, AUDIOCapInputPort0, AUDIOCapBothChannels, AUDIOCapLeftJustified,
                     AUDIOCapRisingEdge};
  // The open itself succeeds and the routing answers with a warning, so the combined result is
  // that warning, and the handle is valid.
  ASSERT_EQ(audio::RefuseSubRequest(QVA_IOCTL_set_capture_input, generalWarning), 0);
  EXPECT_EQ(AUDIO_OpenAnalogStream(&h, &a, nullptr), generalWarning);
  EXPECT_EQ(AUDIO_CloseStream(h), noError);
  ASSERT_EQ(board::InjectFault(audio::kNode, audio::kOpen, EIO), 0);
  // The last close left h pointing at a freed handle. It is cleared so that the null check after
  // the failed open does not compare that old pointer.
  h = nullptr;
  EXPECT_EQ(AUDIO_OpenAnalogStream(&h, &a, nullptr), generalError);
  EXPECT_EQ(h, nullptr);

  // Bit 0x40 lets error lines through, which the two null-record opens print before they return.
  AudioDebugLevel = 0x40;
  EXPECT_EQ(Captured([&] { EXPECT_EQ(AUDIO_OpenAnalogStream(&h, nullptr, nullptr), illegalOperationError); }),
            "ERROR: 139 ::Analog Input param is NULL\n");
  EXPECT_EQ(Captured([&] { EXPECT_EQ(AUDIO_OpenIEC61937Stream(&h, nullptr, nullptr), illegalOperationError); }),
            "ERROR: 193 ::Compressed Input param is NULL\n");
  // Counts the streams still open at the end. The first number must be 0, which shows that the
  // failed and refused opens above left nothing behind.
  std::uint32_t open[3] = {};
  QVA_nOpenStreams(&open[0], &open[1], &open[2]);
  EXPECT_EQ(open[0], 0u);
}

// --- Bad arguments ------------------------------------------------------------

TEST_F(AudioStream, NullHandlesAndRecordsAreRefusedWithoutARequest) {
  HAStream h = Open();
  AUDIOVolumeParam v{sizeof v, GetVol, 0, MasterVol};
  DOLBYAC3Param ac3{};
  ac3.Size = sizeof ac3;
  auto proc = [](AUDIOInfoParam*, std::uintptr_t) -> ErrCode { return noError; };
  // Each call has one null argument that should stop it. A null transport record is legal with a
  // valid handle, where it closes the decoder, so the transport set-up is tried with a null handle
  // instead. Calls with valid records rely on the handle check alone.
  std::function<ErrCode()> calls[] = {
      [&] { return AUDIO_mute(h, nullptr); },
      [&] { return AUDIO_volume(nullptr, &v); },
      [&] { return AUDIO_volume(h, nullptr); },
      [&] { return AUDIO_getInfo(h, nullptr); },
      [&] { return AUDIO_setGetInfoProc(h, nullptr, 0); },
      [&] { return AUDIO_setGetInfoProc(nullptr, proc, 0); },
      [&] { return AUDIO_setEventNotifier(h, nullptr, 0, 0); },
      [&] { return AUDIO_setPortsParams(h, nullptr); },
      [&] { return AUDIO_getPortsParams(h, nullptr); },
      [&] { return AUDIO_setIECPortsParams(h, nullptr); },
      [&] { return AUDIO_getIECPortsParams(h, nullptr); },
      [&] { return AUDIO_setSpeakerDelay(h, nullptr); },
      [&] { return AUDIO_setPTSDelay(nullptr, 1, 2); },
      [&] { return AUDIO_setupAC3(nullptr, &ac3); },
      [&] { return AUDIO_setupAC3(h, nullptr); },
      [&] { return AUDIO_setupAAC(h, nullptr); },
      [&] { return AUDIO_setupMPEG(h, nullptr); },
      [&] { return AUDIO_setupDTS(h, nullptr); },
      [&] { return AUDIO_setupProLogic(h, nullptr); },
      [&] { return AUDIO_setupVSpeakers(h, nullptr); },
      [&] { return AUDIO_setupBassRedir(h, nullptr); },
      [&] { return AUDIO_setupDirectPES(h, nullptr); },
      [&] { return AUDIO_SendAdditionalAudio(h, nullptr); },
      [&] { return AUDIO_GenerateTone(h, nullptr); },
      [&] { return AUDIO_play(nullptr); },
      [&] { return AUDIO_setupTSD(nullptr, nullptr); },
      [&] { return AUDIO_CloseStream(nullptr); },
  };
  // Counted after the open, so that requests made by the open itself do not matter. The count must
  // not move until all the calls have been refused.
  std::uint32_t before = audio::RequestCount(audio::kIoctl);
  for (std::size_t i = 0; i < std::size(calls); ++i) EXPECT_EQ(calls[i](), illegalOperationError) << i;
  EXPECT_EQ(audio::RequestCount(audio::kIoctl), before);
  EXPECT_EQ(AUDIO_CloseStream(h), noError);
}

TEST_F(AudioStream, RecordsOfTheWrongSizeStopTheProcess) {
  // In the threadsafe style the child process runs the test again from its start up to the
  // statement under test, rather than forking in the middle of a process that may have other
  // threads. The set-up above each death check is therefore repeated in every child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  HAStream h = Open();
  AUDIOPortsParam ports{};
  // One byte short of the real 80. Sizes must match exactly: the records below try values that are
  // one off, too large or zero, and all are rejected.
  ports.Size = 79;
  ANALOGAudioParam analog{19, 0, 0, AUDIOCapLeftJustified, AUDIOCapRisingEdge};
  IEC61937InputParam iec{20, 0, AUDIOCapLeftJustified, AUDIOCapRisingEdge};
  AUDIOMuteParam mute{11, MuteOn, 0};
  // Has the right size so that it gets past the size check and reaches the check of the option,
  // where 3 is not a valid one.
  AUDIOMuteParam bad_option{sizeof bad_option, static_cast<AUDIOMuteCtrl>(3), 0};
  AUDIOVolumeParam volume{0, SetVol, 0, MasterVol};
  AUDIOInfoParam info{};
  info.Size = 64;
  DOLBYAC3Param ac3{};
  ac3.Size = 68;  // the wrapper's record size, not this one's
  // Like the other records below that are left empty, this one fails because value initialisation
  // leaves its Size at 0.
  AACParam aac{};
  MPEGParam mpeg{};
  DTSParam dts{};
  AUDIOTsdParam tsd{};
  tsd.Size = 32;
  VSPEAKERSParams vs{};
  SPKRDELAYParam delay{};
  BASSParams bass{};
  PROLOGICParams pl{};
  AUDIOToneParam tone{};
  AUDIODirectPESParam pes{};
  pes.Size = 27;
  AUDIOBufferParam clip{};
  // The outer record is given its correct size, a callback and this clip, so that the earlier
  // checks pass and the clip's own size is what stops the call.
  clip.Size = 40;
  AUDIOAdditionalParam add{};
  add.Size = sizeof add;
  add.audioClip = &clip;
  add.fCallback = ClipDone;
  HAStream out = nullptr;
  struct Case {
    std::function<void()> call;
    // The part of the message that differs between the calls. The loop puts the common beginning
    // in front of it, so the position printed in the message is checked along with the words.
    const char* expect;
  } cases[] = {
      {[&] { AUDIO_OpenStream(&out, AudioInput_TRANSPORT, &ports); },
       "line 60: Invalid size of AUDIOPortsParam structure"},
      {[&] { AUDIO_OpenAnalogStream(&out, &analog, nullptr); },
       "line 155: Invalid size of ANALOGAudioParam structure"},
      {[&] { AUDIO_OpenIEC61937Stream(&out, &iec, nullptr); },
       "line 209: Invalid size of IEC61937InputParam structure"},
      {[&] { AUDIO_mute(h, &mute); }, "line 22: Invalid size of AUDIOMuteParam structure"},
      {[&] { AUDIO_mute(h, &bad_option); }, "line 38: Invalid MUTE option"},
      {[&] { AUDIO_volume(h, &volume); }, "line 436: Invalid size of AUDIOVolumeParam structure"},
      {[&] { AUDIO_getInfo(h, &info); }, "line 393: Invalid size of AUDIOInfoParam structure"},
      {[&] { AUDIO_setPortsParams(h, &ports); }, "line 265: Invalid size of AUDIOPortsParam"},
      {[&] { AUDIO_getPortsParams(h, &ports); }, "line 300: Invalid size of AUDIOPortsParam"},
      {[&] { AUDIO_setSpeakerDelay(h, &delay); }, "line 468: Invalid size of SPKRDELAYParam"},
      {[&] { AUDIO_setupAC3(h, &ac3); }, "line 509: Invalid size of DOLBYAC3Param structure"},
      {[&] { AUDIO_setupAAC(h, &aac); }, "line 540: Invalid size of AACParam structure"},
      {[&] { AUDIO_setupMPEG(h, &mpeg); }, "line 565: Invalid size of MPEGParam structure"},
      {[&] { AUDIO_setupDTS(h, &dts); }, "line 595: Invalid size of DTSParam structure"},
      {[&] { AUDIO_setupTSD(h, &tsd); }, "line 621: Invalid size of AUDIOTsdParam structure"},
      {[&] { AUDIO_setupProLogic(h, &pl); }, "line 700: Invalid size of PROLOGICParams structure"},
      {[&] { AUDIO_setupVSpeakers(h, &vs); }, "line 731: Invalid size of VSPEAKERSParams structure"},
      {[&] { AUDIO_setupBassRedir(h, &bass); }, "line 798: Invalid size of BASSParams structure"},
      {[&] { AUDIO_setupDirectPES(h, &pes); }, "line 834: Invalid direct PES size"},
      {[&] { AUDIO_SendAdditionalAudio(h, &add); }, "line 887: Invalid AUDIOBufferParam size"},
      {[&] { AUDIO_GenerateTone(h, &tone); }, "line 960: Invalid structure size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expect);
    EXPECT_LIB_DEATH(c.call(), std::string("ASSERT Failure at Linux/ulib/QVAudio ") + c.expect);
  }
  // The failing calls ended child processes, not this one, so the stream opened at the top is
  // still valid here and has to be closed.
  EXPECT_EQ(AUDIO_CloseStream(h), noError);
}

}  // namespace
