// Video contexts of every kind created, run, queried and deleted; their
// event, PES and acquisition tasks; failed creations undone; bad arguments.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <mutex>
#include <vector>

#include "halyard/board/board.h"
#include "halyard/board/transport_fifo.h"
#include "halyard/board/video.h"
#include "halyard/testing/task_list.h"
#include "memory_library.h"
#include "stdout_death.h"
#include "video_context.h"
#include "video_fixture.h"
#include "video_gateway.h"

namespace {

namespace vd = halyard::board::video;
namespace tp = halyard::board::transport;
using halyard::testing::Eventually;
using halyard::testing::Printed;

// The two masks differ in bits 13 to 16, 0x1E000. Creation accepts a null user procedure with
// kPlayerMask, but with kPlayerAsyncMask it ends the process, so the masks cannot be swapped in a
// test that passes no procedure.
constexpr std::uint32_t kPlayerAsyncMask = 0x21F58E;
constexpr std::uint32_t kPlayerMask = 0x20158E;

// What the user procedures saw.
struct Seen {
  // The handle, event and parameter are kept together because contexts of several kinds report
  // into the same list, and the parameter tells their records apart.
  QVVideoContext context;
  VideoUserProcEvent event;
  std::uintptr_t param;
};
// Guards gSeen, which the contexts' event tasks fill while the test's own thread reads it. The
// mutex is not recursive, so SawEvent must not be called with it held.
std::mutex gSeenLock;
std::vector<Seen> gSeen;

// Runs on the event task of a context, not on the test's thread, so it records the call and leaves
// the checking to the test.
void UserProc(QVVideoContext context, VideoUserProcEvent event, std::uintptr_t param) {
  std::lock_guard<std::mutex> lock(gSeenLock);
  gSeen.push_back({context, event, param});
}
// Matches all three values of one record. It takes the lock anew on each call, which lets
// Eventually poll it while events are still arriving.
bool SawEvent(QVVideoContext context, VideoUserProcEvent event, std::uintptr_t param) {
  std::lock_guard<std::mutex> lock(gSeenLock);
  for (const Seen& s : gSeen)
    if (s.context == context && s.event == event && s.param == param) return true;
  return false;
}

// The newest task of that name, 0 when none. Tasks of earlier tests of this
// process that ended stay in the list, so a test compares with what was
// there before it.
OS_TASK_ID Newest(const char* name) {
  OS_TASK_ID id = 0;
  return OS_FindTaskByName(name, &id) == noError ? id : 0;
}

// Adds to the video fixture a clean record of user procedure calls for each test.
class VideoContexts : public halyard::testing::VideoTest {
 protected:
  void SetUp() override {
    VideoTest::SetUp();
    std::lock_guard<std::mutex> lock(gSeenLock);
    // gSeen outlives a test, so a record left from an earlier one could otherwise satisfy SawEvent
    // or spoil a count of calls.
    gSeen.clear();
  }
};

// The answer depends on both words and on the context's parameter, which shows that all three
// arrive intact. With param 30, the words 10 and 20 give pesProcSkipIfBFrame, while 1 and 2 add up
// to 3 and give pesProcNormalFrame.
PESProcReturn PesProc(std::uint32_t a, std::uint32_t b, std::uintptr_t param) {
  return a + b == param ? pesProcSkipIfBFrame : pesProcNormalFrame;
}

// Reads the whole buffer and folds the parameter into its return value, so a wrong address, length
// or parameter changes the answer. The flag comes back through result, a separate path from the
// returned sum.
std::uint32_t AcqProc(std::uint32_t, void* data, std::uint32_t length, std::uint32_t* result, std::int32_t flag,
                      std::uintptr_t param) {
  *result = static_cast<std::uint32_t>(flag);
  std::uint32_t sum = 0;
  for (std::uint32_t i = 0; i < length; ++i) sum += static_cast<std::uint8_t*>(data)[i];
  return sum + static_cast<std::uint32_t>(param);
}

// What one kind of context is expected to report through the same sequence of calls. The states
// are per kind because a direct PES context reports PES device states where the others report
// context states.
struct Kind {
  const char* name;
  VideoContextType type;
  std::uint32_t createdState;
  std::uint32_t runningState;
  std::uint32_t stoppedState;
  // An event task accounts for two FIFOs, as the kinds that have just a user procedure show.
  // Direct PES holds six, since its PES and acquisition procedures need tasks as well.
  std::uint32_t fifos;  // taken while the context lives
  bool seesInputAtStart;  // a digital decoder waits for its stream's sequence
};

// Gives the five creation calls one signature so that tests can loop over kinds. The parent
// matters to the derived kind alone; the others ignore it and callers pass 0. An unlisted type
// returns generalError and leaves *context as it was.
ErrCode Create(VideoContextType type, VideoUserProc proc, std::uint32_t mask, std::uintptr_t param,
               QVVideoContext parent, QVVideoContext* context) {
  switch (type) {
    case digitalContextType:
      // The Information test reads 0x31 back as the PID, 0x32 as the PCR PID and 1 as the
      // transport unit, so changing these arguments breaks it.
      return CreateDigitalQVVideoContext(0, 1, 0x31, 0x32, 1, 2, 3, proc, mask, param, 700, 1, context);
    case analogContextType:
      return CreateAnalogQVVideoContext(0, VSC2AnalogVideoUnit, 0, proc, mask, param, 0, context);
    case derivedContextType:
      return CreateDerivedQVVideoContext(0, parent, proc, mask, param, 0, context);
    case placeHolderContextType:
      return CreateQVPlaceHolderContext(0, 0, 0, 0, 0, 0, proc, mask, param, 0, context);
    case directPESContextType:
      // Both procedures are passed here, so a direct PES context made through this helper has PES
      // and acquisition tasks even when proc is null.
      return CreateDirectPESQVVideoContext(0, AcqProc, PesProc, 0, 0, 0, proc, mask, param, 0, context);
    default:
      return generalError;
  }
}

const Kind kKinds[] = {
    {"digital", digitalContextType, notInDisplayListContextState, runningContextState, stoppedContextState, 2, false},
    {"analog", analogContextType, notInDisplayListContextState, runningContextState, stoppedContextState, 2, true},
    {"derived", derivedContextType, notInDisplayListContextState, runningContextState, stoppedContextState, 2, true},
    {"place holder", placeHolderContextType, notInDisplayListContextState, runningContextState, stoppedContextState,
     2, true},
    {"direct PES", directPESContextType, nonInitializedPESDeviceState, runningPESDeviceState, stoppedPESDeviceState,
     6, true},
};

// Takes one context of each kind through its life, with FIFO use measured before creation and
// after deletion. The contexts are made one after another, so the counts in an iteration belong to
// a single context besides the parent.
TEST_F(VideoContexts, EveryKindCreatedRunQueriedAndDeleted) {
  QVVideoContext parent = 0;
  // The parent has no user procedure and is not started. It therefore takes no FIFOs, posts
  // nothing into gSeen and is not counted as active, but it must outlive the loop because the
  // derived kind is created from it.
  ASSERT_EQ(CreateDigitalQVVideoContext(0, 1, 0x41, 0x41, 0, 0, 0, nullptr, kPlayerMask, 0, 700, 1, &parent),
            noError);
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    const int fifosBefore = tp::FifosInUse();
    // A different parameter per kind, since gSeen is not cleared between iterations. A late event
    // from an earlier kind then cannot pass for one of this context.
    const std::uintptr_t param = 0x5000 + k.type;
    QVVideoContext c = 0;
    ASSERT_EQ(Create(k.type, UserProc, kPlayerMask, param, parent, &c), noError);
    ASSERT_NE(c, 0u);
    EXPECT_EQ(tp::FifosInUse(), fifosBefore + static_cast<int>(k.fifos));
    EXPECT_EQ(GetVideoContextInformation(c, contextInfoType), k.type);
    EXPECT_EQ(GetVideoContextState(c), k.createdState);
    EXPECT_EQ(GetVideoContextRunningState(c), vcStopped);
    EXPECT_EQ(VideoContextIsAnalog(c), k.type == analogContextType);
    EXPECT_EQ(VideoContextIsDirectPES(c), k.type == directPESContextType);

    StartVideoContext(c);
    EXPECT_EQ(GetVideoContextState(c), k.runningState);
    EXPECT_EQ(GetVideoContextRunningState(c), vcRunning);
    // One, although two contexts exist: the parent was not started.
    EXPECT_EQ(CountActiveQVVideoContexts(displayUnit_main), 1u);
    // A started decoder reports the new sequence to a procedure that asked
    // for it: at once where it sees its input, else when its stream brings it.
    if (k.seesInputAtStart) {
      // The procedure runs on another task, so the event may arrive after StartVideoContext has
      // returned.
      EXPECT_TRUE(Eventually([&] { return SawEvent(c, importantChange, param); }));
    } else {
      // Absence cannot be polled for. The fixed wait gives a wrongly sent event time to arrive
      // before the check that none did.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      EXPECT_FALSE(SawEvent(c, importantChange, param));
    }
    EXPECT_FALSE(SawEvent(c, firstSliceReached, param));  // not in the mask
    StopVideoContext(c);
    EXPECT_EQ(GetVideoContextState(c), k.stoppedState);
    if (k.type == directPESContextType) {
      // The PES device state has a query of its own, which must agree with the general state query
      // above.
      EXPECT_EQ(GetVideoContextPESDeviceState(c), stoppedPESDeviceState);
    }
    EXPECT_EQ(CountActiveQVVideoContexts(displayUnit_main), 0u);

    // Deletion takes the handle's address and sets it to 0 on success, so the handle cannot be
    // used again by mistake.
    DeleteQVVideoContext(&c);
    EXPECT_EQ(c, 0u);
    // The tasks end on their stop events and give their FIFOs back.
    EXPECT_TRUE(Eventually([&] { return tp::FifosInUse() == fifosBefore; }));
  }
  DeleteQVVideoContext(&parent);
  // Asks the driver's side, which shows that the contexts are gone there too and not just zeroed
  // in the caller's variables.
  EXPECT_EQ(vd::ContextCount(), 0);
}

