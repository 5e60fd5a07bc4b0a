// The monitor-setup screen: the probe through three safe output signals,
// the four levels of choices (monitor description, aux output, output
// timing, colour-space forcing) with live previews, the boot remote task
// and the key translation of the screen.
#include "monitor_setup.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "QVBlt.h"
#include "QVDisplayList.h"
#include "QVPixMapCreate.h"
#include "QVPng.h"
#include "UtilText.h"
#include "display_unit.h"
#include "halyard/hostroot.h"
#include "ir_library.h"
#include "os_task.h"
#include "remote.h"
#include "saveconfiguration.h"
#include "video.h"

namespace pavane::setup {

// These flags are shared between the probe and the remote task, hence atomic. The task sets
// displaySelected on ENTER once displayinitialized is 1, MonitorProbe reads it and clears it at
// its end. bRemoteSelected is the request that makes the task leave its loop.
std::atomic<std::uint8_t> displaySelected{0};
std::atomic<std::uint8_t> deleteSettings{0};
std::atomic<std::uint8_t> displayinitialized{0};
std::atomic<std::uint8_t> bRemoteSelected{0};
// Set by MonitorProbe from the context and put back to 0 by ReleaseScreen; while it is 1,
// AuxTableFor hands out the shorter analog lists.
std::uint8_t gbAnalogSrc = 0;
// 1 until the colour bars are loaded. ReleaseScreen sets it again, so that the next
// RVPConfigurationInit reloads what was freed.
std::uint8_t notInitialized = 1;

namespace {

constexpr const char* kSourceFile = "../applications/Pavane/saveconfiguration";
constexpr const char* kColourBars = "/udma/png/colorbars.png";

enum Key : std::uint32_t {
  kKeyEnter = 257, kKeyGuide = 258, kKeyBack = 260, kKeyNext = 263, kKeyRestart = 264,
  kKeyPanic = 267, kKeyPrevious = 277, kKeyPointerMoved = 1024, kKeyPointerClick = 1025,
  kKeyPointerMenu = 1026,
};

// Indices into clut, not colour values. They occupy the top of the table, 247 to 255, and the
// ramps of InitializeClut must stop below them.
enum Colour : std::uint32_t {
  kProbeType = 247, kEntry = 248, kHighlight = 249, kThumb = 250, kFrame = 251, kLegend = 252,
  kWindowInside = 253, kWindowFrame = 254, kCleared = 255,
};

// The levels also index the position array of RunSetupLevels, so they must stay consecutive from
// 1. The second enumeration holds display-list levels, a separate numbering.
enum Level : std::uint32_t { kLevelMonitor = 1, kLevelAux = 2, kLevelTiming = 3, kLevelForce = 4 };
enum : std::uint32_t { kLevelColourBars = 1, kLevelSettings = 2, kLevelMessage = 3 };

constexpr int kWindowLines = 7;
constexpr int kMaxTimings = 10;
constexpr std::uint32_t kDefaultAux = showAuxVideoAndGraphicsWide;

std::uint32_t clut[256];
QVPixMap* display_PixMap = nullptr;
QVPixMap* message_PixMap = nullptr;
QVPixMap png_PixMap = {};
// Each is 1 while its pixmap is in the display list; InsertDisplayPixMaps and DeleteDisplayPixMaps
// maintain them.
std::uint32_t insertDisplay = 0, insertPng = 0, insertMsg = 0;

// The remote task runs from its spawn until it has seen bRemoteSelected.
std::atomic<std::uint8_t> remoteRunning{0};

// Remembered list state.
std::uint32_t prevDispCount = 1, prevAuxCount = 1;
// The windows outlive a drawing, so a list scrolls only when the highlight leaves the seven lines
// already shown.
std::int32_t lowerDisCnt = 0, upperDisCnt = 6;  // counted from 0
std::int32_t lowerAuxCnt = 1, upperAuxCnt = 7;  // counted from 1
std::uint32_t totalDisplayFormats = 0;
// Lines in the timing list including the closing "Output=Input", so a position below maxTiming is
// a real timing and a position equal to it is that last line.
std::uint32_t maxTiming = 0;
// Slot n-1 holds the enumeration index of line n. The two differ as soon as the enumeration fails
// for an index in between.
std::uint32_t timingArray[kMaxTimings];
// The timing last previewed, or null while "Output=Input" is highlighted; the force level then
// previews nothing.
DetailedVideoTiming* globalTiming = nullptr;
// The last highlighted line of each level. Each drawing rewrites its level's buffer, so on leaving
// a level with ENTER it holds the chosen line for the headers.
std::string tempDispBuf, tempAuxBuf, tempTimBuf;
// Which of the three probe signals was accepted, 1 to 3; it decides where the force level starts.
std::uint8_t probeType = 1;

struct ForceEntry {
  const char* label;
  std::uint32_t force;
};

// Colour-space choices by the description's RGB and composite-sync flags.
std::vector<ForceEntry> ForceEntries(const QVVideoDisplay* d) {
  // A null description counts as having neither flag. Each list holds at least the entry with
  // force 0, so a position passed through LevelPosition can index it without an empty check.
  bool rgb = d != nullptr && d->RGB, comp = d != nullptr && d->compositeSync;
  if (rgb && comp) return {{"NoForce RGB Comp\n", 0}, {"ForceRGB Sep Sync\n", 3}, {"ForceYPbPr Comp Sync\n", 2}};
  if (rgb) return {{"NoForce RGB Sep\n", 0}};
  if (comp) return {{"NoForce YPbPr Comp\n", 0}, {"ForceRGB Sep Sync\n", 3}, {"ForceRGB Comp Sync\n", 1}};
  return {{"NoForce YPbPr Sep\n", 0}, {"ForceRGB Sep Sync\n", 3}};
}

const char* AuxLabel(std::uint32_t aux) {
  static const char* const kLabels[] = {
      "Disable Aux\n",         "Video Only 4x3\n",          "Video Only 16x9\n",   "Video+Gfx 4x3\n",
      "Video+Gfx 16x9\n",      "X Video 16x9\n",            "X Video+Gfx 16x9\n",  "X Video LBox\n",
      "X Video+Gfx LBox\n",    "X Video Pan&Scan\n",        "X Video+Gfx Pan&Scan\n", "X Video Anamorphic\n",
      "Aux Dual Surface\n",
  };
  // The setting's value is the index, so the labels must keep their order; a value beyond the
  // table gives an empty line.
  return aux < std::size(kLabels) ? kLabels[aux] : "\n";
}

struct AuxTable {
  const std::uint32_t* entries;
  std::uint32_t count;
};

// The order of a table is the order on the screen, ending with 0, "Disable Aux". The counts are
// written by hand and must follow the arrays. The arrays are static because the returned table
// only points at them. Mind the argument order: wide first, whereas GetWhichAuxSupported takes
// narrow first.
AuxTable AuxTableFor(std::uint8_t wide, std::uint8_t narrow) {
  static const std::uint32_t onlyWide[] = {2, 4, 5, 11, 6, 0};
  static const std::uint32_t onlyWideAnalog[] = {2, 4, 0};
  static const std::uint32_t onlyNarrow[] = {1, 3, 7, 9, 11, 8, 10, 0};
  static const std::uint32_t onlyNarrowAnalog[] = {1, 3, 0};
  static const std::uint32_t bothNarrow_Wide[] = {1, 2, 3, 4, 7, 9, 5, 11, 8, 10, 6, 0};
  static const std::uint32_t bothNarrow_WideAnalog[] = {1, 2, 3, 4, 0};
  static const std::uint32_t neitherNarrow_Wide[] = {0};
  if (wide && narrow) {
    return gbAnalogSrc ? AuxTable{bothNarrow_WideAnalog, 5} : AuxTable{bothNarrow_Wide, 12};
  }
  if (wide) return gbAnalogSrc ? AuxTable{onlyWideAnalog, 3} : AuxTable{onlyWide, 6};
  if (narrow) return gbAnalogSrc ? AuxTable{onlyNarrowAnalog, 3} : AuxTable{onlyNarrow, 8};
  return AuxTable{neitherNarrow_Wide, 1};
}

void Print(QVPixMap* pixmap, std::int32_t x, std::int32_t y, const std::string& text, std::uint32_t colour) {
  if (pixmap == nullptr || fontTimesBoldItalic18 == nullptr) return;
  utilFontPrint(fontTimesBoldItalic18, x, y, pixmap, text.c_str(), colour, nullptr);
}

bool Fill(QVPixMap* pixmap, QV_RECT rect, std::uint32_t colour) {
  return pixmap != nullptr && QVBLTFill(colour, 240, 1, pixmap, &rect, 3) != 0;
}

// Keeps `index` inside the 7-line window lower..upper.
void ScrollWindow(std::int32_t index, std::int32_t first, std::int32_t count, std::int32_t* lower,
                  std::int32_t* upper) {
  // A short list is shown whole: 5 entries counted from 1 give 1..5, and an empty list gives an
  // upper bound below the lower one, so nothing is printed.
  if (count <= kWindowLines) {
    *lower = first;
    *upper = first + count - 1;
    return;
  }
  // The remembered window may come from a list of another length. If 1..5 is left from a short
  // list and there are now 12 entries, it restarts as 1..7 before the highlight is brought into
  // view.
  if (*upper - *lower != kWindowLines - 1 || *lower < first || *upper > first + count - 1) {
    *lower = first;
    *upper = first + kWindowLines - 1;
  }
  // Moves just far enough: from 1..7, index 9 gives 3..9, with the highlight on the last row.
  if (index > *upper) {
    *upper = index;
    *lower = index - (kWindowLines - 1);
  } else if (index < *lower) {
    *lower = index;
    *upper = index + (kWindowLines - 1);
  }
}

// Positions count from 1. With 12 entries, forward from 12 gives 1 and back from 1 gives 12; an
// empty list gives 1, never 0.
std::uint32_t Wrap(std::uint32_t position, std::uint32_t count, bool forward) {
  if (count == 0) return 1;
  if (forward) return position >= count ? 1 : position + 1;
  return position <= 1 ? count : position - 1;
}

// Offsets and scale of the pictures for a main output width.
struct Placement {
  std::int32_t x, y, scale, barsShift;
};

// x and y are offsets in output pixels, which the callers divide by the scale where the pixmap's
// own enlarged coordinates are needed. A width of 0, used when no timing is known, falls through
// to no offset at scale 1.
Placement PlacementFor(std::uint32_t width, std::int32_t y1920) {
  if (width >= 1920) return {600, y1920, 2, 160};
  if (width >= 1280) return {280, 120, 1, 0};
  return {0, 0, 1, 0};
}

// Replaces a rate shown as "30Hz-" by the exact 1000/1001 rate.
std::string TimingLine(const DetailedVideoTiming* t) {
  char text[100] = {};
  DescribeQVVideoTiming(t, text);
  std::string line = text;
  // Only the first digit after the last space decides: "30Hz-" becomes "29.97Hz" and "60Hz-"
  // becomes "59.94Hz". The text up to and including that space is kept; with another digit the
  // line stays as it was, dash included.
  if (!line.empty() && line.back() == '-') {
    std::size_t rate = line.rfind(' ');
    if (rate != std::string::npos && rate + 1 < line.size()) {
      switch (line[rate + 1]) {
        case '2': return line.substr(0, rate + 1) + "23.98Hz\n";
        case '3': return line.substr(0, rate + 1) + "29.97Hz\n";
        case '6': return line.substr(0, rate + 1) + "59.94Hz\n";
        default: break;
      }
    }
  }
  return line + "\n";
}

void PlaceAndInsert(bool withSettings) {
  QVVideoDisplay* d = nullptr;
  DetailedVideoTiming* t = nullptr;
  // Asked afresh at each call, because the timing and force levels may just have switched the main
  // output to another size.
  GetCurrentQVVideoInformation(0, &d, &t);
  Placement p = PlacementFor(t != nullptr ? t->horizontalActivePixels : 0, 300);
  // At 1920 pixels this gives x = 140 + 600 / 2 + 160 = 600 and y = 20 + 300 / 2 = 170; at 1280 it
  // gives x = 420 and y = 140.
  png_PixMap.x = 140 + p.x / p.scale + p.barsShift;
  png_PixMap.y = 20 + p.y / p.scale;
  if (png_PixMap.w > 0 && png_PixMap.h > 0) {
    InsertDisplayPixMaps(&png_PixMap, &insertPng, static_cast<std::uint32_t>(p.scale),
                         static_cast<std::uint32_t>(p.scale), kLevelColourBars);
  }
  // The base position must be restored, since MonitorProbe adds its offsets to whatever stands
  // here.
  png_PixMap.x = 140;
  png_PixMap.y = 20;
  if (withSettings && display_PixMap != nullptr && d != nullptr && t != nullptr) {
    display_PixMap->x = p.x / p.scale;
    // Places the settings window below the colour bars, whose height is therefore part of the sum.
    display_PixMap->y = 20 + png_PixMap.h + p.y + 5;
    InsertDisplayPixMaps(display_PixMap, &insertDisplay, static_cast<std::uint32_t>(p.scale),
                         static_cast<std::uint32_t>(p.scale), kLevelSettings);
  }
}

// Waits `ticks`, in tenths of a second so that a stop is seen at once;
// false when the player was asked to stop.
bool WaitUnlessStopped(std::uint32_t ticks) {
  // The added 1 keeps the slice above 0 even with fewer than ten ticks a second; a slice of 0
  // would never end the loop. With 100 ticks a second the slice is 11, and a wait of 100 ticks is
  // nine slices and a last one of 1.
  const std::uint32_t slice = OS_GetTicksPerSecond() / 10 + 1;
  for (std::uint32_t waited = 0; waited < ticks; waited += slice) {
    if (RemoteStopping()) return false;
    OS_Delay(std::min(slice, ticks - waited));
  }
  return !RemoteStopping();
}

// Turns a remembered position that no longer fits the list into 1. With a count of 0 it also gives
// 1, so a caller that indexes must know its list is not empty.
std::uint32_t LevelPosition(std::uint32_t position, std::uint32_t count) {
  return position >= 1 && position <= count ? position : 1;
}

// Entries of a level's list; the monitor and timing counts are those the
// last drawing of the level found.
std::uint32_t LevelCount(std::uint32_t level, const Choice* choice) {
  switch (level) {
    case kLevelMonitor: return totalDisplayFormats;
    case kLevelAux: {
      std::uint8_t narrow = 0, wide = 0;
      GetWhichAuxSupported(&narrow, &wide, choice->display, nullptr, nullptr);
      // Worked out from the description rather than remembered, so the aux count is right even
      // before the level is drawn.
      return AuxTableFor(wide, narrow).count;
    }
    case kLevelTiming: return maxTiming;
    default: return static_cast<std::uint32_t>(ForceEntries(choice->display).size());
  }
}

}  // namespace

DetailedVideoTiming* GlobalTiming() { return globalTiming; }

// Shows the three signals in turn until the remote task reports ENTER or the player is asked to
// stop. Returns true with the choice filled in from the signal then showing; on a stop it returns
// false and leaves the choice untouched. RVPConfigurationInit has to run first, as it creates the
// pixmaps and starts the task that listens for ENTER.
bool MonitorProbe(Choice* choice, std::uint32_t background, std::uint32_t aux) {
  struct ProbeType {
    StandardTiming format;
    std::uint32_t force;
    const char* text;
  };
  static const ProbeType kTypes[] = {
      {FORMAT_1920_1080_30x_I_16x9, ForceRGB, "Monitor type: 1920 x 1080i RGB"},
      {FORMAT_1920_1080_30x_I_16x9, ForceYPbPr, "Monitor type: 1920 x 1080i YPbPr"},
      {FORMAT__720__480_30x_I_16x9, ForceYPbPr, "Monitor type: 720 x 480i YPbPr"},
  };
  gbAnalogSrc = RVPIsContextAnalog() ? 1 : 0;
  DisableAuxQVDisplay();
  DisableMainQVDisplay();
  const std::uint32_t second = OS_GetTicksPerSecond();
  int failedInRow = 0;
  bool stopped = RemoteStopping();
  // The step runs 1, 2, 3, 1 and so on, and is also taken by the continue below, so a signal that
  // fails is followed by the next one.
  for (std::uint8_t type = 1; !stopped; type = static_cast<std::uint8_t>(type % 3 + 1)) {
    const ProbeType& probe = kTypes[type - 1];
    QVVideoDisplay* d = nullptr;
    DetailedVideoTiming* t = nullptr;
    GetStandardQVVideoDisplay(AllFormatsDisplay, &d);
    if (d != nullptr) GetStandardSupportedVideoTiming(probe.format, d, &t);

    // Wipes the text of the previous signal, since the monitor type line changes with each pass.
    PrepareWindow(&message_PixMap);
    Print(message_PixMap, 200, 60, "Welcome to Varnholt's", kFrame);
    Print(message_PixMap, 150, 100, "Halyard Plus monitor setup", kHighlight);
    Print(message_PixMap, 300, 150, " *** ", kThumb);
    Print(message_PixMap, 160, 180, probe.text, kProbeType);
    Print(message_PixMap, 160, 220, "Press ENTER to select monitor", kLegend);
    Print(message_PixMap, 110, 250, "Press GUIDE while booting up to enter this Menu ", kLegend);

    if (d == nullptr || t == nullptr ||
        InitializeMainQVDisplay(d, t, background, static_cast<ForceColorSpace>(probe.force), 1) >= generalError) {
      // No signal can be shown at all: do not spin, try again after a second.
      if (++failedInRow >= 3) {
        // Three failures in a row mean one full round without a picture. The count restarts, so
        // each further round is followed by its own pause.
        stopped = !WaitUnlessStopped(second);
        failedInRow = 0;
      }
      continue;
    }
    failedInRow = 0;
    // A failing aux output is only reported; the probe needs just the main one.
    if (aux != 0) {
      ErrCode r = InitializeAuxQVDisplay(d, t, static_cast<AuxVideoSetting>(aux), 1);
      if (r >= generalError) std::printf("\n ReadRVPC: InitializeAuxQVDisplay returned %s", ErrorString(r));
    }

    Placement p = PlacementFor(t->horizontalActivePixels, 240);
    if (message_PixMap != nullptr) {
      message_PixMap->x = p.x / p.scale;
      message_PixMap->y = p.y + 25 + png_PixMap.h;
      InsertDisplayPixMaps(message_PixMap, &insertMsg, static_cast<std::uint32_t>(p.scale),
                           static_cast<std::uint32_t>(p.scale), kLevelMessage);
    }
    // Adds to the base position of 140 and 20, which is why both are restored after the insertion.
    png_PixMap.x += p.x / p.scale + p.barsShift;
    png_PixMap.y += p.y / p.scale;
    if (png_PixMap.w > 0 && png_PixMap.h > 0) {
      InsertDisplayPixMaps(&png_PixMap, &insertPng, static_cast<std::uint32_t>(p.scale),
                           static_cast<std::uint32_t>(p.scale), kLevelColourBars);
    }
    png_PixMap.x = 140;
    png_PixMap.y = 20;
    if (message_PixMap != nullptr) message_PixMap->x = message_PixMap->y = 0;
    // From here on the remote task accepts ENTER and no longer takes GUIDE as the wish to delete
    // the settings.
    displayinitialized = 1;

    // Each signal stays for up to five seconds. The wait itself watches only for a stop, so a
    // selection takes effect at the end of the current second.
    for (int i = 0; i < 5 && !displaySelected && !stopped; ++i) stopped = !WaitUnlessStopped(second);
    if (displaySelected && !stopped) {
      choice->display = d;
      choice->timing = t;
      choice->force = probe.force;
      choice->aux = kDefaultAux;
      probeType = type;
      break;
    }
  }
  // Cleared so that a later probe does not accept its first signal on the strength of this key.
  displaySelected = 0;
  DeleteDisplayPixMaps(&insertMsg, message_PixMap);
  // Needed when the probe was stopped without a key: the task would otherwise go on taking keys.
  // After ENTER the task has set this itself. The wait below is bounded to about three seconds.
  bRemoteSelected = 1;
  // The remote task may still be waiting for a key; let it end first so
  // that no key meant for the levels is taken by it.
  for (int i = 0; i < 30 && remoteRunning; ++i) OS_Delay(second / 10 + 1);
  return !stopped;
}

// Each round does the entry work of a level, draws it with its preview, waits for one key and acts
// on it. The choice must come from a successful MonitorProbe, because its display and timing are
// the signal that the monitor level falls back to. allowOutputEqualsInput may be null; it is set
// to 0 when "Output=Input" is chosen.
SetupEnd RunSetupLevels(Choice* choice, std::uint32_t background, std::int8_t* allowOutputEqualsInput) {
  QVVideoDisplay* probeDisplay = choice->display;
  DetailedVideoTiming* probeTiming = choice->timing;
  const std::uint32_t probeForce = choice->force;
  // Indexed by level, so slot 0 is unused. The positions count from 1 and survive moving between
  // levels until a choice further up resets them.
  std::uint32_t position[5] = {0, 1, 1, 1, 1};
  std::uint32_t level = kLevelMonitor;
  bool enterLevel = true;
  // The working force used for previews; choice->force is written only when the last level is
  // confirmed.
  std::uint32_t force = probeForce;

  for (;;) {
    if (enterLevel && level == kLevelMonitor) {
      // Coming back here undoes the choices of the later levels and returns both outputs to the
      // probe's signal, which the viewer is known to see.
      choice->display = probeDisplay;
      choice->timing = probeTiming;
      choice->aux = kDefaultAux;
      force = probeForce;
      InitializeMainQVDisplay(probeDisplay, probeTiming, background, static_cast<ForceColorSpace>(probeForce), 1);
      DetailedVideoTiming* auxTiming = nullptr;
      ErrCode r = EnumerateSupportedVideoTimings(1, probeDisplay, showAuxVideoAndGraphicsWide, &auxTiming);
      if (r >= generalError) {
        std::printf("\n ReadRVPC: Enum supported timing for aux returned %s", ErrorString(r));
      } else {
        InitializeAuxQVDisplay(probeDisplay, auxTiming, showAuxVideoAndGraphicsWide, 1);
      }
    }
    if (enterLevel && level == kLevelTiming) {
      bool known = false;
      // The force carried over from the probe may not be offered for the chosen description. A 2,
      // for example, is kept for RGB with composite sync but becomes 0 for RGB without it, whose
      // list has only that entry.
      for (const ForceEntry& e : ForceEntries(choice->display)) known = known || e.force == force;
      if (!known) force = 0;
    }
    if (enterLevel && level == kLevelForce) {
      std::vector<ForceEntry> entries = ForceEntries(choice->display);
      // After the first probe signal a three-entry list starts on its third line; otherwise the
      // highlight starts on the first, the one without forcing.
      position[kLevelForce] = (probeType == 1 && entries.size() == 3) ? 3 : 1;
    }
    enterLevel = false;

    // The aux list may be shorter than the remembered position.
    if (level == kLevelAux) position[kLevelAux] = LevelPosition(position[kLevelAux], LevelCount(level, choice));
    QVVideoDisplay* shown = level == kLevelMonitor ? probeDisplay : choice->display;
    ClearAndPrintSettingParams(shown, choice->aux, force, background, level, position[level]);

    QVVideoDisplay* currentDisplay = nullptr;
    DetailedVideoTiming* currentTiming = nullptr;
    // Read after the drawing, since a preview may have changed the output; GetKBDEvent needs the
    // current height to recognise the screen's lower edge.
    GetCurrentQVVideoInformation(0, &currentDisplay, &currentTiming);
    std::uint32_t key = GetKBDEvent(currentTiming);
    if (key == KBD_NO_KEY && RemoteStopping()) return SetupEnd::kStopped;
    // Must follow the drawing, which is what refreshes the monitor and timing counts; taken
    // earlier, the highlight would wrap at the end of an older list.
    std::uint32_t count = LevelCount(level, choice);

    switch (key) {
      case kKeyNext:
      case kKeyPrevious:
        position[level] = Wrap(position[level], count, key == kKeyNext);
        break;
      case kKeyPanic:
        return SetupEnd::kPanic;
      case kKeyBack:
        // On the first level there is nothing to go back to, so the key only causes a redraw.
        if (level != kLevelMonitor) {
          --level;
          enterLevel = true;
        }
        break;
      case kKeyRestart:
        if (level != kLevelMonitor) {
          level = kLevelMonitor;
          enterLevel = true;
        }
        break;
      case kKeyEnter:
      case kKeyPointerMenu:
        if (level == kLevelMonitor) {
          QVVideoDisplay* d = nullptr;
          if (EnumerateStandardQVVideoDisplays(0, position[kLevelMonitor], &d) >= generalError || d == nullptr) {
            AssertPrint(kSourceFile, __LINE__, "ReadRVPConfiguration: error in EnumerateStandardQVVideoDisplays");
          }
          choice->display = d;
          // A different description offers other aux settings and timings, so the old positions
          // mean nothing. The monitor position is kept, and going back finds the same line
          // highlighted.
          position[kLevelAux] = position[kLevelTiming] = 1;
          level = kLevelAux;
        } else if (level == kLevelAux) {
          std::uint8_t narrow = 0, wide = 0;
          GetWhichAuxSupported(&narrow, &wide, choice->display, nullptr, nullptr);
          // The flags must be those the list was drawn with, or the position would pick an entry
          // from another table.
          choice->aux = GetAuxType(position[kLevelAux], wide, narrow);
          position[kLevelTiming] = 1;
          level = kLevelTiming;
        } else if (level == kLevelTiming) {
          std::uint32_t pos = position[kLevelTiming];
          if (RVPDebug) std::printf("\n doTiming: mainCount %d", static_cast<int>(pos));
          // With four timings maxTiming is 5: positions 1 to 4 select a timing, while 5 is
          // "Output=Input", which leaves choice->timing as it was.
          if (pos < maxTiming) {
            DetailedVideoTiming* t = nullptr;
            // Goes through timingArray because the line number is not the enumeration index once
            // an index has been skipped.
            if (EnumerateSupportedVideoTimings(timingArray[pos - 1], choice->display,
                                               static_cast<AuxVideoSetting>(choice->aux), &t) >= generalError) {
              AssertPrint(kSourceFile, __LINE__, "ReadRVPConfiguration: err in EnumerateSupportedVideoTimings");
            }
            choice->timing = t;
            if (InitializeMainQVDisplay(choice->display, t, background, static_cast<ForceColorSpace>(force), 1) >=
                generalError) {
              AssertPrint(kSourceFile, __LINE__, "ReadRVPConfiguration: err in InitializeMainQVDisplay");
            }
            if (choice->aux != 0) {
              ErrCode r = InitializeAuxQVDisplay(choice->display, t, static_cast<AuxVideoSetting>(choice->aux), 1);
              if (r >= generalError) std::printf("\n ReadRVPC: InitializeAuxQVDisplay returned %s", ErrorString(r));
            }
          } else if (allowOutputEqualsInput != nullptr) {
            *allowOutputEqualsInput = 0;
          }
          level = kLevelForce;
        } else {
          std::vector<ForceEntry> entries = ForceEntries(choice->display);
          std::uint32_t pos = LevelPosition(position[kLevelForce], static_cast<std::uint32_t>(entries.size()));
          choice->force = entries[pos - 1].force;
          return SetupEnd::kConfirmed;
        }
        // Shared by the levels that move on; confirming the last one has already returned.
        enterLevel = true;
        break;
      default:
        break;
    }
  }
}

// The pixmaps leave the display list before they are freed, so the list never refers to freed
// memory. DeleteDisplayPixMaps also looks at the width and height, so the colour bars can be
// cleared only after it has run. The empty structure then keeps them from being inserted until
// they are loaded again.
void ReleaseScreen() {
  DeleteDisplayPixMaps(&insertPng, &png_PixMap);
  DeleteDisplayPixMaps(&insertDisplay, display_PixMap);
  DeleteDisplayPixMaps(&insertMsg, message_PixMap);
  gbAnalogSrc = 0;
  if (display_PixMap != nullptr) FreeQVPixMap(display_PixMap);
  if (message_PixMap != nullptr) FreeQVPixMap(message_PixMap);
  display_PixMap = message_PixMap = nullptr;
  FreePNG(&png_PixMap);
  png_PixMap = QVPixMap{};
  notInitialized = 1;
}

}  // namespace pavane::setup

