// The ARIB plane client against the board's composer: plane numbering,
// the local plane table, the requests as the composer receives them, the
// counted plane lock (also between processes), the still-picture plane and
// the texture engine's requests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <string>
#include <vector>

#include "AribStillPictureDisplay.h"
#include "arib_library.h"
#include "graphics_fixture.h"
#include "halyard/board/arib.h"
#include "halyard/board/board.h"
#include "halyard/board/driver.h"
#include "halyard/board/gfx.h"
#include "halyard/board/tex.h"
#include "halyard/testing/task_list.h"
#include "halyard/testing/wait_until.h"
#include "tex_library.h"

namespace {

namespace arib = halyard::board::arib;
using halyard::testing::GraphicsTest;
using halyard::testing::PixelAt;

// RequestLog takes the buffer and its capacity and returns how many records it wrote, so the
// vector is cut to that count. Records are in the order of the requests; tests that check an exact
// size clear the log just before the calls they look at.
std::vector<arib::RequestRecord> Requests() {
  std::vector<arib::RequestRecord> out(256);
  out.resize(static_cast<std::size_t>(arib::RequestLog(out.data(), static_cast<int>(out.size()))));
  return out;
}

// The assertion routine prints on standard output; death tests read the
// child's standard error.
#define EXPECT_FATAL(statement, message) \
  EXPECT_DEATH(                          \
      {                                  \
        dup2(2, 1);                      \
        statement;                       \
      },                                 \
      message)

// Clearing the log after the base set-up keeps any request made there out of the records that the
// tests count from the start.
class AribPlanes : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    arib::ClearRequestLog();
  }
};

TEST_F(AribPlanes, PlaneNumbersChooseTheModelAndInvalidOnesAreRefused) {
  struct Case {
    uint32_t plane;
    bool valid;
    uint32_t model;
  };
  // Plane numbers 0 to 32 belong to model 0 and 100 to 132 to model 1. The refused cases sit right
  // at the edges: 33 just above the first range, 99 just below the second and 133 just above it.
  const Case cases[] = {{0, true, 0}, {32, true, 0}, {100, true, 1}, {132, true, 1},
                        {33, false, 0}, {99, false, 0}, {133, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plane);
    // The log is emptied for each case, so the expected size is one record, or none for a refused
    // number, whatever the earlier cases sent.
    arib::ClearRequestLog();
    testing::internal::CaptureStdout();
    ARIB5Plane_ShowPlane(c.plane);
    std::string out = testing::internal::GetCapturedStdout();
    auto log = Requests();
    if (c.valid) {
      EXPECT_EQ(out, "");
      ASSERT_EQ(log.size(), 1u);
      EXPECT_EQ(log[0].model, c.model);
      EXPECT_EQ(log[0].opType, arib::kShowPlane);
      EXPECT_EQ(log[0].plane, c.plane);  // the number as passed, never the index
    } else {
      // A refused number shows in two printed lines, one from the shared call that checks the
      // number and one from the wrapper that passes its error on. No request reaches the composer.
      EXPECT_EQ(out,
                "doARIBPlaneAPI: Invalid Plane Number\nARIB5Plane_ShowPlane: doARIBPlaneAPI returned notFoundError\n");
      EXPECT_TRUE(log.empty());
    }
  }
  // Invalid numbers of the table operations still go to model 0's queue.
  arib::ClearRequestLog();
  testing::internal::CaptureStdout();
  EXPECT_EQ(ARIB5Plane_GetPlaneType(133), 3u);
  ARIB5Plane_AdjustRectSides(nullptr, 99, 1);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "ARIB5Plane_GetPlaneType: Invalid plane\nARIB5Plane_AdjustRectSides: Invalid Plane Number\n"
            "ARIB5Plane_AdjustRectSides:  doARIBAdjustAPI returned notFoundError\n");
  auto log = Requests();
  // The one record is the side adjustment for plane 99. The type query for 133 answers 3 and
  // prints its message but leaves nothing in the log.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].model, 0u);
  EXPECT_EQ(log[0].plane, 99u);
}

