// The video parameter menu: the decoder's tuning values, each shown on the
// panel, entered with the digit keys, applied and read back; and the
// deinterlacing, aux-output, phase, sharpness and snapshot entries.
#include <cstdio>
#include <cstdlib>

#include "QVBlt.h"
#include "QVDisplayList.h"
#include "QVPixMapCreate.h"
#include "memory_library.h"
#include "menu_core_internal.h"
#include "menu_flatten.h"
#include "menu_seams.h"
#include "menus.h"
#include "os_task.h"
#include "video_context_ops.h"

namespace {

// Lets the user inspect and change the decoder's tuning values and output modes from the panel.
// SelectVideoParams passes the chosen index to SetVideoParams, which calls one function per entry.
// Most entries are a ValueEntry record run by RunValueEntry: show the value, read a number,
// convert it, set it and show what the getter then returns. Sign, phase, sharpness, snapshot and
// aux output need their own sequences. A wait for a key can also end because the player stops, so
// code that reads several keys checks RemoteStopping before it applies anything.
void Print1(const char* format, std::int32_t value) {
  char text[96];
  std::snprintf(text, sizeof text, format, value);
  UIPanelClearAndPrintString1stLine(text);
}

void Print2(const char* text) { UIPrintString2ndLine(text); }

// How an entered number becomes the value set, or false when it is not taken.
enum class Accept {
  Range,       // low to high
  SignedByte,  // 0 or more, passed as a signed byte
  AnyToOne,    // any entry, 1 or more becomes 1
  AnyTwoToOne, // any entry, 2 or more becomes 1
};

// One tuning value described as data: its texts, the rule for accepting a number, and how to read
// and write it. The before, after and unapplied texts are used as formats with one 32-bit integer,
// so each needs exactly one %d.
struct ValueEntry {
  const char* before;
  const char* after;     // null: same as before
  const char* unapplied; // null: before
  const char* prompt;
  Accept accept;
  // Read only under Accept::Range, both ends included. Entries with another rule carry 0, 0, which
  // does not limit them.
  std::int32_t low, high;
  // Plain function pointers, so the lambdas in the tables below must not capture anything.
  std::int32_t (*get)();
  void (*set)(std::int32_t);
  // True when ChangeVideoParams has to run after the setter. It is not called when the entry was
  // refused.
  bool reapply;
};

// Decides whether the entered number is taken and, if so, writes it to value; on false, value is
// left alone. An entry of 1500 for the red zone (0 to 999) is refused and not cut to 999. Under
// AnyTwoToOne, 0 stays 0, 1 stays 1 and 7 becomes 1.
bool Convert(const ValueEntry& e, std::int32_t entered, std::int32_t* value) {
  if (entered < 0) return false;  // cancelled
  switch (e.accept) {
    case Accept::Range:
      if (entered < e.low || entered > e.high) return false;
      *value = entered;
      return true;
    // The cast wraps above 127: an entry of 200 is passed to the setter as -56.
    case Accept::SignedByte: *value = static_cast<std::int8_t>(entered); return true;
    case Accept::AnyToOne: *value = entered >= 1 ? 1 : 0; return true;
    case Accept::AnyTwoToOne: *value = entered >= 2 ? 1 : entered; return true;
  }
  return false;
}

// Shows the present value and the prompt, then waits for the number. The final line is printed
// through the getter, so it shows the value in force and not what was typed. After a cancelled or
// refused entry that is the old value.
void RunValueEntry(const ValueEntry& e) {
  Print1(e.before, e.get());
  Print2(e.prompt);
  SwitchToUIDisplayList();
  const std::int32_t entered = SetParamUsingRemote();
  std::int32_t value = 0;
  const bool applied = Convert(e, entered, &value);
  if (applied) {
    e.set(value);
    if (e.reapply) ChangeVideoParams();
  }
  // Falls back to the before text wherever a specific one is null. Of the tables below only
  // kSuperDoubleField gives its own text for the case where nothing was set.
  const char* format = applied ? (e.after != nullptr ? e.after : e.before) : (e.unapplied != nullptr ? e.unapplied : e.before);
  Print1(format, e.get());
  SwitchToUIDisplayList();
}

// The getters return different types, while a lambda converts only to a function pointer with its
// own return type. The cast makes each one return the 32-bit integer that the get field requires.
template <typename T>
std::int32_t AsInt(T v) {
  return static_cast<std::int32_t>(v);
}

const ValueEntry kRedZone{"RedZone Frames = %d", nullptr, nullptr, "Set VideoRedZoneFrames (0 - 999)", Accept::Range,
                          0, 999, [] { return AsInt(GetVideoRedZoneFrames()); },
                          [](std::int32_t v) { SetVideoRedZoneFrames(static_cast<std::uint32_t>(v)); }, true};
// The text before the entry and the one after it name the value differently, but both print the
// same getter.
const ValueEntry kBufferFullness{
    "PCRChannelBufferness = %d", "NoPCRMinChannelBufferFullness = %d", nullptr,
    "Set PCRMinChannelBufferfullness (0-100)", Accept::Range, 0, 100,
    [] { return AsInt(GetNoPCRMinChannelBufferFullness()); },
    [](std::int32_t v) { SetNoPCRMinChannelBufferFullness(static_cast<std::uint32_t>(v)); }, true};
const ValueEntry kCleanTransition{"Video Clean Transition = %d", "VideoCleanTransition = %d", nullptr,
                                  "SetVideoCleanTransition (0 / 1)", Accept::SignedByte, 0, 0,
                                  [] { return AsInt(GetVideoCleanTransition()); },
                                  [](std::int32_t v) { SetVideoCleanTransition(static_cast<std::uint32_t>(v)); }, false};
// The upper limit is the largest 32-bit signed number, so in effect every entry that is not
// cancelled is accepted. kFrozenTime and kDelay use the same limit.
const ValueEntry kFrozenFrames{"Max FrozenVideoFrames = %d", nullptr, nullptr, "Set MaxFrozenVideo Frames: Min 0",
                               Accept::Range, 0, 0x7FFFFFFF, [] { return AsInt(GetMaxFrozenVideoFrames()); },
                               [](std::int32_t v) { SetMaxFrozenVideoFrames(static_cast<std::uint32_t>(v)); }, false};
const ValueEntry kFrozenTime{"MaxFrozenVideoTime = %d", nullptr, nullptr, "Set MaxFrozen VideoTime", Accept::Range, 0,
                             0x7FFFFFFF, [] { return AsInt(GetMaxFrozenVideoTime()); },
                             [](std::int32_t v) { SetMaxFrozenVideoTime(static_cast<std::uint32_t>(v)); }, false};
const ValueEntry kGoodPercent{
    "MinGoodVideoCleanTransitionPercent = %d", nullptr, nullptr, "Set Min Good Video Clean Transition Percent",
    Accept::Range, 0, 100, [] { return AsInt(GetMinGoodVideoCleanTransitionPercent()); },
    [](std::int32_t v) { SetMinGoodVideoCleanTransitionPercent(static_cast<std::uint32_t>(v)); }, false};
// Reads through a getter without a unit but sets with 0 as the first argument. The change is
// followed by ChangeVideoParams, unlike the two frozen-video limits above.
const ValueEntry kDelay{"Min Video Delay = %d", nullptr, nullptr, "Set Min Video Delay", Accept::Range, 0, 0x7FFFFFFF,
                        [] { return AsInt(GetQVMinVideoDelay()); },
                        [](std::int32_t v) { SetQVMinVideoDelay(0, static_cast<std::uint32_t>(v)); }, true};
const ValueEntry kSeamlessSwitching{"Seamless Switching = %d", nullptr, nullptr, "SetSeamlessSwitching (0 / 1)",
                                    Accept::AnyToOne, 0, 0, [] { return AsInt(GetVideoSeamlessSwitching()); },
                                    [](std::int32_t v) { SetVideoSeamlessSwitching(static_cast<std::uint32_t>(v)); },
                                    false};
const ValueEntry kForceWide{"VideoForceWideDelay = %d", nullptr, nullptr, "Set VideoForceWideDelay using remote 0/1",
                            Accept::SignedByte, 0, 0, [] { return AsInt(GetForceWideQVVideoDelayRange(0)); },
                            [](std::int32_t v) { SetForceWideQVVideoDelayRange(0, static_cast<std::int8_t>(v)); },
                            false};
const ValueEntry kSuperDoubleField{"Super Double Field = %d", "VideoSuperDoubleField = %d",
                                   "Video Super Double Field = %d", "SetVideoSuperDoubleField (0 / 1)",
                                   Accept::SignedByte, 0, 0, [] { return AsInt(GetVideoSuperDoubleField()); },
                                   [](std::int32_t v) { SetVideoSuperDoubleField(static_cast<std::uint32_t>(v)); },
                                   false};
// Turning this on while the clean transition is 0 changes two settings, the transition first.
// Turning it off again leaves the clean transition on.
const ValueEntry kEarlyShow{"Video Early Show = %d", nullptr, nullptr, "SetVideoEarlyShow (0 / 1)", Accept::AnyToOne,
                            0, 0, [] { return AsInt(GetVideoEarlyShow()); },
                            [](std::int32_t v) {
                              // Showing early needs the clean transition.
                              if (v != 0 && GetVideoCleanTransition() == 0) SetVideoCleanTransition(1);
                              SetVideoEarlyShow(static_cast<std::uint32_t>(v));
                            },
                            true};
const ValueEntry kSmallMemory{"Small Video Memory = %d", nullptr, nullptr, "SmallVideoMemory ( 0 / 1)",
                              Accept::AnyTwoToOne, 0, 0, [] { return AsInt(GetVideoSmallMemory()); },
                              [](std::int32_t v) { SetVideoSmallMemory(static_cast<std::uint8_t>(v)); }, true};
const ValueEntry kUseAsync{"Use Async = %d", nullptr, nullptr, "UseAsync ( 0 / 1)", Accept::AnyTwoToOne, 0, 0,
                           [] { return AsInt(GetVideoAsyncFlag()); },
                           [](std::int32_t v) { SetVideoAsyncFlag(static_cast<std::uint8_t>(v)); }, true};
const ValueEntry kUseFlatten{"Use Flatten = %d", nullptr, nullptr, "UseFlatten ( 0 / 1)", Accept::AnyTwoToOne, 0, 0,
                             [] { return AsInt(GetVideoFlattenFlag()); },
                             [](std::int32_t v) { SetVideoFlattenFlag(static_cast<std::uint32_t>(v)); }, true};

// The sign asked after a number: the digit-0 key makes it negative.
std::int32_t AskSign(std::int32_t magnitude) {
  char text[64];
  std::snprintf(text, sizeof text, "Press 0 for -%d / 1 for +%d", magnitude, magnitude);
  Print2(text);
  SwitchToUIDisplayList();
  return MenuWaitKey(false) == MENU_KEY_DIGIT0 ? -magnitude : magnitude;
}

// Gives 0 when there is no master program, so callers can pass the result on without testing the
// pointer themselves.
QVVideoContext MasterContext() { return MasterProgram != nullptr ? MasterProgram->context : 0; }

// A snapshot record and its buffer, as QVVideoSnapshot hands them out.
void FreeSnapshot(QVPixMap* snapshot) {
  if (snapshot == nullptr) return;
  // The pixel buffer is returned only if it lies in the library's physical memory. This has to
  // happen before the record is freed, as the address is read from it. The record itself goes back
  // with free, not FreeQVPixMap.
  if (AddressIsInQVPhysMemory(snapshot->baseAddr, 0, nullptr)) FreeQVPhysMemory(snapshot->baseAddr);
  std::free(snapshot);
}

}  // namespace