// Drives one context through the plain calls and then through trick modes, checking two queries
// after each step. The context has no user procedure, so everything is observed through return
// values, states and printed text.
TEST_F(VideoContexts, RunControls) {
  QVVideoContext c = 0;
  ASSERT_EQ(Create(digitalContextType, nullptr, 0, 0, 0, &c), noError);
  struct Step {
    const char* name;
    std::function<void()> act;
    std::uint32_t state, run;
  };
  // The steps build on each other: single step expects a running context and resume expects a
  // stepping one, so they cannot be reordered freely. The lambdas capture c by reference and act
  // on the context made above.
  const Step steps[] = {
      {"start", [&] { StartVideoContext(c); }, runningContextState, vcRunning},
      {"single step", [&] { SingleStepVideoContext(c); }, singleStepContextState, vcSingleStep},
      {"resume", [&] { ResumeVideoContext(c); }, runningContextState, vcRunning},
      {"stop", [&] { StopVideoContext(c); }, stoppedContextState, vcStopped},
      {"trick start", [&] { EXPECT_EQ(SetVideoTrickMode(c, videoContextStart, 1, 0, 0), noError); },
       runningContextState, vcRunning},
      {"fast forward", [&] { EXPECT_EQ(SetVideoTrickMode(c, trickModeFastForward, 2, 1, 0), noError); },
       runningContextState, vcRunning},
      {"trick stop", [&] { EXPECT_EQ(SetVideoTrickMode(c, videoContextStop, 0, 0, 0), noError); },
       stoppedContextState, vcStopped},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    EXPECT_EQ(GetVideoContextState(c), step.state);
    EXPECT_EQ(GetVideoContextRunningState(c), step.run);
  }
  // The trick mode query gives the last mode set, here the stop from the final step.
  EXPECT_EQ(GetTrickModeState(c), videoContextStop);
  // 12 is outside the accepted modes and is refused with illegalOperationError, which a caller can
  // tell from the generalError of a failed request below.
  EXPECT_EQ(SetVideoTrickMode(c, static_cast<VideoTrickMode>(12), 0, 0, 0), illegalOperationError);
  EXPECT_EQ(FlushVideoChannelBuffer(c), noError);
  // The fault makes the next request of this kind fail once with EIO. The printed text breaks
  // before the colon because the message itself ends in a newline and the system's error text is
  // appended after it.
  ASSERT_EQ(halyard::board::InjectFault(vd::kNode, vd::kSetVideoTrickMode, EIO), 0);
  EXPECT_EQ(Printed([&] { EXPECT_EQ(SetVideoTrickMode(c, trickModeNone, 0, 0, 0), generalError); }),
            "SetVideoTrickMode: ioctl failed\n: Input/output error\n");
  ASSERT_EQ(halyard::board::InjectFault(vd::kNode, vd::kResumeVideoContext, EIO), 0);
  // ResumeVideoContext returns nothing, so a failure shows in the printed line and in the state,
  // which stays vcStopped.
  EXPECT_EQ(Printed([&] { ResumeVideoContext(c); }), "ResumeVideoContext : ioctl failed: Input/output error\n");
  EXPECT_EQ(GetVideoContextRunningState(c), vcStopped);
  DeleteQVVideoContext(&c);
  // A handle that is not 0 but names no context gives an error code, whereas a zero handle fails
  // an assertion and ends the process.
  EXPECT_EQ(FlushVideoChannelBuffer(0x56000007), generalError);
  EXPECT_LIB_DEATH(GetTrickModeState(0), "context != \\(\\(void \\*\\)0\\)");
}

