// The remote-control receiver's front end: each call is one request on
// "/dev/QVIR" with a block on the caller's stack.
#include "ir_library.h"

#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "halyard/board/board.h"
#include "node_gateway.h"
#include "halyard/board/ir.h"
#include "qv_errors.h"

namespace {

namespace ir = halyard::board::ir;

// Set by the first IR call (made before other tasks use the node).
std::atomic<int> IRDeviceHandle{-1};

// 0, or -1 with errno kept for the caller's message.
int IrRequest(std::uint32_t request, void* block) {
  int fd = IRDeviceHandle.load();
  if (fd < 0) {
    fd = halyard::board::Open(ir::kNode, O_RDWR);
    if (fd < 0) {
      int err = errno;
      std::printf("IR open\n: %s\n", std::strerror(err));
      errno = err;
      return -1;
    }
    // Two first calls at once keep one descriptor between them.
    int none = -1;
    if (!IRDeviceHandle.compare_exchange_strong(none, fd)) {
      halyard::board::Close(fd);
      fd = none;
    }
  }
  return halyard::ulib::RequestOnNode(IRDeviceHandle, ir::kNode, O_RDWR, request, block) < 0 ? -1 : 0;
}

// Issues the request; on failure prints "<name>: ioctl failed" with the
// system's error text. Returns the request's 0 or -1.
int Issue(const char* name, std::uint32_t request, void* block) {
  int rc = IrRequest(request, block);
  if (rc < 0) std::printf("%s: ioctl failed\n: %s\n", name, std::strerror(errno));
  return rc;
}

}  // namespace

extern "C" {

int kbdInit(std::uint32_t horizontalRange, std::uint32_t verticalRange, std::uint8_t third,
            std::uint32_t fourth) {
  ir::InitBlock b{horizontalRange, verticalRange, third, fourth, 0};
  if (Issue("kbdInit", ir::kInit, &b) < 0) return generalError;
  return static_cast<int>(b.result);
}

int kbdGetEvent(std::int32_t wait, std::uint32_t event[3]) {
  ir::GetEventBlock b{static_cast<std::uint32_t>(wait), {0, 0, 0}, 0};
  if (Issue("kbdGetEvent", ir::kGetEvent, &b) < 0) return generalError;
  if (event != nullptr) std::memcpy(event, b.event, sizeof b.event);
  return b.key;
}

int kbdReset(void) {
  ir::WordBlock b{0};
  if (Issue("kbdReset", ir::kReset, &b) < 0) return generalError;
  return static_cast<int>(b.word);
}

std::uint32_t kbdKeyName(std::uint16_t keyCode) {
  ir::KeyNameBlock b{keyCode, 0};
  if (Issue("kbdKeyName", ir::kKeyName, &b) < 0) return 0;
  return b.name;
}

std::uint32_t kbdFlush(void) {
  ir::FlushBlock b{0};
  if (Issue("kbdFlush", ir::kFlush, &b) < 0) return 0;
  return b.result;
}

int kbdTest(std::uint32_t argument) {
  ir::WordBlock b{argument};
  return Issue("kbdTest", ir::kTest, &b);
}

int ir_configure_clock(std::uint8_t b0, std::uint8_t b1, std::uint32_t w2, std::uint32_t w3,
                       std::uint8_t b4) {
  ir::ConfigureClockBlock b{b0, b1, w2, w3, b4};
  return Issue("ir_configure_clock", ir::kConfigureClock, &b);
}

int ir_configure_feature_size(std::uint32_t w) {
  ir::WordBlock b{w};
  return Issue("ir_configure_feature_size", ir::kConfigureFeatureSize, &b);
}

int ir_configure_mode(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
  ir::ConfigureModeBlock b{{b0, b1, b2, b3}};
  return Issue("ir_configure_mode", ir::kConfigureMode, &b);
}

int ir_reset_callback_cnt(std::uint32_t w0, std::uint32_t w1, std::uint32_t w2) {
  ir::ResetCallbackCountBlock b{{w0, w1, w2}};
  return Issue("ir_reset_callback_cnt", ir::kResetCallbackCount, &b);
}

int ir_stop(std::uint8_t v) {
  ir::ByteBlock b{v};
  return Issue("ir_stop", ir::kIrStop, &b);
}

int ir_reset_bufs(std::uint8_t v) {
  ir::ByteBlock b{v};
  return Issue("ir_reset_bufs", ir::kIrResetBuffers, &b);
}

int ir_terminate(std::uint8_t v) {
  ir::ByteBlock b{v};
  return Issue("ir_terminate", ir::kIrTerminate, &b);
}

int irb_write(std::uint32_t w0, std::uint32_t w1) {
  ir::TwoWordBlock b{w0, w1};
  return Issue("irb_write", ir::kIrbWrite, &b);
}

int ir_init(std::uint8_t v) {
  ir::ByteResultBlock b{v, static_cast<std::uint32_t>(-1)};
  Issue("ir_init", ir::kIrInit, &b);
  return static_cast<int>(b.result);
}

int ir_start(std::uint8_t v) {
  ir::ByteResultBlock b{v, static_cast<std::uint32_t>(-1)};
  Issue("ir_start", ir::kIrStart, &b);
  return static_cast<int>(b.result);
}

int irr_read(std::uint32_t w0, std::uint32_t w1) {
  ir::TwoWordResultBlock b{w0, w1, 0};
  Issue("irr_read", ir::kIrrRead, &b);
  return static_cast<int>(b.result);
}

int rfr_read(std::uint32_t w0, std::uint32_t w1) {
  ir::TwoWordResultBlock b{w0, w1, 0};
  Issue("rfr_read", ir::kRfrRead, &b);
  return static_cast<int>(b.result);
}

int irb_dma_write(std::uint32_t w0, std::uint32_t w1) {
  ir::TwoWordResultBlock b{w0, w1, static_cast<std::uint32_t>(-1)};
  Issue("irb_dma_write", ir::kIrbDmaWrite, &b);
  return static_cast<int>(b.result);
}

int IRTerminate(void) {
  int fd = IRDeviceHandle.exchange(-1);
  if (fd >= 0) halyard::board::Close(fd);
  return -1;
}

}  // extern "C"

void halyard::ulib::CloseIrGateway() { CloseNode(IRDeviceHandle); }
