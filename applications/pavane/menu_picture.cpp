// The picture menu (brightness, contrast, colour, tint, the default
// display, the background colour and the three information switches), the
// bar graph drawn into the panel, and the genlock offsets with their
// screens. The picture values live only in memory for the run.
#include <cstdio>

#include "QVBlt.h"
#include "UtilText.h"
#include "display_unit.h"
#include "menu_core_internal.h"
#include "menu_seams.h"
#include "menus.h"

// Carries out the picture and genlock entries of the menu by changing values held in memory and
// sending each change on to the display or the genlock board. SelectPictureParams and SelectGL
// pick an entry with RunMenu; the four colour values then go through RunAdjuster and the two
// offsets through RunOffsetScreen, which both repeat draw, wait for a key, change, apply. Those
// loops work through a pointer to the variables here, so a value is still there when its screen is
// opened again. Going back opens the parent menu as a nested call, and the caller returns once
// that menu has ended.
std::int32_t curBrightness = 32;
std::int32_t curContrast = 80;
std::int32_t curColor = 90;
std::int32_t curTint = 90;
std::int32_t curVertPos = 0;
std::int32_t curHorPos = 0;

namespace {

// The rectangle is taken by value because QVBLTFill wants an address, which lets callers pass a
// temporary. The wait is made only when the fill reports a nonzero result, so that one fill has
// ended before the next drawing step starts.
void Fill(std::uint32_t colour, QVPixMap* pixmap, QV_RECT rect) {
  if (QVBLTFill(colour, 240, 1, pixmap, &rect, 3)) WaitForQVBLTDone();
}

// One interactive adjuster of the picture menu.
struct Adjuster {
  // The fields are filled by position in the UISet functions below, so a field added or moved here
  // has to be changed in those four initialisers too.
  const char* prompt;
  std::int32_t* value;
  std::int32_t max;
  std::int32_t step;
  // Divides the value for the printed number only; the bar itself uses the undivided value.
  // Brightness runs from 0 to 64 with divisor 2, so a value of 32 is labelled 16.
  std::int32_t shownDivisor;
  DisplayColorParameter parameter;
  // The value that is sent as 0. Brightness has centre 32 and maximum 64, so it goes out as -32 to
  // 32. UISetNormalColor relies on the same centres when it resets the variables and sends 0.0.
  std::int32_t centre;
  bool tint;  // sent as (value - centre) / 90.0; EXIT also hides the screen
};

// Each pass draws the current value, waits for one key and sends the result, so the bar shows a
// change on the following pass. LAST and the keys that end the screen return before the send; the
// value applied by the pass before stays in force.
void RunAdjuster(const Adjuster& a) {
  for (;;) {
    UIPanelClearAndPrintString1stLine(a.prompt);
    DrawHorizontalScrollBar(*a.value, 0, a.max, *a.value / a.shownDivisor);
    SwitchToUIDisplayList();
    const std::int32_t code = MenuWaitKey(false);
    // Both volume branches step and then limit, so the value stays within 0 to max even when it is
    // not a whole number of steps from the end: with step 2, a value of 1 becomes -1 and is put
    // back to 0.
    if (code == MENU_KEY_VOLDOWN) {
      *a.value = *a.value > 0 ? *a.value - a.step : 0;
      if (*a.value < 0) *a.value = 0;
    } else if (code == MENU_KEY_VOLUP) {
      *a.value = *a.value < a.max ? *a.value + a.step : a.max;
      if (*a.value > a.max) *a.value = a.max;
    } else if (code >= MENU_KEY_POINTER_MOVED && code <= MENU_KEY_POINTER_MOVED + 3) {
      // Pointer events change nothing but apply the value again.
    } else if (code == MENU_KEY_LAST) {
      // The picture menu is opened from inside this call. When it ends, the adjuster must return
      // at once, otherwise its screen would reappear after the user has left the menus.
      SelectPictureParams();
      return;
    } else {
      ClearNumberIfAny(0);
      // Only EXIT on the tint screen takes this path. Setting demoHide matters beyond this
      // function: UIMenu tests it on the way out and calls UIExit in place of DemoVisible.
      if (code == MENU_KEY_EXIT && a.tint) {
        demoHide = 1;
        DemoStop();
        DLUninstall(nullptr);
      }
      return;
    }
    // Tint is scaled to -1.0 to 1.0: a value of 135 gives (135 - 90) / 90 = 0.5. The other three
    // are sent as the plain distance from the centre, so contrast 100 goes out as 20.
    const float sent = a.tint ? static_cast<float>(*a.value - a.centre) / 90.0f
                              : static_cast<float>(*a.value - a.centre);
    SetDisplayColorParameter(0, a.parameter, sent, 1);
  }
}

// The on/off menus of the three information flags; 0, or -1 for Exit or a
// menu that did not run.
std::int32_t SelectInformationFlag(const char* hide, const char* show, std::uint32_t* flag) {
  // The first two items stand in the order of the flag's values, hide as 0 and show as 1, so the
  // chosen index can be stored directly and the current flag selects the item to highlight.
  const char* const items[] = {hide, show, "Go Back", "Exit"};
  const std::uint32_t choice = RunMenu(items, *flag != 0 ? 1 : 0);
  if (choice == 0 || choice == 1) {
    *flag = choice;
    return 0;
  }
  // Go Back gives 0 like a stored choice, and SelectPictureParams answers 0 by showing its menu
  // again. No nested menu call is needed here.
  return choice == 2 ? 0 : -1;
}

// One genlock offset screen.
struct OffsetScreen {
  std::int32_t* value;
  std::int32_t low, high;
  const char* prompt;
  // Called after each change with the value already limited to low and high. The vertical flag
  // beside it affects nothing but a console message.
  void (*program)(std::int32_t);
  bool vertical;
};

std::int32_t Clamp(std::int32_t v, std::int32_t low, std::int32_t high) { return v < low ? low : v > high ? high : v; }

// Volume keys move the offset by one, OK asks for a sign and a number, and LAST opens the main
// menu. A pass that gets as far as the end programs the offset again, even when the key changed
// nothing.
void RunOffsetScreen(const OffsetScreen& s) {
  for (;;) {
    UIPanelClearAndPrintString1stLine(s.prompt);
    DrawHorizontalScrollBar(*s.value, s.low, s.high, *s.value);
    SwitchToUIDisplayList();
    const std::int32_t code = MenuWaitKey(false);
    if (code == MENU_KEY_VOLUP) {
      *s.value = Clamp(*s.value + 1, s.low, s.high);
    } else if (code == MENU_KEY_VOLDOWN) {
      *s.value = Clamp(*s.value - 1, s.low, s.high);
    } else if (code == MENU_KEY_POINTER_MOVED || code == MENU_KEY_POINTER_MENU || code == MENU_KEY_POINTER_MOVED + 3) {
      // Unchanged; programmed again.
    } else if (code == MENU_KEY_OK) {
      ClearNumberIfAny(0);
      UIPanelClearAndPrintString1stLine("Enter Manual Adjustement Press + or - followed by the Numerical Value");
      SwitchToUIDisplayList();
      // Waits until a key with a meaning arrives; others are ignored. Volume or channel up means
      // plus, and down means minus. The number may lie outside the range, as the limit is applied
      // after the loop: minus and 9 on the vertical screen gives -9, which becomes -5.
      for (;;) {
        const std::int32_t sign = MenuWaitKey(false);
        if (sign == MENU_KEY_VOLUP || sign == MENU_KEY_CHUP || sign == MENU_KEY_VOLDOWN || sign == MENU_KEY_CHDOWN) {
          const bool positive = sign == MENU_KEY_VOLUP || sign == MENU_KEY_CHUP;
          UIPanelClearAndPrintString1stLine(positive ? "Enter Positive Value" : "Enter Negative Value");
          SwitchToUIDisplayList();
          if (s.vertical) std::printf("Should have clean the screen now\n");
          const std::int32_t entered = SetParamUsingRemote();
          // A cancelled entry keeps the offset.
          if (entered >= 0) *s.value = positive ? entered : -entered;
          break;
        }
        // EXIT leaves only the manual entry. The unchanged offset is programmed again and the
        // offset screen is drawn anew.
        if (sign == MENU_KEY_EXIT) break;
        if (sign == MENU_KEY_NONE) return;  // the player stops
      }
      *s.value = Clamp(*s.value, s.low, s.high);
    } else if (code == MENU_KEY_LAST) {
      UIMenu();
      return;
    } else {
      ClearNumberIfAny(0);
      return;
    }
    s.program(*s.value);
  }
}

}  // namespace

