#include "bitbuffer.h"

#include <cstdlib>

#include "halyard/bitreader.h"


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
  // The board's bounded reader does the reading; this one keeps its place.
  halyard::BitReader r(b->data, b->length);
  r.skip(b->position);
  uint32_t value = r.u(n);
  if (!r.ok()) {
    LogPrint("Warning: %s %d\n", "bitBuffer Overrun! ", n);
    b->error = 1;
    b->position = b->length * 8;
    return 0;
  }
  b->position += n;
  return value;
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
