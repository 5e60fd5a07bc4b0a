// The player's audio stream and its settings: opening the stream with the
// port settings that survive re-opens, applying the five decoder records
// to a new stream, the IEC output modes, the audio information the library
// reports, and the key-click task.
#include "menu_audio.h"

#include <cstdio>
#include <cstring>

#include "menu_core_internal.h"
#include "menu_seams.h"
#include "menus.h"
#include "os_task.h"

// Keeps one library stream behind hAudioStream and re-opens it without losing its port settings,
// which pass from the old stream through pParam into the new one. Opening comes first;
// UISetUpAudioStreamParameters then sends the decoder record that fits the audio type, and the IEC
// output last. audioInfoCallback fills newAudioInfo, whose sample width feeds the default ports
// and the click. The click task plays on a handle of its own, but takes the same semaphore to
// start and stop a clip, and is steered by mousekey, playclip and playClipTask.
HAStream hAudioStream = nullptr;
OS_SEMAPHORE_ID openaudsem = 0;
AUDIOPortsParam pParam;
std::uint8_t portInitialized = 0;
AUDIOInfoParam newAudioInfo;
DOLBYAC3Param ac3Param{sizeof(DOLBYAC3Param), 6, AC3LFEChan_Yes, AC3ChanConfig_3_2_LCRlr, AC3DualMonoMode_Stereo,
                       AC3CompressMode_LineLevel, 1.0f, 1.0f, AC3SplitMono_NoSplit, AC3MonoNoAtten};
AACParam aacParam{sizeof(AACParam), 6, AACChanConfig_3_2_LCRlr, AACDualMonoMode_Stereo, AACDownMix_Eq1,
                  AACDownMixMult_A1, AACMonoNoAtten};
MPEGParam mpgParam{sizeof(MPEGParam), MPEGDualMonoMode_Stereo, MPEGMonoNoAtten};
// PL2Mode_Disable here and the zero enable in bassParam make UISetUpAudioStreamParameters skip
// both calls until a supplied record or a menu choice turns them on.
PROLOGICParams pl2Params{sizeof(PROLOGICParams), PL2Dcs_NeutralSetting, PL2Cs_NoCenterSpreading,
                         PL2_RSPolarityDisable, PL2Pm_ModeDisable, PL2_FilterDisable, PL2_ABEnable,
                         PL2Mode_Disable, PL2ChanConfig_3_2_LCRlr, PL2_48KHZ, 1.0f};
BASSParams bassParam{sizeof(BASSParams), 0, {}, BassConfigMode_1, 0, {}};
std::int32_t mousekey = 0;
std::uint8_t playclip = 0;
// Run flag of the click task. The task only tests and clears it, so it must be nonzero before the
// loop is reached, or the task ends straight away.
std::uint8_t playClipTask = 0;
OS_SEMAPHORE_ID event_resp = 0;

void UIAudioLock(void) {
  // Without a semaphore the pair does nothing, so calls made before it exists pass through. It is
  // binary: a task that already holds it must not call this again, or it waits for itself.
  if (openaudsem != 0) OS_TakeSemaphore(openaudsem);
}

void UIAudioUnlock(void) {
  if (openaudsem != 0) OS_GiveSemaphore(openaudsem);
}

void UISetAudioRecords(const AACParam* aac, const DOLBYAC3Param* ac3, const MPEGParam* mpg,
                       const PROLOGICParams* pl2, const BASSParams* bass) {
  // Each copy replaces the whole record, Size included, and a null pointer keeps the current
  // values. A running stream is not touched; the library sees the records at the next setup call.
  if (aac != nullptr) aacParam = *aac;
  if (ac3 != nullptr) ac3Param = *ac3;
  if (mpg != nullptr) mpgParam = *mpg;
  if (pl2 != nullptr) pl2Params = *pl2;
  if (bass != nullptr) bassParam = *bass;
}

