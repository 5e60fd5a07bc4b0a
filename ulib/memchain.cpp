#include "memchain.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os_kernel.h"

namespace {

constexpr uint32_t kHeader = sizeof(memChainBlock);

void* StandardAlloc(uint32_t size) { return std::malloc(size); }
void StandardFree(void** block) { OS_Free(block); }

void CheckMagic(const memChain* chain, int line) {
  if (chain == nullptr || chain->magic != MEMCHAIN_MAGIC)
    AssertPrint("Linux/ulib/memchain", line, "Not valid memChain.\n");
}

}  // namespace

extern "C" {

ErrCode memChainCreate(memChain** chain, const memChainParams* params) {
  if (chain == nullptr) AssertPrint("Linux/ulib/memchain", 53, "memChainCreate():param error");
  if (params == nullptr) AssertPrint("Linux/ulib/memchain", 54, "memChainCreate():param error");
  memChainAllocFunc allocFn = params->allocFn != nullptr ? params->allocFn : StandardAlloc;
  auto* c = static_cast<memChain*>(allocFn(sizeof(memChain)));
  if (c == nullptr) return outOfCPUMemoryError;
  std::memset(c, 0, sizeof(memChain));
  c->memLimit = params->memLimit;
  c->allocFn = allocFn;
  c->freeFn = params->freeFn != nullptr ? params->freeFn : StandardFree;
  c->magic = MEMCHAIN_MAGIC;
  c->totalBytes = sizeof(memChain);
  *chain = c;
  return noError;
}

void* memChainAlloc(memChain* chain, uint32_t size) {
  CheckMagic(chain, 153);
  // 64-bit sums: a huge request must not wrap past the limit or the header.
  uint64_t wanted = static_cast<uint64_t>(size) + chain->totalUserBytes;
  if (chain->memLimit != 0 && chain->memLimit < wanted) {
    std::printf("memLimit exceeded.  totalUserBytes=%d\n", static_cast<int>(chain->totalUserBytes));
    return nullptr;
  }
  if (static_cast<uint64_t>(size) + kHeader > UINT32_MAX) return nullptr;
  void* raw = chain->allocFn(size + kHeader);
  if (raw == nullptr) return nullptr;
  std::memset(raw, 0, size + kHeader);
  auto* block = static_cast<memChainBlock*>(raw);
  uintptr_t user = (reinterpret_cast<uintptr_t>(raw) + kHeader) & ~static_cast<uintptr_t>(7);
  block->userData = reinterpret_cast<void*>(user);
  block->next = chain->head;
  chain->head = block;
  chain->numBlocks += 1;
  chain->totalBytes += size + kHeader;
  chain->totalUserBytes += size;
  return block->userData;
}

ErrCode memChainDestroy(memChain* chain) {
  CheckMagic(chain, 113);
  chain->magic = 0;
  memChainFreeFunc freeFn = chain->freeFn;
  memChainBlock* block = chain->head;
  while (block != nullptr) {
    memChainBlock* next = block->next;
    void* p = block;
    freeFn(&p);
    block = next;
  }
  void* p = chain;
  freeFn(&p);
  return noError;
}

}  // extern "C"
