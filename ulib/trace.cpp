/*
 * Prints the entry and exit lines of traced calls and keeps the clock and depth behind them. The
 * trace macros store what Trace_Do_In or Trace_Do_Out returns in traceIndent; a non-zero value
 * leads to the print functions, which read it back together with globalTraceTime and traceDelta.
 * Depth and entry times live in each task's variables, the switches in cells shared between
 * processes, and the clock and time limit in this process. qvtrace sets the switches through the
 * graphics driver, and Trace_CalculateTimeLeft clears them when the limit runs out.
 */
#include "trace.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "graphics_library.h"
#include "sysinit.h"

extern "C" {

// Entry i holds bit 1 << i, so entry 5 is 0x20. The length 21 is repeated in trace.h and in the
// loop of qvtracehelp; the three must change together.
const TraceInfo TraceModuleInfoTable[21] = {
    {"DISPLAY MODULE", 0x1},     {"VIDEO MODULE", 0x2},     {"TRANSPORT MODULE", 0x4},
    {"ARIB TOPOLOGY MODULE", 0x8}, {"AUDIO MODULE", 0x10},  {"GRAPHICS MODULE", 0x20},
    {"", 0x40},                  {"BLT MODULE", 0x80},      {"COMMON MODULE", 0x100},
    {"UTILS MODULE", 0x200},     {"VERIFIER MODULE", 0x400}, {"SI MODULE", 0x800},
    {"MCO MODULE", 0x1000},      {"AES MODULE", 0x2000},    {"GPIO MODULE", 0x4000},
    {"I2C MODULE", 0x8000},      {"IR MODULE", 0x10000},    {"POWER MODULE", 0x20000},
    {"SPI MODULE", 0x40000},     {"TIMER MODULE", 0x80000}, {"VIDEO_USER_PROC", 0x100000},
};
const TraceInfo TracePriorityInfoTable[4] = {
    {"PRIORITY P1", 0x1}, {"PRIORITY P2", 0x2}, {"PRIORITY P3", 0x4}, {"PRIORITY P4", 0x8}};

uint32_t globalTraceTime = 0;
uint32_t traceDelta = 0;
uint32_t traceIndent = 0;
OS_TaskVariables* traceTaskNameVariable = nullptr;
// The deepest entry has nine groups of four characters, 36 plus the terminator, which fits the 40
// bytes of a row.
char traceTab[10][40] = {"",
                         "|   ",
                         "|   |   ",
                         "|   |   |   ",
                         "|   |   |   |   ",
                         "|   |   |   |   |   ",
                         "|   |   |   |   |   |   ",
                         "|   |   |   |   |   |   |   ",
                         "|   |   |   |   |   |   |   |   ",
                         "|   |   |   |   |   |   |   |   |   "};
uint32_t TraceTime = 0;
uint8_t FirstTimeTrace = 1;
uint32_t TraceTillTime = 0;
uint32_t TraceUpdateTime = 0;
uint32_t QVTDumpBuffer = 0;

}  // extern "C"

