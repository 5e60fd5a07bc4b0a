// The input, partial-transport, save, caption, channel, error-statistics
// and stop menus of the main menu, the monitor settings cycle and the list
// of settings files.
#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "QVErrServ.h"
#include "QVPixMapCreate.h"
#include "Routines.h"
#include "UtilErrorService.h"
#include "halyard/hostroot.h"
#include "menu_audio.h"
#include "menu_core_internal.h"
#include "menu_seams.h"
#include "menus.h"
#include "os_task.h"

// Turns the choices of the input, output, settings, caption, channel and error-statistics menus
// into calls on video control, audio and the tuner. Most menus follow one pattern: RunMenu gives
// an item index, a valid index is acted on, and Go Back opens UIMenu as a nested call. Changing
// the input and the monitor settings cycle stop the video first and start it again afterwards. The
// error-statistics screen outlives the call that opens it, so its pixmap and flags are file state
// shared with the callback that reports its end.
std::uint32_t outputSelect = 0;
std::uint8_t bErrorServiceInited = 0;

namespace {

constexpr const char* kSettingsDirectory = "/data/settings";
// Set once the table has been filled, so that later openings of the screen skip the work.
std::uint8_t bColorClutInited = 0;
// The colour table and record handed to the error-statistics screen (the
// screen keeps its own copies under the names colorClut and attr).
std::uint32_t esColorClut[256];
// The statistics sampler was not running when the screen was asked for, so
// the screen's start forked it: it is the player's to stop.
std::uint8_t bSamplerStarted = 0;
// Its pixmap field also records ownership: non-null means there is a pixmap that FreeErrServPixmap
// has to release.
ErrorServiceAttributes esAttributes;

}  // namespace

// The index is one less than the input number: SelectInputParams passes 0 for input 1 and 4 for
// input 5. For a live input the video is stopped, the sound muted if it was audible, the video
// started on the new input and the volume brought up again.
void ChangeInputSource(std::int32_t index) {
  const std::int32_t input = index + 1;
  // Choosing the live input already in use does nothing, so the picture is not interrupted. Disk
  // is excepted because choosing it again has to bring up the list once more.
  if (input != INPUT_DISK && input == inputSource) return;
  inputSource = input;
  if (input == INPUT_DISK) {
    ClearNumberIfAny(0);
    SwitchToMenuDisplayList();
    return;
  }
  VideoStop();
  // The lock covers the test of hAudioStream and the mute calls that use it. Each path gives it
  // back before VideoStart; a new early return must do the same.
  UIAudioLock();
  if (hAudioStream == nullptr) {
    UIAudioUnlock();
    VideoStart(inputSource, menuSrcTypes[inputSource]);
    return;
  }
  AUDIOMuteParam mute{sizeof(AUDIOMuteParam), MuteState, 1};
  ErrCode result = AUDIO_mute(hAudioStream, &mute);
  if (result != 0) std::printf("ChangeInputSource: AUDIO_mute returnederror = %s\n", ErrorString(result));
  // The sound was already muted, so the input starts without the ramp. Calling rampVolume here
  // would work against a mute the user had set.
  if (mute.muteValue != 0) {
    UIAudioUnlock();
    VideoStart(inputSource, menuSrcTypes[inputSource]);
    return;
  }
  // Muted before the start, so that the change of input is not heard at full volume; rampVolume
  // follows only after VideoStart.
  mute.mute = MuteOn;
  result = AUDIO_mute(hAudioStream, &mute);
  if (result != 0) std::printf("ChangeInputSource: AUDIO_mute returnederror = %s\n", ErrorString(result));
  UIAudioUnlock();
  VideoStart(inputSource, menuSrcTypes[inputSource]);
  rampVolume();
}

void SelectInputParams(void) {
  static const char* const items[] = {"ASI   Input", "Disk  Input", "Go Back", "Exit"};
  switch (RunMenu(items, inputSource == INPUT_DISK ? 1 : 0)) {
    case 0: ChangeInputSource(0); break;
    case 1: ChangeInputSource(4); break;
    case 2: UIMenu(); break;
    default: break;
  }
}