// Posts events on the driver's side and checks that the user procedure receives them in order. The
// context is not started, since a started analog context reports importantChange itself and would
// add a fifth record.
TEST_F(VideoContexts, EventsReachTheEventTask) {
  QVVideoContext c = 0;
  ASSERT_EQ(Create(analogContextType, UserProc, kPlayerMask, 77, 0, &c), noError);
  const VideoUserProcEvent events[] = {recoveredVideoError, closedCaptionData, userVideoChange, KLMDataReadyEvent};
  for (VideoUserProcEvent e : events) ASSERT_EQ(vd::PostContextEvent(c, e), 0);
  // Waiting for the last event is enough for the exact count below, because events are delivered
  // in the order they were posted.
  EXPECT_TRUE(Eventually([&] { return SawEvent(c, KLMDataReadyEvent, 77); }));
  {
    // The inner block releases the lock before the context is deleted, so the event task is not
    // held up in UserProc while its context goes away.
    std::lock_guard<std::mutex> lock(gSeenLock);
    ASSERT_EQ(gSeen.size(), std::size(events));  // in order, one call each
    for (std::size_t i = 0; i < gSeen.size(); ++i) EXPECT_EQ(gSeen[i].event, events[i]);
  }
  DeleteQVVideoContext(&c);
}

