// Device memory pools and placement, the memory report, the address tests,
// the reserved window shared between processes, and the maker channel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "halyard/board/board.h"
#include "halyard/board/gfx.h"
#include "library_fixture.h"
#include "memory_library.h"
#include "os_kernel.h"

namespace gfx = halyard::board::gfx;
using halyard::testing::InChild;
using halyard::testing::LibraryTest;

namespace {

using DeviceMemory = LibraryTest;

uint32_t Offset(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p) - qv_mem_offset); }

TEST_F(DeviceMemory, GatewayMapsAtTheFixedAddresses) {
  ASSERT_EQ(GraphicsInit(), 1);
  EXPECT_EQ(GraphicsInit(), 1);  // idempotent
  EXPECT_EQ(qv_mem_offset, QV_DEVICE_MEMORY_ADDRESS);
  EXPECT_EQ(QV_MEMORY_LENGTH, gfx::kDeviceMemorySize);
  EXPECT_EQ(Reserved_memory_offset, QV_RESERVED_WINDOW_ADDRESS);
  EXPECT_EQ(Reserved_memory_size, gfx::kReservedWindowSize);
  EXPECT_NE(QV_IREG_BASE, 0u);
  EXPECT_EQ(mainMem.poolStartAddr, QV_UNCACHED_BASE + gfx::kMainPoolStart);
  EXPECT_EQ(aux2Mem.poolEndAddr, QV_UNCACHED_BASE + gfx::kAux2PoolEnd);
  for (int i = 0; i < QV_NUM_MEM_CONSTRAINTS; ++i) EXPECT_EQ(memConstraints[i], gfx::PlacementLimit(i));
}

// The first bring-up from several threads at once: every caller gets the
// gateway, and all share the one set of mappings and descriptor.
TEST_F(DeviceMemory, FirstBringUpFromManyThreadsAtOnce) {
  constexpr int kThreads = 8;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    halyard::testing::ResetLibraryProcessState();
    std::latch start(kThreads);
    std::vector<int> results(kThreads, -1);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        results[i] = GraphicsInit();
      });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(results, std::vector<int>(kThreads, 1));
    EXPECT_EQ(qv_mem_offset, QV_DEVICE_MEMORY_ADDRESS);
    EXPECT_EQ(Reserved_memory_offset, QV_RESERVED_WINDOW_ADDRESS);
    EXPECT_NE(QV_IREG_BASE, 0u);
    ASSERT_GE(Gfxfd, 0);
    EXPECT_EQ(GetQVMemorySize(), static_cast<int32_t>(gfx::kDeviceMemorySize));  // the descriptor works
  }
}

struct PoolCase {
  uint32_t unit;
  uint8_t fromTop;
  uint32_t start, end;  // the pool's offsets
  uint32_t pool;        // what AddressIsInQVPhysMemory reports
};

TEST_F(DeviceMemory, AllocatesInThePoolOfTheDisplayUnit) {
  const PoolCase cases[] = {
      {displayUnit_main, 0, gfx::kMainPoolStart, gfx::kMainPoolEnd, 0},
      {displayUnit_main, 1, gfx::kMainPoolStart, gfx::kMainPoolEnd, 0},
      {displayUnit_aux, 0, gfx::kAuxPoolStart, gfx::kAuxPoolEnd, 1},
      {displayUnit_all, 1, gfx::kAux2PoolStart, gfx::kAux2PoolEnd, 1},
  };
  for (const PoolCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "unit " << c.unit << " top " << int(c.fromTop));
    void* p = xGetQVPhysMemory(1000, c.fromTop, c.unit, 0, "block %d", 7);
    ASSERT_NE(p, nullptr);
    uint32_t off = Offset(p);
    EXPECT_GE(off, c.start);
    EXPECT_LE(off + 1000, c.end);
    if (c.fromTop) EXPECT_GE(off, c.end - 1024);
    else EXPECT_EQ(off, c.start);
    uint32_t pool = 99;
    EXPECT_EQ(AddressIsInQVPhysMemory(p, 0, &pool), 1);
    EXPECT_EQ(pool, c.pool);
    std::memset(p, 0x5A, 1000);  // the mapping is real memory
    FreeQVPhysMemory(p);
  }
  EXPECT_EQ(gfx::DeviceBlocksInUse(), 0);
}

TEST_F(DeviceMemory, PlacementLimitsKeepBlocksLow) {
  // Bit 21 limits blocks to the first 8 MiB; taken from the top of the pool
  // the block must still end below that limit.
  const uint32_t flags = 1u << 21;
  void* p = xGetQVPhysMemory(4096, 1, displayUnit_main, flags, "low");
  ASSERT_NE(p, nullptr);
  EXPECT_LE(Offset(p) + 4096 - 1, gfx::PlacementLimit(21));
  EXPECT_EQ(AddressIsInQVPhysMemory(p, flags, nullptr), 1);
  void* high = xGetQVPhysMemory(4096, 1, displayUnit_main, 0, "high");
  ASSERT_NE(high, nullptr);
  EXPECT_GT(Offset(high), gfx::PlacementLimit(21));
  EXPECT_EQ(AddressIsInQVPhysMemory(high, 0, nullptr), 1);
  EXPECT_EQ(AddressIsInQVPhysMemory(high, flags, nullptr), 0);
  FreeQVPhysMemory(p);
  FreeQVPhysMemory(high);
}

