// The caption control task: the event loop over the caption FIFO, the
// EIA-608 caption memory and its pop-on, roll-up and paint-on modes, and
// the library's re-initialisation and termination events.
#include "CCGraphicsControlTask.h"

#include <atomic>
#include <cstdio>
#include <initializer_list>
#include <cstring>

#include "CCGraphics.h"
#include "os_kernel.h"

extern "C" {
// One task takes caption events off a FIFO and hands each to CCGraphicsControlEvent, which steers
// it to the 608 handlers or to the cc708 functions. The 608 handlers gather characters in SrcBuf,
// park finished rows in RowText, and draw either at endOfCaption or, in roll-up mode, as text
// arrives. Their mode, row, colour and pen carry over from event to event, so the order of events
// matters. InitCCGraphicsControl spawns the task and sets it up for the current caption type,
// ReinitializeCCGraphicsControl only posts an event, and TerminateCCGraphicsControl stops the task
// within a bounded time.
OS_TASK_ID tccTask = 0;
uint32_t DebugCCT = 0;
}

// While set, SetPenColor changes nothing, so the user's colours outlast caption colour codes and
// re-initialisation.
bool ccGraphicsControlOveride = false;

namespace {

OS_SEMAPHORE_ID CCGraphicsCtrlKillSemaphore = 0;
bool GraphicsCtrlTaskRun = true;
// Set by the task as it leaves (also on a FIFO error, when nobody is told).
std::atomic<bool> GraphicsCtrlTaskEnded{false};
// Taken by whichever removes the task from the task list: the task as it
// leaves, or a termination that gave up waiting for it.
std::atomic<bool> GraphicsCtrlTaskRemoved{false};
// InitCCGraphicsControl sets at most one of these. Printable text goes to the 708 decoder when the
// analog and line-21 contexts are both 0.
uint32_t analogContext = 0, digitalContext = 0, line21Context = 0;

constexpr size_t kSrcMax = 100;
// The extra byte holds the terminator, so SrcBuf[srcPtr] is valid even at srcPtr = 100.
char SrcBuf[kSrcMax + 1];
size_t srcPtr = 0;
char RowText[15][200];
uint32_t globalRow = 0;
uint32_t gDisplay = 4;
// The mode code last acted on; illegalCode makes the next mode code set up the window again,
// whichever it is.
uint32_t prevRowEvent = illegalCode;
uint32_t maxRowsWRTBottom = 0;
uint32_t gWindowColor = 0, gOpacity = 0;
uint32_t penSize = largePen, currentFontStyle = 1;
CCPenColor gPenColor{};
uint32_t lastMiscCommand = illegalCode, lastMidRowCommand = illegalCode, lastExtCommand = illegalCode;
// Line-21 text is taken once a 608 control code has been seen since the
// task started or re-initialised.
bool started608 = false;

constexpr uint32_t kWhite = 0xF5F5F5, kGreen = 0x00C800, kBlue = 0x0000C8, kCyan = 0x80FFFF, kRed = 0x400000,
                   kYellow = 0xFFFF64, kMagenta = 0xFF80FF, kBlack = 0x000000;
// Two consecutive codes share a colour, and the handlers index by half the code's distance from
// the first, so the order here must follow the codes.
constexpr uint32_t kColours[8] = {kWhite, kGreen, kBlue, kCyan, kRed, kYellow, kMagenta, kBlack};

void EmptyPending() {
  srcPtr = 0;
  SrcBuf[0] = '\0';
}

void EmptyRows() {
  for (auto& r : RowText) r[0] = '\0';
}

// Overflow drops the whole pending text, not just the new character: the 101st character finds
// srcPtr at 100, empties the buffer and becomes its first.
void Store(char c) {
  if (srcPtr >= kSrcMax) {
    std::printf("\nWARNING : Closed Caption overflowed and cleaned itself\n");
    EmptyPending();
  }
  SrcBuf[srcPtr++] = c;
  SrcBuf[srcPtr] = '\0';
}

// Moves the pending text into the row buffer of globalRow.
void PendingToRow() {
  SrcBuf[srcPtr] = '\0';
  // Replaces whatever the row held. At most 101 bytes, terminator included, go into the 200 of a
  // row.
  std::memcpy(RowText[globalRow], SrcBuf, srcPtr + 1);
  EmptyPending();
}

// The doubled copy of a control code is ignored; a third copy acts again.
bool Doubled(uint32_t& memory, uint32_t code) {
  // For the codes A, A, A the results are false, true, false; clearing the memory on a match is
  // what lets the third act.
  if (memory == code) {
    memory = illegalCode;
    return true;
  }
  memory = code;
  return false;
}

void SetPenColor(uint32_t fgc, uint32_t fgo, uint32_t bgc, uint32_t bgo, uint32_t edge, CCPenColor& rec) {
  if (ccGraphicsControlOveride) return;
  CCAttributeSettings none{};
  // Without a settings record the zeroed one stands in and all five values are taken; otherwise a
  // field the user has overridden keeps its current value.
  const CCAttributeSettings& o = overrideSettings != nullptr ? *overrideSettings : none;
  if (!o.changePenFgColor) rec.fg = fgc;
  if (!o.changePenFgOpacity) rec.fOpacity = fgo;
  if (!o.changePenBgColor) rec.bg = bgc;
  if (!o.changePenBgOpacity) rec.bOpacity = bgo;
  if (!o.changePenEdge) rec.edge = edge;
}

uint32_t handleMiscCodes(uint32_t cls, uint32_t code, uint32_t service) {
  if (cls != primaryLine21Code && cls != secondaryLine21Code && cls != ignoreCode) {
    std::printf("\nHandleMiscCode : Illegal Code");
    return illegalOperationError;
  }
  if (Doubled(lastMiscCommand, code)) return noError;
  uint32_t result = noError;
  switch (code) {
    case carriageReturn:
      CCScroll(CC_LINE21_WINDOW, 1, maxRowsWRTBottom);
      EmptyPending();
      break;
    case resumeCaptionLoading:
    case resumeDirectCaptioning: {
      uint32_t mode = code == resumeCaptionLoading ? 4 : 5;
      // Only a change of mode rebuilds and clears the window. Doubled alone would not ensure this,
      // since it lets a third copy through.
      if (prevRowEvent != code) {
        result = CC608SetWindowAttributes(gWindowColor, gOpacity, mode, service);
        prevRowEvent = code;
        CCClearWindows(0, service);
      }
      gDisplay = mode;
      break;
    }
    case backspace:
      if (srcPtr > 0) SrcBuf[--srcPtr] = '\0';
      break;
    case rollUp2Rows:
    case rollUp3Rows:
    case rollUp4Rows:
      if (prevRowEvent != code) {
        result = CC608SetWindowAttributes(gWindowColor, gOpacity, 3, service);
        CC608SetPenAttributes(penSize, currentFontStyle, nullptr, false, false, 65 - code, service);
        uint32_t lines = GetCC608LineCount();
        // Each step up in the code brings the base row one nearer to 0. A code above lines + 51 is
        // held at 0, because the unsigned subtraction would wrap.
        maxRowsWRTBottom = lines + 51 >= code ? lines + 51 - code : 0;
        CCSetPenLocation(maxRowsWRTBottom, 0);
        prevRowEvent = code;
        CCClearWindows(0, service);
      }
      gDisplay = 3;
      EmptyPending();
      break;
    case eraseDisplayedMemory: CCClearWindows(0, service); break;
    case eraseNonDisplayedMemory:
      EmptyPending();
      EmptyRows();
      break;
    case endOfCaption: {
      // Text received since the last preamble code is still pending and must join its row before
      // the rows are drawn.
      PendingToRow();
      // The caption being loaded replaces the one shown.
      CCClearWindows(0, service);
      uint32_t n = GetCC608LineCount();
      for (uint32_t r = 0; r < 15; ++r) {
        if (RowText[r][0] == '\0') continue;
        CC608SetPenAttributes(penSize, currentFontStyle, &gPenColor, false, false, r, service);
        // Rows 0 to 3 keep their place; lower ones shift so that row 14 lands on row n. With n =
        // 11, row 14 goes to 11 and row 5 to 2. The test for 14 keeps a small n from wrapping
        // below 0.
        CCSetPenLocation(r < 4 ? r : (r + n >= 14 ? r + n - 14 : 0), 0);
        if (DebugCCT) std::printf("EOC-> (x,row) [%d,%d]--> %s\n", 0, r, RowText[r]);
        CCWriteText(RowText[r], CC_LINE21_WINDOW, service, false);
      }
      EmptyRows();
      CCDisplayWindows(0, service);
      break;
    }
    case tabOffset1:
    case tabOffset2:
    case tabOffset3:
      // The distance from tabOffset1 plus one is the number of spaces, so the tab codes must be
      // consecutive: tabOffset3, at distance 2, stores three.
      for (uint32_t k = 0; k <= code - tabOffset1; ++k) Store(' ');
      break;
    default: break;
  }
  return result;
}

uint32_t handlePreambleCodes(uint32_t rowCode) {
  if (rowCode < row1 || rowCode > row15) return noError;
  uint32_t r = rowCode - row1;
  if (r != globalRow) {
    SrcBuf[srcPtr] = '\0';
    // The pending text belongs to the row being left, so it is stored before globalRow moves. With
    // nothing pending the copy is skipped, as it would wipe what that row already holds.
    if (srcPtr != 0) PendingToRow();
  }
  globalRow = r;
  return noError;
}

uint32_t handleMidRowCodes(uint32_t code, uint32_t service) {
  if (Doubled(lastMidRowCommand, code)) return noError;
  if (code < whiteNoUnderline || code > italicsUnderline) return noError;
  // Codes come in pairs, plain then underlined: distance 5 from whiteNoUnderline gives k = 2,
  // blue, with underline. Italics codes take white instead of a table entry.
  uint32_t k = (code - whiteNoUnderline) / 2;
  bool italics = code == italicsNoUnderline || code == italicsUnderline;
  bool underline = (code - whiteNoUnderline) % 2 == 1;
  uint32_t c = italics ? kWhite : kColours[k];
  SetPenColor(c, 0, 0, 0, c, gPenColor);
  CC608SetPenAttributes(penSize, currentFontStyle, &gPenColor, italics, underline, 15, service);
  return noError;
}

uint32_t handleExtendedCodes(uint32_t code, uint32_t service) {
  if (Doubled(lastExtCommand, code)) return noError;
  uint32_t result = noError;
  if (code >= bgWhiteOpaque && code <= bgTransparent) {
    if (code == bgTransparent) {
      gWindowColor = kWhite;
      gOpacity = transparent;
    } else {
      // Even distances are solid, odd ones translucent: distance 3 gives entry 1, green,
      // translucent.
      uint32_t k = code - bgWhiteOpaque;
      gWindowColor = kColours[k / 2];
      gOpacity = k % 2 == 0 ? solid : translucent;
    }
    // The colour and opacity stay in gWindowColor and gOpacity, so later mode changes apply them
    // again.
    result = CC608SetWindowAttributes(gWindowColor, gOpacity, gDisplay, service);
  } else if (code == fgBlack || code == fgBlackUnderline) {
    SetPenColor(0, 0, 0, 0, 0, gPenColor);
    result = CC608SetPenAttributes(penSize, currentFontStyle, &gPenColor, false, code == fgBlackUnderline, 0, service);
  }
  if (result >= generalError)
    std::printf("\nhandleExtendedCodes: CC608SetWindowAttributes or CC608SetPenAttributes returned %s ",
                ErrorString(result));
  return result;
}

void handleText(uint8_t a, uint8_t b, uint32_t service) {
  // Zero bytes are skipped. Outside roll-up mode the characters stay pending until a preamble code
  // for another row or endOfCaption collects them.
  if (a != 0) Store(static_cast<char>(a));
  if (b != 0) Store(static_cast<char>(b));
  if (gDisplay == 3 && srcPtr != 0) {
    SrcBuf[srcPtr] = '\0';
    CCWriteText(SrcBuf, CC_LINE21_WINDOW, service, false);
    EmptyPending();
  }
}

uint32_t handleReinitializeGraphicsControl(uint32_t service) {
  analogContext = digitalContext = line21Context = 0;
  UpdateGraphicsLibraryStatus(0, CC_STATUS_GRAPHICS_LIBRARY);
  UpdateCCContext(0, 0, 0);
  CCClearWindows(255, 1);
  CCDeleteWindows(255, 1);
  for (uint32_t s : {64u, 65u, 66u}) {
    CCClearWindows(0, s);
    CC608DeleteWindow(s);
  }
  if (!ccGraphicsControlOveride) {
    if (overrideSettings == nullptr || !overrideSettings->changePenFont) currentFontStyle = 1;
    if (overrideSettings == nullptr || !overrideSettings->changePenSize) penSize = largePen;
  }
  globalRow = 0;
  maxRowsWRTBottom = 0;
  prevRowEvent = illegalCode;
  gWindowColor = gOpacity = 0;
  gDisplay = 4;
  cc708::Reset();
  EmptyPending();
  EmptyRows();
  // tccTask is already set when this runs on the control task, so no second task is spawned; the
  // call reads the caption type anew and sets up for it.
  uint32_t r = InitCCGraphicsControl(service);
  if (r >= generalError) std::printf("\n Reinit: InitCCGraphicsControl returned %s", ErrorString(r));
  return r;
}

}  // namespace

