// The menu core: the player's user-interface state, its five display lists
// (panel, stream chooser, message box, main menu, parameter chooser), the
// three panel lines, the typed number, the stream listing and the stream
// chooser, and the start-up and teardown of the menus. The key actions are
// in menu_actions.cpp.
#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "QVBlt.h"
#include "QVPixMapCreate.h"
#include "UtilText.h"
#include "halyard/hostroot.h"
#include "menu_audio.h"
#include "menu_core_internal.h"
#include "menu_seams.h"
#include "menus.h"
#include "os_task.h"
#include "pes_library.h"

namespace {

constexpr const char* kModule = "menu";

bool bUIInitialized = false;
bool bPanelInitialized = false;
const std::int32_t panelX = 32, panelY = 32, panelW = 1136, panelH = 144;
std::uint32_t clut[256];
std::uint32_t* inputEnable = nullptr;
std::uint32_t* srcTypeEnable = nullptr;
std::int32_t number = 0;
std::int32_t numberPending = 0;
std::int32_t skipNumFiles = 0;
Message* message = nullptr;
// The message box shows this copy, so a caller's buffer may go away.
char messageText[256];

constexpr std::uint32_t kPanelBackground = 253;
constexpr std::uint32_t kPanelText = 254;

void FillPanelClut() {
  FillMenuRampClut(clut, 249);
  clut[249] = 0x00000000;
  clut[250] = 0x800000FF;
  clut[251] = 0x8000FF00;
  clut[252] = 0x80FF0000;
  clut[253] = 0x60000000;
  clut[254] = 0x50FFFF00;
  clut[255] = 0x30FF0000;
}

QVPixMap* PanelPixMap() { return dl != nullptr ? dl->dlList[kPanelEntry].pixmap : nullptr; }

void PrintLine(const char* text, std::int32_t baseline, bool clear) {
  QVPixMap* pixmap = PanelPixMap();
  if (pixmap == nullptr || text == nullptr) return;
  pixmap->x = 0;
  pixmap->y = 0;
  if (clear && QVBLTFill(kPanelBackground, 240, 2, pixmap, QVPixMapRect(pixmap), 3)) WaitForQVBLTDone();
  utilFontPrint(fontCourierBold18, 32, baseline, pixmap, text, kPanelText, nullptr);
  std::int32_t x = 0, y = 0;
  UIGetPanelXY(&x, &y);
  pixmap->x = x;
  pixmap->y = y;
}

bool Matches(const char* name) {
  char lower[256];
  if (strntolower(lower, name, sizeof lower) == nullptr) return false;
  return std::strstr(lower, ".trp") != nullptr || std::strstr(lower, ".ts") != nullptr;
}

void FreeList(char** list) {
  for (int i = 0; list[i] != nullptr; ++i) {
    std::free(list[i]);
    list[i] = nullptr;
  }
}

}  // namespace

void FillMenuRampClut(std::uint32_t* table, std::uint32_t rampEnd) {
  for (std::uint32_t i = 0; i < rampEnd; ++i) {
    const std::uint32_t shift = i < 64 ? 2 : i < 128 ? 9 : 16;
    table[i] = 0x60000000u | (i << shift);
  }
}

DL* dl = nullptr;
DL* dlMenu = nullptr;
DL* dlMessage = nullptr;
DL* dlMainMenu = nullptr;
DL* dlParams = nullptr;
std::int32_t inputSource = 0;
std::uint32_t menuSrcTypes[kInputWords];
std::uint8_t CurrentVideoState = 1;
std::uint8_t demoHide = 0;
std::uint8_t uiLockDisplay = 0;
char streamFile[256];
std::int32_t ARACnt = 1;

std::uint32_t* UIInputTable() { return inputEnable; }