// Draws the label, a frame and the filled part into the panel pixmap. While it draws, the pixmap's
// position is set to 0, 0 so that the coordinates count from the panel's corner; the position from
// UIGetPanelXY is put back at the end. An early return added between the two would leave the panel
// misplaced.
void DrawHorizontalScrollBar(std::int32_t value, std::int32_t min, std::int32_t max, std::int32_t label) {
  QVPixMap* pixmap = UIPanelPixMap();
  if (pixmap == nullptr) return;
  DetailedVideoTiming* auxTiming = nullptr;
  GetAuxTimingAndDisplayInfo(nullptr, &auxTiming, nullptr);
  const std::int32_t width = auxTiming != nullptr ? auxTiming->horizontalActivePixels : 0;
  // The bar's width follows the aux display: 832 from 1920 pixels, 732 from 1280, and 492 below
  // that or when no timing is known.
  const std::int32_t w = width >= 1920 ? 832 : width >= 1280 ? 732 : 492;
  pixmap->x = 0;
  pixmap->y = 0;
  char text[16];
  std::snprintf(text, sizeof text, "%d", label);
  utilFontPrint(fontTimesBold18, w - 20, 36, pixmap, text, 252, nullptr);
  Fill(250, pixmap, QV_RECT{32, 48, w, 4});
  Fill(250, pixmap, QV_RECT{32, 52, 4, 20});
  Fill(250, pixmap, QV_RECT{32 + w - 4, 52, 4, 20});
  Fill(250, pixmap, QV_RECT{32, 72, w, 4});
  const float range = static_cast<float>(max - min);
  // Equal limits would divide by zero, so they give an empty bar. A value below min is raised to 0
  // because converting a negative float to an unsigned integer is undefined.
  float fraction = range != 0.0f ? static_cast<float>(value - min) / range : 0.0f;
  if (fraction < 0.0f) fraction = 0.0f;
  std::uint32_t n = static_cast<std::uint32_t>(fraction * static_cast<float>(w));
  // Keeps a full bar inside the frame. With w = 832, a value at max gives n = 832, cut to 820; the
  // fill then runs from 40 to 856, four pixels short of the right edge at 860. It also catches
  // values above max.
  if (n > static_cast<std::uint32_t>(w - 8)) n = static_cast<std::uint32_t>(w - 12);
  // A fill of four pixels or less draws nothing.
  if (n > 4) Fill(252, pixmap, QV_RECT{40, 56, static_cast<std::int32_t>(n) - 4, 12});
  std::int32_t x = 0, y = 0;
  UIGetPanelXY(&x, &y);
  pixmap->x = x;
  pixmap->y = y;
}