namespace {

void DefaultPorts() {
  pParam = AUDIOPortsParam{};
  pParam.Size = sizeof(AUDIOPortsParam);
  pParam.SampleWidth = newAudioInfo.sampleWidth != 0 ? static_cast<AUDIOPortSampleSize>(newAudioInfo.sampleWidth)
                                                     : PortSampleSize_24;
  pParam.iec61937Enable = IEC61937Enable_Disable;
  pParam.EnablePCMPorts = 1;
  pParam.port2Channel[0] = AUDIOPortChanMap{QV_Left, QV_Right, 0, {}};
  pParam.port2Channel[1] = AUDIOPortChanMap{QV_LeftSr, QV_RightSr, 0, {}};
  pParam.port2Channel[2] = AUDIOPortChanMap{QV_Center, QV_Lfe, 0, {}};
  pParam.iec958Map = AUDIOIECPortMap{Port0L, Port0R};
  pParam.ProcessingUnit = AudioProcUnit_APU0;
  portInitialized = 1;
}

// Steps 2 to 4 of an IEC mode change; the caller holds or takes the lock.
// illegalOperationError for an unknown mode (nothing changed).
ErrCode ApplyIECMode(AUDIOIECPortsParam* iec, std::uint32_t mode) {
  // Both fields start from the PCM state, so a record read back in bypass does not stay there;
  // only mode 3 turns bypass on again.
  iec->iec61937Enable = IEC61937Enable_Disable;
  iec->iec958csb192bitMode = 0;
  switch (mode) {
    case 1:
      iec->iec958Map = AUDIOIECPortMap{PortNULL, PortNULL};
      break;
    case 2:
      switch (g_vrn_settings.iecSelectPair) {
        case 1: iec->iec958Map = AUDIOIECPortMap{Port0L, Port0R}; break;
        case 2: iec->iec958Map = AUDIOIECPortMap{Port1L, Port1R}; break;
        case 3: iec->iec958Map = AUDIOIECPortMap{Port2L, Port2R}; break;
        // Pair 0, and any value above 3, selects PortTL and PortTR; pair 2, for example, gives
        // Port1L and Port1R.
        default: iec->iec958Map = AUDIOIECPortMap{PortTL, PortTR}; break;
      }
      break;
    case 3:
      iec->iec61937Enable = IEC61937Enable_BYPASS;
      iec->iec958Map = AUDIOIECPortMap{PortNULL, PortNULL};
      break;
    default:
      // The two fields at the top have been overwritten by now, so the record must be dropped, as
      // both callers do by returning before the write.
      return illegalOperationError;
  }
  return static_cast<ErrCode>(0);
}

}  // namespace

ErrCode UIOpenAudioStream(std::uint32_t input, std::uint32_t) {
  UIAudioLock();
  if (hAudioStream != nullptr) {
    if (portInitialized) {
      AUDIOPortsParam ports{};
      ports.Size = sizeof ports;
      // Reading the ports back before the close carries changes made on the live stream over to
      // the next one. If the read fails, pParam keeps its earlier contents.
      if (AUDIO_getPortsParams(hAudioStream, &ports) == 0) pParam = ports;
    }
    newAudioInfo.Size = 0;
    AUDIO_CloseStream(hAudioStream);
    hAudioStream = nullptr;
  }
  if (!portInitialized) DefaultPorts();
  const ErrCode result = AUDIO_OpenStream(&hAudioStream, static_cast<AudioInput>(input), &pParam);
  if (result != 0) std::printf("UIOpenAudioStream: AUDIO_OpenStream returned %s\n", ErrorString(result));
  UIAudioUnlock();
  return result;
}

