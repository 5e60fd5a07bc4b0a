/*
 * Turns SPI calls into requests on one descriptor that the whole process shares and that is opened
 * on first need. The calls that return a driver word fill a zeroed block and pass it to Output,
 * which sends it through doSpiIoctl and reads the answer from the block's result field. Reads and
 * writes share Transfer and differ only in the request code.
 */
#include "spi_library.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "halyard/board/board.h"
#include "node_gateway.h"
#include "halyard/board/spi.h"

namespace spi = halyard::board::spi;

namespace {

template <typename Block>
int Output(std::uint32_t request, Block& block) {
  // The result field counts only after a successful request. A driver word of 0xFFFFFFFF converts
  // to -1 and reads like a failure.
  return doSpiIoctl(request, &block) < 0 ? -1 : static_cast<int>(block.result);
}

int Transfer(std::uint32_t request, std::uint8_t slave, std::uint8_t* buffer, std::uint32_t count) {
  spi::TransferBlock block{};
  block.slave = slave;
  // The block carries the buffer's address, so the buffer must stay valid for count bytes until
  // the request returns.
  block.buffer = reinterpret_cast<halyard::board::Addr>(buffer);
  block.count = count;
  return Output(request, block);
}

}  // namespace

extern "C" {

int spiFd = -1;

int doSpiIoctl(std::uint32_t request, void* block) {
  if (spiFd < 0) {
    spiFd = halyard::board::Open(spi::kNode, O_RDWR);
    if (spiFd < 0) {
      std::printf("SPI open : %s\n", std::strerror(errno));
      return -1;
    }
  }
  return halyard::ulib::RequestOnNode(spiFd, spi::kNode, O_RDWR, request, block) < 0 ? -1 : 0;
}

int SPIInit(void) {
  spi::InitBlock block{};
  return Output(spi::kInit, block);
}

int SPIInitMaster(std::uint8_t b0, std::uint8_t b1, std::uint32_t w2, std::uint8_t b3,
                  std::uint32_t w4) {
  spi::InitMasterBlock block{};
  block.b0 = b0;
  block.b1 = b1;
  block.w2 = w2;
  block.b3 = b3;
  block.w4 = w4;
  return Output(spi::kInitMaster, block);
}

int SPIWrite(std::uint8_t slave, std::uint8_t* buffer, std::uint32_t count) {
  return Transfer(spi::kWrite, slave, buffer, count);
}

int SPIRead(std::uint8_t slave, std::uint8_t* buffer, std::uint32_t count) {
  return Transfer(spi::kRead, slave, buffer, count);
}

int SPISelectSlave(std::uint8_t slave) {
  spi::SlaveBlock block{};
  block.slave = slave;
  return Output(spi::kSelect, block);
}

int SPIUnSelectSlave(std::uint8_t slave) {
  spi::SlaveBlock block{};
  block.slave = slave;
  // Does not go through Output, so the block's result is never read.
  return doSpiIoctl(spi::kUnselect, &block);
}

int SpiTerminate(void) {
  if (spiFd >= 0) halyard::board::Close(spiFd);
  // The -1 is what makes the next doSpiIoctl open the node again.
  spiFd = -1;
  return -1;
}

}  // extern "C"

void halyard::ulib::CloseSpiGateway() { CloseNode(spiFd); }
