// The blitter on the simulated board: fills and copies read back pixel by
// pixel in several formats, clipping at the pixmap's edges, scaled and
// overlapping copies, conversions, the fade, refused and failed requests.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "QVBlt.h"
#include "graphics_fixture.h"
#include "halyard/board/board.h"
#include "halyard/board/gfx_blitter.h"
#include "stdout_death.h"

namespace gfx = halyard::board::gfx;
using halyard::testing::GraphicsTest;
using halyard::testing::PixelAt;
using halyard::testing::PixMap;

namespace {

using Blitter = GraphicsTest;

// Every pixel of the pixmap: `inside` within r (pixmap coordinates), else `outside`.
::testing::AssertionResult Holds(const QVPixMap* p, QV_RECT r, uint32_t inside, uint32_t outside) {
  // Walks the pixmap by its own columns and rows, as PixelAt expects, and adds the origin only to
  // compare with r. In a pixmap at (10, 20), column 2 of row 1 is the point (12, 21). The first
  // pixel that differs ends the walk, so a failure names just that one.
  for (int row = 0; row < p->h; ++row)
    for (int col = 0; col < p->w; ++col) {
      const int x = p->x + col, y = p->y + row;
      // The right and bottom edges are exclusive: {12, 21, 3, 2} covers x 12 to 14 and y 21 to 22.
      const bool in = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
      const uint32_t want = in ? inside : outside, got = PixelAt(p, col, row);
      if (got != want)
        return ::testing::AssertionFailure() << "pixel " << col << "," << row << " is 0x" << std::hex << got
                                             << " not 0x" << want;
    }
  return ::testing::AssertionSuccess();
}

// The counters run on from one request to the next, so tests compare two snapshots or look at
// differences. The check is an EXPECT because ASSERT cannot be used in a function that returns a
// value; on failure the caller goes on with a struct that started as zeros.
gfx::BlitterCounters Counters() {
  gfx::BlitterCounters c{};
  EXPECT_TRUE(gfx::Blitter(&c));
  return c;
}

TEST_F(Blitter, FillsReadBackInEveryPixelSize) {
  struct Case {
    uint8_t fmt;
    // Colours wider than the pixel lose their upper bits: 0x1234F800 is stored as 0xF800 in 16
    // bits, and 0x1C3 as 0xC3 in 8.
    uint32_t colour, stored;  // what a pixel holds after the fill
  } cases[] = {
      {RGB32, 0x80FF8040, 0x80FF8040}, {AYCbCr, 0xFF108080, 0xFF108080}, {RGB24, 0xFF123456, 0x123456},
      {RGB16, 0x1234F800, 0xF800},     {INDEX8, 0x1C3, 0xC3},            {INDEX4, 0xA, 0xA},
      {INDEX1, 1, 1},  // two bits a pixel in a display-list buffer
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "format " << int(c.fmt));
    // The origin is not (0, 0), so a fill that took r as an offset into the buffer would miss.
    // Seven pixels of 4 or 2 bits do not end on a byte boundary, and the filled columns 2 to 4
    // start or stop inside a byte. The pixmap must start out zeroed, since Holds expects 0 around
    // the rectangle.
    PixMap p(10, 20, 7, 3, c.fmt);
    ASSERT_EQ(p.result, noError);
    QV_RECT r{12, 21, 3, 2};
    ASSERT_TRUE(QVBLTFill(c.colour, QV_ROP_COPY, 1, p.p, &r, 3));
    WaitForQVBLTDone();
    EXPECT_TRUE(Holds(p.p, r, c.stored, 0));
  }
}

