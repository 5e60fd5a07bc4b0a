// Diagnostics of the automation client. Everything goes to the error stream;
// only the trace is filtered, by one process-wide level limit. No operation
// adds a line end, stamp or prefix: the format strings carry them.
#pragma once

#include <cstdint>

extern std::uint32_t vrnlib_limitTrace;  // a trace is written when its level is below this

int vrnlibmessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
int vrnlibwarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void vrnliberror(const char* format, ...) __attribute__((format(printf, 1, 2)));
int vrnlibtrace(std::uint32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));

void _vrnlib_set_trace_level(std::uint32_t limit);
std::uint32_t _vrnlib_get_trace_level();

// Reports a failed check and returns: the client keeps going.
void vrnlibassert(const char* expression, const char* file, int line);

#define VRNLIB_ASSERT(e) ((e) ? (void)0 : vrnlibassert(#e, __FILE__, __LINE__))
