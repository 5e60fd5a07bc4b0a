// Shared between the menu modules, not part of the menus' interface.
#pragma once

#include <cstdint>

// The panel is the first entry of the panel display list.
inline constexpr int kPanelEntry = 0;

// The caller's input table (13 words) handed to UIInit, or null before it.
std::uint32_t* UIInputTable();

// Inputs without programs: the analogue inputs and the audio input modes.
inline bool InputHasNoPrograms(std::int32_t input) {
  return (input >= 6 && input <= 8) || (input >= 10 && input <= 12);
}

// The menus' colour ramp: entries below 64 blue, below 128 green, the rest
// up to rampEnd (exclusive) red, all at alpha 0x60.
void FillMenuRampClut(std::uint32_t* table, std::uint32_t rampEnd);
