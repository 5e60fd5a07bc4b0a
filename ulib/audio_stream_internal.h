// Inside the AUDIO_ family: sending one sub-request, laying a record into
// the parameter record, the debug lines and the trace bracket.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "audio_stream.h"
#include "trace.h"

namespace qvaudio {

inline constexpr const char* kModule = "Linux/ulib/QVAudio";

// AudioDebugLevel bits.
inline constexpr std::uint32_t kDebugEntry = 0x1;
inline constexpr std::uint32_t kDebugFields = 0x2;
inline constexpr std::uint32_t kDebugWarnings = 0x20;
inline constexpr std::uint32_t kDebugErrors = 0x40;

inline std::uint32_t Low32(const void* p) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p));
}

// The sub-request `code` with its argument words.
ErrCode Send(HAStream stream, QVA_IOCTL_CODE code, std::initializer_list<std::uintptr_t> args = {});
// The sub-request `code` with a copy of a record that has no address
// fields: its 32-bit word at byte offset B goes into word B / 4 + 1.
ErrCode SendCopy(HAStream stream, QVA_IOCTL_CODE code, const void* record, std::size_t size);
ErrCode SendParam(HAStream stream, QVA_IOCTL_PARAM& param);
void LayWords(QVA_IOCTL_PARAM& param, const void* record, std::size_t size);

// "Warning: LINE ::TEXT" / "ERROR: LINE ::TEXT" under their debug bits.
void Warning(int line, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Error(int line, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The record's fields (its words) under the fields bit.
void DumpRecord(const char* name, const void* record, std::size_t size);
// The size check: a mismatch ends the process.
inline void CheckSize(std::uint32_t size, std::size_t expected, int line, const char* message) {
  if (size != expected) AssertPrint(kModule, line, message);
}

// Runs `body` between the trace lines of `name`, with the entry line of the
// debug switch under `entry_bit` (0: none).
template <typename Body>
ErrCode Traced(const char* name, HAStream stream, std::uint32_t entry_bit, Body body) {
  QVTRACE_IN(TRACE_AUDIO, TRACE_P1, "%s(0x%08X)", name, Low32(stream));
  if ((AudioDebugLevel & entry_bit) != 0) QVA_DbgPrint("%s: stream 0x%08X\n", name, Low32(stream));
  ErrCode result = body();
  QVTRACE_OUT(TRACE_AUDIO, TRACE_P1, name, "%u", static_cast<unsigned>(result));
  return result;
}

// The hold-and-resume bracket around a change to a running output.
template <typename Change>
ErrCode Held(HAStream stream, Change change) {
  std::uint32_t state = 0;
  QVA_GetPlayState(stream, &state);
  const bool playing = state == halyard::board::audio::kPlaying;
  if (playing) Send(stream, QVA_IOCTL_hold_output);
  ErrCode result = change();
  if (playing) result = Send(stream, QVA_IOCTL_resume_output);
  return result;
}

}  // namespace qvaudio
