// The list chooser, the main-menu navigator and the number entry: every
// menu of the player is a list drawn by ChooseCreate and walked with the
// remote's pointer; the main menu moves a frame over its picture; numbers
// come from the digit keys. All of it runs on the remote-control task and
// blocks it while waiting for keys.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "QVBlt.h"
#include "QVDisplayList.h"
#include "QVPixMapCreate.h"
#include "UtilText.h"
#include "ir_library.h"
#include "menu_audio.h"
#include "menu_core_internal.h"
#include "menu_seams.h"
#include "menus.h"
#include "os_task.h"

namespace {

constexpr const char* kModule = "choose";
#define CHOOSE_ASSERT(cond, text) \
  do {                            \
    if (!(cond)) AssertPrint(kModule, __LINE__, text); \
  } while (0)

std::int32_t chooseTextHeight = 28;
const std::int32_t chooseTextDescent = 8;
const std::int32_t chooseTextXMargin = 8;
std::int32_t chooseX = 240;
const std::int32_t chooseY = 96;
const std::uint32_t chooseGlobalAlpha = 0;
const std::uint32_t chooseColorBackground = 0x30000000;
const std::uint32_t chooseColorForeground = 0x8000FFFF;
const std::uint32_t chooseColorHighlight = 0x80FFFF00;
std::int32_t lastChoice = 0;

// Row texts, row i holds item i (bounded copies of the caller's items).
constexpr int kRowBytes = 256;
char stream[kChooseMaxItems][kRowBytes];

// The last handled pointer move (y starts out of reach).
struct PointerMemory {
  std::uint32_t x = 0;
  std::uint32_t y = 0x7FFFFFFF;
} save;
// The highlighted main-menu item, 1 to 11.
std::int32_t eventState = 1;

constexpr std::uint32_t kHighlight = 253;
constexpr std::uint32_t kForeground = 254;
constexpr std::uint32_t kBackground = 255;

// Reads one event and reports it to the key click. A wait without limit
// (-1) ends with MENU_KEY_NONE, reported to no one, when the player stops.
std::int32_t NextEvent(std::int32_t wait, std::uint32_t event[3]) {
  const std::int32_t code = wait < 0 ? RemoteWaitKey(event) : kbdGetEvent(wait, event);
  if (wait < 0 && code == MENU_KEY_NONE) return code;
  // A failing receiver is not polled in a tight loop.
  if (code == generalError) OS_Delay(1);
  UIInternelSound(code);
  return code;
}

// After a move: an eighth of a second, then the events that piled up
// meanwhile are dropped, so one move of the pointer moves one row.
void SettleAfterMove() {
  OS_Delay(OS_GetTicksPerSecond() / 8);
  std::uint32_t event[3];
  while (NextEvent(1, event) != static_cast<std::int32_t>(KBD_NO_KEY)) {
  }
}

void FillAndWait(std::uint32_t colour, QVPixMap* pixmap, QV_RECT* rect) {
  if (QVBLTFill(colour, 240, 1, pixmap, rect, 3)) WaitForQVBLTDone();
}

void DrawRow(Choose* choose, std::int32_t row, std::uint32_t colour) {
  QVPixMap* pixmap = choose->chooseDLE->pixmap;
  const std::int32_t x = pixmap->x, y = pixmap->y;
  pixmap->x = 0;
  pixmap->y = 0;
  utilFontPrint(choose->chooseFont, chooseTextXMargin, (row + 2) * chooseTextHeight - chooseTextDescent, pixmap,
                stream[row], colour, nullptr);
  pixmap->x = x;
  pixmap->y = y;
}

void CheckChoose(Choose* choose, const char* const messages[6]) {
  CHOOSE_ASSERT(choose != nullptr, messages[0]);
  CHOOSE_ASSERT(choose->chooseDLE != nullptr, messages[1]);
  CHOOSE_ASSERT(choose->chooseList != nullptr, messages[2]);
  CHOOSE_ASSERT(choose->chooseListSize > 0, messages[3]);
  CHOOSE_ASSERT(choose->chooseListSize <= kChooseMaxItems, messages[4]);
  CHOOSE_ASSERT(choose->chooseFont != nullptr, messages[5]);
}

}  // namespace

std::uint32_t chooseClut[256];

