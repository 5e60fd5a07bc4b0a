// Creation, deletion and queries of video contexts on the video driver.
#include "video_context.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "halyard/board/video.h"
#include "video_gateway.h"
#include "video_user_tasks.h"

namespace vd = halyard::board::video;

extern "C" {
char bufferModelString[128];
std::uint8_t KLMAddrOn = 0;
}

namespace {

constexpr const char* kFile = "Linux/ulib/video_library";

void CheckAsyncMode(VideoUserProc proc, std::uint32_t mask, const char* name, int line) {
  if ((mask & kAsyncCreationMask) == 0 || proc != nullptr) return;
  char message[128];
  std::snprintf(message, sizeof message, "%s: userProc cannot be NULL in async creation mode", name);
  AssertPrint(kFile, line, message);
}

// The opening every creation shares: the async-mode check, no handle until
// one is made, and the user task when there is a user procedure.
ErrCode BeginCreation(VideoAsyncTask& async, const char* name, int line, VideoUserProc proc, std::uint32_t mask,
                      std::uintptr_t userParam, ErrCode spawnFailure, QVVideoContext* context) {
  CheckAsyncMode(proc, mask, name, line);
  *context = 0;
  return proc != nullptr ? async.Make(proc, userParam, name, spawnFailure) : noError;
}

// The common end of a creation: the handle on success (a warning included),
// else the task undone and the driver's error or 3700.
template <typename Block>
ErrCode SendCreation(std::uint32_t request, Block& b, VideoAsyncTask& async, const char* message,
                     QVVideoContext* context) {
  b.result = 0;
  if (do_video_ioctl(request, &b) < 0) {
    std::printf(message, std::strerror(errno));
    async.Undo();
    return generalError;
  }
  if (b.result < generalError) {
    *context = b.context;
    return static_cast<ErrCode>(b.result);
  }
  async.Undo();
  return static_cast<ErrCode>(b.result);
}

// {context, value} queries: the value, or `failure` after the message.
std::uint32_t ContextWord(std::uint32_t request, QVVideoContext context, const char* message,
                          std::uint32_t failure) {
  vd::ContextWordBlock b{context, 0};
  if (do_video_ioctl(request, &b) < 0) {
    std::printf(message, std::strerror(errno));
    return failure;
  }
  return b.value;
}

std::uint32_t UnitWord(std::uint32_t request, std::uint32_t unit, const char* message, std::uint32_t failure) {
  vd::UnitValueBlock b{unit, 0};
  if (do_video_ioctl(request, &b) < 0) {
    std::printf(message, std::strerror(errno));
    return failure;
  }
  return b.value;
}

#define REQUIRE_CONTEXT(context) QV_VIDEO_ASSERT((context) != 0, "context != ((void *)0)")

}  // namespace

