// Flattening: a context packed by the driver into a buffer the caller owns,
// and a context made again from such a buffer.
#include <cstdlib>

#include "halyard/board/video_ops.h"
#include "video_context_ops.h"
#include "video_request.h"
#include "video_user_tasks.h"

namespace vd = halyard::board::video;

extern "C" {

ErrCode FlattenQVVideoContext(QVVideoContext context, std::uint32_t* type, void** buffer, std::uint32_t* size) {
  if (buffer == nullptr) AssertPrint(kVideoLibraryFile, 3078, "3'rd Parameter(ret pointer) cannot be NULL");
  if (context == 0) AssertPrint(kVideoLibraryFile, 3079, "Context cannot be NULL");
  vd::FlattenBlock b{context, 0, 0, 0, 0};
  if (do_video_ioctl(vd::kFlattenQVVideoContext, &b) < 0) return generalError;
  if (b.result >= generalError) return static_cast<ErrCode>(b.result);
  void* data = std::malloc(b.size != 0 ? b.size : 1);
  if (data == nullptr) return outOfCPUMemoryError;
  b.buffer = reinterpret_cast<vd::Addr>(data);
  b.result = 0;
  if (do_video_ioctl(vd::kFlattenQVVideoContext, &b) < 0) {
    std::free(data);
    return generalError;
  }
  *buffer = data;
  if (type != nullptr) {
    *type = b.type;
    if (size != nullptr) *size = b.size;
  }
  return static_cast<ErrCode>(b.result);
}

ErrCode RestoreFlattenedQVVideoContext(void* flattened, std::uint32_t a1, VideoUserProc userProc,
                                       std::uint32_t a3, std::uintptr_t userParam, std::uint32_t a5,
                                       std::uint32_t a6, QVVideoContext* context) {
  if (flattened == nullptr) AssertPrint(kVideoLibraryFile, 522, "Context pointer passed cannot be NULL");
  VideoAsyncTask async;
  if (userProc != nullptr) {
    ErrCode rc = async.Make(userProc, userParam, "RestoreFlattenedQVVideoContext", generalError);
    if (rc != noError) return rc;
  }
  vd::RestoreBlock b{};
  b.flattened = reinterpret_cast<vd::Addr>(flattened);
  b.a1 = a1;
  b.userProc = reinterpret_cast<vd::Addr>(userProc);
  b.a3 = a3;
  b.userParam = userParam;
  b.fifoIn = async.ids[0];
  b.fifoOut = async.ids[1];
  b.a5 = a5;
  b.a6 = a6;
  if (!SendVideoRequest(vd::kRestoreFlattenedQVVideoContext, &b,
                        "RestoreFlattenedQVVideoContext : ioctl failed : %s\n")) {
    async.Undo();
    return generalError;
  }
  if (b.result < generalError) {
    if (context != nullptr) *context = b.context;
    return static_cast<ErrCode>(b.result);
  }
  async.Undo();
  return static_cast<ErrCode>(b.result);
}

std::uint32_t GetFlattenedQVVideoContextType(void* flattened) {
  if (flattened == nullptr) AssertPrint(kVideoLibraryFile, 3122, "Context pointer passed cannot be NULL");
  vd::FlattenedTypeBlock b{0, reinterpret_cast<vd::Addr>(flattened)};
  if (!SendVideoRequest(vd::kGetFlattenedQVVideoContextType, &b,
                        "GetFlattenedQVVideoContextType: ioctl failed\n: %s\n"))
    return 0;
  return b.type;
}

void DeleteFlattenedQVVideoContext(void* flattened) {
  if (flattened == nullptr) return;
  vd::AddrBlock b{reinterpret_cast<vd::Addr>(flattened)};
  SendVideoRequest(vd::kDeleteFlattenedQVVideoContext, &b, "DeleteFlattenedQVVideoContext: ioctl failed\n: %s\n");
}

}  // extern "C"
