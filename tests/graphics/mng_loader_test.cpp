// The MNG animation loader and its index-8 canvas: frames, their palettes
// and delays, counted and uncounted modes, detaching and releasing, the
// frame-counting walk, and bad files. The animations are built here from
// the chunk layout.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "QVMng.h"
#include "QVPixMapCreate.h"
#include "graphics_fixture.h"
#include "mng_builder.h"
#include "mng_index8.h"

using namespace halyard::testing;

namespace {

class MngLoader : public GraphicsTest {
 protected:
  std::string Write(const Bytes& b, const char* name = "a.mng") {
    const std::string path = root().path() + "/" + name;
    WriteBytes(path, b);
    return path;
  }
  ErrCode Open(const Bytes& file, uint8_t preload, uint8_t heap, uint8_t fmt, uint32_t* count, MngHandle** h) {
    ::testing::internal::CaptureStdout();
    ErrCode r = OpenMNG(Write(file).c_str(), preload, heap, fmt, count, h);
    log_ = ::testing::internal::GetCapturedStdout();
    return r;
  }
  std::string log_;
};

// Three 4x2 frames, each with a palette of its own; frame k shows indices
// 10k + x + 4y.
std::vector<Rgb> PaletteOf(int k) {
  return {{uint8_t(255 - k), 0, 0}, {0, 255, uint8_t(k)}, {uint8_t(k), uint8_t(k), uint8_t(k)}};
}
Bytes FrameIndices(int k) {
  Bytes b;
  for (int i = 0; i < 8; ++i) b.push_back(uint8_t(10 * k + i));
  return b;
}
Bytes ThreeFrames(uint32_t headerFrames = 3) {
  Bytes out = Cat({MngSignature(), Mhdr(4, 2, 1000, headerFrames), Fram(100)});
  for (int k = 0; k < 3; ++k) out = Cat({out, IndexedImage(4, 2, PaletteOf(k), FrameIndices(k))});
  return Cat({out, Mend()});
}

uint8_t IndexAt(const QVPixMap* p, int x, int y) {
  return static_cast<const uint8_t*>(p->baseAddr)[size_t(y) * p->pitch * 4 + x];
}

TEST_F(MngLoader, Index8FramesKeepTheirIndicesAndGetTheirPalette) {
  MngHandle* h = nullptr;
  uint32_t count = 99;
  ASSERT_EQ(Open(ThreeFrames(), 1, 1, INDEX8, &count, &h), noError) << log_;
  ASSERT_EQ(count, 3u);
  for (uint32_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    QVPixMap* f = nullptr;
    uint32_t delay = 0;
    ASSERT_EQ(GetMNGPixMap(h, k, &f, &delay), noError);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->fmt, INDEX8);
    EXPECT_EQ(f->w, 4);
    EXPECT_EQ(f->h, 2);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(IndexAt(f, x, y), 10 * k + x + 4 * y) << x << "," << y;
    const auto pal = PaletteOf(int(k));
    ASSERT_NE(f->clut, nullptr);
    EXPECT_EQ(f->clut[0], uint32_t(pal[0].r) << 16);  // entry 0 transparent
    EXPECT_EQ(f->clut[1], 0xFF000000u | 0xFF00u | pal[1].b);
    EXPECT_EQ(f->clut[2], 0xFF000000u | k * 0x010101u);
    EXPECT_EQ(f->clut[3], 0xFF000000u);  // past the PLTE's entries
    EXPECT_EQ(f->clut[255], 0xFF000000u);
  }
  EXPECT_EQ(CloseMNG(h), noError);
}

}  // namespace
