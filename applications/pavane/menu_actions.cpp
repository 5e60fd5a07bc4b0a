// The actions the remote-control task runs for the remote's named keys:
// channel and input stepping, volume and mute with the soft ramp, the
// information and help keys, power, lock (aspect ratio), buy (output
// format), stop, the error-injection key and the small hint keys.
#include <cstdio>
#include <cstring>

#include "menu_audio.h"
#include "menu_core_internal.h"
#include "menu_seams.h"
#include "menus.h"
#include "os_task.h"
#include "pes_library.h"
#include "transport_library.h"
#include "video_context.h"
#include "video_context_ops.h"

namespace {

// Error-injection steps: N > 0 one error every N packets, 0 none, -1 high
// and -2 low forced bit rate, -3 the end of the table.
constexpr std::int32_t primePackets[] = {0,    10007, 9001, 8009, 7001, 6007, 5003, 4001, 3001, 2003,
                                         1009, 503,   251,  51,   11,   7,    3,    -1,   -2,   -3};
std::int32_t packetErrIndex = 0;
bool powerOn = true;

struct VolumeRange {
  float min, normal, max, step;
};

// The bounds with the limits the player keeps: -48 to 12 dB in at most 60 steps.
bool ReadVolumeRange(VolumeRange* range) {
  if (UIVolumeBound(&range->min, &range->normal, &range->max, &range->step) != 0) return false;
  if (range->min < -48.0f) range->min = -48.0f;
  if (range->max > 12.0f) range->max = 12.0f;
  const float smallest = (range->max - range->min) / 60.0f;
  if (range->step < smallest) range->step = smallest;
  return true;
}

ErrCode Volume(AUDIOVolCtrl control, float* value) {
  AUDIOVolumeParam volume{sizeof(AUDIOVolumeParam), control, value != nullptr ? *value : 0.0f, MasterVol};
  const ErrCode result = AUDIO_volume(hAudioStream, &volume);
  if (result == 0 && value != nullptr) *value = volume.VolumeValue;
  return result;
}

ErrCode Mute(AUDIOMuteCtrl control, std::uint32_t* value) {
  AUDIOMuteParam mute{sizeof(AUDIOMuteParam), control, 1};
  const ErrCode result = AUDIO_mute(hAudioStream, &mute);
  if (value != nullptr) *value = mute.muteValue;
  return result;
}

void StepVolume(float direction, const char* name) {
  ClearNumberIfAny(0);
  UIAudioLock();
  if (hAudioStream == nullptr) {
    UIAudioUnlock();
    std::printf("%s:hAudioStream is not opened\n", name);
    return;
  }
  std::uint32_t muted = 0;
  ErrCode result = Mute(MuteState, &muted);
  if (result == 0 && muted != 0) result = Mute(MuteOff, nullptr);
  if (result != 0) std::printf("%s: AUDIO_mute returnederror = %s\n", name, ErrorString(result));
  VolumeRange range;
  if (!ReadVolumeRange(&range)) {
    UIAudioUnlock();
    return;
  }
  float value = 0.0f;
  result = Volume(GetVol, &value);
  if (result != 0) std::printf("%s: AUDIO_volume returned %s\n", name, ErrorString(result));
  value += direction * range.step;
  if (value < range.min) value = range.min;
  if (value > range.max) value = range.max;
  result = Volume(SetVol, &value);
  if (result != 0) std::printf("%s: AUDIO_volume returned %s\n", name, ErrorString(result));
  result = Volume(GetVol, &value);
  if (result != 0) std::printf("%s: AUDIO_volume returned %s\n", name, ErrorString(result));
  UIAudioUnlock();
  UIPanelClearAndPrintString1stLine("VOLUME: Press Vol+/- ");
  DrawHorizontalScrollBar(static_cast<std::int32_t>(value), static_cast<std::int32_t>(range.min),
                          static_cast<std::int32_t>(range.max),
                          static_cast<std::int32_t>((value - range.min) / range.step));
  SwitchToUIDisplayList();
}

// A file stream the user stopped plays again.
void RestartStoppedFileStream() {
  if (CurrentVideoState != 0 || inputSource != INPUT_DISK) return;
  DiskStreamerStatus status{};
  if (diskStreamerGetInfo(&status) != 0) return;
  if (status.active != 0) {
    if (status.paused != 0) diskStreamerResume();
  } else {
    status.fileName[sizeof status.fileName - 1] = '\0';
    StreamTransportFromDisk(status.fileName, 1);
  }
}

void ReapplyAudioAndPlay(const char* name) {
  UIAudioLock();
  if (hAudioStream != nullptr) {
    UISetUpAudioStreamParameters(newAudioInfo.audioType);
    const ErrCode result = AUDIO_play(hAudioStream);
    if (result != 0) std::printf("%s: AUDIO_play returned %s\n", name, ErrorString(result));
  }
  UIAudioUnlock();
}

void NotSupported(const char* text) {
  ClearNumberIfAny(0);
  PanelShow(text);
  OS_Delay(2 * OS_GetTicksPerSecond());
}

}  // namespace