void VideoRedZoneFrames(void) { RunValueEntry(kRedZone); }
void PCRMinChannelBufferFullness(void) { RunValueEntry(kBufferFullness); }
void VideoCleanTransition(void) { RunValueEntry(kCleanTransition); }
void FrozenVideoFrames(void) { RunValueEntry(kFrozenFrames); }
void FrozenVideoTime(void) { RunValueEntry(kFrozenTime); }
void GoodVideoCleanTransitionPercent(void) { RunValueEntry(kGoodPercent); }
void VideoDelay(void) { RunValueEntry(kDelay); }
void SeamlessSwitching(void) { RunValueEntry(kSeamlessSwitching); }
void ForceWideQVVideoDelayRange(void) { RunValueEntry(kForceWide); }
void VideoSuperDoubleField(void) { RunValueEntry(kSuperDoubleField); }
void ShowVideoEarly(void) { RunValueEntry(kEarlyShow); }
void VideoSmallMemory(void) { RunValueEntry(kSmallMemory); }
void VideoUseAsync(void) { RunValueEntry(kUseAsync); }
void VideoUseFlatten(void) { RunValueEntry(kUseFlatten); }

// The mode set is -1, 0 or 1. An entry of 0 sets 0, an entry of 1 asks for the sign and sets 1 or
// -1, and a larger number such as 5 sets 1 without asking.
void VideoSeamlessMode(void) {
  Print1("Seamless Mode = %d", GetVideoSeamlessMode());
  Print2("SetSeamlessMode (0 / 1)");
  SwitchToUIDisplayList();
  const std::int32_t entered = SetParamUsingRemote();
  // A cancelled entry only shows the current mode again; nothing is set and the video parameters
  // are not applied anew.
  if (entered < 0) {
    Print1("Seamless Mode = %d", GetVideoSeamlessMode());
    SwitchToUIDisplayList();
    return;
  }
  std::int32_t mode = entered == 0 ? 0 : 1;
  if (entered == 1) mode = AskSign(1);
  // AskSign has returned a plus in this case, which nobody chose, so the mode is left as it was.
  if (RemoteStopping()) return;  // no sign came
  SetVideoSeamlessMode(mode);
  ChangeVideoParams();
  Print1("Seamless Mode = %d", GetVideoSeamlessMode());
  SwitchToUIDisplayList();
}

