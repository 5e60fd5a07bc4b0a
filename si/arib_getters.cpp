// Synchronous getters of the ARIB tables: the table's monitor, one
// delivery waited for with a time limit, the table's parser, and the
// monitor, data and semaphore of the call released before it returns.
#include "arib_parse.h"
#include "si_trace.h"
#include "sync_getter.h"

namespace {

// The getters that take part of a table ask for single sections, those
// that take whole tables for tables.
constexpr std::uint32_t kSections = sectionMode;
constexpr std::uint32_t kTables = tableMode;

// `shown` are the caller's arguments between the transport unit and the
// out-parameter, for the entry line.
template <typename Record, typename Start, typename Parse>
ErrCode GetTable(const char* name, const char* semaphore, std::uint32_t tsd, std::initializer_list<std::uint32_t> shown,
                 Record** out, std::uint32_t timeout, Start start, Parse parse) {
  si::TraceGetterIn(name, tsd, shown, out, timeout);
  if (out == nullptr) AssertPrint("si/ARIB/Common", __LINE__, "getter: null record address");
  ErrCode r = si::RunGetter<AribSyncRecord>(semaphore, out, timeout, start, parse);
  QVTRACE_OUT(TRACE_SI, TRACE_P3, name, "0x%08X,%s", arib::Lo32(*out), ErrorString(r));
  return r;
}

// The section getters hand their parser the first section.
template <typename Record>
auto OnFirst(ErrCode (*parser)(const std::uint8_t*, Record**)) {
  return [parser](PSIDataArray* data, Record** out) {
    auto* first = data->maxSections > 0 ? reinterpret_cast<const std::uint8_t*>(data->sectPtr[0]) : nullptr;
    return first != nullptr ? parser(first, out) : illegalOperationError;
  };
}

template <typename Record>
auto OnTable(ErrCode (*parser)(const PSIDataArray*, Record**)) {
  return [parser](PSIDataArray* data, Record** out) { return parser(data, out); };
}

}  // namespace

