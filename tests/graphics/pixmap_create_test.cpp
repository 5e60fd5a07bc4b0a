// Pixmap creation and release: where the buffer and colour table go for
// each set of flags, the tag, the clear (LGM pixmaps over their whole
// pitch), out of memory, and everything given back on release.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "QVBlt.h"
#include "QVClut.h"
#include "graphics_fixture.h"
#include "halyard/board/board.h"
#include "halyard/board/gfx.h"
#include "halyard/board/gfx_blitter.h"
#include "memory_library.h"

namespace gfx = halyard::board::gfx;
using halyard::testing::GraphicsTest;
using halyard::testing::PixelAt;

namespace {

using PixMapCreation = GraphicsTest;

// Creates pixmaps in several formats and memories, then checks where the buffer and colour table
// landed, what the clear wrote and what release gives back. Several tests note the device and
// window block counts first and compare them at the end, so a block left behind by a success or a
// failure shows up as a difference. Low gives the low 32 bits of a pointer, the form in which a
// pixmap's address appears in its memory tag.
uint32_t Low(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

TEST_F(PixMapCreation, BufferAndTableGoWhereTheFlagsSay) {
  struct Case {
    uint8_t flags;
    bool device;
    uint32_t pool;  // 0 main, 1 aux
  } cases[] = {{0x00, false, 0}, {0x01, true, 0}, {0x05, true, 0}, {0x02, true, 1}, {0x06, true, 1},
               {0x03, true, 1}};
  const int blocks = gfx::DeviceBlocksInUse(), records = gfx::WindowBlocksInUse();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "flags 0x" << std::hex << int(c.flags));
    // Not null on purpose, so that the checks see the pointer really being set.
    QVPixMap* p = reinterpret_cast<QVPixMap*>(1);
    ASSERT_EQ(CreateQVPixMap(3, 4, 20, 10, INDEX4, nullptr, 0, 0, c.flags, &p, "menu %d", 12), noError);
    ASSERT_NE(p, nullptr);
    // The record itself lies in the reserved window whatever the flags say; they only move the
    // buffer and the table.
    EXPECT_TRUE(AddressIsInReservedWindow(p));
    EXPECT_EQ(p->x, 3);
    EXPECT_EQ(p->w, 20);
    EXPECT_EQ(p->pitch, 16u);  // 80 bits in a row of 64 bytes
    EXPECT_EQ(p->baseAddr2, nullptr);
    EXPECT_EQ(p->ext, nullptr);
    ASSERT_NE(p->clut, nullptr);
    uint32_t pool = 9, clutPool = 9;
    EXPECT_EQ(AddressIsInQVPhysMemory(p->baseAddr, 0, &pool), c.device ? 1 : 0);
    EXPECT_EQ(AddressIsInQVPhysMemory(p->clut, 0, &clutPool), c.device ? 1 : 0);
    if (c.device) {
      EXPECT_EQ(pool, c.pool);
      EXPECT_EQ(clutPool, c.pool);
      // The placement asked for holds where the block was put.
      const int mask = (c.flags & 0x04) ? 0x21 : 0x88001;
      EXPECT_EQ(AddressIsInQVPhysMemory(p->baseAddr, mask, nullptr), 1);
      char tag[64];
      // The tag is the formatted name, "menu %d" with 12, behind the low 32 bits of the record's
      // address.
      std::snprintf(tag, sizeof tag, "pixmap @0x%08X: menu 12", Low(p));
      EXPECT_NE(gfx::MemoryReport().find(tag), std::string::npos) << tag;
      EXPECT_EQ(GetQVClutFlag(p), c.flags);
    }
    FreeQVPixMap(p);
  }
  EXPECT_EQ(gfx::DeviceBlocksInUse(), blocks);
  EXPECT_EQ(gfx::WindowBlocksInUse(), records);
}

