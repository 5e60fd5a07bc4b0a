// The error-statistics screen as the player drives it: a start with the
// player's attributes, remote keys posted as events to the service's task,
// auto refresh, termination with the user procedure, and refused starts.
#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>

#include "QVDisplayList.h"
#include "arib_library.h"
#include "halyard/board/arib.h"
#include "errstat_fixture.h"
#include "halyard/board/gfx_blitter.h"
#include "halyard/testing/task_list.h"
#include "os_kernel.h"
#include "stdout_death.h"

namespace {

using errstat::kSlot;
using errstat::WaitFor;

// Runs the service with its own task: a test fills the attributes with Player, starts the service
// with UtilErrorService_Init and posts key events with UtilErrServHandler. The task handles the
// events later, so the tests poll the pixmap, the display list or the message queue until the
// expected state appears. Ending the screen calls UserProc, which records the call in two atomics
// shared between the task and the test. These outlive a single test, so a test that counts calls
// resets the counter first. TearDown ends a service still running before the screen and fonts go
// away.
std::atomic<int> userProcCalls{0};
std::atomic<int> userProcArgument{-1};
void UserProc(int argument) {
  // The argument is stored before the count goes up, so a test that has seen the new count reads
  // the argument of that same call.
  userProcArgument = argument;
  ++userProcCalls;
}

// Fixture for tests that need the real task. Its predicates only look at the current state and are
// meant to be polled through WaitFor.
class Service : public errstat::ScreenTest {
 protected:
  // The position of a key name is also the event number the tests post: 1 selects, 2 pages on, 4
  // exits, 5 and 6 move, 9 returns to the menu, 10 toggles auto refresh, 11 dumps and 13 shows
  // help. Pass a null pixmap for plane mode or for the refused starts.
  ErrorServiceAttributes Player(QVPixMap* pixmap) {
    ErrorServiceAttributes a{};
    a.x = a.y = 10;
    a.plane = 5;
    a.pixmap = pixmap;
    std::memcpy(a.colours, kSlot, sizeof a.colours);
    const char* keys[ES_KEYS] = {"NOT_SUPPORTED", "MOUSE SELECT", "CH+/-", "NOT_SUPPORTED", "EXIT",
                                 "MOUSE UP", "MOUSE DOWN", "NOT_SUPPORTED", "NOT_SUPPORTED", "REW",
                                 "PLAY/PAUSE", "INFO", "NOT_SUPPORTED", "HELP"};
    for (int k = 0; k < ES_KEYS; ++k) std::snprintf(a.keyNames[k], ES_KEY_NAME_BYTES, "%s", keys[k]);
    std::snprintf(a.pngDirectory, sizeof a.pngDirectory, "/udma/png/");
    a.userProc = UserProc;
    return a;
  }
  static bool QueueGone() {
    OS_MESSAGEQUEUE_ID q = 0;
    // Only notFoundError counts as gone; any other result keeps a poll waiting.
    return OS_FindMessageQueueByName("ErrServQ", &q) == notFoundError;
  }
  // Event 4 ends a service the test left running. Waiting for the queue to disappear as well keeps
  // the base TearDown from deleting the pixmap and fonts while the task may still use them.
  void TearDown() override {
    if (bIsUtilErrServInited) {
      UtilErrServHandler(4);
      EXPECT_TRUE(WaitFor([] { return !bIsUtilErrServInited; }));
    }
    EXPECT_TRUE(WaitFor(QueueGone));
    errstat::ScreenTest::TearDown();
  }
  // Needs an earlier call of Screen, since it compares the single listed pixmap with that screen.
  bool Shown() const {
    auto listed = halyard::board::gfx::DisplayList(0);
    return listed.size() == 1 && listed[0].pixmap == reinterpret_cast<halyard::board::Addr>(screen_->p) &&
           listed[0].level == 5;
  }
  // Reads the entry in the emphasis colour, so it is true only when that entry is the selected
  // one. It knows the texts of entries 1, 2 and 7; add others here before testing for them.
  bool Menu(int selected) const {
    return TextAt(110, 30 * selected + 5, kSlot[ES_EMPHASIS], errstat::kBold18Advance) ==
           (selected == 7 ? "Exit" : selected == 2 ? "Audio Error Services" : "Video Error Services");
  }
  // The title's place depends on gLineWidth, which is set when a page is drawn, so it is read
  // afresh on each poll.
  bool Title(const char* title) const {
    return TextAt(gLineWidth / 3, 25, kSlot[ES_TEXT], errstat::kRegular08Advance) == title;
  }
  // Compares row 2, the first statistic of the page, which tells one page of a group from another.
  bool FirstLabel(uint32_t id) const {
    int32_t count = 0;
    const char* label = "";
    QVStatisticsInfo(id, -2, &count, &label);
    return TextAt(8, 30 * 3 - 5, kSlot[ES_EMPHASIS], errstat::kRegular08Advance) == label;
  }
  bool Help() const { return TextAt(200, 25, kSlot[ES_MARK], errstat::kBold18Advance) == "HELP MENU"; }
};

TEST_F(Service, ASessionDrivenByRemoteKeys) {
  std::filesystem::create_directories(root().Host("/udma/png"));
  ErrorServiceAttributes a = Player(Screen(720, 480));
  userProcCalls = 0;
  UtilErrServHandler(0);  // not started: dropped
  ASSERT_TRUE(QueueGone());
  ASSERT_EQ(UtilErrorService_Init(5, &a), noError);
  EXPECT_TRUE(IsErrorServicesRunning());  // sampling switched on
  EXPECT_FALSE(Shown());                  // nothing until the first event 0

  UtilErrServHandler(0);
  ASSERT_TRUE(WaitFor([&] { return Shown() && Menu(1); }));
  // Each key is followed by a wait for its effect, so a failure points to the key that caused it.
  UtilErrServHandler(6);
  ASSERT_TRUE(WaitFor([&] { return Menu(2); }));
  UtilErrServHandler(5);
  ASSERT_TRUE(WaitFor([&] { return Menu(1); }));
  UtilErrServHandler(1);
  ASSERT_TRUE(WaitFor([&] { return Title("VIDEO ERROR SERVICE") && FirstLabel(ESVideoSelectors[0]); }));
  UtilErrServHandler(1);  // no effect on a page
  UtilErrServHandler(2);
  // A 480-line screen shows 13 statistics, so the second page starts at index 13. This also shows
  // that the extra select before it moved nothing.
  ASSERT_TRUE(WaitFor([&] { return FirstLabel(ESVideoSelectors[13]); }));
  UtilErrServHandler(9);
  ASSERT_TRUE(WaitFor([&] { return Menu(1); }));
  UtilErrServHandler(13);
  ASSERT_TRUE(WaitFor([&] { return Help(); }));
  // Posted while the help screen is up: a dump is not limited to the statistics pages.
  UtilErrServHandler(11);
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(root().Host("/udma/png/ESDump0.png")); }));
  EXPECT_TRUE(Shown());

  UtilErrServHandler(4);
  ASSERT_TRUE(WaitFor([] { return userProcCalls == 1; }));
  EXPECT_EQ(userProcArgument, 0);
  EXPECT_TRUE(halyard::board::gfx::DisplayList(0).empty());  // off the display before the call
  // The user procedure is called while the task is still finishing, so the queue may outlast the
  // call for a moment.
  ASSERT_TRUE(WaitFor(QueueGone));
  UtilErrServHandler(0);  // after termination: dropped
  EXPECT_TRUE(QueueGone());
}