// Asks for three numbers in turn and applies them together at the end. The two limits keep their
// present value when their entry is cancelled.
void VideoPhase(void) {
  const QVVideoContext context = MasterContext();
  // Starting from zero gives the text below defined values even if the call fills none of them in.
  std::uint8_t fixed = 0;
  std::uint32_t minimum = 0, maximum = 0;
  GetVideoPhase(context, &fixed, &minimum, &maximum);
  char text[96];
  std::snprintf(text, sizeof text, "Phase: Fixed = %d Min = %d Max = %d", fixed, static_cast<int>(minimum),
                static_cast<int>(maximum));
  UIPanelClearAndPrintString1stLine(text);
  Print2("Set Fixed phase 0 / 1");
  SwitchToUIDisplayList();
  std::int32_t entered = SetParamUsingRemote();
  // Cancelling here means 0, not the present setting, unlike the two entries that follow.
  fixed = entered >= 0 ? static_cast<std::uint8_t>(entered) : 0;
  PanelShow("Set MinPhase");
  entered = SetParamUsingRemote();
  if (entered >= 0) minimum = static_cast<std::uint32_t>(entered);
  PanelShow("Set MaxPhase");
  entered = SetParamUsingRemote();
  if (entered >= 0) maximum = static_cast<std::uint32_t>(entered);
  // Stands after all three entries because a stop may come at any of them. Up to this point only
  // local variables have changed, so the decoder keeps its phase.
  if (RemoteStopping()) return;  // the entries were cut short
  SetVideoPhase(context, fixed, minimum, maximum);
  fixed = GetVideoPhase(context, &fixed, &minimum, &maximum);
  std::snprintf(text, sizeof text, "MinPhase = %d Max Phase = %d", static_cast<int>(minimum), static_cast<int>(maximum));
  UIPanelClearAndPrintString1stLine(text);
  std::snprintf(text, sizeof text, "Fixed Phase = %d", fixed);
  Print2(text);
  SwitchToUIDisplayList();
}

