// Partial transport and live recording: a TSD's recording unit passes the
// chosen PIDs, replaces the PAT, PMT and SIT with the caller's sections and
// inserts a DIT, a SIT or an extra PMT. One request per operation.
#pragma once

#include <cstdint>

#include "qv_errors.h"
#include "transport_library.h"

extern "C" {

ErrCode RecordStreamLive_Init(TSD_HANDLE tsd, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d);
void RecordStreamLive_Deactivate(TSD_HANDLE tsd);
void RecordStreamLive_Start(TSD_HANDLE tsd, std::uint8_t flag);
void RecordStreamLive_Stop(TSD_HANDLE tsd, std::uint8_t flag);
ErrCode PartialTransport_IncludePID(TSD_HANDLE tsd, std::uint32_t pid);
void PartialTransport_ExcludePID(TSD_HANDLE tsd, std::uint32_t pid);
ErrCode PartialTransport_StartReplacePAT(TSD_HANDLE tsd, const std::uint8_t* newPatSection,
                                         std::uint32_t newPatSectionLength, std::uint32_t interval);
ErrCode PartialTransport_StartReplacePMT(TSD_HANDLE tsd, std::uint32_t key, const std::uint8_t* newPmtSection,
                                         std::uint32_t newPmtSectionLength, std::uint32_t interval);
ErrCode PartialTransport_StartReplaceEIT_SIT(TSD_HANDLE tsd, const std::uint8_t* newSitSection,
                                             std::uint32_t newSitSectionLength, std::uint32_t interval);
void PartialTransport_StopReplacePAT(TSD_HANDLE tsd);
void PartialTransport_StopReplacePMT(TSD_HANDLE tsd, std::uint32_t key);
void PartialTransport_StopReplaceEIT_SIT(TSD_HANDLE tsd);
ErrCode PartialTransport_InsertDIT(TSD_HANDLE tsd, std::uint8_t flag);
ErrCode PartialTransport_InsertSIT(TSD_HANDLE tsd, const std::uint8_t* sitSection, std::uint32_t sitSectionLength);
ErrCode PartialTransport_StartInsertPMT(TSD_HANDLE tsd, std::uint32_t key, const std::uint8_t* newPmtSection,
                                        std::uint32_t newPmtSectionLength, std::uint32_t interval);
void PartialTransport_StopInsertPMT(TSD_HANDLE tsd, std::uint32_t key);

}  // extern "C"
