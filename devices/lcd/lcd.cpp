// Front-panel LCD: text and escape commands to the module, key reads from
// its keypad, all through the I2C front end.
#include "lcd.h"

#include <cstdio>

#include "i2c_library.h"
#include "os_task.h"
#include "qv_errors.h"

namespace {

// Formats text and command bytes printf-style and sends them to the module at kAddress. The
// display calls all end in lcdVprintf, which hands the formatted bytes to one i2cWrite; lcdProgram
// alone writes directly, to its own address. Input runs the other way: lcdGetButton reads one byte
// and looks it up in kButtons, and lcdFlushInput and lcdWaitForButton poll through it. Nothing is
// remembered between calls.
constexpr const char* kModule = "../devices/lcd/lcd";
constexpr std::uint32_t kAddress = 0x50;
constexpr std::uint32_t kProgramAddress = 0x1050;
constexpr int kCommand = 254;
constexpr int kColumns = 20;
constexpr int kRows = 2;
constexpr int kMaxBacklightMinutes = 180;

// Row bytes of custom characters 0 to 3.
constexpr std::uint8_t kCustomCharacters[4][8] = {
    {0, 0, 1, 2, 21, 11, 23, 15},
    {16, 8, 16, 8, 20, 26, 29, 30},
    {23, 11, 5, 2, 1, 2, 1, 0},
    {29, 26, 21, 8, 16, 0, 0, 0},
};

// Keypad bytes (bit 7 dropped) and their key codes.
struct Button {
  std::uint8_t byte;
  int code;
};
constexpr Button kButtons[] = {
    {'A', 1}, {'B', 2}, {'F', 3}, {'G', 4}, {'a', -1}, {'b', -2}, {'f', -3}, {'g', -4},
};

int Switch(int on, char on_letter, char off_letter) {
  return lcdPrintf("%c%c", kCommand, on ? on_letter : off_letter);
}

void CheckPosition(int column, int row, int column_line, int row_line) {
  if (column < 1 || column > kColumns) AssertPrint(kModule, column_line, "column out of range\n");
  if (row < 1 || row > kRows) AssertPrint(kModule, row_line, "row out of range\n");
}

}  // namespace

extern "C" {

int lcdVprintf(const char* format, va_list arguments) {
  char text[256];
  int n = std::vsnprintf(text, sizeof text, format, arguments);
  // Embedded zero bytes (custom character 0, zero rows) are part of the
  // text: the count is what the format produced, cut to the buffer.
  if (n < 0) n = 0;
  // vsnprintf returns the length the whole text needed, even when it did not fit: 300 is cut to
  // 255, the bytes stored before the terminator.
  if (n > static_cast<int>(sizeof text) - 1) n = sizeof text - 1;
  return i2cWrite(kAddress, 0, 0, text, static_cast<std::uint32_t>(n));
}

int lcdPrintf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int rc = lcdVprintf(format, ap);
  va_end(ap);
  return rc;
}

int LCDPrintf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int rc = lcdVprintf(format, ap);
  va_end(ap);
  return rc != 0 ? static_cast<int>(generalError) : 0;
}

int lcdClearScreen(void) { return lcdPrintf("%c%c", kCommand, 'X'); }

int lcdHome(void) { return lcdPrintf("%c%c", kCommand, 'H'); }

int lcdSetPosition(int column, int row) {
  CheckPosition(column, row, 296, 297);
  return lcdPrintf("%c%c%c%c", kCommand, 'G', column, row);
}

int lcdAutoLineWrap(int on) { return Switch(on, 'C', 'D'); }

int lcdAutoScroll(int on) {
  // Turning scrolling on also sends 'C', the wrap-on letter of lcdAutoLineWrap; turning it off
  // sends only 'R', so wrapping stays on.
  if (on) return lcdPrintf("%c%c%c%c", kCommand, 'C', kCommand, 'Q');
  return lcdPrintf("%c%c", kCommand, 'R');
}

