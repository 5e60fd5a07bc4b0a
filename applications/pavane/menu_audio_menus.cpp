// The "Audio Settings" menu tree: output channel configuration (AC-3 and
// AAC), dual-mono channel choice, IEC output mode and pair, bass
// redirection, Pro Logic II presets, sample width and the choice among
// the program's audio streams. Each change goes to the running stream at
// once, under openaudsem, and stays in the records for the next stream.
#include <cstdio>

#include "menu_audio.h"
#include "menu_core_internal.h"
#include "menu_seams.h"
#include "menus.h"
#include "os_task.h"

namespace {

// Calls `apply` on the open stream under the lock; illegalOperationError
// without a stream.
template <typename Apply>
ErrCode WithStream(Apply apply) {
  // The callback runs with the binary semaphore held, so it must not take the lock itself. The
  // setters change their record before coming here: without a stream they return
  // illegalOperationError, yet the new values stay for the next stream.
  UIAudioLock();
  const ErrCode result = hAudioStream != nullptr ? apply(hAudioStream) : illegalOperationError;
  UIAudioUnlock();
  return result;
}

void ShowForTwoSeconds(const char* text) {
  PanelShow(text);
  OS_Delay(2 * OS_GetTicksPerSecond());
}

}  // namespace

void SelectAudioParams(void) {
  static const char* const items[] = {"Output Channel Configuration", "DualMonoStream", "IEC Output Mode",
                                      "Bass Redirection", "Multiple Audio Stream ", "Sample Width ", "Go Back",
                                      "Exit"};
  // The case numbers are positions in items, so the two have to change together. Exit is 7 and
  // falls to the default.
  switch (RunMenu(items)) {
    case 0: UISetDownMixStereo(); break;
    case 1: UISetDualMonoStream(); break;
    case 2: UISetIECOutputMode(); break;
    case 3: UISetBassRedirection(); break;
    case 4: UISetMultipleAudioStream(); break;
    case 5: UISetSampleWidth(); break;
    // Go Back calls the parent menu instead of returning to it, so this call ends only when that
    // menu does.
    case 6: UIMenu(); break;
    default: break;
  }
}

void UISetDownMixStereo(void) {
  static const char* const items[] = {"AC3 Configuration", "AAC Configuration", "Go Back", "Exit"};
  ErrCode result = static_cast<ErrCode>(0);
  switch (RunMenu(items)) {
    case 0: result = UISetAC3DownMixStereo(); break;
    case 1: result = UISetAACDownMixStereo(); break;
    case 2: SelectAudioParams(); break;
    default: break;
  }
  if (result != 0) std::printf("Error in UISetDownMixStereo %s\n", ErrorString(result));
}

ErrCode UISetAC3DownMixStereo(void) {
  static const char* const items[] = {"AllSpeakers(Full 5.1)", "LeftCenterRight", "Phantom", "Stereo", "Mono",
                                      "Prologic", "LeftRightSurround", "LeftCenterRightSurround", "Go Back",
                                      "Exit"};
  struct Output {
    AC3LFEChan lfe;
    AC3ChanConfig config;
  };
  // One row for each of the first eight items, indexed by choice; only the first three keep the
  // LFE channel. Choice 3, Stereo, gives LoRo without LFE; choice 5, Prologic, gives LtRt.
  static const Output outputs[] = {
      {AC3LFEChan_Yes, AC3ChanConfig_3_2_LCRlr}, {AC3LFEChan_Yes, AC3ChanConfig_3_0_LCR},
      {AC3LFEChan_Yes, AC3ChanConfig_2_2_LRlr},  {AC3LFEChan_No, AC3ChanConfig_2_0_LoRo},
      {AC3LFEChan_No, AC3ChanConfig_1_0_C},      {AC3LFEChan_No, AC3ChanConfig_2_0_LtRt},
      {AC3LFEChan_No, AC3ChanConfig_2_1_LRl},    {AC3LFEChan_No, AC3ChanConfig_3_1_LCRl}};
  std::uint32_t choice = 0;
  const ErrCode shown = CreateAndChooseMenuParams(items, 10, &choice);
  // Passes on a menu error, or 0 when nothing was chosen; in both cases the record is untouched.
  if (shown != 0 || choice == kMenuNoChoice) return shown;
  if (choice == 8) {
    UISetDownMixStereo();
    return static_cast<ErrCode>(0);
  }
  // Choice 9 is Exit. If the audio type last reported is not AC-3, the choice is dropped with
  // result 0 and the record stays as it was, unlike in the dual-mono setters, which store first.
  if (choice > 7 || newAudioInfo.audioType != AudioType_AC3) return static_cast<ErrCode>(0);
  ac3Param.ac3SplitMono = AC3SplitMono_Split;
  ac3Param.Mono_DualMonoAtten = AC3MonoNoAtten;
  ac3Param.outLfeChannel = outputs[choice].lfe;
  ac3Param.outChannelConfig = outputs[choice].config;
  const ErrCode result = WithStream([](HAStream h) { return AUDIO_setupAC3(h, &ac3Param); });
  if (result != 0) std::printf("Error in AUDIO_setupAC3 in UISetAC3DownMixStereo() %s\n", ErrorString(result));
  return result;
}

