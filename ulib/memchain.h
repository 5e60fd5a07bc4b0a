// Chained arena that owns everything one parsed table allocates; freed in one
// call. A chain may carry a limit on the user bytes it hands out.
#pragma once

#include <cstdint>

#include "qv_errors.h"

extern "C" {

typedef void* (*memChainAllocFunc)(uint32_t size);
// Takes the address of the variable holding the block, in the manner of OS_Free.
typedef void (*memChainFreeFunc)(void** block);

#define MEMCHAIN_MAGIC 0x45CBA9D1u

// Block header; the user data follows it. Two address words and, on a 32-bit
// build, two unused words, so the header is 16 bytes either way.
struct memChainBlock {
  void* userData;        // 8-byte aligned: header + 16 rounded down to 8
  memChainBlock* next;   // the next older block
#if UINTPTR_MAX == 0xFFFFFFFFu
  uint32_t unused[2];
#endif
};
static_assert(sizeof(memChainBlock) == 16, "block header is 16 bytes");

struct memChain {
  uint32_t magic;            // MEMCHAIN_MAGIC while valid
  uint32_t memLimit;         // user bytes allowed, 0 = no limit
  memChainAllocFunc allocFn;
  memChainFreeFunc freeFn;
  uint32_t numBlocks;
  uint32_t totalBytes;       // the chain record plus, per block, its size + 16
  uint32_t totalUserBytes;   // sum of the sizes asked for
  memChainBlock* head;       // newest block
};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(memChain) == 32, "chain record is 32 bytes on the board");
#endif

struct memChainParams {
  uint32_t memLimit;          // 0 = no limit
  memChainAllocFunc allocFn;  // 0 = the standard allocator
  memChainFreeFunc freeFn;    // 0 = OS_Free
};

ErrCode memChainCreate(memChain** chain, const memChainParams* params);
void* memChainAlloc(memChain* chain, uint32_t size);
ErrCode memChainDestroy(memChain* chain);

}  // extern "C"

// memChainCreate for a chain that expects to hand out about
// `expectedBytes` (blocks with their headers): on the standard allocator
// they then come from one heap request. Internal to the library.
ErrCode memChainCreateSized(memChain** chain, const memChainParams* params, uint32_t expectedBytes);