using namespace pavane::setup;

extern "C" {

void InitializeClut(void) {
  // Three ramps, each in its own byte: entry 63 is 0x600000FC, entry 64 is 0x60008000 and entry
  // 246 is 0x60F60000. The last loop ends before 247, where the named colours begin.
  for (std::uint32_t i = 0; i < 64; ++i) clut[i] = 0x60000000u | (4 * i);
  for (std::uint32_t i = 64; i < 128; ++i) clut[i] = 0x60000000u | (i << 9);
  for (std::uint32_t i = 128; i < 247; ++i) clut[i] = 0x60000000u | (i << 16);
  clut[kProbeType] = 0x80FFFA40u;
  clut[kEntry] = 0x8000FFFFu;
  clut[kHighlight] = 0x80FFFF00u;
  clut[kThumb] = 0x80FF0000u;
  clut[kFrame] = 0x800000FFu;
  clut[kLegend] = 0x80F0F0F0u;
  clut[kWindowInside] = 0x20FFFF00u;
  clut[kWindowFrame] = 0x8000006Fu;
  clut[kCleared] = 0x40000000u;
}

// Prepares the colour table, the key input, the pixmaps and the remote task, and has to run before
// MonitorProbe. It may be called again: the settings window is made anew each time, while the
// colour bars and the message pixmap are kept until ReleaseScreen.
ErrCode RVPConfigurationInit(void) {
  InitializeClut();
  kbdInit(1920, 1080, 0, 1);
  if (display_PixMap != nullptr) {
    // A set-up that was prepared but never run: start from a fresh window.
    DeleteDisplayPixMaps(&insertDisplay, display_PixMap);
    FreeQVPixMap(display_PixMap);
    display_PixMap = nullptr;
  }
  ErrCode result = CreateQVPixMap(0, 0, 720, 360, INDEX8, clut, 1, kCleared, kQVPixMapInDeviceMemory,
                                  &display_PixMap, "Display PixMap", 0);
  if (result >= generalError) {
    std::printf("RVPConfigurationInit:display_pixmap creation returned %s\n", ErrorString(result));
    return result;
  }
  if (notInitialized) {
    result = GetPNG(halyard::HostPath(kColourBars).c_str(), &png_PixMap, 1, 0);
    if (result >= generalError) {
      std::printf("\n RVPConfigurationInit: png_pixmap creation returned %s\n", ErrorString(result));
      return result;
    }
    // Trims the picture's edges. This belongs in the branch that loads it, for on a repeated call
    // the kept picture would shrink further.
    png_PixMap.w -= 5;
    png_PixMap.h -= 10;
    notInitialized = 0;
    result = CreateQVPixMap(0, 0, 720, 360, INDEX8, clut, 1, kCleared, kQVPixMapInDeviceMemory, &message_PixMap,
                            "Message PixMap", 0);
    if (result >= generalError) {
      std::printf("RVPConfigurationInit:Message_pixmap creation returned %s\n", ErrorString(result));
    }
  }
  png_PixMap.x = 140;
  png_PixMap.y = 20;
  // A task of the previous set-up ends within a second of being told to.
  for (int i = 0; i < 30 && remoteRunning; ++i) OS_Delay(OS_GetTicksPerSecond() / 10 + 1);
  // Cleared only after waiting for the old task, as clearing it earlier would withdraw that task's
  // request to end. It can still be 1 here, because MonitorProbe and UICRemoteTerminate set it
  // even when no task is left to reset it.
  bRemoteSelected = 0;
  // The exchange claims the running flag before the spawn, so a task that is still alive prevents
  // a second one. A result of 0 from the spawn means failure, and the claim is given back.
  if (!remoteRunning.exchange(1) && OS_SpawnTask(configRemoteTask, "tconfRemote", 100, 8192, 0) == 0) {
    remoteRunning = 0;
    std::printf("\n UIC: Spawn task failed to spawn tconfRemote");
    return outOfOSResourcesError;
  }
  return result;
}

// Listens for the two keys that matter while the probe runs. Each wait lasts at most a second, so
// a request to end is noticed within about that time.
void configRemoteTask(std::uintptr_t) {
  const std::uint32_t second = OS_GetTicksPerSecond();
  while (!bRemoteSelected) {
    std::uint32_t event[3] = {};
    int key = kbdGetEvent(static_cast<std::int32_t>(second), event);
    // ENTER counts only once a signal has been shown, as there is nothing to select before. It
    // also ends the task, leaving later keys to the levels.
    if (key == kKeyEnter && displayinitialized) {
      displaySelected = 1;
      bRemoteSelected = 1;
    } else if (key == kKeyGuide && !displayinitialized) {
      // The task goes on after GUIDE, so ENTER can still select a signal later.
      deleteSettings = 1;
    } else if (key == generalError) {
      OS_Delay(second);  // the receiver does not answer: do not spin
    }
  }
  // The order matters: remoteRunning goes last, because whoever waits for it may start a new task
  // at once, and a later reset of bRemoteSelected could wipe out a request meant for that one.
  bRemoteSelected = 0;
  remoteRunning = 0;
  OS_SelfDeleteTask();
}

// Only asks the task to end and does not wait; remoteRunning tells when it has.
void UICRemoteTerminate(void) { bRemoteSelected = 1; }

// Tests each shape by asking for the first timing the description allows with it. Any of the four
// results may be left out with a null pointer. A null display counts as supporting neither, and
// the timing of an unsupported shape is returned as null.
void GetWhichAuxSupported(std::uint8_t* narrow, std::uint8_t* wide, QVVideoDisplay* display,
                          DetailedVideoTiming** narrowTiming, DetailedVideoTiming** wideTiming) {
  DetailedVideoTiming* t = nullptr;
  bool n = display != nullptr &&
           EnumerateSupportedVideoTimings(1, display, showAuxVideoPlaneOnlyNarrow, &t) < generalError;
  if (narrow != nullptr) *narrow = n ? 1 : 0;
  if (narrowTiming != nullptr) *narrowTiming = n ? t : nullptr;
  t = nullptr;
  bool w = display != nullptr &&
           EnumerateSupportedVideoTimings(1, display, showAuxVideoPlaneOnlyWide, &t) < generalError;
  if (wide != nullptr) *wide = w ? 1 : 0;
  if (wideTiming != nullptr) *wideTiming = w ? t : nullptr;
}

// Translates a line of the aux list into its setting. With only wide supported and a source that
// is not analog, position 4 gives 11, "X Video Anamorphic". A position outside the list gives
// noAuxVideo.
AuxVideoSetting GetAuxType(std::uint32_t position, std::uint8_t wide, std::uint8_t narrow) {
  AuxTable table = AuxTableFor(wide, narrow);
  if (position < 1 || position > table.count) return noAuxVideo;
  return static_cast<AuxVideoSetting>(table.entries[position - 1]);
}

void PrepareWindow(QVPixMap** pixmap) {
  if (pixmap == nullptr || *pixmap == nullptr) return;
  // A border 4 pixels thick whose inner edge meets the fill below exactly: 40 + 642 = 682 and 20 +
  // 256 = 276. The fill also erases the previous text, so this comes before any printing.
  static const QV_RECT kFrameRects[] = {{36, 16, 650, 4}, {36, 20, 4, 260}, {682, 20, 4, 260}, {36, 276, 650, 4}};
  for (const QV_RECT& r : kFrameRects) Fill(*pixmap, r, kWindowFrame);
  Fill(*pixmap, {40, 20, 642, 256}, kWindowInside);
  QVWaitForVBIField(0);
}

ErrCode InsertDisplayPixMaps(QVPixMap* pixmap, std::uint32_t* inserted, std::uint32_t hScale, std::uint32_t vScale,
                             std::uint32_t level) {
  if (pixmap == nullptr || inserted == nullptr) return illegalOperationError;
  if (*inserted == 0) {
    ErrCode r = QVGDL_insertPixMapExtended(pixmap, 0, hScale, vScale, 0, 0, 128, 0, 1, level);
    *inserted = 1;
    return r;
  }
  // Once inserted, the entry is replaced by the same pixmap, which applies a new position or scale
  // without adding a second entry.
  return QVGDL_replacePixMapExtended(pixmap, 0, hScale, vScale, 0, 0, 128, 0, 1, level, pixmap);
}

void DeleteDisplayPixMaps(std::uint32_t* inserted, QVPixMap* pixmap) {
  // Does nothing unless the pixmap is marked as inserted and has a size, so calling it twice does
  // no harm.
  if (inserted == nullptr || *inserted == 0 || pixmap == nullptr || pixmap->w == 0 || pixmap->h == 0) return;
  QVGDL_deletePixMapExtended(pixmap, 0, 1);
  *inserted = 0;
}

void DrawVerticalScrollBar(std::uint32_t count, std::uint32_t position) {
  if (count == 0 || display_PixMap == nullptr) return;
  Print(display_PixMap, 640, 56, "Ch+", kLegend);
  Print(display_PixMap, 640, 269, "Ch-", kLegend);
  static const QV_RECT kBarFrame[] = {{650, 60, 16, 4}, {650, 64, 4, 180}, {662, 64, 4, 180}, {650, 244, 16, 4}};
  for (const QV_RECT& r : kBarFrame) Fill(display_PixMap, r, kFrame);
  // The thumb is one entry high within the 180 pixels of the bar. For 12 entries the step is 15,
  // and position 3 puts its top at 64 + 15 * 2 = 94. The division drops the remainder: 7 entries
  // use 175 pixels.
  auto step = static_cast<std::int32_t>(180 / count);
  std::int32_t top = 64 + step * (static_cast<std::int32_t>(position) - 1);
  // Waits only if the last fill was accepted; otherwise there is no drawing of this call to wait
  // for.
  if (Fill(display_PixMap, {654, top, 8, step}, kThumb)) WaitForQVBLTDone();
}

}  // extern "C"