ErrCode UISetAACDownMixStereo(void) {
  static const char* const items[] = {"AllSpeakers With mono Split(Full 5.1)",
                                      "AllSpeakers Without mono Split(Full 5.1)", "DownMix", "Go Back", "Exit"};
  // Follows the order of items: with mono split is LCRlr2, without it LCRlr. UIGetPPMode counts
  // both as full channels.
  static const AACChanConfig configs[] = {AACChanConfig_3_2_LCRlr2, AACChanConfig_3_2_LCRlr, AACChanConfig_2_0_LtRt};
  std::uint32_t choice = 0;
  const ErrCode shown = CreateAndChooseMenuParams(items, 5, &choice);
  if (shown != 0 || choice == kMenuNoChoice) return shown;
  if (choice == 3) {
    UISetDownMixStereo();
    return static_cast<ErrCode>(0);
  }
  if (choice > 2 || newAudioInfo.audioType != AudioType_AAC) return static_cast<ErrCode>(0);
  aacParam.outChannelConfig = configs[choice];
  const ErrCode result = WithStream([](HAStream h) { return AUDIO_setupAAC(h, &aacParam); });
  if (result != 0) std::printf("Error in AUDIO_setupAAC in UISetAACDownMixStereo()%s\n", ErrorString(result));
  return result;
}

ErrCode UISetAC3DualMonoPORTSParams(std::uint32_t mode) {
  // Numbers 1 to 4 are taken as the enum value itself; any other number, 0 included, becomes the
  // default mode.
  ac3Param.outDualMonoMode = mode >= 1 && mode <= 4 ? static_cast<AC3DualMonoMode>(mode) : AC3DualMonoMode_DEFAULT;
  const ErrCode result = WithStream([](HAStream h) { return AUDIO_setupAC3(h, &ac3Param); });
  if (result >= generalError)
    std::printf("UISetAC3DualMonoPORTSParams: AUDIO_setupAC3 returned %s\n", ErrorString(result));
  return result;
}

ErrCode UISetAACDualMonoPORTSParams(std::uint32_t mode) {
  aacParam.outDualMonoMode = mode >= 1 && mode <= 4 ? static_cast<AACDualMonoMode>(mode) : AACDualMonoMode_DEFAULT;
  return WithStream([](HAStream h) { return AUDIO_setupAAC(h, &aacParam); });
}

ErrCode UISetMPGDualMonoPORTSParams(std::uint32_t mode) {
  // UISetAudioRecords may have replaced the whole record, so Size and the attenuation are set
  // again before the library reads it.
  mpgParam.Size = sizeof(MPEGParam);
  mpgParam.outDualMonoMode = mode >= 1 && mode <= 4 ? static_cast<MPEGDualMonoMode>(mode) : MPEGDualMonoMode_DEFAULT;
  mpgParam.Mono_DualMonoAtten = MPEGMonoNoAtten;
  return WithStream([](HAStream h) { return AUDIO_setupMPEG(h, &mpgParam); });
}

