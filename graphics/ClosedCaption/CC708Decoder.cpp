// CEA-708 command decoding: the open command, its parameter bytes unpacked
// as they arrive, the window operation when the last one has come, and the
// text written into the current window.
#include <cstdio>
#include <cstring>

#include "CCGraphics.h"
#include "CCGraphicsControlTask.h"

// Turns caption window and pen commands into calls on the CC window functions, one byte at a time.
// Command opens a command, Parameter unpacks its bytes by index into the fields below, and the
// last byte fires the operation and closes the command. Text passes through SrcBuf to CCWriteText
// for the window in CurrentWindowID. There is one set of this state; the service number is only
// handed on, not used to pick a set. User overrides enter through OverridePen and are then held by
// the tests in Parameter.
extern bool ccGraphicsControlOveride;

namespace {

enum Open { kNone, kDefine, kSetWindow, kClear, kDelete, kDisplay, kHide, kToggle, kAttr, kPenAttr, kPenColor, kPenLoc };

// The command whose parameters are being collected; with kNone, Parameter ignores what it is
// given.
Open open = kNone;
bool ExecuteCommand = false;
uint32_t CurrentWindowID = 0;
// DefineWindow fields.
uint32_t dwPriority, dwAnchorPoint, dwRelPos, dwAV, dwAH, dwRC, dwCC, dwRL, dwCL, dwWV, dwWinStyle, dwPenStyle;
// SetWindowAttributes fields.
uint32_t fillColor, opacity, borderColor, borderType, justify, printDir, scrollDir, display, effectDir, effectSpeed;
bool wordWrap;
// SetPenAttributes and SetPenColor fields; the pen size is shared with 608.
uint32_t penSize708 = 2, offset708, tag708, font708 = 1, edgeType708;
bool underline708, italics708;
// 0xF5 is none of the four levels GetORValue yields, so this starting colour lasts until
// SetPenColor or an override replaces it.
uint32_t fg = 0xF5F5F5, fOpacity, bg, bOpacity, edge;
uint32_t row, col;
// Pending text.
char SrcBuf[101];
uint32_t cnt = 0;
uint32_t prevEvent = null;

// Maps a two-bit colour level to eight bits. Higher bits are masked off, so callers may pass a
// shifted byte whole.
uint32_t GetORValue(uint32_t v) {
  static constexpr uint32_t kLevels[4] = {0, 80, 200, 255};
  return kLevels[v & 3];
}

// Expands the low six bits, two each for red, green and blue, to 0xRRGGBB. The top two bits
// (opacity or border type) drop out in the mask: 0x70 gives levels 3, 0, 0 and so 0xFF0000.
uint32_t Colour(uint8_t b) { return GetORValue(b >> 4) << 16 | GetORValue(b >> 2) << 8 | GetORValue(b); }

// A pen value the user's override holds keeps its value.
bool Kept(bool flag) { return ccGraphicsControlOveride || flag; }
// With no override settings installed this yields a default object, so Parameter can read the
// flags without a null test.
const CCAttributeSettings& O() {
  static const CCAttributeSettings none{};
  return overrideSettings != nullptr ? *overrideSettings : none;
}

void Done() {
  ExecuteCommand = false;
  open = kNone;
}

}  // namespace

extern "C" uint32_t GetCCColorValues(uint32_t red, uint32_t green, uint32_t blue) {
  return GetORValue(red) << 16 | GetORValue(green) << 8 | GetORValue(blue);
}