void CCGraphicsControlRestart608() {
  EmptyPending();
  EmptyRows();
  globalRow = 0;
  maxRowsWRTBottom = 0;
  prevRowEvent = illegalCode;
  gWindowColor = gOpacity = 0;
  gDisplay = 4;
  // Otherwise the first control code of the new source could match the last one of the old and be
  // dropped as its doubled copy.
  lastMiscCommand = lastMidRowCommand = lastExtCommand = illegalCode;
  started608 = false;
}

void CCGraphicsControlEvent(const CCMsg& m) {
  uint32_t r = noError;
  if (m.mainEvent < 3 || m.mainEvent > 149) return;
  const uint32_t service = m.serviceType;
  const bool is708 = analogContext == 0 && line21Context == 0;
  switch (m.mainEvent) {
    case endofText: cc708::Flush(service); break;
    case backSpace: cc708::BackSpace(service); break;
    case formFeed: CCFormFeed(); break;
    // The flush comes first so that waiting 708 text is written before the window scrolls. The 608
    // carriage return arrives instead as the displayEvent of miscControlCode.
    case carriageReturn: cc708::Flush(service); CCScroll(cc708::CurrentWindow(), 1, 0); break;
    case hcr: cc708::Flush(service); CCHandleHCR(); break;
    case printableText:
      if (DebugCCT) std::printf("\nPrintable Text");
      if (is708) cc708::Text(m.data1, service);
      else if (started608) handleText(m.data1, m.data2, service);
      break;
    case delay:
    case delayCancel: CCClearWindows(255, service); break;
    case reset:
      CCDeleteWindows(255, service);
      cc708::ClearPending();
      EmptyPending();
      break;
    case commandParameters:
      if (DebugCCT) std::printf("\nCommand Parameters");
      cc708::Parameter(m.data1, m.paramCount, service);
      break;
    case miscControlCode:
      if (DebugCCT) std::printf("\nMisc Control Code");
      r = handleMiscCodes(m.nonDisplayEvent, m.displayEvent, service);
      started608 = true;
      if (r >= generalError) std::printf("\nHandleMiscCodes returned %s ", ErrorString(r));
      break;
    case midRowControlCode:
      if (DebugCCT) std::printf("\nMidrow Control Code");
      r = handleMidRowCodes(m.displayEvent, service);
      started608 = true;
      if (r >= generalError) std::printf("\nHandleMidRowCodes returned %s ", ErrorString(r));
      break;
    case preambleAddressCode:
      if (DebugCCT) std::printf("\nPreamble Address Code");
      r = handlePreambleCodes(m.nonDisplayEvent);
      started608 = true;
      if (r >= generalError) std::printf("\nHandlePreambleCodes returned %s ", ErrorString(r));
      break;
    case extendedCode:
      if (DebugCCT) std::printf("\nExtended Code");
      r = handleExtendedCodes(m.displayEvent, service);
      if (r >= generalError) std::printf("\nhandleExtendedCode returned %s", ErrorString(r));
      break;
    case CCTaskDelete: GraphicsCtrlTaskRun = false; break;
    case CCReinitialize: {
      if (DebugCCT) std::printf("CCGCT: CCReinit in progress!!\n");
      // Re-initialisation takes two events. This one passes the order to the display task and
      // returns to the loop; the decoder state is rebuilt only when CCReinitDone arrives.
      CCFlushMessageQueue();
      started608 = false;
      if (CCPostUrgentDisplayRequest(CCReinitialize, service) != 0)
        std::printf("\n OS_SendUrgentMessage returned queueFullError");
      break;
    }
    case CCReinitDone:
      r = handleReinitializeGraphicsControl(service);
      if (r >= generalError) std::printf("\n CCGCT: handleReinitraphics returned %s", ErrorString(r));
      UpdateGraphicsLibraryStatus(1, CC_STATUS_GRAPHICS_LIBRARY);
      EnableDecoderSendEvents(1);
      if (DebugCCT) std::printf("CCGCT: CCReinit done!!\n");
      break;
    case seqErrorReset:
      CCClearWindows(255, service);
      ResetWindowRowColPositions(255, service);
      break;
    default:
      if (m.mainEvent >= setWindow0 && m.mainEvent <= setPenLocation) cc708::Command(m.mainEvent, service);
      break;
  }
}