void UIVolumeUp(void) { StepVolume(1.0f, "UIVolumeUp"); }
void UIVolumeDown(void) { StepVolume(-1.0f, "UIVolumeDown"); }

void UIMute(void) {
  ClearNumberIfAny(0);
  UIAudioLock();
  if (hAudioStream == nullptr) {
    UIAudioUnlock();
    std::printf("UIMute:hAudioStream is not opened\n");
    return;
  }
  std::uint32_t muted = 0;
  ErrCode result = Mute(MuteState, &muted);
  if (result != 0) std::printf("UIMute: AUDIO_mute returnederror = %s\n", ErrorString(result));
  if (muted != 0) {
    UIPanelClearAndPrintString1stLine("MUTE OFF");
    result = Mute(MuteOff, nullptr);
  } else {
    UIPanelClearAndPrintString1stLine("MUTE ON");
    result = Mute(MuteOn, nullptr);
  }
  if (result != 0) std::printf("UIMute: AUDIO_mute returnederror = %s\n", ErrorString(result));
  UIAudioUnlock();
  SwitchToUIDisplayList();
}

void rampVolume(void) {
  UIAudioLock();
  VolumeRange range;
  if (hAudioStream == nullptr || !ReadVolumeRange(&range)) {
    UIAudioUnlock();
    return;
  }
  float target = 0.0f;
  ErrCode result = Volume(GetVol, &target);
  if (result != 0) std::printf("rampVolume: AUDIO_volume returned %s\n", ErrorString(result));
  const float step = (target - range.min) / 10.0f;
  const bool aac = newAudioInfo.audioType == AudioType_AAC;
  float value = range.min;
  if (!aac) {
    result = Volume(SetVol, &value);
    if (result != 0) std::printf("rampVolume: AUDIO_volume returned %s\n", ErrorString(result));
  }
  result = Mute(MuteOff, nullptr);
  if (result != 0) std::printf("rampVolume: AUDIO_mute returnederror = %s\n", ErrorString(result));
  if (!aac) {
    for (int i = 0; i < 10; ++i) {
      value += step;
      result = Volume(SetVol, &value);
      if (result != 0) std::printf("rampVolume: AUDIO_volume returned %s\n", ErrorString(result));
      OS_Delay(OS_GetTicksPerSecond() / 10);
    }
    value = target;
    result = Volume(SetVol, &value);
    if (result == 0) result = Volume(GetVol, &value);
    if (result != 0) std::printf("rampVolume: AUDIO_volume returned %s\n", ErrorString(result));
  }
  UIAudioUnlock();
}

void UITVOrVCR(void) { PanelShow("Use Menu Button to select Input"); }

void UIChannelUp(void) {
  ClearNumberIfAny(0);
  PanelShow("Channel Up");
  if (InputHasNoPrograms(inputSource)) return;
  std::uint8_t analogue = 0;
  const std::int32_t limit = static_cast<std::int32_t>(VideoCountPrograms(&analogue)) + analogue;
  const std::int32_t current = static_cast<std::int32_t>(VideoGetCurrentProgramIndex());
  VideoSetProgramIndex(current < limit ? current + 1 : 1);
}

void UIChannelDown(void) {
  ClearNumberIfAny(0);
  PanelShow("Channel Down");
  if (InputHasNoPrograms(inputSource)) return;
  std::uint8_t analogue = 0;
  std::int32_t count = static_cast<std::int32_t>(VideoCountPrograms(&analogue));
  if (count == 0) count = 1;
  const std::int32_t limit = count + analogue;
  const std::int32_t current = static_cast<std::int32_t>(VideoGetCurrentProgramIndex());
  VideoSetProgramIndex(current >= 2 ? current - 1 : limit);
}

void UIChannelPrevious(void) {
  ClearNumberIfAny(0);
  PanelShow("Previous Channel");
  if (!InputHasNoPrograms(inputSource) && !demoHide) VideoInfoUpdate(0);
}