TEST_F(Service, ExitEntryEndsTheScreen) {
  ErrorServiceAttributes a = Player(Screen(720, 480));
  userProcCalls = 0;
  ASSERT_EQ(UtilErrorService_Init(5, &a), noError);
  UtilErrServHandler(0);
  // Posted without waiting for the menu: the queue keeps the order, so the menu is open when the
  // move is handled.
  UtilErrServHandler(5);  // the first entry wraps to the last
  ASSERT_TRUE(WaitFor([&] { return Menu(7); }));
  UtilErrServHandler(1);
  ASSERT_TRUE(WaitFor([] { return userProcCalls == 1; }));
  ASSERT_TRUE(WaitFor(QueueGone));
  EXPECT_FALSE(bIsUtilErrServInited);
}

// The screen opened and closed from the menu again and again: its task
// leaves the task list each time it ends.
TEST_F(Service, EndedScreensLeaveNoTasks) {
  using halyard::testing::TaskListSize;
  ErrorServiceAttributes a = Player(Screen(720, 480));
  // Taken before the first start, as the level each round must come back to.
  const int before = TaskListSize();
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    userProcCalls = 0;
    ASSERT_EQ(UtilErrorService_Init(5, &a), noError);
    UtilErrServHandler(0);
    UtilErrServHandler(4);
    ASSERT_TRUE(WaitFor([] { return userProcCalls == 1; }));
    // The task is still ending when the user procedure has been called, so the count is polled and
    // not compared at once.
    EXPECT_TRUE(WaitFor([&] { return TaskListSize() == before; })) << TaskListSize() << " tasks, " << before;
  }
}

