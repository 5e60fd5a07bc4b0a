// The MNG animation loader and its index-8 canvas: frames, their palettes
// and delays, counted and uncounted modes, detaching and releasing, the
// frame-counting walk, and bad files. The animations are built here from
// the chunk layout.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "QVMng.h"
#include "QVPixMapCreate.h"
#include "graphics_fixture.h"
#include "halyard/board/board.h"
#include "halyard/board/gfx_blocks.h"
#include "mng_builder.h"
#include "memory_library.h"
#include "mng_index8.h"

using namespace halyard::testing;

namespace {

// Builds small animation streams in memory, writes them under the fixture's root and runs them
// through the loader, checking frames, palettes, delays, error codes and what is freed. A typical
// test goes from Open to GetMNGPixMap to CloseMNG; frames belong to the handle, so they are read
// before the close unless they were detached. PaletteOf, FrameIndices and ThreeFrames give each
// frame values of its own, so a wrong frame or a wrong palette shows up as a wrong number. Open
// keeps what the loader printed in log_ for failure messages. A few tests instead drive the
// decoder or its callbacks directly, through a bare decoder handle.
class MngLoader : public GraphicsTest {
 protected:
  std::string Write(const Bytes& b, const char* name = "a.mng") {
    const std::string path = root().path() + "/" + name;
    WriteBytes(path, b);
    return path;
  }
  // Writes the stream to the default path, so each call in a test uses the same file name.
  // Googletest allows one stdout capture at a time, so a caller must not have its own capture
  // running here. log_ holds the output of the latest call only.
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
  // Every entry depends on k: frame 1 has (254, 0, 0), (0, 255, 1) and (1, 1, 1).
  return {{uint8_t(255 - k), 0, 0}, {0, 255, uint8_t(k)}, {uint8_t(k), uint8_t(k), uint8_t(k)}};
}
// Frame 2 holds 20 to 27, for example. Most of these lie past the three palette entries, which
// suits tests that compare raw indices and not colours.
Bytes FrameIndices(int k) {
  Bytes b;
  for (int i = 0; i < 8; ++i) b.push_back(uint8_t(10 * k + i));
  return b;
}
// headerFrames only changes the count stated in MHDR; the stream holds three images whatever it
// says. FRAM comes before the images so that its delay applies to all of them.
Bytes ThreeFrames(uint32_t headerFrames = 3) {
  Bytes out = Cat({MngSignature(), Mhdr(4, 2, 1000, headerFrames), Fram(100)});
  for (int k = 0; k < 3; ++k) out = Cat({out, IndexedImage(4, 2, PaletteOf(k), FrameIndices(k))});
  return Cat({out, Mend()});
}

uint8_t IndexAt(const QVPixMap* p, int x, int y) {
  // The pitch counts 32-bit words, hence the factor 4 to get bytes; a pitch of 16 puts row 1 at
  // byte 64. One byte is one pixel, so this fits INDEX8 pixmaps only.
  return static_cast<const uint8_t*>(p->baseAddr)[size_t(y) * p->pitch * 4 + x];
}

TEST_F(MngLoader, Index8FramesKeepTheirIndicesAndGetTheirPalette) {
  MngHandle* h = nullptr;
  // Starts at a value no stream here gives, so that the check below proves the count was written.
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
    // The alpha byte is zero but the colour stays: frame 1 gives 0x00FE0000.
    EXPECT_EQ(f->clut[0], uint32_t(pal[0].r) << 16);  // entry 0 transparent
    // Red is 0, green 255 and blue k, so frame 2 gives 0xFF00FF02.
    EXPECT_EQ(f->clut[1], 0xFF000000u | 0xFF00u | pal[1].b);
    EXPECT_EQ(f->clut[2], 0xFF000000u | k * 0x010101u);
    EXPECT_EQ(f->clut[3], 0xFF000000u);  // past the PLTE's entries
    EXPECT_EQ(f->clut[255], 0xFF000000u);
  }
  EXPECT_EQ(CloseMNG(h), noError);
}