// The order is decoder record, then Pro Logic and bass redirection if enabled, then the IEC
// output. An audio type without a record skips only the first step.
void UISetUpAudioStreamParameters(std::uint32_t audioType) {
  if (hAudioStream == nullptr) return;
  switch (audioType) {
    case AudioType_AC3: AUDIO_setupAC3(hAudioStream, &ac3Param); break;
    case AudioType_AAC: AUDIO_setupAAC(hAudioStream, &aacParam); break;
    case AudioType_MPEG_1:
    case AudioType_MPEG_2: AUDIO_setupMPEG(hAudioStream, &mpgParam); break;
    default: break;
  }
  if (pl2Params.PL2_Mode != PL2Mode_Disable) AUDIO_setupProLogic(hAudioStream, &pl2Params);
  if (bassParam.BassEnable) AUDIO_setupBassRedir(hAudioStream, &bassParam);
  // The variant without locking is needed because the caller already holds the binary semaphore.
  // AC-3 goes out as mode 3, other types as mode 2, and this replaces the IEC mode the operator
  // last stored.
  UISwitchIECOutPutModes_NoLock(audioType == AudioType_AC3 ? 3 : 2);
}

ErrCode audioInfoCallback(AUDIOInfoParam* info, std::uintptr_t) {
  if (info == nullptr) return static_cast<ErrCode>(0);
  // The eleven words and the two flag bytes.
  std::memcpy(&newAudioInfo, info, offsetof(AUDIOInfoParam, pad));
  VideoInfoUpdate(0);
  return static_cast<ErrCode>(0);
}

void UIGetAudioInfo(AUDIOInfoParam* out) {
  if (out == nullptr) return;
  *out = newAudioInfo;
  // The stored Size is 0 between a re-open and the next callback, so the copy gets the full size
  // here.
  out->Size = sizeof(AUDIOInfoParam);
}

void UIGetPPMode(std::int32_t* proLogic, std::int32_t* bass, std::int32_t* fullChannels) {
  // Adding one keeps a mode whose enum value is 0 apart from the 0 that means disabled: value 2 is
  // reported as 3.
  if (proLogic != nullptr)
    *proLogic = pl2Params.PL2_Mode == PL2Mode_Disable ? 0 : static_cast<std::int32_t>(pl2Params.PL2_Mode) + 1;
  if (bass != nullptr) *bass = bassParam.BassEnable ? static_cast<std::int32_t>(bassParam.BassConfigMode) : 0;
  if (fullChannels != nullptr) {
    const bool ac3Full = newAudioInfo.audioType == AudioType_AC3 && ac3Param.outChannelConfig == AC3ChanConfig_3_2_LCRlr;
    const bool aacFull = newAudioInfo.audioType == AudioType_AAC &&
                         (aacParam.outChannelConfig == AACChanConfig_3_2_LCRlr ||
                          aacParam.outChannelConfig == AACChanConfig_3_2_LCRlr2);
    *fullChannels = ac3Full || aacFull ? 1 : 0;
  }
}

ErrCode UIVolumeBound(float* min, float* normal, float* max, float* step) {
  if (hAudioStream == nullptr) {
    std::printf("UIVolumeBound:Audio Stream is not opened\n");
    return illegalOperationError;
  }
  struct Query {
    AUDIOVolCtrl control;
    float* out;
  };
  // A query runs even when its output pointer is null. The order matters on failure: if the step
  // query fails, max and min have been written and normal has not.
  const Query queries[] = {{GetMaxVol, max}, {GetMinVol, min}, {GetStepVol, step}, {GetNormVol, normal}};
  for (const Query& q : queries) {
    AUDIOVolumeParam volume{sizeof(AUDIOVolumeParam), q.control, 0.0f, MasterVol};
    const ErrCode result = AUDIO_volume(hAudioStream, &volume);
    if (result != 0) {
      std::printf("UIVolumeBound: AUDIO_volume returned %s\n", ErrorString(result));
      return result;
    }
    if (q.out != nullptr) *q.out = volume.VolumeValue;
  }
  return static_cast<ErrCode>(0);
}