TEST_F(AribPlanes, CreatedPlaneIsDeviceMemoryAndTheTableFollowsTheOperations) {
  QVPixMap* map = nullptr;
  QVPixMap* second = nullptr;
  // Starts at a value the call should replace, so the 0 checked below proves that the creation
  // wrote it.
  uint8_t cpu = 7;
  ASSERT_EQ(ARIB5Plane_CreatePlane(105, 64, 32, RGB32, nullptr, 1, 0x80112233, 1, 0, &map, &second, &cpu), noError);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(cpu, 0);
  EXPECT_EQ(map->w, 64);
  EXPECT_EQ(map->h, 32);
  // The pitch is in 32-bit words, not bytes: 64 pixels of RGB32 take 64 words, or 256 bytes.
  EXPECT_EQ(map->pitch, 64u);
  EXPECT_NE(OS_AddressIsInQVMemory(map->baseAddr), 0);
  // The last pixel of the 64 by 32 map holds the fill colour, so the fill reached the whole way to
  // the end.
  EXPECT_EQ(PixelAt(map, 63, 31), 0x80112233u);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second->baseAddr, map->baseAddr);
  arib::PlaneView view;
  // Plane 105 is index 5 of model 1; the board's view takes the two apart, while the client's
  // calls take the combined number.
  ASSERT_TRUE(arib::Plane(1, 5, &view));
  EXPECT_TRUE(view.created);
  EXPECT_EQ(view.w, 64u);

  // The fetch answers the same pixmap into the same table entry.
  QVPixMap* fetched = nullptr;
  ARIB5Plane_GetPlaneMap(105, &fetched);
  EXPECT_EQ(fetched, map);
  EXPECT_NE(fetched->baseAddr, nullptr);

  // Detaching clears only the cached base address.
  EXPECT_EQ(ARIB5Plane_SetPlane(105, nullptr, nullptr, 0), noError);
  // The pointer handed out at creation refers to the library's own table entry, so the detach is
  // visible through it without another fetch. The size stays until a fetch finds no pixmap.
  EXPECT_EQ(map->baseAddr, nullptr);
  EXPECT_EQ(map->w, 64);
  auto log = Requests();
  ASSERT_FALSE(log.empty());
  const auto& set = log.back();
  EXPECT_EQ(set.opType, arib::kSetPlane);
  // A null rectangle travels as -1 in all four fields. A caller's own rectangle holding those same
  // values is refused as fatal, as a later test shows.
  EXPECT_EQ(set.x, -1);
  EXPECT_EQ(set.y, -1);
  EXPECT_EQ(set.w, -1);
  EXPECT_EQ(set.h, -1);

  // A plane without a pixmap answers a NULL base: the pointer is NULL and
  // the entry zeroed.
  ARIB5Plane_GetPlaneMap(105, &fetched);
  EXPECT_EQ(fetched, nullptr);
  EXPECT_EQ(map->w, 0);

  // Deleting the plane gives its buffers back.
  const int blocks = halyard::board::gfx::DeviceBlocksInUse();
  ARIB5Plane_DeletePlane(105);
  EXPECT_EQ(halyard::board::gfx::DeviceBlocksInUse(), blocks - 2);
}

TEST_F(AribPlanes, RefusedCreationStoresNothing) {
  // Marker values that a successful creation would overwrite. The pointer is compared and never
  // followed.
  QVPixMap* map = reinterpret_cast<QVPixMap*>(0x1);
  uint8_t cpu = 9;
  EXPECT_EQ(ARIB5Plane_CreatePlane(3, 16, 16, 44, nullptr, 0, 0, 1, 0, &map, nullptr, &cpu), illegalOperationError);
  EXPECT_EQ(map, reinterpret_cast<QVPixMap*>(0x1));
  EXPECT_EQ(cpu, 9);
}

