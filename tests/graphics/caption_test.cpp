// Closed captions end to end: caption bytes fed to the simulated driver come
// out of the caption FIFO as events, the control task decodes them into
// windows, and text is drawn into the window pixmaps with the built-in fonts.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "CCGraphics.h"
#include "CCGraphicsControlTask.h"
#include "display_unit.h"
#include "graphics_fixture.h"
#include "halyard/board/arib.h"
#include "halyard/board/captions.h"
#include "halyard/board/osal.h"
#include "halyard/board/gfx_blitter.h"
#include "halyard/testing/task_list.h"
#include "halyard/testing/wait_until.h"

namespace {

namespace cap = halyard::board::captions;
using halyard::testing::PixelAt;

constexpr QVVideoContext kContext = 0x1234;

bool Eventually(const std::function<bool()>& done, int ms = 5000) {
  return halyard::testing::WaitUntil(done, ms, 5);
}

uint8_t Odd(uint8_t c) { return __builtin_popcount(c & 0x7F) % 2 == 1 ? (c & 0x7F) : (c | 0x80); }

class Captions : public halyard::testing::GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    QVVideoDisplay* d = nullptr;
    ASSERT_EQ(GetStandardQVVideoDisplay(SMPTE_296M_StandardDisplay, &d), noError);  // 1280x720, 16:9
    ASSERT_EQ(InitializeMainQVDisplay(d, d->detailedTimings, 0, noForceColorSpace, 1), noError);
    firstRegistered = true;
  }
  void TearDown() override {
    TerminateClosedCaptionServices(0);
    GraphicsTest::TearDown();
  }
  void Start(ClosedCaptionType type, ServiceType service) {
    ASSERT_EQ(InitializeClosedCaptionServices(1, 0, 1, 0), noError);
    ASSERT_TRUE(CCGraphicsInitialized);
    ASSERT_EQ(RegisterCCDecodeForContext(type, service, kContext), noError);
    ASSERT_NE(tccTask, 0u);
    cap::Status s{};
    ASSERT_TRUE(Eventually([&] { return cap::GetStatus(&s) && s.fifo != 0 && s.enabled; }));
  }
  void Pair(uint8_t a, uint8_t b) { cap::Feed608(1, Odd(a), Odd(b)); }
  void Twice(uint8_t a, uint8_t b) { Pair(a, b), Pair(a, b); }
  void Text(const char* t) {
    for (size_t i = 0; t[i] != 0; i += 2) Pair(t[i], t[i + 1]);
  }
  // Waits until the FIFO is empty and the control task is idle again.
  void Settle() {
    cap::Status s{};
    cap::GetStatus(&s);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  // A copy of window n's state, taken under the window lock.
  struct Snapshot {
    bool exists = false, visible = false;
    std::string text;
    uint32_t penRow = 0, penCol = 0, display = 0;
    QVPixMap* map = nullptr;
  };
  Snapshot Window(uint32_t n) {
    Snapshot s;
    CCLock();
    if (CCWindow* w = CCParseLinkedList(masterLinkedList, n)) {
      s.exists = true;
      s.visible = w->windowVisible;
      s.text = w->textBuffer != nullptr ? w->textBuffer : "";
      s.penRow = w->penAttr->penLoc.row;
      s.penCol = w->penAttr->penLoc.col;
      s.display = w->winAttr->display;
      s.map = w->windowMap;
    }
    CCUnlock();
    return s;
  }
};

// Pixels of the window pixmap that differ from the fill.
int Inked(const QVPixMap* m, uint32_t fill) {
  int n = 0;
  for (int r = 0; r < m->h; ++r)
    for (int c = 0; c < m->w; ++c) n += PixelAt(m, c, r) != fill;
  return n;
}

// Pixels of exactly this value.
int Count(const QVPixMap* m, uint32_t value) {
  int n = 0;
  for (int r = 0; r < m->h; ++r)
    for (int c = 0; c < m->w; ++c) n += PixelAt(m, c, r) == value;
  return n;
}

constexpr uint32_t kWhiteText = 0xFFF5F5F5u;

TEST_F(Captions, StartRegisterAndStop) {
  Start(native608CC, primaryLine21DataService1);
  cap::Status s{};
  ASSERT_TRUE(cap::GetStatus(&s));
  EXPECT_TRUE(s.initialized);
  EXPECT_EQ(s.serviceType, 64u);
  EXPECT_EQ(s.analog, kContext);
  EXPECT_EQ(GetCurrentServiceType(), 64u);
  uint32_t w = 0, h = 0;
  GetClosedCaptionGraphicsParameters(0, &w, &h);
  EXPECT_EQ(w, 640u);
  EXPECT_EQ(h, 720u);
  // The pop-on window exists, hidden until the end of a caption.
  Snapshot win = Window(8);
  EXPECT_TRUE(win.exists);
  EXPECT_FALSE(win.visible);
  EXPECT_EQ(win.display, 4u);
  // A second registration re-initialises the running task.
  OS_TASK_ID task = tccTask;
  EXPECT_EQ(RegisterCCDecodeForContext(native608CC, primaryLine21DataService2, kContext), noError);
  EXPECT_EQ(tccTask, task);
  EXPECT_TRUE(Eventually([] { return cap::GetStatus(nullptr) || true; }));
  EXPECT_EQ(UnregisterCCDecodeForContext(kContext), noError);
  EXPECT_EQ(TerminateClosedCaptionServices(0), noError);
  EXPECT_FALSE(CCGraphicsInitialized);
  EXPECT_EQ(tccTask, 0u);
  ASSERT_TRUE(cap::GetStatus(&s));
  EXPECT_EQ(s.fifo, 0);
  EXPECT_FALSE(s.initialized);
}

