// Front end of the I2C bus driver ("/dev/QVi2c"). Every call opens the
// node, issues one request and closes it again.
#pragma once

#include <cstdint>

extern "C" {

// addressWord: bits 0-7 the device's 8-bit bus address (write form), bits
// 8-15 the driver's transfer flags; higher bits are dropped. mode 0 is a
// plain transfer, 1 sends `subaddress` ahead of the data. Both return the
// driver's result word, or -1 when the node cannot be opened or the
// request fails (for instance no device answers the address).
int i2cWrite(std::uint32_t addressWord, std::uint32_t mode, std::uint32_t subaddress,
             const void* buffer, std::uint32_t count);
int i2cRead(std::uint32_t addressWord, std::uint32_t mode, std::uint32_t subaddress, void* buffer,
            std::uint32_t count);

}  // extern "C"
