// Video control: the task "tVideoControl" that owns what is decoded and
// shown, its event queue "DecodeEventQ", the program list, the display
// settings, the layout of several programs, the partial transport output,
// the audio of the shown program and the caption control.
#pragma once
#include <cstdint>

#include "QVRect.h"
#include "audio_gateway.h"
#include "audio_stream.h"
#include "mpeg_si.h"
#include "os_kernel.h"
#include "os_task.h"
#include "qv_errors.h"
#include "qv_rect.h"
#include "transport_library.h"
#include "video_context.h"
#include "video_display.h"
#include "display_unit.h"

extern "C" {

// --- Event queue ------------------------------------------------------------

enum DecodeEventCode : std::uint32_t {
  decodeEventPATChange = 200,
  decodeEventPMTChange = 201,
  decodeEventStop = 202,
  // param is the word packed by makeVideoStartPara, not a bare input number.
  decodeEventStart = 203,
  decodeEventImportantChange = 204,
  decodeEventInfoUpdate = 205,
  decodeEventMajorChange = 206,
  // Served exactly like decodeEventAsyncError: the partial output is disabled, then the major
  // change is handled with fatal 1.
  decodeEventFatalError = 207,
  decodeEventAsyncCreated = 208,
  decodeEventAsyncError = 209,
  decodeEventSetProgramIndex = 210,
  decodeEventNextOutputFormat = 211,
  decodeEventAuxChange = 212,
  decodeEventNextDisplay = 213,
  decodeEventNextAspectRatio = 214,
  decodeEventDisableOutput = 215,
  decodeEventSetMultiContext = 216,
  decodeEventSetAnalogSource = 217,
  decodeEventNewChannel = 218,
  decodeEventForceBitRate = 219,
  // param is the address of the caller's two coordinates and has to be kept at full pointer width.
  decodeEventMovePIP = 220,
  decodeEventFlipPIP = 221,
  decodeEventToggleTSD = 222,
  // The number before it, 223, has no name here but still passes the range check in dispatch.
  decodeEventTerminate = 224,
  decodeEventFreezeEnd = 225,
  decodeEventPartialTransport = 226,
  // First and last bound the range check in dispatch. A new code beyond 226 needs decodeEventLast
  // raised with it, or it is reported as "Bad event".
  decodeEventFirst = 200,
  decodeEventLast = 226,
};

// Five words; param, monitor and table carry addresses, so they are
// pointer-sized on the host (20 bytes on the board).
struct DecodeEventMessage {
  std::uint32_t code;
  // Its meaning depends on code: a program's serial number, an index, a mode, a packed start word
  // or an address.
  std::uintptr_t param;
  std::uintptr_t monitor;  // usrPSIControl* for events 200 and 201
  std::uint32_t spare;
  std::uintptr_t table;    // MPEG_PAT* or MPEG_PMT* for events 200 and 201
};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(DecodeEventMessage) == 20, "DecodeEventMessage is five words");
#endif

extern OS_MESSAGEQUEUE_ID eventQ;
extern OS_MESSAGEQUEUE_ID PictureUserDataQ;
// Given by UserDataClosedCaptionTask just before it ends itself on the 0xDEAD message.
extern OS_SEMAPHORE_ID ClosedCaptionTaskKillSema4;
extern OS_SEMAPHORE_ID deleteSema4;
extern OS_TASK_ID VideoTaskID;
extern int KillTimeout;

std::uint32_t makeVideoStartPara(std::uint32_t input, std::uint32_t option);
void parseVideoStartPara(std::uint32_t word, std::uint32_t* input, std::uint32_t* option);

// Results from generalError upwards are failures; a smaller nonzero result is a warning that is
// printed at most, and the work goes on. outOfOSResourcesError is returned when the event queue or
// its end semaphore could not be made.
ErrCode VideoInit(void);
void VideoTerminate(void);
void VideoTask(std::uintptr_t argument);
// Does not wait for the event to be served, so whatever param points to has to outlive the call.
std::uint32_t sendDecodeEvent(std::uint32_t code, std::uintptr_t param);