TEST_F(Service, ASecondStartChangesNothing) {
  ErrorServiceAttributes a = Player(Screen(720, 480));
  ASSERT_EQ(UtilErrorService_Init(5, &a), noError);
  ErrorServiceAttributes b = a;
  // Colours and period both differ from the first start, so a second start that took effect would
  // show in either check below.
  for (uint32_t& c : b.colours) c = 1;
  b.pixmap = reinterpret_cast<QVPixMap*>(a.pixmap);
  ::testing::internal::CaptureStdout();
  // Starting again is not an error: the call returns noError, prints nothing and keeps the running
  // settings.
  EXPECT_EQ(UtilErrorService_Init(7, &b), noError);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(period_sec, 5);
  EXPECT_EQ(std::memcmp(colorClut, kSlot, sizeof colorClut), 0);
}

TEST_F(Service, AutoRefreshRedrawsTheShownPageEachPeriod) {
  Seed([](auto& k) { k.video.RetvideoInfoGlobalOutputFrameCount = 1; });
  ASSERT_EQ(StartStopErrorServices(1), 0u);
  // Sampling is started by hand so that the first page drawn already has the value 1 to show.
  ASSERT_TRUE(WaitFor([] { return Value(6009, -1) == 1.0f; }));
  ErrorServiceAttributes a = Player(Screen(720, 480));
  ASSERT_EQ(UtilErrorService_Init(1, &a), noError);
  // The frame count is the fifth statistic, on row 6, with its baseline at 30 * 7 - 5 = 205.
  auto frames = [&] { return TextAt(130, 30 * 7 - 5, kSlot[ES_VALUE], errstat::kRegular08Advance); };
  UtilErrServHandler(0);
  UtilErrServHandler(1);
  ASSERT_TRUE(WaitFor([&] { return frames() == "1.000"; }));
  Seed([](auto& k) { k.video.RetvideoInfoGlobalOutputFrameCount = 77; });
  ASSERT_TRUE(WaitFor([&] { return frames() == "77.000"; }));  // no key pressed

  UtilErrServHandler(10);  // auto refresh off
  // The switch-off must have been handled before the counter changes; otherwise a refresh still
  // active could draw 88 and fail the test.
  ASSERT_TRUE(WaitFor(errstat::ServiceIdle));
  Seed([](auto& k) { k.video.RetvideoInfoGlobalOutputFrameCount = 88; });
  // With 88 already sampled, a page that still shows 77 proves that nothing was redrawn, not that
  // the sample was late.
  ASSERT_TRUE(WaitFor([] { return Value(6009, -1) == 88.0f; }));
  ::usleep(2500000);  // two and a half periods
  EXPECT_EQ(frames(), "77.000");
  UtilErrServHandler(3);  // a refresh key still redraws
  EXPECT_TRUE(WaitFor([&] { return frames() == "88.000"; }));
}