TEST_F(Blitter, FillsAreClippedAtTheEdgesOrRefused) {
  PixMap p(0, 0, 8, 4, RGB32, kQVPixMapInDeviceMemory, true, 0x80000000);
  ASSERT_EQ(p.result, noError);
  // Spans x -3 to 1 and y 2 to 11. Cut to the 8 by 4 pixmap, that leaves x 0 to 1 and y 2 to 3,
  // the {0, 2, 2, 2} checked below.
  QV_RECT over{-3, 2, 5, 10};
  ASSERT_TRUE(QVBLTFill(0x80FFFFFF, QV_ROP_COPY, 1, p.p, &over, 3));
  EXPECT_TRUE(Holds(p.p, QV_RECT{0, 2, 2, 2}, 0x80FFFFFF, 0x80000000));
  // Nothing of the pixmap, an empty rectangle, no rectangle, another raster
  // operation: refused, and the pixels stay.
  struct {
    // The first two rectangles only touch the pixmap: one starts at x 8, just past the last column
    // 7, the other covers rows -5 to -1. The last lies wholly inside, so only its raster operation
    // can be the cause.
    QV_RECT r;
    uint8_t rop;
  } refused[] = {{{8, 0, 2, 2}, QV_ROP_COPY}, {{0, -5, 8, 5}, QV_ROP_COPY}, {{1, 1, 0, 3}, QV_ROP_COPY},
                 {{0, 0, 8, 4}, 0xCC}};
  const uint64_t before = Counters().refused;
  for (auto& c : refused) {
    EXPECT_FALSE(QVBLTFill(0x80123456, c.rop, 1, p.p, &c.r, 3));
  }
  EXPECT_FALSE(QVBLTFill(0x80123456, QV_ROP_COPY, 1, p.p, nullptr, 3));
  // Four refusals from the table and one for the null rectangle. A request that was turned down
  // without being counted would show here.
  EXPECT_EQ(Counters().refused, before + 5);
  EXPECT_TRUE(Holds(p.p, QV_RECT{0, 2, 2, 2}, 0x80FFFFFF, 0x80000000));
}

TEST_F(Blitter, APixmapOutsideDeviceMemoryIsRefused) {
  PixMap heap(0, 0, 4, 4, RGB32, 0, false);
  ASSERT_EQ(heap.result, noError);
  EXPECT_FALSE(QVBLTFill(0x80FFFFFF, QV_ROP_COPY, 1, heap.p, heap.rect(), 3));
  PixMap dev(0, 0, 4, 4, RGB32);
  // The heap pixmap is tried as the source and then as the destination. The other side is in
  // device memory each time, so both ends of a copy have to be checked.
  EXPECT_FALSE(QVBLT(heap.p, dev.p, heap.rect(), dev.rect()));
  EXPECT_FALSE(QVBLT(dev.p, heap.p, dev.rect(), heap.rect()));
}

TEST_F(Blitter, NullPixmapFillMakesNoRequest) {
  // A pending failure would print the ioctl message if a request were made.
  ASSERT_EQ(halyard::board::InjectFault("/dev/QVGFX", QVGFX_BLT_FILL, EIO), 0);
  QV_RECT r{0, 0, 1, 1};
  testing::internal::CaptureStdout();
  EXPECT_FALSE(QVBLTFill(0, QV_ROP_COPY, 1, nullptr, &r, 3));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "QVBLTFill called with a NULL pixmap!!\n");
  // The fault was never used up, because no request was made. Left pending, it would fail the next
  // fill made by another test in this process.
  halyard::board::ClearFaults();
}

// A pixmap whose pixel (col, row) is row * 16 + col + 1 with alpha opaque.
void Number(QVPixMap* p) {
  // Gives each pixel its own value, as long as the pixmap is at most 16 wide, so a copy that lands
  // one pixel off is seen. Column 2 of row 1 becomes 0x80000013, and the + 1 keeps the first pixel
  // apart from a cleared one. A failed ASSERT leaves only this function, not the calling test.
  for (int row = 0; row < p->h; ++row)
    for (int col = 0; col < p->w; ++col) {
      QV_RECT r{p->x + col, p->y + row, 1, 1};
      ASSERT_TRUE(QVBLTFill(0x80000000u | (row * 16 + col + 1), QV_ROP_COPY, 1, p, &r, 3));
    }
}