TEST_F(MngLoader, FramesAreDecodedInOrderWithTheRequestedPalette) {
  MngHandle* h = nullptr;
  uint32_t count = 0;
  ASSERT_EQ(Open(ThreeFrames(), 0, 1, INDEX8, &count, &h), noError);
  QVPixMap* f2 = nullptr;
  uint32_t delay = 0;
  // With preloading off, asking for the last frame first makes the loader decode frames 0 and 1 on
  // the way, which is why the counter reads 3 afterwards.
  ASSERT_EQ(GetMNGPixMap(h, 2, &f2, &delay), noError);
  EXPECT_EQ(h->framesDecoded, 3u);
  QVPixMap* f1 = nullptr;
  ASSERT_EQ(GetMNGPixMap(h, 1, &f1, &delay), noError);
  EXPECT_EQ(h->framesDecoded, 3u) << "a stored frame is not decoded again";
  // The pixels are frame 1's own (10 x 1 + 0), even though its colour table below is the one of
  // frame 2.
  EXPECT_EQ(IndexAt(f1, 0, 0), 10);
  // Frames decoded in one call share the palette of the requested ordinal.
  EXPECT_EQ(f1->clut[2], 0xFF020202u);
  EXPECT_EQ(f2->clut[2], 0xFF020202u);
  // Frames 0 and 1 asked for the 100 ms delay: 10 OS ticks (one tick less
  // when a tick passed while decoding).
  for (uint32_t k = 0; k < 2; ++k) {
    EXPECT_GE(h->frameList[k].delayTicks, 9u) << k;
    EXPECT_LE(h->frameList[k].delayTicks, 10u) << k;
  }
  // The measured delay may be 9 or 10, and 9 x 100 / 1000 would come out as 0 in whole numbers, so
  // the value is pinned before the conversion is checked.
  h->frameList[1].delayTicks = 10;
  uint32_t ticks = 0;
  EXPECT_EQ(GetMNGFrameDelayInTicks(h, 1, &ticks), noError);
  EXPECT_EQ(ticks, 1u);  // 10 x 100 / 1000
  // Ordinals run from 0 to 2 here, so 3 is the first one out of range.
  EXPECT_EQ(GetMNGFrameDelayInTicks(h, 3, &ticks), rangeError);
  EXPECT_EQ(GetMNGFrameDelayInTicks(h, 1, nullptr), notFoundError);
  EXPECT_EQ(GetMNGFrameCount(h, &count), noError);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(GetMNGFrameCount(nullptr, &count), notFoundError);
  // Past the last frame there is nothing to decode: an answer, not a wait.
  EXPECT_EQ(GetMNGPixMap(h, 3, &f1, &delay), rangeError);
  CloseMNG(h);
}

TEST_F(MngLoader, DetachedFrameOutlivesTheHandle) {
  for (uint8_t heap : {uint8_t(0), uint8_t(1)}) {
    SCOPED_TRACE(heap ? "heap" : "device memory");
    MngHandle* h = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(Open(ThreeFrames(), 1, heap, INDEX8, &count, &h), noError);
    QVPixMap* frames[3] = {};
    uint32_t delay;
    for (uint32_t k = 0; k < 3; ++k) ASSERT_EQ(GetMNGPixMap(h, k, &frames[k], &delay), noError);
    // The heap flag decides where the pixels live: 1 keeps them out of device memory, 0 puts them
    // in it.
    EXPECT_EQ(AddressIsInQVPhysMemory(frames[0]->baseAddr, 0, nullptr), heap ? 0 : 1);
    // Pixmap and ordinal must belong together: frame 1's pixmap under ordinal 0 is refused, and so
    // is an ordinal past the list.
    EXPECT_EQ(DetachMNGPixMap(h, frames[1], 0), illegalOperationError);
    EXPECT_EQ(DetachMNGPixMap(h, frames[0], 7), illegalOperationError);
    EXPECT_EQ(DetachMNGPixMap(h, frames[0], 0), noError);
    // The emptied slot is what keeps CloseMNG from freeing a pixmap that now belongs to the
    // caller.
    EXPECT_EQ(h->frameList[0].pixmap, nullptr);
    EXPECT_EQ(ReleaseMNGPixMap(h, frames[2], 2), noError);  // counted mode: nothing changes
    EXPECT_EQ(h->frameList[2].pixmap, frames[2]);
    EXPECT_EQ(CloseMNG(h), noError);
    // Frame 0 is the caller's now; the others went with the handle (ASan
    // would see them leak otherwise).
    EXPECT_EQ(IndexAt(frames[0], 3, 1), 7);
    FreeQVPixMap(frames[0]);
  }
}