TEST_F(PixMapCreation, AuxiliaryColourTablesCanBeHad) {
  for (uint32_t flags : {0x02u, 0x06u, 0x1Au}) {
    SCOPED_TRACE(flags);
    // Only the format is filled in, as the table needs no buffer. The record is on the stack, so
    // FreeQVClut is used and not FreeQVPixMap.
    QVPixMap bare{};
    bare.fmt = INDEX8;
    ASSERT_EQ(CreateQVClut(&bare, nullptr, flags), noError);
    uint32_t pool = 9;
    EXPECT_EQ(AddressIsInQVPhysMemory(bare.clut, 0, &pool), 1);
    EXPECT_EQ(pool, 1u);
    FreeQVClut(&bare);
  }
}

TEST_F(PixMapCreation, OnlyADeviceIndex1PixmapHasATable) {
  QVPixMap *cpu = nullptr, *dev = nullptr;
  ASSERT_EQ(CreateQVPixMap(0, 0, 100, 10, INDEX1, nullptr, 0, 0, 0x00, &cpu, nullptr, 0), noError);
  ASSERT_EQ(CreateQVPixMap(0, 0, 100, 10, INDEX1, nullptr, 0, 0, 0x01, &dev, nullptr, 0), noError);
  EXPECT_EQ(cpu->clut, nullptr);
  ASSERT_NE(dev->clut, nullptr);
  EXPECT_EQ(dev->clut[1], 0x80010101u);
  EXPECT_EQ(dev->psize, 2);
  // 100 one-bit pixels need 13 bytes, rounded up to a 64-byte row, which is 16 words.
  EXPECT_EQ(dev->pitch, 16u);
  FreeQVPixMap(cpu);
  FreeQVPixMap(dev);
}

TEST_F(PixMapCreation, TheClearCoversEveryWordOfEveryRow) {
  QVPixMap* p = nullptr;
  ASSERT_EQ(CreateQVPixMap(0, 0, 100, 10, RGB32, nullptr, 1, 0x80123456, 0x01, &p, "clear", 0), noError);
  // 400 bytes of pixels round up to 448, the next multiple of 64, or 112 words.
  EXPECT_EQ(p->pitch, 112u);
  for (int row = 0; row < p->h; ++row)
    for (int col = 0; col < p->w; ++col) ASSERT_EQ(PixelAt(p, col, row), 0x80123456u) << col << "," << row;
  FreeQVPixMap(p);

  // An LGM pixmap is filled over its pitch, and keeps its format and size.
  ASSERT_EQ(CreateQVPixMap(0, 0, 100, 100, ARGB_LGM1, nullptr, 1, 0x80ABCDEF, 0x01, &p, nullptr, 0), noError);
  EXPECT_EQ(p->fmt, ARGB_LGM1);
  // The size asked for was 100 x 100; the width grows to 104 and the height to 128.
  EXPECT_EQ(p->w, 104);
  EXPECT_EQ(p->h, 128);
  ASSERT_EQ(p->pitch, 128u);
  const auto* words = static_cast<const uint32_t*>(p->baseAddr);
  // Reads the buffer straight through, 128 words by 128 rows. The order of the pixels in memory
  // does not matter, because every word must hold the same value.
  for (uint32_t i = 0; i < 128u * 128u; ++i) ASSERT_EQ(words[i], 0x80ABCDEFu) << i;
  FreeQVPixMap(p);

  // Without the clear the buffer is as the memory was.
  void* dirty = xGetQVPhysMemory(4096, 0, displayUnit_main, 0, "dirty");
  // Leaves a known pattern in a block and frees it, so that the next pixmap can be caught reusing
  // it.
  std::memset(dirty, 0x5A, 4096);
  FreeQVPhysMemory(dirty);
  ASSERT_EQ(CreateQVPixMap(0, 0, 16, 4, RGB32, nullptr, 0, 0, 0x01, &p, nullptr, 0), noError);
  // The pattern check below only means something if the allocator hands out the same block again,
  // so that is checked first.
  EXPECT_EQ(p->baseAddr, dirty);
  EXPECT_EQ(PixelAt(p, 0, 0), 0x5A5A5A5Au);
  FreeQVPixMap(p);
}