TEST_F(Blitter, CopiesClipBothPixmapsAndKeepThemAligned) {
  PixMap src(0, 0, 4, 3, RGB32);
  PixMap dst(100, 100, 4, 3, RGB32);
  Number(src.p);
  // Source rectangle hangs one column left of the source, destination one
  // row below the destination: what remains is columns 0-2, rows 0-1.
  QV_RECT sr{-1, 0, 4, 3}, dr{100, 101, 4, 3};
  ASSERT_TRUE(QVBLT(src.p, dst.p, &sr, &dr));
  WaitForQVBLTDone();
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 4; ++col) {
      uint32_t want = 0;
      // Cutting a column off the source moves the destination's start by the same amount, from x
      // 100 to 101. Destination (1, 1) therefore receives source (0, 0), and (3, 2) receives
      // source (2, 1), or 0x80000013. Everything else keeps the initial 0.
      if (row >= 1 && col >= 1) want = 0x80000000u | ((row - 1) * 16 + (col - 1) + 1);
      EXPECT_EQ(PixelAt(dst.p, col, row), want) << col << "," << row;
    }
  QV_RECT away{50, 50, 4, 3};
  // The rectangle ends at x 53 while the pixmap begins at 100, so clipping leaves nothing to copy.
  EXPECT_FALSE(QVBLT(src.p, dst.p, src.rect(), &away));
}

TEST_F(Blitter, OverlappingCopiesWithinOnePixmap) {
  struct {
    // One case moves the block down and right, the other up and left. A copy that ran in one fixed
    // order would, in one of the two, overwrite source pixels before reading them.
    QV_RECT sr, dr;
  } cases[] = {{{0, 0, 3, 2}, {1, 1, 3, 2}}, {{1, 1, 3, 2}, {0, 0, 3, 2}}};
  for (auto& c : cases) {
    PixMap p(0, 0, 4, 3, RGB32);
    Number(p.p);
    // The expected values come from this copy, row by row and four to a row, because the blit
    // changes its own source.
    std::vector<uint32_t> before;
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 4; ++col) before.push_back(PixelAt(p.p, col, row));
    ASSERT_TRUE(QVBLT(p.p, p.p, &c.sr, &c.dr));
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 4; ++col) {
        const bool in = col >= c.dr.x && col < c.dr.x + 3 && row >= c.dr.y && row < c.dr.y + 2;
        // In the first case, pixel (2, 1) comes from source (1, 0), which is before[1]; a pixel
        // outside dr keeps its own old value.
        const uint32_t want =
            in ? before[(row - c.dr.y + c.sr.y) * 4 + (col - c.dr.x + c.sr.x)] : before[row * 4 + col];
        EXPECT_EQ(PixelAt(p.p, col, row), want) << col << "," << row;
      }
  }
}

TEST_F(Blitter, ScaledCopiesSampleTheNearestSourcePixel) {
  PixMap src(0, 0, 2, 2, RGB32);
  Number(src.p);
  PixMap big(0, 0, 4, 4, RGB32);
  ASSERT_TRUE(QVBLT(src.p, big.p, src.rect(), big.rect()));
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col)
      EXPECT_EQ(PixelAt(big.p, col, row), PixelAt(src.p, col / 2, row / 2)) << col << "," << row;
  // And down to a third, as a snapshot is copied.
  PixMap wide(0, 0, 6, 3, RGB32);
  Number(wide.p);
  PixMap small(0, 0, 2, 1, RGB32);
  ASSERT_TRUE(QVBLT(wide.p, small.p, wide.rect(), small.rect()));
  EXPECT_EQ(PixelAt(small.p, 0, 0), PixelAt(wide.p, 0, 0));
  // Each destination pixel stands for a 3 by 3 block and takes that block's top left pixel, not an
  // average: column 1 reads source column 3.
  EXPECT_EQ(PixelAt(small.p, 1, 0), PixelAt(wide.p, 3, 0));
  // A scaled source must lie inside its pixmap.
  QV_RECT outside{1, 0, 2, 2};
  // The rectangle reaches column 2 of a pixmap two wide. A copy at the same size would be clipped
  // here; a scaled one is turned down whole.
  EXPECT_FALSE(QVBLT(src.p, big.p, &outside, big.rect()));
}