ErrCode UISetAudioInputMode(std::int32_t mode) {
  VideoInfoUpdate(0);
  return mode >= INPUT_AUDIO1 && mode <= INPUT_AUDIO3 ? static_cast<ErrCode>(0) : noDataError;
}

void UIInternelSound(std::int32_t key) {
  mousekey = key;
  playclip = 0;
}

ErrCode UISwitchIECOutPutModes(std::uint32_t mode) {
  UIAudioLock();
  if (hAudioStream == nullptr) {
    UIAudioUnlock();
    return illegalOperationError;
  }
  AUDIOIECPortsParam iec{};
  iec.Size = sizeof iec;
  const ErrCode result = AUDIO_getIECPortsParams(hAudioStream, &iec);
  UIAudioUnlock();
  if (result >= generalError) {
    std::printf("AUDIO_getPortpParams: err=%d\n", static_cast<int>(result));
    return result;
  }
  if (ApplyIECMode(&iec, mode) != 0) {
    std::printf("illegalOperationError\n");
    return illegalOperationError;
  }
  UIAudioLock();
  // The lock was free while the record was changed, so the stream may have been closed meanwhile
  // and the handle is tested again. The mode is stored only if the record was sent; the return
  // value is that of the read.
  if (hAudioStream != nullptr) {
    AUDIO_setIECPortsParams(hAudioStream, &iec);
    g_vrn_settings.iecOutputMode = mode;
  }
  UIAudioUnlock();
  return result;
}

ErrCode UISwitchIECOutPutModes_NoLock(std::uint32_t mode) {
  if (hAudioStream == nullptr) return illegalOperationError;
  AUDIOIECPortsParam iec{};
  iec.Size = sizeof iec;
  const ErrCode result = AUDIO_getIECPortsParams(hAudioStream, &iec);
  if (result >= generalError) {
    std::printf("AUDIO_getPortpParams: err=%d\n", static_cast<int>(result));
    return result;
  }
  if (ApplyIECMode(&iec, mode) != 0) return illegalOperationError;
  AUDIO_setIECPortsParams(hAudioStream, &iec);
  g_vrn_settings.iecOutputMode = mode;
  return result;
}

// --- Key click ----------------------------------------------------------------

namespace {

// The click: an AIFF image of one channel, 16-bit samples at 48 kHz, 253
// frames (560 bytes), a short decaying tick.
struct ClickImage {
  // 12 bytes of FORM header, 26 of COMM and 522 of SSND (8 of header, 8 of offset and block size,
  // 506 of samples) make 560.
  std::uint8_t bytes[560];
  constexpr ClickImage() : bytes{} {
    std::size_t at = 0;
    auto put32 = [&](std::uint32_t v) {
      for (int s = 24; s >= 0; s -= 8) bytes[at++] = static_cast<std::uint8_t>(v >> s);
    };
    auto put16 = [&](std::uint32_t v) {
      bytes[at++] = static_cast<std::uint8_t>(v >> 8);
      bytes[at++] = static_cast<std::uint8_t>(v);
    };
    auto tag = [&](const char* t) {
      for (int i = 0; i < 4; ++i) bytes[at++] = static_cast<std::uint8_t>(t[i]);
    };
    tag("FORM");
    put32(552);
    tag("AIFF");
    tag("COMM");
    put32(18);
    put16(1);    // channels
    put32(253);  // frames
    put16(16);   // bits per sample
    // 48000 as an 80-bit extended float.
    put16(0x400E);
    // 48000 is 1.46484375 times 2 to the 15th: the exponent word is 16383 + 15 = 0x400E, and the
    // mantissa is 0xBB80 shifted until its leading one is the top bit.
    put32(0xBB800000);
    put32(0);
    tag("SSND");
    put32(8 + 2 * 253);
    put32(0);
    put32(0);
    for (int i = 0; i < 253; ++i) {
      // Falls from 12000 to 12000 - 252 * 47 = 156, so it stays positive. The sign flips every six
      // frames, a 4 kHz square wave at 48 kHz; frame 6 gives -11718, stored as 0xD23A.
      const int amplitude = 12000 - i * 47;
      const int sample = (i / 6) % 2 == 0 ? amplitude : -amplitude;
      put16(static_cast<std::uint32_t>(sample) & 0xFFFF);
    }
  }
};
constexpr ClickImage kClick;
static_assert(sizeof kClick.bytes == 560);

}  // namespace

