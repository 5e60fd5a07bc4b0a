// Decode parameters of the video driver: most are settings it keeps for all
// contexts, set by one request and read by another.
#include <cstdint>

#include "halyard/board/video_ops.h"
#include "video_context_ops.h"
#include "video_request.h"

namespace vd = halyard::board::video;

namespace {

// {value}: the value, or `fallback` after the message.
std::uint32_t GetWord(std::uint32_t request, std::uint32_t fallback, const char* message) {
  vd::WordBlock b{0};
  return SendVideoRequest(request, &b, message) ? b.word : fallback;
}

// {value}: the request's own return value.
int SetWord(std::uint32_t request, std::uint32_t value, const char* message) {
  vd::WordBlock b{value};
  int rc = do_video_ioctl(request, &b);
  if (rc < 0 && message != nullptr) std::printf(message, std::strerror(errno));
  return rc;
}

// {words..., result}: the result, or 3700 after the message.
template <int N>
ErrCode SetWithResult(std::uint32_t request, vd::WordsBlock<N> b, const char* message) {
  b.result = 0;
  if (!SendVideoRequest(request, &b, message)) return generalError;
  return static_cast<ErrCode>(b.result);
}

}  // namespace

extern "C" {

std::uint32_t GetVideoInformation(std::uint32_t unit, VideoInformation selector) {
  vd::InformationBlock b{unit, selector, 0};
  if (!SendVideoRequest(vd::kGetVideoInformation, &b, "GetVideoInformation : ioctl failed: %s\n"))
    return 0xFFFFFFFFu;
  return b.value;
}

ErrCode SetVideoErrorConcealmentStrategy(ErrorConcealmentStrategy strategy) {
  return SetWord(0x70001, strategy, nullptr) < 0 ? generalError : noError;
}

std::uint32_t GetVideoErrorConcealmentStrategy(void) {
  return GetWord(0x70002, 0xFFFFFFFFu, "GetVideoErrorConcealmentStrategy : ioctl failed: %s\n");
}

std::uint32_t GetVideoBufferClearing(void) {
  return GetWord(0x70005, 0, "GetVideoBufferClearing : ioctl failed: %s\n");
}

int SetVideoBufferClearing(VideoBufferClearChoice choice) { return SetWord(0x70006, choice, nullptr); }

int ResetVideoErrorStatistics(void) { return do_video_ioctl(0x70007, nullptr); }

int SetQVVideoDownscaleSharpness(std::uint32_t unit, SharpnessChoice choice, std::uint32_t value) {
  vd::WordsBlock<2> b{{unit, choice}, value};  // unit, choice, value
  return do_video_ioctl(0x70008, &b);
}

std::uint32_t GetQVVideoDownscaleSharpness(std::uint32_t unit, SharpnessChoice choice) {
  vd::WordsBlock<2> b{{unit, choice}, 0};
  return SendVideoRequest(0x70009, &b, nullptr) ? b.result : 0;
}

int SetVideoCleanTransition(std::uint32_t flag) { return SetWord(0x7000A, flag, nullptr); }
std::uint32_t GetVideoCleanTransition(void) { return GetWord(0x7000B, 0, nullptr); }
int SetMaxFrozenVideoFrames(std::uint32_t frames) { return SetWord(0x7000C, frames, nullptr); }
std::uint32_t GetMaxFrozenVideoFrames(void) { return GetWord(0x7000D, 0, nullptr); }

ErrCode SetVideoPhase(QVVideoContext context, std::uint32_t phase, std::uint32_t minimum, std::uint32_t maximum) {
  return SetWithResult<4>(0x70010, {{context, phase, minimum, maximum}, 0}, "SetVideoPhase: ioctl failed\n: %s\n");
}

std::uint8_t GetVideoPhase(QVVideoContext context, std::uint8_t* flag, std::uint32_t* w1, std::uint32_t* w2) {
  if (flag != nullptr) *flag = 0;
  if (w1 != nullptr) *w1 = 0;
  if (w2 != nullptr) *w2 = 0;
  vd::PhaseBlock b{context, 0, {0, 0, 0}, 0, 0};
  if (!SendVideoRequest(0x70011, &b, "GetVideoPhase: ioctl failed\n: %s\n")) return 0;
  if (flag != nullptr) *flag = b.flag;
  if (w1 != nullptr) *w1 = b.w1;
  if (w2 != nullptr) *w2 = b.w2;
  return b.flag;
}

ErrCode SetQVMinVideoDelay(std::uint32_t unit, std::uint32_t delay) {
  return SetWithResult<2>(0x70012, {{unit, delay}, 0}, "SetQVMinVideoDelay: ioctl failed\n: %s\n");
}

std::uint32_t GetQVMinVideoDelay(void) {
  vd::TwoWordBlock b{0, 0};
  return SendVideoRequest(0x70013, &b, "GetQVMinVideoDelay: ioctl failed\n: %s\n") ? b.w2 : 0;
}

ErrCode GetQVVideoDelay(std::uint32_t a, std::uint32_t b, std::uint32_t* d1, std::uint32_t* d2, std::uint32_t* d3) {
  std::uint32_t* out[3] = {d1, d2, d3};
  for (std::uint32_t* p : out)
    if (p != nullptr) *p = 0;
  vd::DelayBlock k{a, b, 0, 0, 0, 0};
  if (!SendVideoRequest(0x70014, &k, nullptr)) return generalError;
  const std::uint32_t values[3] = {k.d1, k.d2, k.d3};
  for (int i = 0; i < 3; ++i)
    if (out[i] != nullptr) *out[i] = values[i];
  return static_cast<ErrCode>(k.result);
}

ErrCode SetDeinterlaceAlgorithm(DeinterlaceAlgorithm algorithm) {
  return SetWithResult<1>(0x70015, {{algorithm}, 0}, "SetDeinterlaceAlgorithm : ioctl failed\n: %s\n");
}

std::uint32_t GetDeinterlaceAlgorithm(void) {
  return GetWord(0x70016, generalError, "GetDeinterlaceAlgorithm : ioctl failed\n: %s\n");
}

void SetQVDeinterlaceParameters(std::uint32_t a0, std::uint32_t a1, std::uint32_t a2, std::uint32_t a3,
                                std::uint32_t a4, std::uint32_t a5, std::uint32_t a6) {
  std::uint32_t b[7] = {a0, a1, a2, a3, a4, a5, a6};
  SendVideoRequest(0x70017, b, "SetQVDeinterlaceParameters : ioctl failed\n: %s\n");
}

void GetQVDeinterlaceParameters(std::uint32_t a0, std::uint32_t* a1, std::uint32_t* a2, std::uint32_t* a3,
                                std::uint32_t* a4, std::uint32_t* a5, std::uint32_t* a6) {
  std::uint32_t b[7] = {a0, 0, 0, 0, 0, 0, 0};
  if (!SendVideoRequest(0x70018, b, "GetQVDeinterlaceParameters : ioctl failed\n: %s\n")) return;
  std::uint32_t* out[6] = {a1, a2, a3, a4, a5, a6};
  for (int i = 0; i < 6; ++i)
    if (out[i] != nullptr) *out[i] = b[i + 1];
}

ErrCode SetVideoStaticIFrameFlag(QVVideoContext context, std::uint32_t flag) {
  QV_VIDEO_ASSERT(context != 0, "context != ((void *)0)");
  return SetWithResult<2>(0x70019, {{context, flag}, 0}, "SetVideoStaticIFrameFlag : ioctl failed\n: %s\n");
}

ErrCode GetQVVideoChannelBufferSize(std::uint32_t a, void* header, std::uint32_t* size) {
  QV_VIDEO_ASSERT(header != nullptr, "hdr != ((void *)0)");
  vd::ChannelBufferBlock b{a, reinterpret_cast<vd::Addr>(header), 0, 0};
  if (!SendVideoRequest(0x7001A, &b, "GetQVVideoChannelBufferSize : ioctl failed\n: %s\n")) return generalError;
  if (size != nullptr) *size = b.size;
  return static_cast<ErrCode>(b.result);
}

ErrCode SetVideoSeamlessSwitching(std::uint32_t flag) {
  return SetWithResult<1>(0x7001C, {{flag}, 0}, "SetVideoSeamlessSwitching: ioctl failed\n: %s\n");
}

std::uint32_t GetVideoRedZoneFrames(void) { return GetWord(0x7001F, 0, "GetVideoRedZoneFrames: ioctl failed \n: %s\n"); }
void SetVideoRedZoneFrames(std::uint32_t frames) {
  SetWord(0x70020, frames, "SetVideoRedZoneFrames: ioctl failed \n: %s\n");
}
std::uint32_t GetMaxFrozenVideoTime(void) { return GetWord(0x70021, 0, " GetMaxFrozenVideoTime: ioctl failed \n: %s\n"); }
void SetMaxFrozenVideoTime(std::uint32_t time) {
  SetWord(0x70022, time, " SetMaxFrozenVideoTime: ioctl failed \n: %s\n");
}
std::uint32_t GetVideoSeamlessSwitching(void) {
  return GetWord(0x70023, 0, "GetVideoSeamlessSwitching: ioctl failed \n: %s\n");
}

void SetForceWideQVVideoDelayRange(std::uint32_t unit, std::int8_t flag) {
  vd::TwoWordBlock b{unit, static_cast<std::uint32_t>(static_cast<std::int32_t>(flag))};
  SendVideoRequest(0x70024, &b, "SetForceWideQVVideoDelayRange : ioctl failed \n: %s\n");
}

std::uint32_t GetForceWideQVVideoDelayRange(std::uint32_t unit) {
  vd::TwoWordBlock b{unit, 0};
  return SendVideoRequest(0x70025, &b, "GetForceWideQVVideoDelayRange : ioctl failed \n: %s\n") ? b.w2 : 0;
}

ErrCode SetNoPCRMinChannelBufferFullness(std::uint32_t value) {
  return SetWithResult<1>(0x70026, {{value}, 0}, "SetNoPCRMinChannelBufferFullness : ioctl range \n: %s\n");
}
std::uint32_t GetNoPCRMinChannelBufferFullness(void) {
  return GetWord(0x70027, 0, "GetNoPCRMinChannelBufferFullness : ioctl range \n: %s\n");
}
void SetQVVideoBlankOnImportantChange(std::uint32_t flag) {
  SetWord(0x70028, flag, "SetQVVideoBlankOnImportantChange : ioctl range \n: %s\n");
}
std::uint32_t GetQVVideoBlankOnImportantChange(void) {
  return GetWord(0x70029, 0, "GetQVVideoBlankOnImportantChange : ioctl range \n: %s\n");
}

ErrCode SetQVVideoFilter(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  return SetWithResult<4>(0x7002A, {{a, b, c, d}, 0}, nullptr);
}

ErrCode GetQVVideoFilter(std::uint32_t a, std::uint8_t* byte, float* value, std::uint32_t d) {
  vd::FilterBlock b{a, 0, {0, 0, 0}, 0.0f, d, 0};
  if (!SendVideoRequest(0x7002B, &b, nullptr)) return generalError;
  if (byte != nullptr) *byte = b.byte;
  if (value != nullptr) *value = b.value;
  return static_cast<ErrCode>(b.result);
}

int ResetVideoContextErrorStatistics(void) { return do_video_ioctl(0x7002C, nullptr); }

std::uint32_t VideoContextIsAbove(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  vd::WordsBlock<3> k{{a, b, c}, 0};  // the flag comes back in the last word
  return SendVideoRequest(0x7002D, &k, "VideoContextIsAbove : ioctl range \n: %s\n") ? k.result : 0;
}

ErrCode SetQVVPIPLateReportingThreshold(std::uint32_t a, std::uint32_t b) {
  return SetWithResult<2>(0x7002E, {{a, b}, 0}, "SetQVVPIPLateReportingThreshold : ioctl failed: %s\n");
}

void SetVideoEarlyShow(std::uint32_t flag) { SetWord(0x7002F, flag, " SetVideoEarlyShow : ioctl failed \n: %s\n"); }
std::uint32_t GetVideoEarlyShow(void) { return GetWord(0x70030, 0, " GetVideoEarlyShow : ioctl failed \n: %s\n"); }
std::uint32_t GetMinGoodVideoCleanTransitionPercent(void) {
  return GetWord(0x70031, 0, " GetMinGoodVideoCleanTransitionPercent: ioctl failed \n: %s\n");
}
ErrCode SetMinGoodVideoCleanTransitionPercent(std::uint32_t percent) {
  return SetWithResult<1>(0x70032, {{percent}, 0}, " SetMinGoodVideoCleanTransitionPercent: ioctl failed \n: %s\n");
}

std::int32_t GetQVVideoContextDisplayUnit(QVVideoContext context) {
  vd::ContextUnitBlock b{0, context};
  if (!SendVideoRequest(0x70033, &b, "GetQVVideoContextDisplayUnit: ioctl failed\n: %s\n")) return -1;
  return static_cast<std::int32_t>(b.unit);
}

std::uint32_t GetAsyncQVVideoContextCreationError(QVVideoContext context) {
  vd::ContextWordBlock b{context, 0};
  if (!SendVideoRequest(vd::kGetAsyncQVVideoContextCreationError, &b,
                        "\nGetAsyncQVVideoContextCreationError: ioctl failed \n: %s\n"))
    return 0;
  return b.value;
}

void SetVideoSuperDoubleField(std::uint32_t flag) {
  SetWord(0x70035, flag, "SetVideoSuperDoubleField: ioctl failed: %s\n");
}
std::uint32_t GetVideoSuperDoubleField(void) { return GetWord(0x70036, 0, nullptr); }

}  // extern "C"
