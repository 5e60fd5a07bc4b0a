// Timecode strings ("HH:MM:SS:FF", ";" before the frames for drop-frame) and
// their arithmetic, frame counts and 9-pin BCD time.
//
// Every operation first halves a rate above 30 (50 works as 25, 60 as 30);
// drop-frame applies at (halved) 30 fps with the drop flag set. Outputs are
// written within `outsize` bytes (at least 12 are needed for a normal-form
// string); an output that does not fit is left empty and gives -1.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t TC_STRSIZE = 12;  // "HH:MM:SS:FF" and its zero

extern const char* tcstr_tc0;  // "00:00:00:00"

int tcstr_reset(char* out, int fps, int drop, std::size_t outsize = TC_STRSIZE);
int tcstr_isvalid(const char* text);
int tcstr_isnormal(const char* text);
int tc_validstr(const char* tc, int fps);
int tcstr_reformat(char* out, const char* text, std::size_t outsize = TC_STRSIZE);
int tc_tcstrFixFormat(char* out, const char* text, std::size_t outsize = TC_STRSIZE);
int tc_fix_tcstr(char* out, const char* text, std::size_t outsize = TC_STRSIZE);
int tcstr_validate(char* out, const char* text, int maxHours, int up, int fps, int drop,
                   std::size_t outsize = TC_STRSIZE);
int tcstr_incremente(char* tc, int fps, int drop, int wrap, int maxHours,
                     std::size_t tcsize = TC_STRSIZE);
int tcstr_decremente(char* tc, int fps, int drop, int wrap, int maxHours,
                     std::size_t tcsize = TC_STRSIZE);
int tcstr_compute_duration(char* out, const char* first, const char* last, int fps, int wrap,
                           int maxHours, std::size_t outsize = TC_STRSIZE);
int tcstr_compute_eom(char* out, const char* start, const char* duration, int fps, int drop,
                      int wrap, int maxHours, std::size_t outsize = TC_STRSIZE);
int tcstr_multiply(char* out, const char* tc, int factor, int fps, int drop, int wrap,
                   int maxHours, std::size_t outsize = TC_STRSIZE);
std::uint32_t tc_tcstr2frames(const char* tc, int fps, int drop);
int tc_frames2tcstr(std::uint32_t frames, int fps, int drop, char* out,
                    std::size_t outsize = TC_STRSIZE);
int tc_frames2tcstr_clip24(std::uint32_t frames, int fps, int drop, char* out,
                           std::size_t outsize = TC_STRSIZE);
int tc_tcstradd(char* out, const char* a, const char* b, int fps, int drop,
                std::size_t outsize = TC_STRSIZE);
int tc_tcstrsub(char* out, const char* a, const char* b, int fps, int drop,
                std::size_t outsize = TC_STRSIZE);
int tc_bcd2tcstr(char* out, const std::uint8_t* bcd, std::size_t outsize = TC_STRSIZE);
int tc_tcstr2bcd(std::uint8_t* bcd, const char* text);
int tc_set_0(char* out, std::size_t outsize = TC_STRSIZE);
