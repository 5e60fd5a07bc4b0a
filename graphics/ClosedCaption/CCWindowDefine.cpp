// Window definition: creating or redefining a caption window, its place on
// the caption plane and its pixmap; the Line-21 window sized to the display.
#include <cstdio>
#include <cstdlib>

#include "CCGraphics.h"
#include "QVBlt.h"
#include "QVPixMapCreate.h"
#include "display_unit.h"

namespace {

// One window definition: its arguments and what its steps find and make.
struct Definition {
  // CCDefineWindow fills the members from here down to line21 by position, so their order must
  // match its initializer list. Swapping two uint32_t members would still compile and silently
  // exchange their values.
  uint32_t windowID, priority, anchorPoint;
  bool relPos;
  uint32_t anchorVertical, anchorHorizontal, rowCount, colCount;
  bool rowLock, colLock, windowVisible;
  uint32_t windowStyleID, penStyleID, service;
  bool line21;
  // The display and timing come from GetCurrentQVVideoInformation before the lock is taken.
  // FindOrMakeWindow rejects a null in either one, so the later steps use them unchecked.
  QVVideoDisplay* display = nullptr;
  DetailedVideoTiming* timing = nullptr;
  // Only values from generalError upwards count as failure. Conclude reads this field to decide
  // between activating the window and undoing the work.
  uint32_t result = noError;
  // While isNew is set, the window belongs to this definition alone until CompleteWindow puts it
  // in the list. An existing window stays owned by the list throughout.
  CCWindow* w = nullptr;
  bool isNew = false, grown = false, winStyleChanged = false, penStyleChanged = false;
  bool reshaped = false;  // an existing window that grew or changed style
  bool kept = false;      // the window's pixmap serves as it is
  QVPixMap* oldMap = nullptr;   // a reshaped window's pixmap, freed at the end
  QVPixMap* madeMap = nullptr;  // the pixmap this definition made
  // Plane pixels per grid cell, set by MeasureAnchorGrid and used by StoreAndPlace.
  float colFactor = 0, rowFactor = 0;
  CCFont* font = nullptr;
  // Border width in pixels, set by MakeWindowMap. CompleteWindow needs it again to find the old
  // text inside the old pixmap.
  uint32_t bw = 0;
};

// Returns false so that a step can record its error and stop the chain in one return statement.
bool Fail(Definition& d, uint32_t r) {
  d.result = r;
  std::printf("\n CCGraphics(CCDefineWindow): Error %s", ErrorString(r));
  return false;
}

// Style 0 stands for style 1, which is how ApplyStyles stores it. Redefining a window stored with
// style 1 and passing 0 is therefore no change, while 0 against 2 is one.
bool SameStyle(uint32_t a, uint32_t b) { return (a == 0 ? 1 : a) == (b == 0 ? 1 : b); }

// A Line-21 service has one window of fixed form.
bool Line21ArgumentsFit(const Definition& d) {
  // Other services pass at once, whatever their arguments. For Line-21 these are the values
  // CC608DefineWindow passes, so the two places must change together.
  if (!d.line21 || (d.windowID == 8 && d.priority == 0 && d.anchorPoint == 0 && d.rowLock && d.colLock &&
                    d.windowStyleID == 8 && d.penStyleID == 8)) {
    return true;
  }
  std::printf("\n CCGfx(CCDefWin): parameter(expected, passed) \n\t windowID (%d, %d) \t\n\t priority (%d, %d) "
              "\n\t anchorPoint (%d, %d) \n\t rowLock (%d, %d) \t\n\t colLock (%d, %d) \n\t windowStyleID (%d, %d) "
              "\n\t penStyleID (%d, %d)",
              8, d.windowID, 0, d.priority, 0, d.anchorPoint, 1, d.rowLock, 1, d.colLock, 8, d.windowStyleID, 8,
              d.penStyleID);
  return false;
}

// The window of that ID, or a new one; what changes for an existing one.
bool FindOrMakeWindow(Definition& d) {
  // Comes before any lookup or allocation, so d.w is still null and Conclude has nothing to undo.
  if (d.display == nullptr || d.timing == nullptr) {
    std::printf("\n CCGraphics(CCDefineWindow): Either Display and/or Timing not active");
    d.result = illegalOperationError;
    return false;
  }
  // The bound of 8 on anchorPoint keeps both anchorPoint % 3 and anchorPoint / 3 within 0 to 2 in
  // StoreAndPlace, and the style bound keeps the IDs inside the range the style lookups accept.
  if (d.windowID > 8 || d.priority > 7 || d.anchorPoint > 8 || d.windowStyleID > 8 || d.penStyleID > 8 ||
      !CCServiceValid(d.service)) {
    std::printf("\n CCGraphics(CCDefineWindow): Input parameter out of range");
    return Fail(d, illegalOperationError);
  }
  d.w = CCParseLinkedList(masterLinkedList, d.windowID);
  if (d.w == nullptr) {
    // Zeroed memory matters here: if a later step fails, CCFreeWindow runs on a half-built window
    // and relies on unset pointers being null.
    d.w = static_cast<CCWindow*>(std::calloc(1, sizeof(CCWindow)));
    if (d.w == nullptr) {
      std::printf("\n CCGraphics(CCDefineWindow): Memory allocation failed");
      return Fail(d, outOfOSResourcesError);
    }
    d.isNew = true;
    return true;
  }
  CCWindow* w = d.w;
  if (DebugCC) {
    std::printf("\n WINDOW ALREADY EXISTS!!!!\n prop    [old, new]");
    std::printf("\n row     [%d , %d]\n col     [%d , %d]\n penStyl [%d , %d]", w->rowCount, d.rowCount,
                w->colCount, d.colCount, w->penStyleID, d.penStyleID);
  }
  // Compared here because StoreAndPlace later overwrites the old counts. One larger count is
  // enough: going from 10 rows by 20 columns to 5 by 30 counts as grown, whereas 5 by 20 does not.
  d.grown = w->rowCount < d.rowCount || w->colCount < d.colCount;
  d.winStyleChanged = !SameStyle(w->windowStyleID, d.windowStyleID);
  d.penStyleChanged = !SameStyle(w->penStyleID, d.penStyleID);
  return true;
}

// Plane metrics and the anchor grid; the anchor and counts must lie in it.
bool MeasureAnchorGrid(Definition& d) {
  const double width = d.timing->horizontalActivePixels, height = d.timing->verticalActiveLines;
  // The grid spans 80 percent of the active picture, scaled to the caption plane. With 1920 active
  // pixels and a DscaleX of 1 that is 1536 pixels; StoreAndPlace adds the margin on the left and
  // top.
  const int32_t horz = static_cast<int32_t>(width * 0.8 / DscaleX);
  const int32_t vert = static_cast<int32_t>(height * 0.8 / DscaleY);
  // Nine times the ratio, cut to an integer, gives 12 for 4:3 and 16 for 16:9. Anything else takes
  // the last branch below.
  const int aspect = static_cast<int>(d.display->aspectRatio * 9);
  const uint32_t av = d.anchorVertical, ah = d.anchorHorizontal, rows = d.rowCount, cols = d.colCount;
  // The 100 by 100 grid holds for relative positions and for aspect ratios other than the two
  // handled below.
  uint32_t gridCols = 100, gridRows = 100;
  bool inRange = true;
  if (!d.relPos) {
    if (aspect == 12) {
      gridCols = 160, gridRows = 75;
      // Counts are one less than the real number, as SizeTextArea adds one to each: rows < 15
      // allows 15 rows and cols < 32 allows 32 columns. Line-21 skips the test because its row
      // count is worked out from the font height.
      if (!d.line21) inRange = av < 75 && ah < 160 && rows < 15 && cols < 32;
    } else if (aspect == 16) {
      gridCols = 210, gridRows = 75;
      if (!d.line21) inRange = av < 75 && ah < 210 && rows < 15 && cols < 42;
    } else {
      inRange = av < 100 && ah < 100 && cols < 15 && (d.line21 || rows < 15);
    }
  }
  if (!inRange) {
    std::printf("\n CCGraphics(CCDefineWindow): Error in anchor coordinates %s", ErrorString(rangeError));
    return Fail(d, rangeError);
  }
  // Continuing the 1536 pixel example, a 210 column grid gives about 7.31 pixels per cell, so the
  // factors have to stay fractional.
  d.colFactor = static_cast<float>(horz) / static_cast<float>(gridCols);
  d.rowFactor = static_cast<float>(vert) / static_cast<float>(gridRows);
  if (DebugCC) {
    std::printf("\n no_horz_pixels is %d and no_vert_pixels is %d", horz, vert);
    if (!d.relPos) std::printf("\n rowCount & colCount verified! [ %d, %d]", rows, cols);
    std::printf("\n no_grid_cols = %d   and  no_grid_rows = %d", gridCols, gridRows);
    std::printf("\n G_to_P_rowfactor = %f \n G_to_P_colfactor = %f", d.rowFactor, d.colFactor);
  }
  return true;
}

// The window and pen styles (their attributes when new or changed) and the
// font they call for.
bool ApplyStyles(Definition& d) {
  CCWindow* w = d.w;
  // The IDs must be stored before the two calls below, which read them from the window to choose
  // the style.
  w->windowStyleID = d.windowStyleID == 0 ? 1 : d.windowStyleID;
  w->penStyleID = d.penStyleID == 0 ? 1 : d.penStyleID;
  // An unchanged style is not copied again, so attributes altered since the window was made
  // survive a plain redefinition. The isNew argument also tells the callee to allocate the record.
  if (d.isNew || d.winStyleChanged) {
    d.result = GetPredefinedWindowAttributes(w, d.isNew);
    if (d.result >= generalError) {
      std::printf("\nCCGraphics(CCDefineWindow): GetPredefWinAttr returned %s", ErrorString(d.result));
      return false;
    }
  }
  if (d.isNew || d.penStyleChanged) {
    d.result = GetPredefinedPenAttributes(w, d.isNew);
    if (d.result >= generalError) {
      std::printf("\nCCGraphics(CCDefineWindow): GetPredefPenAttr returned %s", ErrorString(d.result));
      return false;
    }
  }
  // The style copy leaves the pen position alone, so only a new window starts at row 0, column 0.
  // An existing one keeps its pen where it was, even when the pen style changes.
  if (d.isNew) {
    w->penAttr->penLoc = CCPenLocation{0, 0};
    w->penAttr->stepRow = w->penAttr->stepCol = 0;
  }
  // Looked up from the attributes rather than from the style ID, because the user's overrides may
  // have replaced the size or the font.
  d.font = CCFindFont(w->penAttr->penSize, w->penAttr->font, w->penAttr->italics);
  if (d.font == nullptr) {
    std::printf("\n CCGraphics(CCDefineWindow): Font not initialized");
    d.result = illegalOperationError;
    return false;
  }
  return true;
}

// The text area for the new counts; a reshaped window remembers its old one.
bool SizeTextArea(Definition& d) {
  CCWindow* w = d.w;
  const uint32_t charW = d.font->maxCharWidth;
  // One is added because the counts start from zero. With 31 columns passed and characters 20
  // pixels wide, the area is 32 * 20 = 640 pixels.
  const uint32_t needW = (d.colCount + 1) * charW, needH = (d.rowCount + 1) * d.font->maxCharHeight;
  // A window that only shrinks, with the same styles, is not reshaped. It takes the simple path
  // below and may keep its pixmap.
  d.reshaped = !d.isNew && (d.grown || d.winStyleChanged || d.penStyleChanged);
  if (!d.reshaped) {
    w->prevRowCount = w->prevColCount = w->prevTextAWidth = w->prevTextAHeight = 0;
    w->prevScrollDir = w->prevPrintDir = 0;
    w->textAWidth = needW;
    w->textAHeight = needH;
    return true;
  }
  // Must run before the sizes below change and before StoreAndPlace writes the new counts.
  // CCGetNewWindowRect uses the remembered text area to place the old text in the new pixmap.
  w->prevRowCount = w->rowCount;
  w->prevColCount = w->colCount;
  w->prevTextAWidth = w->textAWidth;
  w->prevTextAHeight = w->textAHeight;
  w->prevScrollDir = w->winAttr->scrollDir;
  w->prevPrintDir = w->winAttr->printDir;
  const uint32_t pd = w->winAttr->printDir;
  // For print directions 0 and 1 the height follows the new row count exactly, while the width
  // never drops below what the window already had.
  if (pd <= 1) {
    w->textAWidth = w->textAWidth > needW ? w->textAWidth : needW;
    w->textAHeight = needH;
  } else if (pd <= 3) {
    // For print directions 2 and 3 the height never drops, and the width moves by the difference
    // in columns.
    w->textAHeight = w->textAHeight > needH ? w->textAHeight : needH;
    if (d.colCount >= w->colCount) {
      w->textAWidth += (d.colCount - w->colCount) * charW;
    } else {
      // Fewer columns take their width off again, never below what the
      // new count needs (the unsigned difference would wrap round).
      const uint32_t less = (w->colCount - d.colCount) * charW;
      // Example with 10 pixel characters, going from 31 to 20 columns: less is 110 and needW is
      // 210. An old width of 320 gives 320 - 110 = 210, and an old width of 300 falls below 320
      // and is set to 210 directly.
      w->textAWidth = w->textAWidth >= needW + less ? w->textAWidth - less : needW;
    }
  }
  return true;
}

// Anchor to plane pixels, in single precision as the grid factors are.
int32_t PlaneOffset(uint32_t anchor, float factor, uint32_t size, uint32_t where) {
  // The where argument is 0 for the near edge, 1 for the middle and 2 for the far edge. Anchor 100
  // with factor 7 and size 300 gives 700, 550 or 400. The result may be negative, which
  // StoreAndPlace checks.
  float p = static_cast<float>(anchor) * factor;
  if (where == 1) p -= static_cast<float>(size / 2);
  if (where == 2) p -= static_cast<float>(size);
  return static_cast<int32_t>(p);
}

// The window's fields, and its place on the caption plane.
bool StoreAndPlace(Definition& d) {
  CCWindow* w = d.w;
  w->windowID = d.windowID;
  w->priority = d.priority;
  w->rowCount = d.rowCount;
  w->colCount = d.colCount;
  w->rowLock = d.rowLock;
  w->colLock = d.colLock;
  w->windowVisible = d.windowVisible;
  w->service = d.service;
  // The position stored below is already the top left corner in plane pixels, so the anchor point
  // is reset to 0 and relPos to false. Keeping the caller's values would describe a position that
  // has already been converted.
  w->anchorPoint = 0;
  w->relPos = false;
  // The anchor points form a 3 by 3 grid, with the remainder giving the column and the quotient
  // the row. Point 7 gives 7 % 3 = 1 and 7 / 3 = 2, the middle of the bottom edge.
  int32_t x = PlaneOffset(d.anchorHorizontal, d.colFactor, w->textAWidth, d.anchorPoint % 3);
  int32_t y = PlaneOffset(d.anchorVertical, d.rowFactor, w->textAHeight, d.anchorPoint / 3);
  // A tenth of the plane is added on the left and on the top, which goes with the grid's 80
  // percent span.
  x += static_cast<int32_t>(hPixels / (10 * DscaleX));
  y += static_cast<int32_t>(vLines / (10 * DscaleY));
  if (DebugCC) {
    std::printf("\n aP = %d   aV = %d  dtpC  = %f ", d.anchorPoint, d.anchorVertical, d.rowFactor);
    std::printf("\n aHP is %d and aVP is %d", x, y);
    std::printf("\n borderType is %d", w->winAttr->borderType);
  }
  // The casts catch negative positions too: -1 becomes 4294967295 and fails the upper bound. Only
  // the top left corner is tested, not the far edges of the window.
  if (static_cast<uint32_t>(x) > 1920 || static_cast<uint32_t>(y) > 1080) {
    std::printf("\n CCGraphics(CCDefineWindow): anchorV or anchorH invalid");
    d.result = illegalOperationError;
    return false;
  }
  w->anchorHorizontal = static_cast<uint32_t>(x);
  w->anchorVertical = static_cast<uint32_t>(y);
  return true;
}

// Makes an RGB32 pixmap in device memory. On success it is recorded both in the window and in
// madeMap, so that Conclude can tell a pixmap made by this definition from an earlier one.
uint32_t CreateWindowMap(Definition& d, int32_t pW, int32_t pH, const char* tag) {
  if (DebugCC) std::printf("\n Args to createPixmap is pX %d   pY %d   pW %d   pH %d ", 0, 0, pW, pH);
  QVPixMap* m = nullptr;
  ErrCode r = CreateQVPixMap(0, 0, pW, pH, RGB32, nullptr, 1, 0, kQVPixMapInDeviceMemory, &m, tag,
                             static_cast<int>(d.windowID));
  // On failure windowMap is left as the caller set it. The callers leave it null beforehand, so no
  // pointer to a freed pixmap remains.
  if (r < generalError) {
    d.w->windowMap = m;
    d.madeMap = m;
  }
  return r;
}

// The pixmap of text area and border: made for a new or reshaped window,
// remade when the old one is too small, else kept.
bool MakeWindowMap(Definition& d) {
  CCWindow* w = d.w;
  d.bw = CCGetBorderWidth(w->winAttr->borderType);
  // The border lies outside the text area on both sides: 640 pixels of text with a 5 pixel border
  // need a pixmap 650 wide.
  const int32_t pW = static_cast<int32_t>(w->textAWidth + 2 * d.bw), pH = static_cast<int32_t>(w->textAHeight + 2 * d.bw);
  if (DebugCC) std::printf("\n borderWidth is %d\n pW %d pH %d", d.bw, pW, pH);
  if (d.isNew) {
    d.result = CreateWindowMap(d, pW, pH, "CCWindowMap_ID(%d)");
  } else if (d.reshaped) {
    // The old pixmap must outlive the creation of the new one, because CompleteWindow copies its
    // text across. From here oldMap holds it, and Conclude frees it on success and failure alike.
    d.oldMap = w->windowMap;
    w->windowMap = nullptr;
    d.result = CreateWindowMap(d, pW, pH, "CCWindowMap_nId(%d)");
    if (d.result >= generalError)
      std::printf("\nCCGraphics(CCDefineWindow):1 CreateQVPixMap returned %s", ErrorString(d.result));
  } else if (w->windowMap == nullptr || w->windowMap->w < pW || w->windowMap->h < pH) {
    if (w->windowMap != nullptr) FreeQVPixMap(w->windowMap);
    w->windowMap = nullptr;
    d.result = CreateWindowMap(d, pW, pH, "CCWindowMap_ID(%d)");
  } else {
    // The pixmap may be larger than needed, which is fine. Its contents stay, and CompleteWindow
    // does not draw the border again.
    d.kept = true;
  }
  if (d.result >= generalError) {
    std::printf("\nCCGraphics(CCDefineWindow): CreateQVPixMap returned %s", ErrorString(d.result));
    return false;
  }
  return true;
}

// The text buffer of a new window, the border, a reshaped window's old text
// moved over, and a new window put in the list.
bool CompleteWindow(Definition& d) {
  CCWindow* w = d.w;
  if (d.isNew) {
    // Only a new window gets a buffer; a redefined one goes on using its own. It is freed by
    // CCFreeWindow.
    w->textBuffer = static_cast<char*>(std::calloc(CC_TEXT_BUFFER_SIZE, 1));
    if (w->textBuffer == nullptr) {
      d.result = illegalOperationError;
      return false;
    }
  }
  if (!d.kept) {
    // A border failure is only reported. It does not touch d.result, so the definition still
    // succeeds.
    uint32_t r = CCCreateBorder(0, 0, w);
    if (r >= generalError) std::printf("\nCCGraphics(CCDefineWindow): CCCreateBorder returned %s", ErrorString(r));
  }
  if (d.reshaped && d.oldMap != nullptr) {
    QV_RECT target;
    CCGetNewWindowRect(&target, w, 0, 0, d.bw);
    // An all-zero rectangle is how CCGetNewWindowRect reports that it found no place, for instance
    // for an unsupported pair of print and scroll directions.
    if (target.x == 0 && target.y == 0 && target.w == 0 && target.h == 0) {
      std::printf("\n CCDefineWindow(CCGraphics): CCGetNewWindowRect returned %s", ErrorString(d.result));
      d.result = illegalOperationError;
      return false;
    }
    // If the old text area does not fit in the new pixmap, the text is not copied and the
    // definition carries on.
    if (w->windowMap->w >= target.w && w->windowMap->h >= target.h) {
      QV_RECT src{static_cast<int32_t>(d.bw), static_cast<int32_t>(d.bw), static_cast<int32_t>(w->prevTextAWidth),
                  static_cast<int32_t>(w->prevTextAHeight)};
      // The copy must be finished before this function returns, as Conclude then frees oldMap, its
      // source.
      if (QVBLT(d.oldMap, w->windowMap, &src, &target)) WaitForQVBLTDone();
    }
  }
  // Comes last, after every step that can fail, so the list never holds a half-built window.
  if (d.isNew) {
    if (DebugCC) std::printf("\n Appending new node!");
    CCAppendLinkedList(&masterLinkedList, w);
  }
  return true;
}

// A defined window becomes the active one; a failed definition takes back
// what it made.
void Conclude(Definition& d) {
  if (d.result < generalError) {
    if (DebugCC) PrintNode(d.w);
    // Set only on success; a failed definition leaves the previously active window in place.
    activeWindow = d.w;
  } else if (d.w != nullptr) {
    // A new window that failed never reached the list, so it can be freed directly. CCFreeWindow
    // also releases its pixmap, which is why madeMap is not freed separately here.
    if (d.isNew) {
      if (DebugCC) std::printf("\n CCGraphics: Freeing mem allocated to tempWindow");
      CCFreeWindow(d.w);
    } else if (d.madeMap != nullptr) {
      // An existing window stays in the list but loses the pixmap made here. The null pointer
      // makes a later definition create a fresh one.
      FreeQVPixMap(d.madeMap);
      d.w->windowMap = nullptr;
    }
  }
  if (d.oldMap != nullptr) FreeQVPixMap(d.oldMap);
}

}  // namespace