TEST_F(VideoContexts, AsynchronousCreationReportsItsOutcome) {
  QVVideoContext c = 0;
  // noError here means that the request was accepted. The outcome comes later as an
  // asyncVideoCreated event, which is why this mode demands a user procedure.
  ASSERT_EQ(Create(digitalContextType, UserProc, kPlayerAsyncMask, 9, 0, &c), noError);
  EXPECT_TRUE(Eventually([&] { return SawEvent(c, asyncVideoCreated, 9); }));
  DeleteQVVideoContext(&c);
  // The expected text includes the line number the library prints, so moving that check within the
  // library changes what must be matched here.
  EXPECT_LIB_DEATH(Create(digitalContextType, nullptr, kPlayerAsyncMask, 0, 0, &c),
                   "video_library line 730: CreateDigitalQVVideoContext: userProc cannot be NULL in async creation "
                   "mode");
  // Bit 13 on its own, 0x2000, is enough to require a procedure, and the rule holds for place
  // holders as well as for digital contexts.
  EXPECT_LIB_DEATH(Create(placeHolderContextType, nullptr, 0x2000, 0, 0, &c),
                   "line 1041: CreateQVPlaceHolderContext: userProc cannot be NULL");
}

// Without a user procedure the mask has no effect: no task is made, no FIFO is taken, and an event
// posted on the driver's side returns -1 because nobody receives it.
TEST_F(VideoContexts, WithoutProcedureNoTask) {
  const int fifos = tp::FifosInUse();
  const OS_TASK_ID tasks = Newest("tAsyncUserTask");
  QVVideoContext c = 0;
  ASSERT_EQ(Create(digitalContextType, nullptr, kPlayerMask, 5, 0, &c), noError);
  EXPECT_EQ(tp::FifosInUse(), fifos);
  EXPECT_EQ(vd::PostContextEvent(c, importantChange), -1);
  EXPECT_EQ(Newest("tAsyncUserTask"), tasks);
  DeleteQVVideoContext(&c);
}

// The driver's result code reaches the caller unchanged, for errors and warnings alike. What
// differs is whether a handle is delivered and whether the event task survives.
TEST_F(VideoContexts, DriverResultsPassThrough) {
  // An error: no handle, and the task made for the context is deleted.
  const OS_TASK_ID tasks = Newest("tAsyncUserTask");
  vd::SetNextCreationResult(tooManyContextsError);
  // Starts as a nonzero value so that the check for 0 proves the failed call cleared it.
  QVVideoContext c = 0x1234;
  EXPECT_EQ(Create(analogContextType, UserProc, kPlayerMask, 1, 0, &c), tooManyContextsError);
  EXPECT_EQ(c, 0u);
  EXPECT_EQ(tp::FifosInUse(), fifos0);
  EXPECT_EQ(Newest("tAsyncUserTask"), tasks);
  // A warning is a success and delivers the handle.
  vd::SetNextCreationResult(parametersAdjustedWarning);
  // The code is not noError, yet the context exists and belongs to the caller. Code that took
  // anything but noError for failure would leave the context and its task behind.
  ASSERT_EQ(Create(analogContextType, UserProc, kPlayerMask, 1, 0, &c), parametersAdjustedWarning);
  EXPECT_NE(c, 0u);
  EXPECT_NE(Newest("tAsyncUserTask"), tasks);
  EXPECT_EQ(vd::ContextCount(), 1);
  DeleteQVVideoContext(&c);
  EXPECT_TRUE(Eventually([&] { return tp::FifosInUse() == fifos0; }));
}

