// Entry lines of the traced ARIB and ATSC operations: the operation's name
// and its arguments in their order, numbers in decimal and handles and
// addresses as 0x%08X, separated by commas, under the SI module at
// priority P3. Internal to si/.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "psi_library.h"
#include "trace.h"

namespace si {

struct TraceArg {
  std::uint32_t value;
  bool hex;
};
inline TraceArg Num(std::uint32_t v) { return {v, false}; }
inline TraceArg Hex(std::uint32_t v) { return {v, true}; }
inline TraceArg Hex(const void* p) { return {static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)), true}; }

// The entry line of `name` with `args`.
void TraceIn(const char* name, std::initializer_list<TraceArg> args);
// A monitor's: the transport unit, the numbers it takes, the event proc,
// its parameter and the address of the monitor handle.
void TraceMonitorIn(const char* name, std::uint32_t tsd, std::initializer_list<std::uint32_t> numbers,
                    PSIEventProc eventProc, std::uintptr_t userParam, const void* monitor);
// A getter's: the transport unit, the numbers it takes, the address of the
// out-parameter and the time limit.
void TraceGetterIn(const char* name, std::uint32_t tsd, std::initializer_list<std::uint32_t> numbers,
                   const void* out, std::uint32_t timeout);

}  // namespace si
