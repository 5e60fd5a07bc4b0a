// The front panel's two-line, twenty-column character LCD with its keypad,
// on the I2C bus at 0x50. Commands are 254, a letter and parameter bytes,
// sent as one write; every function returns the write's result (0 when the
// module took it, -1 or the bus driver's result word otherwise).
#pragma once

#include <cstdarg>
#include <cstdint>

extern "C" {

int lcdVprintf(const char* format, va_list arguments);
int lcdPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// generalError when the write fails, else 0.
int LCDPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

int lcdClearScreen(void);
int lcdHome(void);
// column 1 to 20, row 1 to 2; anything else is a programming error.
int lcdSetPosition(int column, int row);
int lcdAutoLineWrap(int on);
int lcdAutoScroll(int on);
// minutes 0 to 180 while turning the light on.
int lcdBacklight(int on, int minutes);
int lcdCursor(int on);
int lcdBlink(int on);
int lcdBumpCursor(int on);
int lcdContrast(int level);
int lcdSetHorizontalBarGraphMode(void);
// A bar of `length` pixels (five to a cell) from column, row: rightwards
// for direction 0, leftwards otherwise; cut to what fits on the line.
int lcdHorizontalBarGraph(int column, int row, int direction, int length);

// Sets the module's bus address back to 0x50 (address 0x1050).
int lcdProgram(void);
// Clears the screen (programming the address when the module does not
// answer), defines the custom characters and shows the banner. 0, or the
// failed write's result.
int lcdInit(void);

// 1 to 4 for a key pressed, -1 to -4 released, 0 for none or a failed read.
int lcdGetButton(void);
int lcdFlushInput(void);
// The first key within `ticks` (0: no limit), else 0.
int lcdWaitForButton(std::uint32_t ticks);

}  // extern "C"
