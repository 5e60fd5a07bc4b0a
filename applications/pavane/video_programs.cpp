// Program acquisition: the PAT and PMT monitors, the program list kept in
// step with the tables, context creation per program, and the memory of the
// channel buffer sizes the library chose per stream.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "video.h"
#include "video_context_ops.h"
#include "video_internal.h"
#include "video_neighbours.h"

extern "C" {

// Only the first NumActivePrograms slots count. With several contexts slot i belongs to PAT entry
// i, except that an analog program takes the last used slot; with a single context only slot 0 is
// used.
ProgramEntry ProgramList[MAX_PROGRAMS];
// Points into ProgramList and names the program whose audio is heard. A rebuild in handlePATChange
// sets it back to slot 0, and handleSetProgramIndex moves it when several contexts run.
ProgramEntry* MasterProgram = &ProgramList[0];
// Owned here. It must outlive removePrograms, which passes it on when saving the state of each
// context.
MPEG_PAT* pat = nullptr;
usrPSIControl* patPsiCtl = nullptr;
std::uint32_t NumProgramsInPAT = 0;
std::uint32_t NumActivePrograms = 0;
// Counts from 1; 0 means that no program has been chosen.
std::uint32_t CurrentProgramIndex = 0;
// Starts at 1, leaving 0 for a slot whose program has been taken down.
std::uint32_t globalSerialNumber = 1;
// Upper limit for the programs shown at once; a single-context rebuild puts it back to 2.
std::uint32_t pLim = 2;
// While set, a PMT that would otherwise be ignored as unchanged does not take that shortcut, and
// the remembered red zone is not used. Only a successful createProgramContext clears it.
std::uint8_t VideoParamsChanged = 0;
int ShowPSI = 0;

}  // extern "C"

namespace {

// A PMT monitor runs in section mode and announces each PMT as a received
// section; a PAT monitor in table mode as received data. Both carry a table.
bool carriesTable(std::uint32_t psiEvent) { return psiEvent == psiDataReceived || psiEvent == psiSectionReceived; }

// Single-context defaults of the channel buffer and its red zone.
constexpr std::uint32_t kDefaultChannelSize = 1625088;
constexpr std::uint32_t kDefaultRedZone = 300300;

struct ProgramBufferInfo {
  std::uint16_t tsid;
  std::uint16_t videoPID;
  std::uint8_t multi;
  std::uint32_t channelSize;
  std::uint32_t redZone;
};

// The channel buffer sizes the library chose per stream, kept for the next
// context made for that stream.
struct BufferMemory {
  // A growing array with linear search. Capacity runs 4, 6, 9, 13 and so on.
  ProgramBufferInfo* entries = nullptr;
  std::uint32_t length = 0;
  std::uint32_t capacity = 0;
} buffers;

void printResult(const char* format, std::uint32_t r) { std::printf(format, ErrorString(r)); }

void freePmt(MPEG_PMT** p) {
  // Clears the caller's pointer along with freeing, so the slot cannot free the same table twice.
  FreePMT(*p);
  *p = nullptr;
}

// The video PID an entry decodes: the low-bit-rate stream when that is in use.
std::uint32_t chosenVideo(std::uint32_t video, std::uint32_t alt) {
  // Comparing and creating both go through this choice, so a change of the stream that is not
  // being decoded does not look like a change of video.
  return (lowBitrate && alt != 0) ? alt : video;
}

}  // namespace

void videoMessage(std::uint32_t messageClass, const char* format, ...) {
  // Longer messages are cut to 255 characters by vsnprintf.
  char text[256];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  SwitchToMessageDisplayList(static_cast<std::int32_t>(messageClass), text);
}

void videoSuspend() { OS_SelfSuspendTask(); }

// A fresh number for each acquisition, even of the same program. Events still under way from an
// earlier monitor carry the older number and find no entry.
void videoNewSerial(ProgramEntry* entry) { entry->serialNumber = globalSerialNumber++; }

ErrCode videoMonitorPMT(ProgramEntry* entry) {
  // The serial number travels as the monitor's user parameter and comes back in myPMTEventProc, so
  // videoNewSerial has to run before this.
  return MonitorPMT(Tsd, static_cast<std::uint16_t>(entry->pmtPID), static_cast<std::uint16_t>(entry->programNumber),
                    1, 3, myPMTEventProc, entry->serialNumber, &entry->pmtMonitor);
}

void videoRestartPAT(const char* who) {
  // The monitor goes first, then the table. With pat null the next table cannot match an old one,
  // so handlePATChange does a full rebuild instead of ignoring it.
  CancelPSIPidMonitor(patPsiCtl);
  patPsiCtl = nullptr;
  FreePAT(pat);
  pat = nullptr;
  NumProgramsInPAT = 0;
  ErrCode r = MonitorPAT(Tsd, 1, 0, 3, myPATEventProc, eventQ, &patPsiCtl);
  if (r != noError) {
    std::printf("%s: MonitorPAT returned %s\n", who, ErrorString(r));
    // Without a PAT monitor no program could ever be acquired, so a real error suspends the
    // calling task; a warning is only printed.
    if (r >= generalError) videoSuspend();
  }
}