// Returns the signed sharpness or -201 for no entry. A plain negative number cannot mean cancelled
// here, because -50 is a proper result. The marker lies just below the -200 that the caller tests
// against.
std::int32_t SetVideoSharpness(void) {
  const std::int32_t entered = SetParamUsingRemote();
  if (entered < 0) return -201;
  const std::int32_t value = AskSign(entered);
  return RemoteStopping() ? -201 : value;  // no sign came: as cancelled
}

// Shows the three present values for two seconds, asks for each in turn and shows what is read
// back. The selectors, the prompts and the old and now arrays share one index, so their order must
// stay the same.
void VideoDownscaleSharpness(void) {
  static const SharpnessChoice selectors[3] = {SharpnessHorizontal, SharpnessVerticalChroma, SharpnessVerticalLuma};
  static const char* const prompts[3] = {"Set Horizontal Sharpness: 0 - 200", "Set Vertical Chroma Sharpness: 0 - 200",
                                         "Set Vertical Luma sharpness"};
  std::int32_t old[3];
  // The value travels as unsigned in the setter call, and this cast brings the sign back: -50 goes
  // out as 4294967246 and is read as -50 again.
  for (int i = 0; i < 3; ++i) old[i] = static_cast<std::int32_t>(GetQVVideoDownscaleSharpness(0, selectors[i]));
  char text[96];
  std::snprintf(text, sizeof text, "HorizontalSharpness = %d: VerticalSharpnessChroma = %d", old[0], old[1]);
  UIPanelClearAndPrintString1stLine(text);
  std::snprintf(text, sizeof text, "VerticalSharpnessLuma = %d", old[2]);
  Print2(text);
  SwitchToUIDisplayList();
  // Without this pause the first prompt would replace the values before they could be read.
  OS_Delay(2 * OS_GetTicksPerSecond());
  for (int i = 0; i < 3; ++i) {
    PanelShow(prompts[i]);
    std::int32_t value = SetVideoSharpness();
    // Catches the -201 marker and also a typed value such as -250. In both cases the old value is
    // written back, so a cancelled entry leaves that sharpness unchanged while the others can
    // still be altered.
    if (value < -200) value = old[i];
    // Set on the unit and with the selector the values were read from.
    SetQVVideoDownscaleSharpness(0, selectors[i], static_cast<std::uint32_t>(value));
  }
  std::int32_t now[3];
  for (int i = 0; i < 3; ++i) now[i] = static_cast<std::int32_t>(GetQVVideoDownscaleSharpness(0, selectors[i]));
  std::snprintf(text, sizeof text, "HorizontalSharpness = %d VerticalChromaSharpness = %d", now[0], now[1]);
  UIPanelClearAndPrintString1stLine(text);
  std::snprintf(text, sizeof text, "VerticalLumaSharpness = %d", now[2]);
  Print2(text);
  SwitchToUIDisplayList();
}

