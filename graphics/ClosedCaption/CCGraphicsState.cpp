// The caption graphics library's shared state: plane, window list, queue and
// locks, the predefined window and pen styles and the override record.
#include <cstdio>
#include <cstdlib>

#include "CCGraphics.h"

extern "C" {

// Set as the last step of the set-up and cleared in the shutdown; entry points use it to refuse or
// skip work.
bool CCGraphicsInitialized = false;
// Chooses between one composer-owned pixmap and two pixmaps shown in turn.
bool bAribInitialize = false;
uint32_t gDisplayUnit = 0;
uint32_t CCLevel = 0;
// Held while the window list is walked or changed. It must not be held while waiting for the
// display task, which takes it for every composition.
OS_SEMAPHORE_ID masterSema4 = 0;
OS_SEMAPHORE_ID fadeSema4 = 0;
OS_MESSAGEQUEUE_ID displayQ = 0;
OS_TASK_ID graphicsTaskID = 0;
// Non-zero only while StopDisplayTask is waiting for the task to end.
OS_SEMAPHORE_ID CCGraphicsKillSemaphore = 0;
QVPixMap* ccDstPixMap1 = nullptr;
QVPixMap* ccDstPixMap2 = nullptr;
uint32_t hPixels = 0, vLines = 0;
uint32_t DscaleX = 2, DscaleY = 1;
uint32_t ccGraphicsWidth = 0, ccGraphicsHeight = 0;
bool bCPUPixMap = false;
CCWindow* masterLinkedList = nullptr;
CCWindow* activeWindow = nullptr;
// Indexed directly by style number, 1 to 8; slot 0 stays null in both tables.
CCWindowAttributes* WINDOW_STYLE[9] = {};
CCPenAttributes* PEN_STYLE[9] = {};
CCAttributeSettings* overrideSettings = nullptr;
uint32_t currCCType = 0;
uint32_t DebugCC = 0;
uint32_t DoScroll = 0;
bool IsUpdateDisplay = false;

void CCChoosePlane(uint32_t displayWidth, uint32_t displayHeight, uint32_t* scaleX, uint32_t* scaleY,
                   const char** nameFormat) {
  (void)displayHeight;
  // Width alone decides. A width of 1440 falls in the middle band, so the plane is 720 wide and
  // keeps the full number of lines.
  if (displayWidth >= 1920) {
    *scaleX = 2, *scaleY = 2, *nameFormat = "CC_1080iDstPixMap(%d)";
  } else if (displayWidth >= 1280) {
    *scaleX = 2, *scaleY = 1, *nameFormat = "CC_720pDstPixMap(%d)";
  } else {
    *scaleX = 1, *scaleY = 1, *nameFormat = "CC_480pDstPixMap(%d)";
  }
}

namespace {

// Holds just the values that differ between styles; CCCreatePredefinedStyles supplies the shared
// ones. Row 0 belongs to style 1.
struct WindowStyleRow {
  uint32_t justify, printDir, scrollDir;
  bool wordWrap;
  uint32_t display, fillColor, opacity;
};
constexpr WindowStyleRow kWindowStyles[8] = {
    {0, 0, 3, false, 0, 0x000000, 0}, {0, 0, 3, false, 0, 0x000000, 3}, {2, 0, 3, false, 0, 0x000000, 0},
    {0, 0, 3, true, 0, 0x000000, 0},  {0, 0, 3, true, 0, 0x0000FF, 3},  {2, 0, 3, true, 0, 0x000000, 0},
    {0, 2, 1, false, 0, 0x000000, 0}, {0, 0, 3, true, 4, 0x000000, 3},
};

struct PenStyleRow {
  uint32_t penSize, font, edgeType, bOpacity;
};
constexpr PenStyleRow kPenStyles[8] = {{1, 1, 0, 0}, {1, 1, 0, 0}, {1, 2, 0, 0}, {1, 3, 0, 0},
                                       {1, 4, 0, 0}, {1, 3, 3, 3}, {1, 4, 3, 3}, {2, 1, 3, 3}};

}  // namespace

// On a failed allocation the styles already made stay in the tables, and the caller must release
// them with CCFreePredefinedStyles.
ErrCode CCCreatePredefinedStyles(void) {
  for (uint32_t i = 1; i <= 8; ++i) {
    auto* w = static_cast<CCWindowAttributes*>(std::calloc(1, sizeof(CCWindowAttributes)));
    if (w == nullptr) {
      std::printf("\n CCGfx: Malloc failed for predefined winID %d", i);
      return outOfCPUMemoryError;
    }
    const WindowStyleRow& r = kWindowStyles[i - 1];
    *w = CCWindowAttributes{r.justify, r.printDir, r.scrollDir, r.wordWrap, r.display, 0, 7,
                            r.fillColor, r.opacity, 0, 0xFFFF64};
    WINDOW_STYLE[i] = w;
  }
  for (uint32_t i = 1; i <= 8; ++i) {
    auto* p = static_cast<CCPenAttributes*>(std::calloc(1, sizeof(CCPenAttributes)));
    if (p == nullptr) {
      std::printf("\n CCGfx: Malloc failed for predefined penID %d", i);
      return outOfCPUMemoryError;
    }
    const PenStyleRow& r = kPenStyles[i - 1];
    p->penSize = r.penSize;
    p->font = r.font;
    p->offset = 1;
    p->edgeType = r.edgeType;
    p->fg = 0xF5F5F5;
    p->fOpacity = 0;
    p->bg = 0x000000;
    p->bOpacity = r.bOpacity;
    p->edge = 0xFFFF64;
    PEN_STYLE[i] = p;
  }
  return noError;
}

// Works on half-filled tables, since free accepts null, and can be called again because each slot
// is cleared.
void CCFreePredefinedStyles(void) {
  for (int i = 0; i <= 8; ++i) {
    std::free(WINDOW_STYLE[i]);
    WINDOW_STYLE[i] = nullptr;
    std::free(PEN_STYLE[i]);
    PEN_STYLE[i] = nullptr;
  }
}

// Overwrites the whole record, including any change flags and restoreDefaults, so callers set
// those afterwards.
void CCSetOverrideDefaults(CCAttributeSettings* s) {
  *s = CCAttributeSettings{};
  s->penFgColor = 0xF5F5F5;
  s->penBgColor = 0;
  s->penFgOpacity = 0;
  s->penBgOpacity = 3;
  s->penSize = 2;
  s->penFont = 1;
  s->penEdge = 3;
}

// Tries once and hands a full queue back as an error, whereas the urgent variant waits for room.
uint32_t CCPostDisplayRequest(uint32_t event, uint32_t service) {
  CCDisplayRequest r{event, service};
  return OS_SendKernelMessage(displayQ, &r, sizeof r);
}

// Sends once and then retries up to kCCRoomTicks times, one tick apart, but only while the queue
// is full; any other error returns at once. For displayQ the caller should not hold masterSema4,
// because the display task may need it before it can empty the queue.
uint32_t CCSendWaitingForRoom(uint32_t (*send)(const void* message), const void* message) {
  uint32_t result = send(message);
  for (uint32_t waited = 0; result == queueFullError && waited < kCCRoomTicks; ++waited) {
    OS_Delay(1);
    result = send(message);
  }
  return result;
}

uint32_t CCPostUrgentDisplayRequest(uint32_t event, uint32_t service) {
  const CCDisplayRequest r{event, service};
  // The lambda captures nothing, which lets it convert to the plain function pointer that the
  // helper takes.
  return CCSendWaitingForRoom(
      [](const void* m) { return OS_SendUrgentKernelMessage(displayQ, m, sizeof(CCDisplayRequest)); }, &r);
}

void CCLock(void) { OS_TakeSemaphore(masterSema4); }
void CCUnlock(void) { OS_GiveSemaphore(masterSema4); }

}  // extern "C"
