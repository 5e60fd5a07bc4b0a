// The error-statistics screen service: start, the event queue and task,
// the screen levels and their transitions, showing and hiding the pixmap,
// and termination. The screens themselves are drawn by the page module.
#include "UtilErrorService.h"

#include "arib_library.h"

#include <cstdio>
#include <cstring>

#include "QVDisplayList.h"
#include "QVErrServ.h"
#include "UtilText.h"
#include "trace.h"

namespace {

constexpr const char* kSource = "utils/UtilErrorService";
constexpr int kTaskPriority = 145;
constexpr int kTaskStack = 8192;
constexpr uint32_t kQueueMessages = 10;
constexpr int kEntries = 7;
constexpr int kHelpEntry = 6;
constexpr int kExitEntry = 7;

enum Event : uint32_t {
  kList = 0, kSelect = 1, kNext = 2, kRefresh = 3, kTerminate = 4, kMoveUp = 5, kMoveDn = 6,
  kMoveRight = 7, kMoveLeft = 8, kGoBack = 9, kPlayPause = 10, kDumpPNG = 11, kClearData = 12,
  kHelpMenu = 13, kNothing = 14,
};

// The group list and title of main-menu entries 1 to 5.
struct Group {
  const uint32_t* list;
  const char* title;
};
const Group kGroups[] = {
    {ESVideoSelectors, "VIDEO ERROR SERVICE"},
    {ESAudioSelectors, "AUDIO ERROR SERVICE"},
    {ESTransportSelectors, "TRANSPORT ERROR SERVICE"},
    {ESAribSelectors, "ARIB ERROR SERVICE"},
    {ESISRSelectors, "ISR ERROR SERVICE"},
};

void Post(uint32_t event) { OS_SendKernelMessage(errServQ, &event, sizeof event); }

void ShowHelp() {
  PrepareHelpScreen();
  ESUpdateDisplay();
  gMainLevel = 2;
}

// Opens the selected entry; `mode` 1 first page, 2 next page, 3 the same
// page again.
void HandleESEvent_Select(int mode) {
  if (gMainLevel != 1) return;
  if (gLevel1Grp >= 1 && gLevel1Grp <= int(std::size(kGroups))) {
    const Group& g = kGroups[gLevel1Grp - 1];
    UtilErrServSelector(mode, g.list, g.title);
    gMainLevel = 2;
  } else if (gLevel1Grp == kHelpEntry) {
    ShowHelp();
    bPlay = false;
  } else if (gLevel1Grp == kExitEntry) {
    Post(kTerminate);
  }
}

void HandleESEvent_List() {
  gMainLevel = 1;
  PrepareFirstLevelLayout();
  ErrCode r = ESUpdateDisplay();
  if (!QVSucceeded(r)) std::printf("\n ES_Enum: ESUpdateDisplay returned %s", ErrorString(r));
}

void HandleESEvent_Refresh() {
  if (gMainLevel != 2) return;
  gMainLevel = 1;
  HandleESEvent_Select(3);
}

void HandleESEvent_Terminate() {
  bRunTask = false;
  ESHidePixmap();
  if (attr.userProc != nullptr)
    attr.userProc(0);
  else
    std::printf("\n HES_Terminate: User proc not registered ");
  bIsUtilErrServInited = false;
  bPlay = true;
  bPNGAddrGiven = false;
  OS_DeleteSemaphore(esPixmapSema4);
  esPixmapSema4 = 0;
  bClutInited = false;
}

void HandleESEvent_Move(int step, const char* failure) {
  if (gMainLevel != 1) return;
  gLevel1Grp = (gLevel1Grp - 1 + step + kEntries) % kEntries + 1;
  PopulateList();
  ErrCode r = ESUpdateDisplay();
  if (failure != nullptr && !QVSucceeded(r)) std::printf(failure, ErrorString(r));
}

void HandleESEvent_GoBack() {
  if (gMainLevel != 2) return;
  Post(kList);
  bPlay = true;
}

void Dispatch(uint32_t event) {
  switch (event) {
    case kList: HandleESEvent_List(); break;
    case kSelect: HandleESEvent_Select(1); break;
    case kNext:
      gMainLevel = 1;
      HandleESEvent_Select(2);
      break;
    case kRefresh: HandleESEvent_Refresh(); break;
    case kTerminate: HandleESEvent_Terminate(); break;
    case kMoveUp: HandleESEvent_Move(-1, nullptr); break;
    case kMoveDn: HandleESEvent_Move(1, "\n HES_MoveDn: HES_List returned %s"); break;
    case kGoBack: HandleESEvent_GoBack(); break;
    case kPlayPause: bPlay = !bPlay; break;
    case kDumpPNG:
      if (bPNGAddrGiven) HandleESEvent_DumpPNG();
      break;
    case kHelpMenu:
      ShowHelp();
      bPlay = false;
      break;
    case kMoveRight: case kMoveLeft: case kClearData: case kNothing:
    default: break;  // 15 and above: ignored
  }
  std::fflush(stdout);
}

}  // namespace

