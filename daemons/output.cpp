#include "output.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

#ifdef OUTPUT_TIMESTAMP
#include "daemonize.h"
#endif

unsigned _verbosity = 1;

void outputSetVerbosity(unsigned level) { _verbosity = level; }

void outputWrite(unsigned level, const char* fmt, ...) {
  if (level < _verbosity) return;
  va_list ap;
  va_start(ap, fmt);
#ifdef OUTPUT_TIMESTAMP
  char message[1024];
  std::vsnprintf(message, sizeof message, fmt, ap);
  time_t now = std::time(nullptr);
  std::fprintf(stderr, "[%s] %s", _ctime(&now), message);
#else
  std::vfprintf(stderr, fmt, ap);
#endif
  va_end(ap);
}
