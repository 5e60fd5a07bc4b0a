/*
 * Turns calls for pins, pin configuration, watchdogs and board reset into requests on the GPIO
 * device node. Each call fills a small block on its stack and hands it to Output if the driver's
 * answer is wanted, or to NoOutput if only success matters. Both go through doGpioIoctl, which
 * opens the node on first use and keeps the descriptor in gpioFd for all later requests. Callers
 * see every failure as -1.
 */
#include "gpio_library.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "halyard/board/board.h"
#include "node_gateway.h"
#include "halyard/board/gpio.h"

namespace gpio = halyard::board::gpio;

namespace {

// The output word of a request that has one, or -1.
template <typename Block>
int Output(std::uint32_t request, Block& block) {
  // The unsigned result word is converted to int, so a result of 0xFFFFFFFF would look the same as
  // a failed request.
  return doGpioIoctl(request, &block) < 0 ? -1 : static_cast<int>(block.result);
}

// Returns 0 or -1, since doGpioIoctl has already reduced the outcome to these two values.
int NoOutput(std::uint32_t request, std::uint32_t a) {
  gpio::WordBlock block{a};
  return doGpioIoctl(request, &block);
}

}  // namespace

extern "C" {

// A negative value means that the node is not open. The variable has external linkage, so its name
// must stay unique in the program.
int gpioFd = -1;

// A failed open leaves gpioFd negative, so the next call tries again. Only the open prints a
// message; a failed request is reported by the return value alone.
int doGpioIoctl(std::uint32_t request, void* block) {
  if (gpioFd < 0) {
    gpioFd = halyard::board::Open(gpio::kNode, O_RDWR);
    if (gpioFd < 0) {
      std::printf("GPIO open : %s\n", std::strerror(errno));
      return -1;
    }
  }
  // Any non-negative return becomes 0, so a return of 5 is lost; answers have to be read from the
  // block.
  return halyard::ulib::RequestOnNode(gpioFd, gpio::kNode, O_RDWR, request, block) < 0 ? -1 : 0;
}

int qv_pinConfig(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  gpio::PinConfigBlock block{a, b, c, 0};
  return Output(gpio::kPinConfig, block);
}

int qv_check_pinConfig(std::uint32_t a, std::uint32_t b) {
  gpio::CheckPinConfigBlock block{a, b, 0};
  return Output(gpio::kCheckPinConfig, block);
}

// Set, reset and read share the layout of PinBlock, so the request number alone decides what
// happens to the pin.
int qv_SetGPIO(std::uint32_t pin) {
  gpio::PinBlock block{pin, 0};
  return Output(gpio::kSetPin, block);
}

int qv_ResetGPIO(std::uint32_t pin) {
  gpio::PinBlock block{pin, 0};
  return Output(gpio::kResetPin, block);
}

int qv_GPIOConfig(std::uint32_t pin, std::uint32_t direction) {
  gpio::ConfigPinBlock block{pin, direction, 0};
  return Output(gpio::kConfigPin, block);
}

// Test for -1 before using the value as a condition, because a failure is non-zero too.
int qv_ReadGPIO(std::uint32_t pin) {
  gpio::PinBlock block{pin, 0};
  return Output(gpio::kReadPin, block);
}

int QV3SIOWDStart(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  gpio::SioWatchdogBlock block{a, b, c, d, 0};
  return Output(gpio::kSioWatchdogStart, block);
}

// These three send a single word and return only 0 or -1.
int QV3Reset(std::uint32_t a) { return NoOutput(gpio::kBoardReset, a); }
int QV3_EPC_wdTimer_Reload(std::uint32_t a) { return NoOutput(gpio::kEpcWatchdogReload, a); }
int QV3_EPC_wdTimer_Start(std::uint32_t a) { return NoOutput(gpio::kEpcWatchdogStart, a); }

}  // extern "C"

// Acts on the descriptor that all requests share. doGpioIoctl opens the node again only if gpioFd
// is negative.
void halyard::ulib::CloseGpioGateway() { CloseNode(gpioFd); }
