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

std::string outputEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}
