// Monitors of the ten PSIP tables: a section filter for the table and a PSI
// monitor on the base PID (or, for the EIT and ETT, the PID the MGT gave).
#include "atsc_psip.h"
#include "atsc_psip_parse.h"
#include "si_trace.h"

namespace {

// The multi-section modes deliver a whole table of up to 256 sections.
std::uint16_t SectionsFor(std::uint32_t mode) { return (mode == tableMode || mode == eagerTableMode) ? 256 : 1; }

// Starts the monitor once the filter is built; a refused monitor frees it.
ErrCode Start(ErrCode filterResult, PSIFilter* filter, std::uint32_t tsd, std::uint16_t pid, std::uint32_t mode,
              std::uint32_t option, std::uint16_t maxData, std::uint16_t sections, PSIEventProc eventProc,
              std::uintptr_t userParam, usrPSIControl** monitor) {
  if (filterResult != noError) return filterResult;
  ErrCode r = MonitorPSIPid(tsd, pid, mode, option, filter, maxData, sections, eventProc, userParam, monitor);
  if (r != noError) OS_Free(&filter);
  return r;
}

// The entry line shows `name` with the transport unit, `shown` (the
// caller's arguments before the event proc), the event proc, its parameter
// and the address of the monitor handle.
template <typename Body>
ErrCode TracedMonitor(const char* name, std::uint32_t tsd, std::initializer_list<std::uint32_t> shown,
                      PSIEventProc proc, std::uintptr_t userParam, usrPSIControl** monitor, Body body) {
  si::TraceMonitorIn(name, tsd, shown, proc, userParam, monitor);
  ErrCode r = body();
  QVTRACE_OUT(TRACE_SI, TRACE_P3, name, "%s", ErrorString(r));
  return r;
}

// A table on the base PID filtered on its table id alone.
ErrCode MonitorBase(const char* name, std::initializer_list<std::uint32_t> shown, std::uint8_t tableId,
                    std::uint16_t maxData, std::uint32_t mode, std::uint16_t sections, std::uint32_t tsd,
                    std::uint32_t option, PSIEventProc eventProc, std::uintptr_t userParam, usrPSIControl** monitor) {
  return TracedMonitor(name, tsd, shown, eventProc, userParam, monitor, [&] {
    PSIFilter* f = nullptr;
    ErrCode r = GetTIDPSIFilter(&f, tableId, 1);
    return Start(r, f, tsd, ATSC_PSIP_BASE_PID, mode, option, maxData, sections, eventProc, userParam, monitor);
  });
}

}  // namespace

extern "C" {

ErrCode MonitorStt(std::uint32_t tsd, std::uint32_t option, PSIEventProc eventProc, std::uintptr_t userParam,
                   usrPSIControl** monitor) {
  return MonitorBase("MonitorStt", {option}, 0xCD, 1024, sectionMode, 1, tsd, option, eventProc, userParam, monitor);
}

ErrCode MonitorMgt(std::uint32_t tsd, std::uint32_t option, PSIEventProc eventProc, std::uintptr_t userParam,
                   usrPSIControl** monitor) {
  return MonitorBase("MonitorMgt", {option}, 0xC7, 4096, sectionMode, 1, tsd, option, eventProc, userParam, monitor);
}

ErrCode MonitorTvct(std::uint32_t tsd, std::uint32_t mode, std::uint32_t option, PSIEventProc eventProc,
                    std::uintptr_t userParam, usrPSIControl** monitor) {
  return MonitorBase("MonitorTvct", {mode, option}, 0xC8, 1024, mode, SectionsFor(mode), tsd, option, eventProc,
                     userParam, monitor);
}

ErrCode MonitorCvct(std::uint32_t tsd, std::uint32_t mode, std::uint32_t option, PSIEventProc eventProc,
                    std::uintptr_t userParam, usrPSIControl** monitor) {
  return MonitorBase("MonitorCvct", {mode, option}, 0xC9, 1024, mode, SectionsFor(mode), tsd, option, eventProc,
                     userParam, monitor);
}

ErrCode MonitorDcct(std::uint32_t tsd, std::uint32_t option, PSIEventProc eventProc, std::uintptr_t userParam,
                    usrPSIControl** monitor) {
  return MonitorBase("MonitorDcct", {option}, 0xD3, 4096, sectionMode, 1, tsd, option, eventProc, userParam, monitor);
}

ErrCode MonitorDccsct(std::uint32_t tsd, std::uint32_t option, PSIEventProc eventProc, std::uintptr_t userParam,
                      usrPSIControl** monitor) {
  return MonitorBase("MonitorDccsct", {option}, 0xD4, 4096, sectionMode, 1, tsd, option, eventProc, userParam, monitor);
}

ErrCode MonitorEAS(std::uint32_t tsd, std::uint32_t option, PSIEventProc eventProc, std::uintptr_t userParam,
                   usrPSIControl** monitor) {
  return MonitorBase("MonitorEAS", {option}, 0xD8, 4096, sectionMode, 1, tsd, option, eventProc, userParam, monitor);
}

ErrCode MonitorRrt(std::uint32_t tsd, std::uint8_t rating_region, std::uint32_t option, PSIEventProc eventProc,
                   std::uintptr_t userParam, usrPSIControl** monitor) {
  return TracedMonitor("MonitorRrt", tsd, {rating_region, option}, eventProc, userParam, monitor, [&] {
    PSIFilter* f = nullptr;
    // Field 2: only the low byte of the extension, the rating region, is matched.
    ErrCode r = GetExTIDFieldPSIFilter(&f, 0xCA, rating_region, 2, 1);
    return Start(r, f, tsd, ATSC_PSIP_BASE_PID, sectionMode, option, 1024, 1, eventProc, userParam, monitor);
  });
}

ErrCode MonitorEit(std::uint32_t tsd, std::uint16_t pid, std::uint16_t source_id, std::uint32_t mode,
                   std::uint32_t option, PSIEventProc eventProc, std::uintptr_t userParam, usrPSIControl** monitor) {
  return TracedMonitor("MonitorEit", tsd, {pid, source_id, mode, option}, eventProc, userParam, monitor, [&] {
    PSIFilter* f = nullptr;
    ErrCode r = GetExTIDPSIFilter(&f, 0xCB, source_id, 1);
    return Start(r, f, tsd, pid, mode, option, 4096, SectionsFor(mode), eventProc, userParam, monitor);
  });
}

ErrCode MonitorEtt(std::uint32_t tsd, std::uint16_t pid, std::uint32_t ETM_id, std::uint32_t option,
                   PSIEventProc eventProc, std::uintptr_t userParam, usrPSIControl** monitor) {
  return TracedMonitor("MonitorEtt", tsd, {pid, ETM_id, option}, eventProc, userParam, monitor, [&] {
    PSIFilter* f = nullptr;
    ErrCode r = GetETTPSIFilter(&f, 0xCC, ETM_id, 1);
    return Start(r, f, tsd, pid, sectionMode, option, 4096, 1, eventProc, userParam, monitor);
  });
}

}  // extern "C"
