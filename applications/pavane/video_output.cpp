// Output format, aspect ratio and display settings: the settings video
// control works with, their load and save, the user's display actions, and
// the refresh of the on-screen program information.
#include <cstdio>

#include "psip.h"
#include "video.h"
#include "video_context_ops.h"
#include "video_internal.h"
#include "video_neighbours.h"

extern "C" {

// Holds the display settings and applies them to the running output. handleInitOfUI and
// VideoUserInteractiveCycle fill these variables from the configuration, the user actions change
// them and pass them to the display library, and VideoSaveSettings writes them back. Most handlers
// take one path for multiContext and another for the single picture of MasterProgram.
QVVideoDisplay* display = nullptr;
// Null means that the output timing follows the input; outputEqualsInputTimingMode is kept in step
// where the user selects a format.
DetailedVideoTiming* timing = nullptr;
std::uint32_t force = 0;
std::uint32_t aux = 0;
std::uint32_t backgroundColor = kBlackBackground;
std::uint32_t srcTypes[13] = {};
// Position in the list of supported timings, counted from 1. 0 goes with a null timing.
std::uint32_t timingEnumerator = 0;
// Set by handleAuxChange and consumed by the handleNextOutputFormat call it makes.
std::uint8_t auxChangedCalled = 0;
// Limits the rectangles of PositionMultiContextProgram, so it must be renewed when the output
// timing changes.
QV_RECT screenRect = {0, 0, 0, 0};
std::uint32_t frequencyStandard = 0;
std::uint32_t band = 0;
std::uint32_t inputTypeSource = 0;

}  // extern "C"

namespace {

// The audio parameter sets the configuration read hands to the menus.
AACParam* readAac = nullptr;
DOLBYAC3Param* readAc3 = nullptr;
MPEGParam* readMpg = nullptr;
PROLOGICParams* readPl2 = nullptr;
BASSParams* readBass = nullptr;

// The format needs exactly one %s, which receives the text of the result.
void printResult(const char* format, std::uint32_t r) { std::printf(format, ErrorString(r)); }

AuxVideoSetting auxSetting() { return static_cast<AuxVideoSetting>(aux); }

void takeMultiContextOffDisplay() {
  // The count is capped at the size of ProgramList so the loop cannot run past its end.
  std::uint32_t n = NumActivePrograms < MAX_PROGRAMS ? NumActivePrograms : MAX_PROGRAMS;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (ProgramList[i].active && ProgramList[i].context != 0) RemoveQVVideoContextFromDisplay(ProgramList[i].context);
  }
  DisableQVVideoPlane(0);
}

// Picture shape from a sequence header: true for wide (16:9).
bool wideShape(const SequenceHeader* h) {
  // Code 1 means square samples, so the shape comes from the picture size: 1920x1080 gives 1.78
  // and is wide, 640x480 gives 1.33 and is not. A height of 0 counts as not wide and avoids the
  // division.
  switch (h->aspect_ratio_information) {
    case 1: return h->vertical_size != 0 && static_cast<double>(h->horizontal_size) / h->vertical_size > 1.5;
    case 2: return false;
    case 3: case 4: case 5: case 6: case 7: return true;
    default:
      if (h->aspect_ratio_information == 0 && ShowMPEGErrors) {
        LogPrint("Format Warning: %s\n", "GetVideoFormatFromContext: unknown aspect ratio");
      }
      return false;
  }
}

}  // namespace