TEST_F(Blitter, CopiesConvertBetweenFormats) {
  struct Case {
    uint8_t from;
    uint32_t value;
    uint8_t to;
    // Opaque alpha is 0x80 in RGB32 but 0xFF in AYCbCr, and in RGB15 it becomes the top bit, hence
    // 0x001F against 0x801F. RGB24 carries no alpha, so the copy supplies 0x80. The RGB8 result
    // fits rounding rather than cutting: 224 * 7 / 255 is about 6.1 and 224 * 3 / 255 about 2.6,
    // giving 110 110 11, or 0xDB, where keeping the top bits would give 0xFF.
    uint32_t want;
  } cases[] = {
      {RGB32, 0x80FF0000, RGB16, 0xF800},      {RGB16, 0x07E0, RGB32, 0x8000FF00},
      {RGB32, 0x80FFFFFF, AYCbCr, 0xFFEB8080}, {AYCbCr, 0xFF108080, RGB32, 0x80000000},
      {RGB32, 0x000000FF, RGB15, 0x001F},      {RGB32, 0x800000FF, RGB15, 0x801F},
      {RGB24, 0x123456, RGB32, 0x80123456},    {ARGB_LGM1, 0x40102030, RGB32, 0x40102030},
      {RGB32, 0x80FFFFFF, RGB12, 0xFFFF},      {RGB32, 0x80E0E0E0, RGB8, 0xDB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.from) << " to " << int(c.to));
    PixMap s(0, 0, 2, 1, c.from, kQVPixMapInDeviceMemory, true, c.value);
    PixMap d(0, 0, 2, 1, c.to);
    ASSERT_TRUE(QVBLT(s.p, d.p, s.rect(), d.rect()));
    // Reads the second pixel, so the copy must also step by the right pixel size in both formats.
    EXPECT_EQ(PixelAt(d.p, 1, 0), c.want);
  }
  // Indexed pixels have no colour of their own to convert.
  PixMap idx(0, 0, 2, 1, INDEX8);
  PixMap rgb(0, 0, 2, 1, RGB32);
  EXPECT_FALSE(QVBLT(idx.p, rgb.p, idx.rect(), rgb.rect()));
  EXPECT_FALSE(QVBLT(rgb.p, idx.p, rgb.rect(), idx.rect()));
}

TEST_F(Blitter, AFadeScalesThePixmapIntoItself) {
  PixMap p(0, 0, 3, 2, RGB32, kQVPixMapInDeviceMemory, true, 0x80402010);
  ASSERT_TRUE(QVAlphaBLT(p.p, p.p, p.p, p.p, 3, 1, 4, 1, 0, 128, 3));
  WaitForQVBLTDone();
  // A level of 128 halves all four bytes, alpha included: 0x80402010 becomes 0x40201008. The
  // rectangle is the whole pixmap, so the outside value is never used.
  EXPECT_TRUE(Holds(p.p, *p.rect(), 0x40201008, 0));
  ASSERT_TRUE(QVAlphaBLT(p.p, p.p, p.p, p.p, 3, 1, 4, 1, 0, 255, 3));
  // 255 is the full level and leaves the already halved pixels as they are.
  EXPECT_TRUE(Holds(p.p, *p.rect(), 0x40201008, 0));
  PixMap ycc(0, 0, 3, 2, AYCbCr);
  EXPECT_FALSE(QVAlphaBLT(ycc.p, ycc.p, ycc.p, ycc.p, 3, 1, 4, 1, 0, 128, 3));
}

