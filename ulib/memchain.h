// Chained arena that owns everything one parsed table allocates; freed in one
// call. A chain may carry a limit on the user bytes it hands out.
#pragma once

#include <cstddef>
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
// A chain on the standard allocator with one zeroed block of `size` bytes,
// made in one go: a parsed record and everything it points to. Returns the
// block, or null when memory runs out. Internal to the library.
void* memChainCreateWithBlock(memChain** chain, uint32_t size);

// A chain on the standard allocator and free carves its blocks out of a
// few large slabs; the carving state follows the chain record in its
// allocation. Internal to the library: memChainAllocQuick carves in line
// where a block fits the current slab and leaves every other case to
// memChainAlloc.
void* memChainStandardAlloc(uint32_t size);
void memChainStandardFree(void** block);
struct memChainArena {
  uint8_t* cursor;
  uint8_t* end;
  void* slabs;        // slabs after the first, newest first
  uint32_t nextSlab;  // size of the next slab
  uint32_t firstSlab; // size of the slab after the chain record
};
inline constexpr std::size_t kMemChainRecord = (sizeof(memChain) + 15) & ~std::size_t{15};

inline void* memChainAllocQuick(memChain* chain, uint32_t size) {
  if (chain == nullptr || chain->magic != MEMCHAIN_MAGIC || chain->allocFn != memChainStandardAlloc ||
      chain->freeFn != memChainStandardFree || size > 4096 ||
      (chain->memLimit != 0 && chain->memLimit < static_cast<uint64_t>(size) + chain->totalUserBytes))
    return memChainAlloc(chain, size);
  auto* arena = reinterpret_cast<memChainArena*>(reinterpret_cast<uint8_t*>(chain) + kMemChainRecord);
  uint32_t bytes = (size + sizeof(memChainBlock) + 7) & ~7u;
  if (static_cast<std::size_t>(arena->end - arena->cursor) < bytes) return memChainAlloc(chain, size);
  uint8_t* raw = arena->cursor;
  arena->cursor += bytes;
  // Whole words: the block and its padding to the next one.
  for (uint32_t i = 0; i < bytes; i += 8) *reinterpret_cast<uint64_t*>(raw + i) = 0;
  auto* block = reinterpret_cast<memChainBlock*>(raw);
  block->userData = raw + sizeof(memChainBlock);
  block->next = chain->head;
  chain->head = block;
  chain->numBlocks += 1;
  chain->totalBytes += size + static_cast<uint32_t>(sizeof(memChainBlock));
  chain->totalUserBytes += size;
  return block->userData;
}
