/*
 * Converts timecode text to fields, frame counts and BCD bytes and back, and does arithmetic on
 * it. Text becomes a Tc through one of three readers: ReadNormal takes fixed positions,
 * ReformatParse (reached through ReadLoose) works from right to left, and FixParse from left to
 * right. Arithmetic then runs either on the fields, with CarryUp and StepBack, or on frame counts,
 * through Struct2Frames and Frames2Str. Finished fields are formatted by Write, while the BCD
 * printer formats its own digits. Nothing is kept between calls, and the caller owns the buffers.
 */
#include "tc.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

const char* tcstr_tc0 = "00:00:00:00";

namespace {

// Wide fields: multiplication and carries never overflow.
struct Tc {
  // The order h, m, s, f matters: the end-of-segment and multiply code fills a Tc by position. The
  // zero defaults make Tc{} the zero timecode.
  long long h = 0, m = 0, s = 0, f = 0;
  bool zero() const { return h == 0 && m == 0 && s == 0 && f == 0; }
};

// Two labels are dropped in 54 of the 60 minutes, so an hour is 108 frames short: 107892.
constexpr std::uint32_t kDfHour = 108000 - 108;
constexpr std::uint32_t kDfTenMinutes = 17982;

// A zero or negative fps comes back unchanged, so callers that divide by the rate must first check
// that it is at least 1.
int Rate(int fps) { return fps > 30 ? fps / 2 : fps; }
bool Drop(int rate, int drop) { return rate == 30 && drop != 0; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSep(char c) { return c == '.' || c == ':' || c == ';'; }

// A drop-frame label that does not exist: frames 00 and 01 of second 00 of
// every minute that is not a multiple of ten.
bool Missing(const Tc& t) { return t.s == 0 && t.f < 2 && t.m % 10 != 0; }

void Clear(char* out, std::size_t size) {
  if (out != nullptr && size > 0) out[0] = '\0';
}

// The fields are not range-checked. Two digits are a minimum width, so 100 hours make 12
// characters, which no longer fit in 12 bytes with the terminator; the cut text is then emptied
// rather than left half written.
int Write(char* out, std::size_t size, const Tc& t, bool drop_sep) {
  if (out == nullptr || size == 0) return -1;
  int n = std::snprintf(out, size, "%02lld:%02lld:%02lld%c%02lld", t.h, t.m, t.s,
                        drop_sep ? ';' : ':', t.f);
  if (n < 0 || static_cast<std::size_t>(n) >= size) {
    out[0] = '\0';
    return -1;
  }
  return 0;
}

// Normal-form reader: the digit pairs at 0, 3, 6 and 9. Separators are not
// looked at; a string that ends early reads zeros instead of running past it.
Tc ReadNormal(const char* tc) {
  Tc t;
  if (tc == nullptr) return t;
  // The cap of 11 stops the scan there, so a longer or unterminated buffer is not read past the
  // last frames digit.
  std::size_t len = strnlen(tc, 11);
  auto pair = [&](std::size_t i) {
    long long hi = i < len ? tc[i] - '0' : 0;
    long long lo = i + 1 < len ? tc[i + 1] - '0' : 0;
    return hi * 10 + lo;
  };
  t.h = pair(0);
  t.m = pair(3);
  t.s = pair(6);
  t.f = pair(9);
  return t;
}

bool Before(const Tc& a, const Tc& b) {
  if (a.h != b.h) return a.h < b.h;
  if (a.m != b.m) return a.m < b.m;
  if (a.s != b.s) return a.s < b.s;
  return a.f < b.f;
}

// Works from frames up to hours because each carry can push the next field over its limit: at 25
// fps, 00:59:59:25 becomes 01:00:00:00. Hours are left unbounded, and rate must not be zero.
void CarryUp(Tc& t, int rate) {
  if (t.f >= rate) {
    t.s += t.f / rate;
    t.f %= rate;
  }
  if (t.s >= 60) {
    t.m += t.s / 60;
    t.s %= 60;
  }
  if (t.m >= 60) {
    t.h += t.m / 60;
    t.m %= 60;
  }
}

// Expects a nonzero t: from the zero timecode the borrow would run through to hour -1. Callers
// handle zero first.
void StepBack(Tc& t, int rate) {
  if (--t.f < 0) {
    t.f = rate - 1;
    if (--t.s < 0) {
      t.s = 59;
      if (--t.m < 0) {
        t.m = 59;
        --t.h;
      }
    }
  }
}

// One frame forward with the hour limit of the increment: false when the
// clock stops (no wrap) and t is left as it was.
bool StepForward(Tc& t, int rate, int wrap, int maxHours) {
  // The step is made on a copy so that a refused step leaves t alone. A maxHours of 0 or less
  // means no limit.
  Tc n = t;
  n.f += 1;
  CarryUp(n, rate);
  if (maxHours > 0 && n.h >= maxHours) {
    if (!wrap) return false;
    n = Tc{};
  }
  t = n;
  return true;
}

// Right-to-left reading of loose text: frames, seconds, minutes, hours.
bool ReformatParse(const char* text, Tc& t) {
  std::size_t pos = std::strlen(text);
  long long v[4] = {0, 0, 0, 0};
  for (int g = 0; g < 4 && pos > 0; ++g) {
    long long mul = 1;
    // At most two digits go to a group, so text without separators splits from the right: "12345"
    // gives 45 frames, 23 seconds, 1 minute.
    for (int nd = 0; nd < 2 && pos > 0 && IsDigit(text[pos - 1]); ++nd) {
      v[g] += (text[pos - 1] - '0') * mul;
      mul *= 10;
      --pos;
    }
    // One separator is consumed after each of the first three groups, and a group without digits
    // stays 0: "1::2" is 1 minute, 0 seconds, 2 frames. In front of the hours nothing is skipped,
    // so a separator there causes rejection below.
    if (g < 3 && pos > 0 && IsSep(text[pos - 1])) --pos;
  }
  // Leftover characters mean a ninth digit, a fifth group or a foreign character; t has not been
  // touched yet.
  if (pos > 0) return false;
  t.f = v[0];
  t.s = v[1];
  t.m = v[2];
  t.h = v[3];
  return true;
}

// Loose text read right to left: 1 read, 0 empty or absent, -1 rejected.
int ReadLoose(const char* text, Tc& t) {
  if (text == nullptr || text[0] == '\0') return 0;
  return ReformatParse(text, t) ? 1 : -1;
}

// Left-to-right reading of loose text with carries. drop_sep tells whether
// ";" stood in front of the frames group.
bool FixParse(const char* text, Tc& t, bool& drop_sep) {
  t = Tc{};
  drop_sep = false;
  if (text == nullptr || !IsDigit(text[0])) return false;
  long long groups[4];
  char sep_before[4] = {0, 0, 0, 0};
  int count = 0;
  std::size_t p = 0;
  // Reads one or two digits and must be called with a digit at p. The terminator is not a digit,
  // so looking at the second character stays inside the string.
  auto read_group = [&](char sep) {
    long long v = text[p++] - '0';
    if (IsDigit(text[p])) v = v * 10 + (text[p++] - '0');
    sep_before[count] = sep;
    groups[count++] = v;
  };
  read_group(0);
  // Three more groups at most. Each step passes over one character of whatever kind, and a step
  // that finds no digit behind it is used up without storing a group: "1::2" yields only the
  // groups 1 and 2, so 1 second and 2 frames, unlike the right-to-left reader.
  for (int step = 0; step < 3; ++step) {
    if (IsDigit(text[p])) {
      read_group(0);
      continue;
    }
    if (text[p] == '\0') continue;
    char skipped = text[p++];
    if (IsDigit(text[p])) read_group(skipped);
  }
  long long* fields[4] = {&t.f, &t.s, &t.m, &t.h};
  // The last group read is the frames, so short text fills from the low end: "12345" is split into
  // 12, 34, 5 and becomes 12 minutes, 34 seconds, 5 frames. The first group has been read by now,
  // so count is at least 1.
  for (int i = 0; i < count; ++i) *fields[i] = groups[count - 1 - i];
  drop_sep = sep_before[count - 1] == ';';
  // Only seconds and minutes carry, as no frame rate is known here: 75 seconds add a minute and
  // leave 15.
  if (t.s >= 60) {
    t.m += t.s / 60;
    t.s %= 60;
  }
  if (t.m >= 60) {
    t.h += t.m / 60;
    t.m %= 60;
  }
  return true;
}

std::uint32_t Struct2Frames(Tc t, int fps, int drop) {
  int rate = Rate(fps);
  std::uint32_t scale = fps > 30 ? 2 : 1;
  bool df = Drop(rate, drop);
  // A dropped label counts as the next one that exists, so 00:01:00;00 and 00:01:00;02 both give
  // 1800.
  if (df && Missing(t)) t.f = 2;
  auto r = static_cast<std::uint32_t>(rate);
  std::uint32_t count = static_cast<std::uint32_t>(t.f) + r * static_cast<std::uint32_t>(t.s) +
                        r * 60u * static_cast<std::uint32_t>(t.m) +
                        r * 3600u * static_cast<std::uint32_t>(t.h);
  if (df) {
    // Takes back two labels for each minute, then returns them for every tenth one: 00:10:00;00 is
    // 18000 - 20 + 2 = 17982.
    count -= 108u * static_cast<std::uint32_t>(t.h) + 2u * static_cast<std::uint32_t>(t.m);
    count += 2u * static_cast<std::uint32_t>(t.m / 10);
  }
  return count * scale;
}

int Frames2Str(std::uint32_t frames, int fps, int drop, char* out, std::size_t size, bool clip24) {
  int rate = Rate(fps);
  if (rate < 1) {
    Clear(out, size);
    return -1;
  }
  // Two counts share one label above 30 fps, so the lowest bit is lost and a round trip returns
  // the even count.
  if (fps > 30) frames >>= 1;
  const bool df = Drop(rate, drop);
  const std::uint32_t r = static_cast<std::uint32_t>(rate);
  const std::uint32_t per_hour = df ? kDfHour : r * 3600u;
  const std::uint32_t per_ten = df ? kDfTenMinutes : r * 600u;
  const std::uint32_t per_minute = r * 60u;
  Tc t;
  t.h = frames / per_hour;
  std::uint32_t rest = frames % per_hour;
  t.m = 10 * (rest / per_ten);
  rest %= per_ten;
  // Each drop-frame minute after the first in a block holds 1798 frames. Adding 2 shifts the rest
  // past the two missing labels, so the same 1800 limit works for every minute: count 1800 leaves
  // 0 + 2 and reads 00:01:00;02.
  while (rest >= per_minute) {
    rest -= per_minute;
    if (df) rest += 2;
    ++t.m;
  }
  t.s = rest / r;
  t.f = rest % r;
  if (df && Missing(t)) t.f = 2;
  if (clip24) t.h %= 24;
  return Write(out, size, t, df);
}

// The end of the segment and multiply arithmetic: past the hour limit the
// clock wraps, or the result is the zero timecode and -1.
int WriteWithHourLimit(char* out, std::size_t size, Tc t, int fps, int drop, int wrap, int maxHours) {
  if (t.h >= maxHours) {
    if (!wrap) {
      Write(out, size, Tc{}, Drop(Rate(fps), drop));
      return -1;
    }
    // Callers have already refused a maxHours below 1, so the division is defined. With a limit of
    // 24, hour 25 becomes 1.
    t.h %= maxHours;
  }
  return Write(out, size, t, Drop(Rate(fps), drop));
}

}  // namespace

int tcstr_reset(char* out, int fps, int drop, std::size_t outsize) {
  return Write(out, outsize, Tc{}, Drop(Rate(fps), drop));
}

// Checks form only, not field ranges. Null and empty text count as valid, a trailing separator is
// accepted, and digits are counted over the whole text rather than per group.
int tcstr_isvalid(const char* text) {
  if (text == nullptr || text[0] == '\0') return 1;
  if (!IsDigit(text[0])) return 0;
  int digits = 0, seps = 0;
  bool prev_sep = false;
  for (const char* p = text; *p != '\0'; ++p) {
    if (IsDigit(*p)) {
      ++digits;
      prev_sep = false;
    } else if (IsSep(*p)) {
      if (prev_sep || ++seps > 3) return 0;
      prev_sep = true;
    } else {
      return 0;
    }
  }
  return digits <= 8 ? 1 : 0;
}

int tcstr_isnormal(const char* text) {
  if (text == nullptr || std::strlen(text) != 11) return 0;
  for (int i : {0, 1, 3, 4, 6, 7, 9, 10}) {
    if (!IsDigit(text[i])) return 0;
  }
  for (int i : {2, 5, 8}) {
    if (!IsSep(text[i])) return 0;
  }
  return 1;
}

// Compares the frames field alone, and returns 0 for good and -1 for bad, the reverse sense of
// tcstr_isvalid.
int tc_validstr(const char* tc, int fps) { return ReadNormal(tc).f >= Rate(fps) ? -1 : 0; }

// The groups are regrouped without carrying or clamping. The text is fully read before anything is
// written, so out may be the same buffer.
int tcstr_reformat(char* out, const char* text, std::size_t outsize) {
  Tc t;
  int r = ReadLoose(text, t);
  if (r <= 0) {
    Clear(out, outsize);
    return r;
  }
  return Write(out, outsize, t, false);
}

int tc_tcstrFixFormat(char* out, const char* text, std::size_t outsize) {
  Tc t;
  int r = ReadLoose(text, t);
  if (r < 0) return -1;  // the output is left as it was
  if (r == 0) {
    Clear(out, outsize);
    return 0;
  }
  return Write(out, outsize, t, false);
}

// Null, empty or unreadable text all give the zero timecode and -1. The frames separator is
// written as ":" even where the text had ";".
int tc_fix_tcstr(char* out, const char* text, std::size_t outsize) {
  Tc t;
  bool drop_sep;
  if (!FixParse(text, t, drop_sep)) {
    Write(out, outsize, Tc{}, false);
    return -1;
  }
  return Write(out, outsize, t, false);
}

int tcstr_validate(char* out, const char* text, int maxHours, int up, int fps, int drop,
                   std::size_t outsize) {
  Tc t;
  int r = ReadLoose(text, t);
  if (r <= 0) {
    Clear(out, outsize);
    return r;
  }
  const int rate = Rate(fps);
  // Excess fields are clamped, not carried: 80 seconds become 59. Only the hours wrap, by the
  // remainder.
  if (t.f >= rate) t.f = rate - 1;
  if (t.s > 59) t.s = 59;
  if (t.m > 59) t.m = 59;
  if (maxHours > 0 && t.h >= maxHours) t.h %= maxHours;
  const bool df = Drop(rate, drop);
  // With up set, 00:01:00;00 moves to 00:01:00;02, otherwise back to 00:00:59;29. A missing label
  // has a minute that is no multiple of ten, so taking one away cannot go below 0.
  if (df && Missing(t)) {
    if (up) {
      t.f = 2;
    } else {
      t.f = rate - 1;
      t.s = 59;
      t.m -= 1;
    }
  }
  return Write(out, outsize, t, df);
}

int tcstr_incremente(char* tc, int fps, int drop, int wrap, int maxHours, std::size_t tcsize) {
  const int rate = Rate(fps);
  if (rate < 1) return -1;
  Tc t = ReadNormal(tc);
  // Stopping at the hour limit counts as success: the result is 0 and the text stays unchanged.
  if (!StepForward(t, rate, wrap, maxHours)) return 0;
  return Write(tc, tcsize, t, Drop(rate, drop));
}

int tcstr_decremente(char* tc, int fps, int drop, int wrap, int maxHours, std::size_t tcsize) {
  const int rate = Rate(fps);
  if (rate < 1) return -1;
  Tc t = ReadNormal(tc);
  if (t.zero()) {
    if (!wrap) return 0;
    if (maxHours < 1) return -1;  // no hour to wrap to
    // Starting from the limit itself lets StepBack borrow down to the last frame: with 24 hours at
    // 25 fps that is 23:59:59:24.
    t.h = maxHours;
  }
  StepBack(t, rate);
  return Write(tc, tcsize, t, Drop(rate, drop));
}

int tcstr_compute_duration(char* out, const char* first, const char* last, int fps, int wrap,
                           int maxHours, std::size_t outsize) {
  // The output is emptied before the inputs are read, so out must not share a buffer with first or
  // last. A last before first leaves it empty and returns 0.
  Clear(out, outsize);
  const int rate = Rate(fps);
  if (rate < 1) return -1;
  Tc a = ReadNormal(first), b = ReadNormal(last);
  if (Before(b, a)) return 0;
  Tc d;
  if (!Before(a, b)) {
    d.f = 1;
  } else {
    // The duration includes both end frames, hence the step forward after the subtraction. At 25
    // fps, 00:00:00:20 to 00:00:01:00 gives -20 frames and 1 second, borrows to 5 frames, and ends
    // as 6.
    d.f = b.f - a.f;
    d.s = b.s - a.s;
    d.m = b.m - a.m;
    d.h = b.h - a.h;
    if (d.f < 0) {
      d.f += rate;
      --d.s;
    }
    if (d.s < 0) {
      d.s += 60;
      --d.m;
    }
    if (d.m < 0) {
      d.m += 60;
      --d.h;
    }
    StepForward(d, rate, wrap, maxHours);
  }
  return Write(out, outsize, d, false);
}

int tcstr_compute_eom(char* out, const char* start, const char* duration, int fps, int drop,
                      int wrap, int maxHours, std::size_t outsize) {
  const int rate = Rate(fps);
  if (maxHours < 1 || rate < 1) {
    tcstr_reset(out, fps, drop, outsize);
    return -1;
  }
  Tc a = ReadNormal(start), b = ReadNormal(duration);
  Tc t{a.h + b.h, a.m + b.m, a.s + b.s, a.f + b.f};
  // The carry must precede the step back: 20 + 6 frames at 25 fps become 00:00:01:01 and then
  // 00:00:01:00, whereas 26 less one would leave frame 25, which does not exist.
  CarryUp(t, rate);
  if (t.zero()) {
    if (wrap) {
      t.h = maxHours;
      StepBack(t, rate);
    }
  } else {
    StepBack(t, rate);
  }
  return WriteWithHourLimit(out, outsize, t, fps, drop, wrap, maxHours);
}

int tcstr_multiply(char* out, const char* tc, int factor, int fps, int drop, int wrap,
                   int maxHours, std::size_t outsize) {
  const int rate = Rate(fps);
  if (maxHours < 1 || rate < 1 || factor < 0) {
    tcstr_reset(out, fps, drop, outsize);
    return -1;
  }
  Tc a = ReadNormal(tc);
  // Each field is multiplied on its own and carried once: 00:00:10:12 times 3 at 25 fps is 30
  // seconds and 36 frames, so 00:00:31:11.
  Tc t{a.h * factor, a.m * factor, a.s * factor, a.f * factor};
  CarryUp(t, rate);
  return WriteWithHourLimit(out, outsize, t, fps, drop, wrap, maxHours);
}

std::uint32_t tc_tcstr2frames(const char* tc, int fps, int drop) {
  return Struct2Frames(ReadNormal(tc), fps, drop);
}

int tc_frames2tcstr(std::uint32_t frames, int fps, int drop, char* out, std::size_t outsize) {
  return Frames2Str(frames, fps, drop, out, outsize, false);
}

int tc_frames2tcstr_clip24(std::uint32_t frames, int fps, int drop, char* out, std::size_t outsize) {
  return Frames2Str(frames, fps, drop, out, outsize, true);
}

// Adding counts instead of fields steps over dropped labels: 00:00:59;29 plus one frame is 1800,
// which is 00:01:00;02.
int tc_tcstradd(char* out, const char* a, const char* b, int fps, int drop, std::size_t outsize) {
  return tc_frames2tcstr(tc_tcstr2frames(a, fps, drop) + tc_tcstr2frames(b, fps, drop), fps, drop,
                         out, outsize);
}

int tc_tcstrsub(char* out, const char* a, const char* b, int fps, int drop, std::size_t outsize) {
  std::uint32_t ca = tc_tcstr2frames(a, fps, drop), cb = tc_tcstr2frames(b, fps, drop);
  // The counts are unsigned, so a larger b must be caught before subtracting; the result is then
  // zero.
  return tc_frames2tcstr(cb < ca ? ca - cb : 0, fps, drop, out, outsize);
}

int tc_bcd2tcstr(char* out, const std::uint8_t* bcd, std::size_t outsize) {
  if (out == nullptr || outsize == 0) return -1;
  auto digit = [](unsigned v) { return static_cast<char>('0' + v); };
  // The bytes run frames, seconds, minutes, hours, so the text is built from the last to the
  // first. The masks strip bits that are not digits, and 0x40 in the frames byte selects ";": 0x69
  // prints as ";29".
  int n = std::snprintf(out, outsize, "%c%c:%c%c:%c%c%c%c%c", digit((bcd[3] >> 4) & 0x3u),
                        digit(bcd[3] & 0xFu), digit((bcd[2] >> 4) & 0x7u), digit(bcd[2] & 0xFu),
                        digit((bcd[1] >> 4) & 0x7u), digit(bcd[1] & 0xFu),
                        (bcd[0] & 0x40u) ? ';' : ':', digit((bcd[0] >> 4) & 0x3u),
                        digit(bcd[0] & 0xFu));
  if (n < 0 || static_cast<std::size_t>(n) >= outsize) {
    out[0] = '\0';
    return -1;
  }
  return 0;
}

int tc_tcstr2bcd(std::uint8_t* bcd, const char* text) {
  Tc t;
  bool drop_sep;
  if (!FixParse(text, t, drop_sep)) {
    t = Tc{};
    drop_sep = false;
  }
  // Puts the tens in the high nibble: 29 becomes 2 * 16 + 9 = 0x29.
  auto pack = [](long long v) { return static_cast<std::uint8_t>(((v / 10) * 16 + v % 10) & 0xFF); };
  // The caller provides four bytes. Unreadable text has been turned into zeros, and the result is
  // 0 in that case too.
  bcd[0] = static_cast<std::uint8_t>(pack(t.f) | (drop_sep ? 0x40u : 0u));
  bcd[1] = pack(t.s);
  bcd[2] = pack(t.m);
  bcd[3] = pack(t.h);
  return 0;
}

// Returns -1 even when the zero timecode was written, so the result says nothing about the write.
int tc_set_0(char* out, std::size_t outsize) {
  Write(out, outsize, Tc{}, false);
  return -1;
}