namespace {

// The drawing of one level of the settings window, step by step.

// A list entry on row `row` of the window (1 to 7): at x 400, 30 pixels a
// row, row 1 at y 60.
void PrintListLine(std::int32_t row, const std::string& text, bool highlighted) {
  Print(display_PixMap, 400, 30 * (row + 1), text, highlighted ? kHighlight : kEntry);
}

// Lines lower..upper of a scrolled list; `text(i)` is the entry's line.
template <typename Text>
void PrintWindowLines(std::int32_t lower, std::int32_t upper, std::int32_t highlighted, Text text) {
  // The window's first line lands on row 1: with 3..9 shown, entry 9 is on row 7.
  for (std::int32_t i = lower; i <= upper; ++i) PrintListLine(i - lower + 1, text(i), i == highlighted);
}

// The description lines of every standard monitor description.
std::vector<std::string> MonitorLines() {
  std::vector<std::string> lines;
  for (std::uint32_t i = 1;; ++i) {
    QVVideoDisplay* d = nullptr;
    ErrCode r = EnumerateStandardQVVideoDisplays(0, i, &d);
    // Tested before the general error check, so that the normal end of the enumeration is not
    // reported as a failure. The indices start at 1.
    if (r == enumerationCompleteError) break;
    if (r >= generalError) AssertPrint(kSourceFile, __LINE__, "CAPSP: error in EnumerateStandardQVVideoDisplays");
    char text[100] = {};
    DescribeQVVideoDisplay(d, text);
    lines.push_back(std::string(text) + "\n");
  }
  return lines;
}

void DrawMonitorLevel(std::uint32_t position) {
  std::vector<std::string> lines = MonitorLines();
  totalDisplayFormats = static_cast<std::uint32_t>(lines.size());
  prevDispCount = position;
  if (lines.empty()) return;
  // Positions count from 1 but the lines from 0, hence the subtraction here and the addition for
  // the scroll bar.
  auto index = static_cast<std::int32_t>(LevelPosition(position, totalDisplayFormats)) - 1;
  ScrollWindow(index, 0, static_cast<std::int32_t>(lines.size()), &lowerDisCnt, &upperDisCnt);
  PrintWindowLines(lowerDisCnt, upperDisCnt, index, [&](std::int32_t i) { return lines[static_cast<std::size_t>(i)]; });
  tempDispBuf = lines[static_cast<std::size_t>(index)];
  DrawVerticalScrollBar(totalDisplayFormats, static_cast<std::uint32_t>(index + 1));
}

void DrawAuxLevel(QVVideoDisplay* display, std::uint32_t position) {
  prevAuxCount = position;
  std::uint8_t narrow = 0, wide = 0;
  GetWhichAuxSupported(&narrow, &wide, display, nullptr, nullptr);
  // With neither shape supported the list is just "Disable Aux", so this checks that the
  // description has at least one timing without aux video.
  if (!narrow && !wide) {
    DetailedVideoTiming* t = nullptr;
    if (EnumerateSupportedVideoTimings(1, display, noAuxVideo, &t) >= generalError) {
      AssertPrint(kSourceFile, __LINE__, "EnumerateSupportedVideoTiming returned error");
    }
  }
  AuxTable table = AuxTableFor(wide, narrow);
  auto index = static_cast<std::int32_t>(LevelPosition(position, table.count));
  auto label = [&](std::int32_t i) {
    return std::string(AuxLabel(GetAuxType(static_cast<std::uint32_t>(i), wide, narrow)));
  };
  ScrollWindow(index, 1, static_cast<std::int32_t>(table.count), &lowerAuxCnt, &upperAuxCnt);
  PrintWindowLines(lowerAuxCnt, upperAuxCnt, index, label);
  tempAuxBuf = label(index);
  DrawVerticalScrollBar(table.count, static_cast<std::uint32_t>(index));
}

// The timings the description supports with `aux`, their enumeration
// indices in timingArray, then "Output=Input"; `last` is the last timing
// the enumeration delivered.
std::vector<std::string> TimingLines(QVVideoDisplay* display, std::uint32_t aux, std::uint32_t position,
                                     DetailedVideoTiming** last) {
  std::vector<std::string> lines;
  *last = nullptr;
  // Runs one index past the stated number of timings, so the enumeration can report its own end.
  // At most kMaxTimings lines are collected, which keeps timingArray within bounds.
  for (std::uint32_t k = 1; k <= display->numDetailedTimings + 1 && lines.size() < kMaxTimings; ++k) {
    DetailedVideoTiming* t = nullptr;
    ErrCode r = EnumerateSupportedVideoTimings(k, display, static_cast<AuxVideoSetting>(aux), &t);
    if (r == enumerationCompleteError) {
      if (RVPDebug) std::printf("\n wTiming: enumCErr");
      break;
    }
    if (r >= generalError) {
      if (RVPDebug) std::printf("\n wTiming: some error");
      continue;
    }
    timingArray[lines.size()] = k;
    lines.push_back(TimingLine(t));
    *last = t;
    if (RVPDebug) {
      std::printf("\n wTiming: count %d mainCount %d and max may be %d", static_cast<int>(k),
                  static_cast<int>(position), static_cast<int>(display->numDetailedTimings));
    }
  }
  // Added even when no timing was found, so the list is never empty and maxTiming is at least 1.
  lines.push_back("Output=Input\n");
  return lines;
}

// The highlighted timing on the outputs; at "Output=Input" the main output
// stays and the aux one takes `last`.
void PreviewTiming(QVVideoDisplay* display, std::uint32_t aux, std::uint32_t force, std::uint32_t background,
                   std::uint32_t pos, DetailedVideoTiming* last) {
  // Stays null when the enumeration delivered no timing; the aux output is then left alone.
  DetailedVideoTiming* preview = last;
  if (pos < maxTiming) {
    DetailedVideoTiming* t = nullptr;
    if (EnumerateSupportedVideoTimings(timingArray[pos - 1], display, static_cast<AuxVideoSetting>(aux), &t) >=
        generalError) {
      AssertPrint(kSourceFile, __LINE__, "ReadRVPConfiguration: error in EnumerateSupportedVideoTimings");
    }
    // Kept for the force level, which previews its choices with this timing.
    globalTiming = t;
    preview = t;
    InitializeMainQVDisplay(display, t, background, static_cast<ForceColorSpace>(force), 1);
  } else {
    globalTiming = nullptr;
  }
  if (aux != 0 && preview != nullptr) {
    ErrCode r = InitializeAuxQVDisplay(display, preview, static_cast<AuxVideoSetting>(aux), 1);
    if (r >= generalError) std::printf("\nwTiming: init aux returned %s", ErrorString(r));
  }
}

void DrawTimingLevel(QVVideoDisplay* display, std::uint32_t aux, std::uint32_t force, std::uint32_t background,
                     std::uint32_t position) {
  DetailedVideoTiming* last = nullptr;
  std::vector<std::string> lines = TimingLines(display, aux, position, &last);
  maxTiming = static_cast<std::uint32_t>(lines.size());
  std::uint32_t pos = LevelPosition(position, maxTiming);
  // The highlighted entry stays on the last of the seven rows.
  for (std::uint32_t n = 1; n <= maxTiming; ++n) {
    std::int32_t row = pos < 8 ? static_cast<std::int32_t>(n) : static_cast<std::int32_t>(n + 7 - pos);
    if (row < 1 || row > kWindowLines) continue;
    PrintListLine(row, lines[n - 1], n == pos);
  }
  // "Output=Input" has no timing, so the header of the next level shows "NULL" for it.
  tempTimBuf = pos < maxTiming ? lines[pos - 1] : "NULL";
  DrawVerticalScrollBar(maxTiming, pos);
  PreviewTiming(display, aux, force, background, pos, last);
}

void DrawForceLevel(QVVideoDisplay* display, std::uint32_t aux, std::uint32_t background, std::uint32_t position) {
  std::vector<ForceEntry> entries = ForceEntries(display);
  auto count = static_cast<std::uint32_t>(entries.size());
  std::uint32_t pos = LevelPosition(position, count);
  // No scrolling is needed, as ForceEntries gives at most three entries.
  for (std::uint32_t i = 1; i <= count; ++i) {
    PrintListLine(static_cast<std::int32_t>(i), entries[i - 1].label, i == pos);
  }
  DrawVerticalScrollBar(count, pos);
  // The highlighted force on the outputs, with the timing last previewed.
  std::uint32_t previewForce = entries[pos - 1].force;
  // The aux output is set up again only after the main one has accepted the force; without a
  // remembered timing both stay as they are.
  if (globalTiming != nullptr &&
      InitializeMainQVDisplay(display, globalTiming, background, static_cast<ForceColorSpace>(previewForce), 1) <
          generalError &&
      aux != 0) {
    ErrCode r = InitializeAuxQVDisplay(display, globalTiming, static_cast<AuxVideoSetting>(aux), 1);
    if (r >= generalError) std::printf("\n wForce: Init aux returned %s", ErrorString(r));
  }
}

// The four headers (the current level's lit, the chosen values in those
// of the levels passed) and the keys' legend.
void DrawHeadersAndLegend(std::uint32_t level) {
  // A header shows its bare title until its level has been passed, then the line chosen there: at
  // the timing level the first two carry values and the third does not.
  QVPixMap* w = display_PixMap;
  auto header = [&](std::uint32_t forLevel) { return level == forLevel ? kHighlight : kEntry; };
  Print(w, 60, 60, level == kLevelMonitor ? std::string("Main Display") : "Main (" + tempDispBuf + ")",
        header(kLevelMonitor));
  Print(w, 60, 90, level <= kLevelAux ? std::string("Aux Display") : "Aux (" + tempAuxBuf + ")", header(kLevelAux));
  Print(w, 60, 120, level <= kLevelTiming ? std::string("Timing") : "Timing (" + tempTimBuf + ")",
        header(kLevelTiming));
  Print(w, 60, 150, "Force", header(kLevelForce));
  Print(w, 60, 183, "ENTER : Select", kLegend);
  Print(w, 60, 213, "REW   : Go back", kLegend);
  Print(w, 60, 243, "LAST  : Restart", kLegend);
  Print(w, 60, 273, "EXIT  : Panic", kLegend);
}

}  // namespace

