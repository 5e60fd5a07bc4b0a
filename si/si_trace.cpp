/*
 * Writes the entry trace lines for the SI functions. The public functions differ only in how they
 * gather their arguments, each passing a callback to one shared helper. That helper asks the trace
 * facility first and runs the callback only if tracing is on, so an untraced call builds no list.
 */
#include "si_trace.h"

#include <cstdio>
#include <string>
#include <vector>

namespace si {

namespace {

// Prints the line only when the entry is traced; the arguments are
// formatted only then.
template <typename Fill>
void Entry(const char* name, Fill fill) {
  // The result is stored in traceIndent even when it is zero, before the early return.
  traceIndent = Trace_Do_In(TRACE_SI, TRACE_P3);
  if (traceIndent == 0) return;
  std::vector<TraceArg> args;
  fill(args);
  std::string text;
  char one[16];
  for (const TraceArg& a : args) {
    if (a.hex)
      std::snprintf(one, sizeof one, "0x%08X", a.value);
    else
      std::snprintf(one, sizeof one, "%d", static_cast<int>(a.value));
    // The reference addresses the vector element itself, so comparing addresses detects the first
    // argument.
    if (&a != &args.front()) text += ',';
    text += one;
  }
  Trace_PrintIn("%s(%s)", name, text.c_str());
}

}  // namespace

void TraceIn(const char* name, std::initializer_list<TraceArg> args) {
  Entry(name, [&](std::vector<TraceArg>& all) { all.assign(args.begin(), args.end()); });
}

void TraceMonitorIn(const char* name, std::uint32_t tsd, std::initializer_list<std::uint32_t> numbers,
                    PSIEventProc eventProc, std::uintptr_t userParam, const void* monitor) {
  Entry(name, [&](std::vector<TraceArg>& all) {
    all.push_back(Hex(tsd));
    for (std::uint32_t n : numbers) all.push_back(Num(n));
    all.push_back(Hex(reinterpret_cast<const void*>(eventProc)));
    // Only the low 32 bits of the user parameter are shown.
    all.push_back(Hex(static_cast<std::uint32_t>(userParam)));
    all.push_back(Hex(monitor));
  });
}

void TraceGetterIn(const char* name, std::uint32_t tsd, std::initializer_list<std::uint32_t> numbers,
                   const void* out, std::uint32_t timeout) {
  Entry(name, [&](std::vector<TraceArg>& all) {
    all.push_back(Hex(tsd));
    for (std::uint32_t n : numbers) all.push_back(Num(n));
    all.push_back(Hex(out));
    all.push_back(Num(timeout));
  });
}

}  // namespace si
