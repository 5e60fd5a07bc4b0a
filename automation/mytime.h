// The client's millisecond clock, taken from the time of day.
#pragma once

#include <cstdint>

struct MyTick {
  std::uint32_t usec;  // microseconds within the second
  std::uint32_t sec;   // seconds since the epoch
};

void msleep(unsigned ms);
int GetMyTick(MyTick* tick);
// Milliseconds from `tick` to now, unsigned 32-bit arithmetic.
std::uint32_t ElapsedTime2ms(const MyTick* tick);
// The same between two given points (the clock arithmetic of ElapsedTime2ms).
std::uint32_t TickDiff2ms(const MyTick* from, const MyTick* to);
void dumpTick(const MyTick* tick);
std::uint32_t ExtractMyTickMilliSeconds(const MyTick* tick);
void GetTimeNow(std::uint32_t* seconds, std::uint32_t* nanoseconds);
