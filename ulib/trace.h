// Call tracing: entry and exit lines of traced operations, switched per
// module, per priority and by nesting depth through cells that every process
// shares, with a timed switch-off.
#pragma once

#include <cstdint>

#include "os_kernel.h"
#include "sysinit.h"

extern "C" {

// Module bits.
enum {
  TRACE_DISPLAY = 0x1, TRACE_VIDEO = 0x2, TRACE_TRANSPORT = 0x4, TRACE_ARIB_TOPOLOGY = 0x8,
  TRACE_AUDIO = 0x10, TRACE_GRAPHICS = 0x20, TRACE_BLT = 0x80, TRACE_COMMON = 0x100,
  TRACE_UTILS = 0x200, TRACE_VERIFIER = 0x400, TRACE_SI = 0x800, TRACE_MCO = 0x1000,
  TRACE_AES = 0x2000, TRACE_GPIO = 0x4000, TRACE_I2C = 0x8000, TRACE_IR = 0x10000,
  TRACE_POWER = 0x20000, TRACE_SPI = 0x40000, TRACE_TIMER = 0x80000,
  TRACE_VIDEO_USER_PROC = 0x100000,
};
// Priority bits.
enum { TRACE_P1 = 0x1, TRACE_P2 = 0x2, TRACE_P3 = 0x4, TRACE_P4 = 0x8 };

struct TraceInfo {
  const char* name;
  uint32_t bit;
};
extern const TraceInfo TraceModuleInfoTable[21];
extern const TraceInfo TracePriorityInfoTable[4];

extern uint32_t globalTraceTime;
extern uint32_t traceDelta;
extern uint32_t traceIndent;
extern OS_TaskVariables* traceTaskNameVariable;
extern char traceTab[10][40];
extern uint32_t TraceTime;
extern uint8_t FirstTimeTrace;
extern uint32_t TraceTillTime;
extern uint32_t TraceUpdateTime;
extern uint32_t QVTDumpBuffer;

uint32_t Trace_Do_In(uint32_t module, uint32_t priority);
// Non-zero while the switches trace `module` at `priority`: a caller that
// would make many traced calls may do their work in line while it is 0,
// when those calls would print nothing.
uint32_t Trace_Enabled(uint32_t module, uint32_t priority);
uint32_t Trace_Do_Out(uint32_t module, uint32_t priority);
void Trace_CalculateTime(void);
void Trace_CalculateTimeLeft(void);

// The two lines of the trace macro; `format` gives the operation's name and
// arguments ("GetGraphicsInformation(%d)"), `result_format` its result.
// The exit line reads name, arrow, result and ")"; the usual arrow is
// TRACE_ARROW ("Inner -->(6)"), some operations join the arrow to the name
// or print the result's parenthesis alone.
#define TRACE_ARROW " -->("
#define TRACE_ARROW_JOINED "-->("
#define TRACE_ARROW_NONE "("
#define TRACE_ARROW_OPEN " -->"  // the area's line: "QVRegionArea -->150)"
void Trace_PrintIn(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Trace_PrintOut(const char* name, const char* result_format, ...)
    __attribute__((format(printf, 2, 3)));
void Trace_PrintOutArrow(const char* name, const char* arrow, const char* result_format, ...)
    __attribute__((format(printf, 3, 4)));

void qvtrace(uint32_t module, uint32_t priority, uint32_t maxNesting, uint32_t time);
void qvtracestatus(void);
void qvtracehelp(void);
void QVT_DUMP_BUFFER(const char* title, const uint8_t* buffer, uint32_t size);

}  // extern "C"

// Whether the shared switches trace `module` at `priority`, the first test
// of Trace_Do_In and Trace_Do_Out, which do nothing else when it fails: the
// macros make it in line, so that a traced call costs no call into the
// tracer while tracing is off.
inline bool Trace_Switched(uint32_t module, uint32_t priority) {
  const QVSysInitShareVariables_t& s = QVSysInitShare_struct;
  return s.uModuleLevelDebug != nullptr && s.uPriorityLevelDebug != nullptr && s.uMaxNestingLevel != nullptr &&
         (*s.uModuleLevelDebug & module) != 0 && (*s.uPriorityLevelDebug & priority) != 0;
}

// Entry and exit of a traced operation:
//   QVTRACE_IN(TRACE_GRAPHICS, TRACE_P3, "GetGraphicsInformation(%d)", unit);
//   ...
//   QVTRACE_OUT(TRACE_GRAPHICS, TRACE_P3, "GetGraphicsInformation", "%d", result);
#define QVTRACE_IN(module, priority, ...)                                                        \
  do {                                                                                           \
    traceIndent = Trace_Switched((module), (priority)) ? Trace_Do_In((module), (priority)) : 0;  \
    if (traceIndent != 0) Trace_PrintIn(__VA_ARGS__);                                            \
  } while (0)
#define QVTRACE_OUT(module, priority, name, ...)                                                 \
  do {                                                                                           \
    traceIndent = Trace_Switched((module), (priority)) ? Trace_Do_Out((module), (priority)) : 0; \
    if (traceIndent != 0) Trace_PrintOut((name), __VA_ARGS__);                                   \
  } while (0)
// The same with the exit line's own arrow:
//   QVTRACE_OUT_ARROW(TRACE_SI, TRACE_P3, "ParseAribContentDescriptor", TRACE_ARROW_JOINED, "0x%08X,%s", ...);
#define QVTRACE_OUT_ARROW(module, priority, name, arrow, ...)                                    \
  do {                                                                                           \
    traceIndent = Trace_Switched((module), (priority)) ? Trace_Do_Out((module), (priority)) : 0; \
    if (traceIndent != 0) Trace_PrintOutArrow((name), (arrow), __VA_ARGS__);                     \
  } while (0)
