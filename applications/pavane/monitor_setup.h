// What the configuration read shares with the monitor-setup screen: the
// single-byte flags between the screen, its boot remote task and the
// configuration, and the screen's two entry points.
#pragma once

#include <atomic>
#include <cstdint>

#include "video_display.h"

namespace pavane::setup {

// Set by the remote task, read (and cleared) by the screen.
extern std::atomic<std::uint8_t> displaySelected;
// Set once GUIDE was seen before the first probe picture; never cleared.
extern std::atomic<std::uint8_t> deleteSettings;
// Set once the probe has shown its first picture; never cleared.
extern std::atomic<std::uint8_t> displayinitialized;
// Set to end the remote task; the task clears it as it ends.
extern std::atomic<std::uint8_t> bRemoteSelected;
extern std::uint8_t gbAnalogSrc;
extern std::uint8_t notInitialized;  // the colour bars must be loaded again

// What a setup chose.
struct Choice {
  QVVideoDisplay* display;     // a standard description (never freed)
  DetailedVideoTiming* timing; // the chosen (or probed) output timing
  std::uint32_t force;
  std::uint32_t aux;
};

// The probe: cycles the safe output signals until ENTER picks one; fills
// the description, timing and force, and sets aux 4. `aux` is the aux
// setting to show the probe with. False when the player was asked to stop
// first (the choice is not filled).
bool MonitorProbe(Choice* choice, std::uint32_t background, std::uint32_t aux);

// How the four levels ended: the last level confirmed (the choice is
// filled), EXIT, or the player asked to stop.
enum class SetupEnd { kConfirmed, kPanic, kStopped };

// The four levels from level 1. Choosing "Output=Input" clears
// *allowOutputEqualsInput.
SetupEnd RunSetupLevels(Choice* choice, std::uint32_t background, std::int8_t* allowOutputEqualsInput);

// The timing last previewed on the timing level (none after "Output=Input").
DetailedVideoTiming* GlobalTiming();

// Takes the screen's pictures off the display and frees the windows and
// the colour bars (they are loaded again by the next set-up).
void ReleaseScreen();

}  // namespace pavane::setup