// Fills the board to kMaxContexts and checks that one more is refused. The fillers have no
// procedure and so cost no FIFOs; the extra one has one, so its refusal also tests that its task
// is undone.
TEST_F(VideoContexts, BoardRunsOutOfContexts) {
  std::vector<QVVideoContext> made(vd::kMaxContexts);
  for (auto& c : made) ASSERT_EQ(Create(placeHolderContextType, nullptr, 0, 0, 0, &c), noError);
  QVVideoContext extra = 0;
  EXPECT_EQ(Create(placeHolderContextType, UserProc, kPlayerMask, 0, 0, &extra), tooManyContextsError);
  EXPECT_EQ(extra, 0u);
  EXPECT_EQ(tp::FifosInUse(), fifos0);
  // The walk visits each once, in order, and can be cut short.
  std::vector<QVVideoContext> walked;
  // The handles come back in creation order, which is why they can be compared with the vector
  // they were created into.
  for (QVVideoContext c = GetFirstQVVideoContext(displayUnit_main); c != 0; c = GetNextQVVideoContext(0, c))
    walked.push_back(c);
  EXPECT_EQ(walked, made);
  EXPECT_EQ(GetFirstQVVideoContext(displayUnit_aux), 0u);
  xBreakForEachQVVideoContext(displayUnit_main);
  // Taken by reference because the deletion writes 0 into the vector's element.
  for (auto& c : made) DeleteQVVideoContext(&c);
  EXPECT_EQ(GetFirstQVVideoContext(displayUnit_all), 0u);
}

// The refusal must leave nothing behind although a PES procedure and a user procedure were given:
// no FIFO, no new task of either name, no context in the driver, and a handle set from 0x99 to 0.
TEST_F(VideoContexts, DirectPesNeedsAnAcquisitionProcedure) {
  const OS_TASK_ID pesTasks = Newest("tPesUserTask"), asyncTasks = Newest("tAsyncUserTask");
  QVVideoContext c = 0x99;
  EXPECT_EQ(CreateDirectPESQVVideoContext(0, nullptr, PesProc, 0, 0, 0, UserProc, kPlayerMask, 0, 0, &c),
            generalError);
  EXPECT_EQ(c, 0u);
  EXPECT_EQ(tp::FifosInUse(), fifos0);
  EXPECT_EQ(Newest("tPesUserTask"), pesTasks);
  EXPECT_EQ(Newest("tAsyncUserTask"), asyncTasks);
  EXPECT_EQ(vd::ContextCount(), 0);
}

// Plays the driver's part towards the two data tasks and reads what the procedures answered. No
// user procedure is given, so no event task takes part.
TEST_F(VideoContexts, PesAndAcquisitionTasksAnswerTheDriver) {
  QVVideoContext c = 0;
  // The parameter 30 serves both procedures: PesProc compares the sum of its words with it, and
  // AcqProc adds it to the sum of the bytes.
  ASSERT_EQ(CreateDirectPESQVVideoContext(0, AcqProc, PesProc, 0, 0, 0, nullptr, 0, 30, 0, &c), noError);
  std::uint32_t answer = 99;
  ASSERT_EQ(vd::FeedPes(c, 10, 20, &answer, 5000), 0);
  EXPECT_EQ(answer, pesProcSkipIfBFrame);
  ASSERT_EQ(vd::FeedPes(c, 1, 2, &answer, 5000), 0);
  EXPECT_EQ(answer, pesProcNormalFrame);

  auto* data = static_cast<std::uint8_t*>(xGetQVPhysMemory(64, 0, 0, 0, "acquisition test"));
  ASSERT_NE(data, nullptr);
  for (int i = 0; i < 64; ++i) data[i] = static_cast<std::uint8_t>(i);
  vd::AcqEventRecord back{};
  // The driver works with device addresses, which lie qv_mem_offset below the user's. The
  // acquisition task must add the offset back before it calls AcqProc, or the procedure would read
  // the wrong memory.
  const vd::Addr device = reinterpret_cast<vd::Addr>(data) - qv_mem_offset;
  ASSERT_EQ(vd::Acquire(c, device, 64, -3, &back, 5000), 0);
  EXPECT_EQ(back.data, reinterpret_cast<vd::Addr>(data));  // the user address
  // The bytes 0 to 63 add up to 63 * 64 / 2 = 2016, and the parameter 30 makes it 2046.
  EXPECT_EQ(back.returnValue, 63u * 64 / 2 + 30);
  EXPECT_EQ(back.result, static_cast<std::uint32_t>(-3));  // the flag, sign-extended
  FreeQVPhysMemory(data);
  DeleteQVVideoContext(&c);
  EXPECT_TRUE(Eventually([&] { return tp::FifosInUse() == fifos0; }));
}