// The senders from here on report how the queueing went, not whether the task could carry the
// request out; failures of the work itself are printed by the handlers.
std::uint32_t VideoStart(std::uint32_t input, std::uint32_t option);
std::uint32_t VideoStop(void);
std::uint32_t VideoInfoUpdate(std::uint32_t force);
std::uint32_t VideoNewChannel(std::uint32_t index);
std::uint32_t VideoNextOutputFormat(void);
std::uint32_t VideoAuxChange(std::uint32_t aux);
std::uint32_t VideoNextDisplay(void);
std::uint32_t VideoNextAspectRatio(std::uint32_t x);
std::uint32_t VideoForceBitRate(std::int32_t mode);
std::uint32_t VideoSetMultiContext(std::int32_t mode);
std::uint32_t VideoSetAnalogSource(std::uint32_t x);
std::uint32_t VideoDisableOutput(void);
std::uint32_t VideoSetProgramIndex(std::uint32_t index);
// point: two 32-bit words {x, y} that stay valid until the event is served.
std::uint32_t VideoMove(std::int32_t* point);
std::uint32_t VideoFlip(void);
std::uint32_t VideoToggleTSD(void);
std::uint32_t PartialTransportToggle(std::int8_t on);
std::uint32_t ChangeVideoParams(void);
void VideoSetAMR(std::uint32_t amr);

// The user proc of every context video control creates; userParam is the
// program's serial number. The library's user proc returns nothing, so the
// answer for each event is computed by VideoUserProcAnswer.
void MyVideoUserProc(QVVideoContext context, VideoUserProcEvent event, std::uintptr_t userParam);
std::uint32_t VideoUserProcAnswer(QVVideoContext context, VideoUserProcEvent event, std::uintptr_t userParam);

// --- Program list -------------------------------------------------------------

#define MAX_PROGRAMS 25

// Each entry is one program with its PIDs, its tables and its video context. An analog input uses
// entry 0 with isAnalog set and no PMT monitor.
struct ProgramEntry {
  std::uint32_t slot;
  // For analog it is set once the display has succeeded. RVP_Audio_start refuses an entry without
  // it, while handleAsyncContextCreate just prints a note.
  std::uint8_t active;
  std::uint8_t isAnalog;
  std::uint32_t programNumber;
  std::uint32_t pmtPID;
  usrPSIControl* pmtMonitor;
  MPEG_PMT* pmt;
  MPEG_PMT* failedPmt;
  // 0 means the program has no sound: displayDigital and RVP_Audio_start then start no audio.
  std::uint32_t audioPID;
  std::uint32_t videoPID;
  // The low-bit-rate stream of the same program; at 0 DoARIBHeirarchicalBackoff has nothing to
  // switch down to and stays on videoPID.
  std::uint32_t altVideoPID;
  // Handed over together with the audio or video PID. It stays the same when the video changes
  // between its two streams.
  std::uint32_t pcrPID;
  std::uint32_t audioType;
  // 0 while there is no context, which displayDigital, handleAsyncContextCreate and the bit-rate
  // switch test before they use it.
  QVVideoContext context;
  QV_RECT position;
  QV_RECT naturalRect;
  float scale;
  std::int32_t centerX, centerY;
  std::int32_t cellWidth, cellHeight;
  VideoStreamDescriptor* videoStreamDescriptor;
  std::uint8_t scrambled;
  // Passed to UIOpenAudioStream when an analog program is shown, to choose the sound that goes
  // with it.
  std::uint32_t analogInput;
  // Given to the video context as its user parameter and carried by its events. Handlers find the
  // entry by this number rather than by a pointer, because the entry may have been reused by the
  // time an event is served.
  std::uint32_t serialNumber;
};

extern ProgramEntry ProgramList[MAX_PROGRAMS];
// Points into ProgramList and owns nothing. It can be null, so code reached before a program has
// been chosen has to test it.
extern ProgramEntry* MasterProgram;
// Null until a PAT has been taken over; displayDigital skips the buffer records in that case.
extern MPEG_PAT* pat;
// The running PAT monitor. It must be cancelled before a new one replaces it, as handleVideoInit
// does.
extern usrPSIControl* patPsiCtl;
extern std::uint32_t NumProgramsInPAT;
extern std::uint32_t NumActivePrograms;
extern std::uint32_t CurrentProgramIndex;
extern std::uint32_t globalSerialNumber;
extern std::uint32_t pLim;
// Raised by ChangeVideoParams ahead of the event that makes the task act on it.
extern std::uint8_t VideoParamsChanged;
extern int ShowPSI;