TEST_F(Service, PlaneModeDrawsIntoTheAribPlane) {
  namespace arib = halyard::board::arib;
  QVPixMap* plane = nullptr;
  // The plane has to exist before the start, because the service draws into the plane's pixmap and
  // refuses to start without one.
  ASSERT_EQ(ARIB5Plane_CreatePlane(5, 720, 480, RGB32, nullptr, 1, 0, kQVPixMapInDeviceMemory, 0, &plane, nullptr,
                                   nullptr),
            noError);
  ErrorServiceAttributes a = Player(nullptr);
  a.useAribPlane = 1;
  ASSERT_EQ(UtilErrorService_Init(5, &a), noError);
  // Looks for a request of the given type that covers the whole 720 by 480 area of plane 5; a
  // partial rectangle does not count.
  auto marked = [](uint32_t op) {
    arib::RequestRecord log[256];
    const int n = arib::RequestLog(log, 256);
    for (int i = 0; i < n; ++i)
      if (log[i].opType == op && log[i].plane == 5 && log[i].w == 720 && log[i].h == 480) return true;
    return false;
  };
  // Cleared before the first event, so a match can only come from what the service does from here
  // on.
  arib::ClearRequestLog();
  UtilErrServHandler(0);
  ASSERT_TRUE(WaitFor([&] { return marked(arib::kRectModified); }));
  EXPECT_TRUE(halyard::board::gfx::DisplayList(0).empty());  // the plane shows it, not the display list
  bool drawn = false;
  const auto* px = static_cast<const uint32_t*>(plane->baseAddr);
  for (uint32_t i = 0; i < plane->pitch * 480 && !drawn; ++i) drawn = px[i] != 0;
  EXPECT_TRUE(drawn);
  UtilErrServHandler(4);
  ASSERT_TRUE(WaitFor([] { return !bIsUtilErrServInited; }));
  // Ending the screen marks the same full area transparent, so the plane stops showing it.
  EXPECT_TRUE(marked(arib::kRectTransparent));
  // Deleted only after the service has ended, as its task draws into this plane.
  ARIB5Plane_DeletePlane(5);
}

TEST_F(Service, PlaneModeWithoutAPlanePixmapIsRefused) {
  ErrorServiceAttributes a = Player(nullptr);
  a.useAribPlane = 1;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(UtilErrorService_Init(5, &a), illegalOperationError);
  ::testing::internal::GetCapturedStdout();
  // A refused start must leave nothing behind: neither the flag nor the queue, so TearDown has no
  // task to end.
  EXPECT_FALSE(bIsUtilErrServInited);
  EXPECT_TRUE(QueueGone());
}

TEST_F(Service, ProgrammingErrorsEndTheProgram) {
  // The threadsafe style runs the test again in a fresh process up to the statement that should
  // die, so the child does not depend on threads lost in a fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ErrorServiceAttributes a = Player(Screen(720, 480));
  // Each call has one wrong argument and is otherwise valid, so the message can be tied to that
  // argument. The line number is matched by a pattern, so edits to the service do not break the
  // test.
  EXPECT_LIB_DEATH(UtilErrorService_Init(0, &a),
                   "ASSERT Failure at utils/UtilErrorService line [0-9]+: Period should not be 0");
  EXPECT_LIB_DEATH(UtilErrorService_Init(5, nullptr),
                   "ASSERT Failure at utils/UtilErrorService line [0-9]+: attribute is NULL");
}

TEST_F(Service, AScreenWithoutPixmapEndsTheProgram) {
  // The check comes after sampling is switched on: with it already on, the
  // child starts no sampler that would outlive it.
  GTEST_FLAG_SET(death_test_style, "fast");
  // The fast style forks at the tested statement, so the child inherits the sampling state set up
  // here.
  ASSERT_EQ(StartStopErrorServices(1), 0u);
  ASSERT_TRUE(WaitFor([] { return IsErrorServicesRunning() == 1; }));
  ErrorServiceAttributes a = Player(nullptr);
  EXPECT_LIB_DEATH(UtilErrorService_Init(5, &a),
                   "ASSERT Failure at utils/UtilErrorService line [0-9]+: GDLE error service pixmap should not be NULL");
}

}  // namespace
