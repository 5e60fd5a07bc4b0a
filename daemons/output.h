#pragma once

#include <string>
#include <string_view>

// Messages carry a level: 0 detail, 1 events and errors. A message is written
// when its level is at or above the threshold.
extern unsigned _verbosity;

void outputSetVerbosity(unsigned level);
void outputWrite(unsigned level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Client text (names, paths, user names) as it may stand in a log line:
// control characters become \xNN, so a line feed in a name cannot start a
// line of its own. Ordinary text comes back unchanged.
std::string outputEscaped(std::string_view text);
