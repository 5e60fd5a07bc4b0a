#include "partial_transport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "halyard/board/transport_pvr.h"

namespace tp = halyard::board::transport;

namespace {

constexpr const char* kFile = "partialTransport_library";

void CheckTsd(TSD_HANDLE tsd, const char* name) {
  if (tsd != 0) return;
  char message[96];
  std::snprintf(message, sizeof message, "%s: tsd is NULL", name);
  AssertPrint(kFile, __LINE__, message);
}

void CheckSection(const void* section, const char* message) {
  if (section == nullptr) AssertPrint(kFile, __LINE__, message);
}

// Issues the request; a failure prints "NAME: ioctl failed\n: %s\n".
bool Issue(std::uint32_t request, void* block, const char* name) {
  if (do_transport_ioctl(request, block) == 0) return true;
  std::printf("%s: ioctl failed\n: %s\n", name, std::strerror(errno));
  return false;
}

// A section longer than its field is refused before any request.
bool TooLong(std::uint32_t length, const char* warning) {
  if (length <= tp::kSectionField) return false;
  LogPrint("Warning: %s\n", warning);
  return true;
}

ErrCode TableRequest(std::uint32_t request, TSD_HANDLE tsd, std::uint32_t key, const std::uint8_t* section,
                     std::uint32_t length, std::uint32_t interval, const char* name, const char* nullMessage,
                     const char* longWarning) {
  CheckTsd(tsd, name);
  CheckSection(section, nullMessage);
  if (TooLong(length, longWarning)) return badFormatError;
  tp::TableBlock b;  // only the first `length` bytes of the field are written
  b.tsd = tsd;
  b.key = static_cast<std::uint16_t>(key);
  std::memcpy(b.section, section, length);
  b.length = length;
  b.interval = interval;
  b.result = 0;
  return Issue(request, &b, name) ? static_cast<ErrCode>(b.result) : generalError;
}

void TsdRequest(std::uint32_t request, TSD_HANDLE tsd, const char* name) {
  CheckTsd(tsd, name);
  tp::TsdBlock b{tsd};
  Issue(request, &b, name);
}

void FlagRequest(std::uint32_t request, TSD_HANDLE tsd, std::uint8_t flag, const char* name) {
  CheckTsd(tsd, name);
  tp::TsdFlagBlock b{tsd, flag};
  Issue(request, &b, name);
}

void KeyRequest(std::uint32_t request, TSD_HANDLE tsd, std::uint32_t key, const char* name) {
  CheckTsd(tsd, name);
  tp::TsdKeyBlock b{tsd, static_cast<std::uint16_t>(key)};
  Issue(request, &b, name);
}

}  // namespace