ErrCode IAudioCallback(std::uint32_t, std::uintptr_t) {
  if (event_resp != 0) OS_GiveSemaphore(event_resp);
  return static_cast<ErrCode>(0);
}

void UIInternelSoundTask(void) {
  event_resp = OS_CreateBinarySemaphore("temp event", 1, 0);
  if (event_resp == 0) {
    std::printf("UIInternelSoundTask: can not create semaphore\n");
    // With the flag cleared the loop below is skipped, so a failed start falls through to the
    // common cleanup.
    playClipTask = 0;
  }
  HAStream handle = nullptr;
  ErrCode result = AUDIO_OpenStream(&handle, AudioInput_INTERNAL, nullptr);
  if (result >= generalError) {
    std::printf("UIInternelSoundTask: AUDIO_OpenStream returned %s\n", ErrorString(result));
    playClipTask = 0;
  }
  while (playClipTask) {
    if (!playclip) {
      OS_Delay(2);
      continue;
    }
    if (mousekey != MENU_KEY_POINTER_CLICK && mousekey != MENU_KEY_POINTER_MENU) {
      playclip = 0;
      continue;
    }
    const auto start = (reinterpret_cast<std::uintptr_t>(kClick.bytes) + 3) & ~std::uintptr_t{3};
    AUDIOBufferParam buffer{};
    buffer.Size = 44;
    buffer.bufPtr = const_cast<std::uint8_t*>(kClick.bytes);
    buffer.bufSize = sizeof kClick.bytes;
    buffer.startAddr = static_cast<std::uint32_t>(start);
    buffer.endAddr = buffer.startAddr + sizeof kClick.bytes;
    buffer.readAddr = buffer.writeAddr = buffer.startAddr;
    buffer.bufLevel = sizeof kClick.bytes;
    buffer.audioType = AudioType_AIFF;
    AUDIOAdditionalParam additional{};
    additional.Size = 44;
    additional.SampleWidth =
        newAudioInfo.sampleWidth != 0 ? static_cast<AUDIOPortSampleSize>(newAudioInfo.sampleWidth) : PortSampleSize_24;
    additional.port2Channel = AUDIOAddPortChanMap{ADDITIONAL_Port0L, ADDITIONAL_Port0R};
    // Has to agree with the rate written in the COMM chunk of the clip.
    additional.samplingRate = 48000;
    additional.audioClip = &buffer;
    additional.Volume = 12.0f;
    additional.MixingLevel = 50;
    additional.fCallback = IAudioCallback;
    // The lock covers handing over and starting the clip but not the wait, so the player can work
    // on its own stream while the click sounds.
    UIAudioLock();
    result = AUDIO_SendAdditionalAudio(handle, &additional);
    if (result != 0) std::printf("UIInternelSoundTask: AUDIO_SendAdditionalAudio returned %s\n", ErrorString(result));
    AUDIO_play(handle);
    UIAudioUnlock();
    // The end of the clip, or two seconds at most.
    OS_TakeSemaphore_Wait(event_resp, 2 * OS_GetTicksPerSecond());
    UIAudioLock();
    AUDIO_stop(handle);
    // Cleared after the stop, so a request made while the clip was playing is dropped.
    playclip = 0;
    UIAudioUnlock();
    OS_Delay(2);
  }
  if (event_resp != 0) {
    OS_DeleteSemaphore(event_resp);
    event_resp = 0;
  }
  if (handle != nullptr) AUDIO_CloseStream(handle);
  OS_SelfDeleteTask();
}
