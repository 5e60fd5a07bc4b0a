// Text writing into caption windows: the pen location, the layout of each
// character (justification, print and scroll direction, line breaks, word
// wrap), character cells, underline and the backspace ring.
#include <cstdio>
#include <cstring>
#include <utility>

#include "CCGraphics.h"
#include "QVBlt.h"

extern "C" {
// Cell size of the font in use. CCWriteText sets both under the lock before it prints, and the
// layout and CCHandleHCR read them, so they reflect the last text written.
uint32_t maxCharWidth = 0, maxCharHeight = 0;
// Where the next string continues, in the coordinates the layout uses. PaintCell stores the
// position after each character, and FirstPosition reads a nextCharY of 0 as nothing to continue
// from.
uint32_t nextCharX = 0, nextCharY = 0;
// A pending request from CCSetPenLocation. FirstPosition consumes it on the next string it lays
// out, so it places one string and no more.
bool CursorLocate = false;
// Makes CCGetWordWrapOffset measure lines in rows instead of columns. It is refreshed when a
// word-wrapped string starts.
bool TopBottom = false;
CCBackSpaceCell gBackSpaceXY[CC_BACKSPACE_CELLS] = {};
// One past the newest cell in the ring. PaintCell reduces it before a write and increments it
// after, so gBSIndx - 1 is a valid index whenever it is not 0.
uint32_t gBSIndx = 0;
}