TEST_F(AribPlanes, ClutUpdatesNeedColoursAndAPixmap) {
  // The first two entries are set and the language fills the other 254 with zero; the checks below
  // look at these two.
  const uint32_t colours[256] = {0x80FF0000, 0x8000FF00};
  testing::internal::CaptureStdout();
  ARIB5Plane_UpdateCLUT(4, nullptr);  // nothing at all, not even the fetch
  ARIB5Plane_UpdateCLUT(4, colours);  // no pixmap on the plane
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "UpdateCLUT: No PixMap for this plane\n");
  auto log = Requests();
  // The null table returns before any request, so the single record is the map fetch of the second
  // call, which found no pixmap and printed the message.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].opType, arib::kGetPlaneMap);

  QVPixMap* map = nullptr;
  ASSERT_EQ(ARIB5Plane_CreatePlane(4, 8, 8, INDEX8, colours, 0, 0, 1, 0, &map, nullptr, nullptr), noError);
  ASSERT_NE(map->clut, nullptr);
  EXPECT_EQ(map->clut[1], 0x8000FF00u);
  const uint32_t update[256] = {0x800000FF, 0x80FFFFFF};
  ARIB5Plane_UpdateCLUT(4, update);
  EXPECT_EQ(map->clut[0], 0x800000FFu);
  EXPECT_EQ(map->clut[1], 0x80FFFFFFu);
  ARIB5Plane_DeleteTopology(0, 0);
  // Plane 4 was never named in the topology call, yet its cached base address is gone, so a map
  // pointer kept across a topology deletion must be fetched again before drawing.
  EXPECT_EQ(map->baseAddr, nullptr);
}

TEST_F(AribPlanes, RectangleStatesAndQueries) {
  QV_RECT r{10, 20, 30, 40};
  ARIB5Plane_RectModified(&r, 2);
  ARIB5Plane_RectModifiedIfVisible(&r, 2);
  ARIB5Plane_RectOpaque(&r, 2);
  ARIB5Plane_RectNotOpaque(&r, 2);
  ARIB5Plane_RectTransparent(&r, 2);
  auto log = Requests();
  ASSERT_EQ(log.size(), 5u);
  for (uint32_t i = 0; i < 5; ++i) {
    // The five calls above are made in the order of the operation codes, which follow one another
    // from kRectModified. Changing the order of either breaks this sum.
    EXPECT_EQ(log[i].opType, arib::kRectModified + i);
    EXPECT_EQ(log[i].x, 10);
    EXPECT_EQ(log[i].h, 40);
  }
  ARIB5Plane_BatchStart(2);
  EXPECT_EQ(ARIB5Plane_InBatch(2), 1);
  ARIB5Plane_BatchEnd(2);
  EXPECT_EQ(ARIB5Plane_InBatch(2), 0);
  // Planes 0 to 32 make 33, the base plane included.
  EXPECT_EQ(ARIB5Plane_GetNoOfPlanes(), 33u);
  EXPECT_EQ(ARIB5Plane_GetPlaneType(100), arib::kBasePlane);
  uint32_t a = 0, b = 0;
  uint8_t c = 0;
  EXPECT_EQ(ARIB5Plane_GetCompositionBufferSizeExtended(&a, &b, &c, 1), noError);
  EXPECT_EQ(a, 1920u);
  EXPECT_EQ(ARIB5Plane_GetCompositionBufferSizeExtended(&a, &b, &c, 2), illegalOperationError);
  const uint32_t planes[2] = {1, 2};
  const QV_RECT rects[2] = {{0, 0, 10, 10}, {5, 5, 10, 10}};
  EXPECT_EQ(ARIB5Plane_SetBlendTopology(0, 2, planes, rects, rects), noError);
  // A count of 34 is one more than the 33 planes there are and is refused, whereas the call above
  // with its two planes is accepted.
  EXPECT_EQ(ARIB5Plane_SetBlendTopology(0, 34, planes, rects, rects), illegalOperationError);
  EXPECT_EQ(ARIB5Plane_NewTopology(1, 2, 3, 4, 5, 6, 7, 1), noError);
  EXPECT_EQ(ARIB5Plane_TopologyComplete(1), noError);
}