extern "C" {

ErrCode CreateDigitalQVVideoContext(std::uint32_t unit, std::uint32_t transportUnit, std::uint16_t videoPid,
                                    std::uint16_t pcrPid, std::uint32_t d1, std::uint32_t d2, std::uint32_t d3,
                                    VideoUserProc userProc, std::uint32_t mask, std::uintptr_t userParam,
                                    std::uint32_t timeout, std::uint32_t w, QVVideoContext* context) {
  VideoAsyncTask async;
  ErrCode rc =
      BeginCreation(async, "CreateDigitalQVVideoContext", 730, userProc, mask, userParam, generalError, context);
  if (rc != noError) return rc;
  vd::CreateDigitalBlock b{};
  b.unit = unit;
  b.transportUnit = transportUnit;
  b.videoPid = videoPid;
  b.pcrPid = pcrPid;
  b.d1 = d1;
  b.d2 = d2;
  b.d3 = d3;
  b.userProc = reinterpret_cast<vd::Addr>(userProc);
  b.mask = mask;
  b.timeout = timeout;
  b.w = w;
  b.fifoIn = async.ids[0];
  b.fifoOut = async.ids[1];
  return SendCreation(vd::kCreateDigitalQVVideoContext, b, async,
                      "CreateDigitalQVVideoContext : ioctl failed : %s\n", context);
}

ErrCode CreateAnalogQVVideoContext(std::uint32_t unit, AnalogVideoUnit analogUnit, std::uint32_t a,
                                   VideoUserProc userProc, std::uint32_t mask, std::uintptr_t userParam,
                                   std::uint32_t b, QVVideoContext* context) {
  VideoAsyncTask async;
  ErrCode rc =
      BeginCreation(async, "CreateAnalogQVVideoContext", 934, userProc, mask, userParam, generalError, context);
  if (rc != noError) return rc;
  vd::CreateAnalogBlock k{};
  k.unit = unit;
  k.analogUnit = analogUnit;
  k.a = a;
  k.userProc = reinterpret_cast<vd::Addr>(userProc);
  k.mask = mask;
  k.userParam = userProc != nullptr ? userParam : 0;
  k.fifoIn = async.ids[0];
  k.fifoOut = async.ids[1];
  k.b = b;
  return SendCreation(vd::kCreateAnalogQVVideoContext, k, async, "CreateAnalogQVVideoContext : ioctl failed : %s\n",
                      context);
}

ErrCode CreateDerivedQVVideoContext(std::uint32_t a, QVVideoContext parent, VideoUserProc userProc,
                                    std::uint32_t mask, std::uintptr_t userParam, std::uint32_t b,
                                    QVVideoContext* context) {
  VideoAsyncTask async;
  ErrCode rc =
      BeginCreation(async, "CreateDerivedQVVideoContext", 830, userProc, mask, userParam, generalError, context);
  if (rc != noError) return rc;
  if (parent == 0) AssertPrint(kFile, 833, "Context pointer passed cannot be NULL");
  vd::CreateDerivedBlock k{};
  k.a = a;
  k.parent = parent;
  k.userProc = reinterpret_cast<vd::Addr>(userProc);
  k.mask = mask;
  k.userParam = userProc != nullptr ? userParam : 0;
  k.b = b;
  k.fifoIn = async.ids[0];
  k.fifoOut = async.ids[1];
  return SendCreation(vd::kCreateDerivedQVVideoContext, k, async,
                      "CreateDerivedQVVideoContext : ioctl failed : %s\n", context);
}

ErrCode CreateQVPlaceHolderContext(std::uint32_t p1, std::uint32_t p2, std::uint32_t p3, std::uint32_t p4,
                                   std::uint32_t p5, std::uint32_t p6, VideoUserProc userProc, std::uint32_t mask,
                                   std::uintptr_t userParam, std::uint32_t q, QVVideoContext* context) {
  VideoAsyncTask async;
  ErrCode rc =
      BeginCreation(async, "CreateQVPlaceHolderContext", 1041, userProc, mask, userParam, generalError, context);
  if (rc != noError) return rc;
  vd::CreatePlaceHolderBlock k{};
  k.p[0] = p1;
  k.p[1] = p2;
  k.p[2] = p3;
  k.p[3] = p4;
  k.p[4] = p5;
  k.p[5] = p6;
  k.userProc = reinterpret_cast<vd::Addr>(userProc);
  k.mask = mask;
  k.userParam = userProc != nullptr ? userParam : 0;
  k.fifoIn = async.ids[0];
  k.fifoOut = async.ids[1];
  k.q = q;
  return SendCreation(vd::kCreateQVPlaceHolderContext, k, async, "CreateQVPlaceHolderContext : ioctl failed : %s\n",
                      context);
}

ErrCode CreateDirectPESQVVideoContext(std::uint32_t unit, VideoAcquisitionProc acqProc, VideoPESProc pesProc,
                                      std::uint32_t c, std::uint32_t d, std::uint32_t e, VideoUserProc userProc,
                                      std::uint32_t mask, std::uintptr_t userParam, std::uint32_t f,
                                      QVVideoContext* context) {
  static const char kName[] = "CreateDirectPESQVVideoContext";
  VideoAsyncTask async;
  ErrCode rc = BeginCreation(async, kName, 175, userProc, mask, userParam, outOfOSResourcesError, context);
  if (rc != noError) return rc;
  // The PES task, when there is a PES procedure.
  OS_TASK_ID pesTask = 0;
  int pesIds[2] = {0, 0};
  PesTaskRecord* pes = nullptr;
  auto undoPes = [&] {
    if (pes != nullptr) FifoCleanUp(pesTask, pesIds, pes);
    pes = nullptr;
  };
  if (pesProc != nullptr) {
    pes = static_cast<PesTaskRecord*>(std::calloc(1, sizeof(PesTaskRecord)));
    if (pes == nullptr) {
      std::printf("%s: Memory allocation failed\n: %s\n", kName, std::strerror(errno));
      async.Undo();
      return outOfCPUMemoryError;
    }
    if ((rc = FifoInit(pesIds, pes)) != noError) {
      pes = nullptr;
      async.Undo();
      return rc;
    }
    pes->fifoIn = pesIds[0];
    pes->fifoOut = pesIds[1];
    pes->pesProc = pesProc;
    pes->userParam = userParam;
    pesTask = SpawnVideoUserTask(PesUserTask, "tPesUserTask", pes, &pes->started);
    if (pesTask == 0) {
      std::printf("CreateDirectPESQVVideoContext: Couldn't spawn PesUserTask\n: %s\n", std::strerror(errno));
      undoPes();
      async.Undo();
      return outOfOSResourcesError;
    }
  }
  if (acqProc == nullptr) {
    undoPes();
    async.Undo();
    return generalError;
  }
  AcqTaskRecord* acq = static_cast<AcqTaskRecord*>(std::calloc(1, sizeof(AcqTaskRecord)));
  if (acq == nullptr) {
    std::printf("%s: Memory allocation failed\n: %s\n", kName, std::strerror(errno));
    undoPes();
    async.Undo();
    return outOfCPUMemoryError;
  }
  int acqIds[2] = {0, 0};
  if ((rc = FifoInit(acqIds, acq)) != noError) {
    undoPes();
    async.Undo();
    return rc;
  }
  acq->pesIn = pesIds[0];
  acq->pesOut = pesIds[1];
  acq->fifoIn = acqIds[0];
  acq->fifoOut = acqIds[1];
  acq->asyncIn = async.ids[0];
  acq->asyncOut = async.ids[1];
  acq->acqProc = acqProc;
  acq->userParam = userParam;
  OS_TASK_ID acqTask = SpawnVideoUserTask(AcqUserTask, "tAcqUser Task", acq, &acq->started);
  if (acqTask == 0) {
    std::printf("CreateDirectPESQVVideoContext: Couldn't spawn AcqUserTask\n: %s\n", std::strerror(errno));
    FifoCleanUp(0, acqIds, acq);
    undoPes();
    async.Undo();
    return outOfOSResourcesError;
  }
  vd::CreateDirectPESBlock b{};
  b.unit = unit;
  b.acqProc = reinterpret_cast<vd::Addr>(acqProc);
  b.pesProc = reinterpret_cast<vd::Addr>(pesProc);
  b.userProc = reinterpret_cast<vd::Addr>(userProc);
  b.d = d;
  b.e = e;
  b.mask = mask;
  b.userParam = userParam;
  b.c = c;
  b.f = f;
  b.pesIn = pesIds[0];
  b.pesOut = pesIds[1];
  b.acqIn = acqIds[0];
  b.acqOut = acqIds[1];
  b.asyncIn = async.ids[0];
  b.asyncOut = async.ids[1];
  b.pesTask = pesTask;
  b.asyncTask = async.task;
  b.result = 0;
  const int sent = do_video_ioctl(vd::kCreateDirectPESQVVideoContext, &b);
  if (sent >= 0 && b.result < generalError) {
    *context = b.context;
    return static_cast<ErrCode>(b.result);
  }
  if (sent < 0) std::printf("CreateDirectPESQVVideoContext: ioctl failed\n: %s\n", std::strerror(errno));
  FifoCleanUp(acqTask, acqIds, acq);
  undoPes();
  async.Undo();
  return sent < 0 || b.result < generalError ? generalError : static_cast<ErrCode>(b.result);
}

void DeleteQVVideoContext(QVVideoContext* context) {
  if (*context == 0) return;
  vd::ContextBlock b{*context};
  if (do_video_ioctl(vd::kDeleteQVVideoContext, &b) < 0) {
    std::printf("DeleteQVVideoContext : ioctl failed: %s\n", std::strerror(errno));
    return;
  }
  *context = 0;
  KLMAddrOn = 0;
}

std::uint8_t DisplayAspectRatioMatchesContext(QVVideoDisplay* display, QVVideoContext context) {
  REQUIRE_CONTEXT(context);
  vd::AspectMatchBlock b{context, reinterpret_cast<vd::Addr>(display), 1};
  if (do_video_ioctl(vd::kDisplayAspectRatioMatchesContext, &b) < 0) {
    std::printf("DisplayAspectRatioMatchesContext : ioctl failed : %s\n", std::strerror(errno));
    return 0;
  }
  return static_cast<std::uint8_t>(b.flag);
}

std::uintptr_t GetVideoContextInformation(QVVideoContext context, VideoContextInformation selector) {
  REQUIRE_CONTEXT(context);
  vd::ContextInfoBlock b{context, selector, 0};
  if (selector == contextInfoBufferModelString) {
    std::memset(bufferModelString, ' ', sizeof bufferModelString - 1);
    bufferModelString[sizeof bufferModelString - 1] = '\0';
    b.value = reinterpret_cast<vd::Addr>(bufferModelString);
  }
  if (do_video_ioctl(vd::kGetVideoContextInformation, &b) < 0) {
    std::printf("GetVideoContextInformation : ioctl failed : %s\n", std::strerror(errno));
    return generalError;
  }
  if (selector == contextInfoBufferModelString) return reinterpret_cast<std::uintptr_t>(bufferModelString);
  return b.value;
}

ErrCode ChangeVideoContextPIDs(QVVideoContext context, std::uint16_t videoPid, std::uint16_t pcrPid,
                               SwitchPIDMode mode) {
  vd::ChangePidsBlock b{context, videoPid, pcrPid, mode, 0};
  if (do_video_ioctl(vd::kChangeVideoContextPIDs, &b) < 0) {
    std::printf("ChangeVideoContextPIDs : ioctl failed: %s\n", std::strerror(errno));
    return generalError;
  }
  return static_cast<ErrCode>(b.result);
}

ErrCode SetVBVBufferModel(QVVideoContext context, VideoBufferModel model) {
  vd::BufferModelBlock b{context, model, 0};
  if (do_video_ioctl(vd::kSetVBVBufferModel, &b) < 0) {
    std::printf("SetVBVBufferModel: ioctl failed: %s\n", std::strerror(errno));
    return generalError;
  }
  return static_cast<ErrCode>(b.result);
}

std::uint8_t VideoContextIsDirectPES(QVVideoContext context) {
  REQUIRE_CONTEXT(context);
  return static_cast<std::uint8_t>(
      ContextWord(vd::kVideoContextIsDirectPES, context, "VideoContextIsDirectPES : ioctal failed: %s\n", 0));
}

std::uint8_t VideoContextIsAnalog(QVVideoContext context) {
  REQUIRE_CONTEXT(context);
  return static_cast<std::uint8_t>(ContextWord(vd::kVideoContextIsAnalog, context, "VideoContextIsAnalog: %s\n", 0));
}

ErrCode GetQVAnalogVideoInfo(QVVideoContext context, std::uint32_t info[4], DetailedVideoTiming** timing) {
  auto* buffer = static_cast<DetailedVideoTiming*>(std::calloc(1, sizeof(DetailedVideoTiming)));
  if (buffer == nullptr) return outOfCPUMemoryError;
  vd::AnalogInfoBlock b{context, {0, 0, 0, 0}, reinterpret_cast<vd::Addr>(buffer), 0};
  if (do_video_ioctl(vd::kGetQVAnalogVideoInfo, &b) < 0) {
    std::printf("GetQVAnalogVideoInfo : ioctl failed: %s\n", std::strerror(errno));
    std::free(buffer);
    return generalError;
  }
  for (int i = 0; i < 4; ++i) info[i] = b.info[i];
  *timing = buffer;
  return static_cast<ErrCode>(b.result);
}

QVVideoContext GetFirstQVVideoContext(std::uint32_t unit) {
  return UnitWord(vd::kGetFirstQVVideoContext, unit, "GetFirstQVVideoContext : ioctl failed: %s\n", 0);
}

QVVideoContext GetNextQVVideoContext(std::uint32_t unit, QVVideoContext context) {
  REQUIRE_CONTEXT(context);
  vd::NextContextBlock b{unit, context, 0};
  if (do_video_ioctl(vd::kGetNextQVVideoContext, &b) < 0) {
    std::printf("GetNextQVVideoContext : ioctl failed: %s\n", std::strerror(errno));
    return 0;
  }
  return b.next;
}

void xBreakForEachQVVideoContext(std::uint32_t unit) {
  vd::UnitBlock b{unit};
  if (do_video_ioctl(vd::kxBreakForEachQVVideoContext, &b) < 0)
    std::printf("xBreakForEachQVVideoContext : ioctl failed: %s\n", std::strerror(errno));
}

std::uint32_t GetVideoContextState(QVVideoContext context) {
  REQUIRE_CONTEXT(context);
  return ContextWord(vd::kGetVideoContextState, context, "GetVideoContextState: ioctl failed: %s\n", generalError);
}

std::uint32_t GetVideoContextRunningState(QVVideoContext context) {
  REQUIRE_CONTEXT(context);
  return ContextWord(vd::kGetVideoContextRunningState, context, "GetVideoContextRunningState: ioctl failed: %s\n",
                     generalError);
}

std::uint32_t GetVideoContextPESDeviceState(QVVideoContext context) {
  REQUIRE_CONTEXT(context);
  return ContextWord(vd::kGetVideoContextPESDeviceState, context,
                     "GetVideoContextPESDeviceState : ioctl failed: %s\n", generalError);
}

std::uint32_t CountActiveQVVideoContexts(std::uint32_t unit) {
  return UnitWord(vd::kCountActiveQVVideoContexts, unit, "CountActiveQVVideoContexts : ioctl failed: %s\n",
                  generalError);
}

std::uint8_t settings_is_valid(const QVVideoSettings* settings) {
  const auto value = reinterpret_cast<std::uintptr_t>(settings);
  if (settings == nullptr || value == 100 || value == 101) return 1;
  return settings->magic1 == kSettingsMagic1 && settings->magic2 == kSettingsMagic2;
}

ErrCode SetQVVideoFromSettings(QVVideoSettings* settings) {
  if (settings == nullptr) AssertPrint(kFile, 1220, "Settings cannot be NULL");
  if (!settings_is_valid(settings)) AssertPrint(kFile, 1223, "InvalidSettings");
  vd::SettingsBlock b{reinterpret_cast<vd::Addr>(settings), 0};
  if (do_video_ioctl(vd::kSetQVVideoFromSettings, &b) < 0) {
    std::printf("SetQVVideoFromSettings : ioctl failed : %s\n", std::strerror(errno));
    return generalError;
  }
  return static_cast<ErrCode>(b.result);
}

}  // extern "C"
