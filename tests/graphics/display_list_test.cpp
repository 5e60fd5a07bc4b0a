// Display lists of the two display units as the board keeps them: insert,
// replace and delete by level, refused arguments, failed requests; the
// cursor, the limits and the blitter variables.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "QVDisplayList.h"
#include "graphics_fixture.h"
#include "halyard/board/board.h"
#include "halyard/board/gfx_blitter.h"

namespace gfx = halyard::board::gfx;
using halyard::testing::GraphicsTest;
using halyard::testing::PixMap;

namespace {

using DisplayList = GraphicsTest;

// The board reports a listed pixmap by the address of its QVPixMap structure, so the tests compare
// entries with that pointer taken as a number.
halyard::board::Addr A(const PixMap& p) { return reinterpret_cast<halyard::board::Addr>(p.p); }

// Keeps the order in which the board returns the entries, so comparing the result checks sort
// order as well as membership. A unit with nothing listed gives an empty vector.
std::vector<halyard::board::Addr> Listed(uint32_t unit) {
  std::vector<halyard::board::Addr> out;
  for (const gfx::DisplayListEntry& e : gfx::DisplayList(unit)) out.push_back(e.pixmap);
  return out;
}

std::string Eio() { return std::string(": ") + std::strerror(EIO) + "\n"; }

TEST_F(DisplayList, EntriesAreKeptByLevelPerUnit) {
  PixMap a(0, 0, 16, 8, RGB32), b(10, 20, 16, 8, RGB32), c(0, 0, 16, 8, INDEX8), d(0, 0, 8, 8, RGB32);
  // The second argument is the unit and the last one the level. The values given for b below show
  // up again as horizontal scale 2, vertical scale 3, alpha 64 and flag 1.
  EXPECT_EQ(QVGDL_insertPixMapExtended(a.p, 0, 1, 1, 0, 0, 128, 0, 0, 5), noError);
  EXPECT_EQ(QVGDL_insertPixMapExtended(b.p, 0, 2, 3, 0, 0, 64, 0, 1, 2), noError);
  EXPECT_EQ(QVGDL_insertPixMapExtended(c.p, 0, 1, 1, 0, 0, 128, 0, 0, 5), noError);  // above a
  EXPECT_EQ(QVGDL_insertPixMapExtended(d.p, 1, 1, 1, 0, 0, 128, 0, 1, 0), noError);
  // Lower levels come first, so b at level 2 leads. a and c share level 5 and stay in order of
  // insertion.
  EXPECT_EQ(Listed(0), (std::vector<halyard::board::Addr>{A(b), A(a), A(c)}));
  EXPECT_EQ(Listed(1), (std::vector<halyard::board::Addr>{A(d)}));
  // Entry 0 is b, whose scales, alpha, flag and position all differ from one another, so two
  // swapped fields would show.
  const gfx::DisplayListEntry e = gfx::DisplayList(0)[0];
  EXPECT_TRUE(e.extended);
  EXPECT_EQ(e.hScale, 2u);
  EXPECT_EQ(e.vScale, 3u);
  EXPECT_EQ(e.alpha, 64u);
  EXPECT_EQ(e.flag, 1);
  EXPECT_EQ(e.x, 10);
  EXPECT_EQ(e.y, 20);
  // The board holds the buffer's place relative to the start of device memory, not as a pointer.
  EXPECT_EQ(e.bufferOffset, reinterpret_cast<uintptr_t>(b->baseAddr) - QV_DEVICE_MEMORY_ADDRESS);

  // Replaced in one request: d takes a's place on main, at a new level.
  EXPECT_EQ(QVGDL_deletePixMapExtended(d.p, 1, 1), noError);
  // d is on no list by now. It does not inherit a's position: with level 9 it sorts behind c at
  // level 5, giving b, c, d.
  EXPECT_EQ(QVGDL_replacePixMapExtended(d.p, 0, 1, 1, 0, 0, 128, 0, 0, 9, a.p), noError);
  EXPECT_EQ(Listed(0), (std::vector<halyard::board::Addr>{A(b), A(c), A(d)}));
  // A refresh passes the pixmap as both the new and the old one.
  EXPECT_EQ(QVGDL_replacePixMapExtended(c.p, 0, 1, 1, 0, 0, 100, 0, 0, 5, c.p), noError);
  // Still three entries: the refresh changed c's alpha from 128 to 100 without listing it twice or
  // dropping it.
  EXPECT_EQ(Listed(0).size(), 3u);
  EXPECT_EQ(gfx::DisplayList(0)[1].alpha, 100u);

  EXPECT_EQ(QVGDL_deletePixMapExtended(b.p, 0, 0), noError);
  EXPECT_EQ(QVGDL_deletePixMapExtended(b.p, 0, 0), notFoundError);
  EXPECT_EQ(QVGDL_deletePixMapExtended(c.p, 0, 1), noError);
  EXPECT_EQ(QVGDL_deletePixMapExtended(d.p, 0, 1), noError);
  EXPECT_TRUE(Listed(0).empty());
  EXPECT_TRUE(Listed(1).empty());
}

TEST_F(DisplayList, PlainInsertShowsOnTheMainUnit) {
  PixMap snap(0, 0, 32, 16, RGB32);
  EXPECT_EQ(QVGDL_insertPixMap(snap.p, 1, 1), noError);
  ASSERT_EQ(Listed(0), (std::vector<halyard::board::Addr>{A(snap)}));
  // The plain call passes no unit or alpha. Its entry lands on unit 0, not marked extended, with
  // alpha 128.
  EXPECT_FALSE(gfx::DisplayList(0)[0].extended);
  EXPECT_EQ(gfx::DisplayList(0)[0].alpha, 128u);
  EXPECT_EQ(QVGDL_insertPixMap(snap.p, 1, 1), illegalOperationError);  // listed once only
  EXPECT_EQ(QVGDL_deletePixMap(snap.p), noError);
  EXPECT_EQ(QVGDL_deletePixMap(snap.p), notFoundError);
}

TEST_F(DisplayList, BadArgumentsAreRefusedWithTheDriversResult) {
  PixMap dev(0, 0, 8, 8, RGB32), other(0, 0, 8, 8, RGB32);
  PixMap heap(0, 0, 8, 8, RGB32, 0, false);
  // A row departs from a valid call in one argument, so the result can be traced to it. Units are
  // 0 and 1 and alpha ends at 128, so 2 and 129 are the first values out of range.
  struct {
    const char* what;
    QVPixMap* p;
    uint32_t unit, alpha;
    ErrCode want;
  } cases[] = {
      {"no pixmap", nullptr, 0, 128, illegalOperationError},
      {"heap buffer", heap.p, 0, 128, illegalOperationError},
      {"no such unit", dev.p, 2, 128, illegalOperationError},
      {"alpha beyond opaque", dev.p, 0, 129, illegalOperationError},
  };
  for (auto& c : cases)
    EXPECT_EQ(QVGDL_insertPixMapExtended(c.p, c.unit, 1, 1, 0, 0, c.alpha, 0, 0, 1), c.want) << c.what;
  EXPECT_TRUE(Listed(0).empty());
  // Replacing a pixmap that is not listed, or with one that already is.
  EXPECT_EQ(QVGDL_replacePixMapExtended(dev.p, 0, 1, 1, 0, 0, 128, 0, 0, 1, other.p), notFoundError);
  ASSERT_EQ(QVGDL_insertPixMapExtended(dev.p, 0, 1, 1, 0, 0, 128, 0, 0, 1), noError);
  ASSERT_EQ(QVGDL_insertPixMapExtended(other.p, 0, 1, 1, 0, 0, 128, 0, 0, 1), noError);
  // other already has an entry, so putting it in dev's place would list it twice. The request is
  // refused and both entries stay, as the size of 2 below confirms.
  EXPECT_EQ(QVGDL_replacePixMapExtended(other.p, 0, 1, 1, 0, 0, 128, 0, 0, 1, dev.p), illegalOperationError);
  EXPECT_EQ(QVGDL_deletePixMapExtended(dev.p, 5, 0), illegalOperationError);
  EXPECT_EQ(Listed(0).size(), 2u);
  // A unit's list has room for a fixed number of entries.
  std::vector<std::unique_ptr<PixMap>> more;
  // Two entries are already listed, so the list is full after kMaxDisplayListEntries - 2 more and
  // the next insert fails. The loop ends there, one pass short of its bound.
  ErrCode last = noError;
  for (int i = 0; i < gfx::kMaxDisplayListEntries && last == noError; ++i) {
    // Held by pointer since PixMap cannot be copied, and kept in the vector so that the pixmaps
    // outlive the checks on the list.
    more.push_back(std::make_unique<PixMap>(0, 0, 4, 4, RGB32));
    last = QVGDL_insertPixMapExtended(more.back()->p, 0, 1, 1, 0, 0, 128, 0, 0, 1);
  }
  EXPECT_EQ(last, outOfOSResourcesError);
  EXPECT_EQ(Listed(0).size(), static_cast<size_t>(gfx::kMaxDisplayListEntries));
}

TEST_F(DisplayList, AFailedRequestReturnsGeneralErrorAfterItsMessage) {
  PixMap p(0, 0, 8, 8, RGB32);
  struct Case {
    uint32_t request;
    const char* message;
    ErrCode (*call)(QVPixMap*);
  } cases[] = {
      {QVGFX_GDL_INSERT, "QVGDL_insertPixMap: ioctl failed\n", [](QVPixMap* m) { return QVGDL_insertPixMap(m, 1, 1); }},
      {QVGFX_GDL_DELETE, "QVGDL_deletePixMap: ioctl failed\n", [](QVPixMap* m) { return QVGDL_deletePixMap(m); }},
      {QVGFX_GDL_INSERT_EXT, "QVGDL_insertPixMapExtended: ioctl failed\n",
       [](QVPixMap* m) { return QVGDL_insertPixMapExtended(m, 0, 1, 1, 0, 0, 128, 0, 1, 3); }},
      {QVGFX_GDL_DELETE_EXT, "QVGDL_deletePixMapExtended: ioctl failed\n",
       [](QVPixMap* m) { return QVGDL_deletePixMapExtended(m, 0, 1); }},
      {QVGFX_GDL_REPLACE_EXT, "QVGDL_replacePixMapExtended: ioctl failed\n",
       [](QVPixMap* m) { return QVGDL_replacePixMapExtended(m, 0, 1, 1, 0, 0, 128, 0, 1, 3, m); }},
      {QVGFX_SET_MAX_GDL_BUFFER, "SetMaxGDLBufferSize:  ioctl failed", [](QVPixMap*) { return SetMaxGDLBufferSize(4096); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // p is not listed, so a delete or replace that got through would give notFoundError. Getting
    // generalError shows that the injected failure is what the caller sees.
    ASSERT_EQ(halyard::board::InjectFault("/dev/QVGFX", c.request, EIO), 0);
    // googletest allows one stdout capture at a time, so GetCapturedStdout has to close this one
    // before the next pass opens another.
    testing::internal::CaptureStdout();
    EXPECT_EQ(c.call(p.p), generalError);
    const std::string tail = c.request == QVGFX_SET_MAX_GDL_BUFFER ? ": " + std::string(std::strerror(EIO)) + "\n" : Eio();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message + tail);
  }
  EXPECT_TRUE(Listed(0).empty());
}

TEST_F(DisplayList, CursorRequestsReachTheBoard) {
  SetQVCursorPosition(-4, 300);
  ShowQVCursor(1);
  SetQVCursorShape(7, 8, 9);
  gfx::CursorState c{};
  ASSERT_TRUE(gfx::Cursor(&c));
  EXPECT_EQ(c.x, -4);
  EXPECT_EQ(c.y, 300);
  EXPECT_TRUE(c.shown);
  EXPECT_EQ(c.shape[2], 9u);
  ShowQVCursor(0);
  ASSERT_TRUE(gfx::Cursor(&c));
  EXPECT_FALSE(c.shown);

  const std::string eio = std::string(": ") + std::strerror(EIO) + "\n";
  // These calls are judged by their output alone. The text is compared to the byte, including
  // double spaces and the line break inside the last message.
  struct {
    uint32_t request;
    void (*call)();
    std::string message;
  } cases[] = {
      {QVGFX_CURSOR_POSITION, [] { SetQVCursorPosition(1, 1); }, "SetQVCursorPosition: ioctl failed" + eio},
      {QVGFX_CURSOR_SHOW, [] { ShowQVCursor(1); }, "ShoeQVCursor:  ioctl failed" + eio},
      {QVGFX_CURSOR_SHAPE, [] { SetQVCursorShape(1, 2, 3); }, "SetQVCursorShape: ioctl failed" + eio},
      {QVGFX_GDL_CHANGE_ALPHA, [] { LinuxBusDriverChangeAlpha(3); }, "Device Ioctl Failure \n: " + std::string(std::strerror(EIO)) + "\n"},
  };
  for (auto& f : cases) {
    ASSERT_EQ(halyard::board::InjectFault("/dev/QVGFX", f.request, EIO), 0);
    testing::internal::CaptureStdout();
    f.call();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), f.message);
  }
  // Read afresh, since c would otherwise still hold the earlier answer.
  ASSERT_TRUE(gfx::Cursor(&c));
  EXPECT_EQ(c.x, -4);  // the failed requests changed nothing
  EXPECT_FALSE(c.shown);
  // The fault set for this request was used up by the failed call above, so the same request goes
  // through now.
  LinuxBusDriverChangeAlpha(64);
  gfx::BlitterCounters b{};
  ASSERT_TRUE(gfx::Blitter(&b));
  EXPECT_EQ(b.globalAlpha, 64u);
}

