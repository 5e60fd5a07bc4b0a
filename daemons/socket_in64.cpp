#include "socket_in64.h"

std::uint64_t ntoh64(std::uint64_t value) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return value;
#else
  return __builtin_bswap64(value);
#endif
}

std::uint64_t hton64(std::uint64_t value) { return ntoh64(value); }
