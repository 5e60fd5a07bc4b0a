// Window definition: creating or redefining a caption window, its place on
// the caption plane and its pixmap; the Line-21 window sized to the display.
#include <cstdio>
#include <cstdlib>

#include "CCGraphics.h"
#include "QVBlt.h"
#include "QVPixMapCreate.h"
#include "display_unit.h"

extern "C" {

QV_RECT* CCGetNewWindowRect(QV_RECT* out, const CCWindow* w, int32_t x0, int32_t y0, uint32_t borderWidth) {
  *out = QV_RECT{0, 0, 0, 0};
  if (w == nullptr || w->windowMap == nullptr || w->winAttr == nullptr) return out;
  int32_t W = w->windowMap->w, H = w->windowMap->h, bw = static_cast<int32_t>(borderWidth);
  int32_t pw = static_cast<int32_t>(w->prevTextAWidth), ph = static_cast<int32_t>(w->prevTextAHeight);
  int32_t left = x0 + bw, right = x0 + W - bw - pw, top = y0 + bw, bottom = y0 + H - bw - ph;
  int32_t x, y;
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
  const bool line21 = CCServiceIsLine21(service);
  if (line21 && (windowID != 8 || priority != 0 || anchorPoint != 0 || !rowLock || !colLock ||
                 windowStyleID != 8 || penStyleID != 8)) {
    std::printf("\n CCGfx(CCDefWin): parameter(expected, passed) \n\t windowID (%d, %d) \t\n\t priority (%d, %d) "
                "\n\t anchorPoint (%d, %d) \n\t rowLock (%d, %d) \t\n\t colLock (%d, %d) \n\t windowStyleID (%d, %d) "
                "\n\t penStyleID (%d, %d)",
                8, windowID, 0, priority, 0, anchorPoint, 1, rowLock, 1, colLock, 8, windowStyleID, 8, penStyleID);
    return illegalOperationError;
  }
  QVVideoDisplay* display = nullptr;
  DetailedVideoTiming* timing = nullptr;
  GetCurrentQVVideoInformation(0, &display, &timing);
  CCLock();
  uint32_t result = noError;
  CCWindow* w = nullptr;
  bool isNew = false, grown = false, winStyleChanged = false, penStyleChanged = false;
  QVPixMap* oldMap = nullptr;
  QVPixMap* madeMap = nullptr;
  uint32_t bw = 0;
  auto same = [](uint32_t a, uint32_t b) { return (a == 0 ? 1 : a) == (b == 0 ? 1 : b); };
  auto fail = [&](uint32_t r) {
    result = r;
    std::printf("\n CCGraphics(CCDefineWindow): Error %s", ErrorString(r));
  };
  do {
    if (display == nullptr || timing == nullptr) {
      std::printf("\n CCGraphics(CCDefineWindow): Either Display and/or Timing not active");
      result = illegalOperationError;
      break;
    }
    if (windowID > 8 || priority > 7 || anchorPoint > 8 || windowStyleID > 8 || penStyleID > 8 ||
        !CCServiceValid(service)) {
      std::printf("\n CCGraphics(CCDefineWindow): Input parameter out of range");
      fail(illegalOperationError);
      break;
    }
    w = CCParseLinkedList(masterLinkedList, windowID);
    if (w == nullptr) {
      w = static_cast<CCWindow*>(std::calloc(1, sizeof(CCWindow)));
      if (w == nullptr) {
        std::printf("\n CCGraphics(CCDefineWindow): Memory allocation failed");
        fail(outOfOSResourcesError);
        break;
      }
      isNew = true;
    } else {
      if (DebugCC) {
        std::printf("\n WINDOW ALREADY EXISTS!!!!\n prop    [old, new]");
        std::printf("\n row     [%d , %d]\n col     [%d , %d]\n penStyl [%d , %d]", w->rowCount, rowCount,
                    w->colCount, colCount, w->penStyleID, penStyleID);
      }
      grown = w->rowCount < rowCount || w->colCount < colCount;
      winStyleChanged = !same(w->windowStyleID, windowStyleID);
      penStyleChanged = !same(w->penStyleID, penStyleID);
    }
    // Plane metrics and the anchor grid.
    const double width = timing->horizontalActivePixels, height = timing->verticalActiveLines;
    const int32_t horz = static_cast<int32_t>(width * 0.8 / DscaleX);
    const int32_t vert = static_cast<int32_t>(height * 0.8 / DscaleY);
    const int aspect = static_cast<int>(display->aspectRatio * 9);
    uint32_t gridCols = 100, gridRows = 100;
    bool inRange = true;
    if (!relPos) {
      if (aspect == 12) {
        gridCols = 160, gridRows = 75;
        if (!line21) inRange = anchorVertical < 75 && anchorHorizontal < 160 && rowCount < 15 && colCount < 32;
      } else if (aspect == 16) {
        gridCols = 210, gridRows = 75;
        if (!line21) inRange = anchorVertical < 75 && anchorHorizontal < 210 && rowCount < 15 && colCount < 42;
      } else {
        inRange = anchorVertical < 100 && anchorHorizontal < 100 && colCount < 15 && (line21 || rowCount < 15);
      }
    }
    if (!inRange) {
      std::printf("\n CCGraphics(CCDefineWindow): Error in anchor coordinates %s", ErrorString(rangeError));
      fail(rangeError);
      break;
    }
    const float colFactor = static_cast<float>(horz) / static_cast<float>(gridCols);
    const float rowFactor = static_cast<float>(vert) / static_cast<float>(gridRows);
    if (DebugCC) {
      std::printf("\n no_horz_pixels is %d and no_vert_pixels is %d", horz, vert);
      if (!relPos) std::printf("\n rowCount & colCount verified! [ %d, %d]", rowCount, colCount);
      std::printf("\n no_grid_cols = %d   and  no_grid_rows = %d", gridCols, gridRows);
      std::printf("\n G_to_P_rowfactor = %f \n G_to_P_colfactor = %f", rowFactor, colFactor);
    }
    w->windowStyleID = windowStyleID == 0 ? 1 : windowStyleID;
    w->penStyleID = penStyleID == 0 ? 1 : penStyleID;
    if (isNew || winStyleChanged) {
      result = GetPredefinedWindowAttributes(w, isNew);
      if (result >= generalError) {
        std::printf("\nCCGraphics(CCDefineWindow): GetPredefWinAttr returned %s", ErrorString(result));
        break;
      }
    }
    if (isNew || penStyleChanged) {
      result = GetPredefinedPenAttributes(w, isNew);
      if (result >= generalError) {
        std::printf("\nCCGraphics(CCDefineWindow): GetPredefPenAttr returned %s", ErrorString(result));
        break;
      }
    }
    if (isNew) {
      w->penAttr->penLoc = CCPenLocation{0, 0};
      w->penAttr->stepRow = w->penAttr->stepCol = 0;
    }
    CCFont* font = CCFindFont(w->penAttr->penSize, w->penAttr->font, w->penAttr->italics);
    if (font == nullptr) {
      std::printf("\n CCGraphics(CCDefineWindow): Font not initialized");
      result = illegalOperationError;
      break;
    }
    const uint32_t needW = (colCount + 1) * font->maxCharWidth, needH = (rowCount + 1) * font->maxCharHeight;
    const bool reshaped = !isNew && (grown || winStyleChanged || penStyleChanged);
    if (reshaped) {
      w->prevRowCount = w->rowCount;
      w->prevColCount = w->colCount;
      w->prevTextAWidth = w->textAWidth;
      w->prevTextAHeight = w->textAHeight;
      w->prevScrollDir = w->winAttr->scrollDir;
      w->prevPrintDir = w->winAttr->printDir;
      uint32_t pd = w->winAttr->printDir;
      if (pd <= 1) {
        w->textAWidth = w->textAWidth > needW ? w->textAWidth : needW;
        w->textAHeight = needH;
      } else if (pd <= 3) {
        w->textAHeight = w->textAHeight > needH ? w->textAHeight : needH;
        if (colCount >= w->colCount) {
          w->textAWidth += (colCount - w->colCount) * font->maxCharWidth;
        } else {
          // Fewer columns take their width off again, never below what the
          // new count needs (the unsigned difference would wrap round).
          const uint32_t less = (w->colCount - colCount) * font->maxCharWidth;
          w->textAWidth = w->textAWidth >= needW + less ? w->textAWidth - less : needW;
        }
      }
    } else {
      w->prevRowCount = w->prevColCount = w->prevTextAWidth = w->prevTextAHeight = 0;
      w->prevScrollDir = w->prevPrintDir = 0;
      w->textAWidth = needW;
      w->textAHeight = needH;
    }
    w->windowID = windowID;
    w->priority = priority;
    w->rowCount = rowCount;
    w->colCount = colCount;
    w->rowLock = rowLock;
    w->colLock = colLock;
    w->windowVisible = windowVisible;
    w->service = service;
    w->anchorPoint = 0;
    w->relPos = false;
    // Anchor to plane pixels, in single precision as the grid factors are.
    auto place = [](uint32_t anchor, float factor, uint32_t size, uint32_t where) {
      float p = static_cast<float>(anchor) * factor;
      if (where == 1) p -= static_cast<float>(size / 2);
      if (where == 2) p -= static_cast<float>(size);
      return static_cast<int32_t>(p);
    };
    int32_t x = place(anchorHorizontal, colFactor, w->textAWidth, anchorPoint % 3);
    int32_t y = place(anchorVertical, rowFactor, w->textAHeight, anchorPoint / 3);
    x += static_cast<int32_t>(hPixels / (10 * DscaleX));
    y += static_cast<int32_t>(vLines / (10 * DscaleY));
    if (DebugCC) {
      std::printf("\n aP = %d   aV = %d  dtpC  = %f ", anchorPoint, anchorVertical, rowFactor);
      std::printf("\n aHP is %d and aVP is %d", x, y);
      std::printf("\n borderType is %d", w->winAttr->borderType);
    }
    if (static_cast<uint32_t>(x) > 1920 || static_cast<uint32_t>(y) > 1080) {
      std::printf("\n CCGraphics(CCDefineWindow): anchorV or anchorH invalid");
      result = illegalOperationError;
      break;
    }
    w->anchorHorizontal = static_cast<uint32_t>(x);
    w->anchorVertical = static_cast<uint32_t>(y);
    bw = CCGetBorderWidth(w->winAttr->borderType);
    const int32_t pW = static_cast<int32_t>(w->textAWidth + 2 * bw), pH = static_cast<int32_t>(w->textAHeight + 2 * bw);
    if (DebugCC) std::printf("\n borderWidth is %d\n pW %d pH %d", bw, pW, pH);
    bool kept = false;
    auto create = [&](const char* tag) -> uint32_t {
      if (DebugCC) std::printf("\n Args to createPixmap is pX %d   pY %d   pW %d   pH %d ", 0, 0, pW, pH);
      QVPixMap* m = nullptr;
      ErrCode r = CreateQVPixMap(0, 0, pW, pH, RGB32, nullptr, 1, 0, kQVPixMapInDeviceMemory, &m, tag,
                                 static_cast<int>(windowID));
      if (r < generalError) {
        w->windowMap = m;
        madeMap = m;
      }
      return r;
    };
    if (isNew) {
      result = create("CCWindowMap_ID(%d)");
    } else if (reshaped) {
      oldMap = w->windowMap;
      w->windowMap = nullptr;
      result = create("CCWindowMap_nId(%d)");
      if (result >= generalError)
        std::printf("\nCCGraphics(CCDefineWindow):1 CreateQVPixMap returned %s", ErrorString(result));
    } else if (w->windowMap == nullptr || w->windowMap->w < pW || w->windowMap->h < pH) {
      if (w->windowMap != nullptr) FreeQVPixMap(w->windowMap);
      w->windowMap = nullptr;
      result = create("CCWindowMap_ID(%d)");
    } else {
      kept = true;
    }
    if (result >= generalError) {
      std::printf("\nCCGraphics(CCDefineWindow): CreateQVPixMap returned %s", ErrorString(result));
      break;
    }
    if (isNew) {
      w->textBuffer = static_cast<char*>(std::calloc(CC_TEXT_BUFFER_SIZE, 1));
      if (w->textBuffer == nullptr) {
        result = illegalOperationError;
        break;
      }
    }
    if (!kept) {
      uint32_t r = CCCreateBorder(0, 0, w);
      if (r >= generalError) std::printf("\nCCGraphics(CCDefineWindow): CCCreateBorder returned %s", ErrorString(r));
    }
    if (reshaped && oldMap != nullptr) {
      QV_RECT target;
      CCGetNewWindowRect(&target, w, 0, 0, bw);
      if (target.x == 0 && target.y == 0 && target.w == 0 && target.h == 0) {
        std::printf("\n CCDefineWindow(CCGraphics): CCGetNewWindowRect returned %s", ErrorString(result));
        result = illegalOperationError;
        break;
      }
      if (w->windowMap->w >= target.w && w->windowMap->h >= target.h) {
        QV_RECT src{static_cast<int32_t>(bw), static_cast<int32_t>(bw), static_cast<int32_t>(w->prevTextAWidth),
                    static_cast<int32_t>(w->prevTextAHeight)};
        if (QVBLT(oldMap, w->windowMap, &src, &target)) WaitForQVBLTDone();
      }
    }
    if (isNew) {
      if (DebugCC) std::printf("\n Appending new node!");
      CCAppendLinkedList(&masterLinkedList, w);
    }
  } while (false);
  if (result < generalError) {
    if (DebugCC) PrintNode(w);
    activeWindow = w;
  } else if (w != nullptr) {
    if (isNew) {
      if (DebugCC) std::printf("\n CCGraphics: Freeing mem allocated to tempWindow");
      CCFreeWindow(w);
    } else if (madeMap != nullptr) {
      FreeQVPixMap(madeMap);
      w->windowMap = nullptr;
    }
  }
  if (oldMap != nullptr) FreeQVPixMap(oldMap);
  CCUnlock();
  return static_cast<ErrCode>(result);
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
  if (displayMode < 3 || displayMode > 5) {
    std::printf("\n CCGraphics(CC608DefineWindow): displayEffect out of range");
    return illegalOperationError;
  }
  uint32_t lines = static_cast<uint32_t>(timing->verticalActiveLines * 0.8);
  const CCPenAttributes* style = PEN_STYLE[8];
  if (style == nullptr) return illegalOperationError;
  const CCAttributeSettings* o = overrideSettings;
  uint32_t size = o != nullptr && o->changePenSize ? o->penSize : style->penSize;
  uint32_t fontStyle = o != nullptr && o->changePenFont ? o->penFont : style->font;
  CCFont* font = CCFindFont(size, fontStyle, style->italics);
  if (font == nullptr) {
    std::printf("\n CCGraphics(CCDefineWindow): Font not initialized");
    return illegalOperationError;
  }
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
  CCLock();
  if (masterLinkedList != nullptr && masterLinkedList->winAttr != nullptr)
    masterLinkedList->winAttr->display = displayMode;
  CCUnlock();
  return r;
}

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