namespace {

void CCGraphicsControlTask(uintptr_t) {
  int fd = -1;
  int fifo = CCCreateFifo(&fd);
  started608 = false;
  // If the FIFO could not be created, the loop is skipped but the leaving steps below still run,
  // so a termination sees the task as ended.
  while (fifo != 0 && GraphicsCtrlTaskRun) {
    CCMsg m{};
    uint32_t r = CCReceiveMessage(&m, fd);
    if (r >= generalError) {
      std::printf("\nCCGraphicsControlTask: OS_RecvMsg returned %s", ErrorString(r));
      break;
    }
    CCGraphicsControlEvent(m);
  }
  if (fifo != 0) CCDeleteFifo(fifo, &fd);
  // Set before the semaphore is looked at: a termination that creates it too late for this task to
  // see finds the flag instead.
  GraphicsCtrlTaskEnded = true;
  if (CCGraphicsCtrlKillSemaphore != 0) OS_GiveSemaphore(CCGraphicsCtrlKillSemaphore);
  // Only the side that gets false from the exchange removes the task, so it is never removed
  // twice.
  if (!GraphicsCtrlTaskRemoved.exchange(true)) OS_SelfDeleteTask();
}

}  // namespace

extern "C" {

ErrCode InitCCGraphicsControl(uint32_t service) {
  UpdateCurrentLineEvent(service);
  EmptyPending();
  if (tccTask == 0) {
    // The flags are reset before the spawn because the new task may run, and even end, before
    // OS_SpawnTask returns.
    GraphicsCtrlTaskRun = true;
    GraphicsCtrlTaskEnded = false;
    GraphicsCtrlTaskRemoved = false;
    tccTask = OS_SpawnTask(CCGraphicsControlTask, "tCCGfxControlTask", 100, 16384, 0);
    if (tccTask == 0) {
      std::printf("\nInitCCGraphicsControl : Error in tccTask creation");
      return illegalOperationError;
    }
  }
  uint32_t type = 0;
  QVVideoContext context = GetClosedCaptionType(&type);
  if (context == 0) {
    std::printf("\nGetclosedCaptionType : Returned null context");
    return illegalOperationError;
  }
  analogContext = digitalContext = line21Context = 0;
  if (type == native708CC) digitalContext = context;
  else if (type == native608CC) analogContext = context;
  else if (type == transcoded608CC) line21Context = context;
  else {
    std::printf("\nInitCCGraphicsControl : Invalid CC Type returned");
    return illegalOperationError;
  }
  UpdateCCContext(analogContext, digitalContext, line21Context);
  if (analogContext == 0 && line21Context == 0) {
    EnableDecoderSendEvents(1);
    return noError;
  }
  // Mode 4, pop-on, matches the starting value of gDisplay. This window is needed only for Line-21
  // captions; the 708 path has already returned.
  ErrCode r = CC608DefineWindow(4, 0, service);
  if (r >= generalError) {
    std::printf("\nInitCCGraphicsControl : CC608DefineWindow returns %s", ErrorString(r));
    EnableDecoderSendEvents(1);
    return r;
  }
  SetPenColor(0xF5F5F5, 0, 0, 0, 0x400000, gPenColor);
  EmptyPending();
  EnableDecoderSendEvents(1);
  return r;
}

ErrCode ReinitializeCCGraphicsControl(uint32_t service) {
  CCMsg m{};
  m.mainEvent = CCReinitialize;
  m.nonDisplayEvent = illegalCode;
  m.displayEvent = illegalCode;
  m.serviceType = service;
  // Success means only that the event was queued; the windows are torn down and rebuilt later, on
  // the control task.
  ErrCode r = CCSendUrgentMessage(&m);
  if (r >= generalError) std::printf("\nReintializeGraphicsControl : OS_SendMessage returned %s", ErrorString(r));
  return r;
}

ErrCode TerminateCCGraphicsControl(void) {
  // Created before GraphicsCtrlTaskEnded is read, so a task that leaves after that check finds a
  // semaphore to give.
  CCGraphicsCtrlKillSemaphore = OS_CreateCountingSemaphore("CCGraphicsCtrlKillSema4", 1, 0);
  if (CCGraphicsCtrlKillSemaphore == 0) return noError;
  // The order waits for room in the FIFO, the end is waited for a bounded
  // time; a task that cannot be told or does not end is deleted, so that
  // the shutdown goes on. A task that ended on a FIFO error is not waited for.
  if (tccTask != 0 && !GraphicsCtrlTaskEnded) {
    CCMsg m{};
    m.mainEvent = CCTaskDelete;
    m.nonDisplayEvent = null;
    m.displayEvent = null;
    const uint32_t posted = CCSendWaitingForRoom(
        [](const void* msg) -> uint32_t { return CCSendUrgentMessage(static_cast<const CCMsg*>(msg)); }, &m);
    if (posted >= generalError)
      std::printf("\nTerminateCCGraphicsControl: CCTaskDelete not posted: %s", ErrorString(posted));
    // Sending and waiting are each limited to 500 ticks. The flag is read again after a failed
    // wait, for a task that ended just as the time ran out.
    const bool ended = posted < generalError &&
                       (OS_TakeSemaphore_Wait(CCGraphicsCtrlKillSemaphore, kCCTaskEndTicks) == noError ||
                        GraphicsCtrlTaskEnded);
    if (!ended) {
      std::printf("\nTerminateCCGraphicsControl: tCCGfxControlTask did not end, deleted");
      if (!GraphicsCtrlTaskRemoved.exchange(true)) OS_DeleteTask(tccTask);
    }
  }
  OS_DeleteSemaphore(CCGraphicsCtrlKillSemaphore);
  CCGraphicsCtrlKillSemaphore = 0;
  // Zero lets the next InitCCGraphicsControl spawn the task again.
  tccTask = 0;
  return noError;
}

void OverrideCCGraphicsControlAttributes(CCAttributeSettings* s) {
  if (s == nullptr) return;
  if (s->restoreDefaults) {
    // The request is cleared in the caller's own record, so passing that record again does not
    // restore a second time.
    s->restoreDefaults = false;
    ccGraphicsControlOveride = false;
  } else {
    if (s->changePenFgColor) gPenColor.fg = s->penFgColor;
    if (s->changePenFgOpacity) gPenColor.fOpacity = s->penFgOpacity;
    if (s->changePenBgColor) gPenColor.bg = s->penBgColor;
    if (s->changePenBgOpacity) gPenColor.bOpacity = s->penBgOpacity;
    if (s->changePenEdge) gPenColor.edge = s->penEdge;
    if (s->changePenSize) penSize = s->penSize;
    if (s->changePenFont) currentFontStyle = s->penFont;
    cc708::OverridePen(s);
    ccGraphicsControlOveride = true;
  }
  uint32_t service = GetCurrentServiceType();
  // The pen values are stored before this event is posted, so the rebuilt captions use them.
  // Without a service from 1 to 67 they simply wait in the variables.
  if (service >= 1 && service <= 67) ReinitializeCCGraphicsControl(service);
}

}  // extern "C"
