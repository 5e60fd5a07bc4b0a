#include "memchain.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os_kernel.h"

namespace {

constexpr uint32_t kHeader = sizeof(memChainBlock);

constexpr memChainAllocFunc StandardAlloc = memChainStandardAlloc;
constexpr memChainFreeFunc StandardFree = memChainStandardFree;

void CheckMagic(const memChain* chain, int line) {
  if (chain == nullptr || chain->magic != MEMCHAIN_MAGIC)
    AssertPrint("Linux/ulib/memchain", line, "Not valid memChain.\n");
}

// A chain on the standard allocator and free carves its blocks out of a few
// large slabs instead of asking the heap once per block: a parsed table
// costs one or two heap calls rather than one per field. The blocks keep
// their headers, links and counts; only the heap sees fewer, larger
// requests. The first slab follows the chain record in its allocation; the
// carving state sits between the two. Chains with an allocator of their
// own get one call to it per block.
struct Slab {
  Slab* next;
  uint64_t pad;  // keeps the space after it 16-byte aligned
};
using Arena = memChainArena;
constexpr std::size_t kRecord = kMemChainRecord;
constexpr std::size_t kArenaState = (sizeof(Arena) + 15) & ~std::size_t{15};
constexpr uint32_t kDefaultFirst = 512;
constexpr uint32_t kLargestFirst = 64 * 1024;

bool Carves(const memChain* c) { return c->allocFn == StandardAlloc && c->freeFn == StandardFree; }
Arena* ArenaOf(memChain* c) { return reinterpret_cast<Arena*>(reinterpret_cast<uint8_t*>(c) + kRecord); }

uint64_t Rounded8(uint64_t n) { return (n + 7) & ~uint64_t{7}; }

// Room for `bytes` (a multiple of 8) in the arena, or null when the heap
// refuses.
uint8_t* Carve(Arena* a, uint64_t bytes) {
  if (static_cast<uint64_t>(a->end - a->cursor) < bytes) {
    uint64_t size = a->nextSlab;
    if (size < bytes + sizeof(Slab)) size = bytes + sizeof(Slab);
    if (size > UINT32_MAX) return nullptr;
    auto* slab = static_cast<Slab*>(std::malloc(size));
    if (slab == nullptr) return nullptr;
    slab->next = static_cast<Slab*>(a->slabs);
    a->slabs = slab;
    a->cursor = reinterpret_cast<uint8_t*>(slab + 1);
    a->end = reinterpret_cast<uint8_t*>(slab) + size;
    if (a->nextSlab < kLargestFirst) a->nextSlab *= 2;
  }
  uint8_t* p = a->cursor;
  a->cursor += bytes;
  return p;
}

// Each thread keeps the allocation of the last small chain it destroyed
// for its next one: a table parsed and freed in a loop then costs no heap
// call at all. Released when the thread ends.
constexpr std::size_t kSpareBytes = 1024;
__attribute__((tls_model("initial-exec"))) thread_local void* tSpare = nullptr;
__attribute__((tls_model("initial-exec"))) thread_local bool tSpareKept = false;

// A thread's spare is freed when the thread ends (the main thread's lives
// as long as the process).
void FreeSpare(void*) {
  std::free(tSpare);
  tSpare = nullptr;
}
pthread_key_t SpareKey() {
  static const pthread_key_t key = [] {
    pthread_key_t k;
    pthread_key_create(&k, FreeSpare);
    return k;
  }();
  return key;
}

void* TakeSpare(std::size_t bytes) {
  if (bytes > kSpareBytes || tSpare == nullptr) return std::malloc(bytes <= kSpareBytes ? kSpareBytes : bytes);
  void* b = tSpare;
  tSpare = nullptr;
  return b;
}

void GiveSpare(void* block, std::size_t bytes) {
  if (bytes > kSpareBytes || tSpare != nullptr) {
    std::free(block);
    return;
  }
  if (!tSpareKept) {
    tSpareKept = true;
    pthread_setspecific(SpareKey(), &tSpareKept);
  }
  tSpare = block;
}

std::size_t FirstBytes(const memChain* c) {
  return kRecord + kArenaState + static_cast<std::size_t>(reinterpret_cast<const memChainArena*>(reinterpret_cast<const uint8_t*>(c) + kRecord)->firstSlab);
}

// A chain record on the standard allocator with its first slab after it.
// The slab's first `first` bytes (a multiple of 8) are zeroed with the
// record, in the same call, and carved off for a first block.
memChain* CarvingRecord(uint32_t firstSlab, uint32_t first) {
  firstSlab = static_cast<uint32_t>(Rounded8(firstSlab < kLargestFirst ? firstSlab : kLargestFirst));
  const uint32_t slab = firstSlab > first ? firstSlab : first;
  // Small chains take a block of the spare's size, so that any of them can
  // be kept for the next.
  const std::size_t total = kRecord + kArenaState + slab <= kSpareBytes ? kSpareBytes : kRecord + kArenaState + slab;
  auto* raw = static_cast<uint8_t*>(TakeSpare(total));
  if (raw == nullptr) return nullptr;
  std::memset(raw, 0, kRecord + kArenaState + first);
  auto* c = reinterpret_cast<memChain*>(raw);
  c->allocFn = StandardAlloc;
  c->freeFn = StandardFree;
  Arena* a = ArenaOf(c);
  a->cursor = raw + kRecord + kArenaState + first;
  a->end = raw + total;
  a->slabs = nullptr;
  a->firstSlab = static_cast<uint32_t>(total - kRecord - kArenaState);
  const uint32_t grown = (a->firstSlab < kLargestFirst ? a->firstSlab : kLargestFirst) * 2;
  a->nextSlab = grown > 1024 ? grown : 1024;
  return c;
}

memChain* CreateRecord(const memChainParams* params, uint32_t firstSlab) {
  if (params->allocFn != nullptr || params->freeFn != nullptr) {
    memChainAllocFunc allocFn = params->allocFn != nullptr ? params->allocFn : StandardAlloc;
    auto* c = static_cast<memChain*>(allocFn(sizeof(memChain)));
    if (c == nullptr) return nullptr;
    std::memset(c, 0, sizeof(memChain));
    c->allocFn = allocFn;
    c->freeFn = params->freeFn != nullptr ? params->freeFn : StandardFree;
    return c;
  }
  return CarvingRecord(firstSlab, 0);
}

ErrCode Create(memChain** chain, const memChainParams* params, uint32_t firstSlab) {
  if (chain == nullptr) AssertPrint("Linux/ulib/memchain", 53, "memChainCreate():param error");
  if (params == nullptr) AssertPrint("Linux/ulib/memchain", 54, "memChainCreate():param error");
  memChain* c = CreateRecord(params, firstSlab);
  if (c == nullptr) return outOfCPUMemoryError;
  c->memLimit = params->memLimit;
  c->magic = MEMCHAIN_MAGIC;
  c->totalBytes = sizeof(memChain);
  *chain = c;
  return noError;
}

}  // namespace