// Takes a picture of the video, scales it to a third and shows it for three seconds. Two objects
// are owned on the way: the snapshot, released on both paths once it exists, and the small pixmap,
// released at the end.
void TakeVideoSnapshot(void) {
  // The menu is taken off the screen before the snapshot is requested.
  UIExit();
  QVPixMap* snapshot = nullptr;
  ErrCode result = QVVideoSnapshot(0, &snapshot);
  // A call that reports success but gives no record is handled as a failure too, with generalError
  // put in the message because the result itself would read as no error.
  if (result != 0 || snapshot == nullptr) {
    std::printf("VideoSnapshot returned %s\n", ErrorString(result != 0 ? result : generalError));
    return;
  }
  QVPixMap* small = nullptr;
  // Both sides are divided by three in integers, so 1920 by 1080 becomes 640 by 360. Format and
  // colour table are taken over from the snapshot.
  result = CreateQVPixMap(0, 0, snapshot->w / 3, snapshot->h / 3, snapshot->fmt, snapshot->clut, 1, 0,
                          kQVPixMapInDeviceMemory, &small, "pixmap", 0);
  if (result != 0 || small == nullptr) {
    std::printf("TakeVideoSnapshot: CreateQVPixMap returned %s\n", ErrorString(result != 0 ? result : generalError));
    FreeSnapshot(snapshot);
    return;
  }
  // The wait must end before the snapshot is freed on the next step, since the blit still reads
  // from it until then.
  if (QVBLT(snapshot, small, QVPixMapRect(snapshot), QVPixMapRect(small))) WaitForQVBLTDone();
  FreeSnapshot(snapshot);
  QVGDL_insertPixMap(small, 1, 1);
  OS_Delay(3 * OS_GetTicksPerSecond());
  // Taken out of the display first and freed second; the other way round the display would refer
  // to memory already returned.
  QVGDL_deletePixMap(small);
  FreeQVPixMap(small);
}