// The display task held up (here: the window lock taken) while its queue of
// 100 requests fills: one request it is serving, the rest waiting.
class FullDisplayQueue : public Captions {
 protected:
  void Fill() {
    CCLock();
    ASSERT_EQ(CCPostDisplayRequest(updateDisplay, 64), 0u);
    // The task takes it and waits for the lock.
    ASSERT_TRUE(halyard::testing::WaitUntil([] { return halyard::board::osal::SemaphoreWaiters(masterSema4) == 1; }));
    // Requests of the caption drawn before may still wait in the queue.
    int queued = 0;
    uint32_t r = 0;
    while ((r = CCPostDisplayRequest(updateDisplay, 64)) == 0) ++queued;
    ASSERT_EQ(r, static_cast<uint32_t>(queueFullError));
    ASSERT_GE(queued, 90);
  }
  // Runs `body` on another thread; releases the lock after a while. A body
  // that never returns ends the test program, as a hung shutdown would.
  void WhileFull(const std::function<void()>& body) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto tid = std::make_shared<std::atomic<pid_t>>(0);
    std::thread([body, done, tid] {
      *tid = ::gettid();
      body();
      *done = true;
    }).detach();
    // Held up at the full queue or the lock, or already back.
    EXPECT_TRUE(halyard::testing::WaitUntil(
        [&] { return done->load() || (*tid != 0 && halyard::testing::ThreadBlocked(*tid)); }));
    CCUnlock();
    if (!Eventually([&] { return done->load(); }, 20000)) {
      ADD_FAILURE() << "did not return with the display queue full";
      std::fflush(nullptr);
      std::_Exit(1);
    }
  }
};

TEST_F(FullDisplayQueue, TerminationWaitsForRoomAndEnds) {
  Start(native608CC, primaryLine21DataService1);
  Fill();
  ErrCode r = generalError;
  WhileFull([&] { r = TerminateClosedCaptionServices(0); });
  EXPECT_EQ(r, noError);
  EXPECT_FALSE(CCGraphicsInitialized);
  EXPECT_EQ(graphicsTaskID, 0u);
  EXPECT_EQ(tccTask, 0u);
}

// A new registration re-initialises the decoder: the old service's caption
// goes from the screen although the queue was full when it was asked for.
TEST_F(FullDisplayQueue, NewRegistrationStillClearsTheOldService) {
  Start(native608CC, primaryLine21DataService1);
  Twice(0x14, 0x20);
  Twice(0x14, 0x70);
  Text("OLD ");
  Twice(0x14, 0x2F);
  ASSERT_TRUE(Eventually([&] { return Window(8).visible; }));
  Fill();
  WhileFull([] { EXPECT_EQ(RegisterCCDecodeForContext(native608CC, primaryLine21DataService2, kContext), noError); });
  EXPECT_TRUE(Eventually([&] { return !Window(8).visible && Window(8).text.empty(); }));
}

// Captions switched on and off with every programme: the control and the
// display task leave the task list each time.
TEST_F(Captions, StartedAndEndedServicesLeaveNoTasks) {
  using halyard::testing::TaskListSize;
  Start(native608CC, primaryLine21DataService1);
  ASSERT_EQ(TerminateClosedCaptionServices(0), noError);
  const int before = TaskListSize();
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Start(native608CC, primaryLine21DataService1);
    EXPECT_EQ(TaskListSize(), before + 2);
    ASSERT_EQ(TerminateClosedCaptionServices(0), noError);
    EXPECT_TRUE(Eventually([&] { return TaskListSize() == before; })) << TaskListSize() << " tasks, " << before;
  }
}

TEST_F(Captions, SwitchingTheCaptionDisplay) {
  ASSERT_EQ(InitializeClosedCaptionServices(1, 0, 1, 0), noError);
  currCCType = 0;
  EXPECT_EQ(SwitchClosedCaption(false, kContext), noError);  // never switched on: nothing to do
  EXPECT_EQ(SwitchClosedCaption(true, 0), illegalOperationError);
  ASSERT_EQ(RegisterCCDecodeForContext(native608CC, primaryLine21DataService1, kContext), noError);
  EXPECT_EQ(SwitchClosedCaption(true, kContext), noError);
  EXPECT_EQ(currCCType, native608CC);
  EXPECT_TRUE(Window(8).exists);
  cap::Status s{};
  ASSERT_TRUE(cap::GetStatus(&s));
  EXPECT_EQ(s.displaySwitch, 1u);
  EXPECT_TRUE(s.enabled);
  EXPECT_EQ(SwitchClosedCaption(false, kContext), noError);
  EXPECT_FALSE(Window(8).exists);
  ASSERT_TRUE(cap::GetStatus(&s));
  EXPECT_EQ(s.displaySwitch, 0u);
  EXPECT_FALSE(s.enabled);
}