bool videoContextNotReady(QVVideoContext context) {
  // Contexts in these two states are not asked for buffer sizes and are not given colour or audio.
  std::uint32_t s = GetVideoContextState(context);
  return s == errorOpeningContextState || s == halfOpenContextState;
}

extern "C" {

// --- PSI event procs (on the library's monitor tasks) --------------------------

}  // extern "C"

namespace {

struct TableTexts {
  const char* event;  // the words before the event's name
  const char* read;   // ... before ReadPSIData's result
  const char* parse;  // ... before the parser's result
};

// Reads and parses the table a monitor announced; null when there is none
// to post (the warnings are logged).
template <typename Table>
Table* receiveTable(std::uint32_t psiEvent, usrPSIControl* monitor, ErrCode (*parse)(PSIDataArray*, Table**),
                    void (*freeTable)(Table*), const TableTexts& texts) {
  // Lost packets and discontinuities are dropped silently; other events that carry no table are
  // logged.
  if (psiEvent == psiLostPacket || psiEvent == psiDiscontinuity) return nullptr;
  if (!carriesTable(psiEvent)) {
    LogPrint("Warning: %s %s\n", texts.event, PSIEventString(psiEvent));
    return nullptr;
  }
  PSIDataArray* data = nullptr;
  ErrCode r = ReadPSIData(monitor, &data);
  if (r != noError) {
    LogPrint("Warning: %s %s\n", texts.read, ErrorString(r));
    // A warning still leaves data to parse; only codes from generalError up end the attempt.
    if (r >= generalError) return nullptr;
  }
  Table* table = nullptr;
  r = parse(data, &table);
  // The raw data is released whatever the parser returned, since the code below uses only the
  // parsed table.
  FreePSIData(data);
  if (r != noError) {
    LogPrint("Warning: %s %s\n", texts.parse, ErrorString(r));
    if (r >= generalError) {
      // Whatever a failed parse left in the table is given back here, as the caller sees only
      // null.
      freeTable(table);
      return nullptr;
    }
  }
  return table;
}

// Posts a table event; the queue owns the table once posted, so a refused
// post frees it.
template <typename Table>
void postTable(OS_MESSAGEQUEUE_ID queue, std::uint32_t code, std::uintptr_t param, usrPSIControl* monitor,
               Table* table, void (*freeTable)(Table*)) {
  DecodeEventMessage m{};
  m.code = code;
  m.param = param;
  m.monitor = reinterpret_cast<std::uintptr_t>(monitor);
  m.table = reinterpret_cast<std::uintptr_t>(table);
  // A queue of 0 counts as refused, the same as a failed send. After a successful send the table
  // must not be touched here, because the handler on the other side owns it.
  if (queue == 0 || OS_SendKernelMessage(queue, &m, sizeof m) != 0) freeTable(table);
}

}  // namespace

extern "C" {

void myPATEventProc(std::uint32_t psiEvent, usrPSIControl* monitor, std::uintptr_t userParam) {
  static const TableTexts texts{"myPATEventProc: psiEvent:", "myPATEventProc: ReadPSIData returned",
                                "myPATEventProc: ParsePAT returned"};
  // userParam is the message queue itself, passed by videoRestartPAT as eventQ.
  MPEG_PAT* table = receiveTable<MPEG_PAT>(psiEvent, monitor, ParsePAT, FreePAT, texts);
  if (table != nullptr) {
    postTable(static_cast<OS_MESSAGEQUEUE_ID>(userParam), decodeEventPATChange, userParam, monitor, table, FreePAT);
  }
}

void myPMTEventProc(std::uint32_t psiEvent, usrPSIControl* monitor, std::uintptr_t serialNumber) {
  // A late event of a program already taken down is dropped before its data is read.
  // handlePMTChange looks the number up again, since the program can also disappear while the
  // message waits in the queue.
  if (searchForProgramSerialNumber(static_cast<std::uint32_t>(serialNumber)) == nullptr) return;
  static const TableTexts texts{"myPMTEventProc: psiEvent ", "myPMTEventProc: ReadPSIData returned ",
                                "myPMTEventProc: ParsePMT returned "};
  MPEG_PMT* table = receiveTable<MPEG_PMT>(psiEvent, monitor, ParsePMT, FreePMT, texts);
  if (table != nullptr) postTable(eventQ, decodeEventPMTChange, serialNumber, monitor, table, FreePMT);
}

// --- Queries -----------------------------------------------------------------------

ProgramEntry* searchForProgramSerialNumber(std::uint32_t serialNumber) {
  // The count is capped so that the search stays inside the array. After removePrograms it is 0
  // and no serial number matches.
  std::uint32_t n = NumActivePrograms < MAX_PROGRAMS ? NumActivePrograms : MAX_PROGRAMS;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (ProgramList[i].serialNumber == serialNumber) return &ProgramList[i];
  }
  return nullptr;
}