namespace {

constexpr const char* kFile = "Linux/ulib/graphics_library";
constexpr int kTimeSlots = 10;  // levels 1 to 9 keep an entry time

// The process-local trace clock and the last cycle count it saw.
uint32_t g_clock = 0;
// Starts at 0, so the first interval measured runs from a cycle count of 0.
uint32_t g_lastCycles = 0;

// The shared switch cells; absent while the library is not up here.
bool Switches(uint32_t** module, uint32_t** priority, uint32_t** nesting) {
  *module = QVSysInitShare_struct.uModuleLevelDebug;
  *priority = QVSysInitShare_struct.uPriorityLevelDebug;
  *nesting = QVSysInitShare_struct.uMaxNestingLevel;
  return *module != nullptr && *priority != nullptr && *nesting != nullptr;
}

bool Enabled(uint32_t module, uint32_t priority, uint32_t** nesting) {
  uint32_t *m, *p;
  if (!Switches(&m, &p, nesting)) return false;
  // Both masks must overlap: module 0x20 with a cell of 0x24 and priority 0x4 with a cell of 0xC
  // pass, while priority 0x1 would not.
  return (module & *m) != 0 && (priority & *p) != 0;
}

Tracer_TaskVars* TaskTrace(OS_TaskVariables** vars) {
  *vars = OS_GetTaskVariables(TRACER_TASK_VAR);
  return *vars != nullptr ? &(*vars)->tracerTaskVar : nullptr;
}

const char* Indent(uint32_t level) {
  // Deeper than the table: the deepest indentation.
  uint32_t i = level == 0 ? 0 : level - 1;
  // Level 1 is the outermost call and gets no indentation, level 3 gets two bars, and level 12
  // gives index 11, which is held at 9.
  return traceTab[i < 10 ? i : 9];
}

std::string VFormat(const char* format, va_list ap) {
  char small[512];
  va_list copy;
  // Formatting uses up a va_list, so the first pass runs on a copy and leaves `ap` intact for a
  // second pass into the larger buffer.
  va_copy(copy, ap);
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return {};
  // n leaves out the terminator: 511 characters still fit the small buffer, 512 need the second
  // pass. A formatting error has already returned an empty string.
  if (static_cast<std::size_t>(n) < sizeof small) return std::string(small, static_cast<std::size_t>(n));
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  std::vsnprintf(big.data(), big.size(), format, ap);
  big.resize(static_cast<std::size_t>(n));
  return big;
}

// The exit line: the name, `arrow`, the result and ")".
void PrintExit(const char* name, const char* arrow, const char* result_format, va_list ap) {
  OS_TaskVariables* vars;
  Tracer_TaskVars* t = TaskTrace(&vars);
  if (t == nullptr) return;
  // traceIndent must already hold the level from Trace_Do_Out, which has also just advanced the
  // clock, so globalTraceTime is the exit time here. An entry at 1000 on level 2 that leaves at
  // 1450 shows 450.
  traceTaskNameVariable = vars;
  std::string result = VFormat(result_format, ap);
  uint32_t* m;
  uint32_t* p;
  uint32_t* nesting;
  uint32_t max = Switches(&m, &p, &nesting) ? *nesting : 0;
  // With a limit of 1 only outermost calls are traced, and their lines carry no elapsed time. The
  // unlimited value 0xFFFFFFFF takes this branch too.
  if (max >= 2) {
    // Levels without an entry-time slot show no elapsed time.
    uint32_t elapsed = traceIndent < kTimeSlots ? globalTraceTime - t->traceInternalTime[traceIndent] : 0;
    std::printf("\"%s\"[%u:%8ud]:%s[%d]  %s%s%s)\n", t->tname, globalTraceTime, traceDelta, Indent(traceIndent),
                static_cast<int>(elapsed), name, arrow, result.c_str());
  } else {
    std::printf("\"%s\"[%u:%8ud]:%s%s%s%s)\n", t->tname, globalTraceTime, traceDelta, Indent(traceIndent), name,
                arrow, result.c_str());
  }
}

}  // namespace

