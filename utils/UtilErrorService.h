// The on-screen error-statistics screen: a menu-driven service with its own
// task that shows the library's error and activity statistics in a pixmap
// of the caller, page by page, with a help screen and PNG dumps.
#pragma once

#include <atomic>
#include <cstdint>

#include "QVPixMap.h"
#include "os_kernel.h"
#include "os_task.h"
#include "qv_errors.h"

extern "C" {

typedef void (*ErrorServiceUserProc)(int);

#define ES_COLOURS 8
#define ES_KEYS 14
#define ES_KEY_NAME_BYTES 15
#define ES_PNG_DIRECTORY_BYTES 50

struct ErrorServiceAttributes {
  int32_t x;  // kept, not used
  int32_t y;
  uint32_t plane;  // last word of the display-list requests
  uint8_t useAribPlane;
  QVPixMap* pixmap;
  uint32_t colours[ES_COLOURS];
  char keyNames[ES_KEYS][ES_KEY_NAME_BYTES];  // by event code; "NOT_SUPPORTED": no key
  char pngDirectory[ES_PNG_DIRECTORY_BYTES];  // ends in "/"; empty: no dumps
  ErrorServiceUserProc userProc;              // called with 0 once the screen has ended
};

typedef uint32_t ErrorServiceEvent;

// Colour slots.
enum {
  ES_PANEL = 0, ES_TEXT = 1, ES_EMPHASIS = 2, ES_BACKGROUND = 3,
  ES_BAR = 4, ES_TITLE_BAR = 5, ES_MARK = 6, ES_VALUE = 7,
};

ErrCode UtilErrorService_Init(int period, ErrorServiceAttributes* attributes);
void UtilErrServHandler(ErrorServiceEvent event);
void UtilErrServTask(uintptr_t argument);

ErrCode ESUpdateDisplay(void);
void ESHidePixmap(void);
void UtilInitializeClut(const ErrorServiceAttributes* attributes);

// Screens.
void FillPixMap(uint32_t colour);
void PrepareFirstLevelLayout(void);
void PopulateList(void);
void UtilErrServSelector(int mode, const uint32_t* list, const char* title);
void SetDisplayCoordinates(void);
void UtilDumpErrorStatistics(uint32_t id);
void GfxDumpErrorStatistics(int kind, const char* name, float value);
void PrepareHelpScreen(void);
ErrCode HandleESEvent_DumpPNG(void);

// The screen's state, one instance.
extern std::atomic<bool> bIsUtilErrServInited;
extern std::atomic<bool> bRunTask;
extern bool bPlay;
extern bool bIsPixmapInserted;
extern bool bClutInited;
extern bool bPNGAddrGiven;
extern int gMainLevel;
extern int gLevel1Grp;
extern int period_sec;
extern int gRows;
extern OS_MESSAGEQUEUE_ID errServQ;
extern OS_SEMAPHORE_ID esPixmapSema4;
extern OS_TASK_ID utilErrServTaskID;
extern uint32_t colorClut[ES_COLOURS];
extern ErrorServiceAttributes attr;
extern char esPngDirectory[ES_PNG_DIRECTORY_BYTES];

// Page state.
extern int gCurrRow;
extern int gCols;
extern int gLineWidth;
extern int value_col_w, general_col_w, short_desc_w;
extern int gColsPopulated;
extern int gNextPosition;
extern int refreshCnt;
extern int pngCnt;

// Group lists, ending with 0xFFFFFFFF.
extern const uint32_t ESVideoSelectors[];
extern const uint32_t ESAudioSelectors[];
extern const uint32_t ESTransportSelectors[];
extern const uint32_t ESAribSelectors[];
extern const uint32_t ESISRSelectors[];

}  // extern "C"
