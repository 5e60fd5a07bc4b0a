#pragma once

// Messages carry a level: 0 detail, 1 events and errors. A message is written
// when its level is at or above the threshold.
extern unsigned _verbosity;

void outputSetVerbosity(unsigned level);
void outputWrite(unsigned level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