TEST_F(MngLoader, UncountedModeChainsEveryFrame) {
  MngHandle* h = nullptr;
  uint32_t count = 99;
  // A header count of 0x7FFFFFFF selects the uncounted mode: the count comes back as 0, there is
  // no frame list, and frames hang on a chain from chainHead instead.
  ASSERT_EQ(Open(ThreeFrames(0x7FFFFFFF), 1, 0, INDEX8, &count, &h), noError);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(h->frameList, nullptr);
  EXPECT_EQ(h->framesDecoded, 0u) << "no preloading without a count";
  QVPixMap* f[3] = {};
  uint32_t delay = 0;
  for (uint32_t k = 0; k < 3; ++k) {
    ASSERT_EQ(GetMNGPixMap(h, k, &f[k], &delay), noError);
    EXPECT_EQ(IndexAt(f[k], 0, 0), 10 * k);
  }
  // Each request made a pixmap of its own, so earlier frames stay valid while later ones are
  // decoded.
  EXPECT_NE(f[0], f[1]);
  EXPECT_NE(f[1], f[2]);
  EXPECT_EQ(DetachMNGPixMap(h, f[0], 0), noError);  // uncounted: nothing changes
  EXPECT_EQ(ReleaseMNGPixMap(h, f[1], 1), noError);
  int nodes = 0;
  // f[1] was released above, so its pointer is only compared here and must not be read through.
  for (MngFrameNode* n = h->chainHead; n != nullptr; n = n->next, ++nodes) EXPECT_NE(n->pixmap, f[1]);
  // Three frames less the released one. Frame 0 is still on the chain in spite of the detach, so
  // in this mode it goes with the handle and the caller must not free it.
  EXPECT_EQ(nodes, 2);
  EXPECT_EQ(CloseMNG(h), noError);
}