TEST_F(PixMapCreation, AFailedClearStillGivesThePixmap) {
  // Set before the creation, so that the fill inside it is the call that fails with EIO.
  ASSERT_EQ(halyard::board::InjectFault("/dev/QVGFX", QVGFX_BLT_FILL, EIO), 0);
  gfx::BlitterCounters before{}, after{};
  ASSERT_TRUE(gfx::Blitter(&before));
  QVPixMap* p = nullptr;
  testing::internal::CaptureStdout();
  EXPECT_EQ(CreateQVPixMap(0, 0, 8, 8, RGB32, nullptr, 1, 0x80FFFFFF, 0x01, &p, nullptr, 0), noError);
  // Creation reports success all the same; the failed fill shows only in this message.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "QVBLTFill: ioctl failed\n: " + std::string(std::strerror(EIO)) + "\n");
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(gfx::Blitter(&after));
  EXPECT_EQ(after.waits, before.waits);  // no wait after a fill that was not accepted
  FreeQVPixMap(p);
}

TEST_F(PixMapCreation, OutOfDeviceMemoryLeavesNothingBehind) {
  const int blocks = gfx::DeviceBlocksInUse(), records = gfx::WindowBlocksInUse();
  QVPixMap* p = reinterpret_cast<QVPixMap*>(1);
  testing::internal::CaptureStdout();  // the driver's memory report
  // 4096 x 4096 x 4 bytes is 64 MiB.
  EXPECT_EQ(CreateQVPixMap(0, 0, 4096, 4096, RGB32, nullptr, 1, 0, 0x02, &p, "huge", 0), outOfQVPhysMemoryError);
  testing::internal::GetCapturedStdout();
  // The pointer started as 1, so a failed creation sets it to null itself.
  EXPECT_EQ(p, nullptr);
  // An empty rectangle gives no buffer either, whichever memory was asked.
  for (uint8_t flags : {0x00, 0x01}) {
    EXPECT_EQ(CreateQVPixMap(0, 0, 0, 10, RGB32, nullptr, 0, 0, flags, &p, nullptr, 0), outOfQVPhysMemoryError);
    EXPECT_EQ(p, nullptr);
  }
  EXPECT_EQ(gfx::DeviceBlocksInUse(), blocks);
  EXPECT_EQ(gfx::WindowBlocksInUse(), records);
}

TEST_F(PixMapCreation, ReleaseGivesBackEverythingUnlessRestarting) {
  // Releasing null is allowed and does nothing.
  FreeQVPixMap(nullptr);
  const int blocks = gfx::DeviceBlocksInUse(), records = gfx::WindowBlocksInUse();
  QVPixMap* p = nullptr;
  ASSERT_EQ(CreateQVPixMap(0, 0, 64, 64, INDEX8, nullptr, 1, 0, 0x01, &p, nullptr, 0), noError);
  // Attached by hand: the release frees a second buffer along with the first, so the pixmap must
  // own it.
  p->baseAddr2 = xGetQVPhysMemory(1024, 0, displayUnit_main, 0, "second buffer");
  EXPECT_EQ(gfx::DeviceBlocksInUse(), blocks + 3);  // buffer, table, second buffer
  FreeQVPixMap(p);
  EXPECT_EQ(gfx::DeviceBlocksInUse(), blocks);
  EXPECT_EQ(gfx::WindowBlocksInUse(), records);

  ASSERT_EQ(CreateQVPixMap(0, 0, 64, 64, INDEX8, nullptr, 0, 0, 0x01, &p, nullptr, 0), noError);
  void* buffer = p->baseAddr;
  // The table pointer lies past a header, so the block's real start is that many bytes lower. Both
  // addresses are taken now because the record is gone after the release.
  uint8_t* table = reinterpret_cast<uint8_t*>(p->clut) - QV_CLUT_DEVICE_HEADER_BYTES;
  QV3xxRestarting = 1;
  FreeQVPixMap(p);
  // A global flag, put back at once so that later releases free their device blocks again.
  QV3xxRestarting = 0;
  EXPECT_EQ(gfx::DeviceBlocksInUse(), blocks + 2);  // the chip's blocks stay
  EXPECT_EQ(gfx::WindowBlocksInUse(), records);     // the record went
  // The release left these two blocks in place, so the test frees them to bring the count back.
  FreeQVPhysMemory(buffer);
  FreeQVPhysMemory(table);
  EXPECT_EQ(gfx::DeviceBlocksInUse(), blocks);
}

}  // namespace