void UISetDualMonoStream(void) {
  // Refuses early so that no menu appears without a stream. The stream may still close while the
  // menu waits, which is why the setters test the handle again under the lock.
  if (hAudioStream == nullptr) {
    std::printf("No Audio Stream is playing\n");
    return;
  }
  static const char* const items[] = {"Split", "Main", "Sub", "Mixed", "Go Back", "Exit"};
  const std::uint32_t choice = RunMenu(items);
  if (choice == 4) {
    SelectAudioParams();
    return;
  }
  if (choice > 3) return;
  // Menu positions 0 to 3 become modes 1 to 4: Sub, at position 2, is mode 3. The type last
  // reported by the library then decides which record receives it.
  const std::uint32_t mode = choice + 1;
  switch (newAudioInfo.audioType) {
    case AudioType_AC3: UISetAC3DualMonoPORTSParams(mode); break;
    case AudioType_AAC: UISetAACDualMonoPORTSParams(mode); break;
    case AudioType_MPEG_1:
    case AudioType_MPEG_2: UISetMPGDualMonoPORTSParams(mode); break;
    default: std::printf("Unknown input Audio Type\n"); break;
  }
}

void UISetIECOutputMode(void) {
  ClearNumberIfAny(0);
  DemoInvisible();
  const std::uint32_t mode = g_vrn_settings.iecOutputMode;
  const std::uint32_t highlight = mode <= 2 ? (mode == 0 ? 0 : mode - 1) : 0;
  static const char* const items[] = {"None", "PCM ", "Compressed", "Go Back", "Exit"};
  const std::uint32_t choice = RunMenu(items, highlight);
  if (choice <= 2) {
    // IEC modes count from 1, so PCM, at position 1, becomes mode 2.
    UISwitchIECOutPutModes(choice + 1);
  } else if (choice == 3) {
    SelectAudioParams();
  }
}

void UISetIECSelectPair(void) {
  ClearNumberIfAny(0);
  DemoInvisible();
  const std::uint32_t pair = g_vrn_settings.iecSelectPair;
  static const char* const items[] = {"Downmix", "Channels 1 & 2 ", "Channels 3 & 4", "Channels 5 & 6", "Go Back",
                                      "Exit"};
  // Pair numbers equal menu positions, so the stored pair is the highlight. A stored value above 3
  // highlights Downmix, matching the default branch of ApplyIECMode.
  const std::uint32_t choice = RunMenu(items, pair <= 3 ? pair : 0);
  if (choice <= 3) {
    // The pair takes effect at once when the output carries PCM.
    g_vrn_settings.iecSelectPair = choice;
    // Only mode 2 reads the pair. In the other modes the number is just stored, and used at the
    // next switch to mode 2.
    if (g_vrn_settings.iecOutputMode == 2) UISwitchIECOutPutModes(2);
  } else if (choice == 4) {
    SelectAudioParams();
  }
}

ErrCode UIcallSampleWidthChange(std::uint32_t choice) {
  UIAudioLock();
  if (hAudioStream == nullptr) {
    UIAudioUnlock();
    return illegalOperationError;
  }
  AUDIOPortsParam ports{};
  ports.Size = sizeof ports;
  // Starting from the stream's current ports keeps its channel and IEC maps; only the sample width
  // is changed below.
  ErrCode result = AUDIO_getPortsParams(hAudioStream, &ports);
  UIAudioUnlock();
  if (result != 0) {
    std::printf("AUDIO_getPortpParams: err=%d\n", static_cast<int>(result));
    return result;
  }
  pParam = ports;
  pParam.SampleWidth = choice == 1 ? PortSampleSize_24 : PortSampleSize_16;
  // The click task and DefaultPorts take their width from here, so they follow the choice without
  // waiting for the library's next report.
  newAudioInfo.sampleWidth = static_cast<std::int32_t>(pParam.SampleWidth);
  UIAudioLock();
  // The lock was free since the read, so the handle is tested again. If the stream has gone,
  // result stays 0 and pParam carries the new width into the next open.
  if (hAudioStream != nullptr) result = AUDIO_setPortsParams(hAudioStream, &pParam);
  // Marks pParam as filled; otherwise the next open would replace it, and the chosen maps with it,
  // by the defaults.
  portInitialized = 1;
  UIAudioUnlock();
  return result;
}