extern "C" {

void Trace_CalculateTimeLeft(void) {
  uint32_t now = OS_GetCPUCycleCount();
  // The 32-bit counter wraps every few seconds: the span is kept in 64 bits
  // from the deltas, so that any time limit ends when it should.
  static uint64_t elapsed = 0, limit = 0;
  if (FirstTimeTrace) {
    // The limit is TraceTime seconds in cycles: 20 seconds at 300 MHz make 6,000,000,000, more
    // than 32 bits hold. TraceTillTime keeps just the low 32 bits and plays no part in the
    // decision to stop.
    limit = static_cast<uint64_t>(TraceTime) * OS_GetCPUCycleFrequency();
    elapsed = 0;
    TraceTillTime = now + static_cast<uint32_t>(limit);
    TraceUpdateTime = now;
    FirstTimeTrace = 0;
  }
  // Unsigned subtraction gives the right span across one wrap: from 0xFFFFFFF0 to 0x10 is 0x20.
  // The calls must therefore come less than one full wrap apart. On the first call the span is 0.
  elapsed += now - TraceUpdateTime;
  TraceUpdateTime = now;
  if (elapsed > limit) {
    uint32_t *m, *p, *n;
    // The cells are shared, so this ends tracing in the other processes as well. While the library
    // is not up there is nothing to clear, but the timer is still reset.
    if (Switches(&m, &p, &n)) {
      *m = 0;
      *p = 0;
    }
    FirstTimeTrace = 1;
    TraceUpdateTime = 0;
    // A zero TraceTime keeps Trace_CalculateTime from coming here again until qvtrace sets a new
    // limit.
    TraceTime = 0;
    TraceTillTime = 0;
  }
}

void Trace_CalculateTime(void) {
  uint32_t now = OS_GetCPUCycleCount();
  uint32_t delta = now - g_lastCycles;
  g_lastCycles = now;
  uint32_t f = OS_GetCPUCycleFrequency() / 1000000;
  if (f == 0) f = 1;  // a counter below 1 MHz counts in cycles
  // Turns cycles into microseconds: at 300 MHz f is 300, and a delta of 4500 adds 15. Each
  // division drops its remainder.
  g_clock += delta / f;
  globalTraceTime = g_clock;
  traceDelta = delta / f;
  if (TraceTime != 0) Trace_CalculateTimeLeft();
}

// Looks at the module and priority switches alone. Trace_Do_In may still return 0 for the same
// pair when the nesting limit is reached or the task has no variables.
uint32_t Trace_Enabled(uint32_t module, uint32_t priority) {
  uint32_t* nesting;
  return Enabled(module, priority, &nesting) ? 1 : 0;
}

uint32_t Trace_Do_In(uint32_t module, uint32_t priority) {
  uint32_t* nesting;
  if (!Enabled(module, priority, &nesting)) return 0;
  OS_TaskVariables* vars;
  Tracer_TaskVars* t = TaskTrace(&vars);
  if (t == nullptr) return 0;
  uint32_t max = *nesting;
  if (max != 0xFFFFFFFFu && static_cast<uint32_t>(t->traceNestingLevel) >= max) {
    // A call beyond the limit prints nothing but is still counted, because Trace_Do_Out takes one
    // level off for it. With a limit of 2, a third nested call raises the level to 3, and its exit
    // brings it back to 2.
    t->traceNestingLevel += 1;
    return 0;
  }
  Trace_CalculateTime();
  t->traceNestingLevel += 1;
  uint32_t level = static_cast<uint32_t>(t->traceNestingLevel);
  if (level < kTimeSlots) t->traceInternalTime[level] = globalTraceTime;
  return level;
}

uint32_t Trace_Do_Out(uint32_t module, uint32_t priority) {
  uint32_t* nesting;
  if (!Enabled(module, priority, &nesting)) return 0;
  OS_TaskVariables* vars;
  Tracer_TaskVars* t = TaskTrace(&vars);
  if (t == nullptr) return 0;
  uint32_t max = *nesting;
  uint32_t result = 0;
  // The level is read before it is lowered, so the exit gets the same number as its entry and
  // finds the matching time slot.
  if (max == 0xFFFFFFFFu || static_cast<uint32_t>(t->traceNestingLevel) <= max) {
    Trace_CalculateTime();
    result = static_cast<uint32_t>(t->traceNestingLevel);
  }
  // An exit whose entry was not counted, as when tracing was switched on in between, finds level
  // 0; the test keeps it from going negative.
  if (t->traceNestingLevel > 0) t->traceNestingLevel -= 1;
  return result;
}

void Trace_PrintIn(const char* format, ...) {
  OS_TaskVariables* vars;
  Tracer_TaskVars* t = TaskTrace(&vars);
  if (t == nullptr) return;
  traceTaskNameVariable = vars;
  va_list ap;
  va_start(ap, format);
  std::string call = VFormat(format, ap);
  va_end(ap);
  // The call text is formatted beforehand and printed through %s, so a percent sign in an argument
  // is not taken as a conversion.
  std::printf("\"%s\"[%u:%8ud]:%s%s\n", t->tname, globalTraceTime, traceDelta, Indent(traceIndent),
              call.c_str());
}

void Trace_PrintOut(const char* name, const char* result_format, ...) {
  va_list ap;
  va_start(ap, result_format);
  PrintExit(name, TRACE_ARROW, result_format, ap);
  va_end(ap);
}

void Trace_PrintOutArrow(const char* name, const char* arrow, const char* result_format, ...) {
  va_list ap;
  va_start(ap, result_format);
  PrintExit(name, arrow, result_format, ap);
  va_end(ap);
}

void qvtrace(uint32_t module, uint32_t priority, uint32_t maxNesting, uint32_t time) {
  QVTraceSwitches_t b{module, priority, maxNesting, time};
  if (do_graphics_ioctl(QVGFX_TRACE_SET, &b) != 0) {
    // No process brought the library up: there are no switches to set.
    if (errno == ENXIO) {
      std::printf("qvtrace: library not initialised\n");
      return;
    }
    // Failures other than ENXIO are handed to the assertion, not returned to the caller.
    AssertPrint(kFile, 975, "qvtrace: ioctl failed\n");
  }
  TraceTime = time;
  // Makes the next Trace_CalculateTimeLeft begin a fresh span. With a time of 0 that function is
  // not called from the clock, so no limit runs in this process.
  FirstTimeTrace = 1;
}

void qvtracestatus(void) {
  if (do_graphics_ioctl(QVGFX_TRACE_STATUS, nullptr) != 0)
    AssertPrint(kFile, 984, "qvtracestatus: ioctl failed\n");
}

void qvtracehelp(void) {
  const char* sep = "/*********************************************************************/\n";
  std::printf("\n");
  std::printf("%s", sep);
  std::printf(" \t \tTRACE SUPPORT ENABLED FOR THESE MODULES \n\n");
  std::printf("\t MODULE NAME \t\t\tMODULE NUMBER \n\n");
  for (int i = 0; i < 21; ++i)
    std::printf("     %2d) %-25s\t      0x%x\n", i + 1, TraceModuleInfoTable[i].name,
                TraceModuleInfoTable[i].bit);
  std::printf("%s", sep);
  std::printf("\n");
  std::printf("%s", sep);
  std::printf("\t \tTRACE SUPPORT ENABLED FOR THESE API's PRIORITIES \n\n");
  std::printf("\t API PRIORITY \t\t\tPRIORITY NUMBER \n\n");
  for (int i = 0; i < 4; ++i)
    std::printf("     %2d) %-25s\t      0x%x\n", i + 1, TracePriorityInfoTable[i].name,
                TracePriorityInfoTable[i].bit);
  std::printf("%s", sep);
  std::printf("\n");
  std::printf("%s", sep);
  std::printf(" \t \tUPTO N NESTING LEVEL FOR TRACES ARE SUPPORTED \n\n");
  // These figures follow the test in Trace_Do_In, where -1 arrives as 0xFFFFFFFF and skips the
  // depth check.
  std::printf("\t \tMaxNestingLevel == -1 --> TRACES ALL NESTED CALLS \n");
  std::printf("\t \tMaxNestingLevel == 1 --> TRACES OUTERMOST CALLS \n");
  std::printf("\t \tMaxNestingLevel == 2 --> TRACES OUTERMOST CALLS + LEVEL 2 CALLS\n");
  std::printf("\t \tMaxNestingLevel == 3 --> TRACES OUTERMOST CALLS + LEVEL 2 + LEVEL 3 CALLS\n");
  std::printf("\t \t \t \t ####\n");
  std::printf("\t \t \t  AND SO ON \n");
  std::printf("\n");
  std::printf("%s", sep);
  std::printf(" \t \t \t \"TRACE API's\"  \t\n\n");
  std::printf("1) \"For Trace Help\"\n");
  std::printf("-->qvtracehelp\n");
  std::printf("\n2) \"To Enable Traces\"\n");
  std::printf("-->qvtrace <moduleLevel>,<priorityLevel>,<maxNestingLevel>,<time>\n");
  std::printf("\n3) \"To Disable Traces\"\n");
  std::printf("-->qvtrace\n");
  std::printf("\n4) \"For Trace Status\"\n");
  std::printf("-->qvtracestatus\n");
  std::printf("\n");
  std::printf("%s", sep);
}

void QVT_DUMP_BUFFER(const char* title, const uint8_t* buffer, uint32_t size) {
  if (QVTDumpBuffer == 0) return;
  std::printf("\nBUFFER DUMP FROM %s BUFSIZE = %d STARTS\n", title, static_cast<int>(size));
  // Each byte takes four hex digits, so 0x1F prints as "001F,". With size 0 the buffer is not read
  // and only the two frame lines appear.
  for (uint32_t i = 0; i < size; ++i) std::printf("%04X,", buffer[i]);
  std::printf("\nENDS\n");
}

}  // extern "C"