TEST_F(MngLoader, TheWalkCountsFramesOfLoops) {
  // Each stream is only headers and control chunks; want is the count OpenMNG should report. In
  // the top-level loop case it is the repeat, 5, and not 5 times the four objects named by SHOW.
  // In the nested case it is the inner repeat, 6, and not 1 + 6. The third-level loop of 2 leaves
  // that 6 as it is.
  struct Case {
    const char* what;
    Bytes chunks;
    uint32_t want;
  } cases[] = {
      {"header count wins", Cat({Mhdr(4, 2, 1000, 3), Loop(5), Defi(1, 0), Show(1, 4), Endl()}), 3},
      {"top-level loop", Cat({Mhdr(4, 2, 1000, 0), Loop(5), Defi(1, 0), Show(1, 4), Endl()}), 5},
      {"nested loop adds its repeat", Cat({Mhdr(4, 2, 1000, 0), Loop(1), Loop(6), Endl(), Endl()}), 6},
      {"third level stops the walk",
       Cat({Mhdr(4, 2, 1000, 0), Loop(1), Loop(6), Loop(2), Defi(1, 0), Endl(), Endl(), Endl()}), 6},
      {"shown object outside loops stops", Cat({Mhdr(4, 2, 1000, 0), Defi(1, 0), Loop(1), Loop(6)}), 0},
      {"hidden object outside loops goes on", Cat({Mhdr(4, 2, 1000, 0), Defi(1, 1), Loop(1), Loop(6)}), 6},
      {"more than fifty is not counted", Cat({Mhdr(4, 2, 1000, 51)}), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MngHandle* h = nullptr;
    uint32_t count = 99;
    // Preloading is off because these streams hold no image data to decode.
    ASSERT_EQ(Open(Cat({MngSignature(), c.chunks, Mend()}), 0, 1, INDEX8, &count, &h), noError) << log_;
    EXPECT_EQ(count, c.want);
    CloseMNG(h);
  }
}

TEST_F(MngLoader, FilesThatCannotBeRead) {
  // A marker that is neither null nor a real handle, to see whether a failing open writes to its
  // outputs.
  MngHandle* h = reinterpret_cast<MngHandle*>(1);
  uint32_t count = 99;
  // Calls OpenMNG directly, since Open would create the file first.
  EXPECT_EQ(OpenMNG((root().path() + "/none.mng").c_str(), 1, 1, INDEX8, &count, &h), notFoundError);
  EXPECT_EQ(Open(Bytes{}, 1, 1, INDEX8, &count, &h), noDataError);
  // A missing and an empty file leave both outputs as they were, so callers cannot rely on a null
  // handle after these errors.
  EXPECT_EQ(h, reinterpret_cast<MngHandle*>(1));
  EXPECT_EQ(count, 99u);
  // The stream is good; the pixel format alone is refused.
  EXPECT_EQ(Open(ThreeFrames(), 1, 1, RGB16, &count, &h), badFormatError);
  // A signature the decoder rejects: an open animation of no frames.
  Bytes text(64, 'x');
  ASSERT_EQ(Open(text, 1, 1, INDEX8, &count, &h), noError);
  EXPECT_EQ(count, 0u);
  QVPixMap* f = nullptr;
  uint32_t delay;
  ::testing::internal::CaptureStdout();
  // The open succeeded, so the failure only appears when a frame is asked for, and the handle
  // still has to be closed.
  EXPECT_EQ(GetMNGPixMap(h, 0, &f, &delay), generalError);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "GetMNGPixMap: pixmap is not created\n");
  CloseMNG(h);
}

