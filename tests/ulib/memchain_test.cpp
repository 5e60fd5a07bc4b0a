#include "memchain.h"

#include <gtest/gtest.h>

#include "stdout_death.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

// Allocator pair that records what is live, to check that destroy frees all.
std::set<void*> g_live;
void* CountingAlloc(uint32_t size) {
  void* p = std::malloc(size);
  if (p != nullptr) g_live.insert(p);
  return p;
}
void CountingFree(void** p) {
  g_live.erase(*p);
  std::free(*p);
  *p = nullptr;
}

TEST(MemChain, LimitRefusesThenAllowsWhatFits) {
  memChainParams params{100, nullptr, nullptr};
  memChain* chain = nullptr;
  ASSERT_EQ(memChainCreate(&chain, &params), noError);
  EXPECT_EQ(chain->totalBytes, sizeof(memChain));
  EXPECT_NE(memChainAlloc(chain, 60), nullptr);
  testing::internal::CaptureStdout();
  EXPECT_EQ(memChainAlloc(chain, 50), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "memLimit exceeded.  totalUserBytes=60\n");
  EXPECT_NE(memChainAlloc(chain, 40), nullptr);
  EXPECT_EQ(chain->numBlocks, 2u);
  EXPECT_EQ(chain->totalUserBytes, 100u);
  EXPECT_EQ(chain->totalBytes, sizeof(memChain) + 60 + 16 + 40 + 16);
  EXPECT_EQ(memChainDestroy(chain), noError);
}

TEST(MemChain, HugeRequestDoesNotWrapPastTheLimit) {
  memChainParams params{100, nullptr, nullptr};
  memChain* chain = nullptr;
  ASSERT_EQ(memChainCreate(&chain, &params), noError);
  ASSERT_NE(memChainAlloc(chain, 10), nullptr);
  testing::internal::CaptureStdout();
  EXPECT_EQ(memChainAlloc(chain, 0xFFFFFFFFu), nullptr);
  testing::internal::GetCapturedStdout();
  memChainDestroy(chain);
}

TEST(MemChain, BlocksAreZeroedAlignedAndFreedByDestroy) {
  memChainParams params{0, CountingAlloc, CountingFree};
  memChain* chain = nullptr;
  ASSERT_EQ(memChainCreate(&chain, &params), noError);
  for (uint32_t size : {1u, 7u, 8u, 13u, 1000u}) {
    auto* p = static_cast<uint8_t*>(memChainAlloc(chain, size));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
    for (uint32_t i = 0; i < size; ++i) EXPECT_EQ(p[i], 0);
    std::memset(p, 0xEE, size);  // the whole size is usable
  }
  EXPECT_EQ(chain->numBlocks, 5u);
  EXPECT_EQ(g_live.size(), 6u);  // five blocks and the record
  EXPECT_EQ(memChainDestroy(chain), noError);
  EXPECT_TRUE(g_live.empty());
}

// Chains on the standard allocator reuse memory: a thread's next chain
// takes the block of its last one, and blocks come from slabs. Each block
// must still start zeroed and whole, however dirty the memory it reuses,
// across slabs and across threads (whose kept blocks go when they end).
TEST(MemChain, ReusedMemoryStillGivesZeroedBlocks) {
  auto run = [] {
    for (int round = 0; round < 3; ++round) {
      memChainParams params{0, nullptr, nullptr};
      memChain* chain = nullptr;
      ASSERT_EQ(memChainCreate(&chain, &params), noError);
      for (uint32_t size : {1u, 24u, 300u, 7u, 2000u, 0u, 64u, 5000u, 8u}) {
        auto* p = static_cast<uint8_t*>(memChainAlloc(chain, size));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
        for (uint32_t i = 0; i < size; ++i) ASSERT_EQ(p[i], 0) << "size " << size << " byte " << i;
        std::memset(p, 0xEE, size);
      }
      EXPECT_EQ(chain->numBlocks, 9u);
      EXPECT_EQ(memChainDestroy(chain), noError);
    }
  };
  run();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back(run);
  for (auto& t : threads) t.join();
}

// A chain made with its one block: whole and zeroed over dirty reused
// memory at every size (within the kept block, past it, past the largest
// first slab), counted as one block, and still carving more after it.
TEST(MemChain, ChainWithItsBlockStartsZeroedAndCounted) {
  for (int round = 0; round < 2; ++round) {
    for (uint32_t size : {0u, 1u, 24u, 900u, 1000u, 5000u, 70000u}) {
      SCOPED_TRACE(size);
      memChain* chain = nullptr;
      auto* p = static_cast<uint8_t*>(memChainCreateWithBlock(&chain, size));
      ASSERT_NE(p, nullptr);
      ASSERT_NE(chain, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
      for (uint32_t i = 0; i < size; ++i) ASSERT_EQ(p[i], 0) << "byte " << i;
      std::memset(p, 0xEE, size);
      EXPECT_EQ(chain->numBlocks, 1u);
      EXPECT_EQ(chain->totalUserBytes, size);
      EXPECT_EQ(chain->totalBytes, sizeof(memChain) + size + 16);
      auto* more = static_cast<uint8_t*>(memChainAlloc(chain, 300));
      ASSERT_NE(more, nullptr);
      EXPECT_TRUE(more >= p + size || more + 300 <= p);
      for (uint32_t i = 0; i < 300; ++i) ASSERT_EQ(more[i], 0);
      std::memset(more, 0xEE, 300);
      EXPECT_EQ(chain->numBlocks, 2u);
      EXPECT_EQ(memChainDestroy(chain), noError);
    }
  }
}

TEST(MemChain, DefaultFreeClearsThePointer) {
  // The default free is OS_Free: it takes the variable and clears it.
  void* p = std::malloc(16);
  memChainFreeFunc freeFn = nullptr;
  memChainParams params{0, nullptr, nullptr};
  memChain* chain = nullptr;
  ASSERT_EQ(memChainCreate(&chain, &params), noError);
  freeFn = chain->freeFn;
  freeFn(&p);
  EXPECT_EQ(p, nullptr);
  memChainDestroy(chain);
}

TEST(MemChainDeathTest, MisuseAsserts) {
  memChainParams params{0, nullptr, nullptr};
  EXPECT_LIB_DEATH(memChainCreate(nullptr, &params),
               "ASSERT Failure at Linux/ulib/memchain line 53: memChainCreate\\(\\):param error");
  memChain* chain = nullptr;
  EXPECT_LIB_DEATH(memChainCreate(&chain, nullptr), "line 54: memChainCreate");
  ASSERT_EQ(memChainCreate(&chain, &params), noError);
  chain->magic = 0;
  EXPECT_LIB_DEATH(memChainAlloc(chain, 4), "line 153: Not valid memChain.");
  EXPECT_LIB_DEATH(memChainDestroy(chain), "line 113: Not valid memChain.");
  chain->magic = MEMCHAIN_MAGIC;
  memChainDestroy(chain);
}

}  // namespace