TEST_F(AribPlanes, LockIsCountedPerProcessAndExcludesOtherProcesses) {
  uint32_t takes0, releases0, takes, releases;
  // The counters are compared with their values at the start, so locks taken earlier do not
  // matter.
  arib::LockCounts(&takes0, &releases0);
  ARIB5Plane_TakePlane(7);
  ARIB5Plane_TakePlane(7);
  arib::LockCounts(&takes, &releases);
  EXPECT_EQ(takes - takes0, 1u);  // one lock request for two takes

  // Another process waits until the plane is given back whole.
  std::atomic<int> child{-2};
  // RunInChild gives back the child's result and so has to wait for it. It runs on a thread of its
  // own because the child cannot finish until this thread gives the plane back.
  std::thread other([&] {
    child = halyard::testing::RunInChild([] {
      ARIB5Plane_TakePlane(7);
      return ARIB5Plane_GivePlane(7) == 0 ? 0 : 1;
    });
  });
  // The child has asked for the plane and waits for it.
  EXPECT_TRUE(halyard::testing::WaitUntil([] {
    // Looks for another process holding the board whose main thread, which has the same id as its
    // process, is blocked. Without this wait the checks below could pass merely because the child
    // had not got as far as asking.
    for (int pid : halyard::board::LivingHolderPids())
      if (pid != getpid() && halyard::testing::ThreadBlocked(pid, pid)) return true;
    return false;
  }));
  // Two takes need two gives: the first brings the count from 2 to 1 and the owner stays this
  // process, the second brings it to 0 and lets the child in.
  EXPECT_EQ(ARIB5Plane_GivePlane(7), 1);  // still held by this process
  arib::PlaneView view;
  ASSERT_TRUE(arib::Plane(0, 7, &view));
  EXPECT_EQ(view.lockOwner, getpid());
  EXPECT_EQ(child, -2) << "the child still waits";
  EXPECT_EQ(ARIB5Plane_GivePlane(7), 0);
  other.join();
  EXPECT_EQ(child, 0);
  arib::LockCounts(&takes, &releases);
  // Three gives lead to two releases, one when this process's count reaches 0 and one from the
  // child. The join above makes sure the child's has been counted.
  EXPECT_EQ(releases - releases0, 2u);

  ATM_Stop();
  ATM_Start();
  for (int i = 1; i <= 32; ++i) {
    ASSERT_TRUE(arib::Plane(0, i, &view));
    EXPECT_EQ(view.lockOwner, 0) << i;
  }
}

TEST_F(AribPlanes, GivingAPlaneNotTakenIsFatal) {
  // This style runs the test program afresh for each death check instead of only forking, which
  // matters in a process that may have other threads. The child repeats the test from its
  // beginning up to the fatal statement.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_FATAL(ARIB5Plane_GivePlane(9), "This process has not taken the sema4");
  QV_RECT all{-1, -1, -1, -1};
  EXPECT_FATAL(ARIB5Plane_SetPlane(9, nullptr, &all, 0), "r is invalid");
}

// --- still picture -------------------------------------------------------------

class StillPicture : public AribPlanes {
 protected:
  // Runs after every test of this fixture, also those that never initialised the still picture,
  // and comes before the base fixture is taken down.
  void TearDown() override {
    Arib_StillImage_Shutdown();
    AribPlanes::TearDown();
  }
};

TEST_F(StillPicture, StillPlaneNumbers) {
  struct Case {
    uint32_t plane;
    ErrCode result;
    const char* message;
  };
  // Still planes are 1 to 31 and 101 to 131. Plane 32 and 132 are valid plane numbers elsewhere
  // but are out of range here. The case for 1 comes last so that the check after the loop finds it
  // selected, and later tests look at that plane.
  const Case cases[] = {
      {0, illegalOperationError, "Arib_StillImage_SetStillPlane: stillPlane is 0, base plane for a display unit\n"},
      {100, illegalOperationError, "Arib_StillImage_SetStillPlane: stillPlane is 100, base plane for a display unit\n"},
      {32, illegalOperationError, "Arib_StillImage_SetStillPlane: stillPlane is 32, out of range error\n"},
      {132, illegalOperationError, "Arib_StillImage_SetStillPlane: stillPlane is 132, out of range error\n"},
      {31, noError, ""},
      {131, noError, ""},
      {1, noError, ""},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(Arib_StillImage_SetStillPlane(c.plane), c.result) << c.plane;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
  }
  EXPECT_EQ(STILLIMAGE_PLANE, 1u);
}