TEST_F(DisplayList, LimitsAndBufferSize) {
  EXPECT_EQ(GetMinimumGraphicsHeight(), gfx::kMinimumGraphicsHeight);
  ASSERT_EQ(halyard::board::InjectFault("/dev/QVGFX", QVGFX_MIN_GRAPHICS_HEIGHT, EIO), 0);
  testing::internal::CaptureStdout();
  // The failure comes back through the unsigned height itself, so it is recognised by comparing
  // with generalError converted to the same type.
  EXPECT_EQ(GetMinimumGraphicsHeight(), static_cast<uint32_t>(generalError));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Device Ioctl Failure: " + std::string(std::strerror(EIO)) + "\n");

  EXPECT_EQ(SetMaxGDLBufferSize(0), illegalOperationError);
  EXPECT_EQ(SetMaxGDLBufferSize(0x20000), noError);
  PixMap p(0, 0, 8, 8, RGB32);
  ASSERT_EQ(QVGDL_insertPixMap(p.p, 1, 1), noError);
  uint32_t first = 1, second = 1;
  GetMaxGDLBufferSize(&first, &second);
  EXPECT_EQ(first, 0x20000u);
  EXPECT_EQ(second, 1u);  // entries listed
  // 77 matches neither result. After the call second is 1 and first is still 77, so a null pointer
  // skips that output without stopping the other.
  first = second = 77;
  GetMaxGDLBufferSize(nullptr, &second);
  EXPECT_EQ(second, 1u);
  EXPECT_EQ(first, 77u);
  ASSERT_EQ(halyard::board::InjectFault("/dev/QVGFX", QVGFX_GET_MAX_GDL_BUFFER, EIO), 0);
  testing::internal::CaptureStdout();
  GetMaxGDLBufferSize(&first, &second);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "GetMaxGDLBufferSize: ioctl failed: " + std::string(std::strerror(EIO)) + "\n");
  EXPECT_EQ(first, 77u);
  EXPECT_EQ(QVGDL_deletePixMap(p.p), noError);
}

