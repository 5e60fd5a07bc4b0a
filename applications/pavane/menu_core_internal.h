// Shared between the menu modules, not part of the menus' interface.
#pragma once

#include <cstddef>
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
// The chooser's table: the ramp, then the highlight, foreground and
// background colours. The main menu's picture shares it.
void FillChooseClut();

// Runs a parameter menu with `highlight` lit: the chosen index, or
// kMenuNoChoice when the menu was left or could not be shown.
std::uint32_t RunMenu(const char* const* items, std::int32_t count, std::uint32_t highlight);
template <std::size_t N>
std::uint32_t RunMenu(const char* const (&items)[N], std::uint32_t highlight = 0) {
  return RunMenu(items, static_cast<std::int32_t>(N), highlight);
}

// Prints a text on the panel's first line and shows the panel.
void PanelShow(const char* text);

// Waits without limit for a key; pointer events are skipped when asked.
// MENU_KEY_NONE when the player stops: the caller leaves without acting.
std::int32_t MenuWaitKey(bool skipPointer, std::uint32_t event[3] = nullptr);