void UIInit(const AACParam* aac, const DOLBYAC3Param* ac3, const MPEGParam* mpg, const PROLOGICParams* pl2,
            const BASSParams* bass, std::uint32_t* inputTable, std::uint32_t* srcTypeTable) {
  if (bUIInitialized) return;
  playClipTask = 1;
  CurrentVideoState = 1;
  newAudioInfo.sampleWidth = 0;
  FillPanelClut();
  inputEnable = inputTable;
  inputSource = static_cast<std::int32_t>(inputEnable[0]);
  srcTypeEnable = srcTypeTable;
  for (int i = 0; i < kInputWords; ++i) menuSrcTypes[i] = srcTypeEnable != nullptr ? srcTypeEnable[i] : 0;
  streamFile[0] = '\0';
  UISetAudioRecords(aac, ac3, mpg, pl2, bass);
  inputEnable[INPUT_DIGITAL_TUNER] = 0;
  // The lock exists before the remote task can run an audio action.
  if (openaudsem == 0) {
    openaudsem = OS_CreateBinarySemaphore("openaudevent", 1, 1);
    if (openaudsem == 0) AssertPrint(kModule, __LINE__, "UIInit: Creation of openaudsem failed\n");
  }
  RemoteInit();

  dl = DLCreate(1);
  DLE& panel = dl->dlList[kPanelEntry];
  if (!bPanelInitialized) {
    ErrCode result = CreateQVPixMap(panelX, panelY, panelW, panelH, INDEX8, clut, 1, 0, kQVPixMapInDeviceMemory,
                                    &panel.pixmap, "RVP Panel", 0);
    if (result == 0 && panel.pixmap != nullptr) {
      panel.depth = 4;
      bPanelInitialized = true;
    } else {
      std::printf("UIInit: CreateQVPixMap returned %s\n", ErrorString(result));
    }
  }
  panel.width = panelW;
  panel.height = panelH;
  panel.globalAlpha = 128;
  panel.hFactor = 1;
  panel.vFactor = 1;
  dlMenu = DLCreate(1);
  dlMessage = DLCreate(1);
  dlMainMenu = DLCreate(1);
  dlParams = DLCreate(1);
  bUIInitialized = true;

  if (inputSource == INPUT_DISK) {
    char* list[kStreamsPage + 1] = {};
    ReadStreamsDir(list);
    if (list[0] != nullptr) {
      std::snprintf(streamFile, sizeof streamFile, "%s", list[0]);
      StreamTransportFromDisk(streamFile, 1);
    } else {
      inputSource = UIInputNext();
      if (inputSource == INPUT_DISK) inputSource = INPUT_SPI;
    }
    FreeList(list);
  }
}

int UITerminate(void) {
  if (!bUIInitialized) return 0;
  CurrentVideoState = 0;
  playClipTask = 0;
  DLUninstall(nullptr);
  if (message != nullptr) {
    MessageDestroy(message);
    message = nullptr;
  }
  if (dl->dlList[kPanelEntry].pixmap == nullptr) AssertPrint(kModule, __LINE__, "dl->dlList[IDX_PANEL].pixmap = NULL");
  if (bPanelInitialized) {
    FreeQVPixMap(dl->dlList[kPanelEntry].pixmap);
    dl->dlList[kPanelEntry].pixmap = nullptr;
    bPanelInitialized = false;
  }
  if (menuPanelInitialized) {
    if (uiMenuDisplay && dlMainMenu->dlBusy) DLUninstall(nullptr);
    FreeMenuPixMaps();
  }
  bFirstTime = 1;
  DL** lists[] = {&dlMainMenu, &dlMessage, &dlMenu, &dl, &dlParams};
  for (DL** list : lists) {
    if ((*list)->dlBusy) DLUninstall(*list);
    DLDestroy(*list);
    *list = nullptr;
  }
  portInitialized = 0;
  UICRemoteTerminate();
  const int result = RemoteTerminate();
  bUIInitialized = false;
  return result;
}

QVPixMap* UIPanelPixMap(void) { return PanelPixMap(); }

void UIPanelClearAndPrintString1stLine(const char* text) { PrintLine(text, 32, true); }
void UIPrintString2ndLine(const char* text) { PrintLine(text, 80, false); }
void UIPrintString3rdLine(const char* text) { PrintLine(text, 128, false); }

void UIGetPanelXY(std::int32_t* x, std::int32_t* y) {
  if (x == nullptr || y == nullptr) return;
  DetailedVideoTiming* timing = nullptr;
  QVVideoDisplay* display = nullptr;
  GetAuxTimingAndDisplayInfo(nullptr, &timing, &display);
  const std::int32_t width = timing != nullptr ? timing->horizontalActivePixels : 0;
  const float aspect = display != nullptr ? display->aspectRatio : 0.0f;
  if (width >= 1920) {
    *x = panelX + (aspect >= 1.7f ? 300 : 50);
    *y = panelY + 50;
  } else if (width >= 1280) {
    *x = panelX + 100;
    *y = panelY + 20;
  } else if (width >= 720) {
    *x = panelX + 20;
    *y = panelY - 20;
  }
}

void PanelShow(const char* text) {
  UIPanelClearAndPrintString1stLine(text);
  SwitchToUIDisplayList();
}

void SwitchToUIDisplayList(void) {
  DemoInvisible();
  if (dl != nullptr && !dl->dlBusy) DLInstall(dl);
}

void SwitchToMessageDisplayList(std::int32_t kind, const char* text) {
  DemoInvisible();
  const std::uint32_t enabled = kind != 0 ? g_vrn_settings.showErrorInformation : g_vrn_settings.showInputInformation;
  if (enabled == 0 || dlMessage == nullptr) return;
  std::snprintf(messageText, sizeof messageText, "%s", text != nullptr ? text : "");
  if (message == nullptr) {
    message = MessageCreate(&dlMessage->dlList[0], messageText);
  } else {
    MessageChange(message, messageText);
  }
  if (!dlMessage->dlBusy) DLInstall(dlMessage);
}

