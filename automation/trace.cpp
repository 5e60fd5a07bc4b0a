/*
 * Formats printf-style messages to stderr. The variadic functions hand their arguments to
 * WriteErr, and only the trace first compares its level with the shared global limit.
 */
#include "trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

std::uint32_t vrnlib_limitTrace = 500;

namespace {
int WriteErr(const char* format, va_list ap) { return std::vfprintf(stderr, format, ap); }
}  // namespace

int vrnlibmessage(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = WriteErr(format, ap);
  va_end(ap);
  return n;
}

int vrnlibwarning(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = WriteErr(format, ap);
  va_end(ap);
  return n;
}

void vrnliberror(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  WriteErr(format, ap);
  va_end(ap);
  // abort is not required to flush streams, so the message is pushed out first.
  std::fflush(stderr);
  std::abort();
}

int vrnlibtrace(std::uint32_t level, const char* format, ...) {
  // With the initial limit, levels 0 to 499 are written; a limit of 0 silences every trace.
  if (level >= vrnlib_limitTrace) return 0;
  va_list ap;
  va_start(ap, format);
  int n = WriteErr(format, ap);
  va_end(ap);
  return n;
}

void _vrnlib_set_trace_level(std::uint32_t limit) { vrnlib_limitTrace = limit; }
std::uint32_t _vrnlib_get_trace_level() { return vrnlib_limitTrace; }

void vrnlibassert(const char* expression, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: FXASSERT(%s) failed.\n", file, line, expression);
}