std::uint32_t VideoCountPrograms(std::uint8_t* digitalPlusAnalog) {
  // The analog program is not part of the returned count; the flag tells the caller that it runs
  // beside the digital ones.
  if (digitalPlusAnalog != nullptr) *digitalPlusAnalog = (multiContext && analogContext) ? 1 : 0;
  return NumProgramsInPAT;
}

std::uint32_t VideoGetCurrentProgramIndex(void) { return CurrentProgramIndex; }

// --- PMT decisions ------------------------------------------------------------------

namespace {

const MPEG_PMT_stream* streamOf(const MPEG_PMT* pmt, std::uint32_t pid) {
  // A missing table gives no stream, which both decisions below read as no.
  if (pmt == nullptr) return nullptr;
  int n = pmt->numStreams < MPEG_PMT_MAX_STREAMS ? pmt->numStreams : MPEG_PMT_MAX_STREAMS;
  for (int i = 0; i < n; ++i) {
    if (pmt->streams[i].elementary_PID == pid) return &pmt->streams[i];
  }
  return nullptr;
}

}  // namespace

std::uint8_t doSeamlessSwitch(const MPEG_PMT* pmt, std::uint32_t videoPID) {
  // A positive mode forces the switch and a negative one forbids it. At 0 the stream decides: its
  // video decode control descriptor must be valid and announce a sequence end code. A PID that the
  // table lacks means no.
  if (SeamlessMode > 0) return 1;
  if (SeamlessMode < 0) return 0;
  const MPEG_PMT_stream* s = streamOf(pmt, videoPID);
  return (s != nullptr && s->videoDecodeControlDescriptor.valid &&
          s->videoDecodeControlDescriptor.sequence_end_code_flag)
             ? 1
             : 0;
}

std::uint8_t doStaticIFrame(const MPEG_PMT* pmt, std::uint32_t videoPID) {
  // Same three-way rule as doSeamlessSwitch, with the still picture flag. createProgramContext
  // uses the answer to choose how long to wait.
  if (StaticIFrameMode > 0) return 1;
  if (StaticIFrameMode < 0) return 0;
  const MPEG_PMT_stream* s = streamOf(pmt, videoPID);
  return (s != nullptr && s->videoDecodeControlDescriptor.valid &&
          s->videoDecodeControlDescriptor.still_picture_flag)
             ? 1
             : 0;
}

// --- Buffer-size memory ---------------------------------------------------------------

void SetProgramBufferInfo(std::uint16_t tsid, std::uint16_t videoPID, std::uint8_t multi, QVVideoContext context) {
  // A context that failed or is only half open is not asked for its sizes, and an entry stored
  // earlier stays as it was.
  if (videoContextNotReady(context)) return;
  std::uint32_t size = static_cast<std::uint32_t>(GetVideoContextInformation(context, contextInfoChannelSize));
  std::uint32_t red = static_cast<std::uint32_t>(GetVideoContextInformation(context, contextInfoChannelRedZone));
  for (std::uint32_t i = 0; i < buffers.length; ++i) {
    ProgramBufferInfo& e = buffers.entries[i];
    // The same stream can have separate entries for single and multiple contexts. A match is
    // updated in place, so repeated calls do not lengthen the list.
    if (e.tsid == tsid && e.videoPID == videoPID && e.multi == multi) {
      e.channelSize = size;
      e.redZone = red;
      return;
    }
  }
  if (buffers.length == buffers.capacity) {
    // Half as much again each time. Starting at 4 matters, since 0 * 3 / 2 would stay 0 and from 1
    // the size would not grow either.
    std::uint32_t capacity = buffers.capacity == 0 ? 4 : buffers.capacity * 3 / 2;
    void* grown = std::realloc(buffers.entries, capacity * sizeof(ProgramBufferInfo));
    if (grown == nullptr) return;  // the list stays as it was; this entry is dropped
    buffers.entries = static_cast<ProgramBufferInfo*>(grown);
    buffers.capacity = capacity;
  }
  buffers.entries[buffers.length++] = ProgramBufferInfo{tsid, videoPID, multi, size, red};
}