void ChangeOutputSelect(std::uint32_t choice) {
  outputSelect = choice;
  PartialTransportToggle(static_cast<std::int8_t>(choice & 0xFF));
  // Holds the menu for one second after the toggle before control goes back to the caller.
  OS_Delay(OS_GetTicksPerSecond());
}

void SelectOutputParams(void) {
  static const char* const items[] = {"No Partial Transport", "Partial Transport Enabled", "Go Back", "Exit"};
  const std::uint32_t choice = RunMenu(items);
  if (choice <= 1) {
    ChangeOutputSelect(choice);
  } else if (choice == 2) {
    UIMenu();
  }
}

// Gives 1 only when the screen ended normally and the settings were saved, otherwise 0. The demo,
// the video and the display list are all taken down before the monitor screen runs, and the input
// is started again before saving.
std::int32_t UIUserInteractiveCycle(void) {
  DemoStop();
  VideoStop();
  DLUninstall(nullptr);
  // A stop during the screen ends the player: the input is not started
  // again and the settings, which the screen left as they were, not saved.
  if (VideoUserInteractiveCycle() == userCancelError) return 0;
  VideoStart(inputSource, menuSrcTypes[inputSource]);
  const ErrCode result = VideoSaveSettings(&aacParam, &ac3Param, &mpgParam, &pl2Params, &bassParam);
  if (result >= generalError) {
    std::printf("UIUserInteractiveCycle:Error in VideoSaveSettings %s\n", ErrorString(result));
    return 0;
  }
  return 1;
}

// Fills names with copies of the matching entries, at most max of them, and returns how many. The
// caller frees each copy. A directory that cannot be opened counts as empty. The order is that of
// readdir, not sorted.
std::int32_t ReadSettingsDir(char** names, std::int32_t max) {
  for (std::int32_t i = 0; i < max; ++i) names[i] = nullptr;
  DIR* dir = ::opendir(halyard::HostPath(kSettingsDirectory).c_str());
  if (dir == nullptr) return 0;
  std::int32_t count = 0;
  while (count < max) {
    dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    char lower[257];
    strntolower(lower, entry->d_name, sizeof lower);
    if (std::strstr(lower, ".xml") == nullptr) continue;
    names[count] = ::strdup(lower);
    // A failed copy does not advance the count, so the slot is used for the next file and the
    // first count entries are all non-null.
    if (names[count] != nullptr) ++count;
  }
  ::closedir(dir);
  return count;
}

std::int32_t SwitchToMenuSettingList(void) {
  constexpr std::int32_t kMax = 32;
  char* names[kMax];
  const std::int32_t count = ReadSettingsDir(names, kMax);
  // With nothing to list, the panel's display list is shown and no chooser is created. Nothing has
  // been allocated at this point.
  if (count == 0) {
    SwitchToUIDisplayList();
    return 0;
  }
  DemoInvisible();
  // The chooser's pixmap exists before the list is installed, so that the
  // installation shows it.
  Choose* choose = ChooseCreate(&dlMenu->dlList[0], names, count, 0);
  if (!dlMenu->dlBusy) DLInstall(dlMenu);
  ChooseRun(choose);
  ChooseDestroy(choose);
  // The names are freed only after ChooseDestroy, because the chooser was created over this array.
  for (std::int32_t i = 0; i < count; ++i) std::free(names[i]);
  // The same ending as in UIMenu: a visible demo gets the screen back, a hidden one leaves through
  // UIExit.
  if (demoHide == 0) {
    DLUninstall(nullptr);
    DemoVisible();
  } else {
    UIExit();
  }
  return 0;
}

void UISaveSettings(std::uint32_t choice) {
  switch (choice) {
    case 0: {
      const ErrCode result = VideoSaveSettings(&aacParam, &ac3Param, &mpgParam, &pl2Params, &bassParam);
      if (result >= generalError) std::printf("UISaveSettings:Error in VideoSaveSettings %s\n", ErrorString(result));
      break;
    }
    case 1: VideoSetDefaultSettings(); break;
    case 2: SwitchToMenuSettingList(); break;
    case 4: UIMenu(); break;
    default: break;  // "Save Settings to File" has no action of its own
  }
}