void DeinterlaceAlgorithmMenu(void) {
  const char* const items[] = {"  Alg. 0 - No deinterlacing", "  Alg. 1 - VPIP deinterlacing",
                               "  Alg. 4 - MADI - Video only", "  Go back", "  Exit"};
  // Matched to the first three items by position, not by the number in the label: the item
  // labelled Alg. 4 is index 2.
  static const DeinterlaceAlgorithm algorithms[] = {DisableDeinterlacer, VPIPDeinterlacer, DIAlgorithm4};
  const std::uint32_t choice = RunMenu(items);
  if (choice == kMenuNoChoice) return;
  if (choice <= 2) {
    SetDeinterlaceAlgorithm(algorithms[choice]);
  } else if (choice == 3) {
    SelectVideoParams();
  }
  // Runs after Go Back and Exit as well as after a change. Only a menu that gave no choice returns
  // before it.
  VideoInfoUpdate(0);
}

// Offers the modes the aux display supports and passes the chosen one to VideoAuxChange. The item
// lists differ in length and order, so a table beside each translates the index into the mode
// number. "Video Only Narrow" is item 4 in the full list and item 2 in the narrow one, and both
// tables turn it into mode 1.
void AuxSetting(void) {
  static const char* const allItems[] = {"Aux: Disabled",
                                         "Aux: Video + GFX Wide",
                                         "Aux: Video + GFX Narrow",
                                         "Aux: Video Only Wide",
                                         "Aux: Video Only Narrow",
                                         "Aux: Extended Aux Video Wide",
                                         "Aux: Extended Aux Video + GFX Wide",
                                         "Aux: Extended Aux Video Narrow LetterBox",
                                         "Aux: Extended Aux Video + GFX Narrow LetterBox",
                                         "Aux: Extended Aux Video Narrow Pan and Scan",
                                         "Aux: Extended Aux Video + GFX Narrow Pan and Scan",
                                         "Aux: Extended Aux Video Anamorphic"};
  static const std::uint32_t narrowWideAll[] = {0, 4, 3, 2, 1, 5, 6, 7, 8, 9, 10, 11};
  static const char* const wideItems[] = {"Aux : Disabled", "Aux : Video + GFX Wide", "Aux : Video Only Wide",
                                          "Aux : Extended Aux Video Wide", "Aux : Extended Aux Video + GFX Wide"};
  static const std::uint32_t onlyWide[] = {0, 4, 2, 5, 6};
  static const char* const narrowItems[] = {"Aux: Disabled",
                                            "Aux: Video + GFX Narrow",
                                            "Aux: Video Only Narrow",
                                            "Aux: Extended Aux Video Narrow LetterBox",
                                            "Aux: Extended Aux Video + GFX Narrow LetterBox",
                                            "Aux: Extended Aux Video Narrow Pan and Scan",
                                            "Aux: Extended Aux Video + GFX Narrow Pan and Scan"};
  static const std::uint32_t onlyNarrow[] = {0, 3, 1, 7, 8, 9, 10};
  static const char* const noItems[] = {"Aux : Disabled", "Go Back", "Exit"};

  QVVideoDisplay* auxDisplay = nullptr;
  GetAuxTimingAndDisplayInfo(nullptr, nullptr, &auxDisplay);
  std::uint8_t narrow = 0, wide = 0;
  GetWhichAuxSupported(&narrow, &wide, auxDisplay, nullptr, nullptr);
  std::uint32_t mode = 0;
  if (wide && narrow) {
    const std::uint32_t choice = RunMenu(allItems);
    // The limit is the length of the list. It keeps the table access in bounds and also drops the
    // value RunMenu gives for no choice, as do the tests on 5 and 7 below.
    if (choice >= 12) return;
    mode = narrowWideAll[choice];
  } else if (wide) {
    const std::uint32_t choice = RunMenu(wideItems);
    if (choice >= 5) return;
    mode = onlyWide[choice];
  } else if (narrow) {
    const std::uint32_t choice = RunMenu(narrowItems);
    if (choice >= 7) return;
    mode = onlyNarrow[choice];
  } else {
    const std::uint32_t choice = RunMenu(noItems);
    // Go Back runs the whole video menu as a nested call and then returns through the next test,
    // so the aux mode is not touched afterwards.
    if (choice == 1) SelectVideoParams();
    if (choice != 0) return;
    mode = 0;
  }
  // Modes 5 to 11 are the extended ones in all three tables. On an analog context they are refused
  // with a message held for two seconds, and the present mode stays.
  if (mode >= 5 && RVPIsContextAnalog()) {
    PanelShow("Aux Setting: Extended aux not supportd for analog context");
    OS_Delay(2 * OS_GetTicksPerSecond());
    return;
  }
  VideoAuxChange(mode);
}

