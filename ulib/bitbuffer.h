// Most-significant-bit-first reader over a byte array: every table parser
// reads its sections through one of these. An overrun never stops a parse: the
// read returns 0 and raises the error flag, which the parser tests at the end.
#pragma once

#include <cstdint>

#include "qv_errors.h"

extern "C" {

struct bitBuffer {
  const uint8_t* data;  // first byte
  uint32_t length;      // bytes
  uint32_t position;    // bits read so far, from the MSB of the first byte
  uint8_t error;        // 1 once a read or skip passed the end
};

ErrCode bitBufferCreate(bitBuffer** reader, const uint8_t* data, uint32_t length);
ErrCode bitBufferDestroy(bitBuffer* reader);
uint32_t bitBufferGetBits(bitBuffer* reader, uint8_t numberOfBits);
void bitBufferSkipBits(bitBuffer* reader, uint16_t numberOfBits);
const uint8_t* bitBufferGetBytePointer(bitBuffer* reader);
uint8_t bitBufferCheckError(bitBuffer* reader);

}  // extern "C"