void UISetBrightness(void) {
  RunAdjuster({"BRIGHTNESS: Press Vol+/- & LAST - Back Menu", &curBrightness, 64, 2, 2, display_Brightness, 32, false});
}
void UISetContrast(void) {
  RunAdjuster({"CONTRAST: Press Vol+/- & LAST - Previous Menu", &curContrast, 160, 2, 2, display_Contrast, 80, false});
}
void UISetColor(void) {
  RunAdjuster({"COLOR: Press Vol+/- & LAST - Previous Menu", &curColor, 180, 1, 1, display_Color, 90, false});
}
void UISetTint(void) {
  RunAdjuster({"TINT: Press Vol+/- & LAST - Previous Menu", &curTint, 180, 1, 1, display_Tint, 90, true});
}

void UISetNormalColor(void) {
  curContrast = 80;
  curColor = 90;
  curBrightness = 32;
  curTint = 90;
  for (DisplayColorParameter p : {display_Contrast, display_Color, display_Brightness, display_Tint})
    SetDisplayColorParameter(0, p, 0.0f, 1);
  ClearNumberIfAny(0);
}

void UISetBackGroundColor(void) {
  static const char* const items[] = {"Back Ground: Color Bars", "Back Ground: Black",  "Back Ground: Grey",
                                      "Back Ground: White",      "Back Ground: Blue",   "Back Ground: Green",
                                      "Back Ground: Red",        "Back Ground: Cyan",   "Back Ground: Magenta",
                                      "Back Ground: Yellow",     "Go Back",             "Exit"};
  // Paired with the first ten items by position. A background added to one list must be added at
  // the same place in the other, and the tests on 9 and 10 below moved with it.
  static const std::uint32_t colours[] = {0xFFFFFFFF, 0x108080, 0x808080, 0xF08080, 0x29F06E,
                                          0x913622,   0x525AF0, 0xAAA610, 0x6BCADE, 0xD31092};
  const std::uint32_t choice = RunMenu(items);
  if (choice <= 9) {
    VideoBackgroundChange(colours[choice], 0);
  } else if (choice == 10) {
    SelectPictureParams();
    VideoBackgroundChange(colours[1], 0);
  }
}