int GetProgramBufferInfo(std::uint16_t tsid, std::uint16_t videoPID, std::uint8_t multi, std::uint32_t* size,
                         std::uint32_t* redZone) {
  // Defaults are written first, so both outputs hold values even when nothing is remembered and 0
  // is returned; createProgramContext relies on that and ignores the result.
  if (multi || SmallVideoMemory) {
    *size = 0;
    *redZone = 0;
  } else {
    *size = kDefaultChannelSize;
    *redZone = kDefaultRedZone;
  }
  for (std::uint32_t i = 0; i < buffers.length; ++i) {
    if (buffers.entries[i].tsid == tsid && buffers.entries[i].videoPID == videoPID) {
      *size = buffers.entries[i].channelSize;
      *redZone = buffers.entries[i].redZone;
      return 1;
    }
  }
  return 0;
}

void RemoveProgramBufferInfo(std::uint16_t tsid, std::uint16_t videoPID) {
  for (std::uint32_t i = 0; i < buffers.length; ++i) {
    if (buffers.entries[i].tsid == tsid && buffers.entries[i].videoPID == videoPID) {
      // The last entry fills the gap, so the order is not kept: removing the first of A, B, C
      // leaves C, B. The length is at least 1 inside the loop, so the subtraction cannot wrap.
      buffers.entries[i] = buffers.entries[buffers.length - 1];
      --buffers.length;
      return;
    }
  }
}

// --- Taking programs down ----------------------------------------------------------------

void removePrograms(void) {
  // Audio and display are detached before the contexts they use are deleted.
  videoAudioStop("removePrograms: AUDIO_setupTSD returned %s\n");
  if (multiContext) DisableQVVideoPlane(0);
  else UnsetSingleVideoDisplay(nullptr);
  std::uint32_t n = NumActivePrograms < MAX_PROGRAMS ? NumActivePrograms : MAX_PROGRAMS;
  for (std::uint32_t i = 0; i < n; ++i) {
    ProgramEntry& e = ProgramList[i];
    if (!e.active) continue;
    if (e.context != 0) {
      // The state is saved while both the context and pat still exist. Callers therefore free pat
      // only after this function.
      AddProgramFlattenInfo(&e, pat, currentInput);
      DeleteQVVideoContext(&e.context);
      e.context = 0;
      e.serialNumber = 0;
    }
    // Cancelled for every active slot, with or without a context, as an entry still waiting for
    // its first PMT has a monitor too.
    CancelPSIPidMonitor(e.pmtMonitor);
    e.pmtMonitor = nullptr;
    freePmt(&e.pmt);
    freePmt(&e.failedPmt);
    // Obtained from the table just freed, so it must not outlive it.
    e.videoStreamDescriptor = nullptr;
    e.active = 0;
  }
  // These refer to contexts and entries that are now gone. The count is cleared last, since the
  // loop above depends on it.
  pop_context = pip_context = 0;
  pop_position = pip_position = nullptr;
  NumActivePrograms = 0;
}

void handleStopVideo(void) {
  // Programs go first, because saving their state needs pat; the demultiplexer is stopped only
  // after all monitors on it have been cancelled.
  removePrograms();
  CancelPSIPidMonitor(patPsiCtl);
  patPsiCtl = nullptr;
  FreePAT(pat);
  pat = nullptr;
  NumProgramsInPAT = 0;
  Demux_tsdStop(Tsd);
  TsdParam = 0;  // no demultiplexer runs now
  ResetVideoErrorStatistics();
  multiContext = 0;
  analogContext = 0;
}

void handleNewChannelWarning(std::uint32_t) {
  // pat itself is kept here. As removePrograms sets NumActivePrograms to 0, the next PAT is not
  // taken as unchanged and causes a rebuild.
  CancelPSIPidMonitor(MasterProgram->pmtMonitor);
  MasterProgram->pmtMonitor = nullptr;
  NumProgramsInPAT = 0;
  removePrograms();
  // The next channel starts with its main video stream again.
  lowBitrate = 0;
}

void handleMajorVideoChange(std::uint32_t serialNumber, std::uint8_t fatal) {
  // The event may come from a context already replaced; its serial number then matches nothing and
  // the running programs are left alone.
  if (searchForProgramSerialNumber(serialNumber) == nullptr) return;
  if (!fatal) {
    std::printf("handleMajorVideoChange()\n");
    partialLetterboxRequest = 1;
  } else {
    std::printf("handleFatalVideoError()\n");
  }
  // With analog video alone there is no program from the tables to acquire again.
  if (analogContext && !multiContext) return;
  removePrograms();
  videoRestartPAT("handleMajorVideoChange");
}

// --- A new PAT ------------------------------------------------------------------------------

