// Monitors of the twelve ARIB tables: a section filter for the table and a
// PSI monitor on the table's PID (the caller's for the PMT and ECM).
#include "arib_parse.h"
#include "si_trace.h"

namespace {

// What one table's monitor asks of the PSI layer.
struct Acquisition {
  const char* name;
  std::uint16_t pid;      // the table's fixed PID
  std::uint16_t maxData;  // bytes of one section
  std::uint16_t maxSections;
};

constexpr Acquisition kPat{"MonitorAribPat", 0x0000, 1024, 256};
constexpr Acquisition kPmt{"MonitorAribPmt", 0, 1024, 1};
constexpr Acquisition kCat{"MonitorAribCat", 0x0001, 1024, 256};
constexpr Acquisition kEcm{"MonitorAribEcm", 0, 1024, 256};
constexpr Acquisition kNit{"MonitorAribNit", 0x0010, 1024, 256};
constexpr Acquisition kSdt{"MonitorAribSdt", 0x0011, 1024, 256};
constexpr Acquisition kEit{"MonitorAribEit", 0x0012, 4096, 256};
constexpr Acquisition kTot{"MonitorAribTot", 0x0014, 1024, 256};
constexpr Acquisition kDit{"MonitorAribDit", 0x001E, 1024, 256};
constexpr Acquisition kSit{"MonitorAribSit", 0x001F, 4096, 256};
constexpr Acquisition kSdtt{"MonitorAribSdtt", 0x0023, 4096, 256};
constexpr Acquisition kBit{"MonitorAribBit", 0x0024, 1024, 256};

// Builds the filter with `build`, starts the monitor; a refused monitor
// frees the filter and stores no handle. `shown` are the caller's arguments
// between the transport unit and the event proc, for the entry line.
template <typename Build>
ErrCode Start(const Acquisition& a, std::initializer_list<std::uint32_t> shown, std::uint32_t tsd, std::uint16_t pid,
              std::uint32_t mode, std::uint32_t option, PSIEventProc eventProc, std::uintptr_t userParam,
              usrPSIControl** monitor, Build build) {
  si::TraceMonitorIn(a.name, tsd, shown, eventProc, userParam, monitor);
  PSIFilter* filter = nullptr;
  ErrCode r = build(&filter);
  if (r == noError) {
    usrPSIControl* m = nullptr;
    r = MonitorPSIPid(tsd, pid, mode, option, filter, a.maxData, a.maxSections, eventProc, userParam, &m);
    if (r != noError)
      OS_Free(&filter);
    else if (monitor != nullptr)
      *monitor = m;
  }
  QVTRACE_OUT(TRACE_SI, TRACE_P3, a.name, "0x%08X,%s",
              monitor != nullptr && r == noError ? arib::Lo32(*monitor) : 0u, ErrorString(r));
  return r;
}

ErrCode ByTableId(const Acquisition& a, std::initializer_list<std::uint32_t> shown, std::uint8_t tid,
                  std::uint32_t tsd, std::uint16_t pid, std::uint32_t mode, std::uint32_t option, PSIEventProc proc,
                  std::uintptr_t user, usrPSIControl** monitor) {
  return Start(a, shown, tsd, pid, mode, option, proc, user, monitor,
               [&](PSIFilter** f) { return GetTIDPSIFilter(f, tid, 1); });
}

ErrCode ByExtension(const Acquisition& a, std::initializer_list<std::uint32_t> shown, std::uint8_t tid,
                    std::uint16_t extension, std::uint32_t tsd, std::uint16_t pid, std::uint32_t mode,
                    std::uint32_t option, PSIEventProc proc, std::uintptr_t user, usrPSIControl** monitor) {
  return Start(a, shown, tsd, pid, mode, option, proc, user, monitor,
               [&](PSIFilter** f) { return GetExTIDPSIFilter(f, tid, extension, 1); });
}

ErrCode Simple(const Acquisition& a, std::uint8_t tid, std::uint32_t tsd, std::uint32_t mode, std::uint32_t option,
               PSIEventProc proc, std::uintptr_t user, usrPSIControl** monitor) {
  return Start(a, {option}, tsd, a.pid, mode, option, proc, user, monitor,
               [&](PSIFilter** f) { return GetSimpleTIDPSIFilter(f, tid); });
}

}  // namespace

