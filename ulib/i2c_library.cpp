// The I2C bus's front end.
#include "i2c_library.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "halyard/board/board.h"
#include "halyard/board/i2c.h"

namespace {

namespace i2c = halyard::board::i2c;

// Opens the node for this one request and always closes it again.
int I2cRequest(std::uint32_t request, i2c::Block* block) {
  int fd = halyard::board::Open(i2c::kNode, O_RDWR);
  if (fd < 0) {
    std::printf("I2C open : %s\n", std::strerror(errno));
    return -1;
  }
  int rc = halyard::board::Request(fd, request, block) < 0 ? -1 : 0;
  int err = errno;
  halyard::board::Close(fd);
  errno = err;
  return rc;
}

int Transfer(std::uint32_t request, std::uint32_t addressWord, std::uint32_t mode,
             std::uint32_t subaddress, const void* buffer, std::uint32_t count) {
  i2c::Block b{static_cast<std::uint16_t>(addressWord & 0xFFFF), mode, subaddress,
               reinterpret_cast<halyard::board::Addr>(buffer), count, 0};
  if (I2cRequest(request, &b) < 0) return -1;
  return static_cast<int>(b.result);
}

}  // namespace

extern "C" {

int i2cWrite(std::uint32_t addressWord, std::uint32_t mode, std::uint32_t subaddress,
             const void* buffer, std::uint32_t count) {
  return Transfer(i2c::kWrite, addressWord, mode, subaddress, buffer, count);
}

int i2cRead(std::uint32_t addressWord, std::uint32_t mode, std::uint32_t subaddress, void* buffer,
            std::uint32_t count) {
  return Transfer(i2c::kRead, addressWord, mode, subaddress, buffer, count);
}

}  // extern "C"