void FillChooseClut() {
  FillMenuRampClut(chooseClut, 253);
  chooseClut[kHighlight] = chooseColorHighlight;
  chooseClut[kForeground] = chooseColorForeground;
  chooseClut[kBackground] = chooseColorBackground;
}

Choose* ChooseCreate(DLE* dle, const char* const* list, std::int32_t listSize, std::int32_t current) {
  CHOOSE_ASSERT(dle != nullptr, "ChooseCreate,dle = (DLE *)0");
  CHOOSE_ASSERT(list != nullptr, "ChooseCreate,list = (char **)0");
  CHOOSE_ASSERT(listSize > 0, "ChooseCreate, listSize <=0");
  CHOOSE_ASSERT(current >= 0 && current < listSize, "ChooseCreate, current > listSize");
  CHOOSE_ASSERT(listSize <= kChooseMaxItems, "ChooseCreate, listSize >40");
  for (std::int32_t i = 0; i < listSize; ++i) CHOOSE_ASSERT(list[i] != nullptr, "ChooseCreate ,list[size] == NULL");

  auto* choose = static_cast<Choose*>(std::calloc(1, sizeof(Choose)));
  CHOOSE_ASSERT(choose != nullptr, "ChooseCreate, choose = (Choose *)0");
  choose->chooseDLE = dle;
  choose->chooseList = list;
  choose->chooseListSize = listSize;
  choose->chooseCurrent = current;
  choose->chooseFont = fontCourierBold18;
  chooseTextHeight = 28;
  lastChoice = current;
  FillChooseClut();

  // Layout by the output.
  std::uint32_t auxMode = 0;
  DetailedVideoTiming* timing = nullptr;
  QVVideoDisplay* display = nullptr;
  GetAuxTimingAndDisplayInfo(&auxMode, &timing, &display);
  const std::int32_t width = timing != nullptr ? timing->horizontalActivePixels : 0;
  const float aspect = display != nullptr ? display->aspectRatio : 0.0f;
  std::int32_t w, h;
  if (width >= 1920) {
    w = 736;
    h = 696;
    chooseX = aspect >= 1.7f ? 300 : 240;
    if (auxMode == 3) chooseX += 50;
  } else if (width >= 1280) {
    w = 736;
    h = 500;
    chooseTextHeight = 20;
    choose->chooseFont = fontCourierBold14;
    chooseX = aspect >= 1.7f ? 150 : 100;
  } else {
    w = 336;
    h = 364;
    if (listSize < 16) {
      chooseTextHeight = 20;
      choose->chooseFont = fontCourierBold14;
    } else {
      chooseTextHeight = 16;
      choose->chooseFont = fontCourierBold10;
    }
    chooseX = 40;
  }

  QVPixMap* pixmap = nullptr;
  ErrCode result = CreateQVPixMap(0, 0, w, h, INDEX8, chooseClut, 1, 0, kQVPixMapInDeviceMemory, &pixmap,
                                  "RVP Choose", 0);
  CHOOSE_ASSERT(result == 0 && pixmap != nullptr, "ChooseCreate, CreateQVPixMap failed");
  dle->pixmap = pixmap;
  FillAndWait(kBackground, pixmap, QVPixMapRect(pixmap));
  pixmap->x = 0;
  pixmap->y = 0;

  for (std::int32_t i = 0; i < listSize; ++i) {
    CHOOSE_ASSERT(list[i] != nullptr, i == 0 ? "ChooseCreate, choose->chooseList[0] = NULL" : "ChooseCreate");
    std::snprintf(stream[i], kRowBytes, "%s", list[i]);
    utilFontPrint(choose->chooseFont, chooseTextXMargin, (i + 2) * chooseTextHeight - chooseTextDescent, pixmap,
                  stream[i], i == current ? kHighlight : kForeground, nullptr);
  }

  dle->globalAlpha = chooseGlobalAlpha;
  dle->hFactor = 1;
  dle->vFactor = 1;
  dle->depth = 1;
  pixmap->x = chooseX;
  pixmap->y = chooseY;
  dle->installedPixmap = pixmap;
  return choose;
}