char* strntolower(char* destination, const char* source, std::size_t size) {
  if (destination == nullptr || source == nullptr || size == 0) return nullptr;
  std::size_t i = 0;
  for (; i + 1 < size && source[i] != '\0'; ++i) {
    const unsigned char c = static_cast<unsigned char>(source[i]);
    destination[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  destination[i] = '\0';
  return destination;
}

void ReadStreamsDir(char* list[kStreamsPage + 1]) {
  for (int i = 0; i <= kStreamsPage; ++i) list[i] = nullptr;
  const std::string directory = halyard::HostPath(kStreamsDirectory);
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return;
  std::int32_t total = 0;
  while (dirent* entry = ::readdir(dir)) {
    if (Matches(entry->d_name)) ++total;
  }
  ::rewinddir(dir);
  // Skip the pages already shown; a directory that shrank starts again.
  std::int32_t skipped = 0;
  while (skipped < skipNumFiles) {
    dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      skipNumFiles = 0;
      ::rewinddir(dir);
      break;
    }
    if (Matches(entry->d_name)) ++skipped;
  }
  int taken = 0;
  while (taken < kStreamsPage) {
    dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    if (!Matches(entry->d_name)) continue;
    const std::size_t length = std::strlen(entry->d_name) + 15;
    char* path = static_cast<char*>(std::malloc(length));
    if (path == nullptr) break;
    std::snprintf(path, length, "%s%s", kStreamsDirectory, entry->d_name);
    list[taken++] = path;
  }
  ::closedir(dir);
  skipNumFiles += taken;
  if (skipNumFiles >= total) skipNumFiles = 0;
}

void SwitchToMenuDisplayList(void) {
  char* list[kStreamsPage + 1] = {};
  ReadStreamsDir(list);
  if (list[0] == nullptr) {
    UIPanelClearAndPrintString1stLine("No streams in the /udma/streams directory");
    SwitchToUIDisplayList();
    return;
  }
  std::int32_t count = 0;
  while (list[count] != nullptr) ++count;
  DemoInvisible();
  Choose* choose = ChooseCreate(&dlMenu->dlList[0], list, count, 0);
  if (!dlMenu->dlBusy) DLInstall(dlMenu);
  const std::uint32_t chosen = ChooseRun(choose);
  ChooseDestroy(choose);
  if (chosen != kMenuNoChoice) {
    bool muted = false;
    UIAudioLock();
    if (hAudioStream != nullptr) {
      AUDIOMuteParam mute{sizeof(AUDIOMuteParam), MuteState, 1};
      ErrCode result = AUDIO_mute(hAudioStream, &mute);
      if (result != 0) std::printf("SwitchToMenuDisplay: AUDIO_mute returnederror = %s\n", ErrorString(result));
      if (result == 0 && mute.muteValue == 0) {
        mute.mute = MuteOn;
        result = AUDIO_mute(hAudioStream, &mute);
        if (result != 0) {
          std::printf("SwitchToMenuDisplay: AUDIO_mute returnederror = %s\n", ErrorString(result));
        } else {
          muted = true;
        }
      }
    }
    UIAudioUnlock();
    CancelDiskStream();
    VideoStop();
    inputSource = INPUT_DISK;
    std::snprintf(streamFile, sizeof streamFile, "%s", list[chosen]);
    VideoStart(INPUT_DISK, menuSrcTypes[INPUT_DISK]);
    StreamTransportFromDisk(streamFile, 1);
    if (muted) {
      OS_Delay(3 * OS_GetTicksPerSecond());
      rampVolume();
    }
  }
  FreeList(list);
  if (demoHide) {
    UIExit();
  } else {
    DLUninstall(nullptr);
    DemoVisible();
  }
}

void UINumberButton(std::int32_t digit) {
  numberPending = 1;
  if (number * 10 <= 999999) number = number * 10 + digit;
  char text[16];
  std::snprintf(text, sizeof text, "%4d", number);
  UIPanelClearAndPrintString1stLine(text);
  SwitchToUIDisplayList();
}

std::int32_t ClearNumberIfAny(std::int32_t n) {
  const std::int32_t value = number;
  if (n != 0) {
    number = n;
    numberPending = 1;
  }
  if (!numberPending) return -1;
  number = 0;
  numberPending = 0;
  return value;
}

void UIEnter(std::int32_t n) {
  VideoFlip();
  if (n != 0) number = n;
  if (numberPending) {
    number = 0;
    numberPending = 0;
    DLUninstall(nullptr);
  }
}

std::int32_t UIInputNext(void) {
  int enabled = 0;
  for (int i = 1; i <= 12; ++i) enabled += inputEnable[i] != 0 ? 1 : 0;
  if (enabled < 2) return inputSource;
  std::int32_t input = inputSource;
  for (int step = 0; step < 12; ++step) {
    input = input >= 12 ? 1 : input + 1;
    if (input >= 1 && inputEnable[input] != 0) return input;
  }
  return inputSource;
}

std::int32_t UIIsDssStream(void) { return 0; }