void myPATEventProc(std::uint32_t psiEvent, usrPSIControl* monitor, std::uintptr_t userParam);
void myPMTEventProc(std::uint32_t psiEvent, usrPSIControl* monitor, std::uintptr_t serialNumber);
void handlePATChange(MPEG_PAT* newPat);
void handlePMTChange(std::uint32_t serialNumber, MPEG_PMT* newPmt, std::uint8_t retry);
void handleSetProgramIndex(std::uint32_t index);
void handleNewChannelWarning(std::uint32_t index);
void handleMajorVideoChange(std::uint32_t serialNumber, std::uint8_t fatal);
void handleStopVideo(void);
void HandleMissingVideoStreams(void);
void removePrograms(void);
ProgramEntry* searchForProgramSerialNumber(std::uint32_t serialNumber);
std::uint8_t doSeamlessSwitch(const MPEG_PMT* pmt, std::uint32_t videoPID);
std::uint8_t doStaticIFrame(const MPEG_PMT* pmt, std::uint32_t videoPID);
// The records are found by transport stream and video PID. displayDigital writes one before it
// shows a program and removes it again if the single display fails.
void SetProgramBufferInfo(std::uint16_t tsid, std::uint16_t videoPID, std::uint8_t multi, QVVideoContext context);
int GetProgramBufferInfo(std::uint16_t tsid, std::uint16_t videoPID, std::uint8_t multi, std::uint32_t* size,
                         std::uint32_t* redZone);
void RemoveProgramBufferInfo(std::uint16_t tsid, std::uint16_t videoPID);
std::uint32_t VideoCountPrograms(std::uint8_t* digitalPlusAnalog);
std::uint32_t VideoGetCurrentProgramIndex(void);

// --- Input start and display --------------------------------------------------

extern TSD_HANDLE Tsd;
extern TSD_HANDLE qv20_tsd;
extern std::uint32_t TsdParam;
// Accepted values are 1 to 8 and 10 to 12: 1 to 5 are digital and wait for a PAT, 6 to 8 count as
// analog. A refused start puts the previous value back.
extern std::uint32_t currentInput;
extern std::uint8_t analogSource;
// Nonzero lets the library report a finished context by asyncVideoCreated, and the display follows
// from that event; with 0 SetAnalogContext shows the context itself.
extern std::uint8_t UseAsyncFlag;
extern std::int32_t SeamlessMode;
extern std::int32_t StaticIFrameMode;
extern std::uint8_t SmallVideoMemory;
extern std::uint32_t AMR;
extern std::uint32_t ARAdjustment;
// The sign decides: positive forces the normal stream, negative the low-bit-rate one, 0 goes by
// the measured rate.
extern std::int32_t bitRateControl;
// Tells which of the two video streams was last asked for, so that a switch is requested once and
// not on every periodic call.
extern std::uint8_t lowBitrate;
// Set when no output timing was configured at start-up; seamless switching is then not used.
extern std::uint8_t outputEqualsInputTimingMode;

enum : std::uint32_t {
  // PARTIAL_LETTERBOX is applied for a single display through partialLetterboxRequest. CORRECT_FIT
  // does not last: displayDigital replaces it by LETTERBOX.
  CORRECT_FIT = 0, LETTERBOX = 1, PARTIAL_LETTERBOX = 5, CINEMASCOPE = 10, ANAMORPHIC_NO_CROP = 17,
};

ErrCode doFirstTimeSetup(void);
void handleVideoInit(std::uint32_t startParameter);
void SetAnalogContext(std::uint32_t sourceCode, std::uint32_t analogInput);
void displayAnalog(std::uint32_t analogInput);
void displayDigital(ProgramEntry* entry);
void handleAsyncContextCreate(std::uint32_t serialNumber);
void DoARIBHeirarchicalBackoff(void);
void handleForceBitrate(std::int32_t mode);
void InitializeVideoParameters(void);
void SetVideoSeamlessMode(std::int32_t v);
std::int32_t GetVideoSeamlessMode(void);
void SetVideoSmallMemory(std::uint8_t v);
std::uint8_t GetVideoSmallMemory(void);
void SetVideoAsyncFlag(std::uint8_t v);
std::uint8_t GetVideoAsyncFlag(void);
std::uint32_t RVPIsContextAnalog(void);
void restartPCR(void);
void SyncAquiredProc(std::uint32_t vector);
void SyncLostProc(std::uint32_t vector);

// --- Display settings -------------------------------------------------------------

extern QVVideoDisplay* display;
// Null means that no output timing has been chosen. doFirstTimeSetup leaves it null then, while
// InitializeVideoParameters fills it with the first supported timing.
extern DetailedVideoTiming* timing;
extern std::uint32_t force;
// 0 means no auxiliary output, and its initialisation is skipped.
extern std::uint32_t aux;
extern std::uint32_t backgroundColor;
// The start option of each input, indexed by the input number itself, so 12 is the last valid
// index.
extern std::uint32_t srcTypes[13];
// The 1-based position of the timing in the library's list; 0 when there is none or it was not
// found.
extern std::uint32_t timingEnumerator;
extern std::uint8_t auxChangedCalled;
extern QV_RECT screenRect;
extern std::uint32_t frequencyStandard;
extern std::uint32_t band;
extern std::uint32_t inputTypeSource;

