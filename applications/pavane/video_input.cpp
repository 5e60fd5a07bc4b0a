// Input start and video display of a program: the first bring-up of the
// displays, routing an input to a demultiplexer, the analog context, showing
// a created context with its audio, and the change between a program's
// normal and low-bit-rate video streams.
#include <cstdio>

#include "QVErrServ.h"
#include "std_assert.h"
#include "video.h"
#include "video_context_ops.h"
#include "video_internal.h"
#include "video_neighbours.h"

extern "C" {

TSD_HANDLE Tsd = 0;
TSD_HANDLE qv20_tsd = 0;
std::uint32_t TsdParam = 0;
std::uint32_t currentInput = 0;
std::uint8_t analogSource = 100;
std::uint8_t UseAsyncFlag = 1;
std::int32_t SeamlessMode = 0;
std::int32_t StaticIFrameMode = 0;
std::uint8_t SmallVideoMemory = 0;
std::uint32_t AMR = 0;
std::uint32_t ARAdjustment = LETTERBOX;
std::int32_t bitRateControl = 0;
std::uint8_t lowBitrate = 0;
std::uint8_t outputEqualsInputTimingMode = 0;

}  // extern "C"

// A request for one display: displayDigital uses PARTIAL_LETTERBOX once, then clears this, and
// ARAdjustment applies again.
std::uint8_t partialLetterboxRequest = 0;

namespace {

// The transport unit `Tsd` was taken from: the library's
// Demux_getTransportUnit asks for a unit, not a demultiplexer handle.
std::uint32_t tsdUnit = 113;

// Notes the unit together with the handle, so that DoARIBHeirarchicalBackoff asks for the
// statistics of the demultiplexer actually in use.
TSD_HANDLE takeTsd(std::uint32_t unit) {
  tsdUnit = unit;
  return Demux_getTSD(unit);
}

void printResult(const char* format, std::uint32_t r) { std::printf(format, ErrorString(r)); }

struct TransportInput {
  std::uint32_t unit;
  const char* message;
  std::uint32_t route;
};

// Inputs 1 to 4: the live transport inputs.
const TransportInput kTransportInputs[4] = {
    {113, "SPI: Waiting for stream...", 160},
    {112, "ASI1: Waiting for stream...", 160},
    {112, "ASI2: Waiting for stream...", 160},
    {113, "Waiting for ATSC digital video signal ...", 96},
};

// The display request of one context on the main display.
ErrCode showSingle(QVVideoContext context, DetailedVideoTiming* t, std::uint32_t adjustment) {
  return SetSingleVideoDisplay(display, force, t, aux, kBlackBackground, context, videoMemoryFlags(), adjustment,
                               nullptr, 0);
}

// Position of `t` in the supported timings (1-based), 0 when it is not there.
std::uint32_t timingPosition(const DetailedVideoTiming* t) {
  // The list's length is not known beforehand; the loop ends at a match or when the library
  // refuses the next number. A match with the third timing gives 3.
  for (std::uint32_t n = 1;; ++n) {
    DetailedVideoTiming* candidate = nullptr;
    if (EnumerateSupportedVideoTimings(n, display, static_cast<AuxVideoSetting>(aux), &candidate) >= generalError)
      return 0;
    if (VideoTimingsEqual(t, candidate, 1)) return n;
  }
}

}  // namespace

// With AMR 0 this gives 0x50 normally and 0 in small-memory mode, where AMR is passed on without
// the extra bits.
std::uint32_t videoMemoryFlags() { return SmallVideoMemory ? AMR : (AMR | 0x50); }

void videoSetScreenRect(const DetailedVideoTiming* t) {
  // A null timing leaves the previous rectangle in force. A timing of 1920 by 1080 gives {0, 0,
  // 1920, 1080}.
  if (t == nullptr) return;
  screenRect = QV_RECT{0, 0, t->horizontalActivePixels, t->verticalActiveLines};
}