TEST_F(StillPicture, InitialiseShowsVideoOverABlackPicture) {
  ASSERT_EQ(Arib_StillImage_Initialize(720, 480, 1, 0), noError);
  ASSERT_NE(stillImagePixmap, nullptr);
  EXPECT_EQ(stillImagePixmap->fmt, YCbCr);
  EXPECT_EQ(PixelAt(stillImagePixmap, 0, 0), 0x8010u);  // one pixel of the black pair
  uint32_t v[11] = {};
  EXPECT_EQ(Arib_StillImage_GetInfo(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10]),
            noError);
  // The second value is twice the width, 720 x 2 = 1440, as two bytes for each pixel give.
  const uint32_t expected[11] = {720, 1440, 480, 8, 24, 8, 16, 8, 8, 8, 0};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(v[i], expected[i]) << i;
  arib::PlaneView view;
  ASSERT_TRUE(arib::Plane(0, 1, &view));
  EXPECT_TRUE(view.attached);
  EXPECT_EQ(view.planeFlag, 1u);  // the 16:9 flag

  auto log = Requests();
  // Set plane, side adjustment with flag 0, transparent, then the fill's
  // modified-if-visible.
  ASSERT_GE(log.size(), 4u);
  // Counted back from the end, because the initialisation sends other requests before these four.
  EXPECT_EQ(log[log.size() - 4].opType, arib::kSetPlane);
  EXPECT_EQ(log[log.size() - 3].opType, arib::kAdjustRectSides);
  EXPECT_EQ(log[log.size() - 3].word, 0u);
  EXPECT_EQ(log[log.size() - 2].opType, arib::kRectTransparent);
  EXPECT_EQ(log[log.size() - 1].opType, arib::kRectModifiedIfVisible);
}

TEST_F(StillPicture, DrawingAndSwitching) {
  ASSERT_EQ(Arib_StillImage_Initialize(64, 32, 0, 0), noError);
  EXPECT_EQ(Arib_StillImage_FillRect(0, 0, 16, 16, 0x40504060), noError);
  arib::ClearRequestLog();
  EXPECT_EQ(Arib_StillImage_CopyArea(0, 0, 16, 16, 8, 4), noError);
  // The copied square covers x 8 to 23 and y 4 to 19, so this is its last pixel. It lies outside
  // the source square, so its value can come only from the copy. Column 23 is odd and reads the
  // low half of the fill word, 0x4060.
  EXPECT_EQ(PixelAt(stillImagePixmap, 8 + 15, 4 + 15), 0x4060u);
  auto log = Requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].opType, arib::kRectModifiedIfVisible);
  EXPECT_EQ(log[0].x, 8);
  EXPECT_EQ(log[0].y, 4);
  EXPECT_EQ(log[0].w, 16);

  arib::ClearRequestLog();
  EXPECT_EQ(Arib_SwitchingPlane_Set(2, 2, 10, 10, 0), noError);
  log = Requests();
  // Type 0 sends flag 1 and an opaque rectangle, the reverse of the flag 0 and transparent
  // rectangle that initialisation sends.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].opType, arib::kAdjustRectSides);
  EXPECT_EQ(log[0].word, 1u);
  EXPECT_EQ(log[1].opType, arib::kRectOpaque);

  // A blit from a buffer of the caller's in device memory.
  halyard::testing::PixMap source(0, 0, 16, 4, YCbCr, kQVPixMapInDeviceMemory, true, 0x11223344);
  ASSERT_EQ(source.result, noError);
  // The source goes in as a plain address with its line length in bytes, hence the pitch in words
  // times 4. The destination x of 32 meets the alignment rule that a destination of 1 breaks in
  // the next test.
  EXPECT_EQ(Arib_StillImage_BitBlt(32, 0, 0, 0, 16, 4, reinterpret_cast<uintptr_t>(source->baseAddr), 16,
                                   static_cast<int32_t>(source->pitch * 4), 4),
            noError);
  EXPECT_EQ(PixelAt(stillImagePixmap, 32, 0), PixelAt(source.p, 0, 0));
}