// A long-running player changes channels for days: every context's user
// tasks leave the task list once they have ended.
TEST_F(VideoContexts, DeletedContextsLeaveNoTasks) {
  using halyard::testing::TaskListSize;
  const int before = TaskListSize();
  for (int change = 0; change < 50; ++change) {
    SCOPED_TRACE("change " + std::to_string(change));
    for (VideoContextType type : {digitalContextType, directPESContextType}) {
      QVVideoContext c = 0;
      ASSERT_EQ(Create(type, UserProc, kPlayerMask, 1, 0, &c), noError);
      DeleteQVVideoContext(&c);
    }
    // Tasks end some time after the deletion returns, so both counts are polled. The assertion
    // stops at the first round that leaks, and the trace names that round.
    ASSERT_TRUE(Eventually([&] { return TaskListSize() == before && tp::FifosInUse() == fifos0; }))
        << TaskListSize() << " tasks, " << before << " before";
  }
}

// Checks queries before and after the values behind them change, on a digital context and then on
// an analog one that has an input timing to report.
TEST_F(VideoContexts, Information) {
  QVVideoContext c = 0;
  ASSERT_EQ(Create(digitalContextType, nullptr, kPlayerMask, 0, 0, &c), noError);
  EXPECT_EQ(GetVideoContextInformation(c, contextInfoPID), 0x31u);
  EXPECT_EQ(GetVideoContextInformation(c, contextInfoPCRPID), 0x32u);
  EXPECT_EQ(GetVideoContextInformation(c, contextInfoTransportUnit), 1u);
  // Nothing of the picture before the stream brings a sequence header.
  EXPECT_EQ(GetVideoContextInformation(c, contextInfoHorizontalResolution), 0u);
  EXPECT_EQ(GetVideoContextInformation(c, contextInfoVerticalResolution), 0u);
  EXPECT_EQ(GetVideoContextInformation(c, contextInfoTicksPerFrame), 0u);
  auto text = [&] {
    // The query returns the address of the text as an integer. Copying it into a string on each
    // call means a later comparison does not depend on memory that a model change may rewrite.
    return std::string(reinterpret_cast<const char*>(GetVideoContextInformation(c, contextInfoBufferModelString)));
  };
  EXPECT_EQ(text(), "HDeinterlaceModel");
  EXPECT_EQ(SetVBVBufferModel(c, VPIPDownscaleModel), noError);
  EXPECT_EQ(text(), "VPIPDownscaleModel");  // the longer old text is gone
  // A model value outside the accepted ones is refused, unlike the change of model above.
  EXPECT_EQ(SetVBVBufferModel(c, static_cast<VideoBufferModel>(14)), illegalOperationError);
  EXPECT_EQ(ChangeVideoContextPIDs(c, 0x51, 0x52, SwitchPID_Immediate), noError);
  EXPECT_EQ(GetVideoContextInformation(c, contextInfoPID), 0x51u);
  EXPECT_EQ(ChangeVideoContextPIDs(c, 0x1FFF, 0x52, SwitchPID_Immediate), illegalOperationError);
  EXPECT_EQ(DisplayAspectRatioMatchesContext(DefaultVideoDisplay, c), 1);
  StartVideoContext(c);
  // Frames come from the stream only (elementary_stream_test).
  EXPECT_EQ(GetVideoContextInformation(c, contextInfoOutputFrameCount), 0u);
  std::uint32_t info[4];
  DetailedVideoTiming* timing = nullptr;
  EXPECT_EQ(GetQVAnalogVideoInfo(c, info, &timing), illegalOperationError);
  // The timing is allocated for the caller, who releases it with free. After the refusal this is
  // harmless even if the pointer is still null.
  std::free(timing);
  DeleteQVVideoContext(&c);

  ASSERT_EQ(Create(analogContextType, nullptr, 0, 0, 0, &c), noError);
  // Cleared because the pointer has just been passed to free, so the later check for null proves
  // that the analog call filled it in.
  timing = nullptr;
  ASSERT_EQ(GetQVAnalogVideoInfo(c, info, &timing), noError);
  EXPECT_EQ(info[0], VSC2AnalogVideoUnit);
  ASSERT_NE(timing, nullptr);
  EXPECT_EQ(timing->verticalActiveLines, 480);
  std::free(timing);
  DeleteQVVideoContext(&c);
}