extern "C" {

// Finds where the previous text area goes inside the present pixmap, keeping its size, so that old
// text stays at the edge that the print and scroll directions call for. The result is all zero
// when no place can be given.
QV_RECT* CCGetNewWindowRect(QV_RECT* out, const CCWindow* w, int32_t x0, int32_t y0, uint32_t borderWidth) {
  *out = QV_RECT{0, 0, 0, 0};
  if (w == nullptr || w->windowMap == nullptr || w->winAttr == nullptr) return out;
  int32_t W = w->windowMap->w, H = w->windowMap->h, bw = static_cast<int32_t>(borderWidth);
  int32_t pw = static_cast<int32_t>(w->prevTextAWidth), ph = static_cast<int32_t>(w->prevTextAHeight);
  // With a pixmap 330 wide, a border of 5, old text 200 wide and x0 at 0, left is 5 and right is
  // 330 - 5 - 200 = 125.
  int32_t left = x0 + bw, right = x0 + W - bw - pw, top = y0 + bw, bottom = y0 + H - bw - ph;
  int32_t x, y;
  // Print direction and scroll direction are packed into one number, four scroll values to each
  // print value: print 1 with scroll 3 gives 7, the top right corner. Only pairs in which text
  // prints along one axis and scrolls along the other have a case.
  switch (w->winAttr->printDir * 4 + w->winAttr->scrollDir) {
    case 0 * 4 + 2: x = left, y = bottom; break;
    case 0 * 4 + 3: x = left, y = top; break;
    case 1 * 4 + 2: x = right, y = bottom; break;
    case 1 * 4 + 3: x = right, y = top; break;
    case 2 * 4 + 0: x = right, y = top; break;
    case 2 * 4 + 1: x = left, y = top; break;
    case 3 * 4 + 0: x = right, y = bottom; break;
    case 3 * 4 + 1: x = left, y = bottom; break;
    default: return out;
  }
  *out = QV_RECT{x, y, pw, ph};
  return out;
}

ErrCode CCDefineWindow(uint32_t windowID, uint32_t priority, uint32_t anchorPoint, bool relPos,
                       uint32_t anchorVertical, uint32_t anchorHorizontal, uint32_t rowCount, uint32_t colCount,
                       bool rowLock, bool colLock, bool windowVisible, uint32_t windowStyleID, uint32_t penStyleID,
                       uint32_t service) {
  if (DebugCC) std::printf("DefineWindow: %d\n", windowID);
  // Everything after line21 keeps its default value. Whether the service is Line-21 is settled
  // once here, for all the steps.
  Definition d{windowID,      priority,    anchorPoint,  relPos,         anchorVertical,
               anchorHorizontal, rowCount, colCount,     rowLock,        colLock,
               windowVisible, windowStyleID, penStyleID, service,        CCServiceIsLine21(service)};
  // Returns before the lock and before any window is looked up, so a rejected Line-21 call changes
  // nothing.
  if (!Line21ArgumentsFit(d)) return illegalOperationError;
  GetCurrentQVVideoInformation(0, &d.display, &d.timing);
  // Held until Conclude is done, because the steps read and change the window list, the windows
  // and the active window.
  CCLock();
  // Each step leaves its result in d and says whether the next one runs.
  (void)(FindOrMakeWindow(d) && MeasureAnchorGrid(d) && ApplyStyles(d) && SizeTextArea(d) &&
         StoreAndPlace(d) && MakeWindowMap(d) && CompleteWindow(d));
  // Runs however far the chain got, since it both activates a finished window and cleans up after
  // a failed one.
  Conclude(d);
  CCUnlock();
  return static_cast<ErrCode>(d.result);
}

ErrCode CC608DefineWindow(uint32_t displayMode, uint32_t ignored, uint32_t service) {
  (void)ignored;
  if (!CCServiceIsLine21(service)) {
    std::printf("\n CC608DefineWindow : Invalid Service \n");
    return illegalOperationError;
  }
  QVVideoDisplay* display = nullptr;
  DetailedVideoTiming* timing = nullptr;
  GetCurrentQVVideoInformation(0, &display, &timing);
  if (timing == nullptr) {
    std::printf("\n CCGraphics(CC608DefineWindow): Timing not active");
    return illegalOperationError;
  }
  // Only mode 3 makes the window visible from the start; 4 and 5 define it hidden. The mode is
  // also stored as the window's display attribute below.
  if (displayMode < 3 || displayMode > 5) {
    std::printf("\n CCGraphics(CC608DefineWindow): displayEffect out of range");
    return illegalOperationError;
  }
  uint32_t lines = static_cast<uint32_t>(timing->verticalActiveLines * 0.8);
  const CCPenAttributes* style = PEN_STYLE[8];
  if (style == nullptr) return illegalOperationError;
  const CCAttributeSettings* o = overrideSettings;
  // The size and font are chosen the same way as in GetPredefinedPenAttributes, override first and
  // style second. The row count must be based on the font that ApplyStyles will pick, or the rows
  // would not fit.
  uint32_t size = o != nullptr && o->changePenSize ? o->penSize : style->penSize;
  uint32_t fontStyle = o != nullptr && o->changePenFont ? o->penFont : style->font;
  CCFont* font = CCFindFont(size, fontStyle, style->italics);
  if (font == nullptr) {
    std::printf("\n CCGraphics(CCDefineWindow): Font not initialized");
    return illegalOperationError;
  }
  // One is taken off because CCDefineWindow counts from zero. With 864 lines, a DscaleY of 1 and
  // characters 54 high, 864 / 54 = 16 rows, passed as 15.
  uint32_t rowCount = lines / (DscaleY * font->maxCharHeight) - 1;
  if (DebugCC) {
    std::printf("\n CC608DefineWindow: Calling CCDefineWindow with following para:");
    std::printf("\n CC608DefineWindow: rowCount = %d\n", rowCount);
  }
  ErrCode r = CCDefineWindow(8, 0, 0, false, 0, 0, rowCount, 31, true, true, displayMode == 3, 8, 8, service);
  if (r >= generalError) {
    std::printf("\n CCGraphics(CC608DefineWindow): CCDefineWindow returned %s", ErrorString(r));
    return r;
  }
  // CCDefineWindow has already released the lock, so it is taken again for this change.
  CCLock();
  if (masterLinkedList != nullptr && masterLinkedList->winAttr != nullptr)
    masterLinkedList->winAttr->display = displayMode;
  CCUnlock();
  return r;
}

// Returns the stored rowCount, or 0 if there is no Line-21 window. The count is copied under the
// lock; afterwards the pointer is only compared with null and never followed.
uint32_t GetCC608LineCount(void) {
  CCLock();
  CCWindow* w = CCParseLinkedList(masterLinkedList, CC_LINE21_WINDOW);
  uint32_t n = w != nullptr ? w->rowCount : 0;
  CCUnlock();
  if (DebugCC) {
    if (w != nullptr) std::printf("\n GetCC608LineCount: rowCount %d", n);
    else std::printf("\n GetCC608LineCount: window not found ");
  }
  return n;
}

}  // extern "C"