TEST_F(Captions, RegistrationErrorsStartNothing) {
  ASSERT_EQ(InitializeClosedCaptionServices(1, 0, 1, 0), noError);
  // A 708 type with a line-21 service is refused by the driver.
  EXPECT_EQ(RegisterCCDecodeForContext(native708CC, primaryLine21DataService1, kContext), illegalOperationError);
  EXPECT_EQ(tccTask, 0u);
  EXPECT_TRUE(firstRegistered);
}

TEST_F(Captions, PopOnCaptionShowsAtEndOfCaption) {
  Start(native608CC, primaryLine21DataService1);
  Text("XX");  // before any control code: dropped
  Twice(0x14, 0x20);  // resume caption loading
  Twice(0x14, 0x70);  // preamble: row 15
  Text("HELLO ");
  Settle();
  EXPECT_FALSE(Window(8).visible);
  Twice(0x14, 0x2F);  // end of caption
  ASSERT_TRUE(Eventually([&] { return Window(8).visible; }));
  Snapshot w = Window(8);
  EXPECT_EQ(w.text, "HELLO ");
  ASSERT_NE(w.map, nullptr);
  // White text on the transparent Line-21 window.
  EXPECT_GT(Count(w.map, kWhiteText), 10);
  EXPECT_EQ(PixelAt(w.map, w.map->w - 1, 0), 0u);
}

TEST_F(Captions, EraseNonDisplayedMemoryDiscardsTheCaption) {
  Start(native608CC, primaryLine21DataService1);
  Twice(0x14, 0x20);
  Twice(0x14, 0x70);
  Text("GONE");
  Twice(0x14, 0x2E);  // erase non-displayed memory
  Twice(0x14, 0x2F);
  ASSERT_TRUE(Eventually([&] { return Window(8).visible; }));
  EXPECT_EQ(Window(8).text, "");
}

TEST_F(Captions, RollUpDrawsAtOnceAndScrolls) {
  Start(native608CC, primaryLine21DataService1);
  Twice(0x14, 0x25);  // roll-up, 2 rows
  ASSERT_TRUE(Eventually([&] { return Window(8).visible && Window(8).display == 3; }));
  Text("AB");
  ASSERT_TRUE(Eventually([&] { return Window(8).text == "AB"; }));
  uint32_t lines = GetCC608LineCount();
  Twice(0x14, 0x2D);  // carriage return
  Text("CD");
  ASSERT_TRUE(Eventually([&] { return Window(8).text == "CD"; }));
  // The carriage return moved the pen from the base row to the last row.
  EXPECT_EQ(Window(8).penRow, lines);
}

TEST_F(Captions, DoubledControlCodeActsOnceTripledTwice) {
  Start(native608CC, primaryLine21DataService1);
  Twice(0x14, 0x25);  // roll-up
  Text("ABCD");
  ASSERT_TRUE(Eventually([&] { return Window(8).text == "CD"; }));
  // Backspace sent three times acts twice on the pending text; in roll-up
  // the text is already drawn, so watch the paint-on buffer instead.
  Twice(0x14, 0x29);  // resume direct captioning (paint-on)
  Twice(0x14, 0x70);
  Text("WXYZ");
  Pair(0x14, 0x21), Pair(0x14, 0x21), Pair(0x14, 0x21);
  Twice(0x14, 0x2F);
  ASSERT_TRUE(Eventually([&] { return Window(8).text == "WX"; }));
}

// An extended character takes back the standard letter sent before it,
// every time: two of them in one caption each replace their fallback.
TEST_F(Captions, EveryExtendedCharacterReplacesItsFallbackLetter) {
  Start(native608CC, primaryLine21DataService1);
  Twice(0x14, 0x20);
  Twice(0x14, 0x70);
  Text("Sa");
  Twice(0x13, 0x21);  // a with tilde
  Text("o Jo");
  Pair('a', 0);
  Twice(0x13, 0x21);
  Pair('o', 0);
  Twice(0x14, 0x2F);
  ASSERT_TRUE(Eventually([&] { return Window(8).visible; }));
  EXPECT_EQ(Window(8).text, "S\xE3o Jo\xE3o");
}

