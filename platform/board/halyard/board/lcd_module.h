// The front panel's character LCD module on the I2C bus: two lines of
// twenty columns and a four-key keypad, answering at bus address 0x50.
// Board side: what a test reads from the screen and the keys it presses.
#pragma once

#include <cstdint>
#include <string>

namespace halyard::board::lcd {

inline constexpr const char* kDriver = "i2c.lcd";
inline constexpr int kColumns = 20;
inline constexpr int kRows = 2;
inline constexpr std::uint8_t kDefaultAddress = 0x50;
// Flag bits of the address word that reach the module at any address, for
// the address-programming command.
inline constexpr std::uint8_t kProgrammingFlags = 0x10;

// Glyphs the module draws for bar graphs: a full five-pixel cell, and a
// partial cell of n pixels (1 to 4) as kBarPartial + n.
inline constexpr std::uint8_t kBarFull = 0xFF;
inline constexpr std::uint8_t kBarPartial = 0xF0;

// The keypad's four keys, by the byte the module sends when one is
// pressed; its lower-case letter is the release.
inline constexpr char kKeypadKeys[] = {'A', 'B', 'F', 'G'};

struct Screen {
  std::string line[kRows];   // kColumns bytes each, as the module shows them
  int column, row;           // cursor, 1-based (column 21: past the end)
  bool wrap, scroll, cursor, blink, bump;
  bool backlight;
  int backlight_minutes;
  int contrast;
  bool bar_mode;             // horizontal bar graph mode selected
  std::uint8_t address;      // bus address the module answers
  std::uint8_t custom[8][8]; // custom character rows
  std::uint32_t unknown_commands;
};

// False when no board is loaded.
bool ReadScreen(Screen* out);
// Queues a keypad byte as the module sends it ('A', 'b', ...); -1 with
// errno ENOENT without a board, ENOSPC when the keypad buffer is full.
int PressButton(std::uint8_t code);
// Makes the module answer another address (0 for none: unplugged).
int SetAddress(std::uint8_t address);

}  // namespace halyard::board::lcd