extern "C" {

ErrCode MonitorAribPat(std::uint32_t tsd, std::uint32_t mode, std::uint32_t option, PSIEventProc eventProc,
                       std::uintptr_t userParam, usrPSIControl** monitor) {
  return ByTableId(kPat, {mode, option}, 0x00, tsd, kPat.pid, mode, option, eventProc, userParam, monitor);
}

ErrCode MonitorAribPmt(std::uint32_t tsd, std::uint16_t pid, std::uint16_t program_number, std::uint32_t mode,
                       std::uint32_t option, PSIEventProc eventProc, std::uintptr_t userParam,
                       usrPSIControl** monitor) {
  return ByExtension(kPmt, {pid, program_number, mode, option}, 0x02, program_number, tsd, pid, mode, option,
                     eventProc, userParam, monitor);
}

ErrCode MonitorAribCat(std::uint32_t tsd, std::uint32_t mode, std::uint32_t option, PSIEventProc eventProc,
                       std::uintptr_t userParam, usrPSIControl** monitor) {
  return ByTableId(kCat, {mode, option}, 0x01, tsd, kCat.pid, mode, option, eventProc, userParam, monitor);
}

ErrCode MonitorAribEcm(std::uint32_t tsd, std::uint16_t pid, std::uint32_t mode, std::uint32_t option,
                       PSIEventProc eventProc, std::uintptr_t userParam, usrPSIControl** monitor) {
  return ByTableId(kEcm, {pid, mode, option}, 0x82, tsd, pid, mode, option, eventProc, userParam, monitor);
}

ErrCode MonitorAribNit(std::uint32_t tsd, std::uint16_t network_id, std::uint32_t mode, std::uint32_t option,
                       PSIEventProc eventProc, std::uintptr_t userParam, usrPSIControl** monitor) {
  return ByExtension(kNit, {network_id, mode, option}, 0x40, network_id, tsd, kNit.pid, mode, option, eventProc,
                     userParam, monitor);
}

ErrCode MonitorAribSdt(std::uint32_t tsd, std::uint8_t table_id, std::uint16_t transport_stream_id,
                       std::uint32_t mode, std::uint32_t option, PSIEventProc eventProc, std::uintptr_t userParam,
                       usrPSIControl** monitor) {
  return ByExtension(kSdt, {table_id, transport_stream_id, mode, option}, table_id, transport_stream_id, tsd,
                     kSdt.pid, mode, option, eventProc, userParam, monitor);
}

ErrCode MonitorAribEit(std::uint32_t tsd, std::uint8_t table_id, std::uint16_t service_id, std::uint32_t mode,
                       std::uint32_t option, PSIEventProc eventProc, std::uintptr_t userParam,
                       usrPSIControl** monitor) {
  return ByExtension(kEit, {table_id, service_id, mode, option}, table_id, service_id, tsd, kEit.pid, mode, option,
                     eventProc, userParam, monitor);
}

// The TOT is always taken section by section, the DIT in private mode.
ErrCode MonitorAribTot(std::uint32_t tsd, std::uint32_t option, PSIEventProc eventProc, std::uintptr_t userParam,
                       usrPSIControl** monitor) {
  return Simple(kTot, 0x73, tsd, 1, option, eventProc, userParam, monitor);
}

ErrCode MonitorAribDit(std::uint32_t tsd, std::uint32_t option, PSIEventProc eventProc, std::uintptr_t userParam,
                       usrPSIControl** monitor) {
  return Simple(kDit, 0x7E, tsd, 0, option, eventProc, userParam, monitor);
}

ErrCode MonitorAribSit(std::uint32_t tsd, std::uint32_t mode, std::uint32_t option, PSIEventProc eventProc,
                       std::uintptr_t userParam, usrPSIControl** monitor) {
  return ByTableId(kSit, {mode, option}, 0x7F, tsd, kSit.pid, mode, option, eventProc, userParam, monitor);
}

ErrCode MonitorAribSdtt(std::uint32_t tsd, std::uint8_t maker_id, std::uint8_t model_id, std::uint32_t mode,
                        std::uint32_t option, PSIEventProc eventProc, std::uintptr_t userParam,
                        usrPSIControl** monitor) {
  return ByExtension(kSdtt, {maker_id, model_id, mode, option}, 0xC3,
                     static_cast<std::uint16_t>(maker_id * 256 + model_id), tsd, kSdtt.pid, mode, option, eventProc,
                     userParam, monitor);
}

ErrCode MonitorAribBit(std::uint32_t tsd, std::uint16_t network_id, std::uint32_t mode, std::uint32_t option,
                       PSIEventProc eventProc, std::uintptr_t userParam, usrPSIControl** monitor) {
  return ByExtension(kBit, {network_id, mode, option}, 0xC4, network_id, tsd, kBit.pid, mode, option, eventProc,
                     userParam, monitor);
}

}  // extern "C"