std::uint32_t ChooseRun(Choose* choose) {
  static const char* const messages[6] = {"ChooseRun,choose = (Choose *)0", "ChooseRun,choose->chooseDLE = (DLE *)0",
                                          "ChooseRun,choose->chooseList =(char**)0",
                                          "ChooseRun, choose->chooseListSize <=0",
                                          "ChooseRun, choose->chooseListSize >40",
                                          "ChooseRun,choose->chooseFont = (utilFont *)0"};
  CheckChoose(choose, messages);
  CHOOSE_ASSERT(choose->chooseCurrent < choose->chooseListSize,
                "ChooseRun, choose->chooseCurrent >= choose->chooseListSize");
  for (;;) {
    std::uint32_t event[3] = {0, 0, 0};
    const std::int32_t code = NextEvent(-1, event);
    switch (code) {
      case MENU_KEY_NONE:  // the player stops
      case MENU_KEY_EXIT:
        return kMenuNoChoice;
      case MENU_KEY_MENU:
      case MENU_KEY_POINTER_MENU:
        choose->chooseCurrent = lastChoice;
        return kMenuNoChoice;
      case MENU_KEY_OK:
      case MENU_KEY_POINTER_CLICK:
        lastChoice = choose->chooseCurrent;
        return static_cast<std::uint32_t>(choose->chooseCurrent);
      case MENU_KEY_POINTER_MOVED: {
        UIInternelSound(code);
        const std::uint32_t y = event[1];
        if (y < save.y || y == 0) {
          if (choose->chooseCurrent + 1 < choose->chooseListSize) {
            DrawRow(choose, choose->chooseCurrent, kForeground);
            ++choose->chooseCurrent;
            DrawRow(choose, choose->chooseCurrent, kHighlight);
          }
        } else if (choose->chooseCurrent > 0) {
          DrawRow(choose, choose->chooseCurrent, kForeground);
          --choose->chooseCurrent;
          DrawRow(choose, choose->chooseCurrent, kHighlight);
        }
        DLEInsertReplace(choose->chooseDLE);
        save.y = y;
        SettleAfterMove();
        break;
      }
      default:
        break;
    }
  }
}

int ChooseDestroy(Choose* choose) {
  static const char* const messages[6] = {
      "ChooseDestroy,choose = (Choose *)0", "ChooseDestroy, choose->chooseDLE = (DLE *)0",
      "ChooseDestroy,choose->chooseList = (char **)0", "ChooseDestroy, choose->chooseListSize <= 0",
      "ChooseDestroy,chooseListSize >40", "ChooseDestroy, choose->chooseFont = (utilFont *)0"};
  CheckChoose(choose, messages);
  CHOOSE_ASSERT(choose->chooseCurrent < choose->chooseListSize,
                "ChooseDestroy, choose->chooseCurret >=choose->chooseListSize");
  DLE* dle = choose->chooseDLE;
  if (dle->pixmap != nullptr) {
    if (dle->inserted) {
      QVGDL_deletePixMapExtended(dle->pixmap, 0, 0);
      dle->inserted = 0;
    }
    FreeQVPixMap(dle->pixmap);
    dle->pixmap = nullptr;
    dle->installedPixmap = nullptr;
  }
  std::free(choose);
  return 0;
}

// --- Main-menu navigator --------------------------------------------------------

namespace {

QVPixMap* MainMenuPixMap() { return dlMainMenu != nullptr ? dlMainMenu->dlList[0].pixmap : nullptr; }

}  // namespace

void SetCornerRectangles(std::int32_t item, QV_RECT* left, QV_RECT* top, QV_RECT* right, QV_RECT* bottom) {
  QVPixMap* pixmap = MainMenuPixMap();
  CHOOSE_ASSERT(pixmap != nullptr, "SetCornerRectangles, no main menu pixmap");
  const std::int32_t x = pixmap->x, w = pixmap->w;
  const std::int32_t bandTop = pixmap->y + (item - 1) * 48;
  *left = QV_RECT{x, bandTop, 4, 40};
  *top = QV_RECT{x, bandTop, w, 4};
  *right = QV_RECT{x + w - 4, bandTop, 4, 40};
  *bottom = QV_RECT{x, bandTop + 36, w - 4, 4};
}