namespace {

// Takes a PAT entry into a program slot, shows a saved context for it at
// once, and starts its PMT monitor.
void startProgram(ProgramEntry* e, std::uint32_t patIndex, const char* monitorError) {
  // The slot is marked active and filled before its monitor starts, because handlePMTChange
  // ignores entries that are not active.
  e->active = 1;
  e->isAnalog = 0;
  e->programNumber = pat->programs[patIndex].program_number;
  e->pmtPID = pat->programs[patIndex].program_map_PID;
  videoNewSerial(e);
  // A restored context gives a picture without waiting for the PMT. The monitor is started in
  // either case, since the saved state may be out of date.
  if (GetAndRestoreProgramFlattenInfo(e, pat, MyVideoUserProc, currentInput, Tsd) == noError) displayDigital(e);
  ErrCode r = videoMonitorPMT(e);
  if (r >= generalError) {
    e->active = 0;
    std::printf(monitorError, ErrorString(r), static_cast<int>(e->programNumber));
  }
}

}  // namespace

void handlePATChange(MPEG_PAT* newPat) {
  // Takes ownership of newPat: it either becomes pat or is freed.
  if (newPat == nullptr) return;
  // The master's program is still there: keep everything running.
  if (!multiContext && pat != nullptr && NumActivePrograms > 0 &&
      (MasterProgram->audioPID != 0 || MasterProgram->context != 0) && newPat->numPrograms == pat->numPrograms &&
      newPat->numPrograms > 0) {
    // Only the master's program number and PMT PID have to match, at any position in the list;
    // other programs may differ as long as their number is the same. A match also needs a master
    // that already has a context or audio.
    for (std::uint32_t i = 0; i < newPat->numPrograms; ++i) {
      if (newPat->programs[i].program_number == MasterProgram->programNumber &&
          newPat->programs[i].program_map_PID == MasterProgram->pmtPID) {
        std::printf("PatChange ignored\n");
        FreePAT(pat);
        // The new table is adopted even when the change is ignored, so that program selection
        // works on current entries.
        pat = newPat;
        NumProgramsInPAT = pat->numPrograms;
        if (ShowPSI) PrintPAT(pat);
        return;
      }
    }
  }
  if (VideoParamsChanged == 0) {
    std::printf("patChange\n");
    videoMessage(0, "New PAT ...");
  } else {
    std::printf("Recreating Video Context\n");
    videoMessage(0, "Recreating VideoContext..");
  }
  // Has to precede FreePAT, since the saved state of each program refers to the old table.
  removePrograms();
  CurrentProgramIndex = 0;
  MasterProgram = &ProgramList[0];
  MasterProgram->slot = 0;
  FreePAT(pat);
  pat = newPat;
  // Analog video alone has no use for a PAT, so the table just taken is released again.
  if (analogContext && !multiContext) {
    FreePAT(pat);
    pat = nullptr;
    return;
  }
  NumProgramsInPAT = pat->numPrograms;
  if (ShowPSI) PrintPAT(pat);

  if (multiContext) {
    std::uint32_t wanted = pat->numPrograms + (analogContext ? 1 : 0);
    std::uint32_t limit = pLim < MAX_PROGRAMS ? pLim : MAX_PROGRAMS;
    // With five programs, analog on and a limit of 4, six are wanted and four run: three digital
    // and the analog one. This also keeps every digital slot number below numPrograms, so
    // startProgram can use it as a PAT index.
    NumActivePrograms = wanted < limit ? wanted : limit;
    ErrCode r = SetQVVideoPlaneParameters(0, 0x1000, 0, 0, nullptr, 0, 0);
    if (r != noError) printResult("handlePATChange: SetVideoPlaneParameters returned %s\n", r);
    // The square root rounded to the nearest whole number: 2 programs give 1 row, 3 to 6 give 2,
    // and 7 give 3.
    NumRows = static_cast<std::uint32_t>(std::sqrt(static_cast<double>(NumActivePrograms)) + 0.5);
    CurrentProgramIndex = 1;
    for (std::uint32_t s = 0; s < NumActivePrograms; ++s) {
      ProgramEntry* e = &ProgramList[s];
      e->slot = s;
      e->active = 1;
      // The analog program takes the last slot, so the digital slots before it line up with the
      // PAT entries.
      if (analogContext && s == NumActivePrograms - 1) {
        e->programNumber = e->pmtPID = 0;
        e->isAnalog = 1;
        // There is no PMT to watch, but the video callbacks still need a number that identifies
        // this entry.
        videoNewSerial(e);
        e->pmtMonitor = nullptr;
        r = CreateAnalogQVVideoContext(0, VSC2AnalogVideoUnit, 0, MyVideoUserProc,
                                       UseAsyncFlag ? kAnalogAsyncMask : kAnalogMask, e->serialNumber, 0, &e->context);
        if (r >= generalError) {
          e->active = 0;
          printResult("handlePATChange: Digital+Analog: CreateAnalogQV20VideoContext returned %s\n", r);
        } else {
          r = PositionMultiContextProgram(e);
          if (r != noError) printResult("handlePATChange: Digital+Analog: PositionMultiContextProgram returned %s\n", r);
        }
        continue;
      }
      startProgram(e, s, "handlePATChange(multicontext): MonitorPMT returned %s for program %d\n");
    }
    return;
  }

  // Single context: a rebuild always starts with the first program.
  if (pat->numPrograms == 0) return;
  NumActivePrograms = 1;
  pLim = 2;
  CurrentProgramIndex = 1;
  startProgram(MasterProgram, CurrentProgramIndex - 1, "handlePATChange: MonitorPMT returned %s for program %d\n");
}