int lcdBacklight(int on, int minutes) {
  if (!on) return lcdPrintf("%c%c", kCommand, 'F');
  if (minutes < 0 || minutes > kMaxBacklightMinutes)
    AssertPrint(kModule, 398, "backlight minutes out of range\n");
  return lcdPrintf("%c%c%c", kCommand, 'B', minutes);
}

int lcdCursor(int on) { return Switch(on, 'J', 'K'); }

int lcdBlink(int on) { return Switch(on, 'S', 'T'); }

int lcdBumpCursor(int on) { return Switch(on, 'L', 'M'); }

int lcdContrast(int level) { return lcdPrintf("%c%c%c", kCommand, 'P', level & 255); }

int lcdSetHorizontalBarGraphMode(void) { return lcdPrintf("%c%c", kCommand, 'h'); }

int lcdHorizontalBarGraph(int column, int row, int direction, int length) {
  CheckPosition(column, row, 591, 592);
  int flag = direction != 0 ? 1 : 0;
  // The line is 20 cells of 5 pixels. At column 5, 20 pixels lie to the left, so a length of 90 is
  // cut to 20 leftwards or 80 rightwards.
  int before = (column - 1) * 5;  // pixels left of the column
  if (length < 0) {
    length = 0;
  } else if (flag) {
    if (length > before) length = before;
  } else if (before + length > 100) {
    length = 100 - before;
  }
  return lcdPrintf("%c%c%c%c%c%c", kCommand, '|', column, row, flag, length);
}

int lcdProgram(void) {
  // 'P' is 0x50 in ASCII, the same value as kAddress.
  const std::uint8_t command[] = {kCommand, '3', 'P'};
  return i2cWrite(kProgramAddress, 0, 0, command, sizeof command);
}

int lcdInit(void) {
  if (lcdClearScreen() != 0) {
    // The result of programming is ignored because the second clear, sent to kAddress, decides
    // whether the module now answers.
    lcdProgram();
    int rc = lcdClearScreen();
    if (rc != 0) return rc;
  }
  lcdAutoLineWrap(0);
  for (int n = 0; n < 4; ++n) {
    const std::uint8_t* r = kCustomCharacters[n];
    lcdPrintf("%c%c%c%c%c%c%c%c%c%c%c", kCommand, 'N', n, r[0], r[1], r[2], r[3], r[4], r[5], r[6],
              r[7]);
  }
  lcdPrintf("Ravelin9 %s\n", "Linux 5.0");
  lcdContrast(120);
  return 0;
}

int lcdGetButton(void) {
  std::uint8_t byte = 0;
  if (i2cRead(kAddress, 0, 0, &byte, 1) != 0) return 0;
  // With bit 7 dropped, 0xC1 becomes 0x41, 'A', and gives key code 1.
  byte &= 0x7F;
  for (const Button& b : kButtons)
    if (b.byte == byte) return b.code;
  // The module sends no other codes; anything else counts as no key.
  return 0;
}

int lcdFlushInput(void) {
  // A failed read or an unlisted byte also gives 0, so either ends the flush.
  while (lcdGetButton() != 0) {
  }
  return 0;
}

int lcdWaitForButton(std::uint32_t ticks) {
  std::uint32_t step = OS_GetTicksPerSecond() / 10;
  // Rounds up to whole tenth-second steps: at 100 ticks per second, 25 ticks give (25 + 9) / 10 =
  // 3 polls. The 64-bit sum cannot wrap for large tick counts.
  std::uint64_t polls = (std::uint64_t{ticks} + step - 1) / step;
  for (std::uint64_t i = 0; ticks == 0 || i < polls; ++i) {
    int key = lcdGetButton();
    // Release codes are negative, not 0, so letting go of a key ends the wait too.
    if (key != 0) return key;
    OS_Delay(step);
  }
  return 0;
}

}  // extern "C"