extern "C" {

ErrCode doFirstTimeSetup(void) {
  Tsd = qv20_tsd = takeTsd(113);
  videoPartialReset();
  // Has to be noted here, from the configured value: a null timing means that the output has no
  // fixed timing, and displayDigital then rules out seamless switching.
  outputEqualsInputTimingMode = timing == nullptr;
  if (display == nullptr) {
    // Nothing configured the displays; take the library's standard ones.
    GetStandardQVVideoDisplay(AllFormatsDisplay, &display);
  }
  if (timing != nullptr) {
    timingEnumerator = timingPosition(timing);
    videoSetScreenRect(timing);
    ErrCode r = InitializeMainQVDisplay(display, timing, backgroundColor, static_cast<ForceColorSpace>(force), 1);
    if (r != noError) printResult("doFirstTimeSetup: InitializeMainQVDisplay returned %s\n", r);
    if (r >= generalError) return r;
    if (aux != 0) InitializeAuxQVDisplay(display, timing, static_cast<AuxVideoSetting>(aux), 1);
    return noError;
  }
  // The displays still need some timing to come up with, so the first supported one is used. It is
  // kept local: timing stays null and the position 0.
  timingEnumerator = 0;
  DetailedVideoTiming* t = nullptr;
  ErrCode r = EnumerateSupportedVideoTimings(1, display, static_cast<AuxVideoSetting>(aux), &t);
  if (r >= generalError) {
    printResult("doFirstTimeSetup: EnumerateSupportedVideoTimings returned %s\n", r);
    return r;
  }
  r = InitializeMainQVDisplay(display, t, backgroundColor, static_cast<ForceColorSpace>(force), 1);
  // A warning is printed and the set-up goes on; from generalError upwards the start fails.
  if (r != noError) {
    printResult("doFirstTimeSetup: InitializeMainQVDisplay returned %s\n", r);
    if (r >= generalError) return r;
  }
  if (aux != 0) InitializeAuxQVDisplay(display, t, static_cast<AuxVideoSetting>(aux), 1);
  videoSetScreenRect(t);
  return noError;
}

void handleVideoInit(std::uint32_t startParameter) {
  // Kept because currentInput is overwritten before the check below; a refused input such as 9 or
  // 13 puts the old value back.
  std::uint32_t previous = currentInput;
  std::uint32_t input = 0, option = 0;
  parseVideoStartPara(startParameter, &input, &option);
  currentInput = input;
  // Remembered so that a later restart, for example from VideoSetAMR, sends the same option for
  // input 5.
  if (input == 5) srcTypes[5] = option;
  if (input < 1 || input > 12 || input == 9) {
    currentInput = previous;
    return;
  }
  if (input <= 4) {
    // Inputs count from 1 and the table from 0, so input 2 uses entry 1.
    const TransportInput& ti = kTransportInputs[input - 1];
    Tsd = takeTsd(ti.unit);
    videoMessage(0, "%s", ti.message);
    Ravelin_SelectTransportInput(ti.route);
    if (input == 1) videoAudioStop("PlayAudioStream: AUDIO_setupTSD returned %s\n");
    ErrCode r = UIOpenAudioStream(0, 0);
    if (r != noError) {
      printResult("handleVideoInit: UIOpenAudioStream returned %s\n", r);
      if (r >= generalError) videoSuspend();
    }
    TsdParam = 0x8000;
    Demux_tsdStart(Tsd, 0x8000);
  } else if (input == 5) {
    Tsd = takeTsd(114);
    TsdParam = 0x8000;
    Demux_tsdStart(Tsd, 0x8000);
  } else if (input == 6 || input == 7) {
    // Inputs 6 and 7 differ just in the source noted here; both create the analog context with
    // audio input 2.
    analogSource = input == 6 ? 101 : 102;
    SetAnalogContext(analogSource, 2);
  } else if (input == 8) {
    analogSource = 100;
  } else {
    UISetAudioInputMode(static_cast<std::int32_t>(input));
  }
  OS_TakeSemaphore(openaudsem);
  if (hAudioStream != nullptr) {
    // Done for each accepted input, also for those that return just below, with the semaphore held
    // because the stream may be exchanged elsewhere.
    ErrCode r = AUDIO_setGetInfoProc(hAudioStream, audioInfoCallback, reinterpret_cast<std::uintptr_t>(hAudioStream));
    if (r != noError) printResult("handleVideoInit: AUDIO_setGetInfoProc returned %s\n", r);
  }
  OS_GiveSemaphore(openaudsem);
  // Inputs from 6 upwards have no PAT to wait for. The rest, 1 to 5, go on to the monitor.
  if (input >= 6 && input != 9) return;
  NumProgramsInPAT = 0;
  // A start without a stop before it: the old monitor would go on posting.
  CancelPSIPidMonitor(patPsiCtl);
  patPsiCtl = nullptr;
  // Returns as soon as the monitor is set. The programs are built and shown later, when a PAT has
  // come in and the task serves the events that follow.
  ErrCode r = MonitorPAT(Tsd, 1, 0, 3, myPATEventProc, eventQ, &patPsiCtl);
  if (r != noError) {
    printResult("handleVideoInit: MonitorPAT returned %s\n", r);
    if (r >= generalError) videoSuspend();
  }
}

void SetAnalogContext(std::uint32_t, std::uint32_t analogInput) {
  // Everything running is stopped before entry 0 is taken over, since that entry may belong to a
  // digital program.
  handleStopVideo();
  CurrentProgramIndex = 0;
  MasterProgram = &ProgramList[0];
  ProgramEntry* m = MasterProgram;
  m->slot = 0;
  m->isAnalog = 1;
  m->analogInput = analogInput;
  NumActivePrograms = 1;
  // The number has to be set before the context is created, because the context receives it as its
  // user parameter and names the program by it in its events.
  videoNewSerial(m);
  ErrCode r = CreateAnalogQVVideoContext(0, VSC2AnalogVideoUnit, 0, MyVideoUserProc,
                                         UseAsyncFlag ? kAnalogAsyncMask : kAnalogMask, m->serialNumber, 0,
                                         &m->context);
  if (r != noError) {
    printResult("SetAnalogContext: CreateAnalogQV20VideoContext returned %s\n", r);
    if (r >= generalError) return;
  }
  // In asynchronous mode the context is not finished yet. Its asyncVideoCreated event comes back
  // as event 208, and handleAsyncContextCreate then calls displayAnalog.
  if (!UseAsyncFlag) displayAnalog(analogInput);
}

void displayAnalog(std::uint32_t analogInput) {
  ProgramEntry* m = MasterProgram;
  if (videoContextNotReady(m->context)) return;
  ErrCode r = showSingle(m->context, timing, ARAdjustment);
  // Here even a warning ends the display, unlike in displayDigital, so the entry is not marked
  // active and no sound is started.
  if (r != noError) {
    printResult("displayAnanlog: SetSingleVideoDisplay returned %s\n", r);
    return;
  }
  r = UIOpenAudioStream(analogInput, 0);
  if (r != noError) printResult("displayanalog: UIOpenAudioStream returned %s\n", r);
  OS_TakeSemaphore(openaudsem);
  if (hAudioStream != nullptr) {
    r = AUDIO_setGetInfoProc(hAudioStream, audioInfoCallback, reinterpret_cast<std::uintptr_t>(hAudioStream));
    if (r != noError) printResult("displayanalog: AUDIO_setGetInfoProc returned %s\n", r);
    UISetUpAudioStreamParameters(m->audioType);
    r = AUDIO_play(hAudioStream);
    if (r != noError) printResult("displayanalog: AUDIO_play returned %s\n", r);
  }
  OS_GiveSemaphore(openaudsem);
  // The state is switched to analog after the display has come up; an earlier return leaves it as
  // it was.
  analogContext = 1;
  NumActivePrograms = 1;
  pLim = 2;
  m->pmtMonitor = nullptr;
  m->active = 1;
  doInfoUpdate(0);
}

void displayDigital(ProgramEntry* entry) {
  if (entry == nullptr || entry->context == 0) return;
  QVVideoContext context = entry->context;
  if (pat != nullptr) {
    // Recorded before the display is attempted; the error path further down takes the record out
    // again.
    SetProgramBufferInfo(pat->transport_stream_id, static_cast<std::uint16_t>(entry->videoPID), multiContext, context);
  }
  bool seamless = false;
  if (doSeamlessSwitch(entry->pmt, entry->videoPID) && !outputEqualsInputTimingMode) {
    SequenceHeader* h = GetMPEGSequenceHeader(context);
    // Seamless switching needs three things: the stream allows it, the output timing is fixed, and
    // the picture is 4:2:0. A missing sequence header counts as no. The header belongs to this
    // function and is freed whatever the outcome.
    seamless = h != nullptr && h->chroma_format == CHROMA_4_2_0;
    FreeMPEGSequenceHeader(h);
  }
  // Written for each program, also with 0, so that the previous program's setting does not carry
  // over.
  SetVideoSeamlessSwitching(seamless ? 1 : 0);
  // All four identifiers have to match before the other buffer model is chosen; a stream that
  // differs in one keeps the default.
  if (pat != nullptr && pat->transport_stream_id == 1 && entry->pmtPID == 0x10 && entry->pcrPID == 0x10 &&
      entry->videoPID == 0x20) {
    SetVBVBufferModel(context, static_cast<VideoBufferModel>(1));
  }
  if (ARAdjustment == CORRECT_FIT) ARAdjustment = LETTERBOX;
  if (multiContext) {
    ErrCode r = PositionMultiContextProgram(entry);
    if (r != noError) {
      printResult("displayDigital: PositionMultiContextProgram returned %s\n", r);
      if (r >= generalError) return;
    }
  } else {
    if (videoContextNotReady(context)) return;
    std::uint32_t adjustment = ARAdjustment;
    if (partialLetterboxRequest) {
      adjustment = PARTIAL_LETTERBOX;
      partialLetterboxRequest = 0;
    }
    ErrCode r = showSingle(context, timing, adjustment);
    if (r != noError) {
      printResult("displayDigital: SetSingleVideoDisplay returned %s\n", r);
      // A warning lets the program go on to its sound. After an error the buffer record written
      // above is removed, so that it does not describe a program that was not shown.
      if (r >= generalError) {
        if (pat != nullptr) {
          RemoveProgramBufferInfo(pat->transport_stream_id, static_cast<std::uint16_t>(entry->videoPID));
        }
        return;
      }
    }
  }
  // With several programs on screen the master alone is heard; on a single display it is whichever
  // program is shown.
  const bool heard = entry == MasterProgram || !multiContext;
  if (heard && entry->audioPID != 0) {
    // Synchronisation is pointed at this context before its audio starts, so the sound does not
    // begin against the previous program's clock.
    SetQVVideoSynchronizationContext(0, context);
    if (videoContextNotReady(context)) return;
    SetQVVideoColorContext(context);
    videoAudioStart(entry, "displayDigital");
  }
  if (heard) doInfoUpdate(0);
}

void handleAsyncContextCreate(std::uint32_t serialNumber) {
  ProgramEntry* e = searchForProgramSerialNumber(serialNumber);
  // The program may have been removed between the library's event and this call; there is then
  // nothing to show.
  if (e == nullptr || e->context == 0) return;
  if (e->isAnalog || VideoContextIsAnalog(e->context)) {
    displayAnalog(e->analogInput);
    return;
  }
  if (!e->active) std::printf("handleAsyncContextCreate: Program not active\n");
  // The old sound is detached before the picture changes, and displayDigital starts the new one.
  // When a program other than the master arrives in the multi-context layout, the master's sound
  // plays on.
  if (e == MasterProgram || !multiContext) videoAudioStop("handleAsyncContextCreate: AUDIO_setupTSD returned %s\n");
  if (!multiContext) UnsetSingleVideoDisplay(nullptr);
  displayDigital(e);
}

void DoARIBHeirarchicalBackoff(void) {
  ProgramEntry* m = MasterProgram;
  if (multiContext || analogContext || m == nullptr || m->context == 0) return;
  float rate = 0.0f;
  if (bitRateControl > 0) {
    // The forced modes use rates outside both limits, 0.0 and 4.0, and so pass through the same
    // decisions as a measured rate. Forcing the low stream therefore still needs an altVideoPID.
    rate = 0.0f;
  } else if (bitRateControl < 0) {
    rate = 4.0f;
  } else {
    QVStatistics(6002, static_cast<std::int32_t>(Demux_getTransportUnit(tsdUnit)), &rate);
  }
  std::uint32_t pid = 0;
  if (lowBitrate && rate < 1.0f) {
    lowBitrate = 0;
    videoMessage(0, "Switching to high bitrate video");
    pid = m->videoPID;
  } else if (!lowBitrate && rate > 3.0f && m->altVideoPID != 0) {
    lowBitrate = 1;
    videoMessage(0, "Switching to low bitrate video");
    pid = m->altVideoPID;
  } else {
    return;
  }
  // The existing context is kept and just its video PID changes; the clock PID is passed again
  // unchanged.
  ChangeVideoContextPIDs(m->context, static_cast<std::uint16_t>(pid), static_cast<std::uint16_t>(m->pcrPID),
                         SwitchPID_ARIB_Seamless);
}

void handleForceBitrate(std::int32_t mode) { bitRateControl = mode; }

// In contrast to doFirstTimeSetup, a missing timing is filled in for good here, with the first
// supported one and position 1. If the library offers none, both go back to null and 0 and the
// display is left alone.
void InitializeVideoParameters(void) {
  if (display == nullptr) AssertPrint(__FILE__, __LINE__, "InitializeVideoParameters : display is NULL");
  if (timing == nullptr) {
    timingEnumerator = 1;
    ErrCode r = EnumerateSupportedVideoTimings(1, display, static_cast<AuxVideoSetting>(aux), &timing);
    if (r >= generalError) {
      timingEnumerator = 0;
      timing = nullptr;
      printResult("EnumerateSupportedVideoTimings returned %s\n", r);
      return;
    }
  }
  ErrCode r = InitializeMainQVDisplay(display, timing, backgroundColor, static_cast<ForceColorSpace>(force), 1);
  if (r != noError) printResult("InitializeMainQVDisplay returned %s\n", r);
  // The menu task goes on after a failed display: the text above is all the
  // user is told.
  if (r < generalError && aux != 0) InitializeAuxQVDisplay(display, timing, static_cast<AuxVideoSetting>(aux), 1);
}

void SetVideoSeamlessMode(std::int32_t v) { SeamlessMode = v; }
std::int32_t GetVideoSeamlessMode(void) { return SeamlessMode; }
void SetVideoSmallMemory(std::uint8_t v) { SmallVideoMemory = v; }
std::uint8_t GetVideoSmallMemory(void) { return SmallVideoMemory; }
void SetVideoAsyncFlag(std::uint8_t v) { UseAsyncFlag = v; }
std::uint8_t GetVideoAsyncFlag(void) { return UseAsyncFlag; }

std::uint32_t RVPIsContextAnalog(void) {
  // The input number already counts before an analog display is up, while analogContext covers a
  // context shown under another input number.
  if (currentInput >= 6 && currentInput <= 8) return 1;
  return analogContext ? 1 : 0;
}

void restartPCR(void) {
  // Needs both the demultiplexer and a master program; without either one it prints a note and
  // changes nothing.
  if (MasterProgram != nullptr && Tsd != 0) {
    Demux_setPcrPid(Tsd, MasterProgram->pcrPID);
    std::printf("Restarting\n");
  } else {
    std::printf("MasterProgram or Tsd is NULL\n");
  }
}

void SyncAquiredProc(std::uint32_t vector) {
  LogPrint("Warning: %s %s\n", "***TSD Sync Acquired", QVInterruptVectorString(vector));
}

void SyncLostProc(std::uint32_t vector) {
  LogPrint("Warning: %s %s\n", "***TSD Sync Lost", QVInterruptVectorString(vector));
}

}  // extern "C"