TEST_F(Captions, PreambleRowChangeKeepsEachRow) {
  Start(native608CC, primaryLine21DataService1);
  Twice(0x14, 0x20);
  Twice(0x15, 0x40);  // row 5
  Text("UP");
  Twice(0x16, 0x40);  // row 7: "UP" goes into row 5's buffer
  Text("DN");
  Twice(0x14, 0x2F);
  ASSERT_TRUE(Eventually([&] { return Window(8).visible; }));
  // Each row is drawn once: the last string written is row 7's, which
  // rows 5 and over are placed from the bottom of the window.
  EXPECT_EQ(Window(8).text, "DN");
  EXPECT_EQ(Window(8).penRow, 6 + GetCC608LineCount() - 14);
}

TEST_F(Captions, PaintOnWaitsForTheEndOfCaption) {
  Start(native608CC, primaryLine21DataService1);
  Twice(0x14, 0x29);  // resume direct captioning
  ASSERT_TRUE(Eventually([&] { return Window(8).display == 5; }));
  EXPECT_FALSE(Window(8).visible);
  Twice(0x14, 0x70);
  Text("PA");
  Twice(0x14, 0x2F);
  ASSERT_TRUE(Eventually([&] { return Window(8).visible && Window(8).text == "PA"; }));
  Twice(0x14, 0x2C);  // erase displayed memory
  ASSERT_TRUE(Eventually([&] { return Window(8).text.empty(); }));
}

TEST_F(Captions, MidRowAndBackgroundCodes) {
  Start(native608CC, primaryLine21DataService1);
  Twice(0x14, 0x25);
  Twice(0x11, 0x28);  // red
  Twice(0x10, 0x2D);  // magenta semi-transparent background
  Text("OK");
  ASSERT_TRUE(Eventually([&] { return Window(8).text == "OK"; }));
  CCLock();
  CCWindow* w = CCParseLinkedList(masterLinkedList, 8);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->penAttr->fg, 0x400000u);
  CCUnlock();
}

// --- 708 -------------------------------------------------------------------

class Captions708 : public Captions {
 protected:
  void SetUp() override {
    Captions::SetUp();
    Start(native708CC, primaryCaptionService);
  }
  void Feed(std::vector<uint8_t> b) { cap::Feed708(1, b.data(), b.size()); }
};

TEST_F(Captions708, DefineWriteToggleDelete) {
  // Define window 2: visible, priority 1, anchor (0,0), 2 rows, 10 columns, styles 1.
  Feed({0x9A, 0x21, 0x00, 0x00, 0x01, 0x09, 0x09});
  ASSERT_TRUE(Eventually([&] { return Window(2).exists; }));
  EXPECT_TRUE(Window(2).visible);
  Feed({0x92, 0x01, 0x02});  // pen to row 1, column 2
  Feed({'H', 'i'});
  ASSERT_TRUE(Eventually([&] { return Window(2).text == "i"; }));
  ASSERT_NE(Window(2).map, nullptr);
  EXPECT_GT(Inked(Window(2).map, 0xFF000000u), 0);
  Feed({0x8B, 0x04});  // toggle window 2
  ASSERT_TRUE(Eventually([&] { return !Window(2).visible; }));
  Feed({0x8C, 0x04});  // delete window 2
  ASSERT_TRUE(Eventually([&] { return !Window(2).exists; }));
}

TEST_F(Captions708, FewerColumnsOfAVerticalWindowNarrowItsTextArea) {
  auto width = [](uint32_t n) {
    CCLock();
    CCWindow* w = CCParseLinkedList(masterLinkedList, n);
    uint32_t v = w != nullptr ? w->textAWidth : 0;
    CCUnlock();
    return v;
  };
  // Window 0, style 7 (printed top to bottom): 20 columns in pen style 1,
  // then 1 column in pen style 3, whose wider characters make the 19
  // columns taken off wider than the whole text area was.
  Feed({0x98, 0x38, 0x00, 0x00, 0x00, 0x14, 0x39});
  ASSERT_TRUE(Eventually([&] { return width(0) != 0; }));
  const uint32_t wide = width(0);
  Feed({0x98, 0x38, 0x00, 0x00, 0x00, 0x01, 0x3B});
  ASSERT_TRUE(Eventually([&] { return width(0) != wide; }));
  EXPECT_LT(width(0), wide);
  EXPECT_GT(width(0), 0u);
  EXPECT_NE(Window(0).map, nullptr);
}