TEST_F(DisplayList, BltVariablesBecomeAddressesOnlyWithStatusZero) {
  uintptr_t a = 0, b = 0, c = 0;
  uint32_t d = 0, e = 0;
  // With status 0 the three offsets come back with Reserved_memory_offset added, while 16 and 32
  // pass through unchanged. The status itself is the return value.
  ASSERT_TRUE(gfx::SetBltVariables(QVBltVariables_t{{0x100, 0x200, 0x300}, {16, 32}, 0}));
  EXPECT_EQ(GetBltVariables(&a, &b, &c, &d, &e), 0u);
  EXPECT_EQ(a, Reserved_memory_offset + 0x100);
  EXPECT_EQ(b, Reserved_memory_offset + 0x200);
  EXPECT_EQ(c, Reserved_memory_offset + 0x300);
  EXPECT_EQ(d, 16u);
  EXPECT_EQ(e, 32u);
  // With status 5 the offsets come back raw, 0x100 staying 0x100, and the other values are still
  // delivered.
  ASSERT_TRUE(gfx::SetBltVariables(QVBltVariables_t{{0x100, 0x200, 0x300}, {16, 32}, 5}));
  EXPECT_EQ(GetBltVariables(&a, &b, &c, &d, &e), 5u);
  EXPECT_EQ(a, 0x100u);
  EXPECT_EQ(c, 0x300u);
  EXPECT_EQ(e, 32u);
  // 9 marks the outputs as unwritten. It is still in a after the failed request, so no address was
  // stored there.
  a = b = c = 9;
  ASSERT_EQ(halyard::board::InjectFault("/dev/QVGFX", QVGFX_BLT_VARIABLES, EIO), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(GetBltVariables(&a, &b, &c, &d, &e), static_cast<uint32_t>(generalError));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "GetBltVariables: Device Ioctl Failure: " + std::string(std::strerror(EIO)) + "\n");
  EXPECT_EQ(a, 9u);
}

}  // namespace