extern "C" {

std::atomic<bool> bIsUtilErrServInited{false};
std::atomic<bool> bRunTask{false};
bool bPlay = true;
bool bIsPixmapInserted = false;
bool bClutInited = false;
bool bPNGAddrGiven = false;
int gMainLevel = 1;
int gLevel1Grp = 1;
int period_sec = 0;
int gRows = 0;
OS_MESSAGEQUEUE_ID errServQ = 0;
OS_SEMAPHORE_ID esPixmapSema4 = 0;
OS_TASK_ID utilErrServTaskID = 0;
uint32_t colorClut[ES_COLOURS] = {};
ErrorServiceAttributes attr = {};
char esPngDirectory[ES_PNG_DIRECTORY_BYTES] = {};

void UtilInitializeClut(const ErrorServiceAttributes* attributes) {
  std::memcpy(colorClut, attributes->colours, sizeof colorClut);
  bClutInited = true;
}

ErrCode UtilErrorService_Init(int period, ErrorServiceAttributes* attributes) {
  QVTRACE_IN(TRACE_UTILS, TRACE_P1, "UtilErrorService_Init(%d,0x%08X)", period,
             uint32_t(reinterpret_cast<uintptr_t>(attributes)));
  if (period == 0) AssertPrint(kSource, __LINE__, "Period should not be 0");
  if (attributes == nullptr) AssertPrint(kSource, __LINE__, "attribute is NULL");
  if (!IsErrorServicesRunning()) StartStopErrorServices(1);
  if (!attributes->useAribPlane && attributes->pixmap == nullptr)
    AssertPrint(kSource, __LINE__, "GDLE error service pixmap should not be NULL");
  ErrCode result = noError;
  if (bIsUtilErrServInited) {
    QVTRACE_OUT(TRACE_UTILS, TRACE_P1, "UtilErrorService_Init", "%s", ErrorString(result));
    return result;
  }
  attr.x = attributes->x;
  attr.y = attributes->y;
  attr.plane = attributes->plane;
  attr.userProc = attributes->userProc;
  attr.useAribPlane = attributes->useAribPlane;
  for (int k = 0; k < ES_KEYS; ++k) {
    std::memcpy(attr.keyNames[k], attributes->keyNames[k], ES_KEY_NAME_BYTES);
    attr.keyNames[k][ES_KEY_NAME_BYTES - 1] = '\0';  // a full 15 bytes still ends
  }
  attr.pixmap = attributes->pixmap;
  if (attr.useAribPlane) ARIB5Plane_GetPlaneMap(attr.plane, &attr.pixmap);
  if (attr.pixmap == nullptr) {
    // An ARIB plane without a pixmap: there is no screen to draw into.
    std::printf("\n UtilES: ARIB plane %u has no pixmap", attr.plane);
    std::fflush(stdout);
    QVTRACE_OUT(TRACE_UTILS, TRACE_P1, "UtilErrorService_Init", "%s", ErrorString(illegalOperationError));
    return illegalOperationError;
  }
  gRows = attr.pixmap->h / 30;
  if (attributes->pngDirectory[0] != '\0') {
    std::memcpy(esPngDirectory, attributes->pngDirectory, ES_PNG_DIRECTORY_BYTES);
    esPngDirectory[ES_PNG_DIRECTORY_BYTES - 1] = '\0';
    bPNGAddrGiven = true;
  }
  if (!bClutInited) UtilInitializeClut(attributes);

  esPixmapSema4 = OS_CreateMutexSemaphore("ES_PixMap_Sema4");
  if (esPixmapSema4 == 0) {
    std::printf("\n UtilES: CreateSema4 failed!!");
    result = outOfOSResourcesError;
  }
  if (result == noError) {
    errServQ = OS_CreateMessageQueue("ErrServQ", 2, kQueueMessages, sizeof(ErrorServiceEvent));
    if (errServQ == 0) {
      std::printf("\n UtilES: CreateMsgQ failed!!");
      result = outOfOSResourcesError;
    }
  }
  if (result == noError) {
    bRunTask = true;
    period_sec = period;
    utilErrServTaskID = OS_SpawnTask(UtilErrServTask, "tUtilErrService", kTaskPriority, kTaskStack, 0);
    if (utilErrServTaskID == 0) {
      std::printf("\n SpawnTask tUtilErrService failed !!");
      bRunTask = false;
      OS_DeleteMessageQueue(errServQ);
      errServQ = 0;
      result = outOfOSResourcesError;
    }
  }
  if (result != noError) {
    bRunTask = false;
    if (esPixmapSema4 != 0) OS_DeleteSemaphore(esPixmapSema4);
    esPixmapSema4 = 0;
  } else {
    utilFontHelperInit();
    gMainLevel = 1;
    gLevel1Grp = 1;
    bIsUtilErrServInited = true;
  }
  std::fflush(stdout);
  QVTRACE_OUT(TRACE_UTILS, TRACE_P1, "UtilErrorService_Init", "%s", ErrorString(result));
  return result;
}

void UtilErrServHandler(ErrorServiceEvent event) {
  QVTRACE_IN(TRACE_UTILS, TRACE_P4, "UtilErrServHandlert(%d)", int(event));
  if (bIsUtilErrServInited) Post(event);  // a full queue loses the event
  QVTRACE_OUT(TRACE_UTILS, TRACE_P4, "UtilErrServHandlert", "%s", "void");
}

void UtilErrServTask(uintptr_t) {
  while (bRunTask) {
    uint32_t event = kNothing, received = 0;
    uint32_t status = OS_ReceiveKernelMessage_Wait(errServQ, &event, sizeof event, &received,
                                                   uint32_t(period_sec) * OS_GetTicksPerSecond());
    if (status != 0 || received != sizeof event) {
      // A broken queue answers at once; pace the loop as a time-out would.
      if (status != 0 && status != timeoutError) OS_Delay(uint32_t(period_sec) * OS_GetTicksPerSecond());
      event = bPlay ? kRefresh : kNothing;
    }
    Dispatch(event);
  }
  OS_DeleteMessageQueue(errServQ);
  errServQ = 0;
  OS_SelfDeleteTask();
}

ErrCode ESUpdateDisplay(void) {
  if (attr.pixmap == nullptr) return noError;
  OS_TakeSemaphore(esPixmapSema4);
  ErrCode r = noError;
  if (attr.useAribPlane)
    ARIB5Plane_RectModified(QVPixMapRect(attr.pixmap), attr.plane);
  else if (!bIsPixmapInserted)
    r = QVGDL_insertPixMapExtended(attr.pixmap, 0, 1, 1, 0, 0, 128, 0, 0, attr.plane);
  else
    r = QVGDL_replacePixMapExtended(attr.pixmap, 0, 1, 1, 0, 0, 128, 0, 0, attr.plane, attr.pixmap);
  bIsPixmapInserted = true;
  OS_GiveSemaphore(esPixmapSema4);
  return r;
}

void ESHidePixmap(void) {
  if (bIsPixmapInserted) {
    OS_TakeSemaphore(esPixmapSema4);
    if (attr.useAribPlane)
      ARIB5Plane_RectTransparent(QVPixMapRect(attr.pixmap), attr.plane);
    else
      QVGDL_deletePixMap(attr.pixmap);
    bIsPixmapInserted = false;
    OS_GiveSemaphore(esPixmapSema4);
  }
  gMainLevel = 1;
}

}  // extern "C"