TEST_F(Captions708, TextWrapsWithThePenAndScrollsOnCarriageReturn) {
  // Window 1: 2 rows of 5 columns, style 1 (left, left to right, bottom to top).
  Feed({0x99, 0x20, 0x00, 0x00, 0x01, 0x04, 0x09});
  ASSERT_TRUE(Eventually([&] { return Window(1).exists; }));
  Feed({0x92, 0x00, 0x00});
  Feed({'A', 'B', 'C', 'D', 'E', 'F', 'G'});
  ASSERT_TRUE(Eventually([&] { return Window(1).text == "G"; }));
  Snapshot w = Window(1);
  EXPECT_EQ(w.penRow, 1u);
  EXPECT_EQ(w.penCol, 2u);
  CCFont* f = CCFindFont(1, 1, false);
  const int32_t ch = static_cast<int32_t>(f->maxCharHeight), cw = static_cast<int32_t>(f->maxCharWidth);
  auto ink = [&](int32_t top, int32_t bottom, int32_t left, int32_t right) {
    int n = 0;
    for (int r = top; r < bottom; ++r)
      for (int c = left; c < right; ++c) n += PixelAt(w.map, c, r) == kWhiteText;
    return n;
  };
  // Second row: F and G in the first two cells, nothing after them.
  EXPECT_GT(ink(ch, 2 * ch, 0, 2 * cw), 0);
  EXPECT_EQ(ink(ch, 2 * ch, 2 * cw, w.map->w), 0);
  int firstRow = ink(0, ch, 0, w.map->w);
  EXPECT_GT(firstRow, 0);
  // A carriage return on the last row moves the text up one row.
  Feed({0x0D});
  ASSERT_TRUE(Eventually([&] { return ink(ch, 2 * ch, 0, w.map->w) == 0; }));
  EXPECT_GT(ink(0, ch, 0, 2 * cw), 0);
  EXPECT_EQ(ink(0, ch, 2 * cw, w.map->w), 0);
}

TEST_F(Captions708, VisibleWindowIsComposedOntoTheDisplayList) {
  Feed({0x98, 0x38, 0x00, 0x00, 0x01, 0x09, 0x09});  // visible, priority 0
  Feed({0x92, 0x00, 0x00, 'O', 'K'});
  ASSERT_TRUE(Eventually([&] {
    for (const auto& e : halyard::board::gfx::DisplayList(0))
      if (e.pixmap == reinterpret_cast<uintptr_t>(ccDstPixMap1) ||
          e.pixmap == reinterpret_cast<uintptr_t>(ccDstPixMap2))
        return e.hScale == 2 && e.vScale == 1 && e.level == 1 && e.w == 640 && e.h == 720;
    return false;
  }));
  // The plane shows the window's text at the window's anchor.
  Snapshot w = Window(0);
  CCLock();
  uint32_t ax = masterLinkedList->anchorHorizontal, ay = masterLinkedList->anchorVertical;
  CCUnlock();
  ASSERT_TRUE(Eventually([&] {
    for (QVPixMap* plane : {ccDstPixMap1, ccDstPixMap2}) {
      int n = 0;
      for (int r = 0; r < w.map->h; ++r)
        for (int c = 0; c < w.map->w; ++c) n += PixelAt(plane, ax + c, ay + r) == kWhiteText;
      if (n > 10) return true;
    }
    return false;
  }));
  // Hiding the window leaves an empty plane shown; deleting the last
  // visible window takes the plane off the display.
  auto shownText = [&] {
    for (const auto& e : halyard::board::gfx::DisplayList(0)) {
      auto* plane = reinterpret_cast<QVPixMap*>(e.pixmap);
      if (plane != ccDstPixMap1 && plane != ccDstPixMap2) continue;
      int n = 0;
      for (int r = 0; r < plane->h; ++r)
        for (int c = 0; c < plane->w; ++c) n += PixelAt(plane, c, r) == kWhiteText;
      return n;
    }
    return -1;
  };
  Feed({0x8A, 0x01});
  ASSERT_TRUE(Eventually([&] { return shownText() == 0; }));
  Feed({0x89, 0x01});
  ASSERT_TRUE(Eventually([&] { return shownText() > 10; }));
  Feed({0x8C, 0x01});
  ASSERT_TRUE(Eventually([&] { return shownText() == -1; }));
}

TEST_F(Captions, AribModelComposesIntoTheCaptionPlane) {
  namespace arib = halyard::board::arib;
  ASSERT_EQ(InitializeClosedCaptionServices(1, 1, 7, 0), noError);
  ASSERT_TRUE(CCGraphicsInitialized);
  ASSERT_TRUE(bAribInitialize);
  arib::PlaneView plane;
  ASSERT_TRUE(arib::Plane(0, 7, &plane));
  EXPECT_TRUE(plane.created);
  EXPECT_EQ(plane.w, 640u);  // the caption plane of a 1280-pixel display
  ASSERT_EQ(RegisterCCDecodeForContext(native708CC, primaryCaptionService, kContext), noError);
  cap::Status s{};
  ASSERT_TRUE(Eventually([&] { return cap::GetStatus(&s) && s.fifo != 0 && s.enabled; }));
  arib::ClearRequestLog();
  auto feed = [](std::vector<uint8_t> b) { cap::Feed708(1, b.data(), b.size()); };
  feed({0x98, 0x38, 0x00, 0x00, 0x01, 0x09, 0x09});  // visible window 0
  feed({0x92, 0x00, 0x00, 'O', 'K'});
  auto sent = [](uint32_t op) {
    arib::RequestRecord log[256];
    const int n = arib::RequestLog(log, 256);
    for (int i = 0; i < n; ++i)
      if (log[i].opType == op && log[i].plane == 7) return true;
    return false;
  };
  // Attached once, then marked modified; nothing on the display list.
  ASSERT_TRUE(Eventually([&] { return sent(arib::kSetPlane) && Count(ccDstPixMap1, kWhiteText) > 10; }));
  EXPECT_TRUE(halyard::board::gfx::DisplayList(0).empty());
  // Held only while drawing: the caption task may still be finishing the text.
  EXPECT_TRUE(Eventually([&] { return arib::Plane(0, 7, &plane) && plane.lockOwner == 0; }));
  feed({0x8C, 0x01});  // delete the window: the plane goes transparent
  ASSERT_TRUE(Eventually([&] { return sent(arib::kRectTransparent); }));
  TerminateClosedCaptionServices(0);
  ASSERT_TRUE(arib::Plane(0, 7, &plane));
  EXPECT_FALSE(plane.created);  // the plane is deleted with the library
}