std::string ReadReport() {
  std::string path = halyard::HostPath(gfx::kMemStatPath);
  FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return {};
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  return text;
}

TEST_F(DeviceMemory, TagsAppearInTheReportAndExhaustionPrintsIt) {
  void* a = xGetQVPhysMemory(0x100000, 0, displayUnit_aux, 0, "PNG clut buffer@0x%x", 0x1234);
  ASSERT_NE(a, nullptr);
  EXPECT_NE(ReadReport().find("PNG clut buffer@0x1234"), std::string::npos);

  // The aux2 pool holds 4 MiB: a bigger block cannot be had.
  testing::internal::CaptureStdout();
  void* none = xGetQVPhysMemory(gfx::kAux2PoolEnd - gfx::kAux2PoolStart + 1, 0, displayUnit_all, 0,
                                "too big");
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(out, ReadReport());
  EXPECT_NE(out.find("PNG clut buffer@0x1234"), std::string::npos);
  EXPECT_EQ(out.find("too big"), std::string::npos);

  uint32_t stats[4];
  ASSERT_TRUE(gfx::PoolStatistics(1, stats));
  EXPECT_EQ(stats[2], 0x100000u);  // in use
  EXPECT_EQ(stats[3], 1u);
  EXPECT_EQ(stats[0] + stats[2], gfx::kAuxPoolEnd - gfx::kAuxPoolStart);
  EXPECT_EQ(stats[1], stats[0]);  // one block at the bottom: the rest is one gap
  EXPECT_EQ(gfx::MemoryReport(), ReadReport());
  // The OS node's statistics and usage print are the same pools.
  uint32_t lib[4] = {};
  GetQVPhysFreeMemoryStatistics(1, &lib[0], &lib[1], &lib[2], &lib[3]);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(lib[i], stats[i]) << i;
  testing::internal::CaptureStdout();
  PrintQVPhysMemoryUsageInformation(0, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), ReadReport());
  FreeQVPhysMemory(a);
  EXPECT_EQ(ReadReport().find("PNG clut buffer"), std::string::npos);
}

TEST_F(DeviceMemory, FillingAPoolThenFreeingMakesRoomAgain) {
  std::vector<void*> blocks;
  for (;;) {
    testing::internal::CaptureStdout();
    void* p = xGetQVPhysMemory(0x100000, 0, displayUnit_all, 0, "fill %zu", blocks.size());
    testing::internal::GetCapturedStdout();
    if (p == nullptr) break;
    blocks.push_back(p);
    ASSERT_LE(blocks.size(), 4u);
  }
  EXPECT_EQ(blocks.size(), 4u);  // 4 MiB of aux2 in 1 MiB blocks
  FreeQVPhysMemory(blocks[2]);
  void* again = xGetQVPhysMemory(0x100000, 0, displayUnit_all, 0, "again");
  EXPECT_EQ(again, blocks[2]);
  blocks[2] = again;
  for (void* p : blocks) FreeQVPhysMemory(p);
  EXPECT_EQ(gfx::DeviceBlocksInUse(), 0);
}

TEST_F(DeviceMemory, AddressTestsTellDeviceWindowAndHeapApart) {
  ASSERT_EQ(GraphicsInit(), 1);
  void* dev = xGetQVPhysMemory(256, 0, displayUnit_main, 0, "dev");
  void* win = OS_GraphicsMalloc(64);
  void* heap = std::malloc(64);
  ASSERT_NE(dev, nullptr);
  ASSERT_NE(win, nullptr);
  EXPECT_EQ(AddressIsInQVPhysMemory(dev, 0, nullptr), 1);
  EXPECT_EQ(AddressIsInQVPhysMemory(win, 0, nullptr), 0);
  EXPECT_EQ(AddressIsInQVPhysMemory(heap, 0, nullptr), 0);
  EXPECT_EQ(AddressIsInQVPhysMemory(nullptr, 0, nullptr), 0);
  EXPECT_EQ(OS_AddressIsInQVMemory(dev), 1);

  // Frees of foreign addresses send nothing and change nothing.
  int devBlocks = gfx::DeviceBlocksInUse();
  int winBlocks = gfx::WindowBlocksInUse();
  halyard::board::InjectFault("/dev/QVGFX", QVGFX_FREE_PHYS_MEMORY, EIO, 1);
  halyard::board::InjectFault("/dev/QVGFX", QVGFX_RESERVED_FREE, EIO, 1);
  testing::internal::CaptureStdout();
  FreeQVPhysMemory(heap);
  FreeQVPhysMemory(win);
  OS_GraphicsFree(nullptr);
  OS_GraphicsFree(heap);
  OS_GraphicsFree(dev);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // an issued request would have failed
  EXPECT_EQ(gfx::DeviceBlocksInUse(), devBlocks);
  EXPECT_EQ(gfx::WindowBlocksInUse(), winBlocks);
  halyard::board::ClearFaults();

  std::free(heap);
  FreeQVPhysMemory(dev);
  OS_GraphicsFree(win);
}