namespace cc708 {

// Pen and window attribute fields are left alone, so pen values and user overrides outlive a
// reset.
void Reset() {
  open = kNone;
  ExecuteCommand = false;
  dwPriority = dwAnchorPoint = dwRelPos = dwAV = dwAH = dwRC = dwCC = dwRL = dwCL = dwWV = dwWinStyle = dwPenStyle = 0;
  row = col = 0;
  CurrentWindowID = 0;
  prevEvent = null;
  cnt = 0;
  SrcBuf[0] = '\0';
}

uint32_t CurrentWindow() { return CurrentWindowID; }

void ClearPending() {
  cnt = 0;
  SrcBuf[0] = '\0';
}

// Writes only when the last event was text and something is pending. cnt is at most 100 here, so
// the terminator fits in the 101 bytes.
void Flush(uint32_t service) {
  if (prevEvent != printableText || cnt == 0) return;
  SrcBuf[cnt] = '\0';
  cnt = 0;
  if (DebugCCT) std::printf("\nC708WT : %s", SrcBuf);
  CCWriteText(SrcBuf, CurrentWindowID, service, false);
  SrcBuf[0] = '\0';
  prevEvent = null;
}

// Flushes after each character, so "Hi" reaches CCWriteText as two one-character strings.
void Text(uint8_t c, uint32_t service) {
  prevEvent = printableText;
  if (cnt >= sizeof SrcBuf - 1) cnt = 0;
  SrcBuf[cnt++] = static_cast<char>(c);
  Flush(service);
}

void BackSpace(uint32_t service) {
  if (cnt == 0) CCWriteText("", CurrentWindowID, service, true);
  else --cnt;
}

void Command(uint32_t event, uint32_t service) {
  // Must come before CurrentWindowID changes, or pending text would land in the newly chosen
  // window.
  Flush(service);
  if (event >= setWindow0 && event <= setWindow7) {
    open = kSetWindow;
    CurrentWindowID = event - setWindow0;
    // The window ID changes at once, but CCSetCurrentWindow waits for the next Parameter call,
    // whatever its index.
    ExecuteCommand = true;
    return;
  }
  if (event >= defineWindow0 && event <= defineWindow7) {
    open = kDefine;
    // Defining a window also makes it the current one for later text.
    CurrentWindowID = event - defineWindow0;
    ExecuteCommand = false;
    return;
  }
  switch (event) {
    case deleteWindows: open = kDelete; break;
    case displayWindows: open = kDisplay; break;
    case hideWindows: open = kHide; break;
    case clearWindows: open = kClear; break;
    case toggleWindows: open = kToggle; break;
    case setWindowAttributes: open = kAttr; break;
    case setPenAttributes: open = kPenAttr; break;
    case setPenColor: open = kPenColor; break;
    case setPenLocation: open = kPenLoc; break;
    // An event not listed leaves the open command as it was.
    default: return;
  }
  ExecuteCommand = false;
}

// index counts parameter bytes from 1. Bytes before the last only fill fields; the last one acts.
void Parameter(uint8_t b, uint32_t index, uint32_t service) {
  const CCAttributeSettings& o = O();
  switch (open) {
    case kNone: return;
    case kDefine:
      ExecuteCommand = false;
      switch (index) {
        // For example 0x3A gives priority 2 and sets dwCL, dwRL and dwWV.
        case 1: dwPriority = b & 7, dwCL = (b >> 3) & 1, dwRL = (b >> 4) & 1, dwWV = (b >> 5) & 1; break;
        case 2: dwAV = b & 0x7F, dwRelPos = b >> 7; break;
        case 3: dwAH = b; break;
        case 4: dwRC = b & 0x0F, dwAnchorPoint = b >> 4; break;
        case 5: dwCC = b & 0x3F; break;
        case 6:
          dwPenStyle = b & 7, dwWinStyle = (b >> 3) & 7;
          ExecuteCommand = true;
          if (DebugCCT)
            std::printf("\n DFW: win %d rc %d cc %d rl %d cl %d", CurrentWindowID, dwRC, dwCC, dwRL, dwCL);
          CCDefineWindow(CurrentWindowID, dwPriority, dwAnchorPoint, dwRelPos, dwAV, dwAH, dwRC, dwCC, dwRL, dwCL,
                         dwWV, dwWinStyle, dwPenStyle, service);
          Done();
          break;
        default: break;
      }
      return;
    case kSetWindow:
      if (DebugCCT) std::printf("\n SCW: id %d", CurrentWindowID);
      CCSetCurrentWindow(CurrentWindowID, service);
      Done();
      return;
    case kClear:
    case kDelete:
    case kDisplay:
    case kHide:
    case kToggle: {
      ExecuteCommand = false;
      if (index != 1) return;
      // Done resets open, so the command is copied first to pick the call below.
      Open which = open;
      Done();
      if (which == kClear) CCClearWindows(b, service);
      if (which == kDelete) CCDeleteWindows(b, service);
      if (which == kDisplay) CCDisplayWindows(b, service);
      if (which == kHide) CCHideWindows(b, service);
      if (which == kToggle) CCToggleWindows(b, service);
      return;
    }
    case kAttr:
      ExecuteCommand = false;
      switch (index) {
        case 1: fillColor = Colour(b), opacity = b >> 6; break;
        // borderType is split: its low two bits come from here, its third from bit 7 of byte 3.
        // Each step masks so as to keep the other's part. Byte 2 of 0x40 and byte 3 of 0x80 give 1
        // | 4 = 5.
        case 2: borderColor = Colour(b), borderType = (borderType & 4) | (b >> 6); break;
        case 3:
          justify = b & 3, scrollDir = (b >> 2) & 3, printDir = (b >> 4) & 3, wordWrap = (b >> 6) & 1;
          borderType = (borderType & 3) | ((b >> 7) << 2);
          break;
        case 4:
          display = b & 3, effectDir = (b >> 2) & 3, effectSpeed = b >> 4;
          if (DebugCCT)
            std::printf("\n SWA: justify %d display %d fillColor %d opacity %d", justify, display, fillColor, opacity);
          Done();
          CCSetWindowAttributes(justify, printDir, scrollDir, wordWrap, display, effectDir, effectSpeed, fillColor,
                                opacity, borderType, borderColor);
          break;
        default: break;
      }
      return;
    case kPenAttr:
      ExecuteCommand = false;
      if (index == 1) {
        // Size, font, colours and opacities each have their own hold; offset, tag, edge type,
        // underline and italics follow the stream regardless.
        if (!Kept(o.changePenSize)) penSize708 = b & 3;
        offset708 = (b >> 2) & 3, tag708 = b >> 4;
      } else if (index == 2) {
        if (!Kept(o.changePenFont)) font708 = b & 7;
        // InitializeCCFontLibrary registers styles 1 to 7 only, so 0 becomes 1. This also catches
        // a zero font left by an override.
        if (font708 == 0) font708 = 1;
        edgeType708 = (b >> 3) & 7, underline708 = (b >> 6) & 1, italics708 = b >> 7;
        if (DebugCCT) std::printf("\n SPA: penSize %d", penSize708);
        Done();
        CCSetPenAttributes(penSize708, font708, tag708, offset708, italics708, underline708, edgeType708);
      }
      return;
    case kPenColor:
      ExecuteCommand = false;
      if (index == 1) {
        if (!Kept(o.changePenFgColor)) fg = Colour(b);
        if (!Kept(o.changePenFgOpacity)) fOpacity = b >> 6;
      } else if (index == 2) {
        if (!Kept(o.changePenBgColor)) bg = Colour(b);
        if (!Kept(o.changePenBgOpacity)) bOpacity = b >> 6;
      } else if (index == 3) {
        if (!Kept(o.changePenEdge)) edge = Colour(b);
        if (DebugCCT) std::printf("\n SPC: fg %d bg %d", fg, bg);
        Done();
        CCSetPenColor(fg, fOpacity, bg, bOpacity, edge);
      }
      return;
    case kPenLoc:
      ExecuteCommand = false;
      if (index == 1) {
        row = b & 0x0F;
      } else if (index == 2) {
        col = b & 0x3F;
        if (DebugCCT) std::printf("\nAppl SPL: row, col [%d, %d]", row, col);
        Done();
        CCSetPenLocation(row, col);
        // Cleared so that the next command starts from 0, 0.
        row = col = 0;
      }
      return;
  }
}

// Copies just the flagged values, with colours taken as they are, not expanded by Colour. Nothing
// is applied here: they go out with the next completed SetPenAttributes or SetPenColor. s must not
// be null.
void OverridePen(const CCAttributeSettings* s) {
  if (s->changePenFgColor) fg = s->penFgColor;
  if (s->changePenFgOpacity) fOpacity = s->penFgOpacity;
  if (s->changePenBgColor) bg = s->penBgColor;
  if (s->changePenBgOpacity) bOpacity = s->penBgOpacity;
  if (s->changePenEdge) edge = s->penEdge;
  if (s->changePenSize) penSize708 = s->penSize;
  if (s->changePenFont) font708 = s->penFont;
}

}  // namespace cc708