extern "C" {

ErrCode RecordStreamLive_Init(TSD_HANDLE tsd, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  CheckTsd(tsd, "RecordStreamLive_Init");
  tp::RecordLiveInitBlock k{tsd, a, b, c, d, 0};
  return Issue(tp::kRecordStreamLiveInit, &k, "RecordStreamLive_Init") ? static_cast<ErrCode>(k.result)
                                                                        : generalError;
}

void RecordStreamLive_Deactivate(TSD_HANDLE tsd) {
  TsdRequest(tp::kRecordStreamLiveDeactivate, tsd, "RecordStreamLive_Deactivate");
}

void RecordStreamLive_Start(TSD_HANDLE tsd, std::uint8_t flag) {
  FlagRequest(tp::kRecordStreamLiveStart, tsd, flag, "RecordStreamLive_Start");
}

void RecordStreamLive_Stop(TSD_HANDLE tsd, std::uint8_t flag) {
  FlagRequest(tp::kRecordStreamLiveStop, tsd, flag, "RecordStreamLive_Stop");
}

ErrCode PartialTransport_IncludePID(TSD_HANDLE tsd, std::uint32_t pid) {
  CheckTsd(tsd, "PartialTransport_IncludePID");
  tp::TsdPidResultBlock b{tsd, static_cast<std::uint16_t>(pid), 0};
  return Issue(tp::kPartialIncludePID, &b, "PartialTransport_IncludePID") ? static_cast<ErrCode>(b.result)
                                                                          : generalError;
}

void PartialTransport_ExcludePID(TSD_HANDLE tsd, std::uint32_t pid) {
  CheckTsd(tsd, "PartialTransport_ExcludePID");
  tp::TsdPidBlock b{tsd, static_cast<std::uint16_t>(pid)};
  Issue(tp::kPartialExcludePID, &b, "PartialTransport_ExcludePID");
}

ErrCode PartialTransport_StartReplacePAT(TSD_HANDLE tsd, const std::uint8_t* newPatSection,
                                         std::uint32_t newPatSectionLength, std::uint32_t interval) {
  return TableRequest(tp::kPartialStartReplacePAT, tsd, 0, newPatSection, newPatSectionLength, interval,
                      "PartialTransport_StartReplacePAT", "PartialTransport_StartReplacePAT: newPatSection is NULL",
                      "PartialTransport_StartReplacePAT: newPatSectionLength too large");
}

ErrCode PartialTransport_StartReplacePMT(TSD_HANDLE tsd, std::uint32_t key, const std::uint8_t* newPmtSection,
                                         std::uint32_t newPmtSectionLength, std::uint32_t interval) {
  return TableRequest(tp::kPartialStartReplacePMT, tsd, key, newPmtSection, newPmtSectionLength, interval,
                      "PartialTransport_StartReplacePMT", "PartialTransport_StartReplacePMT: newPmtSection is NULL",
                      "PartialTransport_StartReplacePMT: newPmtSectionLength too large");
}

ErrCode PartialTransport_StartReplaceEIT_SIT(TSD_HANDLE tsd, const std::uint8_t* newSitSection,
                                             std::uint32_t newSitSectionLength, std::uint32_t interval) {
  return TableRequest(tp::kPartialStartReplaceEIT_SIT, tsd, 0, newSitSection, newSitSectionLength, interval,
                      "PartialTransport_StartReplaceEIT_SIT",
                      "PartialTransport_StartReplaceEIT_SIT: newSitSection is NULL",
                      "PartialTransport_StartReplaceEIT_SIT: newSitSectionLength too large");
}

void PartialTransport_StopReplacePAT(TSD_HANDLE tsd) {
  TsdRequest(tp::kPartialStopReplacePAT, tsd, "PartialTransport_StopReplacePAT");
}

void PartialTransport_StopReplacePMT(TSD_HANDLE tsd, std::uint32_t key) {
  KeyRequest(tp::kPartialStopReplacePMT, tsd, key, "PartialTransport_StopReplacePMT");
}

void PartialTransport_StopReplaceEIT_SIT(TSD_HANDLE tsd) {
  TsdRequest(tp::kPartialStopReplaceEIT_SIT, tsd, "PartialTransport_StopReplaceEIT_SIT");
}

ErrCode PartialTransport_InsertDIT(TSD_HANDLE tsd, std::uint8_t flag) {
  CheckTsd(tsd, "PartialTransport_InsertDIT");
  tp::InsertDitBlock b{tsd, flag, 0};
  return Issue(tp::kPartialInsertDIT, &b, "PartialTransport_InsertDIT") ? static_cast<ErrCode>(b.result)
                                                                        : generalError;
}

ErrCode PartialTransport_InsertSIT(TSD_HANDLE tsd, const std::uint8_t* sitSection, std::uint32_t sitSectionLength) {
  CheckTsd(tsd, "PartialTransport_InsertSIT");
  CheckSection(sitSection, "PartialTransport_InsertSIT: sitSection is NULL");
  if (TooLong(sitSectionLength, "PartialTransport_InsertSIT: sitSectionLength too large")) return badFormatError;
  tp::InsertSitBlock b;
  b.tsd = tsd;
  std::memcpy(b.section, sitSection, sitSectionLength);
  b.length = sitSectionLength;
  b.result = 0;
  return Issue(tp::kPartialInsertSIT, &b, "PartialTransport_InsertSIT") ? static_cast<ErrCode>(b.result)
                                                                        : generalError;
}

ErrCode PartialTransport_StartInsertPMT(TSD_HANDLE tsd, std::uint32_t key, const std::uint8_t* newPmtSection,
                                        std::uint32_t newPmtSectionLength, std::uint32_t interval) {
  return TableRequest(tp::kPartialStartInsertPMT, tsd, key, newPmtSection, newPmtSectionLength, interval,
                      "PartialTransport_StartInsertPMT", "PartialTransport_StartInsertPMT: newPmtSection is NULL",
                      "PartialTransport_StartInsertPMT: newPmtSectionLength too large");
}

void PartialTransport_StopInsertPMT(TSD_HANDLE tsd, std::uint32_t key) {
  KeyRequest(tp::kPartialStopInsertPMT, tsd, key, "PartialTransport_StopInsertPMT");
}

}  // extern "C"