void FillCornerRectangles(std::int32_t item, std::uint32_t colour) {
  QV_RECT bars[4];
  SetCornerRectangles(item, &bars[0], &bars[1], &bars[2], &bars[3]);
  QVPixMap* pixmap = MainMenuPixMap();
  for (QV_RECT& bar : bars) FillAndWait(colour, pixmap, &bar);
}

std::int32_t ChooseParams(std::uint8_t* firstTime) {
  if (firstTime != nullptr && *firstTime == 1) {
    FillCornerRectangles(1, kForeground);
    *firstTime = 0;
    save.y = 0x7FFFFFFF;
  }
  for (;;) {
    std::uint32_t event[3] = {0, 0, 0};
    std::int32_t code = NextEvent(-1, event);
    switch (code) {
      case MENU_KEY_NONE:  // the player stops
      case MENU_KEY_EXIT:
      case MENU_KEY_MENU:
        return 0;
      case MENU_KEY_OK:
      case MENU_KEY_POINTER_CLICK:
        return eventState;
      case MENU_KEY_POINTER_MOVED: {
        std::uint32_t y = event[1];
        const std::uint32_t difference = y > save.y ? y - save.y : save.y - y;
        if (difference != 4) {
          // A jump: remember it and let the next event decide the direction.
          save.y = y;
          code = NextEvent(-1, event);
          if (code == MENU_KEY_OK || code == MENU_KEY_POINTER_CLICK) return eventState;
          if (code == MENU_KEY_EXIT || code == MENU_KEY_MENU || code == MENU_KEY_NONE) return 0;
          y = event[1];
        }
        if (y == save.y) break;
        if (eventState >= 1 && eventState <= 11) FillCornerRectangles(eventState, kHighlight);
        if (y < save.y || y == 0) {
          eventState = eventState >= 11 ? 1 : eventState + 1;
        } else {
          eventState = eventState <= 1 ? 11 : eventState - 1;
        }
        if (eventState < 1 || eventState > 11) eventState = 0;
        if (eventState != 0) FillCornerRectangles(eventState, kForeground);
        InsertMenuPixMaps();
        save.x = event[0];
        save.y = y;
        SettleAfterMove();
        break;
      }
      default:
        break;
    }
  }
}

// --- Number entry and the parameter chooser ----------------------------------

std::int32_t SetParamUsingRemote(void) {
  constexpr int kMaxDigits = 6;
  char digits[kMaxDigits + 1] = {};
  int count = 0;
  ClearNumberIfAny(0);
  for (;;) {
    const std::int32_t code = MenuWaitKey(true);
    if (code >= MENU_KEY_DIGIT0 && code <= MENU_KEY_DIGIT9) {
      // Digits beyond the sixth are shown but not kept.
      if (count < kMaxDigits) digits[count++] = static_cast<char>(code);
      UINumberButton(code - MENU_KEY_DIGIT0);
      continue;
    }
    if (code == MENU_KEY_OK) return count == 0 ? 0 : static_cast<std::int32_t>(std::strtol(digits, nullptr, 10));
    return -1;
  }
}

ErrCode CreateAndChooseMenuParams(const char* const* list, std::int32_t listSize, std::uint32_t* index) {
  ClearNumberIfAny(0);
  DemoInvisible();
  Choose* choose = ChooseCreate(&dlParams->dlList[0], list, listSize, static_cast<std::int32_t>(*index));
  if (dlParams->dlBusy) {
    ChooseDestroy(choose);
    return illegalOperationError;
  }
  DLInstall(dlParams);
  *index = ChooseRun(choose);
  ChooseDestroy(choose);
  return static_cast<ErrCode>(0);
}

std::uint32_t RunMenu(const char* const* items, std::int32_t count, std::uint32_t highlight) {
  std::uint32_t index = highlight;
  if (CreateAndChooseMenuParams(items, count, &index) != 0) return kMenuNoChoice;
  return index;
}

std::int32_t MenuWaitKey(bool skipPointer, std::uint32_t event[3]) {
  std::uint32_t local[3];
  std::uint32_t* record = event != nullptr ? event : local;
  for (;;) {
    const std::int32_t code = RemoteWaitKey(record);
    if (code == MENU_KEY_NONE) return code;  // the player stops
    if (code == generalError) {
      OS_Delay(1);
      continue;
    }
    if (skipPointer && (code & KBD_POINTER_BIT) != 0) continue;
    return code;
  }
}
