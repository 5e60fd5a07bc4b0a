// The main menu: eleven items drawn once into a picture, walked with the
// navigator, each leading to a second-level menu; every "Go Back" comes
// back here, so the calls nest.
#include <cstdio>

#include "QVBlt.h"
#include "QVPixMapCreate.h"
#include "UtilText.h"
#include "menu_audio.h"
#include "menu_core_internal.h"
#include "menu_seams.h"
#include "menus.h"

std::uint8_t menuPanelInitialized = 0;
std::uint8_t uiMenuDisplay = 0;
std::uint8_t bUICCalled = 0;
std::uint8_t bFirstTime = 1;

namespace {

constexpr int kItems = 11;
const char* const kLabels[kItems] = {"Video Parameters", "Audio Settings",   "Input Settings", "Partial Transport",
                                     "Picture Settings", "Monitor Settings", "Save Settings",  "Error Services",
                                     "Closed Caption",   "Genlock",          "Stop decoder"};

}  // namespace

ErrCode InitMenuPixMaps(void) {
  DLE& entry = dlMainMenu->dlList[0];
  // The table is otherwise filled only when a chooser opens, which may not
  // have happened yet: a menu drawn through an empty table is invisible.
  FillChooseClut();
  ErrCode result = CreateQVPixMap(30, 50, 500, 520, INDEX8, chooseClut, 1, 249, kQVPixMapInDeviceMemory, &entry.pixmap,
                                  "Menu PixMap", 0);
  if (result != 0) {
    std::printf("Main Menu PixMap creation returned %s\n", ErrorString(result));
    entry.pixmap = nullptr;
    return result;
  }
  entry.hFactor = 1;
  entry.vFactor = 1;
  entry.depth = 5;
  entry.globalAlpha = 128;
  QVPixMap* pixmap = entry.pixmap;
  for (int i = 0; i < kItems; ++i) {
    // In display coordinates while the pixmap sits at (30, 50).
    QV_RECT band{30, 50 + 48 * i, 500, 40};
    if (QVBLTFill(253, 240, 1, pixmap, &band, 3)) WaitForQVBLTDone();
  }
  pixmap->x = 0;
  pixmap->y = 0;
  for (int i = 0; i < kItems; ++i) utilFontPrint(fontTimesBold14, 100, 30 + 48 * i, pixmap, kLabels[i], 254, nullptr);
  pixmap->x = 30;
  pixmap->y = 50;
  menuPanelInitialized = 1;
  return static_cast<ErrCode>(0);
}

void FreeMenuPixMaps(void) {
  if (dlMainMenu != nullptr && dlMainMenu->dlList[0].pixmap != nullptr) {
    FreeQVPixMap(dlMainMenu->dlList[0].pixmap);
    dlMainMenu->dlList[0].pixmap = nullptr;
    dlMainMenu->dlList[0].installedPixmap = nullptr;
  }
  menuPanelInitialized = 0;
  uiMenuDisplay = 0;
}

void SetParams(std::int32_t item) {
  if (item != 11) HideClosedCaption(1);
  switch (item) {
    case 1: SelectVideoParams(); break;
    case 2: SelectAudioParams(); break;
    case 3: SelectInputParams(); break;
    case 4: SelectOutputParams(); break;
    case 5: SelectPictureParams(); break;
    case 6:
      bUICCalled = 1;
      UIUserInteractiveCycle();
      break;
    case 7: SelectSaveParams(); break;
    case 8: SelectErrorServices(); break;
    case 9: SelectCC(); break;
    case 10: SelectGL(); break;
    case 11: SelectStopRVP(); break;
    default: std::printf("Unknown parameter\n"); break;
  }
  if (item != 6 && item != 11) ShowClosedCaption();
}

void UIMenu(void) {
  uiMenuDisplay = 1;
  DemoInvisible();
  if (!menuPanelInitialized) {
    const ErrCode result = InitMenuPixMaps();
    if (result != 0) {
      std::printf("InitMenuPixMaps returned %s\n", ErrorString(result));
      uiMenuDisplay = 0;
      return;
    }
  }
  InsertMenuPixMaps();
  const std::int32_t item = ChooseParams(&bFirstTime);
  if (dlMainMenu->dlBusy) DLUninstall(nullptr);
  if (item != 0) SetParams(item);
  if (bUICCalled) {
    bUICCalled = 0;
  } else if (demoHide == 0) {
    DLUninstall(nullptr);
    DemoVisible();
  } else {
    UIExit();
  }
  uiMenuDisplay = 0;
}