void SelectSaveParams(void) {
  static const char* const items[] = {"Save Settings",         "Delete Settings", "Read Settings from File",
                                      "Save Settings to File", "Go Back",         "Exit"};
  const std::uint32_t choice = RunMenu(items);
  if (choice != kMenuNoChoice) UISaveSettings(choice);
}

void SelectCCType(void) {
  static const char* const items[] = {"Native 608 CC", "Transcoded 608 CC", "Native 708 CC", "Go Back", "Exit"};
  const std::uint32_t choice = RunMenu(items);
  if (choice <= 2) {
    SetCCType(choice);
  } else if (choice == 3) {
    UIMenu();
  }
}

void SelectCCService(void) {
  static const char* const items[] = {"Field1 Data Services Channel 1 (608CC)",
                                      "Field1 Data Services Channel 2 (608CC)",
                                      "Field2 Data Services Channel 1 (608CC)",
                                      "Field2 Data Services Channel 2 (608CC)",
                                      "Captions in primary language (708CC)",
                                      "Captions in secondary language (708CC)",
                                      "Go Back",
                                      "Exit"};
  const std::uint32_t choice = RunMenu(items);
  // The index is passed on as the service number, 0 to 3 for the 608 channels and 4 and 5 for the
  // 708 languages. Reordering the items would therefore select other services.
  if (choice <= 5) {
    SetServiceType(choice);
  } else if (choice == 6) {
    UIMenu();
  }
}

void SelectCC(void) {
  const char* const items[] = {isCCactive() ? "Toggle OFF " : "Toggle ON ", "Choose Closed Caption Type",
                               "Choose Closed Caption Service", "Go Back", "Exit"};
  switch (RunMenu(items)) {
    case 0: ToggleClosedCaption(); break;
    case 1: SelectCCType(); break;
    case 2: SelectCCService(); break;
    case 3: UIMenu(); break;
    default: break;
  }
}

// Returns 0 when the tuner reports a lock and 1 otherwise. The channel is narrowed to a byte,
// which the 0 to 69 limit in SelectChannel allows for.
std::int32_t TuneATSC(std::int32_t channel) {
  std::uint8_t number = static_cast<std::uint8_t>(channel);
  SetTunerDTT7600ATSC(0, &number, 2, 1, 0, 0, 1);
  OS_Delay(8);
  ChannelChange(1, 0, 0, 0, 0);
  std::uint32_t status = 0;
  return IsLocked(&status) == 1 ? 0 : 1;
}

void SelectChannel(void) {
  PanelShow("Enter Channel Number");
  std::int32_t channel = SetParamUsingRemote();
  ClearNumberIfAny(0);
  // Has to come before the range test below, which would otherwise turn the missing number into 69
  // and tune while the player is stopping.
  if (RemoteStopping()) return;  // no number came: nothing to tune
  // A cancelled entry, which is negative, and a number above 69 both become 69; an entry of 85
  // tunes channel 69.
  if (channel < 0 || channel > 69) channel = 69;
  if (TuneATSC(channel) == 0) {
    ClearNumberIfAny(0);
    UIExit();
  } else {
    PanelShow("Tuner Failed");
  }
}

// Does nothing while the screen is up, since the pixmap is then in use. Clearing the pointer makes
// a second call harmless, and there can be one: from the callback and again at the next opening.
void FreeErrServPixmap(void) {
  if (bErrorServiceInited == 0 && esAttributes.pixmap != nullptr) {
    FreeQVPixMap(esAttributes.pixmap);
    esAttributes.pixmap = nullptr;
  }
}

// Called by the statistics screen with its state. The flag is stored first because
// FreeErrServPixmap reads it: state 0 releases the pixmap, any other state keeps it.
void MenuErrorServiceUserProc(int state) {
  bErrorServiceInited = static_cast<std::uint8_t>(state);
  FreeErrServPixmap();
}