// --- A new PMT ----------------------------------------------------------------------------------

namespace {

struct StreamPids {
  std::uint16_t video = 0, audio = 0, pcr = 0, alt = 0;
  std::uint32_t type = 0;
};

// The entry takes `newPmt` as its table; a table kept from a failed attempt
// goes unless it is the one being taken.
void adoptPmt(ProgramEntry* e, MPEG_PMT* newPmt) {
  // The old table is freed first, so newPmt must not be the one the entry already holds.
  FreePMT(e->pmt);
  e->pmt = newPmt;
  if (e->failedPmt != newPmt) FreePMT(e->failedPmt);
  e->failedPmt = nullptr;
}

void adoptPids(ProgramEntry* e, const StreamPids& p) {
  e->videoPID = p.video;
  e->audioPID = p.audio;
  e->pcrPID = p.pcr;
  e->altVideoPID = p.alt;
  e->audioType = p.type;
}

void restartCaptions() {
  HideClosedCaption(0);
  ShowClosedCaption();
}

// The running audio stream moves to the new PID without a gap.
void switchAudioSeamlessly(const StreamPids& p) {
  OS_TakeSemaphore(openaudsem);
  // The stream handle is tested and used under the same semaphore. Without an open stream there is
  // nothing to move, and the rebuild path would have to start audio.
  if (hAudioStream != nullptr) {
    AUDIOTsdParam a{};
    a.Size = sizeof(AUDIOTsdParam);
    a.tsd = Tsd;
    a.pid = p.audio;
    a.pcrPID = p.pcr;
    a.tsdChannelSize = 0;
    a.audioTypeHint = static_cast<AudioType>(p.type);
    a.switchPIDMode = SwitchPID_ARIB_Seamless;
    a.dssflag = 0;
    ErrCode r = AUDIO_setupTSD(hAudioStream, &a);
    if (r != noError) printResult("handlePMTChange: AUDIO_setupTSD returned %s\n", r);
  }
  OS_GiveSemaphore(openaudsem);
}

// A new version of a running program's PMT that the running context can
// follow: nothing that matters changed, or the streams can switch seamlessly.
// True when the table was taken that way.
bool followWithoutRebuild(ProgramEntry* e, MPEG_PMT* newPmt) {
  // Only an entry with both a table and a context has something running that could go on;
  // otherwise handlePMTChange does the full rebuild.
  if (e->pmt == nullptr || e->context == 0) return false;
  StreamPids p;
  ErrCode r = GetElementaryPIDs(newPmt, &p.video, &p.audio, &p.pcr, &p.alt, &p.type, nullptr);
  // A scrambled warning still comes with usable PIDs, so it only sets the flag. On a real error
  // the table is not taken here and stays with the caller.
  if (r != noError && r != scrambledWarning) return false;
  e->scrambled = r == scrambledWarning;
  std::uint32_t newVideo = chosenVideo(p.video, p.alt);
  std::uint32_t oldVideo = chosenVideo(e->videoPID, e->altVideoPID);
  // An audio PID or type of 0 in the new table counts as no change, and the entry keeps its old
  // PIDs. Audio going from 0x101 to 0 is therefore ignored, while 0x101 to 0x102 is not.
  if (newVideo == oldVideo && p.pcr == e->pcrPID && (p.audio == e->audioPID || p.audio == 0) &&
      (p.type == e->audioType || p.type == 0) && VideoParamsChanged == 0) {
    std::printf("pmtChange: ignored\n");
    adoptPmt(e, newPmt);
    restartCaptions();
    return true;
  }
  if (!doSeamlessSwitch(newPmt, newVideo)) return false;
  // A table without video leaves the context on its old stream; only a real PID is passed on.
  if (newVideo != 0) {
    ChangeVideoContextPIDs(e->context, static_cast<std::uint16_t>(newVideo), p.pcr, SwitchPID_ARIB_Seamless);
  }
  // Compared with the entry's old PID, so this must come before adoptPids overwrites it.
  if (p.audio != 0 && p.audio != e->audioPID) switchAudioSeamlessly(p);
  std::printf("pmtChange: seamless switch\n");
  adoptPids(e, p);
  adoptPmt(e, newPmt);
  return true;
}

// Stops what the entry showed: its audio (the master's) and its context.
void takeDownProgramContext(ProgramEntry* e, bool notMasterInMulti) {
  // With several contexts only the master is heard, so a new PMT for another program must not
  // silence it.
  if (!notMasterInMulti) videoAudioStop("handlePMTChange: AUDIO_setupTSD returned %s\n");
  if (e->context != 0) {
    if (!multiContext) UnsetSingleVideoDisplay(nullptr);
    // The layout has to drop its reference while the context still exists.
    videoForgetLayoutContext(e->context);
    DeleteQVVideoContext(&e->context);
    e->context = 0;
  }
}

// Creates the program's video context with the buffer sizes remembered for
// its stream and shows it (synchronously created contexts at once). A
// context that cannot be made keeps the table aside for another attempt;
// false then.
bool createProgramContext(ProgramEntry* e) {
  std::uint32_t pid = chosenVideo(e->videoPID, e->altVideoPID);
  std::uint32_t channelSize = 0, redZone = 0;
  // Without a PAT there is no stream id to look up, and both sizes stay 0.
  if (pat != nullptr) {
    GetProgramBufferInfo(pat->transport_stream_id, static_cast<std::uint16_t>(pid), multiContext, &channelSize,
                         &redZone);
  }
  if (VideoParamsChanged) redZone = 0;
  std::uint32_t mask = UseAsyncFlag ? kDigitalAsyncMask : kDigitalMask;
  std::uint32_t timeout = 0;
  // Only synchronous creation waits, and the limit is in ticks: 7 seconds normally and 100 for
  // still picture streams. At 1000 ticks a second that is 7000 or 100000.
  if (!UseAsyncFlag) timeout = (doStaticIFrame(e->pmt, pid) ? 100 : 7) * OS_GetTicksPerSecond();
  ErrCode r = CreateDigitalQVVideoContext(0, Tsd, static_cast<std::uint16_t>(pid),
                                          static_cast<std::uint16_t>(e->pcrPID),
                                          // The library's descriptor word is 32 bits wide and the board
                                          // does not read it: no address is squeezed into it.
                                          0, channelSize, redZone, MyVideoUserProc, mask, e->serialNumber,
                                          timeout, 1, &e->context);
  if (r != noError) {
    printResult("handlePMTChange: CreateDigitalQV20VideoContext returned %s\n", r);
    if (r >= generalError) {
      e->context = 0;
      // The table stays in e->pmt here, so HandleMissingVideoStreams does not pick this entry up
      // for another try.
      if (r == alreadyActiveError) return false;
      videoMessage(1, "Program %d missing or scrambled", e->pmt->program_number);
      // Moving the table to failedPmt and leaving pmt null is the mark that
      // HandleMissingVideoStreams looks for. The message above reads the table first, because
      // e->pmt is empty afterwards.
      e->failedPmt = e->pmt;
      e->pmt = nullptr;
      e->videoStreamDescriptor = nullptr;
      return false;
    }
  }
  if (!UseAsyncFlag) displayDigital(e);
  // Reached only when a context was made, so after a failure the next attempt still counts as a
  // rebuild for changed parameters.
  VideoParamsChanged = 0;
  return true;
}

// A program without video: the master's audio plays on its own clock.
void startAudioOnlyProgram(ProgramEntry* e, bool notMasterInMulti) {
  videoMessage(1, "Program %d has audio only", e->pmt->program_number);
  if (notMasterInMulti) return;
  // takeDownProgramContext has run before this, so e->context is 0: synchronisation and colour are
  // released from the deleted context, not given a new one.
  SetQVVideoSynchronizationContext(0, e->context);
  SetQVVideoColorContext(e->context);
  videoAudioStart(e, "handlePMTChange");
  doInfoUpdate(0);
}

}  // namespace

