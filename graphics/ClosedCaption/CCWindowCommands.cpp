// The window commands other than the definition, and the Line-21 window's
// attribute, pen and deletion operations.
#include <cstdio>

#include "CCGraphics.h"

namespace {

// Holds masterSema4 for a scope.
struct Held {
  // The destructor releases the lock on each return path. CC608SetPenAttributes calls other
  // functions that take it again while holding it, so CCLock must let its owner nest.
  Held() { CCLock(); }
  ~Held() { CCUnlock(); }
  // A copy would release the lock a second time.
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
};

// Windows of the mask in ascending number, or window 8 for Line-21.
template <typename F>
uint32_t ForMask(uint32_t windowMask, uint32_t service, F each) {
  // The mask is ignored for Line-21, so its callers may pass 0.
  if (CCServiceIsLine21(service)) return each(CC_LINE21_WINDOW);
  uint32_t result = noError;
  for (uint32_t n = 0; n < MAX_WINDOW; ++n)
    if (windowMask & (1u << n)) result = each(n);
  return result;
}

}  // namespace

extern "C" {

// The pen and attribute setters act on the window chosen here. Window 8 is refused, and a failed
// call leaves the previous choice in place.
ErrCode CCSetCurrentWindow(uint32_t windowID, uint32_t service) {
  if (windowID >= 8 || !CCServiceValid(service)) {
    std::printf("\n CCGraphics(CCSetCurrentWindow): Invalid arguments");
    return illegalOperationError;
  }
  Held h;
  CCWindow* w = CCParseLinkedList(masterLinkedList, windowID);
  if (w == nullptr) {
    std::printf("\n CCGraphics(CCSetCurrentWindow): requested window not found");
    return notFoundError;
  }
  if (DebugCC) std::printf("\n CCSetCurrentWindow: requested window found!");
  activeWindow = w;
  return noError;
}

// Line-21 uses the visible argument and ignores the mask and displayEvent; other services do the
// reverse. The flags change under the lock, and the display is told after it is released.
ErrCode CCSetVisibleAttribute(uint32_t windowMask, uint32_t service, uint32_t displayEvent, bool visible) {
  uint32_t result = noError;
  bool changed = false, fade = false;
  {
    Held h;
    if (CCServiceIsLine21(service)) {
      CCWindow* w = CCParseLinkedList(masterLinkedList, CC_LINE21_WINDOW);
      if (w == nullptr) {
        result = inconsistencyWarning;
      } else {
        w->windowVisible = visible;
        changed = true;
      }
    } else {
      for (CCWindow* w = masterLinkedList; w != nullptr; w = w->next) {
        // The range test comes first, because the shift needs a number that fits the mask.
        if (w->windowID >= MAX_WINDOW || !(windowMask & (1u << w->windowID))) continue;
        if (DebugCC) std::printf("\n CCGfx(SDA): requested window found");
        if (displayEvent == hideWindows) {
          w->windowVisible = false;
        } else if (displayEvent == displayWindows) {
          w->windowVisible = true;
          // One window with display 1 is enough to send the whole mask through the fade.
          if (w->winAttr != nullptr && w->winAttr->display == 1) fade = true;
        } else if (displayEvent == toggleWindows) {
          w->windowVisible = !w->windowVisible;
        } else {
          std::printf("\n CCGfx(SDA): illegal disEvent %d", displayEvent);
          result = illegalOperationError;
        }
        // When no window matches, this stays false and the call returns without asking for a
        // redraw.
        changed = true;
      }
    }
  }
  if (result >= generalError) {
    std::printf("\n CCGfx(SDA): %s", ErrorString(result));
  } else if (changed) {
    // The fade waits for the display task, which needs masterSema4.
    if (fade) {
      result = AchieveFadeEffect(windowMask, service);
      if (result >= generalError && DebugCC)
        std::printf("\n CCGfx(SDA): AchieveFadeEffect returned %s", ErrorString(result));
    } else {
      CCPostDisplayRequest(updateDisplay, service);
    }
  }
  return static_cast<ErrCode>(result);
}

ErrCode CCDisplayWindows(uint32_t windowMask, uint32_t service) {
  if (!CCServiceValid(service)) {
    std::printf("\n CCGfx(CCDispW): Invalid service type %d", service);
    return illegalOperationError;
  }
  // The last argument matters for Line-21, which takes its visibility from it instead of the
  // event.
  ErrCode r = CCSetVisibleAttribute(windowMask, service, displayWindows, true);
  if (r >= generalError) std::printf("\n CCGfx(CCDispW): CCSetVisibleAttribute returned %s", ErrorString(r));
  return r;
}

ErrCode CCHideWindows(uint32_t windowMask, uint32_t service) {
  if (!CCServiceValid(service)) {
    std::printf("\n CCGfx(CCHW): Invalid service type");
    return illegalOperationError;
  }
  ErrCode r = CCSetVisibleAttribute(windowMask, service, hideWindows, false);
  if (r >= generalError) std::printf("\n CCGfx(CCHW): CCSetVisibleAttribute returned %s", ErrorString(r));
  return r;
}

// Limited to 708 services, since the Line-21 path sets a given state and cannot toggle. The false
// passed below is therefore unused.
ErrCode CCToggleWindows(uint32_t windowMask, uint32_t service) {
  if (!CCServiceIs708(service)) {
    std::printf("\n CCGfx(CCTglW): Invalid service type %d", service);
    return illegalOperationError;
  }
  ErrCode r = CCSetVisibleAttribute(windowMask, service, toggleWindows, false);
  if (r >= generalError) std::printf("\n CCGfx(CCTglW): CCSetVisibleAttribute returned %s", ErrorString(r));
  return r;
}

ErrCode DeleteWindow(uint32_t windowID, uint32_t service) {
  (void)service;
  Held h;
  CCWindow* w = CCParseLinkedList(masterLinkedList, windowID);
  if (w == nullptr) {
    if (DebugCC) std::printf("\n CCGraphics(DeleteWindow): requested window not found");
    return inconsistencyWarning;
  }
  // Cleared before the node goes, so activeWindow does not point at a deleted window.
  if (w == activeWindow) activeWindow = nullptr;
  // Read while the node still exists. The flag only collects the need for a redraw;
  // CCDeleteWindows makes the request.
  if (w->windowVisible) IsUpdateDisplay = true;
  CCDeleteNodeFromLinkedList(&masterLinkedList, w);
  nextCharX = 0;
  return noError;
}

// Deletes the windows one by one, each under its own lock, and then posts at most one redraw for
// the whole mask. Deleting hidden windows posts none.
ErrCode CCDeleteWindows(uint32_t windowMask, uint32_t service) {
  if (!CCServiceValid(service)) {
    std::printf("\n CCGraphics(CCDeleteWindows): Invalid service type");
    return illegalOperationError;
  }
  uint32_t result = ForMask(windowMask, service, [&](uint32_t n) { return DeleteWindow(n, service); });
  if (result >= generalError)
    std::printf("\n CCGraphics(CCDeleteWindows): DeleteWindow returned %s", ErrorString(result));
  else if (IsUpdateDisplay)
    CCPostDisplayRequest(clearAndUpdateDisplay, service);
  // Reset after errors too, so a later command does not inherit the redraw.
  IsUpdateDisplay = false;
  return static_cast<ErrCode>(result);
}

ErrCode CC608DeleteWindow(uint32_t service) {
  // The mask can be 0 because Line-21 always means its single window.
  ErrCode r = CCDeleteWindows(0, service);
  if (r >= generalError) std::printf("\n CCGfx(608DltW): CCDeleteWindow returned %s", ErrorString(r));
  return r;
}

// Empties the text but keeps the window, its attributes and its pen location. CCFormFeed resets
// the pen separately.
ErrCode ClearWindow(uint32_t windowID, uint32_t service) {
  (void)service;
  Held h;
  CCWindow* w = CCParseLinkedList(masterLinkedList, windowID);
  if (w == nullptr) {
    if (DebugCC) std::printf("\n CCGraphics(ClearWindow): requested window not found");
    return inconsistencyWarning;
  }
  // An empty string, rather than a freed buffer, lets the next CCWriteText reuse it.
  if (w->textBuffer != nullptr) w->textBuffer[0] = '\0';
  if (DebugCC) std::printf("\n CCGraphics(ClearWindow)[wId = %d]: text has been cleared", windowID);
  ErrCode r = CCCreateBorder(0, 0, w);
  if (r >= generalError) {
    std::printf("\n CCGraphics(ClearWindow): CCCreateBorder returned %s", ErrorString(r));
    return r;
  }
  // Reached only if the border was made, so a failed window does not ask for a redraw itself.
  if (w->windowVisible) IsUpdateDisplay = true;
  return r;
}

// Like deletion, this gathers IsUpdateDisplay over the mask, posts one request and lowers the flag
// again.
ErrCode CCClearWindows(uint32_t windowMask, uint32_t service) {
  if (!CCServiceValid(service)) {
    std::printf("\n CCGraphics(CCClearWindows): Invalid service type");
    return illegalOperationError;
  }
  uint32_t result = ForMask(windowMask, service, [&](uint32_t n) { return ClearWindow(n, service); });
  if (result >= generalError)
    std::printf("\n CCGraphics(CCClearWindows): ClearWindow returned %s", ErrorString(result));
  else if (IsUpdateDisplay)
    CCPostDisplayRequest(clearAndUpdateDisplay, service);
  IsUpdateDisplay = false;
  return static_cast<ErrCode>(result);
}

ErrCode ResetWindowRowColPositions(uint32_t windowMask, uint32_t service) {
  if (!CCServiceValid(service)) {
    std::printf("\n CCGfx(ResetWinRCPos): Invalid service type");
    return illegalOperationError;
  }
  // Windows that do not exist or have no pen are skipped, so a valid service always gives noError.
  ForMask(windowMask, service, [&](uint32_t n) {
    CCWindow* w = CCParseLinkedList(masterLinkedList, n);
    if (w != nullptr && w->penAttr != nullptr) {
      w->penAttr->penLoc = CCPenLocation{0, 0};
      w->penAttr->stepRow = w->penAttr->stepCol = 0;
      nextCharX = 0;
    }
    // ForMask stores the result of each call, so the lambda must return a value of that type.
    return static_cast<uint32_t>(noError);
  });
  return noError;
}

// Applies to the active window. The ranges are checked before anything is stored, so a refused
// call changes nothing.
ErrCode CCSetWindowAttributes(uint32_t justify, uint32_t printDir, uint32_t scrollDir, bool wordWrap,
                              uint32_t display, uint32_t effectDir, uint32_t effectSpeed, uint32_t fillColor,
                              uint32_t opacity, uint32_t borderType, uint32_t borderColor) {
  if (justify >= 4 || printDir >= 4 || scrollDir >= 4 || effectDir >= 4 || opacity >= 4 || display >= 6 ||
      effectSpeed >= 16 || borderType >= 6) {
    std::printf("\nCCGfx(CCSWA): Illegal Arguments - justify %d, printDir %d, \n\t scrollDir %d, display %d, "
                "effectDir %d, effectSpeed %d, opacity %d, borderType %d",
                justify, printDir, scrollDir, display, effectDir, effectSpeed, opacity, borderType);
    return illegalOperationError;
  }
  Held h;
  if (activeWindow == nullptr || activeWindow->winAttr == nullptr) {
    std::printf("\nCCSetWindowAttributes: Active window is not set");
    return illegalOperationError;
  }
  CCWindowAttributes* a = activeWindow->winAttr;
  a->justify = justify;
  a->printDir = printDir;
  a->scrollDir = scrollDir;
  a->wordWrap = wordWrap;
  a->display = display;
  a->effectDir = effectDir;
  a->effectSpeed = effectSpeed;
  // Justification, directions, wrap and effects are stored by now and need no repaint. The border
  // is rebuilt only when a colour, the opacity or the border type differs.
  if (a->fillColor == fillColor && a->opacity == opacity && a->borderType == borderType &&
      a->borderColor == borderColor)
    return noError;
  a->fillColor = fillColor;
  a->opacity = opacity;
  a->borderType = borderType;
  a->borderColor = borderColor;
  if (DebugCC) std::printf("\n CCSetWindowAttributes: Calling CCCreateBorder");
  QVPixMap* m = activeWindow->windowMap;
  // Passing the map's current position keeps the window where it is. If this fails, the new
  // attributes remain stored.
  ErrCode r = CCCreateBorder(m != nullptr ? m->x : 0, m != nullptr ? m->y : 0, activeWindow);
  if (r >= generalError) std::printf("\nCCSWA: CCCreateBorder returned error : %s", ErrorString(r));
  return r;
}

// Stores the pen style of the active window. CCWriteText reads it at its next call, so text
// already drawn keeps its look. For offset, 0 is subscript, 1 normal and 2 superscript.
ErrCode CCSetPenAttributes(uint32_t penSize, uint32_t font, uint32_t tag, uint32_t offset, bool italics,
                           bool underline, uint32_t edgeType) {
  if (penSize >= 3 || font >= 8 || tag >= 16 || offset >= 3 || edgeType >= 6) {
    std::printf("\nCCGfx(SPA): Illegal arguments- penSize %d, font %d, tag %d, offset %d, edgeType %d", penSize,
                font, tag, offset, edgeType);
    return illegalOperationError;
  }
  Held h;
  if (activeWindow == nullptr || activeWindow->penAttr == nullptr) {
    if (DebugCC) std::printf("\nCCGfx(SPA): Active window is not set");
    return illegalOperationError;
  }
  CCPenAttributes* p = activeWindow->penAttr;
  p->penSize = penSize;
  p->font = font;
  p->tag = tag;
  p->offset = offset;
  p->italics = italics;
  p->underline = underline;
  p->edgeType = edgeType;
  return noError;
}

// Just the two opacities have a range to check; the colours are stored as given.
ErrCode CCSetPenColor(uint32_t fg, uint32_t fOpacity, uint32_t bg, uint32_t bOpacity, uint32_t edge) {
  if (fOpacity >= 4 || bOpacity >= 4) {
    std::printf("\nCCGfx(CCSPC): Invalid fg/bg opacity");
    return illegalOperationError;
  }
  Held h;
  if (activeWindow == nullptr || activeWindow->penAttr == nullptr) {
    if (DebugCC) std::printf("\nCCGfx(CCSPC): Active window is not set");
    return illegalOperationError;
  }
  CCPenAttributes* p = activeWindow->penAttr;
  p->fg = fg;
  p->fOpacity = fOpacity;
  p->bg = bg;
  p->bOpacity = bOpacity;
  p->edge = edge;
  return noError;
}

ErrCode CC608SetWindowAttributes(uint32_t colour, uint32_t opacity, uint32_t displayMode, uint32_t service) {
  (void)colour;
  if (!CCServiceIsLine21(service)) {
    std::printf("\n CC608SetWindowAttributes: Invalid Service \n");
    return illegalOperationError;
  }
  Held h;
  if (opacity >= 4) {
    std::printf("\n CCGraphics(CCSetWindowAttributes): Invalid window opacity");
    return illegalOperationError;
  }
  // The head of the list is taken as the Line-21 window.
  CCWindow* w = masterLinkedList;
  if (w == nullptr || w->winAttr == nullptr) {
    std::printf("\n CCGraphics(CC608SetPenAttributes): Window not found");
    return illegalOperationError;
  }
  // Visibility follows the mode only when the mode changes. Repeating the same mode keeps what
  // CCDisplayWindows or CCHideWindows has set since.
  if (w->winAttr->display != displayMode) {
    w->winAttr->display = displayMode;
    w->windowVisible = displayMode == 3;
  }
  return noError;
}

// Changes only what differs from the current pen. The comparisons read the head of the list, while
// the setters called here act on activeWindow, so the Line-21 window must be both.
ErrCode CC608SetPenAttributes(uint32_t penSize, uint32_t font, const CCPenColor* colour, bool italics,
                              bool underline, uint32_t row, uint32_t service) {
  if (!CCServiceIsLine21(service) || penSize >= 3 || font >= 8 || row >= 16) {
    std::printf("\n CCGfx(608SPA): Invalid args: service %d, penSize %d, font %d, rowPosStyle %d", service,
                penSize, font, row);
    return illegalOperationError;
  }
  Held h;
  CCWindow* w = masterLinkedList;
  if (w == nullptr || w->penAttr == nullptr) {
    std::printf("\n CCGfx(608SPA): Window not found");
    return illegalOperationError;
  }
  CCPenAttributes* p = w->penAttr;
  if (p->penSize != penSize || p->font != font || p->italics != italics || p->underline != underline) {
    if (DebugCC) std::printf("\n CCGfx(608SPA): Calling CCSetPenAttributes");
    // Tag 0, offset 1 and edge type 0 go with each style change, so the text returns to the normal
    // baseline.
    ErrCode r = CCSetPenAttributes(penSize, font, 0, 1, italics, underline, 0);
    if (r >= generalError) {
      std::printf("\n CCGfx(608SPA): CCSetPenAttributes returned %s", ErrorString(r));
      return illegalOperationError;
    }
  }
  // Zeroed settings have every change flag off, so the code below needs no null test.
  CCAttributeSettings none{};
  const CCAttributeSettings* o = overrideSettings != nullptr ? overrideSettings : &none;
  bool set = true;
  CCPenColor c{};
  if (colour != nullptr) {
    if (colour->fg == p->fg && colour->fOpacity == p->fOpacity && colour->bg == p->bg &&
        colour->bOpacity == p->bOpacity && colour->edge == p->edge) {
      // The pen already has this colour, so the overrides and the setter are skipped.
      set = false;
    } else {
      c = *colour;
    }
  } else {
    // Without a colour from the caller the pen gets this default, which the overrides may still
    // alter.
    c = CCPenColor{0xF5F5F5, 0, 0, 0, 0};
  }
  if (set) {
    // Overrides come after the choice of colour, so they win over the caller's values, one field
    // at a time.
    if (o->changePenFgColor) c.fg = o->penFgColor;
    if (o->changePenFgOpacity) c.fOpacity = o->penFgOpacity;
    if (o->changePenBgColor) c.bg = o->penBgColor;
    if (o->changePenBgOpacity) c.bOpacity = o->penBgOpacity;
    if (o->changePenEdge) c.edge = o->penEdge;
    // The setter checks the opacities again, so an override of 4 or more makes the whole call
    // fail.
    ErrCode r = CCSetPenColor(c.fg, c.fOpacity, c.bg, c.bOpacity, c.edge);
    if (r >= generalError) {
      std::printf("\n CCGfx(608SPA): CCSetPenColor returned %s", ErrorString(r));
      return illegalOperationError;
    }
  }
  // Row 15 leaves the pen where it is. Rows 0 to 14 move it to column 0 and make the next string
  // start there.
  if (row != 15) {
    ErrCode r = CCSetPenLocation(row, 0);
    if (r >= generalError) {
      std::printf("\n CCGfx(608SPA): CCSetPenLocation returned %s", ErrorString(r));
      return r;
    }
  }
  return noError;
}

}  // extern "C"
