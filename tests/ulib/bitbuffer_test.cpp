#include "bitbuffer.h"

#include <gtest/gtest.h>

#include "stdout_death.h"

#include <vector>

namespace {

struct Reader {
  explicit Reader(std::vector<uint8_t> bytes) : data(std::move(bytes)) {
    EXPECT_EQ(bitBufferCreate(&b, data.data(), static_cast<uint32_t>(data.size())), noError);
  }
  ~Reader() { bitBufferDestroy(b); }
  std::vector<uint8_t> data;
  bitBuffer* b = nullptr;
};

TEST(BitBuffer, ReadsAcrossByteBoundariesThenOverruns) {
  Reader r({0xA5, 0x3C});
  EXPECT_EQ(bitBufferGetBits(r.b, 4), 0xAu);
  EXPECT_EQ(bitBufferGetBits(r.b, 8), 0x53u);
  EXPECT_EQ(bitBufferGetBits(r.b, 4), 0xCu);
  EXPECT_EQ(bitBufferCheckError(r.b), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(bitBufferGetBits(r.b, 1), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Warning: bitBuffer Overrun!  1\n");
  EXPECT_EQ(bitBufferCheckError(r.b), 1);
  EXPECT_EQ(r.b->position, 16u);
}

TEST(BitBuffer, UnalignedReadsOfEveryWidth) {
  // A 64-bit reference value read back at every offset and width.
  const uint64_t ref = 0x8123456789ABCDEFull;
  std::vector<uint8_t> bytes;
  for (int i = 7; i >= 0; --i) bytes.push_back(static_cast<uint8_t>(ref >> (i * 8)));
  for (uint32_t offset = 0; offset < 8; ++offset) {
    for (uint8_t n = 0; n <= 32; ++n) {
      Reader r(bytes);
      bitBufferSkipBits(r.b, static_cast<uint16_t>(offset));
      uint64_t want = n == 0 ? 0 : (ref >> (64 - offset - n)) & ((1ull << n) - 1);
      EXPECT_EQ(bitBufferGetBits(r.b, n), want) << "offset " << offset << " bits " << int(n);
      EXPECT_EQ(r.b->position, offset + n);
      EXPECT_EQ(bitBufferCheckError(r.b), 0);
    }
  }
}

TEST(BitBuffer, OverrunReturnsZeroAndParksAtTheEnd) {
  Reader r({0xFF, 0xFF, 0xFF});
  EXPECT_EQ(bitBufferGetBits(r.b, 3), 7u);
  testing::internal::CaptureStdout();
  EXPECT_EQ(bitBufferGetBits(r.b, 32), 0u);  // only 21 bits were left
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(bitBufferCheckError(r.b), 1);
  EXPECT_EQ(r.b->position, 24u);
  EXPECT_EQ(bitBufferGetBytePointer(r.b), r.data.data() + 3);
}

TEST(BitBuffer, SkipPastTheEndFlagsAtOnce) {
  Reader r({0x12, 0x34});
  bitBufferSkipBits(r.b, 16);
  EXPECT_EQ(bitBufferCheckError(r.b), 0);  // exactly at the end is fine
  bitBufferSkipBits(r.b, 1);
  EXPECT_EQ(bitBufferCheckError(r.b), 1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(bitBufferGetBits(r.b, 1), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Warning: bitBuffer Overrun!  1\n");
}

TEST(BitBuffer, BytePointerFollowsThePosition) {
  Reader r({1, 2, 3, 4});
  EXPECT_EQ(bitBufferGetBytePointer(r.b), r.data.data());
  bitBufferGetBits(r.b, 7);
  EXPECT_EQ(bitBufferGetBytePointer(r.b), r.data.data());
  bitBufferGetBits(r.b, 1);
  EXPECT_EQ(*bitBufferGetBytePointer(r.b), 2);
}

TEST(BitBufferDeathTest, MoreThan32BitsAsserts) {
  Reader r({0, 0, 0, 0, 0});
  EXPECT_LIB_DEATH(bitBufferGetBits(r.b, 33),
               "ASSERT Failure at Linux/ulib/bitbuffer line 104: numberOfBits > 32");
}

}  // namespace
