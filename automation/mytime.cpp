#include "mytime.h"

#include <sys/time.h>
#include <unistd.h>

#include <cstdio>

void msleep(unsigned ms) { usleep(static_cast<useconds_t>(ms) * 1000u); }

int GetMyTick(MyTick* tick) {
  timeval tv;
  gettimeofday(&tv, nullptr);
  tick->usec = static_cast<std::uint32_t>(tv.tv_usec);
  tick->sec = static_cast<std::uint32_t>(tv.tv_sec);
  return 0;
}

std::uint32_t TickDiff2ms(const MyTick* from, const MyTick* to) {
  std::uint32_t sec = to->sec - from->sec;
  std::uint32_t usec;
  if (to->usec < from->usec) {
    sec -= 1;
    usec = to->usec + 1000000u - from->usec;
  } else {
    usec = to->usec - from->usec;
  }
  return sec * 1000u + usec / 1000u;
}

std::uint32_t ElapsedTime2ms(const MyTick* tick) {
  MyTick now;
  GetMyTick(&now);
  return TickDiff2ms(tick, &now);
}

void dumpTick(const MyTick* tick) {
  std::printf("tick: %lu.%lu\n", static_cast<unsigned long>(tick->sec),
              static_cast<unsigned long>(tick->usec));
}

std::uint32_t ExtractMyTickMilliSeconds(const MyTick* tick) { return tick->usec / 1000u; }

void GetTimeNow(std::uint32_t* seconds, std::uint32_t* nanoseconds) {
  MyTick now;
  GetMyTick(&now);
  if (seconds != nullptr) *seconds = now.sec;
  if (nanoseconds != nullptr) *nanoseconds = now.usec * 1000u;
}