void UISetSampleWidth(void) {
  ClearNumberIfAny(0);
  DemoInvisible();
  std::uint32_t highlight = 0;
  UIAudioLock();
  if (hAudioStream != nullptr) {
    AUDIOPortsParam ports{};
    ports.Size = sizeof ports;
    if (AUDIO_getPortsParams(hAudioStream, &ports) == 0 && ports.SampleWidth == PortSampleSize_24) highlight = 1;
  }
  // Released before the menu waits for the operator; held across that wait, the lock would stall
  // every task that needs the stream.
  UIAudioUnlock();
  static const char* const items[] = {"Sample Width = 16 bits/sample", "Sample Width = 24 bits/sample", "Go Back",
                                      "Exit"};
  const std::uint32_t choice = RunMenu(items, highlight);
  if (choice <= 1) {
    UIcallSampleWidthChange(choice);
  } else if (choice == 2) {
    SelectAudioParams();
  }
}

ErrCode UIcallBassChange(std::uint32_t choice) {
  // The choice indexes presets, which has five rows, 0 to 4; 5 means disable and has no row.
  if (choice > 5) return illegalOperationError;
  bassParam.Size = sizeof(BASSParams);
  bassParam.BassOptionSubwoofer = 0;
  bassParam.BassEnable = 1;
  static const struct {
    BASSConfigMode mode;
    std::uint8_t subwoofer;
  } presets[] = {{BassConfigMode_1, 0}, {BassConfigMode_2, 0}, {BassConfigMode_2, 1},
                 {BassConfigMode_3, 0}, {BassConfigMode_3, 1}};
  if (choice == 5) {
    // The config mode keeps its old value, though UIGetPPMode now reports 0. The record is still
    // sent, so a running stream is told of the change; for a new stream the setup call is left out
    // instead.
    bassParam.BassEnable = 0;
  } else {
    // Choice 2 gives BassConfigMode_2 with the subwoofer flag at 1; choice 1 is the same mode with
    // the flag at 0.
    bassParam.BassConfigMode = presets[choice].mode;
    bassParam.BassOptionSubwoofer = presets[choice].subwoofer;
  }
  return WithStream([](HAStream h) { return AUDIO_setupBassRedir(h, &bassParam); });
}

void UISetBassRedirection(void) {
  ClearNumberIfAny(0);
  DemoInvisible();
  static const char* const items[] = {"Strong Subwoofer",
                                      "Strong Left and Right",
                                      "Strong Left and Right with Subwoofer",
                                      "Weak Center",
                                      "Weak Center with Subwoofer",
                                      "Bass Disable",
                                      "Go Back",
                                      "Exit"};
  const std::uint32_t choice = RunMenu(items);
  if (choice <= 5) {
    UIcallBassChange(choice);
  } else if (choice == 6) {
    SelectAudioParams();
  }
}