std::int32_t SelectProgramInformations(void) {
  return SelectInformationFlag("Hide Program Information on Signal Change", "Show Program Information on Signal Change",
                               &g_vrn_settings.showProgramInformation);
}

std::int32_t SelectInputInformations(void) {
  return SelectInformationFlag("Hide Input Information on Signal Change", "Show Input Information on Signal Change",
                               &g_vrn_settings.showInputInformation);
}

std::int32_t SelectErrorInformations(void) {
  return SelectInformationFlag("Hide Error Information on Display", "Show Error Information on Display",
                               &g_vrn_settings.showErrorInformation);
}

void SelectPictureParams(void) {
  static const char* const items[] = {"BRIGHTNESS",
                                      "CONTRAST",
                                      "COLOR",
                                      "TINT",
                                      "DEFAULT DISPLAY",
                                      "BACKGROUND",
                                      "Show/Hide Program Information on Signal Change",
                                      "Show/Hide Input Information on Signal Change",
                                      "Show/Hide Error Messages",
                                      "Go Back",
                                      "Exit"};
  std::uint32_t highlight = 0;
  for (;;) {
    const std::uint32_t choice = RunMenu(items, highlight);
    // Stays -1 for entries that finish the menu, so the loop runs once for them. Only the three
    // information flags can set it to 0, which brings the menu back with the same entry
    // highlighted.
    std::int32_t again = -1;
    switch (choice) {
      case 0: UISetBrightness(); break;
      case 1: UISetContrast(); break;
      case 2: UISetColor(); break;
      case 3: UISetTint(); break;
      case 4: UISetNormalColor(); break;
      case 5: UISetBackGroundColor(); break;
      case 6: again = SelectProgramInformations(); break;
      case 7: again = SelectInputInformations(); break;
      case 8: again = SelectErrorInformations(); break;
      case 9: UIMenu(); break;
      default: break;
    }
    if (again != 0) return;
    highlight = choice;
  }
}

// Stores the offset before programming it, so GetGLVer and the offset screen start from the value
// last set. No limit is applied here; the range of -5 to 5 belongs to the screen.
void SetGLVer(std::int32_t v) {
  curVertPos = v;
  set_genlock_v_offset(v);
}

void SetGLHor(std::int32_t h) {
  curHorPos = h;
  set_genlock_h_offset(h);
}

std::int32_t GetGLVer(void) { return curVertPos; }
std::int32_t GetGLHor(void) { return curHorPos; }

void SelectGLVert(void) {
  RunOffsetScreen({&curVertPos, -5, 5, "VERTICAL Use Vol+/- & Enter for Numeric Value", set_genlock_v_offset, true});
}

void SelectGLHor(void) {
  RunOffsetScreen(
      {&curHorPos, -1375, 1375, "HORIZONTAL Use Vol+/- & Enter for Numeric Value", set_genlock_h_offset, false});
}

void SelectGL(void) {
  // Built on each call, unlike the static lists elsewhere, because the first label depends on
  // whether genlock is active at that moment.
  const char* const items[] = {isGLactive() ? "Toggle OFF" : "Toggle ON ", "Genlock Vertical Position",
                               "Genlock Horizontal Position", "Go Back", "Exit"};
  switch (RunMenu(items)) {
    case 0: ToggleGenlock(); break;
    case 1: SelectGLVert(); break;
    case 2: SelectGLHor(); break;
    case 3: UIMenu(); break;
    default: break;
  }
}
