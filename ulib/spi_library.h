// SPI front end: the master side of the chip's SPI controller, through the
// SPI driver's node "/dev/QVSpi". Select, transfer and release are separate
// calls: a caller sharing the bus between tasks serialises them itself.
#pragma once

#include <cstdint>

extern "C" {

extern int spiFd;  // -1 until the first call opens the node

// One request on the node, opened on first use: 0, or -1 when the node
// cannot be opened ("SPI open : ..." printed) or the request fails.
int doSpiIoctl(std::uint32_t request, void* block);

// Each returns -1 on failure, else the driver's output word;
// SPIUnSelectSlave returns 0.
int SPIInit(void);
int SPIInitMaster(std::uint8_t b0, std::uint8_t b1, std::uint32_t w2, std::uint8_t b3,
                  std::uint32_t w4);
int SPIWrite(std::uint8_t slave, std::uint8_t* buffer, std::uint32_t count);
int SPIRead(std::uint8_t slave, std::uint8_t* buffer, std::uint32_t count);
int SPISelectSlave(std::uint8_t slave);
int SPIUnSelectSlave(std::uint8_t slave);

// Closes the node; the next call opens it again. Returns -1.
int SpiTerminate(void);

}  // extern "C"
