// Video decode contexts: creation of digital, analog, direct-PES, derived
// and place-holder contexts with their user tasks, deletion, the state and
// information queries and the walk over a unit's contexts. The context
// record lives in the video driver; the library holds its 32-bit handle.
#pragma once

#include <cstdint>

#include "qv_errors.h"
#include "switch_pid_mode.h"
#include "video_display.h"

extern "C" {

typedef std::uint32_t QVVideoContext;  // 0: none

enum VideoContextType : std::uint32_t {
  digitalContextType = 600, analogContextType = 601, directPESContextType = 602, dssContextType = 603,
  derivedContextType = 604, placeHolderContextType = 605,
};

enum VideoContextState : std::uint32_t {
  noContextState = 0, errorOpeningContextState = 10, halfOpenContextState = 20,
  notInDisplayListContextState = 30, addedToDisplayListContextState = 40, runningContextState = 50,
  nonInitializedRunningState = 60, stoppedContextState = 70, singleStepContextState = 80,
  nonInitializedPESDeviceState = 90, runningPESDeviceState = 100, stoppedPESDeviceState = 110,
};

enum VideoContextRunState : std::uint32_t { vcStopped = 0, vcSingleStep = 1, vcRunning = 2 };

enum VideoUserProcEvent : std::uint32_t {
  noVideoUserEvent = 0, sequenceLevelUserData = 1, groupOfPicturesLevelUserData = 2, pictureLevelUserData = 3,
  firstSliceReached = 4, gopHeaderReceived = 5, sequenceEndReceived = 6, importantChange = 7, majorChange = 8,
  recoveredVideoError = 9, fatalVideoError = 10, videoFreezeStart = 11, videoFreezeEnd = 12,
  asyncVideoCreated = 13, asyncVideoTimeout = 14, asyncVideoBufferError = 15, asyncVideoError = 16,
  deletePSVideo = 17, videoAnimationStart = 18, videoAnimationEnd = 19, videoAnimationLoop = 20,
  closedCaptionData = 21, videoPictureDecoded = 22, userVideoChange = 31, userVideoChangeSync = 95,
  killVideoUserTask = 1000, KLMDataReadyEvent = 2000,
};
// Any of these mask bits asks for asynchronous creation.
inline constexpr std::uint32_t kAsyncCreationMask = 0x1E000;

enum PESProcReturn : std::uint32_t {
  pesProcNormalFrame = 0, pesProcSkipFrame = 1, pesProcRepeatFrame = 2, pesProcSkipIfPFrame = 3,
  pesProcSkipIfBFrame = 4,
};

enum VideoContextInformation : std::uint32_t {
  contextInfoChannelSize = 7000, contextInfoChannelRedZone = 7001, contextInfoTicksPerFrame = 7002,
  contextInfoChannelFullness = 7003, contextInfoPhase = 7004, contextInfoBufferModelString = 7005,
  contextInfoPID = 7006, contextInfoPCRPID = 7007, contextInfoProgressive = 7008, contextInfoChromaFormat = 7009,
  contextInfoAMR = 7010, contextInfoDisplayUnit = 7011, contextInfoInputFrameCount = 7012,
  contextInfoOutputFrameCount = 7013, contextInfoTSD = 7014, contextInfoType = 7015,
  contextInfoTransportUnit = 7016, contextInfoVerticalResolution = 7017, contextInfoHorizontalResolution = 7018,
  contextInfoVerticalResolutionExtn = 7019, contextInfoHorizontalResolutionExtn = 7020,
  contextInfoSrcAspectRatio = 7021, contextInfoBitRate = 7022, contextInfoPTS = 7023,
  contextInfoNumPictureTypeErr = 7024, contextInfoNumPictureStructErr = 7025, contextInfoSequenceErrCode = 7026,
  contextInfoDecodeDelay = 7027, contextInfoNumFrameErr = 7028, contextInfoCurFramePts = 7029,
  contextInfoLastFramePts = 7030, contextInfoCurFrameTc = 7031, contextInfoLastFrameTc = 7032,
};

enum VideoBufferModel : std::uint32_t {
  UnspecifiedModel = 0, VPIPDownscaleModel = 1, DeinterlaceModel = 2, HVPIPDownscaleModel = 3,
  HDeinterlaceModel = 4, HVPIPSeamlessDownscaleModel = 5, HSeamlessDeinterlaceModel = 6, Analog420Model = 7,
  Analog420DeinterlaceModel = 8, AnimationHVPIPModel = 9, AnimationHPSPModel = 10, AnimationAnalogModel = 11,
  DerivedContextModel = 12, PlaceHolderModel = 13,
};

enum AnalogVideoUnit : std::uint32_t {
  VSCAnalogVideoUnit = 801, VSC2AnalogVideoUnit = 802, HDCAnalogVideoUnit = 803, InvalidAnalogVideoUnit = 804,
};


typedef void (*VideoUserProc)(QVVideoContext context, VideoUserProcEvent event, std::uintptr_t userParam);
typedef PESProcReturn (*VideoPESProc)(std::uint32_t a, std::uint32_t b, std::uintptr_t userParam);
typedef std::uint32_t (*VideoAcquisitionProc)(std::uint32_t word0, void* data, std::uint32_t length,
                                              std::uint32_t* result, std::int32_t flag, std::uintptr_t userParam);

// The library's text for contextInfoBufferModelString.
extern char bufferModelString[128];
// Set while a KLM address is registered; a deleted context clears it.
extern std::uint8_t KLMAddrOn;

ErrCode CreateDigitalQVVideoContext(std::uint32_t unit, std::uint32_t transportUnit, std::uint16_t videoPid,
                                    std::uint16_t pcrPid, std::uint32_t d1, std::uint32_t d2, std::uint32_t d3,
                                    VideoUserProc userProc, std::uint32_t mask, std::uintptr_t userParam,
                                    std::uint32_t timeout, std::uint32_t w, QVVideoContext* context);
ErrCode CreateAnalogQVVideoContext(std::uint32_t unit, AnalogVideoUnit analogUnit, std::uint32_t a,
                                   VideoUserProc userProc, std::uint32_t mask, std::uintptr_t userParam,
                                   std::uint32_t b, QVVideoContext* context);
ErrCode CreateDerivedQVVideoContext(std::uint32_t a, QVVideoContext parent, VideoUserProc userProc,
                                    std::uint32_t mask, std::uintptr_t userParam, std::uint32_t b,
                                    QVVideoContext* context);
ErrCode CreateQVPlaceHolderContext(std::uint32_t p1, std::uint32_t p2, std::uint32_t p3, std::uint32_t p4,
                                   std::uint32_t p5, std::uint32_t p6, VideoUserProc userProc, std::uint32_t mask,
                                   std::uintptr_t userParam, std::uint32_t q, QVVideoContext* context);
ErrCode CreateDirectPESQVVideoContext(std::uint32_t unit, VideoAcquisitionProc acqProc, VideoPESProc pesProc,
                                      std::uint32_t c, std::uint32_t d, std::uint32_t e, VideoUserProc userProc,
                                      std::uint32_t mask, std::uintptr_t userParam, std::uint32_t f,
                                      QVVideoContext* context);

void DeleteQVVideoContext(QVVideoContext* context);
std::uint8_t DisplayAspectRatioMatchesContext(QVVideoDisplay* display, QVVideoContext context);
// The value, or for contextInfoBufferModelString the address of
// bufferModelString; 3700 when the request fails.
std::uintptr_t GetVideoContextInformation(QVVideoContext context, VideoContextInformation selector);
ErrCode ChangeVideoContextPIDs(QVVideoContext context, std::uint16_t videoPid, std::uint16_t pcrPid,
                               SwitchPIDMode mode);
ErrCode SetVBVBufferModel(QVVideoContext context, VideoBufferModel model);
std::uint8_t VideoContextIsDirectPES(QVVideoContext context);
std::uint8_t VideoContextIsAnalog(QVVideoContext context);
// Stores a DetailedVideoTiming that the caller frees.
ErrCode GetQVAnalogVideoInfo(QVVideoContext context, std::uint32_t info[4], DetailedVideoTiming** timing);
QVVideoContext GetFirstQVVideoContext(std::uint32_t unit);
QVVideoContext GetNextQVVideoContext(std::uint32_t unit, QVVideoContext context);
void xBreakForEachQVVideoContext(std::uint32_t unit);
std::uint32_t GetVideoContextState(QVVideoContext context);
std::uint32_t GetVideoContextRunningState(QVVideoContext context);
std::uint32_t GetVideoContextPESDeviceState(QVVideoContext context);
std::uint32_t CountActiveQVVideoContexts(std::uint32_t unit);
ErrCode SetQVVideoFromSettings(QVVideoSettings* settings);
std::uint8_t settings_is_valid(const QVVideoSettings* settings);

// Running a context (video_context_run.cpp).
enum VideoTrickMode : std::uint32_t {
  trickModeNone = 0, trickModeExternal = 1, trickModeStop = 2, trickModeFastForward = 3, trickModeSlowForward = 4,
  trickModeSmoothRewind = 5, trickModeSlowBackward = 6, trickModeSingleStepForward = 7,
  trickModeSingleStepBackward = 8, videoContextStop = 9, videoContextStart = 10, videoContextSingleStep = 11,
};
void StartVideoContext(QVVideoContext context);
void StopVideoContext(QVVideoContext context);
void SingleStepVideoContext(QVVideoContext context);
void ResumeVideoContext(QVVideoContext context);
ErrCode SetVideoTrickMode(QVVideoContext context, VideoTrickMode mode, std::uint32_t speed, std::uint8_t flag1,
                          std::uint8_t flag2);
ErrCode FlushVideoChannelBuffer(QVVideoContext context);
// The context's VideoTrickMode, or 3700 when the request fails.
std::uint32_t GetTrickModeState(QVVideoContext context);

}  // extern "C"