TEST_F(StillPicture, MisuseIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Must come before the initialisation below, since the check is for drawing without one. The two
  // later checks need it done to reach their own messages.
  EXPECT_FATAL(Arib_StillImage_FillRect(0, 0, 1, 1, 0), "Arib_StillImage_FillRect: ARIB still picture not initialized");
  ASSERT_EQ(Arib_StillImage_Initialize(32, 16, 0, 0), noError);
  EXPECT_FATAL(Arib_StillImage_BitBlt(1, 0, 0, 0, 2, 2, 0, 2, 4, 2), "src and dst x must be aligned");
  EXPECT_FATAL(Arib_SwitchingPlane_Set(0, 0, 1, 1, 2), "neither still nor video - bad type");
}

TEST_F(StillPicture, ShutdownWithoutInitialisationDetachesThePlane) {
  arib::ClearRequestLog();
  Arib_StillImage_Shutdown();
  auto log = Requests();
  // Shutdown does not depend on an earlier initialisation: it still sends the one request that
  // detaches the plane, and the done flag stays 0.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].opType, arib::kSetPlane);
  EXPECT_EQ(Arib_StillImage_Initialize_done, 0);
}

// --- texture engine ----------------------------------------------------------

TEST(TexFormats, WhichFormatsTheEngineTakes) {
  struct Case {
    uint8_t fmt, more;
    bool valid;
  };
  // The second argument widens the choice: 7 is refused without it and taken with it, and 13
  // likewise, while 15, 3 and 45 stay refused even then. 0x88 and 0x87 get the same answers as 8
  // and 7.
  const Case cases[] = {{0, 0, true},  {5, 0, true},   {8, 0, true},   {10, 0, true},  {0x88, 0, true},
                        {7, 0, false}, {7, 1, true},   {13, 1, true},  {14, 1, true},  {13, 0, false},
                        {15, 1, false}, {3, 1, false}, {45, 1, false}, {0x87, 1, true}};
  for (const Case& c : cases) EXPECT_EQ(IsValidTexGfxFormat(c.fmt, c.more) != 0, c.valid) << int(c.fmt);
}

class TexEngine : public GraphicsTest {};

// Atomic because the engine's notices can arrive on another thread while the test polls the count.
std::atomic<int> isrCalls{0};
std::atomic<uint32_t> isrParam{0};
void CountingIsr(uint32_t userParam, uint32_t* notification) {
  // Stored before the count goes up, so a test that has seen the expected count also sees the
  // parameter.
  isrParam = userParam;
  if (*notification == 1) ++isrCalls;
}

