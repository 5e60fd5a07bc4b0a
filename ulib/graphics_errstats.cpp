#include "graphics_errstats.h"

#include "graphics_library.h"
#include "qv_errors.h"

namespace {

constexpr const char* kFile = "Linux/ulib/graphics_library";

// A failed request here means a broken driver: the process ends.
int Issue(uint32_t request, void* block, int line, const char* message) {
  int r = do_graphics_ioctl(request, block);
  if (r < 0) AssertPrint(kFile, line, message);
  return r;
}

using halyard::board::A;

}  // namespace

extern "C" {

int GetGroupVideoInformation(uint32_t displayUnit, GroupVideoInformation* record) {
  GroupVideoInfoBlock b{displayUnit, A(record)};
  return Issue(QVGFX_GROUP_VIDEO_INFO, &b, 1004, "GetGroupVideoInformation: ioctl failed\n");
}

int GetGroupVideoContextInformation(uint32_t* count, GroupVideoContextInformation* record) {
  GroupContextInfoBlock b{0, A(record)};
  Issue(QVGFX_GROUP_CONTEXT_INFO, &b, 1017, "GetGroupVideoContextInformation: ioctl failed\n");
  *count = b.count;
  return static_cast<int>(b.count);
}

int GetGroupAudioInformation(GroupAudioInformation* record) {
  GroupRecordBlock b{A(record)};
  return Issue(QVGFX_GROUP_AUDIO_INFO, &b, 1029, "GetGroupAudioInformation: ioctl failed\n");
}

int GetGroupTransportInformation(GroupTransportInformation* record) {
  GroupRecordBlock b{A(record)};
  return Issue(QVGFX_GROUP_TRANSPORT_INFO, &b, 1040, "GetGroupTransportInformation: ioctl failed\n");
}

uint32_t QVExceptGetUnitInterruptCount(uint32_t unit, uint8_t flag) {
  UnitInterruptCountBlock b{unit, flag, {0, 0, 0}, 0};
  Issue(QVGFX_UNIT_INTERRUPT_COUNT, &b, 1053, "QVExceptGetUnitInterruptCount: ioctl failed\n");
  return b.count;
}

int GetGroupIsrInformation(GroupIsrInformation* record) {
  auto* w = reinterpret_cast<uint32_t*>(record);
  // The total is read with unit 0; word k holds unit k - 1 after it.
  w[0] = QVExceptGetUnitInterruptCount(0, 0);
  for (uint32_t k = 1; k < sizeof(GroupIsrInformation) / 4; ++k) w[k] = QVExceptGetUnitInterruptCount(k - 1, 0);
  return 0;
}

int ResetAudioErrorStatistics(void) {
  return Issue(QVGFX_RESET_AUDIO_STATS, nullptr, 1075, "ResetAudioErrorStatistics: ioctl failed\n");
}

int ResetTransportErrorStatistics(void) {
  return Issue(QVGFX_RESET_TRANSPORT_STATS, nullptr, 1084, "ResetTransportErrorStatistics: ioctl failed\n");
}

int GetGroupGraphicsInformation(GroupGraphicsInformation* record) {
  GroupRecordBlock b{A(record)};
  return Issue(QVGFX_GROUP_GRAPHICS_INFO, &b, 1095, "GetGroupGraphicsInformation: ioctl failed\n");
}

int ResetGraphicsErrorStatistics(void) {
  return Issue(QVGFX_RESET_GRAPHICS_STATS, nullptr, 1104, "ResetGraphicsErrorStatistics: ioctl failed\n");
}

int ResetGlobalErrorStatistics(void) {
  return Issue(QVGFX_RESET_GLOBAL_STATS, nullptr, 1113, "ResetGlobalErrorStatistics: ioctl failed\n");
}

uint32_t GetVideoPIDErrorServicesInstance(uint32_t a, uint32_t b, uint32_t c) {
  VideoPIDInstanceBlock k{a, b, c, 0};
  Issue(QVGFX_VIDEO_PID_INSTANCE, &k, 1126, "GetVideoPIDErrorServicesInstance: ioctl failed\n");
  return k.instance;
}

uint32_t GetVideoContextErrorServicesInstance(uint32_t a) {
  VideoContextInstanceBlock k{a, 0};
  Issue(QVGFX_VIDEO_CONTEXT_INSTANCE, &k, 1138, "GetVideoContextErrorServicesInstance: ioctl failed\n");
  return k.instance;
}

int ResetIsrErrorStatistics(void) {
  return Issue(QVGFX_RESET_ISR_STATS, nullptr, 1147, "ResetIsrErrorStatistics: ioctl failed\n");
}

int ErrorService_SharedGetValue(QVErrServSharedBlock_t* block) {
  return Issue(QVGFX_ERRSERV_GET, block, 1158, "ErrorService_SharedGetValue: ioctl failed\n");
}

int ErrorService_SharedSetValue(QVErrServSharedBlock_t* block) {
  return Issue(QVGFX_ERRSERV_SET, block, 1169, "ErrorService_SharedSetValue: ioctl failed\n");
}

}  // extern "C"