ErrCode UIcallPL2Change(std::uint32_t choice) {
  if (choice > 5) return illegalOperationError;
  pl2Params.Size = sizeof(PROLOGICParams);
  // The scale and the channel layout are reset on every valid choice, disabling included, whatever
  // a supplied record held.
  pl2Params.PL2_PCMScale = 1.0f;
  pl2Params.PL2_ChanCfg = PL2ChanConfig_3_2_LCRlr;
  struct Preset {
    PROLOGIC2_DecodeMode mode;
    PROLOGIC2_CenterSpreading spreading;
    PROLOGIC2_RightSurrPol polarity;
    PROLOGIC2_PanoramaMode panorama;
    PROLOGIC2_SurroundFilter filter;
    PROLOGIC2_AutoBalance balance;
  };
  static const Preset presets[] = {
      {PL2Mode_Prologic_Simulation_Mode, PL2Cs_NoCenterSpreading, PL2_RSPolarityDisable, PL2Pm_ModeDisable,
       PL2_Emulation, PL2_ABEnable},
      {PL2Mode_Virtual_Compatible_Mode, PL2Cs_NoCenterSpreading, PL2_RSPolarityDisable, PL2Pm_ModeDisable,
       PL2_FilterDisable, PL2_ABEnable},
      {PL2Mode_Music_Mode, PL2Cs_PhantomCenter, PL2_RSPolarityDisable, PL2Pm_ModeEnable, PL2_FilterEnable,
       PL2_ABDisable},
      {PL2Mode_Movie_Standard_Mode, PL2Cs_NoCenterSpreading, PL2_RSPolarityEnable, PL2Pm_ModeDisable,
       PL2_FilterDisable, PL2_ABEnable},
      {PL2Mode_Matrix_Mode, PL2Cs_NoCenterSpreading, PL2_RSPolarityDisable, PL2Pm_ModeDisable, PL2_FilterEnable,
       PL2_ABDisable}};
  if (choice == 5) {
    pl2Params.PL2_Mode = PL2Mode_Disable;
  } else {
    // Choice 2, MUSIC, is the only row with a phantom center and panorama on. A new preset needs a
    // row here and an item in UISetPrologic, and it moves the number that means disable.
    const Preset& p = presets[choice];
    pl2Params.PL2_DimCtrl = PL2Dcs_NeutralSetting;
    pl2Params.PL2_Mode = p.mode;
    pl2Params.PL2_CenterSpreading = p.spreading;
    pl2Params.PL2_RightSurrPol = p.polarity;
    pl2Params.PL2_PanMode = p.panorama;
    pl2Params.PL2_SFEnable = p.filter;
    pl2Params.PL2_AutoBalance = p.balance;
  }
  return WithStream([](HAStream h) { return AUDIO_setupProLogic(h, &pl2Params); });
}

void UISetPrologic(void) {
  ClearNumberIfAny(0);
  DemoInvisible();
  static const char* const items[] = {"PROLOGIC Emulation", "VIRTUAL", "MUSIC", "MOVIE", "MATRIX",
                                      "PROLOGIC Disable", "Go Back", "Exit"};
  const std::uint32_t choice = RunMenu(items);
  if (choice <= 5) {
    UIcallPL2Change(choice);
  } else if (choice == 6) {
    SelectAudioParams();
  }
}

void UISetVirtualization(void) {
  // No record is changed and no library audio call is made; the message just stays up for two
  // seconds.
  UIPanelClearAndPrintString1stLine("Virtualization");
  UIPrintString2ndLine("Not Implemented");
  SwitchToUIDisplayList();
  OS_Delay(2 * OS_GetTicksPerSecond());
}

