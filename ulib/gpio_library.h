// GPIO front end: the board's general-purpose pins, the QV3 watchdogs and
// board reset, through the GPIO driver's node "/dev/QVGpio".
#pragma once

#include <cstdint>

extern "C" {

extern int gpioFd;  // -1 until the first call opens the node

// One request on the node, opened on first use: 0, or -1 when the node
// cannot be opened ("GPIO open : ..." printed) or the request fails.
int doGpioIoctl(std::uint32_t request, void* block);

// Each returns -1 on failure, else the driver's output word (the level for
// qv_ReadGPIO); the four QV3 calls return 0.
int qv_pinConfig(std::uint32_t a, std::uint32_t b, std::uint32_t c);
int qv_check_pinConfig(std::uint32_t a, std::uint32_t b);
int qv_SetGPIO(std::uint32_t pin);
int qv_ResetGPIO(std::uint32_t pin);
int qv_GPIOConfig(std::uint32_t pin, std::uint32_t direction);  // 1 output, 0 input
int qv_ReadGPIO(std::uint32_t pin);
int QV3SIOWDStart(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d);
int QV3Reset(std::uint32_t a);
int QV3_EPC_wdTimer_Reload(std::uint32_t a);
int QV3_EPC_wdTimer_Start(std::uint32_t a);

}  // extern "C"