TEST_F(DeviceMemory, WindowBlockAllocatedInOneProcessIsFreedInAnother) {
  ASSERT_EQ(GraphicsInit(), 1);
  auto* cell = static_cast<uint32_t*>(OS_GraphicsCalloc(4, sizeof(uint32_t)));
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell[0], 0u);
  cell[1] = 0xCAFEF00D;
  int blocks = gfx::WindowBlocksInUse();
  // A separate process sees the value at the same address and frees it.
  EXPECT_EQ(InChild([&] {
              if (cell[1] != 0xCAFEF00D) return 1;
              cell[2] = 7;
              OS_GraphicsFree(cell);
              return 0;
            }),
            0);
  EXPECT_EQ(cell[2], 7u);
  EXPECT_EQ(gfx::WindowBlocksInUse(), blocks - 1);
}

TEST_F(DeviceMemory, CallocClearsAndRefusesWrappingSizes) {
  ASSERT_EQ(GraphicsInit(), 1);
  auto* a = static_cast<uint8_t*>(OS_GraphicsMalloc(32));
  ASSERT_NE(a, nullptr);
  std::memset(a, 0xFF, 32);
  OS_GraphicsFree(a);
  auto* b = static_cast<uint8_t*>(OS_GraphicsCalloc(8, 4));
  ASSERT_EQ(b, a);  // the same place, cleared
  for (int i = 0; i < 32; ++i) EXPECT_EQ(b[i], 0);
  EXPECT_EQ(OS_GraphicsCalloc(0x10000, 0x10001), nullptr);
  EXPECT_EQ(OS_GraphicsMalloc(gfx::kReservedWindowSize + 1), nullptr);
  OS_GraphicsFree(b);
}

TEST_F(DeviceMemory, FailedRequestsPrintTheirNames) {
  ASSERT_EQ(GraphicsInit(), 1);
  halyard::board::InjectFault("/dev/QVGFX", QVGFX_GET_PHYS_MEMORY, EIO, 1);
  halyard::board::InjectFault("/dev/QVGFX", QVGFX_RESERVED_ALLOC, EIO, 1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(xGetQVPhysMemory(16, 0, 0, 0, "x"), nullptr);
  EXPECT_EQ(OS_GraphicsMalloc(16), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            std::string("GetQVMemory:memory ioctl failed\n: ") + std::strerror(EIO) +
                "\nmemalloc:memory  ioctl failed\n: " + std::strerror(EIO) + "\n");
}

TEST(DeviceMemoryNoBoard, AllocatorsReportTheGatewayFailure) {
  halyard::testing::ScratchRoot root;
  halyard::testing::ResetLibraryProcessState();
  testing::internal::CaptureStdout();
  EXPECT_EQ(xGetQVPhysMemory(16, 0, 0, 0, "x"), nullptr);
  EXPECT_EQ(OS_GraphicsMalloc(16), nullptr);
  EXPECT_EQ(OS_GraphicsCalloc(1, 16), nullptr);
  EXPECT_EQ(do_graphics_ioctl(QVGFX_GET_MEMORY_SIZE, nullptr), -1);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("GetQVMemory: GraphicsInit() failed\n"), std::string::npos);
  EXPECT_NE(out.find("OS_GraphicsMalloc: GraphicsInit() failed\n"), std::string::npos);
  EXPECT_NE(out.find("OS_GraphicsCalloc: GraphicsInit() failed\n"), std::string::npos);
  EXPECT_NE(out.find("GraphicsInit: device open failed\n: "), std::string::npos);
}

TEST_F(DeviceMemory, CopyAndMakerChannel) {
  ASSERT_EQ(GraphicsInit(), 1);
  auto* a = static_cast<uint8_t*>(xGetQVPhysMemory(256, 0, 0, 0, "a"));
  auto* b = static_cast<uint8_t*>(xGetQVPhysMemory(256, 0, 0, 0, "b"));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  for (int i = 0; i < 256; ++i) b[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(QVMemoryCopy(a, b, 256), noError);  // first is the destination
  EXPECT_EQ(std::memcmp(a, b, 256), 0);
  EXPECT_EQ(QVMemoryCopy(nullptr, b, 4), illegalOperationError);

  uintptr_t result = 0;
  halyard::board::InjectFault("/dev/QVGFX", QVGFX_VARNHOLT, EIO, 1);  // must not be reached
  EXPECT_EQ(QVvarnholt(18, 0, 0, 0, &result, nullptr, 0, nullptr, nullptr), noError);
  EXPECT_EQ(result, qv_mem_offset);
  halyard::board::ClearFaults();
  FreeQVPhysMemory(a);
  FreeQVPhysMemory(b);
}

}  // namespace
