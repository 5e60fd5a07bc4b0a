// Register access to the SDI output board's FPGA over the SPI bus: one
// 8-bit register per SPI transaction, and the board's detection.
#pragma once

#include <cstdint>

extern "C" {

extern int hlysdi_activated;  // 1 while the board counts as present

void Write_SDI_Board_Reg(std::uint8_t address, std::uint8_t reg_value);
std::uint8_t Read_SDI_Board_Reg(std::uint8_t address);

// Detects the board: prints its version or the failure line and sets
// hlysdi_activated.
void init_hlysdi(void);
void destroy_hlysdi(void);

}  // extern "C"
