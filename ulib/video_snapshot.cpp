// Snapshots of a context's picture into device memory, and the hook that
// hands data to a user kernel module through the video driver.
#include <cstdlib>

#include "graphics_library.h"
#include "halyard/board/video_ops.h"
#include "transport_library.h"
#include "video_context_ops.h"
#include "video_request.h"

namespace vd = halyard::board::video;

extern "C" {

ErrCode QVVideoSnapshot(QVVideoContext context, QVPixMap** pixmap) {
  if (pixmap == nullptr) return illegalOperationError;
  QVPixMap* target = *pixmap;
  QVPixMap* made = nullptr;
  if (target == nullptr) {
    made = static_cast<QVPixMap*>(std::calloc(1, sizeof(QVPixMap)));
    if (made == nullptr) {
      std::printf("QVVideoSnapshot: Memory Allocation failed\n: %s\n", std::strerror(errno));
      return outOfCPUMemoryError;
    }
    target = made;
  }
  vd::SnapshotBlock b{context, reinterpret_cast<vd::Addr>(target), 0};
  if (!SendVideoRequest(vd::kQVVideoSnapshot, &b, "QVVideoSnapshot : ioctl failed\n: %s\n")) {
    std::free(made);
    return generalError;
  }
  if (b.result >= generalError) {
    std::printf(" QVVideoSnaphot: returned error %s \n", ErrorString(static_cast<ErrCode>(b.result)));
    std::free(made);
    return static_cast<ErrCode>(b.result);
  }
  // The driver speaks device addresses; this process sees them through its mapping.
  target->baseAddr = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(target->baseAddr) + qv_mem_offset);
  if (target->clut != nullptr)
    target->clut = reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uintptr_t>(target->clut) + qv_mem_offset);
  *pixmap = target;
  return static_cast<ErrCode>(b.result);
}

ErrCode SetQVVideoKLMAddr(const char* module, const char* symbol) {
  std::uint32_t address = 0;
  if (GetKSymbolAddr(module, symbol, &address) != 0) return generalError;
  vd::WordBlock b{address};
  if (!SendVideoRequest(vd::kSetQVVideoKLMAddr, &b, "SetQVVideoKLMAddr : ioctl failed: %s\n")) return generalError;
  KLMAddrOn = 1;
  return noError;
}

ErrCode SendQVVideoKLMData(std::uint32_t a, void* data, std::uint32_t length, std::uint32_t* reply,
                           std::uint32_t b) {
  if (data == nullptr) {
    std::printf("SendQVVideoKLMData : No Data to send user KLM \n");
    return generalError;
  }
  if (!KLMAddrOn) {
    std::printf("SendQVVideoKLMData : Addr for user KLM not set\n");
    return generalError;
  }
  vd::KLMDataBlock k{a, reinterpret_cast<vd::Addr>(data), length, 0, b, 0};
  if (!SendVideoRequest(vd::kSendQVVideoKLMData, &k, "SendQVVideoKLMData : ioctl failed: %s\n") || k.ok == 0)
    return generalError;
  if (reply != nullptr) *reply = k.reply;
  return noError;
}

}  // extern "C"