// Prepares the colours and the record, creates a pixmap the size of the aux display and starts the
// screen on it. If starting fails, the pixmap is released here; after a successful start that is
// left to the callback.
void SelectErrorServices(void) {
  DetailedVideoTiming* auxTiming = nullptr;
  GetAuxTimingAndDisplayInfo(nullptr, &auxTiming, nullptr);
  const std::int32_t width = auxTiming != nullptr ? auxTiming->horizontalActivePixels : 720;
  const std::int32_t height = auxTiming != nullptr ? auxTiming->verticalActiveLines : 480;
  if (!bColorClutInited) {
    FillMenuRampClut(esColorClut, 248);
    static const std::uint32_t top[8] = {0x800F0FF0, 0x800000FF, 0x80C6FFC6, 0x60FFFFFF,
                                         0x00000000, 0x80AA0000, 0x80000000, 0x80FFFFFF};
    // The ramp is requested for 248 entries and these eight take places 248 to 255, filling the
    // table of 256.
    for (int i = 0; i < 8; ++i) esColorClut[248 + i] = top[i];
    bColorClutInited = 1;
  }
  // The screen is already up: a second pixmap would be lost.
  if (bErrorServiceInited) return;
  // Releases a pixmap left by an earlier screen before the pointer is cleared below; after that
  // nothing would refer to it.
  FreeErrServPixmap();
  static const char* const keyNames[ES_KEYS] = {"NOT_SUPPORTED", "MOUSE SELECT",  "CH+/-",         "NOT_SUPPORTED",
                                                "EXIT",          "MOUSE UP",      "MOUSE DOWN",    "NOT_SUPPORTED",
                                                "NOT_SUPPORTED", "REW",           "PLAY/PAUSE",    "INFO",
                                                "NOT_SUPPORTED", "HELP"};
  esAttributes.x = 10;
  esAttributes.y = 10;
  esAttributes.plane = 5;
  esAttributes.useAribPlane = 0;
  // Counts down from the top of the colour table: the first colour uses index 255, the second 254,
  // so the fixed entries come first.
  for (int i = 0; i < ES_COLOURS; ++i) esAttributes.colours[i] = 255 - static_cast<std::uint32_t>(i);
  for (int i = 0; i < ES_KEYS; ++i) {
    std::strncpy(esAttributes.keyNames[i], keyNames[i], ES_KEY_NAME_BYTES - 1);
    // strncpy writes no terminator when the name fills the space, so the last byte is set
    // explicitly.
    esAttributes.keyNames[i][ES_KEY_NAME_BYTES - 1] = '\0';
  }
  std::snprintf(esAttributes.pngDirectory, sizeof esAttributes.pngDirectory, "%s", "/udma/png/");
  esAttributes.userProc = MenuErrorServiceUserProc;
  esAttributes.pixmap = nullptr;
  ErrCode result = CreateQVPixMap(0, 0, width, height, INDEX8, esColorClut, 1, 249, kQVPixMapInDeviceMemory,
                                  &esAttributes.pixmap, "Menu PixMap", 0);
  if (result != 0 || esAttributes.pixmap == nullptr) {
    std::printf("\n UES_Init returned %s", ErrorString(result != 0 ? result : generalError));
    return;
  }
  // Must be asked before UtilErrorService_Init. Once that has started the sampler, it can no
  // longer be told who started it.
  if (!IsErrorServicesRunning()) bSamplerStarted = 1;
  result = UtilErrorService_Init(5, &esAttributes);
  if (result < generalError) {
    bErrorServiceInited = 1;
    UtilErrServHandler(0);
  } else {
    std::printf("\n UES_Init returned %s", ErrorString(result));
    FreeErrServPixmap();
  }
}

// Stops the sampler only if opening the screen started it. The flag is cleared first, so a second
// call returns at once.
void StopStartedErrorServices(void) {
  if (!bSamplerStarted) return;
  bSamplerStarted = 0;
  if (!IsErrorServicesRunning()) return;
  StopErrorServiceTask();
  // It ends within one sampling interval; its board objects go with it.
  for (int i = 0; i < 20 && IsErrorServicesRunning(); ++i) OS_Delay(OS_GetTicksPerSecond() / 10);
}

// Only gives the semaphore; the stopping is done by whoever waits on it.
void SelectStopRVP(void) { DemoGiveRVPStopSema4(); }