ErrCode handleInitOfUI(void);
ErrCode VideoSaveSettings(AACParam* aac, DOLBYAC3Param* ac3, MPEGParam* mpeg, PROLOGICParams* proLogic,
                          BASSParams* bass);
ErrCode VideoSetDefaultSettings(void);
// The read's result; userCancelError when the player stopped during the
// screen (nothing was taken over then).
ErrCode VideoUserInteractiveCycle(void);
void GetAuxTimingAndDisplayInfo(std::uint32_t* auxOut, DetailedVideoTiming** timingOut, QVVideoDisplay** displayOut);
void VideoBackgroundChange(std::uint32_t colour, std::uint32_t restart);
ErrCode winrect(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);
void handleNextOutputFormat(void);
void handleAuxChange(void);
void handleSetAspectRatio(std::uint32_t x);
void handleDisableOutput(void);
void handleImportantVideoChange(std::uint32_t serialNumber);
void doInfoUpdate(std::uint32_t force);
// Its result is returned to the caller of VideoUserProcAnswer as it is, unlike the events that are
// queued and answered with a constant.
std::uint32_t importantVideoChangeEvent(QVVideoContext context, std::uintptr_t serialNumber);

// --- Multi-context layout and picture-in-picture -------------------------------

extern std::uint8_t multiContext;
extern std::uint8_t pip;
// Set once an analog display is up. It keeps the bit-rate switch away from a context that has no
// PIDs.
extern std::uint8_t analogContext;
extern std::uint32_t NumRows;
extern QVVideoContext pop_context;
extern QV_RECT* pop_position;
extern QVVideoContext pip_context;
extern QV_RECT* pip_position;

void handleSetMultiContext(std::int32_t mode);
ErrCode PositionMultiContextProgram(ProgramEntry* entry);
void handleMovePIP(std::uintptr_t point);
void handleFlipPIP(void);
ErrCode move(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::uint32_t flag);
ErrCode setROI(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);

// --- Partial transport output ---------------------------------------------------

extern std::uint8_t partialEnabled;
extern std::uint8_t partialActive;
extern std::uint8_t* pt_patSection;
extern std::uint32_t pt_patSectionLength;
extern std::uint8_t* pt_pmtSection;
extern std::uint32_t pt_pmtSectionLength;
extern std::uint8_t* pt_sitSection;
extern std::uint32_t pt_sitSectionLength;

ErrCode BuildPAT(const MPEG_PAT* pat, std::uint32_t* length, std::uint8_t** section, std::uint32_t count,
                 const std::uint32_t* indices);
ErrCode BuildPMT(const MPEG_PMT* pmt, std::uint32_t* length, std::uint8_t** section, std::uint32_t videoPID,
                 std::uint32_t audioPID, std::uint32_t pcrPID);
ErrCode BuildSIT(const MPEG_PAT* pat, MPEG_PMT* const* pmts, std::uint32_t count, std::uint32_t* length,
                 std::uint8_t** section);
// 1 comes from the user's toggle, 0 from the video task's own stops, starts and error handling.
void handleEnablePartial(std::uint8_t explicitRequest);
void handleDisablePartial(std::uint8_t explicitRequest);
void handleChangePartial(void);
void PartialTransportStop(void);
void DumpRavelinPartialTransport(void);
void dumpHex(const std::uint8_t* buffer, std::uint32_t length);

// --- Audio of the shown program --------------------------------------------------

ErrCode SetupAudioParameters(const char* name, std::uint32_t audioType, std::uint32_t unmute);
ErrCode PlayAudioStream(std::uint32_t audioType, std::uint32_t audioPID);
void RVP_Audio_start(void);
void RVP_Audio_stop(void);

// --- Captions ----------------------------------------------------------------------

extern std::uint32_t CCactive;
extern std::uint32_t CCregistered;
// Must be 1, 2 or 3; ShowClosedCaption refuses other values before it registers.
extern std::uint32_t currentCCType;
extern std::uint32_t currentServiceType;

ErrCode InitCC(void);
void StopCC(void);
std::uint32_t ShowClosedCaption(void);
// Nonzero in the low byte makes the caller wait about 1.75 seconds, so it does not suit code that
// must return quickly.
void HideClosedCaption(std::uint32_t wait);
void ToggleClosedCaption(void);
std::uint32_t isCCactive(void);
void SetCCType(std::uint32_t t);
void SetServiceType(std::uint32_t s);
std::uint32_t UserData(QVVideoContext context, VideoUserProcEvent event, std::uintptr_t serialNumber);
void UserDataClosedCaptionTask(std::uintptr_t argument);

}  // extern "C"