TEST_F(Blitter, BlitsFinishBeforeTheWaitReturns) {
  PixMap p(0, 0, 2, 2, RGB32);
  const gfx::BlitterCounters before = Counters();
  ASSERT_TRUE(QVBLTFill(0x80FFFFFF, QV_ROP_COPY, 2, p.p, p.rect(), 3));
  QVBLTBatchStart();
  EXPECT_EQ(Counters().batchDepth, 1u);
  QVBLTBatchEnd();
  WaitForQVBLTDone();
  const gfx::BlitterCounters after = Counters();
  // Only the fill counts as an accepted blit; opening and closing the batch adds nothing.
  EXPECT_EQ(after.accepted, before.accepted + 1);
  EXPECT_EQ(after.finished, after.accepted);
  EXPECT_EQ(after.waits, before.waits + 1);
  EXPECT_EQ(after.batchDepth, 0u);
  // Masked blits and alpha fills are not served here: refused, not failed.
  EXPECT_FALSE(QVMaskBLT3(0, 0, 0, 0, 0, 0, 0, 0));
  // Returning false is what tells a refusal from a failed request here, since a failed alpha fill
  // ends the program.
  EXPECT_FALSE(QVAlphaBLTFill(0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
}

TEST_F(Blitter, AFailedBlitAnswersFalseAfterItsMessage) {
  PixMap p(0, 0, 2, 2, RGB32);
  // The library's message ends its own line, so the system's error text starts the next one with a
  // colon.
  const std::string eio = std::string(": ") + std::strerror(EIO) + "\n";
  struct Case {
    uint32_t request;
    const char* message;
    // Lambdas without captures convert to this pointer type, which lets calls with different
    // parameters share one table.
    uint8_t (*blit)(QVPixMap*);
  } cases[] = {
      {QVGFX_BLT, "QVBLT: ioctl failed\n", [](QVPixMap* m) { return QVBLT(m, m, QVPixMapRect(m), QVPixMapRect(m)); }},
      {QVGFX_BLT_FILL, "QVBLTFill: ioctl failed\n",
       [](QVPixMap* m) { return QVBLTFill(0, QV_ROP_COPY, 1, m, QVPixMapRect(m), 3); }},
      {QVGFX_ALPHA_BLT, "QVAlphaBLT: ioctl failed\n",
       [](QVPixMap* m) { return QVAlphaBLT(m, m, m, m, 3, 1, 4, 1, 0, 100, 3); }},
      {QVGFX_MASK_BLT3, "QVMaskBLT3: ioctl failed\n",
       [](QVPixMap*) { return QVMaskBLT3(1, 2, 3, 4, 5, 6, 7, 8); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ASSERT_EQ(halyard::board::InjectFault("/dev/QVGFX", c.request, EIO), 0);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(c.blit(p.p));
    // The text matters as much as the result: QVMaskBLT3 answers false even without a fault, and
    // only the message shows that the request itself failed.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message + eio);
  }
  ASSERT_EQ(halyard::board::InjectFault("/dev/QVGFX", QVGFX_BLT_WAIT, EIO), 0);
  testing::internal::CaptureStdout();
  WaitForQVBLTDone();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "WaitForQVBLTDone: ioctl failed\n" + eio);
}

TEST_F(Blitter, FailedBatchRequestsAreFatal) {
  struct {
    uint32_t request;
    void (*call)();
    const char* regex;
  } cases[] = {{QVGFX_BLT_BATCH_START, [] { QVBLTBatchStart(); }, "QVBLTBatchStart: ioctl failed"},
               {QVGFX_BLT_BATCH_END, [] { QVBLTBatchEnd(); }, "QVBatchEnd: ioctl failed"},
               {QVGFX_ALPHA_BLT_FILL, [] { QVAlphaBLTFill(0, 0, 0, 0, 0, 0, 0, 0, 0, 0); }, "QVAlphaBLTFill"}};
  for (auto& c : cases) {
    ASSERT_EQ(halyard::board::InjectFault("/dev/QVGFX", c.request, EIO), 0);
    EXPECT_LIB_DEATH(c.call(), c.regex);
    // The call dies in another process, as this loop carries on afterwards. The fault armed in
    // this process is therefore still pending and must be cleared before the next case.
    halyard::board::ClearFaults();
  }
}

}  // namespace