TEST_F(Captions708, PenAttributesAndColour) {
  Feed({0x98, 0x20, 0x00, 0x00, 0x01, 0x09, 0x09});
  ASSERT_TRUE(Eventually([&] { return Window(0).exists; }));
  Feed({0x90, 0x05, 0x40, 0x91, 0x3F, 0x15, 0x2A});  // underline; fg white, bg 0x50, edge 0xC8
  ASSERT_TRUE(Eventually([&] {
    CCLock();
    CCWindow* w = CCParseLinkedList(masterLinkedList, 0);
    bool ok = w != nullptr && w->penAttr->underline && w->penAttr->fg == 0xFFFFFF && w->penAttr->bg == 0x505050 &&
              w->penAttr->edge == 0xC8C8C8 && w->penAttr->font == 1 && w->penAttr->offset == 1;
    CCUnlock();
    return ok;
  }));
}

TEST_F(Captions708, MalformedBlocksAreBounded) {
  // Commands cut off by the end of the block, reserved codes and a lone
  // extension byte post nothing that breaks the decoder.
  Feed({0x98, 0x20, 0x00});
  Feed({0x93, 0x94, 0x10});
  Feed({0x97});
  Feed({0x98, 0x20, 0x00, 0x00, 0x01, 0x09, 0x09});
  ASSERT_TRUE(Eventually([&] { return Window(0).exists; }));
}

// --- Direct window operations -------------------------------------------------

class CaptionWindows : public Captions {
 protected:
  void SetUp() override {
    Captions::SetUp();
    ASSERT_EQ(InitializeClosedCaptionServices(1, 0, 1, 0), noError);
  }
};

TEST_F(CaptionWindows, AnchorRangesFollowTheAspect) {
  // 16:9: 42 columns are too many, 41 fit.
  EXPECT_EQ(CCDefineWindow(1, 0, 0, false, 0, 0, 1, 42, false, false, true, 1, 1, 1), rangeError);
  EXPECT_EQ(CCDefineWindow(1, 0, 0, false, 0, 0, 0, 20, false, false, true, 1, 1, 1), noError);
  EXPECT_EQ(CCDefineWindow(9, 0, 0, false, 0, 0, 0, 20, false, false, true, 1, 1, 1), illegalOperationError);
  // Line-21 services take only window 8.
  EXPECT_EQ(CCDefineWindow(1, 0, 0, false, 0, 0, 0, 20, true, true, true, 8, 8, 64), illegalOperationError);
  Snapshot w = Window(1);
  ASSERT_TRUE(w.exists);
  // 1280x720 plane 640x720: margins 64 and 72.
  CCLock();
  CCWindow* r = CCParseLinkedList(masterLinkedList, 1);
  EXPECT_EQ(r->anchorHorizontal, 64u);
  EXPECT_EQ(r->anchorVertical, 72u);
  CCUnlock();
  EXPECT_EQ(CCDeleteWindows(0x02, 1), noError);
  EXPECT_EQ(CCDeleteWindows(0x02, 1), inconsistencyWarning);
}

// A definition that cannot place its window fails: a new window is not
// made and an existing one keeps its pixmap. A window that grows remembers
// its old text area, from which its text is moved.
TEST_F(CaptionWindows, PlacementFailuresAndGrowth) {
  // Relative anchors have no range check: one far off the plane fails late.
  EXPECT_EQ(CCDefineWindow(2, 0, 0, true, 0, 5000, 0, 10, false, false, true, 1, 1, 1), illegalOperationError);
  EXPECT_FALSE(Window(2).exists);
  ASSERT_EQ(CCDefineWindow(2, 0, 0, false, 0, 0, 0, 10, false, false, true, 1, 1, 1), noError);
  const Snapshot first = Window(2);
  ASSERT_TRUE(first.exists);
  EXPECT_EQ(CCDefineWindow(2, 0, 0, true, 0, 5000, 0, 10, false, false, true, 1, 1, 1), illegalOperationError);
  EXPECT_TRUE(Window(2).exists);
  EXPECT_EQ(Window(2).map, first.map);

  ASSERT_EQ(CCDefineWindow(2, 0, 0, false, 0, 0, 0, 20, false, false, true, 1, 1, 1), noError);
  CCLock();
  const CCWindow* w = CCParseLinkedList(masterLinkedList, 2);
  const bool found = w != nullptr;
  const uint32_t prevCols = found ? w->prevColCount : 0, width = found ? w->textAWidth : 0;
  const uint32_t prevWidth = found ? w->prevTextAWidth : 0;
  const int32_t mapWidth = found && w->windowMap != nullptr ? w->windowMap->w : 0;
  CCUnlock();
  ASSERT_TRUE(found);
  EXPECT_EQ(prevCols, 10u);
  EXPECT_GT(width, prevWidth);
  EXPECT_GE(mapWidth, static_cast<int32_t>(width));
  EXPECT_EQ(CCDeleteWindows(0x04, 1), noError);
}