// A settings pointer may be a small number instead of the address of a record. 100 and 101 are
// accepted as they stand, so validation must recognise them before it reads any field.
TEST_F(VideoContexts, SettingsRecords) {
  EXPECT_EQ(settings_is_valid(nullptr), 1);
  EXPECT_EQ(settings_is_valid(reinterpret_cast<QVVideoSettings*>(100)), 1);
  EXPECT_EQ(settings_is_valid(reinterpret_cast<QVVideoSettings*>(101)), 1);
  QVVideoSettings s{};
  // Both marks are needed: clearing magic2 alone, further down, makes the record invalid.
  s.magic1 = kSettingsMagic1;
  s.magic2 = kSettingsMagic2;
  EXPECT_EQ(settings_is_valid(&s), 1);
  ASSERT_EQ(Create(placeHolderContextType, nullptr, 0, 0, 0, &s.context), noError);
  s.unit = displayUnit_aux;
  EXPECT_EQ(SetQVVideoFromSettings(&s), noError);
  // Applying the record moved its context to the aux unit, where the walk now finds it first.
  EXPECT_EQ(GetFirstQVVideoContext(displayUnit_aux), s.context);
  EXPECT_EQ(SetQVVideoFromSettings(reinterpret_cast<QVVideoSettings*>(100)), noError);
  // The copy holds the same context handle as s, so the context is deleted once, through s.
  QVVideoSettings broken = s;
  broken.magic2 = 0;
  EXPECT_EQ(settings_is_valid(&broken), 0);
  EXPECT_LIB_DEATH(SetQVVideoFromSettings(&broken), "line 1223: InvalidSettings");
  // Null passes settings_is_valid but is not allowed here. A valid answer from that function is
  // therefore not enough to make this call.
  EXPECT_LIB_DEATH(SetQVVideoFromSettings(nullptr), "line 1220: Settings cannot be NULL");
  DeleteQVVideoContext(&s.context);
}

// One creation request to fail, the type that sends it, and the exact text printed. The spacing
// and line breaks of the messages differ between calls.
struct FailedCreation {
  std::uint32_t request;
  VideoContextType type;
  const char* message;
};

TEST_F(VideoContexts, FailedRequestsPrintAndUndo) {
  QVVideoContext parent = 0;
  // Created before a fault is set, because the first case fails the same digital creation request
  // that makes this parent.
  ASSERT_EQ(Create(digitalContextType, nullptr, 0, 0, 0, &parent), noError);
  const FailedCreation cases[] = {
      {vd::kCreateDigitalQVVideoContext, digitalContextType,
       "CreateDigitalQVVideoContext : ioctl failed : Input/output error\n"},
      {vd::kCreateAnalogQVVideoContext, analogContextType,
       "CreateAnalogQVVideoContext : ioctl failed : Input/output error\n"},
      {vd::kCreateDerivedQVVideoContext, derivedContextType,
       "CreateDerivedQVVideoContext : ioctl failed : Input/output error\n"},
      {vd::kCreateQVPlaceHolderContext, placeHolderContextType,
       "CreateQVPlaceHolderContext : ioctl failed : Input/output error\n"},
      {vd::kCreateDirectPESQVVideoContext, directPESContextType,
       "CreateDirectPESQVVideoContext: ioctl failed\n: Input/output error\n"},
  };
  const OS_TASK_ID asyncTasks = Newest("tAsyncUserTask"), acqTasks = Newest("tAcqUser Task");
  for (const FailedCreation& f : cases) {
    SCOPED_TRACE(f.message);
    ASSERT_EQ(halyard::board::InjectFault(vd::kNode, f.request, EIO), 0);
    QVVideoContext c = 0x77;
    std::string out = Printed([&] { EXPECT_EQ(Create(f.type, UserProc, kPlayerMask, 0, parent, &c), generalError); });
    EXPECT_NE(out.find(f.message), std::string::npos) << out;
    EXPECT_EQ(c, 0u);
    // Checked without polling, unlike after a normal deletion: a failed creation must have given
    // its FIFOs back by the time it returns.
    EXPECT_EQ(tp::FifosInUse(), fifos0);
    EXPECT_EQ(Newest("tAsyncUserTask"), asyncTasks);
    EXPECT_EQ(Newest("tAcqUser Task"), acqTasks);
  }
  ASSERT_EQ(halyard::board::InjectFault(vd::kNode, vd::kGetVideoContextState, EIO), 0);
  // An error comes back through the same unsigned value as a state, so callers have to compare
  // with generalError before they read it as a state.
  std::string out = Printed([&] { EXPECT_EQ(GetVideoContextState(parent), static_cast<std::uint32_t>(generalError)); });
  EXPECT_EQ(out, "GetVideoContextState: ioctl failed: Input/output error\n");
  ASSERT_EQ(halyard::board::InjectFault(vd::kNode, vd::kVideoContextIsDirectPES, EIO), 0);
  // On failure the answer is 0, the same as for a context that is not direct PES. The printed line
  // is what tells the two apart.
  out = Printed([&] { EXPECT_EQ(VideoContextIsDirectPES(parent), 0); });
  EXPECT_EQ(out, "VideoContextIsDirectPES : ioctal failed: Input/output error\n");
  ASSERT_EQ(halyard::board::InjectFault(vd::kNode, vd::kDeleteQVVideoContext, EIO), 0);
  QVVideoContext none = 0;
  DeleteQVVideoContext(&none);  // sends nothing: the fault is still pending
  out = Printed([&] { DeleteQVVideoContext(&parent); });
  EXPECT_EQ(out, "DeleteQVVideoContext : ioctl failed: Input/output error\n");
  // A failed deletion keeps the handle, since the context still exists. The fault is spent after
  // one request, so the second attempt succeeds and clears it.
  EXPECT_NE(parent, 0u);
  DeleteQVVideoContext(&parent);
  EXPECT_EQ(parent, 0u);
}