void handlePMTChange(std::uint32_t serialNumber, MPEG_PMT* newPmt, std::uint8_t retry) {
  ProgramEntry* e = searchForProgramSerialNumber(serialNumber);
  // This function owns newPmt from the start: it is freed here when the program is gone, and
  // otherwise kept by adoptPmt in one of the two paths below.
  if (e == nullptr || !e->active || newPmt == nullptr) {
    FreePMT(newPmt);
    return;
  }
  const bool notMasterInMulti = multiContext && e != MasterProgram;
  // Tried first because it keeps picture and sound going; it takes the table only when it returns
  // true.
  if (followWithoutRebuild(e, newPmt)) return;
  std::printf("pmtChange\n");

  // Full rebuild of the program's context.
  adoptPmt(e, newPmt);
  e->videoStreamDescriptor = nullptr;
  // A table that arrives after the change to analog video alone is of no use and is dropped again.
  if (analogContext && !multiContext) {
    freePmt(&e->pmt);
    return;
  }
  if (ShowPSI) PrintPMT(e->pmt);
  if (retry == 0 && VideoParamsChanged == 0) videoMessage(0, "New PMT for program %d", e->pmt->program_number);

  StreamPids p;
  VideoStreamDescriptor* vsd = nullptr;
  // These are read from the adopted table, and the descriptor kept in the entry belongs to it, so
  // adoption has to come first.
  ErrCode r = GetElementaryPIDs(e->pmt, &p.video, &p.audio, &p.pcr, &p.alt, &p.type, &vsd);
  adoptPids(e, p);
  e->videoStreamDescriptor = vsd;
  if (r != noError && r != scrambledWarning) {
    std::printf("pmtChange error: %s\n", ErrorString(r));
    videoMessage(1, "Program %d has no video or audio", e->pmt->program_number);
    return;
  }
  // The old context is removed only after the table has proved usable.
  takeDownProgramContext(e, notMasterInMulti);
  e->scrambled = r == scrambledWarning;
  if (e->videoPID != 0) {
    if (!createProgramContext(e)) return;
  } else if (e->audioPID != 0) {
    startAudioOnlyProgram(e, notMasterInMulti);
  }
  restartCaptions();
}