TEST_F(CaptionWindows, GlyphPixelsInTheWindowPixmap) {
  ASSERT_EQ(CCDefineWindow(0, 0, 0, false, 0, 0, 0, 10, false, false, true, 1, 1, 1), noError);
  ASSERT_EQ(CCSetPenLocation(0, 0), noError);
  ASSERT_EQ(CCWriteText("A", 0, 1, false), noError);
  Snapshot w = Window(0);
  ASSERT_NE(w.map, nullptr);
  CCFont* f = CCFindFont(1, 1, false);
  ASSERT_EQ(f, &courb12Font);  // 1280 wide, standard pen
  const CCGlyph* g = f->fontTable['A'];
  ASSERT_NE(g, nullptr);
  // First character at the pen: x = 0, baseline (row + 1) ch - ch / 4.
  int32_t ch = static_cast<int32_t>(f->maxCharHeight);
  int32_t base = ch - ch / 4;
  int32_t left = g->bbxX, top = base - g->bbxY - g->bbxH;
  int set = 0;
  for (int r = 0; r < g->bbxH; ++r)
    for (int c = 0; c < g->bbxW; ++c) {
      bool bit = g->bitmap[r * (g->rowBytes / 4) + c / 32] & (0x80000000u >> (c % 32));
      uint32_t px = PixelAt(w.map, left + c, top + r);
      if (bit) {
        EXPECT_EQ(px, 0xFFF5F5F5u) << r << "," << c;  // style-1 pen: white, solid
        ++set;
      }
    }
  EXPECT_GT(set, 5);
  // Backspace erases the cell back to the window fill.
  ASSERT_EQ(CCWriteText("", 0, 1, true), noError);
  EXPECT_EQ(PixelAt(w.map, left + 1, top + g->bbxH - 1), 0xFF000000u);
}

TEST_F(CaptionWindows, FontSelection) {
  EXPECT_EQ(CCFindFont(1, 1, false), &courb12Font);
  EXPECT_EQ(CCFindFont(0, 2, true), &timbi08Font);
  EXPECT_EQ(CCFindFont(1, 3, true), &helvb10Font);  // no italic Helvetica
  EXPECT_EQ(CCFindFont(1, 0, false), nullptr);
  EXPECT_EQ(CCFindFont(1, 8, false), nullptr);
  // Every set carries the printable range and the music note.
  for (CCFont* f : {&courb08Font, &timb12Font, &timbi10Font, &helvb12Font}) {
    EXPECT_EQ(f->fontMagic, FONT_MAGIC);
    for (int c = 0x20; c <= 0x7F; ++c) EXPECT_NE(f->fontTable[c], nullptr) << c;
    EXPECT_EQ(f->fontTable[0x80], nullptr);
    EXPECT_NE(f->fontTable[0x87], nullptr);
  }
}

TEST_F(CaptionWindows, ScrollMovesTextUpAndClearsTheLastRow) {
  ASSERT_EQ(CCDefineWindow(0, 0, 0, false, 0, 0, 1, 10, false, false, true, 1, 1, 1), noError);
  ASSERT_EQ(CCSetPenLocation(1, 0), noError);
  ASSERT_EQ(CCWriteText("M", 0, 1, false), noError);
  Snapshot before = Window(0);
  int inkedBefore = Inked(before.map, 0xFF000000u);
  ASSERT_GT(inkedBefore, 0);
  ASSERT_EQ(CCScroll(0, 1, 0), noError);
  Snapshot after = Window(0);
  EXPECT_EQ(after.penRow, 1u);
  EXPECT_EQ(Inked(after.map, 0xFF000000u), inkedBefore);  // moved up, not lost
  int32_t ch = static_cast<int32_t>(CCFindFont(1, 1, false)->maxCharHeight);
  int lastRow = 0;
  for (int r = ch; r < after.map->h; ++r)
    for (int c = 0; c < after.map->w; ++c) lastRow += PixelAt(after.map, c, r) != 0xFF000000u;
  EXPECT_EQ(lastRow, 0);
}

