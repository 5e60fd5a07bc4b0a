// Helpers shared by the modules of video control; not for other callers.
#pragma once
#include <cstdint>

#include "video.h"

extern "C" {

// Video user event masks of the contexts video control creates.
inline constexpr std::uint32_t kDigitalMask = 0x20158E;
inline constexpr std::uint32_t kDigitalAsyncMask = 0x21F58E;
inline constexpr std::uint32_t kAnalogMask = 0x1580;
inline constexpr std::uint32_t kAnalogAsyncMask = 0x1F580;
inline constexpr std::uint32_t kBlackBackground = 0x108080;

}  // extern "C"

// One-shot request for a partial-letterbox display after a major change.
extern std::uint8_t partialLetterboxRequest;

// A notice through the menus' message display list (class 0 progress,
// 1 problems), formatted first.
void videoMessage(std::uint32_t messageClass, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A step that the start of video depends on failed fatally: the video
// control task stops serving events.
void videoSuspend();

// Gives the entry the next serial number.
void videoNewSerial(ProgramEntry* entry);

// Starts the PMT monitor of an entry; the library result.
ErrCode videoMonitorPMT(ProgramEntry* entry);

// Cancels the PAT monitor, forgets the PAT and starts the monitor again; a
// failure is printed with `who`, and from 3700 up
// the task suspends itself.
void videoRestartPAT(const char* who);

// True for the two states in which a context cannot be shown or changed.
bool videoContextNotReady(QVVideoContext context);

// The memory flags of a single-context display request.
std::uint32_t videoMemoryFlags();

// The audio stop sequence, printing a fatal result with `text` (a format
// with one %s).
void videoAudioStop(const char* text);

// The transport audio start sequence for `entry`, the caller's name in its
// texts ("displayDigital" ...).
void videoAudioStart(const ProgramEntry* entry, const char* who);

// Clears the partial transport state (flags, sections and lengths).
void videoPartialReset();

// A context about to be deleted is no longer a picture-in-picture picture,
// so the next context of its program takes its place.
extern "C" void videoForgetLayoutContext(QVVideoContext context);

// Screen rectangle from a timing's active size.
void videoSetScreenRect(const DetailedVideoTiming* t);
