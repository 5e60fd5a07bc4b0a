// Operations on existing video contexts: display layout and placement,
// video planes, decode parameters, MPEG headers, flattening, snapshots,
// the user kernel-module hook and zoom animations. Each is a thin wrapper
// around one request of the video driver (flattening and snapshots two).
#pragma once

#include <cstdint>

#include "halyard/board/video_headers.h"
#include "qv_errors.h"
#include "qv_pixmap.h"
#include "qv_rect.h"
#include "video_context.h"

extern "C" {

enum AspectRatioInformation : std::uint32_t {
  aspectRatioUnknown = 0, SAR_SquarePixel = 1, DAR_3_4 = 2, DAR_9_16 = 3, DAR_1_2_21 = 4,
  SAR_0_8055 = 5, SAR_1_2015 = 14,
};
enum FrameRateCode : std::uint32_t {
  FRAMERATE_23_976 = 1, FRAMERATE_24 = 2, FRAMERATE_25 = 3, FRAMERATE_29_97 = 4, FRAMERATE_30 = 5,
  FRAMERATE_50 = 6, FRAMERATE_59_94 = 7, FRAMERATE_60 = 8,
};
enum ChromaFormat : std::uint32_t { CHROMA_NONE = 0, CHROMA_4_2_0 = 1, CHROMA_4_2_2 = 2, CHROMA_4_4_4 = 3 };
enum MPEGVideoFormat : std::uint32_t {
  MVF_Component = 0, MVF_PAL = 1, MVF_NTSC = 2, MVF_SECAM = 3, MVF_MAC = 4, MVF_Unspecified = 5,
};
enum PictureCodingType : std::uint32_t { I_PICTURE = 1, P_PICTURE = 2, B_PICTURE = 3 };
enum PictureStructure : std::uint32_t { FIELD_PICTURE_TOP = 1, FIELD_PICTURE_BOT = 2, FRAME_PICTURE = 3 };

enum ErrorConcealmentStrategy : std::uint32_t {
  FreezeFrameErrorConcealment = 1, PictureLevelErrorConcealment = 2, SliceLevelErrorConcealment = 3,
};
enum VideoBufferClearChoice : std::uint32_t {
  VBNoClear = 0, VBNoClearNoReset = 1, VBClearBackground = 2, VBClearZero = 3, VBClearZeroSingle = 4,
};
enum SharpnessChoice : std::uint32_t {
  SharpnessHorizontalChroma = 1, SharpnessHorizontalLuma = 2, SharpnessHorizontal = 3,
  SharpnessVerticalChroma = 4, SharpnessVerticalLuma = 8, SharpnessVertical = 12, SharpnessChroma = 5,
  SharpnessLuma = 10, SharpnessAll = 15,
};
enum DeinterlaceAlgorithm : std::uint32_t {
  DisableDeinterlacer = 0, VPIPDeinterlacer = 1, QuvantDeinterlacer = 1, DIAlgorithm2 = 2, DIAlgorithm3 = 3,
  DIAlgorithm4 = 4, QuvantPMADDeinterlacer = 4, DIAlgorithm5 = 5, QuvantPMADDeinterlacerFimmMode = 5,
};
enum TopLevelVideoAdjustmentParameter : std::uint32_t {
  SIDEBAR_OVERSCAN_offset = 6, LETTERBOX_OVERSCAN_offset = 8,
};
enum VideoInformation : std::uint32_t {
  videoInfoChroma = 8000, videoInfoAMR = 8001, videoInfoMPEG2 = 8002, videoInfoMultiContext = 8003,
  videoInfoEnabled = 8004, videoInfoProgressive = 8005, videoInfoDualSurface = 8006,
  videoInfoChromaAux = 8100, videoInfoAMRAux = 8101, videoInfoMPEG2Aux = 8102, videoInfoMultiContextAux = 8103,
  videoInfoEnabledAux = 8104, videoInfoProgressiveAux = 8105,
  videoInfoVLDErrorCount = 8200, videoInfoIENGErrorCount = 8201, videoInfoMCELateCount = 8202,
  videoInfoVPIPLateCount = 8203, videoInfoHPIPErrorCount = 8204, videoInfoTooManyMacroBlocksCount = 8205,
  videoInfoTooFewMacroBlocksCount = 8206, videoInfoSkippedPictureHeaderCount = 8207,
  videoInfoLatePTSCount = 8208, videoInfoVideoBufferUnderflow = 8209,
  videoInfoVideoRedZoneBufferOverflow = 8210, videoInfoVideoBufferOverflow = 8211,
  videoInfoFrameSkipCount = 8212, videoInfoFrameActualSkipCount = 8213, videoInfoFrameRepeatCount = 8214,
  videoInfoActualFrameSkipCount = 8215, videoInfoGlobalOutputFrameCount = 8216,
  videoInfoLastVPIPLateCount = 8217, videoInfoLastMCELateCount = 8218, videoInfoDestAspectRatio = 8219,
};
enum VideoAnimationType : std::uint32_t { nullAnimation = 0, zoomAnimation = 1 };

// An animation the driver keeps; 0: none.
typedef std::uint32_t QVVideoAnimationHandle;

// Display layout.
ErrCode SetSingleVideoDisplay(QVVideoDisplay* display, std::uint32_t force, DetailedVideoTiming* timing,
                              std::uint32_t aux, std::uint32_t background, QVVideoContext context,
                              std::uint32_t memoryFlags, std::uint32_t adjustment, QV_RECT* window,
                              std::uint32_t a9);
void UnsetSingleVideoDisplay(QVVideoSettings* settings);
ErrCode ChangeSingleVideoDisplayWinRect(QV_RECT* rect, QVVideoSettings* settings);
ErrCode GetARIVGraphicsParametersFromQVVideoContext(std::uint32_t a0, std::uint32_t a1, std::uint32_t a2,
                                                    std::uint32_t a3, std::uint32_t a4, std::uint32_t a5);
ErrCode ChangeSingleVideoDisplayAspectRatioAdjustment(std::uint32_t adjustment, QVVideoSettings* settings);
ErrCode ChangeSingleVideoDisplayAuxSetting(std::uint32_t aux, QVVideoSettings* settings);
ErrCode ChangeSingleVideoDisplayLayout(std::uint32_t a, std::uint32_t b, QVVideoSettings* settings);
ErrCode SetMultipleVideoDisplay(std::uint32_t a0, std::uint32_t a1, std::uint32_t a2, std::uint32_t a3,
                                std::uint32_t a4, std::uint32_t a5, std::uint32_t a6);
ErrCode AddVideoContextToLayoutManager(QVVideoContext context, std::uint32_t a1, std::uint32_t a2,
                                       std::uint32_t a3, std::uint32_t a4);
ErrCode RemoveVideoContextFromLayoutManager(QVVideoContext context);

// Video planes and placement.
ErrCode SetQVVideoPlaneParameters(std::uint32_t unit, std::uint32_t a1, std::uint32_t a2, std::uint32_t a3,
                                  QV_RECT* rect, std::uint32_t a5, std::uint32_t a6);
ErrCode DisableQVVideoPlane(std::uint32_t unit);
ErrCode TempHideQVVideoPlane(std::uint32_t unit, std::uint32_t hide);
ErrCode AddQVVideoContextToDisplay(QVVideoContext context, QV_RECT* position, QV_RECT* region, QV_RECT* r3,
                                   QV_RECT* r4, std::uint32_t memoryFlags);
void RemoveQVVideoContextFromDisplay(QVVideoContext context);
ErrCode MoveOrResizeQVVideoContext(QVVideoContext context, QV_RECT* position, QV_RECT* region,
                                   std::uint32_t flag);
// Position, window, region of interest, screen and source; each may be null.
void GetVideoContextRectangles(QVVideoContext context, QV_RECT* r1, QV_RECT* r2, QV_RECT* r3, QV_RECT* r4,
                               QV_RECT* r5);
float GetVideoContextFrameRate(QVVideoContext context);
// The colour and the timing reference; a null context (a program without
// video) leaves the reference as it is.
void SetQVVideoColorContext(QVVideoContext context);
QVVideoContext GetQVVideoColorContext(std::uint32_t unit);
void SetQVVideoSynchronizationContext(std::uint32_t unit, QVVideoContext context);
QVVideoContext GetQVVideoSynchronizationContext(std::uint32_t unit);
ErrCode ReshuffleQVVideoContext(std::uint32_t a, QVVideoContext context, std::uint32_t b);
void ClearQVVideoCanvas(std::uint32_t a, std::uint32_t b);

// Decode parameters.
std::uint32_t GetVideoInformation(std::uint32_t unit, VideoInformation selector);
ErrCode SetVideoErrorConcealmentStrategy(ErrorConcealmentStrategy strategy);
std::uint32_t GetVideoErrorConcealmentStrategy(void);
std::uint32_t GetVideoBufferClearing(void);
int SetVideoBufferClearing(VideoBufferClearChoice choice);
int ResetVideoErrorStatistics(void);
int SetQVVideoDownscaleSharpness(std::uint32_t unit, SharpnessChoice choice, std::uint32_t value);
std::uint32_t GetQVVideoDownscaleSharpness(std::uint32_t unit, SharpnessChoice choice);
int SetVideoCleanTransition(std::uint32_t flag);
std::uint32_t GetVideoCleanTransition(void);
int SetMaxFrozenVideoFrames(std::uint32_t frames);
std::uint32_t GetMaxFrozenVideoFrames(void);
ErrCode SetVideoPhase(QVVideoContext context, std::uint32_t phase, std::uint32_t minimum, std::uint32_t maximum);
std::uint8_t GetVideoPhase(QVVideoContext context, std::uint8_t* flag, std::uint32_t* w1, std::uint32_t* w2);
ErrCode SetQVMinVideoDelay(std::uint32_t unit, std::uint32_t delay);
std::uint32_t GetQVMinVideoDelay(void);
ErrCode GetQVVideoDelay(std::uint32_t a, std::uint32_t b, std::uint32_t* d1, std::uint32_t* d2, std::uint32_t* d3);
ErrCode SetDeinterlaceAlgorithm(DeinterlaceAlgorithm algorithm);
std::uint32_t GetDeinterlaceAlgorithm(void);
void SetQVDeinterlaceParameters(std::uint32_t a0, std::uint32_t a1, std::uint32_t a2, std::uint32_t a3,
                                std::uint32_t a4, std::uint32_t a5, std::uint32_t a6);
void GetQVDeinterlaceParameters(std::uint32_t a0, std::uint32_t* a1, std::uint32_t* a2, std::uint32_t* a3,
                                std::uint32_t* a4, std::uint32_t* a5, std::uint32_t* a6);
ErrCode SetVideoStaticIFrameFlag(QVVideoContext context, std::uint32_t flag);
ErrCode GetQVVideoChannelBufferSize(std::uint32_t a, void* header, std::uint32_t* size);
ErrCode SetVideoSeamlessSwitching(std::uint32_t flag);
std::uint32_t GetVideoRedZoneFrames(void);
void SetVideoRedZoneFrames(std::uint32_t frames);
std::uint32_t GetMaxFrozenVideoTime(void);
void SetMaxFrozenVideoTime(std::uint32_t time);
std::uint32_t GetVideoSeamlessSwitching(void);
void SetForceWideQVVideoDelayRange(std::uint32_t unit, std::int8_t flag);
std::uint32_t GetForceWideQVVideoDelayRange(std::uint32_t unit);
ErrCode SetNoPCRMinChannelBufferFullness(std::uint32_t value);
std::uint32_t GetNoPCRMinChannelBufferFullness(void);
void SetQVVideoBlankOnImportantChange(std::uint32_t flag);
std::uint32_t GetQVVideoBlankOnImportantChange(void);
ErrCode SetQVVideoFilter(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d);
ErrCode GetQVVideoFilter(std::uint32_t a, std::uint8_t* byte, float* value, std::uint32_t d);
int ResetVideoContextErrorStatistics(void);
std::uint32_t VideoContextIsAbove(std::uint32_t a, std::uint32_t b, std::uint32_t c);
ErrCode SetQVVPIPLateReportingThreshold(std::uint32_t a, std::uint32_t b);
void SetVideoEarlyShow(std::uint32_t flag);
std::uint32_t GetVideoEarlyShow(void);
std::uint32_t GetMinGoodVideoCleanTransitionPercent(void);
ErrCode SetMinGoodVideoCleanTransitionPercent(std::uint32_t percent);
std::int32_t GetQVVideoContextDisplayUnit(QVVideoContext context);
std::uint32_t GetAsyncQVVideoContextCreationError(QVVideoContext context);
void SetVideoSuperDoubleField(std::uint32_t flag);
std::uint32_t GetVideoSuperDoubleField(void);

// Snapshot: the captured picture in device memory, described in *pixmap (a
// new 40-byte record when *pixmap is null; the caller frees record and
// buffer).
ErrCode QVVideoSnapshot(QVVideoContext context, QVPixMap** pixmap);

// User kernel-module hook.
ErrCode SetQVVideoKLMAddr(const char* module, const char* symbol);
ErrCode SendQVVideoKLMData(std::uint32_t a, void* data, std::uint32_t length, std::uint32_t* reply,
                           std::uint32_t b);

// MPEG headers: new records that the caller frees with the matching free.
SequenceHeader* GetMPEGSequenceHeader(QVVideoContext context);
SequenceDisplayExtension* GetMPEGSequenceDisplayExtension(QVVideoContext context);
GopHeader* GetMPEGGopHeader(QVVideoContext context);
PictureHeader* GetMPEGPictureHeader(QVVideoContext context);
PictureDisplayExtension* GetMPEGPictureDisplayExtension(QVVideoContext context);
CopyrightExtension* GetMPEGCopyrightExtension(QVVideoContext context);
void FreeMPEGSequenceHeader(SequenceHeader* record);
void FreeMPEGSequenceDisplayExtension(SequenceDisplayExtension* record);
void FreeMPEGGopHeader(GopHeader* record);
void FreeMPEGPictureHeader(PictureHeader* record);
void FreeMPEGPictureDisplayExtension(PictureDisplayExtension* record);
void FreeMPEGCopyrightExtension(CopyrightExtension* record);
ErrCode GetMPEGTimestamps(QVVideoContext context, std::uint32_t* flag1, std::uint32_t* stamp1,
                          std::uint32_t* flag2, std::uint32_t* stamp2);

// Flattening: a context packed into a buffer of the caller's (malloc) and
// made again from it, in this or another process.
ErrCode FlattenQVVideoContext(QVVideoContext context, std::uint32_t* type, void** buffer, std::uint32_t* size);
ErrCode RestoreFlattenedQVVideoContext(void* flattened, std::uint32_t a1, VideoUserProc userProc,
                                       std::uint32_t a3, std::uintptr_t userParam, std::uint32_t a5,
                                       std::uint32_t a6, QVVideoContext* context);
std::uint32_t GetFlattenedQVVideoContextType(void* flattened);
void DeleteFlattenedQVVideoContext(void* flattened);

// Zoom animations.
ErrCode CreateQVVideoAnimation(std::uint32_t count, QVVideoAnimationHandle* animation);
ErrCode AddZoomToQVVideoAnimation(QVVideoAnimationHandle animation, QV_RECT* position, QV_RECT* region);
// `word`: how many times the steps run again after the first pass.
ErrCode StartQVVideoAnimation(QVVideoContext context, QVVideoAnimationHandle animation, std::uint32_t word);
// Replaces step a1's rectangles (null: keep) and sets the frames per step (a4, 0: keep).
ErrCode UpdateZoomQVVideoAnimation(QVVideoAnimationHandle animation, std::uint32_t a1, QV_RECT* a2, QV_RECT* a3,
                                   std::uint32_t a4);
void StopQVVideoAnimation(QVVideoContext context);
void DeleteQVVideoAnimation(QVVideoAnimationHandle animation);

}  // extern "C"