namespace {

// Raised at a string's first character and lowered by PrepareLayout once the wrap is set up. It is
// raised before the null glyph check, so a missing first glyph does not lose the setup.
bool FirstWordWrap = false;
// Index in the text buffer of the character that starts the next wrapped line.
int32_t wordWrapOffset = 0;
// Characters on the current line, counting the one being placed. A line break restarts it at 1,
// because the breaking character already belongs to the new line.
uint32_t countChars = 0;
uint32_t colChars = 0;
uint32_t firstCount = 0;   // N: characters of the string's first line
int32_t appliedShift = 0;  // sub- or superscript shift in the last y handed out
// Left-to-right, bottom-to-top text follows the pen: set when the character
// just placed filled the last column, so the next one starts a new row.
bool penWrapped = false;

void Fill(QVPixMap* p, uint32_t colour, int32_t x, int32_t y, int32_t w, int32_t h) {
  // Callers pass computed sizes, so an empty or negative rectangle is simply not drawn.
  if (p == nullptr || w <= 0 || h <= 0) return;
  QV_RECT r{x, y, w, h};
  if (QVBLTFill(colour, 240, 1, p, &r, 3)) WaitForQVBLTDone();
}

// How the pen moves along a line and to a new line.
enum Step { kRight, kLeft, kDownCw2, kDownCw, kUpCw1, kUpCw2, kUpCw };

struct Area {
  int32_t ax, ay, aw, ah;
};

Area TextArea(CCWindow* w, int32_t bw) {
  QVPixMap* m = w->windowMap;
  // Line-21 windows derive their text size from the map on each call: a map 640 wide with a border
  // of 4 gives 632. Other windows keep the size stored in them.
  if (CCServiceIsLine21(w->service)) {
    w->textAWidth = static_cast<uint32_t>(m->w - 2 * bw);
    w->textAHeight = static_cast<uint32_t>(m->h - 2 * bw);
  }
  // Without an earlier size to account for, the area starts just inside the border. Otherwise
  // GetTextAreaRect decides, since it may shift the area past the previous text width.
  if (CCServiceIsLine21(w->service) ||
      (w->prevRowCount == 0 && w->prevColCount == 0 && w->prevTextAWidth == 0 && w->prevTextAHeight == 0 &&
       w->prevScrollDir == 0 && w->prevPrintDir == 0))
    return {m->x + bw, m->y + bw, static_cast<int32_t>(w->textAWidth), static_cast<int32_t>(w->textAHeight)};
  QV_RECT r;
  GetTextAreaRect(&r, w);
  return {r.x, r.y, r.w, r.h};
}

// What the layout of one character works with.
struct Layout {
  CCWindow* w;
  CCWindowAttributes* a;
  CCPenAttributes* p;
  int32_t bw;
  Area ar;
  bool wrap;
  // cw and ch are the font's largest cell, while dx and dy are this glyph's own advance. d, a
  // quarter of ch, is the part of the cell below the baseline: 5 for a height of 20.
  int32_t cw, ch, d, dx, dy;
  // Justify is 0 left, 1 right, 2 centre. Print direction is 0 rightwards, 1 leftwards, 2 down, 3
  // up. New lines go to the left for scroll direction 0, right for 1, above for 2 and below for 3.
  uint32_t justify, pd, sd;
};

// The window's text area and metrics; the string's first line and word
// wrap when it starts; a located left-justified string runs left to right,
// top to bottom.
Layout PrepareLayout(CCWindow* w, const CCGlyph* g, bool first) {
  CCWindowAttributes* a = w->winAttr;
  const int32_t bw = static_cast<int32_t>(CCGetBorderWidth(a->borderType));
  const Area ar = TextArea(w, bw);
  if (DebugCC && CCServiceIsLine21(w->service))
    std::printf("\nTextArea[ %d %d %d %d]", ar.ax, ar.ay, ar.aw, ar.ah);
  const int32_t ch = static_cast<int32_t>(maxCharHeight);
  // The last three members stay 0 until the end of the function, because a located string may
  // still change the directions.
  Layout L{w,      a,      w->penAttr, bw, ar, static_cast<bool>(a->wordWrap), static_cast<int32_t>(maxCharWidth),
           ch,     ch / 4, static_cast<int32_t>(g->dwidthX), static_cast<int32_t>(g->dwidthY), 0, 0, 0};
  // Centre and right justification need the length of the first line before its first character
  // can be placed.
  if (first) firstCount = CCGetCharCount(w, 0);
  if (FirstWordWrap) {
    if (L.wrap) {
      // TopBottom has to be set before the call below, which picks its line length from it.
      TopBottom = a->printDir == 2 || a->printDir == 3;
      wordWrapOffset = CCGetWordWrapOffset(w, 0, true);
    }
    FirstWordWrap = false;
  }
  // Full justification is laid out as left.
  L.justify = a->justify == 3 ? 0 : a->justify;
  if (L.justify == 0 && CursorLocate) {
    // This writes to the window's own attributes, so the directions stay in force for later
    // strings until they are set again.
    a->printDir = 0;
    a->scrollDir = 3;
  }
  L.pd = a->printDir;
  L.sd = a->scrollDir;
  return L;
}

// Where a new line of n characters starts, from the position (X, Y).
std::pair<int32_t, int32_t> NewLineStart(const Layout& L, int32_t X, int32_t Y, int32_t n) {
  const Area& ar = L.ar;
  const int32_t bw = L.bw, cw = L.cw, ch = L.ch;
  // n matters for horizontal centred and right-justified lines, whose start depends on their
  // length. Left-justified lines start at a fixed edge and vertical ones at the top or bottom.
  if (L.justify == 0) {
    switch (L.pd * 4 + L.sd) {
      case 0 * 4 + 2: return {ar.ax, Y - ch};
      case 0 * 4 + 3: return {ar.ax, Y + ch};
      // Leftward text starts one cell in from the right edge, since x is the left side of a cell:
      // ax 10, aw 320 and cw 16 give 314.
      case 1 * 4 + 2: return {ar.ax + ar.aw - cw, Y - ch};
      case 1 * 4 + 3: return {ar.ax + ar.aw - cw, Y + ch};
      case 2 * 4 + 1: return {X + cw, ar.ay + ch};
      case 2 * 4 + 0: return {X - cw, ar.ay + ch};
      case 3 * 4 + 1: return {X + cw, ar.ay + ar.ah};
      case 3 * 4 + 0: return {X - cw, ar.ay + ar.ah};
    }
  } else if (L.justify == 2) {
    switch (L.pd * 4 + L.sd) {
      case 0 * 4 + 2: return {ar.aw / 2 - (n * cw) / 2 + bw, Y - ch};
      case 0 * 4 + 3: return {ar.aw / 2 - (n * cw) / 2 + bw, Y + ch};
      case 1 * 4 + 2: return {ar.aw / 2 + (n * cw) / 2 - cw - bw, Y - ch};
      case 1 * 4 + 3: return {ar.aw / 2 + (n * cw) / 2 - cw - bw, Y + ch};
      case 2 * 4 + 1: return {X + cw, ar.ay + ch - bw};
      case 2 * 4 + 0: return {X - cw, ar.ay + ch - bw};
      case 3 * 4 + 1: return {X + cw, ar.ay + ar.ah - bw};
      case 3 * 4 + 0: return {X - cw, ar.ay + ar.ah - bw};
    }
  } else {
    switch (L.pd * 4 + L.sd) {
      // With ax 4, aw 320, cw 16 and five characters the line starts at 244, and its last cell
      // ends at 324, the right edge of the area.
      case 0 * 4 + 2: return {ar.ax + ar.aw - n * cw, Y - ch};
      case 0 * 4 + 3: return {ar.ax + ar.aw - n * cw, Y + ch};
      case 1 * 4 + 2: return {ar.ax + n * cw - cw, Y - ch};
      case 1 * 4 + 3: return {ar.ax + n * cw - cw, Y + ch};
      case 2 * 4 + 1: return {X + cw, ar.ay + ch};
      case 2 * 4 + 0: return {X - cw, ar.ay + ch};
      case 3 * 4 + 1: return {X + cw, ar.ay + ar.ah};
      case 3 * 4 + 0: return {X - cw, ar.ay + ar.ah};
    }
  }
  // Directions without a layout keep the position. CCGetNextXYposition returns before a line break
  // in that case.
  return {X, Y};
}

// A string's first position and the step along its line.
struct Start {
  int32_t fx = 0, fy = 0;
  Step step = kRight;
  bool located = false;  // placed at the pen location
  bool listed = true;    // the directions have a layout
};

// Runs for each character, not just the first. Later characters use the step and the listed flag,
// while fx and fy count only when the string starts.
Start FirstPosition(const Layout& L, bool first, bool locatedAsked) {
  const Area& ar = L.ar;
  const int32_t bw = L.bw, cw = L.cw, ch = L.ch, d = L.d;
  const uint32_t justify = L.justify, pd = L.pd, sd = L.sd;
  const int32_t N = static_cast<int32_t>(firstCount);
  const int32_t prevRows = static_cast<int32_t>(L.w->prevRowCount), prevCols = static_cast<int32_t>(L.w->prevColCount);
  const int32_t row = static_cast<int32_t>(L.p->penLoc.row), col = static_cast<int32_t>(L.p->penLoc.col);
  // The row is taken relative to prevRowCount. Row 2 with prevRowCount 0, ch 20 and ay 10 gives 10
  // + 3 * 20 = 70.
  auto locatedY = [&] { return ar.ay + (row - prevRows + 1) * ch; };
  auto locatedX = [&] { return (col - prevCols) * cw + ar.ax; };
  // Vertical centred text is centred by its number of columns, measured once per string and kept
  // in colChars for the remaining characters.
  if (pd > 1 && first && justify == 2) colChars = CCGetNoOfCols(L.w);
  const int32_t C = static_cast<int32_t>(colChars);
  Start s;
  // Each value is below 4, so the packed key is unique: centre, down, new lines to the left is 2 *
  // 16 + 2 * 4 + 0 = 40.
  switch (justify * 16 + pd * 4 + sd) {
    // left and full
    case 0 * 16 + 0 * 4 + 2: s.fx = ar.ax, s.fy = ar.ay + ar.ah - bw, s.step = kRight; break;
    // Scroll direction 2 puts new lines above, so the first one starts at the bottom of the area.
    // Direction 3 starts at the top.
    case 0 * 16 + 1 * 4 + 2: s.fx = ar.ax + ar.aw - cw, s.fy = ar.ay + ar.ah - bw, s.step = kLeft; break;
    case 0 * 16 + 1 * 4 + 3: s.fx = ar.ax + ar.aw - cw, s.fy = ar.ay + ch, s.step = kLeft; break;
    // Vertical text starts in the leftmost column when new columns go right, and in the rightmost
    // when they go left.
    case 0 * 16 + 2 * 4 + 1: s.fx = ar.ax, s.fy = ar.ay + ch, s.step = kDownCw2; break;
    case 0 * 16 + 2 * 4 + 0: s.fx = ar.ax + ar.aw - cw, s.fy = ar.ay + ch, s.step = kDownCw2; break;
    case 0 * 16 + 3 * 4 + 1: s.fx = ar.ax, s.fy = ar.ay + ar.ah, s.step = kUpCw1; break;
    case 0 * 16 + 3 * 4 + 0: s.fx = ar.ax + ar.aw - cw, s.fy = ar.ay + ar.ah, s.step = kUpCw1; break;
    case 0 * 16 + 0 * 4 + 3:
      s.step = kRight;
      // A string starts at the pen location when one was set, or when there
      // is nothing to continue from.
      if (CursorLocate || nextCharY == 0) {
        // The result is a baseline. Row 0 with ch 20, ay 10 and d 5 gives 25, so the cell painted
        // from 15 above to 5 below covers 10 to 30, exactly the first row.
        s.fx = col * cw + ar.ax, s.fy = (row + 1) * ch + ar.ay - d;
        s.located = true;
        CursorLocate = false;
        penWrapped = false;
      } else {
        // Continue where PaintCell left the previous string.
        s.fx = static_cast<int32_t>(nextCharX), s.fy = static_cast<int32_t>(nextCharY);
      }
      break;
    // centre
    case 2 * 16 + 0 * 4 + 2:
    case 2 * 16 + 0 * 4 + 3:
    case 2 * 16 + 1 * 4 + 2:
    case 2 * 16 + 1 * 4 + 3:
      // N is the length of the first line, so that line is centred by its own width. Leftward text
      // starts from the right half and steps back.
      s.fx = pd == 0 ? ar.aw / 2 - (N * cw) / 2 + bw : ar.aw / 2 + (N * cw) / 2 - cw - bw;
      s.fy = locatedAsked ? locatedY() : (sd == 2 ? ar.ay + ar.ah - bw : ar.ay + ch);
      s.step = pd == 0 ? kRight : kLeft;
      break;
    case 2 * 16 + 2 * 4 + 1: s.fx = locatedAsked ? locatedX() : ar.aw / 2 - (C * cw) / 2, s.fy = ar.ay + ch - bw, s.step = kDownCw2; break;
    case 2 * 16 + 2 * 4 + 0: s.fx = locatedAsked ? locatedX() : ar.aw / 2 + ar.ax + (C * cw) / 2 - cw, s.fy = ar.ay + ch - bw, s.step = kDownCw2; break;
    case 2 * 16 + 3 * 4 + 1: s.fx = locatedAsked ? locatedX() : ar.aw / 2 - (C * cw) / 2, s.fy = ar.ay + ar.ah - bw, s.step = kUpCw2; break;
    case 2 * 16 + 3 * 4 + 0: s.fx = locatedAsked ? locatedX() : ar.aw / 2 + (C * cw) / 2 - cw, s.fy = ar.ay + ar.ah - bw, s.step = kUpCw2; break;
    // right
    case 1 * 16 + 0 * 4 + 2:
    case 1 * 16 + 0 * 4 + 3:
    case 1 * 16 + 1 * 4 + 2:
    case 1 * 16 + 1 * 4 + 3:
      s.fx = pd == 0 ? ar.ax + ar.aw - N * cw : ar.ax + N * cw - cw;
      s.fy = locatedAsked ? locatedY() : (sd == 2 ? ar.ay + ar.ah - bw : (pd == 0 ? ar.ay + ch - bw : ar.ay + ch));
      s.step = pd == 0 ? kRight : kLeft;
      break;
    case 1 * 16 + 2 * 4 + 1: s.fx = locatedAsked ? locatedX() : ar.ax, s.fy = ar.ay + ch, s.step = kDownCw; break;
    case 1 * 16 + 2 * 4 + 0: s.fx = locatedAsked ? locatedX() : ar.ax + ar.aw - cw, s.fy = ar.ay + ch, s.step = kDownCw; break;
    case 1 * 16 + 3 * 4 + 1: s.fx = locatedAsked ? locatedX() : ar.ax, s.fy = ar.ay + ar.ah, s.step = kUpCw; break;
    case 1 * 16 + 3 * 4 + 0: s.fx = locatedAsked ? locatedX() : ar.ax + ar.aw - cw, s.fy = ar.ay + ar.ah, s.step = kUpCw; break;
    default: s.listed = false; break;
  }
  // Left justification has consumed the request in its own case. Centre and right do it here, so
  // the following characters step along the line.
  if (justify != 0 && locatedAsked) {
    s.located = true;
    CursorLocate = false;
  }
  return s;
}

// The next position: the first one, a new row after the pen wrapped, or a
// step along the line.
void Advance(const Layout& L, const Start& s, bool first, bool followsPen, int32_t* x, int32_t* y) {
  const int32_t cw = L.cw;
  // For later characters x and y must come in as the previous call left them, since the step is
  // added to them.
  if (first) {
    *x = s.fx, *y = s.fy;
  } else if (followsPen && penWrapped && !L.wrap) {
    *x = L.ar.ax;
    *y += L.ch;
  } else {
    // Horizontal steps use the glyph's advance, vertical ones the cell width: with cw 16, kDownCw2
    // moves 18, kUpCw1 17 and kUpCw2 14.
    switch (s.step) {
      case kRight: *x += L.dx; break;
      case kLeft: *x -= L.dx; break;
      case kDownCw2: *y += cw + 2; break;
      case kDownCw: *y += cw; break;
      case kUpCw1: *y -= cw + 1; break;
      case kUpCw2: *y -= cw - 2; break;
      case kUpCw: *y -= cw; break;
    }
  }
}

// Whether the character at index begins a new line: the line is full, or
// word wrap breaks here. n: the characters of the new line.
bool BreaksLine(const Layout& L, uint32_t index, int32_t* n) {
  const CCWindow* w = L.w;
  if (!L.wrap) {
    // The stored counts are one less than the real ones. With colCount 31 a line holds 32
    // characters and the 33rd breaks it.
    uint32_t limit = L.pd <= 1 ? w->colCount + 1 : w->rowCount + 1;
    if (countChars <= limit) return false;
    countChars = 1;
    *n = static_cast<int32_t>(CCGetCharCount(w, index));
    return true;
  }
  // Index 0 is already at the start of a line and never breaks.
  if (static_cast<int32_t>(index) != wordWrapOffset || index == 0) return false;
  // The old offset has been reached, so find where the line after this one begins. The distance to
  // it is the length of the new line.
  wordWrapOffset = CCGetWordWrapOffset(w, index, false);
  countChars = 1;
  *n = wordWrapOffset - static_cast<int32_t>(index);
  // The next offset may have skipped a space after a full line. With 10 columns, index 10 and next
  // offset 21, the distance is 11 but the line shows 10.
  if (*n > static_cast<int32_t>(w->colCount + 1)) *n -= 1;
  return true;
}

// The character cell in the pen background, where the next character goes,
// the backspace ring and the underline.
void PaintCell(const Layout& L, uint32_t textColour, int32_t x, int32_t y, bool followsPen, bool underline) {
  const CCPenAttributes* p = L.p;
  QVPixMap* m = L.w->windowMap;
  const int32_t cw = L.cw, ch = L.ch, d = L.d;
  // y is the baseline, so the cell reaches ch - d above it and d below.
  Fill(m, CCGetAlphaRGB32(p->bg, p->bOpacity), x, y - (ch - d), cw, ch);
  // The caller has already moved the pen to the new row, so the next string starts at that row's
  // left edge: row 1 with ch 20, ay 10 and d 5 gives 45.
  if (followsPen && penWrapped) {
    nextCharX = static_cast<uint32_t>(L.ar.ax);
    nextCharY = static_cast<uint32_t>(static_cast<int32_t>(p->penLoc.row + 1) * ch + L.ar.ay - d);
  } else {
    nextCharX = static_cast<uint32_t>(x + L.dx);
    nextCharY = static_cast<uint32_t>(y + L.dy);
  }
  // The index may equal the ring size after the last write. Reducing it here makes the new cell
  // overwrite the oldest slot.
  gBSIndx %= CC_BACKSPACE_CELLS;
  // The height is stored without the part below the baseline, so that y minus h gives the top of
  // the cell when a backspace erases it.
  gBackSpaceXY[gBSIndx] = CCBackSpaceCell{static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                                          static_cast<uint32_t>(cw), static_cast<uint32_t>(ch - d)};
  ++gBSIndx;
  if (underline) {
    // Drawn after the background, which would otherwise cover it. It spans the glyph's advance,
    // not the whole cell.
    if (L.pd <= 1) Fill(m, textColour, x, y + 2, L.dx, 2);
    else std::printf("\nCCGetNextXYPosition : Invalid print direction for underline");
  }
}

}  // namespace

