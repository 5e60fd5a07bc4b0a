// The simulated SDI output board behind the SPI bus and six GPIO pins:
// the FPGA's 8-bit register file (slave 0 of the SPI master) and its EPCS4
// configuration flash, whose serial lines the host drives through GPIO.
// Board-side access for qvboard and tests.
#pragma once

#include <cstdint>
#include <string>

namespace halyard::board::sdi {

// Register 0 (read-only) holds this version at load.
inline constexpr std::uint8_t kDefaultVersion = 0x13;

// The flash contents, 512 KiB, erased (0xFF) at load: $HALYARD_ROOT/dev/<this>.
inline constexpr const char* kFlashFile = "SDI.flash";
inline constexpr std::uint32_t kFlashSize = 512 * 1024;
inline constexpr std::uint8_t kSiliconId = 0x12;

// GPIO lines of the flash.
inline constexpr std::uint32_t kPinClock = 30, kPinSelect = 5, kPinDataIn = 4, kPinDataOut = 32,
                               kPinEnableA = 33, kPinEnableB = 6;

// Register file. -1 without a loaded board.
int GetRegister(std::uint8_t reg);
int SetRegister(std::uint8_t reg, std::uint8_t value);  // register 0 too

// Fault switches. absent: the board does not answer (SPI reads give 0xFF,
// the flash never drives its data line). stuck_program: page programs
// leave the flash unchanged, so a read-back differs.
enum class Fault { kAbsent, kStuckProgram };
int SetFault(Fault fault, bool on);

// Transaction logs, one line per event, oldest first (the last 4096).
// SPI: "select 0", "write 0 0x83", "read 0 0x5a", "unselect 0".
// Flash: one line per completed instruction: "0xd8 02 00 00" (the opcode
// and at most eight following bytes, then "+N" for N more, " out N" for N
// bytes the flash sent, " busy" when it was ignored because an erase or a
// program was still running: page 5 ms, sector 2 s, bulk 6 s).
std::string SpiLog();
std::string FlashLog();
void ClearLogs();

}  // namespace halyard::board::sdi
