// The caption graphics library: the caption plane and its display task, the
// window list with its window and pen records, the predefined styles and the
// user's overrides, and the window operations the caption decoders call.
#pragma once

#include <cstdint>

#include "CCFont.h"
#include "QVPixMap.h"
#include "cc_library.h"
#include "os_kernel.h"

extern "C" {

#define MAX_WINDOW 8
#define CC_LINE21_WINDOW 8
#define CC_TEXT_BUFFER_SIZE 630  // 15 rows of 42 columns
#define CC_BACKSPACE_CELLS 42

struct CCWindowAttributes {
  uint32_t justify;    // 0 left, 1 right, 2 centre, 3 full
  uint32_t printDir;   // 0 left to right, 1 right to left, 2 top to bottom, 3 bottom to top
  uint32_t scrollDir;
  bool wordWrap;
  uint32_t display;    // 0 snap, 1 fade, 2 wipe; Line-21: 3 roll-up, 4 pop-on, 5 paint-on
  uint32_t effectDir;
  uint32_t effectSpeed;
  uint32_t fillColor;  // 0xRRGGBB
  uint32_t opacity;    // CCFillOpacity
  uint32_t borderType; // 0 none, 1 raised, 2 depressed, 3 uniform, 4 shadow left, 5 shadow right
  uint32_t borderColor;
};

struct CCPenLocation {
  uint32_t row;
  uint32_t col;
};

struct CCPenAttributes {
  uint32_t penSize;  // CCPenSize
  uint32_t font;     // CCFontStyle
  uint32_t tag;
  uint32_t offset;   // 0 subscript, 1 normal, 2 superscript
  bool italics;
  bool underline;
  uint32_t edgeType;
  uint32_t fg;
  uint32_t fOpacity;
  uint32_t bg;
  uint32_t bOpacity;
  uint32_t edge;
  CCPenLocation penLoc;
  uint32_t stepRow;
  uint32_t stepCol;
};

struct CCWindow {
  uint32_t windowID;
  uint32_t priority;
  uint32_t anchorPoint;
  bool relPos;
  uint32_t anchorVertical;    // y of the pixmap in the caption plane
  uint32_t anchorHorizontal;  // x of the pixmap in the caption plane
  uint32_t rowCount;          // rows - 1
  uint32_t colCount;          // columns - 1
  bool rowLock;
  bool colLock;
  bool windowVisible;
  uint32_t windowStyleID;
  uint32_t penStyleID;
  uint32_t textAWidth;
  uint32_t textAHeight;
  uint32_t prevRowCount;
  uint32_t prevColCount;
  uint32_t prevTextAWidth;
  uint32_t prevTextAHeight;
  uint32_t prevScrollDir;
  uint32_t prevPrintDir;
  QVPixMap* windowMap;
  char* textBuffer;
  uint32_t service;
  CCWindowAttributes* winAttr;
  CCPenAttributes* penAttr;
  CCWindow* next;
};

// Pen colour record of the decoders.
struct CCPenColor {
  uint32_t fg;
  uint32_t fOpacity;
  uint32_t bg;
  uint32_t bOpacity;
  uint32_t edge;
};

// Display request on displayQ.
struct CCDisplayRequest {
  uint32_t event;    // CCEvent
  uint32_t service;  // ServiceType
};

// --- Library state --------------------------------------------------------
extern bool CCGraphicsInitialized;
extern bool bAribInitialize;
extern uint32_t gDisplayUnit;
extern uint32_t CCLevel;
extern OS_SEMAPHORE_ID masterSema4;
extern OS_SEMAPHORE_ID fadeSema4;
extern OS_MESSAGEQUEUE_ID displayQ;
extern OS_TASK_ID graphicsTaskID;
extern OS_SEMAPHORE_ID CCGraphicsKillSemaphore;
extern QVPixMap* ccDstPixMap1;
extern QVPixMap* ccDstPixMap2;
extern uint32_t hPixels, vLines;
extern uint32_t DscaleX, DscaleY;
extern uint32_t ccGraphicsWidth, ccGraphicsHeight;
extern bool bCPUPixMap;
extern CCWindow* masterLinkedList;
extern CCWindow* activeWindow;
extern CCWindowAttributes* WINDOW_STYLE[9];  // by style number 1 to 8
extern CCPenAttributes* PEN_STYLE[9];
extern CCAttributeSettings* overrideSettings;
extern uint32_t currCCType;
extern uint32_t DebugCC;
extern uint32_t DoScroll;
extern bool IsUpdateDisplay;

// Layout state of the text writer.
struct CCBackSpaceCell {
  uint32_t x, y, w, h;
};
extern uint32_t maxCharWidth, maxCharHeight;
extern uint32_t nextCharX, nextCharY;
extern bool CursorLocate;
extern bool TopBottom;
extern CCBackSpaceCell gBackSpaceXY[CC_BACKSPACE_CELLS];
extern uint32_t gBSIndx;

// --- Plane and styles (CCGraphicsState) -----------------------------------
// Plane size and scale for a display width: 2x2 from 1920, 2x1 from 1280.
void CCChoosePlane(uint32_t displayWidth, uint32_t displayHeight, uint32_t* scaleX, uint32_t* scaleY,
                   const char** nameFormat);
// Fills the eight window and pen styles; 0 or 3701.
ErrCode CCCreatePredefinedStyles(void);
void CCFreePredefinedStyles(void);
void CCSetOverrideDefaults(CCAttributeSettings* settings);
// Posts a display request; the result of the queue.
uint32_t CCPostDisplayRequest(uint32_t event, uint32_t service);
// The library's own orders (re-initialise, end the task) must reach their
// task: `send` is repeated while it answers queueFullError, for at most
// kCCRoomTicks; its last result.
constexpr uint32_t kCCRoomTicks = 500;
uint32_t CCSendWaitingForRoom(uint32_t (*send)(const void* message), const void* message);
// Posts an urgent display request, waiting for room as above.
uint32_t CCPostUrgentDisplayRequest(uint32_t event, uint32_t service);
// How long a stop waits for a caption task to end before deleting it.
constexpr uint32_t kCCTaskEndTicks = 500;
void CCLock(void);
void CCUnlock(void);

// --- Window records (CCWindowList) ----------------------------------------
CCWindow* CCParseLinkedList(CCWindow* head, uint32_t windowID);
void CCAppendLinkedList(CCWindow** head, CCWindow* window);
void CCDeleteNodeFromLinkedList(CCWindow** head, CCWindow* window);
void CCFreeWindow(CCWindow* window);
ErrCode GetPredefinedWindowAttributes(CCWindow* window, bool allocate);
ErrCode GetPredefinedPenAttributes(CCWindow* window, bool allocate);
uint32_t CCGetBorderWidth(uint32_t borderType);
uint32_t CCGetDarkerColor(uint32_t colour);
// Alpha of an opacity code: 255, 255, 100, 0, else 1.
uint32_t CCGetAlpha(uint32_t opacity);
// alpha(opacity) << 24 | colour.
uint32_t CCGetAlphaRGB32(uint32_t colour, uint32_t opacity);
void PrintNode(const CCWindow* window);

// --- Display task (CCGraphicsTask) ----------------------------------------
void GraphicsTask(uintptr_t argument);
ErrCode handleMakeDisplayList(uint32_t service);
ErrCode handleBlendWindows(uint32_t service, QVPixMap* plane);
ErrCode handleUpdateDisplay(bool show);
uint32_t ConvertRGB32toYUV32(uint32_t pixel);
// Forgets the plane pixmaps the task composed into (tear-down).
void CCGraphicsTaskForgetPlane(void);
// Whichever removes the display task from the task list claims it first:
// the task as it leaves, or a stop that gave up waiting for it (true).
bool CCGraphicsTaskClaimRemoval(void);
void CCGraphicsTaskArmRemoval(void);

// --- Set-up and switching (CCGraphicsLibrary) -----------------------------
ErrCode InitializeCCGraphicsLibrary(uint32_t level, bool aribPlane, uint32_t displayUnit);
ErrCode TerminateCCGraphicsLibrary(void);

// --- Window definition (CCWindowDefine) -----------------------------------
ErrCode CCDefineWindow(uint32_t windowID, uint32_t priority, uint32_t anchorPoint, bool relPos,
                       uint32_t anchorVertical, uint32_t anchorHorizontal, uint32_t rowCount, uint32_t colCount,
                       bool rowLock, bool colLock, bool windowVisible, uint32_t windowStyleID, uint32_t penStyleID,
                       uint32_t service);
ErrCode CC608DefineWindow(uint32_t displayMode, uint32_t ignored, uint32_t service);
uint32_t GetCC608LineCount(void);
QV_RECT* CCGetNewWindowRect(QV_RECT* out, const CCWindow* window, int32_t x0, int32_t y0, uint32_t borderWidth);

// --- Text and pen (CCText) ------------------------------------------------
ErrCode CCWriteText(const char* text, uint32_t windowID, uint32_t service, bool backspace);
ErrCode CCSetPenLocation(uint32_t row, uint32_t column);
ErrCode CCHandleHCR(void);
ErrCode CCFormFeed(void);
void CCGetNextXYposition(CCWindow* window, int32_t* x, int32_t* y, const CCGlyph* glyph, uint32_t textColour,
                         uint32_t textOffset, uint32_t index, bool first);
uint32_t CCFindTextOffset(uint32_t offset, const CCFont* font);
int32_t CCGetWordWrapOffset(const CCWindow* window, uint32_t start, bool first);
uint32_t CCGetCharCount(const CCWindow* window, uint32_t start);
uint32_t CCGetNoOfCols(const CCWindow* window);
QV_RECT* GetTextAreaRect(QV_RECT* out, const CCWindow* window);

// --- Scrolling, borders, fades (CCScroll) ---------------------------------
ErrCode CCScroll(uint32_t windowID, uint32_t lines, uint32_t baseRow);
ErrCode CCCreateBorder(int32_t x0, int32_t y0, CCWindow* window);
ErrCode AchieveFadeEffect(uint32_t windowMask, uint32_t service);

// --- Window commands (CCWindowCommands) -----------------------------------
ErrCode CCSetCurrentWindow(uint32_t windowID, uint32_t service);
ErrCode CCDisplayWindows(uint32_t windowMask, uint32_t service);
ErrCode CCHideWindows(uint32_t windowMask, uint32_t service);
ErrCode CCToggleWindows(uint32_t windowMask, uint32_t service);
ErrCode CCSetVisibleAttribute(uint32_t windowMask, uint32_t service, uint32_t displayEvent, bool visible);
ErrCode CCDeleteWindows(uint32_t windowMask, uint32_t service);
ErrCode DeleteWindow(uint32_t windowID, uint32_t service);
ErrCode CC608DeleteWindow(uint32_t service);
ErrCode CCClearWindows(uint32_t windowMask, uint32_t service);
ErrCode ClearWindow(uint32_t windowID, uint32_t service);
ErrCode ResetWindowRowColPositions(uint32_t windowMask, uint32_t service);
ErrCode CCSetWindowAttributes(uint32_t justify, uint32_t printDir, uint32_t scrollDir, bool wordWrap,
                              uint32_t display, uint32_t effectDir, uint32_t effectSpeed, uint32_t fillColor,
                              uint32_t opacity, uint32_t borderType, uint32_t borderColor);
ErrCode CCSetPenAttributes(uint32_t penSize, uint32_t font, uint32_t tag, uint32_t offset, bool italics,
                           bool underline, uint32_t edgeType);
ErrCode CCSetPenColor(uint32_t fg, uint32_t fOpacity, uint32_t bg, uint32_t bOpacity, uint32_t edge);
ErrCode CC608SetWindowAttributes(uint32_t colour, uint32_t opacity, uint32_t displayMode, uint32_t service);
ErrCode CC608SetPenAttributes(uint32_t penSize, uint32_t font, const CCPenColor* colour, bool italics,
                              bool underline, uint32_t row, uint32_t service);

}  // extern "C"

// A service that the window operations draw for: 1 to 67.
inline bool CCServiceValid(uint32_t s) { return s >= 1 && s <= 67; }
inline bool CCServiceIsLine21(uint32_t s) { return s >= 64 && s <= 67; }
inline bool CCServiceIs708(uint32_t s) { return s >= 1 && s <= 63; }
