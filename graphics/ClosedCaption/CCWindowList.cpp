// Window records: the window list, the style copies with the user's
// overrides, colour and opacity encoding, border widths and the debug dump.
#include <cstdio>
#include <cstdlib>

#include "CCGraphics.h"
#include "QVPixMapCreate.h"

extern "C" {

// Returns the first match, or null for an empty list or an unknown ID. It takes no lock itself;
// CCDefineWindow and GetCC608LineCount hold CCLock around the call.
CCWindow* CCParseLinkedList(CCWindow* head, uint32_t windowID) {
  for (CCWindow* w = head; w != nullptr; w = w->next)
    if (w->windowID == windowID) return w;
  return nullptr;
}

// Despite the name, the window goes in at the head, so the newest one is found first. Duplicate
// IDs are not checked for; CCDefineWindow avoids them by searching the list beforehand.
void CCAppendLinkedList(CCWindow** head, CCWindow* window) {
  window->next = *head;
  *head = window;
}

// Releases the window with everything it owns, but does not unlink it. A window in the list must
// be taken out first, as CCDeleteNodeFromLinkedList does.
void CCFreeWindow(CCWindow* window) {
  if (window == nullptr) return;
  if (window->windowMap != nullptr) {
    FreeQVPixMap(window->windowMap);
    window->windowMap = nullptr;
  }
  // std::free accepts null, so a window whose buffer or attributes were never allocated can be
  // passed here.
  std::free(window->textBuffer);
  window->textBuffer = nullptr;
  std::free(window->winAttr);
  window->winAttr = nullptr;
  std::free(window->penAttr);
  window->penAttr = nullptr;
  std::free(window);
}

// Matches by ID and not by address: the node freed is the one in the list, which need not be the
// one passed in. If they are the same, the caller's pointer is invalid afterwards. With no match
// nothing happens.
void CCDeleteNodeFromLinkedList(CCWindow** head, CCWindow* window) {
  if (window == nullptr) return;
  // Walks the links instead of the nodes, so removing the head needs no special case: link points
  // at the head pointer or at the previous node's next.
  for (CCWindow** link = head; *link != nullptr; link = &(*link)->next) {
    if ((*link)->windowID != window->windowID) continue;
    CCWindow* found = *link;
    *link = found->next;
    CCFreeWindow(found);
    return;
  }
}

// Pass allocate only for a window without a record, since the pointer is overwritten without
// freeing an old one.
ErrCode GetPredefinedWindowAttributes(CCWindow* window, bool allocate) {
  if (allocate) {
    window->winAttr = static_cast<CCWindowAttributes*>(std::calloc(1, sizeof(CCWindowAttributes)));
    if (window->winAttr == nullptr) {
      std::printf("\n CCGraphics(GetPreDefinedWindowAttributes): Can't allocate mem");
      return outOfCPUMemoryError;
    }
  }
  // IDs outside 1 to 8 fall back to style 1, so 0 and 9 both use WINDOW_STYLE[1].
  uint32_t style = window->windowStyleID >= 1 && window->windowStyleID <= 8 ? window->windowStyleID : 1;
  // The window gets its own copy, so changing one window's attributes, as CC608DefineWindow does
  // with display, leaves the shared style table alone.
  if (window->winAttr != nullptr && WINDOW_STYLE[style] != nullptr) *window->winAttr = *WINDOW_STYLE[style];
  return noError;
}

namespace {
// One overridable pen field: the user's value when flagged, else the
// style's, written back into the record so it shows the values in force.
void Pick(uint32_t& field, uint32_t& value, bool flag, uint32_t style) {
  // The write-back happens only when the flag is off. A flagged user value is therefore never
  // overwritten by a style.
  if (flag) {
    field = value;
  } else {
    field = style;
    value = style;
  }
}
}  // namespace

ErrCode GetPredefinedPenAttributes(CCWindow* window, bool allocate) {
  if (allocate) {
    window->penAttr = static_cast<CCPenAttributes*>(std::calloc(1, sizeof(CCPenAttributes)));
    if (window->penAttr == nullptr) {
      std::printf("\n CCGraphics(GetPreDefinedPenAttributes): Can't allocate mem");
      return outOfCPUMemoryError;
    }
  }
  uint32_t style = window->penStyleID >= 1 && window->penStyleID <= 8 ? window->penStyleID : 1;
  // A missing style entry is not an error. The record keeps what it had, which is all zeros if it
  // has just been allocated.
  const CCPenAttributes* s = PEN_STYLE[style];
  CCPenAttributes* p = window->penAttr;
  if (p == nullptr || s == nullptr) return noError;
  // Stands in when there is no override record. All its flags are false, so every field comes from
  // the style, and the values written back are dropped on return.
  CCAttributeSettings scratch{};
  CCAttributeSettings* o = overrideSettings != nullptr ? overrideSettings : &scratch;
  // If o->changePenSize is set, p->penSize becomes the user's size. Otherwise both p->penSize and
  // o->penSize become the style's, so the shared record follows the pen style applied last.
  Pick(p->penSize, o->penSize, o->changePenSize, s->penSize);
  Pick(p->font, o->penFont, o->changePenFont, s->font);
  Pick(p->fg, o->penFgColor, o->changePenFgColor, s->fg);
  Pick(p->fOpacity, o->penFgOpacity, o->changePenFgOpacity, s->fOpacity);
  Pick(p->bg, o->penBgColor, o->changePenBgColor, s->bg);
  Pick(p->bOpacity, o->penBgOpacity, o->changePenBgOpacity, s->bOpacity);
  Pick(p->edge, o->penEdge, o->changePenEdge, s->edge);
  // These four have no override and always follow the style. The pen position and steps are not
  // copied, so an existing window keeps them.
  p->offset = s->offset;
  p->italics = s->italics;
  p->underline = s->underline;
  p->edgeType = s->edgeType;
  return noError;
}

// Border types 1 to 5 are all 5 pixels wide; type 0 and unknown types have no border.
// MakeWindowMap adds this width on each side of the text area.
uint32_t CCGetBorderWidth(uint32_t borderType) { return borderType >= 1 && borderType <= 5 ? 5 : 0; }

// Raised and depressed borders are drawn with a genuinely darker shade:
// each colour component halved, made opaque.
uint32_t CCGetDarkerColor(uint32_t colour) { return 0xFF000000u | ((colour >> 1) & 0x7F7F7F); }

// Flashing text has the same alpha as solid text. An unknown opacity gives 1, which is almost
// invisible yet still differs from the 0 of transparent.
uint32_t CCGetAlpha(uint32_t opacity) {
  switch (opacity) {
    case solid:
    case flash: return 255;
    case translucent: return 100;
    case transparent: return 0;
    default: return 1;
  }
}

// Any alpha already in the colour is replaced. With translucent, 0xFF112233 becomes 0x64112233, as
// 100 is 0x64.
uint32_t CCGetAlphaRGB32(uint32_t colour, uint32_t opacity) {
  return CCGetAlpha(opacity) << 24 | (colour & 0xFFFFFF);
}

// Attribute records that are null are skipped, so a window without them can be printed too.
// Conclude calls this with CCLock held.
void PrintNode(const CCWindow* w) {
  if (w == nullptr) return;
  std::printf("\n\n\t ---------CONTEXT---------- ");
  std::printf("\n windowID %u\n priority %u\n anchorPoint %u\n relPos %d\n anchorVertical %u"
              "\n anchorHorizontal %u\n rowCount %u\n colCount %u\n rowLock %d\n colLock %d"
              "\n windowVisible %d\n windowStyleID %u\n penStyleID %u\n textAWidth %u\n textAHeight %u"
              "\n service %u",
              w->windowID, w->priority, w->anchorPoint, w->relPos, w->anchorVertical, w->anchorHorizontal,
              w->rowCount, w->colCount, w->rowLock, w->colLock, w->windowVisible, w->windowStyleID,
              w->penStyleID, w->textAWidth, w->textAHeight, w->service);
  if (const CCWindowAttributes* a = w->winAttr) {
    std::printf("\n\n\t ---------WINDOW_PROP---------- ");
    std::printf("\n justify %u\n printDir %u\n scrollDir %u\n wordWrap %d\n display %u\n effectDir %u"
                "\n effectSpeed %u\n fillColor 0x%x\n opacity %u\n borderType %u\n borderColor 0x%x",
                a->justify, a->printDir, a->scrollDir, a->wordWrap, a->display, a->effectDir, a->effectSpeed,
                a->fillColor, a->opacity, a->borderType, a->borderColor);
  }
  if (const CCPenAttributes* p = w->penAttr) {
    std::printf("\n\n\t ---------PEN_PROP---------- ");
    std::printf("\n penSize %u\n font %u\n tag %u\n offset %u\n italics %d\n underline %d\n edgeType %u"
                "\n fg 0x%x\n fOpacity %u\n bg 0x%x\n bOpacity %u\n edge 0x%x\n penLoc [%u, %u]",
                p->penSize, p->font, p->tag, p->offset, p->italics, p->underline, p->edgeType, p->fg,
                p->fOpacity, p->bg, p->bOpacity, p->edge, p->penLoc.row, p->penLoc.col);
  }
}

}  // extern "C"