void HandleMissingVideoStreams(void) {
  std::uint32_t n = NumActivePrograms < MAX_PROGRAMS ? NumActivePrograms : MAX_PROGRAMS;
  for (std::uint32_t i = 0; i < n; ++i) {
    ProgramEntry& e = ProgramList[i];
    // Exactly the state that createProgramContext leaves after a failure. If the new attempt fails
    // too, the table returns to failedPmt and the entry qualifies again on the next call.
    if (e.active && e.pmt == nullptr && e.failedPmt != nullptr) {
      MPEG_PMT* kept = e.failedPmt;
      e.failedPmt = nullptr;  // handed to the handler, which owns it from here
      // The last argument marks a retry, which keeps the message about a new PMT from appearing
      // each time.
      handlePMTChange(e.serialNumber, kept, 1);
    }
  }
}

// --- Program index ---------------------------------------------------------------------------------

void handleSetProgramIndex(std::uint32_t index) {
  // Indices count from 1, so 0 is refused, and choosing the current program again does nothing.
  if (pat == nullptr || index == 0 || index == CurrentProgramIndex) return;
  if (multiContext ? index > NumActivePrograms : index > pat->numPrograms) return;
  ProgramEntry* m = MasterProgram;
  if (!multiContext) {
    // Saved before the context is deleted, so that returning to this program can restore it.
    AddProgramFlattenInfo(m, pat, currentInput);
    videoAudioStop("handleSetProgramIndex: AUDIO_setupTSD returned %s\n");
    UnsetSingleVideoDisplay(nullptr);
    DeleteQVVideoContext(&m->context);
    m->context = 0;
    // Until videoNewSerial gives a new number below, PMT events still queued for the old program
    // find no entry.
    m->serialNumber = 0;
    CancelPSIPidMonitor(m->pmtMonitor);
    m->pmtMonitor = nullptr;
  }
  std::uint32_t limit = multiContext ? pLim : pat->numPrograms;
  CurrentProgramIndex = index < 1 ? 1 : (index > limit ? limit : index);
  if (multiContext) {
    ProgramEntry* e = &ProgramList[CurrentProgramIndex - 1];
    // With several contexts all of them keep running and only the master role moves. If the chosen
    // slot has no context yet, the index changes but the master and its audio stay.
    if (e != MasterProgram && e->active && e->context != 0) {
      MasterProgram = e;
      videoAudioStop("handleSetProgramIndex: AUDIO_setupTSD returned %s\n");
      SetQVVideoSynchronizationContext(0, e->context);
      // A context that is not open yet takes over synchronisation but gets neither colour nor
      // audio here; audio is also not started for an analog one.
      if (!videoContextNotReady(e->context)) {
        SetQVVideoColorContext(e->context);
        if (!VideoContextIsAnalog(e->context)) videoAudioStart(e, "handleSetProgramIndex");
      }
    }
    return;
  }
  m->active = 1;
  m->isAnalog = 0;
  // The entry is taken at index - 1: choosing program 2 reads programs[1]. The range was checked
  // against numPrograms above.
  m->programNumber = pat->programs[CurrentProgramIndex - 1].program_number;
  m->pmtPID = pat->programs[CurrentProgramIndex - 1].program_map_PID;
  videoNewSerial(m);
  // A saved context is shown at once; otherwise the picture comes when the monitor started below
  // delivers the PMT.
  if (GetAndRestoreProgramFlattenInfo(m, pat, MyVideoUserProc, currentInput, Tsd) == noError) displayDigital(m);
  ErrCode r = videoMonitorPMT(m);
  if (r != noError) printResult("handleSetProgramIndex: MonitorPMT returned %s\n", r);
}

}  // extern "C"