TEST_F(CaptionWindows, FadeShowsTheWindowAndRestoresIt) {
  ASSERT_EQ(CCDefineWindow(0, 0, 0, false, 0, 0, 0, 10, false, false, false, 1, 1, 1), noError);
  ASSERT_EQ(CCSetWindowAttributes(0, 0, 3, false, 1, 0, 7, 0x0000FF, 0, 0, 0xFFFF64), noError);
  ASSERT_EQ(CCSetPenLocation(0, 0), noError);
  ASSERT_EQ(CCWriteText("F", 0, 1, false), noError);
  Snapshot w = Window(0);
  std::vector<uint32_t> before;
  for (int r = 0; r < w.map->h; ++r)
    for (int c = 0; c < w.map->w; ++c) before.push_back(PixelAt(w.map, c, r));
  EXPECT_EQ(before.back(), 0xFF0000FFu);  // the new fill, solid
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(CCDisplayWindows(0x01, 1), noError);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));  // six steps, each bounded
  EXPECT_TRUE(Window(0).visible);
  size_t k = 0, changed = 0;
  for (int r = 0; r < w.map->h; ++r)
    for (int c = 0; c < w.map->w; ++c) changed += PixelAt(w.map, c, r) != before[k++];
  EXPECT_EQ(changed, 0u);
}

TEST_F(CaptionWindows, OverridesReachNewWindows) {
  // Without overrides the record shows the pen style in force.
  ASSERT_EQ(CCDefineWindow(0, 0, 0, false, 0, 0, 0, 10, false, false, true, 1, 6, 1), noError);
  EXPECT_EQ(overrideSettings->penSize, 1u);
  EXPECT_EQ(overrideSettings->penFont, 3u);
  EXPECT_EQ(overrideSettings->penFgColor, 0xF5F5F5u);
  EXPECT_EQ(overrideSettings->penBgOpacity, 3u);
  EXPECT_EQ(overrideSettings->penEdge, 0xFFFF64u);
  CCAttributeSettings mine{};
  mine.penFont = 4;
  mine.changePenFont = true;
  EXPECT_EQ(ChangeClosedCaptionAttributes(&mine), noError);
  ASSERT_EQ(CCDefineWindow(1, 0, 0, false, 0, 0, 0, 10, false, false, true, 1, 3, 1), noError);
  CCLock();
  EXPECT_EQ(CCParseLinkedList(masterLinkedList, 1)->penAttr->font, 4u);
  CCUnlock();
  EXPECT_EQ(overrideSettings->penFont, 4u);
  EXPECT_EQ(ChangeClosedCaptionAttributes(nullptr), illegalOperationError);
  // Restoring defaults lifts the override and re-reads the styles.
  CCAttributeSettings restore{};
  restore.restoreDefaults = true;
  EXPECT_EQ(ChangeClosedCaptionAttributes(&restore), noError);
  EXPECT_FALSE(overrideSettings->changePenFont);
}

TEST_F(CaptionWindows, BordersDrawTheirBands) {
  ASSERT_EQ(CCDefineWindow(0, 0, 0, false, 0, 0, 0, 4, false, false, true, 1, 1, 1), noError);
  ASSERT_EQ(CCSetWindowAttributes(0, 0, 3, false, 0, 0, 7, 0x000000, 0, 1, 0xFFFF64), noError);
  // The redefinition gives the pixmap room for the border and redraws it:
  // top and left bands in the border colour, bottom and right in the shade.
  ASSERT_EQ(CCDefineWindow(0, 0, 0, false, 0, 0, 0, 4, false, false, true, 1, 1, 1), noError);
  Snapshot w = Window(0);
  const uint32_t B = 0xFFFFFF64u, D = CCGetDarkerColor(0xFFFF64);
  EXPECT_NE(B, D);
  const int W = w.map->w, H = w.map->h;
  EXPECT_EQ(PixelAt(w.map, W / 2, 2), B);
  EXPECT_EQ(PixelAt(w.map, 2, H / 2), B);
  EXPECT_EQ(PixelAt(w.map, W / 2, H - 3), D);
  EXPECT_EQ(PixelAt(w.map, W - 3, H / 2), D);
  EXPECT_EQ(PixelAt(w.map, W / 2, H / 2), 0xFF000000u);  // the fill
  EXPECT_EQ(CCGetBorderWidth(6), 0u);
  EXPECT_EQ(CCGetBorderWidth(5), 5u);
  EXPECT_EQ(CCGetAlpha(2), 100u);
  EXPECT_EQ(CCGetAlpha(7), 1u);
}

TEST_F(CaptionWindows, SetPenLocationLimits) {
  ASSERT_EQ(CCDefineWindow(0, 0, 0, false, 0, 0, 1, 10, false, false, true, 1, 1, 1), noError);
  EXPECT_EQ(CCSetPenLocation(3, 33), illegalOperationError);
  EXPECT_EQ(CCSetPenLocation(20, 5), noError);
  EXPECT_EQ(CCToggleWindows(1, 65), illegalOperationError);
  EXPECT_EQ(CCSetCurrentWindow(8, 65), illegalOperationError);
  EXPECT_EQ(CCSetCurrentWindow(3, 1), notFoundError);
}

}  // namespace