TEST_F(VideoContexts, NoFifoForTheTask) {
  ASSERT_EQ(halyard::board::InjectFault(tp::kNode, tp::kGetFifo, ENOSPC), 0);
  QVVideoContext c = 0x55;
  // Even with mask 0, giving a procedure makes the creation ask for a FIFO. The FIFOs come before
  // the driver request, so their failure has its own code, outOfOSResourcesError, and no context
  // needs to be undone.
  std::string out = Printed([&] { EXPECT_EQ(Create(analogContextType, UserProc, 0, 0, 0, &c), outOfOSResourcesError); });
  EXPECT_NE(out.find("FifoInit: FIFO creation failed\n: "), std::string::npos) << out;
  EXPECT_EQ(c, 0u);
  EXPECT_EQ(tp::FifosInUse(), fifos0);
  EXPECT_EQ(vd::ContextCount(), 0);  // no request was sent
}

TEST_F(VideoContexts, BadArgumentsAreRefused) {
  QVVideoContext c = 0;
  EXPECT_EQ(CreateDigitalQVVideoContext(3, 1, 0x31, 0x31, 0, 0, 0, UserProc, kPlayerMask, 0, 0, 1, &c),
            illegalOperationError);
  EXPECT_EQ(CreateAnalogQVVideoContext(0, InvalidAnalogVideoUnit, 0, UserProc, kPlayerMask, 0, 0, &c),
            illegalOperationError);
  // An unknown parent is an ordinary error for the caller to handle; a parent of 0 ends the
  // process, as the last check shows.
  EXPECT_EQ(CreateDerivedQVVideoContext(0, 0x56000001, nullptr, 0, 0, 0, &c), notFoundError);
  EXPECT_EQ(c, 0u);
  EXPECT_EQ(tp::FifosInUse(), fifos0);
  // A handle the driver does not know fails the request.
  std::string out = Printed([] { EXPECT_EQ(GetVideoContextRunningState(0x56000003), static_cast<std::uint32_t>(generalError)); });
  EXPECT_EQ(out, "GetVideoContextRunningState: ioctl failed: Invalid argument\n");
  EXPECT_LIB_DEATH(GetVideoContextState(0), "video_library.*context != \\(\\(void \\*\\)0\\)");
  EXPECT_LIB_DEATH(CreateDerivedQVVideoContext(0, 0, nullptr, 0, 0, 0, &c),
                   "line 833: Context pointer passed cannot be NULL");
}

TEST_F(VideoContexts, GatewayNeedsTheOpenHandle) {
  const int handle = VideoDeviceHandle;
  // The handle is a global shared by the whole library, so it must be put back before anything
  // else sends a request. The check in between uses EXPECT, which goes on after a failure, so the
  // restore still runs.
  VideoDeviceHandle = -1;
  vd::UnitValueBlock b{0, 0};
  EXPECT_EQ(do_video_ioctl(vd::kCountActiveQVVideoContexts, &b), -1);
  VideoDeviceHandle = handle;
  EXPECT_EQ(do_video_ioctl(vd::kCountActiveQVVideoContexts, &b), 0);
}

TEST_F(VideoContexts, MajorNumbers) {
  std::filesystem::create_directories(root().Host("/proc"));
  // The list lies under the fixture's root, so the result does not depend on the devices of the
  // machine. The unnamed stream closes at the end of the statement, which puts the text in the
  // file before GetMajor reads it.
  std::ofstream(root().Host("/proc/devices"))
      << "Character devices:\n  1 mem\n254 qvvideo\n 12 qvvideo2\n253 qvtransport\n";
  EXPECT_EQ(GetMajor("qvvideo"), 254);
  // Names are compared whole. qvvideo stands earlier in the list and is a prefix of qvvideo2, but
  // its number 254 must not be returned for it.
  EXPECT_EQ(GetMajor("qvvideo2"), 12);
  EXPECT_EQ(GetMajor("qvaudio"), -1);
  EXPECT_LIB_DEATH(GetMajor(nullptr), "Device");
}

}  // namespace
