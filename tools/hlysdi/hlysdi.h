// Register access to the SDI output board's FPGA over the SPI bus: one
// 8-bit register per SPI transaction, and the board's detection.
#pragma once

#include <cstdint>

extern "C" {

extern int hlysdi_activated;  // 1 while the board counts as present
// 0 when every SPI request of the last register access was served, else the
// errno of the first that failed (no SPI driver, for one): the value read
// or the write then did not reach the board.
extern int hlysdi_access_errno;

void Write_SDI_Board_Reg(std::uint8_t address, std::uint8_t reg_value);
std::uint8_t Read_SDI_Board_Reg(std::uint8_t address);

// Detects the board: prints its version or the failure line and sets
// hlysdi_activated.
void init_hlysdi(void);
void destroy_hlysdi(void);

}  // extern "C"
