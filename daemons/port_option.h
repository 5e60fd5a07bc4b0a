#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdlib>

// The -n option of the daemons: a decimal port number 0..65535. Anything
// else is a usage error rather than a silent port 0.
inline bool ParsePortOption(const char* text, std::int32_t* port) {
  if (text == nullptr || text[0] == '\0') return false;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || v < 0 || v > 65535) return false;
  *port = static_cast<std::int32_t>(v);
  return true;
}
