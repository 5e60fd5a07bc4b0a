// Update of the SDI board's EPCS4 configuration flash, whose serial lines
// the host drives bit by bit through GPIO pins once it holds them.
#pragma once

#include <cstdint>

extern "C" {

// Bytes of the EPCS4; an image larger than this is refused.
inline constexpr std::uint32_t kEpcs4Size = 512 * 1024;

// Starts an instruction (clock low, chip select low) and clocks out the
// code most significant bit first; the caller raises chip select to end it.
void EPCS_Send_Command(std::uint8_t command);
// Clocks out one data byte least significant bit first.
void EPCS_Send_Data(std::uint8_t command);
std::uint8_t EPCS_Check_Silicon_ID(void);
void EPCS_Erase_Sector(std::uint32_t sector);

// Erases what the image needs sector by sector (sdiflash), writes the file
// from address 0, reads it back; reports by text on standard output.
// 0 when the flash holds the file, -1 after any failure it reported.
int Update_FPGA_Flash(const char* FileName);
// The same with one bulk erase of the whole device (spictl).
int Update_FPGA_Flash_Bulk(const char* FileName);

void EPCS_Check_Status_Reg(void);
std::uint8_t EPCS_Read_Status_Reg(void);
void EPCS_Write_Status_Reg(std::uint8_t status);
std::uint8_t Read_Flash_Byte(std::uint32_t address);
void Write_Flash_Byte(std::uint32_t address, std::uint8_t data);

}  // extern "C"
