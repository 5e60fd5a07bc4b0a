// Synchronous getters of the PSIP tables: a monitor, one delivery waited
// for with a time limit, the table's parser, and everything of the call
// released before it returns.
#include "atsc_psip.h"
#include "atsc_psip_parse.h"
#include "si_trace.h"
#include "sync_getter.h"

namespace {

// One getter call. `start` starts the table's monitor with the sync record;
// `parse` takes the delivered data.
// The entry line shows `name` with the transport unit, `shown` (the
// caller's arguments before the out-parameter), the out-parameter and the
// time limit; the call's semaphore is named `semaphore`.
template <typename Record, typename Start, typename Parse>
ErrCode GetTable(const char* name, const char* semaphore, std::uint32_t tsd, std::initializer_list<std::uint32_t> shown,
                 Record** out, std::uint32_t timeout, Start start, Parse parse) {
  si::TraceGetterIn(name, tsd, shown, out, timeout);
  *out = nullptr;
  ErrCode r = si::RunGetter<AtscSyncRecord>(semaphore, out, timeout, start, parse);
  QVTRACE_OUT(TRACE_SI, TRACE_P3, name, "%s", ErrorString(r));
  return r;
}

const std::uint8_t* FirstSection(PSIDataArray* data) { return reinterpret_cast<const std::uint8_t*>(data->sectPtr[0]); }

// The single-section getters hand their parser the first section.
template <typename Record>
auto OnFirst(ErrCode (*parser)(const std::uint8_t*, Record**)) {
  return [parser](PSIDataArray* data, Record** out) {
    const std::uint8_t* first = FirstSection(data);
    return first != nullptr ? parser(first, out) : illegalOperationError;
  };
}

template <typename Record>
auto OnArray(ErrCode (*parser)(const std::uintptr_t*, Record**)) {
  return [parser](PSIDataArray* data, Record** out) { return parser(data->sectPtr, out); };
}

}  // namespace

extern "C" {

void AtscSyncEventProc(std::uint32_t event, usrPSIControl* monitor, std::uintptr_t userParam) {
  auto* sync = reinterpret_cast<AtscSyncRecord*>(userParam);
  switch (event) {
    case psiScrambledErr:
      std::printf("psiScrambledErr\n");
      sync->result = scrambledError;
      OS_GiveSemaphore(sync->semaphore);
      break;
    // The section mode of the single-section tables delivers one section
    // per event, the table mode one table.
    case psiSectionReceived:
    case psiDataReceived:
      si::SyncDelivery(sync, monitor, [](ErrCode r) { std::printf("  ReadPSIData returned %s\n", ErrorString(r)); });
      break;
    default:
      std::printf("%s\n", PSIEventString(event));
      break;
  }
}

ErrCode GetSttSection(std::uint32_t tsd, AtscSystemTimeTable** record, std::uint32_t timeout) {
  return GetTable(
      "GetSttSection", "GetStt", tsd, {}, record, timeout,
      [&](std::uintptr_t s, usrPSIControl** m) { return MonitorStt(tsd, 1, AtscSyncEventProc, s, m); },
      OnFirst(ParseSttSection));
}

ErrCode GetMgtSection(std::uint32_t tsd, AtscMasterGuideTable** record, std::uint32_t timeout) {
  return GetTable(
      "GetMgtSection", "GetMgt", tsd, {}, record, timeout,
      [&](std::uintptr_t s, usrPSIControl** m) { return MonitorMgt(tsd, 1, AtscSyncEventProc, s, m); },
      OnFirst(ParseMgtSection));
}

ErrCode GetTvct(std::uint32_t tsd, AtscVirtualChannelTable** table, std::uint32_t timeout) {
  return GetTable(
      "GetTvct", "GetTvct", tsd, {}, table, timeout,
      [&](std::uintptr_t s, usrPSIControl** m) { return MonitorTvct(tsd, tableMode, 1, AtscSyncEventProc, s, m); },
      OnArray(ParseTvct));
}

ErrCode GetCvct(std::uint32_t tsd, AtscVirtualChannelTable** table, std::uint32_t timeout) {
  return GetTable(
      "GetCvct", "GetCvct", tsd, {}, table, timeout,
      [&](std::uintptr_t s, usrPSIControl** m) { return MonitorCvct(tsd, tableMode, 1, AtscSyncEventProc, s, m); },
      OnArray(ParseCvct));
}

ErrCode GetRrtSection(std::uint32_t tsd, std::uint8_t rating_region, AtscRatingRegionTable** record,
                      std::uint32_t timeout) {
  return GetTable(
      "GetRrtSection", "GetRrt", tsd, {rating_region}, record, timeout,
      [&](std::uintptr_t s, usrPSIControl** m) {
        return MonitorRrt(tsd, rating_region, 1, AtscSyncEventProc, s, m);
      },
      OnFirst(ParseRrtSection));
}

ErrCode GetDcctSection(std::uint32_t tsd, AtscDccTable** record, std::uint32_t timeout) {
  return GetTable(
      "GetDcctSection", "GetDcct", tsd, {}, record, timeout,
      [&](std::uintptr_t s, usrPSIControl** m) { return MonitorDcct(tsd, 1, AtscSyncEventProc, s, m); },
      OnFirst(ParseDcctSection));
}

ErrCode GetDccsctSection(std::uint32_t tsd, AtscDccSelectionCodeTable** record, std::uint32_t timeout) {
  return GetTable(
      "GetDccsctSection", "GetDccsct", tsd, {}, record, timeout,
      [&](std::uintptr_t s, usrPSIControl** m) { return MonitorDccsct(tsd, 1, AtscSyncEventProc, s, m); },
      OnFirst(ParseDccsctSection));
}

ErrCode GetEit(std::uint32_t tsd, std::uint16_t pid, std::uint16_t source_id, AtscEventInformationTable** table,
               std::uint32_t timeout) {
  return GetTable(
      "GetEit", "GetEit", tsd, {pid, source_id}, table, timeout,
      [&](std::uintptr_t s, usrPSIControl** m) {
        return MonitorEit(tsd, pid, source_id, tableMode, 1, AtscSyncEventProc, s, m);
      },
      OnArray(ParseEit));
}

ErrCode GetEttSection(std::uint32_t tsd, std::uint16_t pid, std::uint32_t ETM_id, AtscEttSection** record,
                      std::uint32_t timeout) {
  return GetTable(
      "GetEttSection", "GetEtt", tsd, {pid, ETM_id}, record, timeout,
      [&](std::uintptr_t s, usrPSIControl** m) { return MonitorEtt(tsd, pid, ETM_id, 1, AtscSyncEventProc, s, m); },
      OnFirst(ParseEttSection));
}

ErrCode GetEASSection(std::uint32_t tsd, AtscEasSection** record, std::uint32_t timeout) {
  return GetTable(
      "GetEASSection", "GetEAS", tsd, {}, record, timeout,
      [&](std::uintptr_t s, usrPSIControl** m) { return MonitorEAS(tsd, 1, AtscSyncEventProc, s, m); },
      OnFirst(ParseEASSection));
}

}  // extern "C"