// The case numbers are the positions in the list of SelectVideoParams; inserting an item there
// shifts all the cases after it. Cases that break get the common pause at the end, while aux
// setting, Go Back and Exit return without it.
void SetVideoParams(std::uint32_t index) {
  switch (index) {
    case 0: DeinterlaceAlgorithmMenu(); break;
    case 1: AuxSetting(); return;
    case 2: VideoRedZoneFrames(); break;
    case 3: PCRMinChannelBufferFullness(); break;
    case 4: VideoCleanTransition(); break;
    case 5: FrozenVideoFrames(); break;
    case 6: FrozenVideoTime(); break;
    case 7: GoodVideoCleanTransitionPercent(); break;
    case 8: VideoDelay(); break;
    case 9: SeamlessSwitching(); break;
    case 10:
      VideoErrorRecovery();
      // Adds to the common pause below, so the error recovery entry holds for five seconds in all.
      OS_Delay(3 * OS_GetTicksPerSecond());
      break;
    case 11: VideoPhase(); break;
    case 12: ForceWideQVVideoDelayRange(); break;
    case 13: VideoSuperDoubleField(); break;
    case 14: TakeVideoSnapshot(); break;
    case 15: VideoDownscaleSharpness(); break;
    case 16: ShowVideoEarly(); break;
    case 17: VideoSeamlessMode(); break;
    case 18: VideoSmallMemory(); break;
    case 19: VideoUseAsync(); break;
    case 20: VideoUseFlatten(); break;
    case 21: break;  // channel scan: nothing to do on this appliance
    case 22: UIMenu(); return;
    case 23: return;
    default: PanelShow("Invalid Parameter"); break;
  }
  // The panel stays up a while to be read; not for a player that stops.
  if (!RemoteStopping()) OS_Delay(2 * OS_GetTicksPerSecond());
}

void SelectVideoParams(void) {
  // The order is the contract with SetVideoParams: 24 items, from index 0 for deinterlacing to 23
  // for Exit.
  static const char* const videoParams[] = {"Deinterlacing Algorithm",
                                            "Aux Setting",
                                            "RedZoneVideoFrames",
                                            "PCRMinChannelBufferFullness",
                                            "VideoCleanTransition",
                                            "MaxFrozenVideoFrames",
                                            "MaxFrozenVideoTime",
                                            "GoodVideoCleanTransitionPercent",
                                            "Video Delay",
                                            "SeamlessSwitching",
                                            "Error Recovery",
                                            "Video Phase",
                                            "ForceWideQVVideoDelayRange",
                                            "SuperDoubleField (1080i->720p)",
                                            "Video SnapShot",
                                            "Video Downscale Sharpness",
                                            "Show Video Early",
                                            "Seamless Mode",
                                            "Small Video Memory",
                                            "Use Async",
                                            "Use Flatten",
                                            "Channel Scan",
                                            "Go Back",
                                            "Exit"};
  const std::uint32_t choice = RunMenu(videoParams);
  // The test keeps a menu that gave no choice out of the default case, which would show "Invalid
  // Parameter" on the panel.
  if (choice != kMenuNoChoice) SetVideoParams(choice);
}