extern "C" {

ErrCode handleInitOfUI(void) {
  for (auto& t : srcTypes) t = 0;
  // Results below generalError are treated as warnings, and the start of the menus goes on with
  // what was read.
  ErrCode r = ReadRVPConfiguration(&display, &timing, &force, &aux, &backgroundColor, &ARAdjustment, 1, inputSources,
                                   &readAac, &readAc3, &readMpg, &readPl2, &readBass, &frequencyStandard, &band,
                                   &inputTypeSource);
  if (r >= generalError) return r;
  // Keeps the low byte of the first twelve entries before the menus get them, so 0x0103 becomes
  // 0x03.
  for (int i = 0; i < 12; ++i) inputSources[i] &= 0xFF;
  UIInit(readAac, readAc3, readMpg, readPl2, readBass, inputSources, srcTypes);
  return r;
}

// The audio sets come from the caller, everything else from the variables of video control. The
// writer takes ac3 before aac, the reverse of the order here.
ErrCode VideoSaveSettings(AACParam* aac, DOLBYAC3Param* ac3, MPEGParam* mpeg, PROLOGICParams* proLogic,
                          BASSParams* bass) {
  ErrCode r = WriteRVPConfiguration(display, timing, force, aux, backgroundColor, ARAdjustment, inputSources,
                                    frequencyStandard, band, ac3, aac, mpeg, proLogic, bass, currentInput);
  if (r != noError) printResult("VideoSaveSettings: WriteRVPConfiguration returnederror = %s\n", r);
  return r;
}

// Acts on the stored settings; the variables above are not reset here.
ErrCode VideoSetDefaultSettings(void) { return static_cast<ErrCode>(DeleteRVPConfigurationSettings()); }

ErrCode VideoUserInteractiveCycle(void) {
  RVPConfigurationInit();
  // The aspect adjustment, audio sets, frequency standard, band and input type are passed as null,
  // so this read cannot replace the values held here.
  ErrCode r = ReadRVPConfiguration(&display, &timing, &force, &aux, &backgroundColor, nullptr, 1, inputSources,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  // The player stops: nothing was chosen or read, so nothing changes.
  if (r == userCancelError) return r;
  if (r >= generalError) printResult(" VideoUserInterativeCycle: ReadRVPConfiguration returned error %s\n", r);
  RemoteUpdateBackgroundColor(backgroundColor);
  // Derived again after the read, since the user may have chosen a fixed timing or none.
  outputEqualsInputTimingMode = timing == nullptr;
  return r;
}

void GetAuxTimingAndDisplayInfo(std::uint32_t* auxOut, DetailedVideoTiming** timingOut, QVVideoDisplay** displayOut) {
  if (auxOut != nullptr) *auxOut = aux;
  if (timingOut != nullptr) {
    *timingOut = timing;
    // While the output follows the input there is no chosen timing, so the caller gets the one now
    // running.
    if (timing == nullptr) GetCurrentQVVideoInformation(0, nullptr, timingOut);
  }
  if (displayOut != nullptr) *displayOut = display;
}

void VideoBackgroundChange(std::uint32_t colour, std::uint32_t restart) {
  backgroundColor = colour;
  // Only the low byte of restart counts, so 0x100 still means no restart. The colour 0xFFFFFFFF
  // takes the restart path whatever the flag says.
  if (colour != 0xFFFFFFFFu && (restart & 0xFF) == 0) {
    SetQVDisplayBackgroundColor(2, colour);
  } else {
    VideoStop();
    InitializeVideoParameters();
    // srcTypes has 13 entries; an input beyond them starts with type 0 instead of reading past the
    // array.
    VideoStart(currentInput, currentInput < 13 ? srcTypes[currentInput] : 0);
  }
  RemoteUpdateBackgroundColor(colour);
}

ErrCode winrect(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
  QV_RECT r{x, y, w, h};
  return ChangeSingleVideoDisplayWinRect(&r, nullptr);
}

void handleNextOutputFormat(void) {
  if (multiContext) {
    takeMultiContextOffDisplay();
    // The roles are given out again below in list order, so after a flip the first active program
    // placed becomes the big picture again.
    pop_context = pip_context = 0;
    pop_position = pip_position = nullptr;
  }
  if (!auxChangedCalled) {
    // Steps through the timings one per call. With 3 supported timings the index goes 1, 2, 3; the
    // next try fails and falls back to 0, the follow mode, or to 1 with several programs.
    ++timingEnumerator;
  } else {
    // After a change of the auxiliary setting the index stays, so the same position is looked up
    // under the new setting; only 0 is moved to the first entry.
    if (timingEnumerator == 0) timingEnumerator = 1;
    auxChangedCalled = 0;
  }
  DetailedVideoTiming* t = nullptr;
  if (EnumerateSupportedVideoTimings(timingEnumerator, display, auxSetting(), &t) >= generalError) {
    if (multiContext) {
      timingEnumerator = 1;
      ErrCode r = EnumerateSupportedVideoTimings(1, display, auxSetting(), &t);
      if (r >= generalError) {
        printResult("handleNextOutputFormat: EnumerateSupportedVideoTimings returned %s\n", r);
        return;
      }
    } else {
      timingEnumerator = 0;
      t = nullptr;
    }
  }
  timing = t;
  outputEqualsInputTimingMode = timing == nullptr;

  if (multiContext) {
    ErrCode r = InitializeMainQVDisplay(display, timing, backgroundColor, static_cast<ForceColorSpace>(force), 1);
    if (r != noError) {
      printResult("handleNextOutputFormat: InitializeMainQVDisplay returned %s\n", r);
      if (r >= generalError) videoSuspend();
    }
    // The auxiliary output is set up only once the main one has succeeded with the same timing.
    if (r == noError && aux != 0) InitializeAuxQVDisplay(display, timing, auxSetting(), 1);
    // Must come before the loop, because the positions are computed from screenRect.
    videoSetScreenRect(timing);
    r = SetQVVideoPlaneParameters(0, 0x1000, 0, 0, nullptr, 0, 0);
    if (r != noError) printResult("handleNextOutputFormat: SetVideoPlaneParameters returned %s\n", r);
    std::uint32_t n = NumActivePrograms < MAX_PROGRAMS ? NumActivePrograms : MAX_PROGRAMS;
    for (std::uint32_t i = 0; i < n; ++i) {
      ProgramEntry* e = &ProgramList[i];
      if (!e->active) continue;
      r = PositionMultiContextProgram(e);
      if (r != noError) {
        printResult("handleNextOutputFormat: PositionMultiContextProgram returned %s\n", r);
        // A lesser result still lets the context start; from generalError up the remaining
        // programs are left alone.
        if (r >= generalError) break;
      }
      if (e->context != 0) StartVideoContext(e->context);
    }
  } else if (MasterProgram != nullptr && MasterProgram->context != 0) {
    QVVideoContext context = MasterProgram->context;
    // The new timing is already stored at this point, so a later display request can use it.
    if (videoContextNotReady(context)) return;
    ErrCode r = SetSingleVideoDisplay(display, force, timing, aux, kBlackBackground, context, videoMemoryFlags(),
                                      ARAdjustment, nullptr, 0);
    if (r != noError) printResult("handleNextOutputFormat: SetSingleVideoDisplay returned %s\n", r);
    if (CurrentVideoState == 0) {
      StartVideoContext(context);
      CurrentVideoState = 1;
    }
  }
  doInfoUpdate(0);
  QVVideoDisplay* d = nullptr;
  DetailedVideoTiming* now = nullptr;
  // In the follow mode timing is null, so the rectangle is taken from the timing the library
  // reports as current.
  GetCurrentQVVideoInformation(0, &d, &now);
  if (d != nullptr && now != nullptr) videoSetScreenRect(now);
}

void handleAuxChange(void) {
  auxChangedCalled = 1;
  handleNextOutputFormat();
}

// The argument is ignored; the next value depends on the present one and on whether the picture
// has the shape of the display.
void handleSetAspectRatio(std::uint32_t) {
  if (multiContext || MasterProgram == nullptr || MasterProgram->context == 0) return;
  QVVideoContext context = MasterProgram->context;
  // CINEMASCOPE goes to ANAMORPHIC_NO_CROP and that to LETTERBOX; from other values the adjustment
  // counts up by one.
  auto step = [] {
    if (ARAdjustment == CINEMASCOPE) ARAdjustment = ANAMORPHIC_NO_CROP;
    else if (ARAdjustment == ANAMORPHIC_NO_CROP) ARAdjustment = LETTERBOX;
    else ARAdjustment += 1;
  };
  // Without a usable context only the setting advances; it is applied with the next display
  // request.
  if (videoContextNotReady(context)) {
    step();
    return;
  }
  // When the shapes match, the choice is reduced to two: CINEMASCOPE goes to LETTERBOX, and
  // anything else to CINEMASCOPE.
  if (!DisplayAspectRatioMatchesContext(display, context)) step();
  else ARAdjustment = ARAdjustment == CINEMASCOPE ? LETTERBOX : CINEMASCOPE;
  ErrCode r = ChangeSingleVideoDisplayAspectRatioAdjustment(ARAdjustment, nullptr);
  if (r != noError) printResult("handleSetAspectRatio: SetSingleVideoDisplay returned %s\n", r);
  if (CurrentVideoState == 0) {
    StartVideoContext(context);
    CurrentVideoState = 1;
  }
  doInfoUpdate(0);
}

// Pictures leave the display before the outputs are disabled, the auxiliary one ahead of the main
// one. The chosen timing and settings stay as they are.
void handleDisableOutput(void) {
  if (multiContext) takeMultiContextOffDisplay();
  else UnsetSingleVideoDisplay(nullptr);
  DisableAuxQVDisplay();
  DisableMainQVDisplay();
}

// Returns 1 only when the output follows the input and the best timing for this context differs
// from the running one. The event is sent first, so it also goes out where the answer is 0.
std::uint32_t importantVideoChangeEvent(QVVideoContext context, std::uintptr_t serialNumber) {
  sendDecodeEvent(decodeEventImportantChange, serialNumber);
  if (VideoContextIsAnalog(context) || multiContext || !outputEqualsInputTimingMode) return 0;
  DetailedVideoTiming* current = nullptr;
  GetCurrentQVVideoInformation(0, nullptr, &current);
  DetailedVideoTiming* best = nullptr;
  ErrCode r = GetBestVideoTimingForContext(display, context, aux, &best);
  if (r != noError) {
    printResult("importantVideoChangeEvent: GetBestVideoTimingForContext returned %s\n", r);
    if (r >= generalError) return 0;
  }
  return VideoTimingsEqual(current, best, 0) ? 0 : 1;
}

void handleImportantVideoChange(std::uint32_t serialNumber) {
  // The program is looked up by serial number because it may have gone since the change was
  // noticed; then nothing is done.
  ProgramEntry* e = searchForProgramSerialNumber(serialNumber);
  if (e == nullptr || e->context == 0 || VideoContextIsAnalog(e->context)) return;
  SequenceHeader* h = GetMPEGSequenceHeader(e->context);
  if (h == nullptr) return;
  SequenceDisplayExtension* x = GetMPEGSequenceDisplayExtension(e->context);
  const bool wide = wideShape(h);
  const char scan = h->progressive_sequence ? 'P' : 'I';
  if (!multiContext && outputEqualsInputTimingMode) {
    DetailedVideoTiming* best = nullptr;
    ErrCode r = GetBestVideoTimingForContext(display, e->context, aux, &best);
    if (r != noError) printResult("handleImportantVideoChange: GetBestVideoTimingForContext returned %s\n", r);
    if (r < generalError) {
      DetailedVideoTiming* current = nullptr;
      GetCurrentQVVideoInformation(0, nullptr, &current);
      if (VideoTimingsEqual(current, best, 0)) {
        std::printf("ImportantVideoChange: %4dx%4d %c %5.2fHz. No Output format switch\n", h->horizontal_size,
                    h->vertical_size, scan, static_cast<double>(h->frame_rate));
      } else if (best != nullptr) {
        std::printf("ImportantVideoChange: %4dx%4d %c %5.2fHz. switch output mode to %4dx%4d %c %5.2fHz.\n",
                    h->horizontal_size, h->vertical_size, scan, static_cast<double>(h->frame_rate),
                    best->horizontalActivePixels, best->verticalActiveLines, best->progressive ? 'P' : 'I',
                    static_cast<double>(best->frameRate));
        // The best timing is used for this request but not stored: a null timing keeps the follow
        // mode, so the next change of the input is judged afresh.
        timing = nullptr;
        r = SetSingleVideoDisplay(display, force, best, aux, kBlackBackground, MasterProgram->context,
                                  videoMemoryFlags(), ARAdjustment, nullptr, 0);
        if (r != noError) printResult("handleImportantVideoChange: SetSingleVideoDisplay returned %s\n", r);
        doInfoUpdate(0);
      }
    }
  } else if (x != nullptr && x->valid) {
    // The display size in brackets comes from the extension, so it is printed only when that is
    // present and valid.
    std::printf("ImportantVideoChange: %4dx%4d (%4dx%4d) %c %s %5.2fHz.\n", h->horizontal_size, h->vertical_size,
                x->display_horizontal_size, x->display_vertical_size, scan, wide ? "16:9" : " 4:3",
                static_cast<double>(h->frame_rate));
  } else {
    std::printf("ImportantVideoChange: %4dx%4d %c %s %5.2fHz.\n", h->horizontal_size, h->vertical_size, scan,
                wide ? "16:9" : " 4:3", static_cast<double>(h->frame_rate));
  }
  // Both structures are released here at the end, so a new return placed after they are fetched
  // has to release them as well.
  FreeMPEGSequenceDisplayExtension(x);
  FreeMPEGSequenceHeader(h);
}

// A nonzero argument overrides the user's setting that hides the information; a missing program,
// context, display or timing still ends the update.
void doInfoUpdate(std::uint32_t forceUpdate) {
  if (forceUpdate == 0 && g_vrn_settings.showProgramInformation == 0) return;
  ProgramEntry* m = MasterProgram;
  if (m == nullptr) return;
  QVVideoDisplay* d = nullptr;
  DetailedVideoTiming* t = nullptr;
  GetCurrentQVVideoInformation(0, &d, &t);
  if (d == nullptr || t == nullptr || m->context == 0) return;
  if (Tsd != 0) GetPSIPInfo(Tsd);
  QVVideoContext context = m->context;
  // When the picture already has the display's shape, 0 is reported instead of the stored
  // adjustment, except for CINEMASCOPE.
  std::uint32_t adjustment =
      (ARAdjustment == CINEMASCOPE || !DisplayAspectRatioMatchesContext(display, context)) ? ARAdjustment : 0;
  // The information is still refreshed for a context that is not ready, but with context 0 and the
  // stored adjustment.
  if (videoContextNotReady(context)) {
    context = 0;
    adjustment = ARAdjustment;
  }
  DemoNewInfo(context, d, t, static_cast<std::int32_t>(currentInput), static_cast<std::int32_t>(adjustment), 0, 0, 0,
              0, 0, 0);
}

}  // extern "C"
