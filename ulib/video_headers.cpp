// The MPEG headers the driver has parsed from a context's stream, copied
// into new records that the caller frees.
#include <cstdlib>

#include "halyard/board/video_ops.h"
#include "video_context_ops.h"
#include "video_request.h"

namespace vd = halyard::board::video;

namespace {

// A new record of `Record` filled by `request`, or null: after the memory
// message, after the failure message, or when the driver answers with a
// result other than 0 (a warning included).
template <typename Record>
Record* GetHeader(QVVideoContext context, int line, std::uint32_t request, const char* memoryMessage,
                  const char* failureMessage) {
  if (context == 0) __assert_fail("context != ((void *)0)", kVideoLibraryFile, line, __func__);
  auto* record = static_cast<Record*>(std::calloc(1, sizeof(Record)));
  if (record == nullptr) {
    std::printf(memoryMessage, std::strerror(errno));
    return nullptr;
  }
  vd::HeaderBlock b{context, reinterpret_cast<vd::Addr>(record), 0};
  if (SendVideoRequest(request, &b, failureMessage) && b.result == 0) return record;
  std::free(record);
  return nullptr;
}

}  // namespace

extern "C" {

SequenceHeader* GetMPEGSequenceHeader(QVVideoContext context) {
  return GetHeader<SequenceHeader>(context, 1489, vd::kGetMPEGSequenceHeader,
                                   "GetMPEGSequenceHeader: Memory allocation failed\n: %s\n",
                                   "GetMPEGSequenceHeader : ioctl failed: %s\n");
}

SequenceDisplayExtension* GetMPEGSequenceDisplayExtension(QVVideoContext context) {
  return GetHeader<SequenceDisplayExtension>(context, 1531, vd::kGetMPEGSequenceDisplayExtension,
                                             "GetMPEGSequenceDisplayExtension : Memory allocation failed : %s\n",
                                             "GetMPEGSequenceDisplayExtension : ioctl failed: %s\n");
}

GopHeader* GetMPEGGopHeader(QVVideoContext context) {
  return GetHeader<GopHeader>(context, 1573, vd::kGetMPEGGopHeader,
                              "GetMPEGGopHeader : Memory allocation failed: %s\n",
                              "GetMPEGGopHeader : ioctl failed: %s\n");
}

PictureHeader* GetMPEGPictureHeader(QVVideoContext context) {
  return GetHeader<PictureHeader>(context, 1617, vd::kGetMPEGPictureHeader,
                                  "GetMPEGPictureHeader: Memory allocation failed\n: %s\n",
                                  "GetMPEGPictureHeader : ioctl failed: %s\n");
}

PictureDisplayExtension* GetMPEGPictureDisplayExtension(QVVideoContext context) {
  return GetHeader<PictureDisplayExtension>(context, 1659, vd::kGetMPEGPictureDisplayExtension,
                                            "GetMPEGPictureDisplayExtension : Memory allocation failed\n: %s\n",
                                            "GetMPEGPictureDisplayExtension : ioctl failed: %s\n");
}

CopyrightExtension* GetMPEGCopyrightExtension(QVVideoContext context) {
  return GetHeader<CopyrightExtension>(context, 1701, vd::kGetMPEGCopyrightExtension,
                                       "GetMPEGCopyrightExtension : Memory allocation failed\n: %s\n",
                                       "GetMPEGCopyrightExtension : ioctl failed : %s\n");
}

void FreeMPEGSequenceHeader(SequenceHeader* record) { std::free(record); }
void FreeMPEGSequenceDisplayExtension(SequenceDisplayExtension* record) { std::free(record); }
void FreeMPEGGopHeader(GopHeader* record) { std::free(record); }
void FreeMPEGPictureHeader(PictureHeader* record) { std::free(record); }
void FreeMPEGPictureDisplayExtension(PictureDisplayExtension* record) { std::free(record); }
void FreeMPEGCopyrightExtension(CopyrightExtension* record) { std::free(record); }

ErrCode GetMPEGTimestamps(QVVideoContext context, std::uint32_t* flag1, std::uint32_t* stamp1,
                          std::uint32_t* flag2, std::uint32_t* stamp2) {
  QV_VIDEO_ASSERT(context != 0, "context != ((void *)0)");
  vd::TimestampsBlock b{context, 0, 0, 0, 0, 0};
  if (!SendVideoRequest(vd::kGetMPEGTimestamps, &b, "GetMPEGTimestamps: ioctl failed : %s\n")) return generalError;
  if (flag1 != nullptr) *flag1 = b.flag1;
  if (stamp1 != nullptr) *stamp1 = b.stamp1;
  if (flag2 != nullptr) *flag2 = b.flag2;
  if (stamp2 != nullptr) *stamp2 = b.stamp2;
  return static_cast<ErrCode>(b.result);
}

}  // extern "C"