extern "C" {

void AribSyncEventProc(std::uint32_t event, usrPSIControl* monitor, std::uintptr_t userParam) {
  auto* sync = reinterpret_cast<AribSyncRecord*>(userParam);
  switch (event) {
    case psiScrambledErr:
      sync->result = scrambledError;
      OS_GiveSemaphore(sync->semaphore);
      break;
    // The section mode delivers one section per event, the table mode a
    // whole table: both wake the getter.
    case psiSectionReceived:
    case psiDataReceived:
      si::SyncDelivery(sync, monitor, [](ErrCode r) { std::printf("\tReadPSIData returned %d\n", r); });
      break;
    default:
      std::printf("event %d\n", static_cast<int>(event));
      break;
  }
}

ErrCode GetAribPatSection(std::uint32_t tsd, AribPatSection** record, std::uint32_t timeout) {
  return GetTable(
      "GetAribPatSection", "GetAribPat", tsd, {}, record, timeout,
      [&](std::uintptr_t s, usrPSIControl** m) { return MonitorAribPat(tsd, kSections, 1, AribSyncEventProc, s, m); },
      OnFirst(ParseAribPatSection));
}

ErrCode GetAribPmt(std::uint32_t tsd, std::uint16_t pid, std::uint16_t program_number, AribPmt** table,
                   std::uint32_t timeout) {
  return GetTable(
      "GetAribPmt", "GetPmt", tsd, {pid, program_number}, table, timeout,
      [&](std::uintptr_t s, usrPSIControl** m) {
        return MonitorAribPmt(tsd, pid, program_number, kSections, 1, AribSyncEventProc, s, m);
      },
      OnTable(ParseAribPmt));
}

ErrCode GetAribCatSection(std::uint32_t tsd, AribCatSection** record, std::uint32_t timeout) {
  return GetTable(
      "GetAribCatSection", "GetAribCat", tsd, {}, record, timeout,
      [&](std::uintptr_t s, usrPSIControl** m) { return MonitorAribCat(tsd, kSections, 1, AribSyncEventProc, s, m); },
      OnFirst(ParseAribCatSection));
}

ErrCode GetAribEcmSection(std::uint32_t tsd, std::uint16_t pid, AribEcmSection** record, std::uint32_t timeout) {
  return GetTable(
      "GetAribEcmSection", "GetAribEcm", tsd, {pid}, record, timeout,
      [&](std::uintptr_t s, usrPSIControl** m) {
        return MonitorAribEcm(tsd, pid, kSections, 1, AribSyncEventProc, s, m);
      },
      OnFirst(ParseAribEcmSection));
}

ErrCode GetAribNit(std::uint32_t tsd, std::uint16_t network_id, AribNit** table, std::uint32_t timeout) {
  return GetTable(
      "GetAribNit", "GetAribNit", tsd, {network_id}, table, timeout,
      [&](std::uintptr_t s, usrPSIControl** m) {
        return MonitorAribNit(tsd, network_id, kTables, 1, AribSyncEventProc, s, m);
      },
      OnTable(ParseAribNit));
}

ErrCode GetAribSdt(std::uint32_t tsd, std::uint8_t table_id, std::uint16_t transport_stream_id, AribSdt** table,
                   std::uint32_t timeout) {
  return GetTable(
      "GetAribSdt", "GetAribSdt", tsd, {table_id, transport_stream_id}, table, timeout,
      [&](std::uintptr_t s, usrPSIControl** m) {
        return MonitorAribSdt(tsd, table_id, transport_stream_id, kTables, 1, AribSyncEventProc, s, m);
      },
      OnTable(ParseAribSdt));
}

ErrCode GetAribBit(std::uint32_t tsd, std::uint16_t network_id, AribBit** table, std::uint32_t timeout) {
  return GetTable(
      "GetAribBit", "GetBit", tsd, {network_id}, table, timeout,
      [&](std::uintptr_t s, usrPSIControl** m) {
        return MonitorAribBit(tsd, network_id, kTables, 1, AribSyncEventProc, s, m);
      },
      OnTable(ParseAribBit));
}

ErrCode GetAribSit(std::uint32_t tsd, AribSit** table, std::uint32_t timeout) {
  return GetTable(
      "GetAribSit", "GetSit", tsd, {}, table, timeout,
      [&](std::uintptr_t s, usrPSIControl** m) { return MonitorAribSit(tsd, kTables, 1, AribSyncEventProc, s, m); },
      OnTable(ParseAribSit));
}

ErrCode GetAribEit(std::uint32_t tsd, std::uint8_t table_id, std::uint16_t service_id, AribEit** table,
                   std::uint32_t timeout) {
  return GetTable(
      "GetAribEit", "GetAribEit", tsd, {table_id, service_id}, table, timeout,
      [&](std::uintptr_t s, usrPSIControl** m) {
        return MonitorAribEit(tsd, table_id, service_id, kTables, 1, AribSyncEventProc, s, m);
      },
      OnTable(ParseAribEit));
}

ErrCode GetAribSdtt(std::uint32_t tsd, std::uint8_t maker_id, std::uint8_t model_id, AribSdtt** table,
                    std::uint32_t timeout) {
  return GetTable(
      "GetAribSdtt", "GetSdtt", tsd, {maker_id, model_id}, table, timeout,
      [&](std::uintptr_t s, usrPSIControl** m) {
        return MonitorAribSdtt(tsd, maker_id, model_id, kTables, 1, AribSyncEventProc, s, m);
      },
      OnTable(ParseAribSdtt));
}

ErrCode GetAribTotSection(std::uint32_t tsd, AribTotSection** record, std::uint32_t timeout) {
  return GetTable(
      "GetAribTotSection", "GetAribTot", tsd, {}, record, timeout,
      [&](std::uintptr_t s, usrPSIControl** m) { return MonitorAribTot(tsd, 1, AribSyncEventProc, s, m); },
      OnFirst(ParseAribTotSection));
}

ErrCode GetAribDitSection(std::uint32_t tsd, AribDitSection** record, std::uint32_t timeout) {
  return GetTable(
      "GetAribDitSection", "GetAribDit", tsd, {}, record, timeout,
      [&](std::uintptr_t s, usrPSIControl** m) { return MonitorAribDit(tsd, 1, AribSyncEventProc, s, m); },
      OnFirst(ParseAribDitSection));
}

}  // extern "C"