TEST_F(MngLoader, DamagedFilesAreRefused) {
  // Offsets into the good stream: the signature takes 8 bytes and MHDR 40 (length 4, type 4, data
  // 28, CRC 4), so a cut at 48 falls right after the header and byte 47 is the last of its CRC.
  // MEND has no data and takes the final 12 bytes.
  const Bytes good = ThreeFrames();
  struct Case {
    const char* what;
    Bytes file;
  } cases[] = {
      {"cut after the header", Bytes(good.begin(), good.begin() + 8 + 40)},
      {"cut inside an image", Bytes(good.begin(), good.begin() + static_cast<long>(good.size() / 2))},
      {"no end chunk", Bytes(good.begin(), good.end() - 12)},
      {"bad header CRC", [&] { Bytes b = good; b[8 + 8 + 28 + 3] ^= 0xFF; return b; }()},
      {"bad image data CRC", [&] { Bytes b = good; b[FindChunk(b, "IDAT") + 9] ^= 0xFF; return b; }()},
      {"huge chunk length", Cat({MngSignature(), Mhdr(4, 2, 1000, 1), BE32(0x7FFFFFF0), Bytes{'I', 'H', 'D', 'R'}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MngHandle* h = nullptr;
    uint32_t count = 0;
    // Both output formats must refuse the same damage, whatever canvas they decode into.
    for (uint8_t fmt : {uint8_t(INDEX8), uint8_t(RGB32)}) {
      EXPECT_EQ(Open(c.file, 1, 1, fmt, &count, &h), badFormatError) << int(fmt);
      EXPECT_EQ(h, nullptr);  // everything the open made is freed (ASan)
    }
  }
}

// The most memory the process has held so far.
long PeakKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  // On Linux this is a high-water mark in KiB that never falls, so the difference of two readings
  // is growth past the earlier peak, not memory in use now.
  return u.ru_maxrss;
}

// Device memory is 48 MiB: 4096 x 3072 pictures at 4 bytes a pixel.
constexpr uint32_t kFitW = 4096, kFitH = 3072;

TEST_F(MngLoader, SizesPastDeviceMemoryAreAFailedAllocation) {
  // Refused before the decoder or the canvas allocates for them.
  struct Case {
    const char* what;
    Bytes file;
  } cases[] = {
      {"huge header", Cat({MngSignature(), Mhdr(0x7FFFFFFF, 0x7FFFFFFF, 1000, 1), Mend()})},
      {"largest header", Cat({MngSignature(), Mhdr(0xFFFFFFFF, 0xFFFFFFFF, 1000, 1), Mend()})},
      {"canvas one line past device memory", Cat({MngSignature(), Mhdr(kFitW, kFitH + 1, 1000, 1), Mend()})},
      {"canvas of 5367 x 256000", Cat({MngSignature(), Mhdr(5367, 256000, 1000, 1), Mend()})},
      {"canvas of 117M x 2", Cat({MngSignature(), Mhdr(117000000, 2, 1000, 1), Mend()})},
      {"frame of 16M x 2",
       Cat({MngSignature(), Mhdr(4, 2, 1000, 1),
            Chunk("IHDR", Cat({BE32(16000000), BE32(2), Bytes{8, 3, 0, 0, 0}})), Mend()})},
      {"PNG of 2 x 1G", Cat({Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A},
                             Chunk("IHDR", Cat({BE32(2), BE32(1u << 30), Bytes{8, 3, 0, 0, 0}})), Chunk("IEND", {})})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (uint8_t fmt : {uint8_t(INDEX8), uint8_t(RGB32)}) {
      // Read again for each format, so that one open's growth is not charged to the next.
      const long peak = PeakKiB();
      MngHandle* h = nullptr;
      uint32_t count = 99;
      EXPECT_EQ(Open(c.file, 1, 1, fmt, &count, &h), outOfCPUMemoryError) << int(fmt);
      EXPECT_EQ(h, nullptr);  // everything the open made is freed (ASan)
      // Unlike a successful open, a refusal leaves the count alone.
      EXPECT_EQ(count, 99u);
      // The allowance is 16 MiB, for ordinary overhead.
      EXPECT_LT(PeakKiB() - peak, 16 * 1024) << "the process grew by a picture it refused";
    }
  }
}

TEST_F(MngLoader, SizesAreRefusedWhenDeviceMemoryCannotBeAskedFor) {
  // Set before the open, so that the loader's question about the memory size fails with EIO.
  ASSERT_EQ(halyard::board::InjectFault("/dev/QVGFX", QVGFX_GET_MEMORY_SIZE, EIO), 0);
  const long peak = PeakKiB();
  MngHandle* h = nullptr;
  uint32_t count = 99;
  // 117000000 x 2 pixels must still be refused when the loader has no memory size to compare with.
  EXPECT_EQ(Open(Cat({MngSignature(), Mhdr(117000000, 2, 1000, 1), Mend()}), 1, 1, INDEX8, &count, &h),
            outOfCPUMemoryError);
  EXPECT_EQ(h, nullptr);
  // Proves the size was really asked for and the answer failed, so the refusal came by this path.
  EXPECT_NE(log_.find("GetQVMemorySize:memory ioctl failed\n"), std::string::npos) << log_;
  EXPECT_LT(PeakKiB() - peak, 16 * 1024);
}

TEST_F(MngLoader, PicturesLargerThanADisplayOpen) {
  struct Case {
    const char* what;
    Bytes file;
    // The expected pixmap size is that of the canvas, not of the image: a 2 x 1081 image on a 4 x
    // 2 canvas gives 4 x 2. The last case takes exactly 48 MiB at 4 bytes a pixel, so the limit
    // itself is still accepted, while one more line is refused in the test above.
    int32_t w, h;
  } cases[] = {
      {"canvas wider than a display",
       Cat({MngSignature(), Mhdr(1921, 2, 1000, 1), IndexedImage(4, 2, PaletteOf(0), FrameIndices(0)), Mend()}), 1921,
       2},
      {"image taller than a display",
       Cat({MngSignature(), Mhdr(4, 2, 1000, 1), IndexedImage(2, 1081, PaletteOf(0), Bytes(2 * 1081, 1)), Mend()}),
       4,
       2},
      {"canvas filling device memory",
       Cat({MngSignature(), Mhdr(kFitW, kFitH, 1000, 1), IndexedImage(4, 2, PaletteOf(0), FrameIndices(0)), Mend()}),
       int32_t(kFitW), int32_t(kFitH)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MngHandle* h = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(Open(c.file, 1, 1, INDEX8, &count, &h), noError) << log_;
    EXPECT_EQ(count, 1u);
    QVPixMap* f = nullptr;
    // The delay pointer may be null when the caller does not want the delay.
    ASSERT_EQ(GetMNGPixMap(h, 0, &f, nullptr), noError);
    EXPECT_EQ(f->w, c.w);
    EXPECT_EQ(f->h, c.h);
    // Holds for every case: FrameIndices(0) has 1 at x = 1, and the tall image is filled with 1.
    EXPECT_EQ(IndexAt(f, 1, 0), 1);
    CloseMNG(h);
  }
}

TEST_F(MngLoader, ReadCallbackStopsAtTheEndOfTheData) {
  // A handle made by hand with only the fields the callbacks need: the data, the read position and
  // its end. It is also given to the decoder as user data, which is how the callbacks find it.
  MngHandle h{};
  uint8_t data[130];
  for (int i = 0; i < 130; ++i) data[i] = uint8_t(i);
  h.fileData = data;
  h.readPos = data + 100;
  h.dataEnd = data + 130;
  h.mng = mngx_initialize(&h, mymngalloc, mymngfree);
  ASSERT_NE(h.mng, nullptr);
  uint8_t buffer[100];
  mng_uint32 got = 0;
  // 100 bytes are asked for but only 130 - 100 = 30 are left. The short read still reports
  // success, and the byte count alone tells the decoder.
  EXPECT_EQ(mymngreadstream(h.mng, buffer, 100, &got), MNG_TRUE);
  EXPECT_EQ(got, 30u);
  EXPECT_EQ(buffer[0], 100);
  // At the very end the answer is success with 0 bytes, not an error.
  EXPECT_EQ(mymngreadstream(h.mng, buffer, 100, &got), MNG_TRUE);
  EXPECT_EQ(got, 0u);
  // Milliseconds become 10 ms ticks, rounded down: 100 gives 10, and 5 gives 0.
  EXPECT_EQ(mymngsettimer(h.mng, 100), MNG_TRUE);
  EXPECT_EQ(h.timerTicks, 10u);
  mymngsettimer(h.mng, 5);
  EXPECT_EQ(h.timerTicks, 0u);
  // Only the decoder is released; the data is an array on this test's stack, so CloseMNG is not
  // used.
  mngx_cleanup(&h.mng);
}

TEST_F(MngLoader, CanvasStylesOfTheDecoder) {
  mng_handle mng = mngx_initialize(nullptr, mymngalloc, mymngfree);
  ASSERT_NE(mng, nullptr);
  // Accepted and refused styles can differ in a single bit, as 0x3111 and 0x3110 do, so the whole
  // value has to match.
  for (mng_uint32 style : {0x3111u, 0x5000u, 0x0000u, 0x0001u, 0x1000u, 0x1001u, 0x3000u, 0x3001u})
    EXPECT_EQ(mngx_set_canvasstyle(mng, style), MNG_NOERROR) << std::hex << style;
  for (mng_uint32 style : {0x3110u, 0x3002u, 0x1002u, 2u})
    EXPECT_EQ(mngx_set_canvasstyle(mng, style), MNG_INVALIDCNVSTYLE) << std::hex << style;
  mngx_cleanup(&mng);
  // A non-null pointer to something else must be refused as well, so a null check alone would not
  // do.
  int notAHandle = 0;
  EXPECT_EQ(mngx_set_canvasstyle(reinterpret_cast<mng_handle>(&notAHandle), 0x3111), MNG_INVALIDHANDLE);
  mng_uint32 count = 0;
  EXPECT_EQ(mng_get_plte(nullptr, 0, &count, nullptr), MNG_INVALIDHANDLE);
}

TEST_F(MngLoader, PalettesAreFoundByTheirWalkOrdinal) {
  MngHandle* h = nullptr;
  uint32_t count = 0;
  ASSERT_EQ(Open(ThreeFrames(), 0, 1, INDEX8, &count, &h), noError);
  // Room for 256 entries of three bytes, the most a PLTE can hold.
  uint8_t pal[768];
  mng_uint32 n = 0;
  // Works before any frame has been asked for. Entry 1 of this palette is (0, 255, 1), so its blue
  // is byte 5.
  ASSERT_EQ(mng_get_plte(h->mng, 1, &n, pal), MNG_NOERROR);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(pal[0], 254);  // palette 1's entry 0 is (254, 0, 0)
  EXPECT_EQ(pal[5], 1);
  // An ordinal that is not there still returns MNG_NOERROR and writes nothing. A caller has to
  // preset the count to notice the miss.
  std::memset(pal, 0x77, sizeof pal);
  n = 42;
  EXPECT_EQ(mng_get_plte(h->mng, 7, &n, pal), MNG_NOERROR);
  EXPECT_EQ(n, 42u);
  EXPECT_EQ(pal[0], 0x77);
  // Each PLTE chunk handed to a walk carries its ordinal and the file's palette.
  struct Seen {
    static mng_bool MNG_DECL Walk(mng_handle mng, mng_handle chunk, mng_chunkid id, mng_uint32) {
      if (id != MNG_UINT_PLTE) return MNG_TRUE;
      mng_uint32 n = 0, ordinal = 99;
      uint8_t p[768];
      // Returning MNG_FALSE ends the walk early, so a failed read shows up below as too few
      // entries.
      if (mngx_getchunk_plte(mng, chunk, &n, &ordinal, p) != MNG_NOERROR) return MNG_FALSE;
      seen().push_back({ordinal, n, p[0]});
      return MNG_TRUE;
    }
    // A local class cannot have static data members, so the list lives in a static function.
    static std::vector<std::array<uint32_t, 3>>& seen() {
      static std::vector<std::array<uint32_t, 3>> v;
      return v;
    }
  };
  ASSERT_EQ(mngx_iterate_chunks(h->mng, 0, Seen::Walk), MNG_NOERROR);
  ASSERT_EQ(Seen::seen().size(), 3u);
  for (uint32_t k = 0; k < 3; ++k) {
    EXPECT_EQ(Seen::seen()[k][0], k);
    EXPECT_EQ(Seen::seen()[k][1], 3u);
    EXPECT_EQ(Seen::seen()[k][2], 255 - k);
  }
  // A walk from a later chunk numbers only the PLTE chunks from there.
  struct Noop {
    static mng_bool MNG_DECL Walk(mng_handle, mng_handle, mng_chunkid, mng_uint32) { return MNG_TRUE; }
  };
  ASSERT_EQ(mngx_iterate_chunks(h->mng, 7, Noop::Walk), MNG_NOERROR);  // from the second image's IHDR
  // The walk numbered the second PLTE 0 and the third 1, while the first, before the starting
  // point, kept the 0 of the earlier walk. Walks therefore change what mng_get_plte finds.
  ASSERT_EQ(mng_get_plte(h->mng, 0, &n, pal), MNG_NOERROR);
  EXPECT_EQ(pal[0], 255) << "ordinal 0 still finds the first chunk first";
  ASSERT_EQ(mng_get_plte(h->mng, 1, &n, pal), MNG_NOERROR);
  EXPECT_EQ(pal[0], 253) << "the third chunk is ordinal 1 now";
  CloseMNG(h);
}

TEST_F(MngLoader, IndexCanvasTakesRawIndicesWithoutBackgroundOrTransparency) {
  // Frame 0 covers the canvas; frame 1 is a 2x1 image whose palette has 16
  // entries, an index past them, a transparent entry, and a BACK chunk.
  std::vector<Rgb> sixteen(16, Rgb{1, 2, 3});
  // The last argument makes entries 0 to 3 fully transparent. Index 3 must still land on the
  // canvas, and so must 200, which has no palette entry.
  Bytes file = Cat({MngSignature(), Mhdr(4, 2, 1000, 2), Chunk("BACK", Cat({BE16(0xFFFF), BE16(0), BE16(0)})),
                    Fram(100), IndexedImage(4, 2, PaletteOf(0), FrameIndices(0)),
                    IndexedImage(2, 1, sixteen, Bytes{200, 3}, Bytes{0, 0, 0, 0}), Mend()});
  MngHandle* h = nullptr;
  uint32_t count = 0;
  ASSERT_EQ(Open(file, 1, 1, INDEX8, &count, &h), noError) << log_;
  ASSERT_EQ(count, 2u);
  QVPixMap* f = nullptr;
  uint32_t delay;
  ASSERT_EQ(GetMNGPixMap(h, 1, &f, &delay), noError);
  EXPECT_EQ(IndexAt(f, 0, 0), 200);
  // Frame 0 had 1 here, so a 3 shows that the transparent pixel was written and not skipped.
  EXPECT_EQ(IndexAt(f, 1, 0), 3);
  for (int x = 2; x < 4; ++x) EXPECT_EQ(IndexAt(f, x, 0), x) << "kept from frame 0";
  for (int x = 0; x < 4; ++x) EXPECT_EQ(IndexAt(f, x, 1), 4 + x) << "kept from frame 0";
  CloseMNG(h);
}

TEST_F(MngLoader, RGB32FramesGetTheExpandedColours) {
  MngHandle* h = nullptr;
  uint32_t count = 0;
  // Only indices 0 to 2 are used, so every pixel has a colour in the palette.
  ASSERT_EQ(Open(Cat({MngSignature(), Mhdr(4, 2, 1000, 1), IndexedImage(4, 2, PaletteOf(0), Bytes{0, 1, 2, 0, 1, 2, 0, 1}),
                      Mend()}),
                 1, 1, RGB32, &count, &h),
            noError);
  QVPixMap* f = nullptr;
  uint32_t delay;
  ASSERT_EQ(GetMNGPixMap(h, 0, &f, &delay), noError);
  EXPECT_EQ(f->fmt, RGB32);
  EXPECT_EQ(f->clut, nullptr);
  const auto* words = static_cast<const uint32_t*>(f->baseAddr);
  // Entry 0 is opaque red here, whereas the INDEX8 colour table gives the same entry a zero alpha.
  EXPECT_EQ(words[0], 0xFFFF0000u);
  EXPECT_EQ(words[1], 0xFF00FF00u);
  EXPECT_EQ(words[2], 0xFF000000u);
  CloseMNG(h);
}

}  // namespace
