#include "bitbuffer.h"

#include <cstdlib>


namespace {

// Bits left before the end; negative once a skip went past it.
int64_t BitsLeft(const bitBuffer* b) {
  return static_cast<int64_t>(b->length) * 8 - static_cast<int64_t>(b->position);
}

}  // namespace

extern "C" {

ErrCode bitBufferCreate(bitBuffer** reader, const uint8_t* data, uint32_t length) {
  auto* b = static_cast<bitBuffer*>(std::calloc(1, sizeof(bitBuffer)));
  if (b == nullptr) return outOfCPUMemoryError;
  b->data = data;
  b->length = length;
  *reader = b;
  return noError;
}

ErrCode bitBufferDestroy(bitBuffer* reader) {
  std::free(reader);
  return noError;
}

uint32_t bitBufferGetBits(bitBuffer* b, uint8_t n) {
  if (n > 32) AssertPrint("Linux/ulib/bitbuffer", 104, "numberOfBits > 32");
  if (n == 0) return 0;
  if (static_cast<int64_t>(n) > BitsLeft(b)) {
    LogPrint("Warning: %s %d\n", "bitBuffer Overrun! ", n);
    b->error = 1;
    b->position = b->length * 8;
    return 0;
  }
  // Up to five bytes hold the bits: gather them into 64 bits, then cut.
  uint32_t first = b->position / 8;
  uint32_t skip = b->position % 8;
  uint32_t bytes = (skip + n + 7) / 8;
  uint64_t acc = 0;
  for (uint32_t i = 0; i < bytes; ++i) acc = (acc << 8) | b->data[first + i];
  uint32_t drop = bytes * 8 - skip - n;
  uint64_t mask = (n == 32) ? 0xFFFFFFFFull : ((1ull << n) - 1);
  b->position += n;
  return static_cast<uint32_t>((acc >> drop) & mask);
}

void bitBufferSkipBits(bitBuffer* b, uint16_t n) {
  b->position += n;
  if (BitsLeft(b) < 0) b->error = 1;
}

const uint8_t* bitBufferGetBytePointer(bitBuffer* b) {
  // Computed as an address: after a skip past the end it points beyond the data.
  return reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(b->data) + b->position / 8);
}

uint8_t bitBufferCheckError(bitBuffer* b) { return b->error; }

}  // extern "C"