void UISetMultipleAudioStream(void) {
  constexpr int kMaxStreams = 10;
  struct AudioChoice {
    std::uint32_t type;
    std::uint32_t pid;
  } streams[kMaxStreams];
  int count = 0;
  const MPEG_PMT* pmt = MasterProgram != nullptr ? MasterProgram->pmt : nullptr;
  if (pmt == nullptr) {
    ShowForTwoSeconds("Invalid Selection");
    return;
  }
  // More than ten audio streams: the first ten are offered.
  for (int i = 0; i < pmt->numStreams && i < MPEG_PMT_MAX_STREAMS && count < kMaxStreams; ++i) {
    const std::uint8_t type = pmt->streams[i].stream_type;
    // 0x03 and 0x04 are MPEG audio, 0x0F is AAC and 0x81 is AC-3. SMPTE 302 audio travels as
    // private data, so its type byte alone does not identify it and isSMPTE302 decides.
    const bool audio = type == 0x03 || type == 0x04 || type == 0x0F || type == 0x81 || isSMPTE302(pmt, i);
    if (!audio) continue;
    std::uint32_t audioType = AudioType_UNKNOWN;
    switch (type) {
      case 0x03: audioType = AudioType_MPEG_1; break;
      case 0x04: audioType = AudioType_MPEG_2; break;
      case 0x0F: audioType = AudioType_AAC; break;
      case 0x81: audioType = AudioType_AC3; break;
      // Reached only for entries isSMPTE302 accepted; other 0x06 streams were skipped above.
      case 0x06: audioType = AudioType_SMPTE302; break;
      default: break;
    }
    streams[count++] = AudioChoice{audioType, pmt->streams[i].elementary_PID};
  }
  if (count < 2) {
    ShowForTwoSeconds(count == 1 ? "Only One Audio Stream" : "No Audio Stream");
    return;
  }
  char line[160];
  std::snprintf(line, sizeof line, "Total Audio Streams: %d Select using 1 to %d", count, count);
  UIPanelClearAndPrintString1stLine(line);
  // The table below ends at eight streams, so nine or ten are offered by number range only,
  // without their PIDs. This test also keeps the index into lines within bounds.
  if (count > 8) {
    std::snprintf(line, sizeof line, "Select Audio Stream 1 - %d", count);
    UIPrintString2ndLine(line);
  } else {
    // The two PID lines by the count: how many PIDs line 2 holds, and the
    // formats (extra arguments are not printed).
    struct Lines {
      int first;
      const char* line2;
      const char* line3;
    };
    static const Lines lines[9] = {
        {0, "", ""},
        {0, "", ""},
        {1, "1 - PID 0x%X", "2 - PID 0x%X"},
        {2, "1 - PID 0x%X 2 - PID 0x%X ", "3 - PID 0x%X"},
        {2, "1 - PID 0x%X 2 - PID 0x%X ", "3 - PID 0x%X 4 - PID 0x%X "},
        {3, "1 - PID 0x%X 2 - PID 0x%X 3 - PID 0x%X", "4 - PID 0x%X 5 - PID 0x%X "},
        {3, "1 - PID 0x%X 2 - PID 0x%X 3 - PID 0x%X", "4 - PID 0x%X 5 - PID 0x%X 6 - PID 0x%X"},
        {4, "1 - PID 0x%X 2 - PID 0x%X 3 - PID 0x%X 4 - PID 0x%X", "5 - PID 0x%X 6 - PID 0x%X 7 - PID 0x%X"},
        {4, "1 - PID 0x%X 2 - PID 0x%X 3 - PID 0x%X 4 - PID 0x%X",
         "5 - PID 0x%X 6 - PID 0x%X 7 - PID 0x%X 8 - PID 0x%X"}};
    const Lines& l = lines[count];
    // Zero-filled beyond count, because each format is given four arguments however few it prints.
    // The furthest read is rest[3] with first at 4, which is index 7.
    unsigned pids[12] = {};
    for (int i = 0; i < count; ++i) pids[i] = streams[i].pid;
    const unsigned* rest = pids + l.first;
    std::snprintf(line, sizeof line, l.line2, pids[0], pids[1], pids[2], pids[3]);
    UIPrintString2ndLine(line);
    std::snprintf(line, sizeof line, l.line3, rest[0], rest[1], rest[2], rest[3]);
    UIPrintString3rdLine(line);
  }
  SwitchToUIDisplayList();
  const std::int32_t code = MenuWaitKey(true);
  if (code == MENU_KEY_NONE) return;  // the player stops: nothing chosen
  // A key that is not a digit from 1 to count picks the last stream. With three streams key 2
  // gives index 1 and key 9 gives index 2; with ten, key 0 reaches the tenth.
  int chosen = count - 1;
  if (code >= '1' && code < '1' + count) chosen = code - '1';
  PlayAudioStream(streams[chosen].type, streams[chosen].pid);
}