char* UIGetChannelString(char* buffer) {
  if (buffer == nullptr) return buffer;
  if (InputHasNoPrograms(inputSource)) {
    buffer[0] = '\0';
  } else if (inputSource == INPUT_DISK) {
    if (menuSrcTypes[INPUT_DISK] != 0) return buffer;
    DiskStreamerStatus status{};
    diskStreamerGetInfo(&status);
    status.fileName[sizeof status.fileName - 1] = '\0';
    const char* slash = std::strrchr(status.fileName, '/');
    std::sprintf(buffer, "File %s.%d", slash != nullptr ? slash + 1 : status.fileName,
                 static_cast<int>(VideoGetCurrentProgramIndex()));
  } else {
    std::sprintf(buffer, "Program %d", static_cast<int>(VideoGetCurrentProgramIndex()));
  }
  return buffer;
}

void UIInfo(void) {
  ClearNumberIfAny(0);
  demoHide = 0;
  VideoInfoUpdate(1);
}

void UIHelp(void) {
  ClearNumberIfAny(0);
  PanelShow("HELP (No tuners available)");
}

void UIGuide(void) {
  HideClosedCaption(1);
  bUICCalled = 1;
  UIUserInteractiveCycle();
}

void UIMouseMenu(void) {
  HideClosedCaption(1);
  ClearNumberIfAny(0);
  std::uint32_t* inputs = UIInputTable();
  if (inputs != nullptr && inputs[INPUT_DISK] != 0) SwitchToMenuDisplayList();
  ShowClosedCaption();
}

void UIExit(void) {
  ClearNumberIfAny(0);
  demoHide = 1;
  DemoStop();
  DLUninstall(nullptr);
}

void UIPower(void) {
  if (powerOn) {
    DiskStreamerStatus status{};
    if (diskStreamerGetInfo(&status) == 0 && inputSource == INPUT_DISK && status.active != 0) diskStreamerPause();
    VideoStop();
    VideoDisableOutput();
    DemoInvisible();
    powerOn = false;
  } else {
    powerOn = true;
    InitializeVideoParameters();
    VideoStart(inputSource, menuSrcTypes[inputSource]);
    if (!demoHide) DemoVisible();
    if (inputSource == INPUT_DISK) diskStreamerResume();
  }
}

void UILock(void) {
  uiLockDisplay = 1;
  RestartStoppedFileStream();
  ClearNumberIfAny(0);
  ARACnt = ARACnt == 10 ? 17 : ARACnt == 17 ? 1 : ARACnt + 1;
  UIPanelClearAndPrintString1stLine("LOCK (Aspect Ratio)");
  VideoNextAspectRatio(ARACnt);
  ReapplyAudioAndPlay("UILock");
  SwitchToUIDisplayList();
  OS_Delay(OS_GetTicksPerSecond());
  DLUninstall(nullptr);
  DemoVisible();
  uiLockDisplay = 0;
}

void UIBuy(void) {
  ClearNumberIfAny(0);
  RestartStoppedFileStream();
  PanelShow("BUY (Change output format)");
  VideoNextOutputFormat();
  ReapplyAudioAndPlay("UIBuy");
}

void UIStop(void) {
  ClearNumberIfAny(0);
  UIPanelClearAndPrintString1stLine("STOP");
  UIAudioLock();
  if (hAudioStream != nullptr) AUDIO_stop(hAudioStream);
  UIAudioUnlock();
  if (inputSource == INPUT_DISK) CancelDiskStream();
  CurrentVideoState = 0;
  SwitchToUIDisplayList();
}

void UIPlay(void) { NotSupported("PLAY support is not there \n"); }
void UIRewind(void) { NotSupported("Rewind support is not there \n"); }
void UIFastForward(void) { NotSupported("FF support is not there \n"); }

void VideoErrorRecovery(void) {
  ClearNumberIfAny(0);
  if (GetVideoErrorConcealmentStrategy() != PictureLevelErrorConcealment) {
    UIPanelClearAndPrintString1stLine("Menu - Set Picture Level error recovery");
    SetVideoErrorConcealmentStrategy(PictureLevelErrorConcealment);
  } else {
    UIPanelClearAndPrintString1stLine("Menu - Set Slice Level error recovery ");
    if (SetVideoErrorConcealmentStrategy(SliceLevelErrorConcealment) == hardwareRestrictionError) {
      UIPrintString2ndLine("Slice Recovery NOT SUPPORTED UNTIL QV20C");
      SetVideoErrorConcealmentStrategy(PictureLevelErrorConcealment);
    }
  }
  SwitchToUIDisplayList();
}