extern "C" {

void ClearAndPrintSettingParams(QVVideoDisplay* display, std::uint32_t aux, std::uint32_t force,
                                std::uint32_t background, std::uint32_t level, std::uint32_t position) {
  // The window is drawn with its origin at 0; PlaceAndInsert gives it its screen position
  // afterwards.
  if (display_PixMap != nullptr) display_PixMap->x = display_PixMap->y = 0;
  PrepareWindow(&display_PixMap);
  switch (level) {
    case kLevelMonitor: DrawMonitorLevel(position); break;
    case kLevelAux: DrawAuxLevel(display, position); break;
    case kLevelTiming: DrawTimingLevel(display, aux, force, background, position); break;
    case kLevelForce: DrawForceLevel(display, aux, background, position); break;
    default: break;
  }
  DrawHeadersAndLegend(level);
  // Comes last because the drawing of a level may switch the main output, and the placement
  // depends on the width now in use.
  PlaceAndInsert(true);
}

// Returns ordinary keys unchanged and turns pointer movements into list keys, so RunSetupLevels
// needs no pointer handling of its own. KBD_NO_KEY is returned only when the player is asked to
// stop.
std::uint32_t GetKBDEvent(DetailedVideoTiming* timing) {
  // The large starting value makes a first movement with any smaller y count as upward, which
  // gives kKeyNext.
  static std::uint32_t savedX = 0, savedY = 0x7FFFFFFFu;
  for (;;) {
    std::uint32_t event[3] = {};
    int key = RemoteWaitKey(event);
    if (key == KBD_NO_KEY) return KBD_NO_KEY;  // the player stops
    if (key == generalError) {
      // The receiver does not answer: do not spin.
      if (!WaitUnlessStopped(OS_GetTicksPerSecond())) return KBD_NO_KEY;
      continue;
    }
    auto code = static_cast<std::uint32_t>(key);
    if (!(code & KBD_POINTER_BIT)) return code;
    if (code == kKeyPointerClick) return kKeyEnter;
    if (code != kKeyPointerMoved) return code;

    std::uint32_t x = event[0], y = event[1];
    std::uint32_t lines = timing != nullptr ? timing->verticalActiveLines : 0;
    // Moving left, or touching the left edge, goes back a level. Moving right stays
    // kKeyPointerMoved, which RunSetupLevels answers with nothing but a redraw.
    auto horizontal = [&]() -> std::uint32_t { return (x < savedX || x == 0) ? kKeyBack : kKeyPointerMoved; };
    std::uint32_t result;
    // A vertical change wins over a horizontal one: from y 300 to 290 gives kKeyNext whatever x
    // does.
    if (y != savedY) {
      result = (y < savedY || y == 0) ? kKeyNext : kKeyPrevious;
    } else if (y >= 1 && lines >= 5 && y <= lines - 5) {
      // The pointer is away from the top and bottom edges, rows 1 to 1075 of 1080. The test for at
      // least 5 lines keeps the unsigned subtraction from wrapping when the height is unknown and
      // taken as 0.
      result = horizontal();
    } else if (x != savedX) {
      result = horizontal();
    } else {
      // A movement event without a change of place means the pointer is pushed against an edge.
      // The list keeps moving in that direction: kKeyNext at the top, kKeyPrevious at the bottom.
      result = y != 0 ? kKeyPrevious : kKeyNext;
    }
    // Movements come in bursts: take the rest of the burst as one.
    savedX = x;
    savedY = y;
    // Reads on until one tick passes without an event. The last position becomes the reference for
    // the next movement, so one sweep moves the highlight by one line; other events within the
    // burst are dropped.
    for (;;) {
      std::uint32_t more[3] = {};
      int next = kbdGetEvent(1, more);
      if (next == KBD_NO_KEY || next == generalError) break;
      if (next == kKeyPointerMoved) {
        savedX = more[0];
        savedY = more[1];
      }
    }
    return result;
  }
}

}  // extern "C"