extern "C" {

ErrCode memChainCreate(memChain** chain, const memChainParams* params) { return Create(chain, params, kDefaultFirst); }

void* memChainAlloc(memChain* chain, uint32_t size) {
  CheckMagic(chain, 153);
  // 64-bit sums: a huge request must not wrap past the limit or the header.
  uint64_t wanted = static_cast<uint64_t>(size) + chain->totalUserBytes;
  if (chain->memLimit != 0 && chain->memLimit < wanted) {
    std::printf("memLimit exceeded.  totalUserBytes=%d\n", static_cast<int>(chain->totalUserBytes));
    return nullptr;
  }
  if (static_cast<uint64_t>(size) + kHeader > UINT32_MAX) return nullptr;
  void* raw = Carves(chain) ? Carve(ArenaOf(chain), Rounded8(static_cast<uint64_t>(size) + kHeader))
                            : chain->allocFn(size + kHeader);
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
  if (Carves(chain)) {
    // The blocks live in the slabs: freeing the slabs frees them all.
    for (auto* s = static_cast<Slab*>(ArenaOf(chain)->slabs); s != nullptr;) {
      Slab* next = s->next;
      std::free(s);
      s = next;
    }
    GiveSpare(chain, FirstBytes(chain));
    return noError;
  }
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

void* memChainStandardAlloc(uint32_t size) { return std::malloc(size); }
void memChainStandardFree(void** block) { OS_Free(block); }

ErrCode memChainCreateSized(memChain** chain, const memChainParams* params, uint32_t expectedBytes) {
  return Create(chain, params, expectedBytes);
}

void* memChainCreateWithBlock(memChain** chain, uint32_t size) {
  if (static_cast<uint64_t>(size) + kHeader > UINT32_MAX - 8) return nullptr;
  const auto bytes = static_cast<uint32_t>(Rounded8(static_cast<uint64_t>(size) + kHeader));
  memChain* c = CarvingRecord(bytes, bytes);
  if (c == nullptr) return nullptr;
  auto* block = reinterpret_cast<memChainBlock*>(reinterpret_cast<uint8_t*>(c) + kRecord + kArenaState);
  block->userData = block + 1;
  c->magic = MEMCHAIN_MAGIC;
  c->head = block;
  c->numBlocks = 1;
  c->totalBytes = sizeof(memChain) + size + kHeader;
  c->totalUserBytes = size;
  *chain = c;
  return block->userData;
}