extern "C" {

// The rectangle is zeroed first, so a missing map or a direction pair without a layout yields an
// empty area. winAttr must not be null.
QV_RECT* GetTextAreaRect(QV_RECT* out, const CCWindow* w) {
  *out = QV_RECT{0, 0, 0, 0};
  if (w == nullptr || w->windowMap == nullptr) {
    std::printf("\nGetTextAreaRect : windowMap is NULL");
    return out;
  }
  const QVPixMap* m = w->windowMap;
  int32_t bw = static_cast<int32_t>(CCGetBorderWidth(w->winAttr->borderType));
  uint32_t pd = w->winAttr->printDir, sd = w->winAttr->scrollDir;
  int32_t x;
  // When new columns go right, the area starts after the previous text: map x 100, border 4 and
  // prevTextAWidth 200 give 304.
  if ((pd <= 1 && (sd == 2 || sd == 3)) || (pd >= 2 && pd <= 3 && sd == 0)) x = m->x + bw;
  else if (pd >= 2 && pd <= 3 && sd == 1) x = m->x + bw + static_cast<int32_t>(w->prevTextAWidth);
  else return out;
  *out = QV_RECT{x, m->y + bw, static_cast<int32_t>(w->textAWidth), static_cast<int32_t>(w->textAHeight)};
  return out;
}

// Distance of a sub- or superscript from the baseline, without its sign. Offset 1 is normal text
// and gets 0. A metric of 24 gives 9.6, cut to 9.
uint32_t CCFindTextOffset(uint32_t offset, const CCFont* font) {
  if (font == nullptr || (offset != 0 && offset != 2)) return 0;
  return static_cast<uint32_t>(static_cast<double>(font->verticalMetric) * 0.4);
}

// Characters from start to the end of the text, but at most one line. With 40 characters and
// colCount 31, start 0 gives 32 and start 32 gives 8.
uint32_t CCGetCharCount(const CCWindow* w, uint32_t start) {
  if (w == nullptr || w->textBuffer == nullptr) return 0;
  size_t len = std::strlen(w->textBuffer);
  if (start >= len) return 0;
  size_t n = len - start;
  return static_cast<uint32_t>(n > w->colCount + 1 ? w->colCount + 1 : n);
}

uint32_t CCGetNoOfCols(const CCWindow* w) {
  if (w == nullptr || w->textBuffer == nullptr) return 0;
  // Whole division by the number of rows: 25 characters with rowCount 9 give 2.
  return static_cast<uint32_t>(std::strlen(w->textBuffer)) / (w->rowCount + 1);
}

// Returns the index that starts the next line, the text length when the rest fits, or -1 without
// text or past its end. With 10 columns, "HELLO BIG WORLD" breaks at 10, the W, and asking again
// from 10 returns 15.
int32_t CCGetWordWrapOffset(const CCWindow* w, uint32_t start, bool first) {
  if (w == nullptr || w->textBuffer == nullptr) return -1;
  const char* t = w->textBuffer;
  int32_t len = static_cast<int32_t>(std::strlen(t));
  int32_t L = static_cast<int32_t>(TopBottom ? w->rowCount + 1 : w->colCount + 1);
  int32_t i = first ? 0 : static_cast<int32_t>(start);
  if (!first) {
    if (i >= len) return -1;
    // A space at the start of the line does not count towards its length.
    if (t[i] == ' ') ++i;
  }
  if (len - i <= L) return len;  // the rest fits on the line
  int32_t lastSpace = -1;
  // More than L characters remain here, so the scan stays inside the text.
  for (int32_t k = i; k < i + L; ++k)
    if (t[k] == ' ') lastSpace = k;
  // Break after the last space. A word longer than the line has none and is cut at the full width.
  int32_t next = lastSpace > i ? lastSpace + 1 : i + L;
  if (next < len && t[next] == ' ') ++next;  // no line begins with a space
  return next;
}

// Call once per character, in order, passing back the same x and y. Invalid input and directions
// without a layout leave the caller's position unchanged and paint nothing.
void CCGetNextXYposition(CCWindow* w, int32_t* x, int32_t* y, const CCGlyph* g, uint32_t textColour,
                         uint32_t textOffset, uint32_t index, bool first) {
  if (first) {
    FirstWordWrap = true;
    wordWrapOffset = 0;
    countChars = colChars = 0;
    appliedShift = 0;
  }
  if (w == nullptr || w->windowMap == nullptr || w->winAttr == nullptr || w->penAttr == nullptr) {
    std::printf("\nCCGetNextXYPosition : Window not found");
    return;
  }
  if (g == nullptr) {
    if (DebugCC) std::printf("\nCCGetNextXYPosition : Glyph is NULL");
    return;
  }
  const Layout L = PrepareLayout(w, g, first);
  *y -= appliedShift;  // lay out on the baseline; the shift goes back on at the end
  const bool underline = L.p->underline;
  // Copied now because FirstPosition may clear CursorLocate.
  const bool locatedAsked = CursorLocate;
  const Start start = FirstPosition(L, first, locatedAsked);
  if (!start.listed) {
    *y += appliedShift;
    return;
  }
  ++countChars;
  ++L.p->stepCol;
  const bool followsPen = L.justify == 0 && L.pd == 0 && L.sd == 3;
  // Has to come before the pen update below: it reads the penWrapped flag left by the previous
  // character.
  Advance(L, start, first, followsPen, x, y);
  if (followsPen) {
    // With colCount 31, the character placed in column 31 moves the pen to 32, which wraps it to
    // column 0 of the next row.
    penWrapped = ++L.p->penLoc.col >= w->colCount + 1;
    if (penWrapped) {
      L.p->penLoc.col = 0;
      ++L.p->penLoc.row;
    }
  }
  // Line break (the pen-following layout breaks with the pen).
  int32_t n = -1;
  // BreaksLine changes the line count and wrap offset, so it must run last in this condition. A
  // first character placed at the pen stays where it was put.
  if (!(first && start.located) && !(followsPen && !L.wrap) && BreaksLine(L, index, &n)) {
    auto [nx, ny] = NewLineStart(L, *x, *y, n);
    *x = nx, *y = ny;
  }
  // Painted before the shift is added, so the cell, the backspace entry and the next position all
  // refer to the baseline.
  PaintCell(L, textColour, *x, *y, followsPen, underline);
  // Subscript goes down, superscript up.
  appliedShift = textOffset == 0 ? 0 : (L.p->offset == 0 ? static_cast<int32_t>(textOffset) : -static_cast<int32_t>(textOffset));
  *y += appliedShift;
}

// With backspace set, text is ignored and the last recorded cell is erased. A window or font that
// is not found is no error; the call just draws nothing.
ErrCode CCWriteText(const char* text, uint32_t windowID, uint32_t service, bool backspace) {
  if (!backspace && (text == nullptr || text[0] == '\0')) {
    std::printf("\nCCWriteText: Caption text is NULL ");
    return illegalOperationError;
  }
  if (windowID > 8 || !CCServiceValid(service)) {
    std::printf("\nCCWriteText: Invalid para: windowID %d, service %d", windowID, service);
    return illegalOperationError;
  }
  // Held through the whole print, because the layout keeps its state in globals shared by the
  // windows.
  CCLock();
  CCWindow* w = CCParseLinkedList(masterLinkedList, windowID);
  if (w == nullptr || w->penAttr == nullptr || w->winAttr == nullptr) {
    CCUnlock();
    return noError;
  }
  CCPenAttributes* p = w->penAttr;
  CCFont* font = CCFindFont(p->penSize, p->font, p->italics);
  if (font == nullptr) {
    CCUnlock();
    return noError;
  }
  maxCharWidth = font->maxCharWidth;
  maxCharHeight = font->maxCharHeight;
  if (DebugCC)
    std::printf("\nCCWriteText[wID = %d]: PenSize : %d\t\t MaxCharWidth : %d\t\t MaxCharHeight : %d", windowID,
                p->penSize, maxCharWidth, maxCharHeight);
  uint32_t offset = CCFindTextOffset(p->offset, font);
  uint32_t colour = CCGetAlphaRGB32(p->fg, p->fOpacity);
  if (!backspace) {
    if (DebugCC) std::printf("\n [%d,%d] -> %s", p->penLoc.row, p->penLoc.col, text);
    if (w->textBuffer != nullptr && w->windowMap != nullptr) {
      // The layout measures lines in this buffer, so the copy comes before printing. strncpy adds
      // no terminator when the text fills the limit, hence the next line.
      std::strncpy(w->textBuffer, text, CC_TEXT_BUFFER_SIZE - 1);
      w->textBuffer[CC_TEXT_BUFFER_SIZE - 1] = '\0';
      QV_RECT drawn;
      CCPrintText(font, w->textBuffer, colour, &drawn, offset, w, true);
    }
  } else if (gBSIndx != 0 && w->windowMap != nullptr) {
    const CCBackSpaceCell& c = gBackSpaceXY[gBSIndx - 1];
    // Erases with the window's fill colour rather than the pen background, from the top of the
    // cell over the full character height.
    Fill(w->windowMap, CCGetAlphaRGB32(w->winAttr->fillColor, w->winAttr->opacity), static_cast<int32_t>(c.x),
         static_cast<int32_t>(c.y - c.h), static_cast<int32_t>(c.w), static_cast<int32_t>(maxCharHeight));
    // The next string starts in the erased cell.
    nextCharX = c.x;
    nextCharY = c.y;
    --gBSIndx;
  }
  // Read under the lock, since another task may delete the window once it is released.
  bool visible = w->windowVisible;
  CCUnlock();
  if (visible) CCPostDisplayRequest(updateDisplay, service);
  return noError;
}

// Records the location in the active window and raises CursorLocate. Nothing is drawn until the
// next string.
ErrCode CCSetPenLocation(uint32_t row, uint32_t column) {
  if (column > 32) {
    std::printf("\nCCGfx(CCPL): Invalid column position %d", column);
    return illegalOperationError;
  }
  CCLock();
  if (activeWindow == nullptr || activeWindow->penAttr == nullptr) {
    if (DebugCC) std::printf("\nCCGfx(CCPL): Active window is not set");
    CCUnlock();
    return illegalOperationError;
  }
  if (DebugCC) std::printf("SPL CC: row %d col %d", row, column);
  CCPenAttributes* p = activeWindow->penAttr;
  p->penLoc = CCPenLocation{row, column};
  p->stepRow = row;
  p->stepCol = column;
  CursorLocate = true;
  CCUnlock();
  return noError;
}

ErrCode CCHandleHCR(void) {
  CCWindow* w = activeWindow;
  if (w == nullptr || !CCServiceIs708(w->service) || w->winAttr == nullptr || w->penAttr == nullptr) {
    std::printf("\n CCGfx(CCHCR): Error! Active window not set");
    return illegalOperationError;
  }
  if (w->winAttr->printDir != 0 || w->winAttr->scrollDir != 3) {
    std::printf("\n CCGfx(CCHCR): Error! HCR Called for PD %d SD %d", w->winAttr->printDir, w->winAttr->scrollDir);
    return illegalOperationError;
  }
  uint32_t fill = CCGetAlphaRGB32(w->winAttr->fillColor, w->winAttr->opacity);
  // A colour value of 1 is taken as the converter's error result.
  if (fill == 1) {
    std::printf("\n CCScroll: CCGetAlphaRGB32 returned error");
    return illegalOperationError;
  }
  QV_RECT area;
  GetTextAreaRect(&area, w);
  // Clears the pen's row across the text area: row 2 with height 20 and area y 10 fills from 50 to
  // 70.
  Fill(w->windowMap, fill, area.x, static_cast<int32_t>(w->penAttr->penLoc.row * maxCharHeight) + area.y, area.w,
       static_cast<int32_t>(maxCharHeight));
  return noError;
}

ErrCode CCFormFeed(void) {
  CCWindow* w = activeWindow;
  if (w == nullptr || !CCServiceIs708(w->service)) {
    std::printf("\n CCGfx(FF): Error! Active window not set");
    return illegalOperationError;
  }
  // The mask has just the active window's bit: window 3 gives 8. Results below generalError count
  // as success, so the pen still goes home after a warning.
  ErrCode r = CCClearWindows(1u << w->windowID, w->service);
  if (r >= generalError) {
    std::printf("\n CCGfx(FF): CCCW returned %s", ErrorString(r));
    return r;
  }
  r = CCSetPenLocation(0, 0);
  if (r >= generalError) std::printf("\n CCGfx(FF): SPL returned %s", ErrorString(r));
  return r;
}

}  // extern "C"
