// Scrolling a window's text, drawing an empty window with its border, and
// the fade display effect.
#include <atomic>
#include <cstdio>

#include "CCGraphics.h"
#include "QVBlt.h"
#include "QVPixMapCreate.h"

namespace {

// Ignores empty and negative sizes, so callers may pass strips that have shrunk to nothing.
void Fill(QVPixMap* p, uint32_t colour, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (p == nullptr || w <= 0 || h <= 0) return;
  QV_RECT r{x, y, w, h};
  if (QVBLTFill(colour, 240, 1, p, &r, 3)) WaitForQVBLTDone();
}

}  // namespace

// Set while a fade waits for the display task to show a step.
std::atomic<bool> ccFadeWaiting{false};

extern "C" {

// Moves the pen by the given number of lines and shifts the pixels only when the pen stands at the
// edge the text scrolls from, or when DoScroll forces an upward scroll. Any failure after the ID
// check puts the pen at 0, 0.
ErrCode CCScroll(uint32_t windowID, uint32_t lines, uint32_t baseRow) {
  if (windowID > 8) {
    std::printf("\nCCScroll: Invalid window id (%d)", windowID);
    return illegalOperationError;
  }
  CCLock();
  uint32_t result = noError;
  uint32_t newRow = 0, newCol = 0;
  CCWindow* w = CCParseLinkedList(masterLinkedList, windowID);
  CCFont* font = nullptr;
  if (w == nullptr || w->winAttr == nullptr || w->penAttr == nullptr || w->windowMap == nullptr) {
    if (DebugCC) std::printf("\nCCScroll: Requested window not found");
    result = illegalOperationError;
  } else if ((font = CCFindFont(w->penAttr->penSize, w->penAttr->font, w->penAttr->italics)) == nullptr) {
    result = illegalOperationError;
  } else {
    const CCWindowAttributes* a = w->winAttr;
    const CCPenAttributes* p = w->penAttr;
    QVPixMap* m = w->windowMap;
    int32_t cw = static_cast<int32_t>(font->maxCharWidth), ch = static_cast<int32_t>(font->maxCharHeight);
    int32_t bw = static_cast<int32_t>(CCGetBorderWidth(a->borderType));
    int32_t x = m->x, W = m->w, H = m->h;
    int32_t top = windowID == CC_LINE21_WINDOW ? static_cast<int32_t>(baseRow) * ch : m->y;
    // One line is a character height when rows scroll and a character width when columns scroll.
    int32_t sp = static_cast<int32_t>(lines) * ch, sh = static_cast<int32_t>(lines) * cw;
    uint32_t fill = CCGetAlphaRGB32(a->fillColor, a->opacity);
    QV_RECT src{}, dst{}, clear{};
    bool move = false;
    // The value 1 is the error result of CCGetAlphaRGB32, not a colour.
    if (fill == 1) {
      std::printf("\n CCScroll: CCGetAlphaRGB32 returned error");
      result = illegalOperationError;
    } else if (a->printDir <= 1) {
      // Print directions 0 and 1 lay text in rows, so they accept only the vertical scroll
      // directions 2 and 3; the pen returns to the column where a line starts.
      uint32_t col = a->printDir == 1 ? w->colCount : 0;
      if (a->scrollDir == 2) {
        // The values are unsigned, so the test stops at row 0 instead of wrapping: row 1 with 2
        // lines gives 0.
        uint32_t row = p->penLoc.row > lines ? p->penLoc.row - lines : 0;
        newRow = row, newCol = col;
        if (p->penLoc.row == 0) {
          if (DebugCC) std::printf("\n penRow(%d) rowCnt(%d)", p->penLoc.row, w->rowCount);
          src = {x + bw, top + bw, W - 2 * bw, H - 2 * bw - sp};
          dst = {x + bw, top + bw + sp, src.w, src.h};
          clear = {x + bw, top + bw, W - 2 * bw, sp};
          move = true;
        }
      } else if (a->scrollDir == 3) {
        if (DebugCC)
          std::printf("\n CCScroll: pen(%d, %d), win(%d, %d), scrollNum(%d)", p->penLoc.row, p->penLoc.col,
                      w->rowCount, w->colCount, lines);
        uint32_t row = p->penLoc.row + lines;
        // rowCount is itself the last valid row, so the pen may rest on it but not pass it.
        newRow = row > w->rowCount ? w->rowCount : row, newCol = col;
        if (DoScroll != 0 || p->penLoc.row == w->rowCount) {
          // Upward scroll. With H 200, no border, top 60 and 20 pixels to scroll, rows 80 to 200
          // move to 60 and the strip from 180 to 200 is cleared.
          src = {x + bw, top + bw + sp, W - 2 * bw, H - 2 * bw - top - sp};
          dst = {x + bw, top + bw, src.w, src.h};
          clear = {x + bw, H - bw - sp, W - 2 * bw, sp};
          move = true;
        }
      } else {
        std::printf("\n CCScroll: Illegal scrollDir1 (%d)", a->scrollDir);
        result = illegalOperationError;
      }
    } else if (a->printDir <= 3) {
      // Print directions 2 and 3 lay text in columns, so they accept only the horizontal scroll
      // directions 1 and 0.
      uint32_t row = a->printDir == 2 ? 0 : w->rowCount;
      if (a->scrollDir == 1) {
        uint32_t c = p->penLoc.col + lines;
        newRow = row, newCol = c > w->colCount ? w->colCount : c;
        if (p->penLoc.col == w->colCount) {
          // Leftward scroll. With x 0, W 100, a border of 5 and 10 pixels to scroll, 80 columns
          // move from 15 to 5 and the strip from 85 to 95 is cleared.
          src = {x + bw + sh, top + bw, W - 2 * bw - sh, H - 2 * bw};
          dst = {x + bw, top + bw, src.w, src.h};
          clear = {x + bw + (W - 2 * bw - sh), top + bw, sh, H - 2 * bw};
          move = true;
        }
      } else if (a->scrollDir == 0) {
        newRow = row, newCol = p->penLoc.col > lines ? p->penLoc.col - lines : 0;
        if (p->penLoc.col == 0) {
          // The mirror case: the text moves right and the strip at the left edge is cleared.
          src = {x + bw, top + bw, W - 2 * bw - sh, H - 2 * bw};
          dst = {x + bw + sh, top + bw, src.w, src.h};
          clear = {x + bw, top + bw, sh, H - 2 * bw};
          move = true;
        }
      } else {
        std::printf("\n CCScroll: Illegal scrollDir3 (%d)", a->scrollDir);
        result = illegalOperationError;
      }
    } else {
      std::printf("\n CCScroll: Illegal print direction (%d)", a->printDir);
      result = illegalOperationError;
    }
    if (result >= generalError) {
      newRow = newCol = 0;
    } else if (move) {
      if (DebugCC) {
        std::printf("\n Scroll: BasicWindow \t[%d, %d, %d, %d] bW =%d", m->x, m->y, m->w, m->h, bw);
        std::printf("\n Scroll: srcRect \t\t[%d, %d, %d, %d]", src.x, src.y, src.w, src.h);
        std::printf("\n Scroll: dstRect \t\t[%d, %d, %d, %d]", dst.x, dst.y, dst.w, dst.h);
        std::printf("\n Scroll: newDRect \t\t[%d, %d, %d, %d]", clear.x, clear.y, clear.w, clear.h);
      }
      // A scroll larger than the text area only clears it.
      if (src.w > 0 && src.h > 0) QVBLT(m, m, &src, &dst);
      // Cleared after the move, because the strip can overlap the source and would otherwise wipe
      // lines not yet copied.
      Fill(m, fill, clear.x, clear.y, clear.w, clear.h);
    }
  }
  if (DebugCC) std::printf("\n CCScroll: changing penLoc to %d %d", newRow, newCol);
  CCSetPenLocation(newRow, newCol);
  CCUnlock();
  return static_cast<ErrCode>(result);
}

// Draws the border around the text area and fills the inside. The point x0, y0 is the outer
// corner, so with a border the text area begins 5 pixels further in. It takes no lock.
ErrCode CCCreateBorder(int32_t x0, int32_t y0, CCWindow* window) {
  if (window == nullptr || window->winAttr == nullptr || window->windowMap == nullptr) return illegalOperationError;
  const CCWindowAttributes* a = window->winAttr;
  QVPixMap* m = window->windowMap;
  uint32_t fill = CCGetAlphaRGB32(a->fillColor, a->opacity);
  if (DebugCC) {
    std::printf("\n CGraphics(CCCreateBorder): alpha is 0x%x and color is 0x%x", CCGetAlpha(a->opacity),
                a->fillColor);
    std::printf("\n bgColor is 0x%x", fill);
  }
  if (fill == 1) {
    std::printf("\n CGraphics(CCCreateBorder): CC_GET_ALPHA_RGB32 returned error");
    return illegalOperationError;
  }
  int32_t W = static_cast<int32_t>(window->textAWidth), H = static_cast<int32_t>(window->textAHeight), bw = 0;
  if (a->borderType == 0) {
    if (DebugCC) std::printf("\n border_type -- none_border");
  } else {
    bw = 5;
    // The border is added outside the text area: 200x40 becomes 210x50.
    W += 2 * bw;
    H += 2 * bw;
    if (DebugCC) {
      std::printf("\n CGraphics(CCCreateBorder): borderColor is 0x%x", a->borderColor);
      std::printf("\n CGraphics(CCCreateBorder): borderW is %d", bw);
    }
    if (W < 1 || H < 1) return illegalOperationError;
    // Clears the whole pixmap, so nothing remains outside the bordered box.
    Fill(m, 0, 0, 0, m->w, m->h);
    uint32_t B = 0xFF000000u | (a->borderColor & 0xFFFFFF), D = CCGetDarkerColor(a->borderColor);
    switch (a->borderType) {
      case 1:
      case 3: {
        // Type 1 has bright top and left edges and darker bottom and right ones, which looks
        // raised; type 3 uses one colour all round. The strips meet at the corners without
        // overlapping.
        uint32_t shade = a->borderType == 1 ? D : B;
        Fill(m, B, x0, y0, W, bw);
        Fill(m, B, x0, y0 + bw, bw, H - bw);
        Fill(m, shade, x0 + bw, y0 + H - bw, W - bw, bw);
        Fill(m, shade, x0 + W - bw, y0 + bw, bw, H - 2 * bw);
        break;
      }
      case 2:
        // The reverse shading of type 1, which looks sunken; here the bright strips own the shared
        // corners.
        Fill(m, D, x0, y0, W - bw, bw);
        Fill(m, D, x0, y0 + bw, bw, H - 2 * bw);
        Fill(m, B, x0, y0 + H - bw, W, bw);
        Fill(m, B, x0 + W - bw, y0, bw, H - bw);
        break;
      default: {  // shadow left (4) and right (5): the alpha steps along the edges
        bool left = a->borderType == 4;
        uint32_t alpha = left ? 255 : 20;
        // The left shadow fades from 255 by 3 a step and stops once below 20; the right one grows
        // from 20 by 1 up to 251.
        auto step = [&] {
          if (left && alpha >= 20) alpha -= 3;
          if (!left && alpha < 251) alpha += 1;
        };
        uint32_t rgb = a->borderColor & 0xFFFFFF;
        Fill(m, alpha << 24 | rgb, x0, y0, bw, H);
        // Counts the 5-pixel columns; the first and last are drawn at full height outside the
        // loop. For W = 210 there are 42 columns, so the loop draws 40, at offsets 5 to 200, and
        // the last one starts at 205. Fewer than three columns skip the loop.
        int32_t k = W / bw;
        for (int32_t i = 0; i <= k - 3; ++i) {
          step();
          Fill(m, alpha << 24 | rgb, x0 + (i + 1) * bw, y0, bw, bw);
          Fill(m, alpha << 24 | rgb, x0 + (i + 1) * bw, y0 + H - bw, bw, bw);
        }
        step();
        Fill(m, alpha << 24 | rgb, x0 + W - bw, y0, bw, H);
        break;
      }
    }
  }
  // With no border bw is 0 and the fill covers the whole text area.
  Fill(m, fill, x0 + bw, y0 + bw, W - 2 * bw, H - 2 * bw);
  if (DebugCC) std::printf("\n CCCreateBorder: Window background color filled");
  return noError;
}

namespace {

// The fade draws each step from a copy of the window as it was shown, so
// the steps do not compound and the restore brings the window back whole.
struct FadeCopy {
  // Stays null if the window was not fading at step 0 or no copy was made; the window is then left
  // unchanged by the fade.
  QVPixMap* copy = nullptr;
  uint32_t base = 0;
};

// The lock is released between steps, so a window may have been remade meanwhile; a copy of
// another size must not be drawn into it.
bool SameSize(const QVPixMap* a, const QVPixMap* b) { return a != nullptr && b != nullptr && a->w == b->w && a->h == b->h; }

void DrawFaded(QVPixMap* copy, QVPixMap* window, uint32_t alpha) {
  QV_RECT r{0, 0, window->w, window->h};
  if (QVAlphaBLT(copy, window, &r, &r, 3, 1, 4, 1, 0, static_cast<uint8_t>(alpha), 3)) WaitForQVBLTDone();
}

}  // namespace

// Fades the windows in the mask in six steps, then restores their pixels. It blocks on the display
// task at each step, so it must not run in that task or with masterSema4 held. A missing window
// yields a warning and the others still fade.
ErrCode AchieveFadeEffect(uint32_t windowMask, uint32_t service) {
  uint32_t result = noError;
  FadeCopy fade[MAX_WINDOW] = {};
  for (uint32_t s = 0; s < 6; ++s) {
    if (DebugCC) std::printf("\n\n Fade Step is %d", s);
    CCLock();
    for (uint32_t n = 0; n < MAX_WINDOW; ++n) {
      if (!(windowMask & (1u << n))) continue;
      CCWindow* w = CCParseLinkedList(masterLinkedList, n);
      if (w == nullptr || w->winAttr == nullptr) {
        if (DebugCC) std::printf("\n CCGraphics(AchieveFadeEffect): requested window not found");
        result = inconsistencyWarning;
        continue;
      }
      if (DebugCC) std::printf("\n CCGraphics(AchieveFadeEffect): requested window found");
      // Worked out anew at each step, since the window can be hidden or changed while the lock is
      // free.
      bool fading = w->windowVisible && w->winAttr->display == 1 && w->windowMap != nullptr;
      if (s == 0) {
        if (DebugCC) std::printf("\n CCGraphics(AchieveFadeEffect): bIsfirstTime TRUE");
        fade[n].base = CCGetAlpha(w->winAttr->opacity);
        if (fading) {
          QVPixMap* m = w->windowMap;
          if (CreateQVPixMap(0, 0, m->w, m->h, RGB32, nullptr, 0, 0, kQVPixMapInDeviceMemory, &fade[n].copy,
                             "CCFade(%d)", static_cast<int>(n)) < generalError) {
            QV_RECT r{0, 0, m->w, m->h};
            if (QVBLT(m, fade[n].copy, &r, &r)) WaitForQVBLTDone();
          }
        }
      }
      if (fading && SameSize(fade[n].copy, w->windowMap)) {
        // Falls by sixths of the opacity at the start: 255 gives 255, 213, 170, 128, 85, 43.
        uint32_t alpha = fade[n].base - (fade[n].base * s) / 6;
        if (DebugCC) std::printf("\n alpha is %d", alpha);
        // The copy already carries the window's own alpha, so the step is passed as a share of it:
        // base 128 at step 3 gives 64 * 255 / 128 = 127. Values below 20 are not drawn, and the
        // previous step stays.
        if (alpha >= 20) DrawFaded(fade[n].copy, w->windowMap, alpha * 255 / (fade[n].base != 0 ? fade[n].base : 255));
      }
    }
    CCUnlock();
    // Wait (bounded) until the display task has shown this step; the wait
    // is made without masterSema4, which the display task needs.
    ccFadeWaiting = true;
    // Posted after the flag is set; otherwise the task could finish the composition before seeing
    // that a fade waits, and give no signal.
    CCPostDisplayRequest(updateDisplay, service);
    OS_TakeSemaphore_Wait(fadeSema4, 100);
    ccFadeWaiting = false;
  }
  CCLock();
  for (uint32_t n = 0; n < MAX_WINDOW; ++n) {
    if (!(windowMask & (1u << n))) continue;
    CCWindow* w = CCParseLinkedList(masterLinkedList, n);
    if (w == nullptr || w->winAttr == nullptr) {
      if (DebugCC) std::printf("\n CCGraphics(AchieveFadeEffect): RESTORING : requested window not found");
      result = inconsistencyWarning;
    } else {
      if (DebugCC) std::printf("\n CCGraphics(AchieveFadeEffect): RESTORING : requested window found");
      if (w->windowVisible && w->winAttr->display == 1 && SameSize(fade[n].copy, w->windowMap)) {
        if (DebugCC) std::printf("\n  CCGraphics(AchieveFadeEffect): alpha is %d", fade[n].base);
        QV_RECT r{0, 0, w->windowMap->w, w->windowMap->h};
        // Copies the saved pixels back in full, undoing the last faded step.
        if (QVBLT(fade[n].copy, w->windowMap, &r, &r)) WaitForQVBLTDone();
      }
    }
    // Done for each window in the mask, even one deleted during the fade, so that its copy is not
    // leaked.
    FreeQVPixMap(fade[n].copy);
  }
  CCUnlock();
  if (DebugCC && result >= generalError) std::printf("\n CCGraphics(AchieveFadeEffect): %s", ErrorString(result));
  return static_cast<ErrCode>(result);
}

}  // extern "C"