void UIWarningTVMode(void) {
  ClearNumberIfAny(0);
  ++packetErrIndex;
  if (primePackets[packetErrIndex] == -3) packetErrIndex = 0;
  const std::int32_t entry = primePackets[packetErrIndex];
  char text[64];
  std::int32_t forced = 0;
  std::uint16_t rate = 0;
  if (entry == 0) {
    std::snprintf(text, sizeof text, "TV - No injected errors");
  } else if (entry == -1) {
    std::snprintf(text, sizeof text, "TV - Force high bitrate");
    forced = 1;
  } else if (entry == -2) {
    std::snprintf(text, sizeof text, "TV - Force low bitrate");
    forced = -1;
  } else {
    std::snprintf(text, sizeof text, "TV - Set error rate = 1 in %d packets", entry);
    rate = static_cast<std::uint16_t>(entry & 0xFFFF);
  }
  VideoForceBitRate(forced);
  Demux_deliberateError(Demux_getTSD(113), rate);
  PanelShow(text);
}

void UIWarningCableMode(void) { PanelShow("WARNING: Sejin in CABLE mode!"); }
void UIWarningPCMode(void) { PanelShow("Sejin in PC mode"); }

void UIWWW(std::int32_t n) {
  std::uint32_t auxMode = 0;
  GetAuxTimingAndDisplayInfo(&auxMode, nullptr, nullptr);
  if (auxMode >= 5 && auxMode <= 10) {
    PanelShow("WWW : Multi Context Not Supported in Extended Aux");
  } else {
    const std::int32_t value = ClearNumberIfAny(n);
    if (value >= 800 && value <= 899) {
      VideoSetAnalogSource((value & 3) + 100);
      const ErrCode opened = UIOpenAudioStream((value & 3) != 0 ? 2 : 3, 0);
      if (opened != 0) std::printf("UIWWW: UIOpenAudioStream returned %s\n", ErrorString(opened));
      UIAudioLock();
      if (hAudioStream != nullptr) {
        const ErrCode result = AUDIO_setGetInfoProc(hAudioStream, audioInfoCallback, 0);
        if (result != 0) std::printf("UIWWW: AUDIO_setGetInfoProc returned %s\n", ErrorString(result));
      }
      UIAudioUnlock();
    } else if (!InputHasNoPrograms(inputSource)) {
      PanelShow("WWW (Toggle Multi-display)");
      VideoSetMultiContext(value);
    }
  }
  OS_Delay(2 * OS_GetTicksPerSecond());
  DLUninstall(nullptr);
  DemoVisible();
}

std::int32_t myScanProc(std::int32_t event, std::int32_t, const char* name, std::int32_t value) {
  char text[96];
  const char* channel = name != nullptr ? name : "";
  switch (event) {
    case 543:
      SwitchToUIDisplayList();
      UIPanelClearAndPrintString1stLine("Scanning Channels...");
      OS_Delay(OS_GetTicksPerSecond());
      break;
    case 544:
      std::snprintf(text, sizeof text, "Channel %2s ...", channel);
      UIPanelClearAndPrintString1stLine(text);
      break;
    case 545:
      std::snprintf(text, sizeof text, "Channel %2s ...found Digital - Strength=%d", channel, value);
      UIPanelClearAndPrintString1stLine(text);
      OS_Delay(OS_GetTicksPerSecond());
      break;
    case 546:
      std::snprintf(text, sizeof text, "Channel %2s ...found Analog", channel);
      UIPanelClearAndPrintString1stLine(text);
      OS_Delay(OS_GetTicksPerSecond());
      break;
    case 547:
      std::snprintf(text, sizeof text, "Scan complete: %d channel%s found\n", value, value != 1 ? "s" : "");
      UIPanelClearAndPrintString1stLine(text);
      break;
    default:
      AssertPrint("menu", __LINE__, "myScanProc: bad case from ScanChannels");
  }
  return 1;
}

std::int32_t RVP_StartContext(std::uint32_t) {
  for (QVVideoContext c = GetFirstQVVideoContext(0); c != 0; c = GetNextQVVideoContext(0, c)) StartVideoContext(c);
  return 0;
}

std::int32_t RVP_ResumeContext(std::uint32_t) {
  for (QVVideoContext c = GetFirstQVVideoContext(0); c != 0; c = GetNextQVVideoContext(0, c)) ResumeVideoContext(c);
  return 0;
}