TEST_F(TexEngine, QueueOfEntriesRunsSynchronouslyAndAsynchronously) {
  ASSERT_EQ(TEX_init(), noError);
  uint32_t first = 0;
  ASSERT_EQ(TEX_createTexTraqEntry(0, &first), noError);
  // The argument works both ways: the entry handed in is the one to follow, and the new entry
  // comes back in its place. Starting from 0 opened a new queue; starting from first links the
  // second entry behind it.
  uint32_t second = first;
  ASSERT_EQ(TEX_createTexTraqEntry(0, &second), noError);
  EXPECT_NE(second, first);
  EXPECT_EQ(TEX_getNextTexTraqEntry(first), second);
  EXPECT_EQ(TEX_startSynch(first, 0), noError);

  isrCalls = 0;
  // Taken before the asynchronous run, as the level the task list must return to at the end.
  const int tasks = halyard::testing::TaskListSize();
  EXPECT_EQ(TEX_startAsynch(0, first, CountingIsr, 0xCAFE), noError);
  // Polling ends at the second notice or after ten seconds, so a lost notice fails the check below
  // instead of hanging the test.
  const long long deadline = halyard::testing::NowMs() + 10000;
  while (isrCalls < 2 && halyard::testing::NowMs() < deadline) usleep(10000);
  EXPECT_EQ(isrCalls, 2);  // one notice per entry
  EXPECT_EQ(isrParam, 0xCAFEu);

  // An asynchronous run without a callback is refused outright.
  EXPECT_EQ(TEX_startAsynch(0, first, nullptr, 0), illegalOperationError);
  // A queue the engine does not know: nothing is left behind.
  EXPECT_EQ(TEX_startAsynch(0, 0x1234, CountingIsr, 0), generalError);
  // Both runs' tasks leave the task list as they end.
  int now = halyard::testing::TaskListSize();
  // The end of a task may come a little after its last notice, so the count gets up to five
  // seconds to fall back before it is compared.
  for (const long long until = halyard::testing::NowMs() + 5000; now != tasks && halyard::testing::NowMs() < until;
       now = halyard::testing::TaskListSize())
    usleep(10000);
  EXPECT_EQ(now, tasks);

  halyard::testing::PixMap dst(0, 0, 8, 8, RGB32);
  EXPECT_EQ(TEX_Fill(first, 0, 0, dst.p, 0, 0, 0, 0, 0), noError);
  EXPECT_EQ(TEX_Blend(first, 0, 0, nullptr, 0, 0, nullptr, 0, 0, nullptr, 0, 0, nullptr, 0, 0, dst.p, 0, 0, 0, 0, 0,
                      0),
            noError);
  EXPECT_EQ(TEX_setBufParams(first, 1, dst.p, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), noError);
  uintptr_t buffer = 0;
  uint32_t w[14] = {};
  uint8_t b[12] = {};
  // The arrays only give the many output arguments somewhere to go; what is checked is that buffer
  // 1 returns the address of the pixmap set just above.
  EXPECT_EQ(TEX_getBufParams(first, 1, &buffer, &w[0], &b[0], &w[1], &w[2], &w[3], &w[4], &b[1], &b[2], &b[3], &b[4],
                             &b[5], &b[6], &b[7], &b[8], &b[9], &b[10], &w[5], &w[6], &b[11], &w[7], &w[8], &w[9],
                             &w[10], &w[11]),
            noError);
  EXPECT_EQ(reinterpret_cast<void*>(buffer), dst->baseAddr);
  EXPECT_EQ(TEX_SetMaxTimePerTTQE(1, 500), noError);
  EXPECT_EQ(TEX_GetMaxTimePerTTQE(1), 500u);
  TEX_deleteTexTraq(first);
  testing::internal::CaptureStdout();
  // Deleting by the first entry makes its handle unknown, so the query answers 0. The message ends
  // in a newline of its own, which puts the system's error text on a second line.
  EXPECT_EQ(TEX_getNextTexTraqEntry(first), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "TEX_getNextTexTraqEntries: ioctl failed\n: Invalid argument\n");
  TEX_terminate();
  halyard::board::tex::EngineView view;
  ASSERT_TRUE(halyard::board::tex::Engine(&view));
  EXPECT_FALSE(view.initialised);
  // The engine's counts can still be read after it is terminated, and they show the one fill and
  // the one blend.
  EXPECT_EQ(view.fills, 1u);
  EXPECT_EQ(view.blends, 1u);
}

TEST_F(TexEngine, FailedRequestsPrintTheirMessage) {
  // Makes the driver answer the initialisation request with EIO, whose system text then appears in
  // the expected output.
  halyard::board::InjectFault("/dev/QVGFX", QVGFX_TEX_INIT, EIO);
  testing::internal::CaptureStdout();
  EXPECT_EQ(TEX_init(), generalError);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "TEX_init: ioctl failed\n: Input/output error\n");
}

}  // namespace
