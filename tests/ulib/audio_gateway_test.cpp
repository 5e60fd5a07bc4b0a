// The audio gateway against the board's audio driver: the seven requests
// and their blocks, failed requests, the missing node, and the four
// callback services (driver message in, callback on the library's task,
// answer back), their reuse and their end.
#include "audio_gateway.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "halyard/board/audio.h"
#include "halyard/board/board.h"
#include "halyard/board/transport_fifo.h"
#include "library_fixture.h"
#include "os_kernel.h"
#include "stdout_death.h"
#include "transport_gateway.h"
#include "halyard/testing/wait_until.h"

namespace audio = halyard::board::audio;
namespace board = halyard::board;
using halyard::board::Addr;
using halyard::testing::NowMs;

namespace {

// How long the driver side waits for a callback's answer, in milliseconds. It is generous so that
// a slow machine does not fail a test.
constexpr int kAnswerMs = 5000;

// Services start and end on their own tasks, so their effects are waited for here instead of being
// checked once.
bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
  return halyard::testing::WaitUntil(done, ms, 5);
}

bool TaskExists(const char* name) { return OS_FindTaskByName(name, nullptr) == noError; }

// Called inside the callbacks to record which task runs them; the tests compare it with the
// service's task name.
std::string SelfName() {
  char name[64] = "";
  OS_FindTaskName(name, OS_GetSelfID());
  return name;
}

// Word 0 is the code and the arguments follow from word 1. The remaining words are zero, which
// lets tests compare whole blocks. The list must be shorter than the block, as no bound is
// checked.
QVA_IOCTL_PARAM Param(std::uint32_t code, std::initializer_list<Addr> args = {}) {
  QVA_IOCTL_PARAM p{};
  p.word[0] = code;
  std::size_t i = 1;
  for (Addr a : args) p.word[i++] = a;
  return p;
}

// What the callbacks saw, for one test at a time.
struct Seen {
  // The recording callbacks raise this last, after the plain fields, so a test that reads the new
  // count also sees the values belonging to it.
  std::atomic<int> calls{0};
  std::string task;
  std::uintptr_t user = 0;
  std::uint32_t word = 0;  // event, argument, or the info's sampling rate
  void* buffer = nullptr;
  // Records whether the callback got a non-null pointer, separately from the value, because 0 is a
  // valid value too.
  bool optional_given = false;
  std::int32_t optional = 0;
  bool output_given = false;
  // To be called while no callback is running, since the other fields are not atomic.
  void Reset() {
    calls = 0;
    task.clear();
    user = word = 0;
    buffer = nullptr;
    optional_given = output_given = false;
    optional = 0;
  }
};
// Written on the library's tasks and read on the test's task; raising a message and waiting for
// its answer is what orders the two.
Seen seen;

// The return value differs from noError so that a test can tell the callback's own answer coming
// back from a plain success.
ErrCode InfoProc(AUDIOInfoParam* info, std::uintptr_t user) {
  seen.task = SelfName();
  seen.user = user;
  seen.word = static_cast<std::uint32_t>(info->samplingRate);
  ++seen.calls;
  return parametersAdjustedWarning;
}
// Answers with a different code from InfoProc, so the reply alone shows which of the two is
// registered.
ErrCode OtherInfoProc(AUDIOInfoParam*, std::uintptr_t) {
  ++seen.calls;
  return notFoundError;
}
ErrCode Notifier(AUDIO_Event event, std::uintptr_t user) {
  seen.task = SelfName();
  seen.user = user;
  seen.word = event;
  ++seen.calls;
  return noError;
}
ErrCode Additional(std::uint32_t argument, std::uintptr_t user) {
  seen.task = SelfName();
  seen.user = user;
  seen.word = argument;
  ++seen.calls;
  return rangeError;
}
// Leaves a trace in every output: half the buffer size as the returned size (64 gives 32), the
// optional word plus one, and a fixed value in the output word. Null pointers are recorded and
// skipped.
ErrCode Acquire(std::uint32_t id, void* buffer, std::uint32_t size, std::uint32_t* returned,
                std::uint32_t, std::uintptr_t user, std::int32_t* optional,
                std::uint32_t* output) {
  seen.task = SelfName();
  seen.user = user;
  seen.word = id;
  seen.buffer = buffer;
  seen.optional_given = optional != nullptr;
  if (optional != nullptr) {
    seen.optional = *optional;
    *optional += 1;
  }
  seen.output_given = output != nullptr;
  if (output != nullptr) *output = 0xC0FFEE;
  *returned = size / 2;
  ++seen.calls;
  return noError;
}
// Reports one byte more than the buffer holds, the smallest size that breaks the limit.
ErrCode OversizedAcquire(std::uint32_t, void*, std::uint32_t size, std::uint32_t* returned,
                         std::uint32_t, std::uintptr_t, std::int32_t*, std::uint32_t*) {
  *returned = size + 1;
  return noError;
}
// The two outputs differ, so swapped ones would show: argument 10 gives 11 and 12.
ErrCode Stc(std::uint32_t argument, std::uint32_t* out1, std::uint32_t* out2,
            std::uintptr_t user) {
  seen.task = SelfName();
  seen.user = user;
  *out1 = argument + 1;
  *out2 = argument + 2;
  ++seen.calls;
  return noError;
}

using halyard::board::A;
// Turns a callback's address into the integer type of the parameter words.
template <typename Fn>
Addr F(Fn* fn) {
  return reinterpret_cast<Addr>(fn);
}

// The registration records as the stream layer builds them.
std::uint32_t RegisterInfo(HAStream h, GetInfoProc proc, std::uintptr_t user) {
  auto p = Param(QVA_IOCTL_set_get_infoproc, {F(proc), user});
  return QVA_Ioctl(h, &p);
}
std::uint32_t RegisterAdditional(HAStream h, std::uintptr_t user) {
  // Static, because the request hands over the array's address and the registration outlives this
  // call.
  static std::uint32_t clip[11] = {44};
  auto p = Param(QVA_IOCTL_load_Internal);
  p.word[1] = 44;
  p.word[audio::kAdditionalClipWord] = A(clip);
  p.word[audio::kAdditionalCallbackWord] = F(Additional);
  p.word[audio::kAdditionalUserWord] = user;
  return QVA_Ioctl(h, &p);
}
// Two callbacks are registered in one request and share a single user word. The STC callback is
// fixed; the acquisition callback is a parameter so that a test can pass a misbehaving one.
std::uint32_t RegisterPes(HAStream h, DirectSAcquisitionProc acquire, std::uintptr_t user) {
  auto p = Param(QVA_IOCTL_setup_directPES);
  p.word[1] = 28;
  p.word[audio::kPesAcquisitionWord] = F(acquire);
  p.word[audio::kPesStcWord] = F(Stc);
  p.word[audio::kPesUserWord] = user;
  return QVA_Ioctl(h, &p);
}

// Gives each test a newly set up board and library, and counts FIFOs relative to the start of the
// test.
class AudioGatewayTest : public halyard::testing::LibraryTest {
 protected:
  void SetUp() override {
    Forget();
    LibraryTest::SetUp();
    seen.Reset();
    // Taken last, after the base fixture is up, so FIFOs already in use by then do not count
    // against the test.
    baseline_fifos_ = board::transport::FifosInUse();
  }
  void TearDown() override {
    Forget();
    LibraryTest::TearDown();
  }
  // Run before the base fixture sets up and again before it tears down, so that neither gateway
  // carries its state from one test's board to the next.
  static void Forget() {
    AudioTerminate();
    TransportTerminate();
  }

  // Uses EXPECT because gtest's ASSERT cannot leave a function that returns a value.
  HAStream Open(std::uint32_t input = 0) {
    HAStream h = nullptr;
    EXPECT_EQ(QVA_Open(&h, 0, input, nullptr), noError);
    EXPECT_NE(h, nullptr);
    return h;
  }
  // A snapshot of the driver's record of the stream. It does not follow later changes, so tests
  // take one before and one after a request.
  audio::StreamView View(HAStream h) {
    audio::StreamView v{};
    EXPECT_TRUE(audio::ViewStream(h->streamId, &v));
    return v;
  }
  // A running service accounts for two, one per direction; back at 0 means that everything the
  // test took was returned.
  int FifosTaken() { return board::transport::FifosInUse() - baseline_fifos_; }

 private:
  int baseline_fifos_ = 0;
};

// --- The requests and their blocks -----------------------------------------

TEST_F(AudioGatewayTest, EachRequestReachesTheDriverWithItsBlock) {
  EXPECT_EQ(QVA_Setup(), noError);
  EXPECT_EQ(audio::RequestCount(audio::kSetup), 1u);

  std::uint32_t ports[20] = {80, 16};
  HAStream h = nullptr;
  ASSERT_EQ(QVA_Open(&h, 0, 5, reinterpret_cast<const AUDIOPortsParam*>(ports)), noError);
  ASSERT_NE(h, nullptr);
  EXPECT_NE(h->streamId, 0u);
  // A new stream has no service yet; the OR checks all three context slots at once.
  EXPECT_EQ(h->getInfoContext | h->eventContext | h->sharedContext, 0u);
  EXPECT_EQ(View(h).input, 5u);

  // Starts at a value that is not the expected state, so a call that succeeds without writing is
  // caught.
  std::uint32_t state = 99;
  EXPECT_EQ(QVA_GetPlayState(h, &state), noError);
  EXPECT_EQ(state, audio::kStopped);
  auto play = Param(QVA_IOCTL_play);
  EXPECT_EQ(QVA_Ioctl(h, &play), noError);
  EXPECT_EQ(QVA_GetPlayState(h, &state), noError);
  EXPECT_EQ(state, audio::kPlaying);

  std::uint32_t a = 0, b = 0, c = 0;
  EXPECT_EQ(QVA_nOpenStreams(&a, &b, &c), 7);  // the last count stored
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 1u);
  // The return value follows the pointers given: with the middle one alone it is that count, 1,
  // and with none it is 0.
  EXPECT_EQ(QVA_nOpenStreams(nullptr, &b, nullptr), 1);
  EXPECT_EQ(QVA_nOpenStreams(nullptr, nullptr, nullptr), 0);

  // Kept because closing frees the handle, and the driver is asked about this id afterwards.
  std::uint32_t id = h->streamId;
  EXPECT_EQ(QVA_Close(h), noError);
  audio::StreamView v;
  EXPECT_FALSE(audio::ViewStream(id, &v));
  EXPECT_EQ(QVA_ShutDown(), noError);
  for (std::uint32_t r = audio::kSetup; r <= audio::kIoctl; ++r)
    EXPECT_GE(audio::RequestCount(r), 1u) << "request " << r;
}

TEST_F(AudioGatewayTest, SubRequestsArriveWordForWordWithTheirResults) {
  HAStream h = Open();
  std::uint32_t mute = 7;
  float volume[4] = {};
  // The first words are integers inside a block declared as floats, so they are copied in bit for
  // bit; plain assignment would convert 16 to 16.0f. The answer comes back as a real float in
  // element 2.
  std::uint32_t volume_words[4] = {16, 2 /* GetMaxVol */, 0, 0};
  std::memcpy(volume, volume_words, sizeof volume);
  AUDIOInfoParam info{};
  info.Size = sizeof info;
  std::uint32_t ports_in[20] = {80, 24, 1}, ports_out[20] = {80};
  // The order of the table matters: mute is switched on before its state is read, and the ports
  // are set before they are read back.
  struct Case {
    const char* what;
    QVA_IOCTL_PARAM param;
    std::uint32_t result;
  } cases[] = {
      {"mute on", Param(QVA_IOCTL_mute_on), noError},
      {"mute state", Param(QVA_IOCTL_mute_state, {A(&mute)}), noError},
      {"volume max", Param(QVA_IOCTL_volume, {A(volume)}), noError},
      {"get info", Param(QVA_IOCTL_get_info, {A(&info)}), noError},
      {"set ports", Param(QVA_IOCTL_set_ports_params, {A(ports_in)}), noError},
      {"get ports", Param(QVA_IOCTL_get_ports_params, {A(ports_out)}), noError},
      {"tsd copy", Param(QVA_IOCTL_setup_tsd, {28, 1, 0x01000100u, 4096, 2, 0, 0}), noError},
      {"pts delay", Param(QVA_IOCTL_set_pts_delay, {30, 40}), noError},
      {"hold", Param(QVA_IOCTL_hold_output), noError},
      {"code 9 is not sent", Param(9), illegalOperationError},
      {"code 41 is unknown", Param(41), illegalOperationError},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    audio::StreamView before = View(h);
    EXPECT_EQ(QVA_Ioctl(h, &c.param), c.result);
    audio::StreamView after = View(h);
    // Codes answered with illegalOperationError count too: the driver records the request and its
    // code in either case.
    EXPECT_EQ(after.ioctls, before.ioctls + 1);
    EXPECT_EQ(after.last_code, c.param.word[0]);
    // Compares the complete block, unused words included, so the library may neither drop nor
    // rewrite a word on the way.
    EXPECT_EQ(0, std::memcmp(after.last_param, c.param.word, sizeof c.param.word));
  }
  EXPECT_EQ(View(h).mute, 1u);
  // Was 7 before the request, so 1 can only have come from the driver.
  EXPECT_EQ(mute, 1u);
  EXPECT_FLOAT_EQ(volume[2], 24.0f);
  EXPECT_EQ(info.samplingRate, 0);  // no frame of a stream yet
  EXPECT_EQ(0, std::memcmp(ports_in, ports_out, sizeof ports_in));
  EXPECT_TRUE(View(h).held);
  EXPECT_EQ(QVA_Close(h), noError);
}

// The driver takes eight streams. The ninth open reports an error but still yields a handle, with
// streamId 0, which the caller has to close like any other.
TEST_F(AudioGatewayTest, OpenReturnsTheHandleAlsoWhenTheDriverRefuses) {
  HAStream handles[9] = {};
  for (int i = 0; i < 8; ++i) ASSERT_EQ(QVA_Open(&handles[i], 0, 0, nullptr), noError);
  EXPECT_EQ(QVA_Open(&handles[8], 0, 0, nullptr), outOfOSResourcesError);
  ASSERT_NE(handles[8], nullptr);
  EXPECT_EQ(handles[8]->streamId, 0u);
  EXPECT_EQ(QVA_Close(handles[8]), notFoundError);  // freed all the same
  for (int i = 0; i < 8; ++i) EXPECT_EQ(QVA_Close(handles[i]), noError);
}

// Here the request itself fails with EIO, unlike a refusal that the driver answers. An injected
// fault is used up by one call, so each case sets its own.
TEST_F(AudioGatewayTest, AFailedRequestGivesGeneralError) {
  HAStream h = Open();
  std::uint32_t state = 0;
  auto play = Param(QVA_IOCTL_play);
  struct Case {
    std::uint32_t request;
    // Widened to 64 bits so that one table can hold both error codes and the -1 of the stream
    // count.
    std::function<std::int64_t()> call;
    std::int64_t result;
  } cases[] = {
      {audio::kSetup, [] { return QVA_Setup(); }, generalError},
      {audio::kShutDown, [] { return QVA_ShutDown(); }, generalError},
      {audio::kOpenStreams, [] { std::uint32_t a; return QVA_nOpenStreams(&a, nullptr, nullptr); }, -1},
      {audio::kPlayState, [&] { return QVA_GetPlayState(h, &state); }, generalError},
      {audio::kIoctl, [&] { return QVA_Ioctl(h, &play); }, generalError},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.request);
    ASSERT_EQ(board::InjectFault(audio::kNode, c.request, EIO), 0);
    EXPECT_EQ(c.call(), c.result);
  }
  // The play request failed on its way, so the stream's state has not moved.
  EXPECT_EQ(View(h).play_state, audio::kStopped);

  // A failed open returns no handle; a failed close frees it all the same.
  HAStream other = nullptr;
  ASSERT_EQ(board::InjectFault(audio::kNode, audio::kOpen, EIO), 0);
  EXPECT_EQ(QVA_Open(&other, 0, 0, nullptr), generalError);
  EXPECT_EQ(other, nullptr);
  ASSERT_EQ(board::InjectFault(audio::kNode, audio::kClose, EIO), 0);
  EXPECT_EQ(QVA_Close(h), generalError);
}

// A plain test without the fixture, because the fixture would provide the board. The scratch root
// has no audio node.
TEST(AudioGatewayNoBoard, TheMissingNodeFailsEveryRequest) {
  halyard::testing::ScratchRoot root;
  // Drops whatever an earlier test left open; otherwise AudioInitialize might not have to look for
  // the node.
  AudioTerminate();
  EXPECT_EQ(AudioInitialize(), -1);
  EXPECT_EQ(AudioFd, -1);
  EXPECT_EQ(QVA_Setup(), generalError);
  EXPECT_EQ(QVA_nOpenStreams(nullptr, nullptr, nullptr), -1);
  HAStream h = nullptr;
  EXPECT_EQ(QVA_Open(&h, 0, 0, nullptr), generalError);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(AudioTerminate(), -1);
}

// The expected message is part of each check, so a stop for some other reason does not pass.
TEST_F(AudioGatewayTest, ContractViolationsStopTheProcess) {
  EXPECT_LIB_DEATH(QVA_Open(nullptr, 0, 0, nullptr), "Pointer to stream handle cannot be NULL");
  HAStream h = Open();
  EXPECT_LIB_DEATH(QVA_GetPlayState(h, nullptr), "PlayState parameter is not allocated");
  QVA_Close(h);
}

// The text formats to 301 characters, 300 x's and the bar. The output has neither the bar nor the
// last 45 x's, so the cut applies to the formatted text.
TEST_F(AudioGatewayTest, DbgPrintCutsAt255Characters) {
  std::string long_text(300, 'x');
  testing::internal::CaptureStdout();
  QVA_DbgPrint("%s|", long_text.c_str());
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, std::string(255, 'x'));
}

// --- The callback services ------------------------------------------------

// The three one-word services: how each is registered, how the driver
// raises a message on it, and what its callback sees and answers.
struct OneWordService {
  const char* name;
  const char* task;
  audio::Service service;
  // Points to the handle's field that holds the service's context; 0 there means that no service
  // is running.
  std::uintptr_t QVAStreamRecord::*slot;
  // Index of the parameter word where the caller puts its user value and where the driver finds
  // the context instead.
  std::size_t user_word;
  std::uint32_t (*reg)(HAStream h, std::uintptr_t user);
  // Plays the driver's part: sends a message of the given kind and returns the answer, waiting at
  // most timeout_ms.
  std::int64_t (*raise)(std::uint32_t stream, std::uint32_t kind, int timeout_ms);
  std::uint32_t word;  // what the callback receives
  std::int64_t answer;
};

// Other tests pick the event notifier as element 1, so the order must stay as it is.
const OneWordService kOneWordServices[] = {
    {"get-info", "tGetInfoUserTask", audio::Service::kGetInfo, &QVAStreamRecord::getInfoContext,
     audio::kInfoUserWord, [](HAStream h, std::uintptr_t u) { return RegisterInfo(h, InfoProc, u); },
     [](std::uint32_t s, std::uint32_t kind, int ms) {
       AUDIOInfoParam info{};
       info.Size = sizeof info;
       info.samplingRate = 44100;
       return audio::RaiseInfo(s, info, kind, ms);
     },
     44100, parametersAdjustedWarning},
    {"event notifier", "tEventNotifierTask", audio::Service::kEvent,
     &QVAStreamRecord::eventContext, audio::kNotifierUserWord,
     [](HAStream h, std::uintptr_t u) {
       auto p = Param(QVA_IOCTL_set_eventNotifier, {F(Notifier), u, 3});
       return QVA_Ioctl(h, &p);
     },
     [](std::uint32_t s, std::uint32_t kind, int ms) {
       return audio::RaiseEvent(s, AUDIO_EventSyncLost, kind, ms);
     },
     AUDIO_EventSyncLost, noError},
    {"additional audio", "tAdditionalAudioTask", audio::Service::kAdditional,
     &QVAStreamRecord::sharedContext, audio::kAdditionalUserWord, RegisterAdditional,
     [](std::uint32_t s, std::uint32_t kind, int ms) {
       return audio::RaiseAdditional(s, 0x1234, kind, ms);
     },
     0x1234, rangeError},
};

// One full round for each service: register, check what the driver was told, send two messages,
// then close.
TEST_F(AudioGatewayTest, EachServiceCarriesTheDriverMessageToItsCallbackAndBack) {
  for (const OneWordService& svc : kOneWordServices) {
    SCOPED_TRACE(svc.name);
    seen.Reset();
    HAStream h = Open();
    ASSERT_EQ(svc.reg(h, 0xABCD), noError);
    std::uintptr_t context = h->*svc.slot;
    ASSERT_NE(context, 0u);
    audio::StreamView v = View(h);
    // The driver's view is indexed by the service's enum value. The two ids must differ, since one
    // FIFO carries messages in and the other carries answers out.
    const audio::FifoPair& fifo = v.fifo[static_cast<int>(svc.service)];
    EXPECT_GT(fifo.read, 0);
    EXPECT_GT(fifo.write, 0);
    EXPECT_NE(fifo.read, fifo.write);
    // The driver learns the context (and so the FIFOs), not the user's word.
    EXPECT_EQ(v.last_param[svc.user_word], context);
    EXPECT_EQ(FifosTaken(), 2);
    EXPECT_TRUE(TaskExists(svc.task));

    EXPECT_EQ(svc.raise(h->streamId, 0, kAnswerMs), svc.answer);
    // Needs no waiting: the answer has arrived, and the callback counted itself before returning
    // it.
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.task, svc.task);
    EXPECT_EQ(seen.user, 0xABCDu);
    EXPECT_EQ(seen.word, svc.word);
    // A second message shows that the task goes back to reading after an answer.
    EXPECT_EQ(svc.raise(h->streamId, 0, kAnswerMs), svc.answer);
    EXPECT_EQ(seen.calls, 2);

    // Closing the stream ends the service: task gone, FIFOs back.
    EXPECT_EQ(QVA_Close(h), noError);
    // The task winds down by itself after the close, so both conditions are polled.
    EXPECT_TRUE(WaitFor([&] { return FifosTaken() == 0 && !TaskExists(svc.task); }));
  }
}

TEST_F(AudioGatewayTest, TheEndOfServiceEndsTheTaskAndANewRegistrationStartsAnother) {
  for (const OneWordService& svc : kOneWordServices) {
    SCOPED_TRACE(svc.name);
    seen.Reset();
    HAStream h = Open();
    ASSERT_EQ(svc.reg(h, 1), noError);
    // Releasing the ids drains the answer FIFO; keep the ids for a moment
    // so the acknowledgement can be read.
    ASSERT_EQ(board::InjectFault(board::transport::kNode, board::transport::kReleaseFifo, EIO, 2),
              0);
    // The end message is acknowledged with illegalOperationError by the service itself; the count
    // checked below stays 0 because the callback is not run.
    EXPECT_EQ(svc.raise(h->streamId, audio::kEndOfService, kAnswerMs), illegalOperationError) << std::strerror(errno);
    EXPECT_TRUE(WaitFor([&] { return !TaskExists(svc.task) && h->*svc.slot == 0; }));
    EXPECT_EQ(seen.calls, 0);
    // Any release fault still pending would make the second service keep its ids as well.
    board::ClearFaults();
    // The two failed releases left ids marked as used. The number is measured, not assumed, as ids
    // from earlier rounds may still be included.
    const int kept = FifosTaken();

    // A new registration starts a new service; its end gives the ids back.
    ASSERT_EQ(svc.reg(h, 2), noError);
    EXPECT_EQ(FifosTaken(), kept + 2);
    EXPECT_EQ(svc.raise(h->streamId, 0, kAnswerMs), svc.answer);
    EXPECT_EQ(seen.user, 2u);
    (void)svc.raise(h->streamId, audio::kEndOfService, 100);  // its answer may be drained
    // Back to the kept number and not to 0: the second service returned its own two ids, while the
    // earlier ones stay taken.
    EXPECT_TRUE(WaitFor([&] { return FifosTaken() == kept && !TaskExists(svc.task); }));
    EXPECT_EQ(h->*svc.slot, 0u);
    EXPECT_EQ(QVA_Close(h), noError);
  }
}

// The context and the FIFO pair must survive a second registration, because the driver already
// holds them.
TEST_F(AudioGatewayTest, ASecondRegistrationOnlyChangesTheCallback) {
  HAStream h = Open();
  ASSERT_EQ(RegisterInfo(h, InfoProc, 1), noError);
  std::uintptr_t context = h->getInfoContext;
  AUDIOInfoParam info{};
  ASSERT_EQ(RegisterInfo(h, OtherInfoProc, 2), noError);
  EXPECT_EQ(h->getInfoContext, context);
  EXPECT_EQ(FifosTaken(), 2);
  // This is OtherInfoProc's code, so the running task picked up the new callback without a
  // restart.
  EXPECT_EQ(audio::RaiseInfo(h->streamId, info, 0, kAnswerMs), notFoundError);

  // A re-registration that the driver refuses leaves the running service.
  ASSERT_EQ(board::InjectFault(audio::kNode, audio::kIoctl, EIO), 0);
  EXPECT_EQ(RegisterInfo(h, InfoProc, 3), generalError);
  EXPECT_EQ(h->getInfoContext, context);
  // The answer is InfoProc's, not OtherInfoProc's: the callback passed with the refused request is
  // already in effect, and only the driver's part failed.
  EXPECT_EQ(audio::RaiseInfo(h->streamId, info, 0, kAnswerMs), parametersAdjustedWarning);
  EXPECT_EQ(QVA_Close(h), noError);
  EXPECT_TRUE(WaitFor([&] { return FifosTaken() == 0; }));
}

// If the driver refuses the first registration, nobody will ever send to the new service, so it
// has to be taken down again. Additional audio behaves differently and has its own test below.
TEST_F(AudioGatewayTest, ARefusedFirstRegistrationEndsItsNewService) {
  struct Case {
    const char* name;
    const char* task;
    std::function<std::uint32_t(HAStream)> reg;
    std::uintptr_t QVAStreamRecord::*slot;
  } cases[] = {
      {"get-info", "tGetInfoUserTask", [](HAStream h) { return RegisterInfo(h, InfoProc, 1); },
       &QVAStreamRecord::getInfoContext},
      {"event notifier", "tEventNotifierTask", [](HAStream h) { return kOneWordServices[1].reg(h, 1); },
       &QVAStreamRecord::eventContext},
      {"direct PES", "tAudioUserTask", [](HAStream h) { return RegisterPes(h, Acquire, 1); },
       &QVAStreamRecord::sharedContext},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    HAStream h = Open();
    // Hits the registration request alone; the stream is already open and the second attempt goes
    // through.
    ASSERT_EQ(board::InjectFault(audio::kNode, audio::kIoctl, EIO), 0);
    EXPECT_EQ(c.reg(h), generalError);
    EXPECT_EQ(h->*c.slot, 0u);
    EXPECT_TRUE(WaitFor([&] { return FifosTaken() == 0 && !TaskExists(c.task); }));
    // The slot is free again: the next registration starts a service.
    ASSERT_EQ(c.reg(h), noError);
    EXPECT_NE(h->*c.slot, 0u);
    EXPECT_EQ(FifosTaken(), 2);
    EXPECT_EQ(QVA_Close(h), noError);
    EXPECT_TRUE(WaitFor([&] { return FifosTaken() == 0; }));
  }
}

// The registration has already succeeded when the task finds that it cannot open its FIFO. The
// task then has to clean up alone: return both ids and clear the slot.
TEST_F(AudioGatewayTest, ATaskThatCannotOpenItsFifoEndsQuietly) {
  struct Case {
    const char* message;
    std::function<std::uint32_t(HAStream)> reg;
    std::uintptr_t QVAStreamRecord::*slot;
  } cases[] = {
      {"GetInfoUserTask : Unable to open fifo: ",
       [](HAStream h) { return RegisterInfo(h, InfoProc, 1); }, &QVAStreamRecord::getInfoContext},
      {"EventNotifierTask: Unable to open fifo: ",
       [](HAStream h) { return kOneWordServices[1].reg(h, 1); }, &QVAStreamRecord::eventContext},
      {"AdditionalAudioTask: Unable to open fifo: ", [](HAStream h) { return RegisterAdditional(h, 1); },
       &QVAStreamRecord::sharedContext},
      {"AudioUserTask : Unable to open fifo: ",
       [](HAStream h) { return RegisterPes(h, Acquire, 1); }, &QVAStreamRecord::sharedContext},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.message);
    HAStream h = Open();
    // The lowest free id is the one the task reads.
    int next = OS_GetFIFO();
    ASSERT_GT(next, 0);
    DestroyFIFOId(next);
    std::string node = "/dev/rtf" + std::to_string(next);
    ASSERT_EQ(board::InjectFault(node.c_str(), board::kFaultOpen, EIO), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(c.reg(h), noError);  // the registering call does not wait for the task
    // Waits while stdout is still captured, because the message is printed by the task and not by
    // the registering call.
    bool ended = WaitFor([&] { return FifosTaken() == 0 && h->*c.slot == 0; });
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ended);
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(QVA_Close(h), noError);
  }
}

// Unlike the other services, this one stays in place after a refusal: context, task and FIFOs
// remain for the next attempt.
TEST_F(AudioGatewayTest, ARefusedAdditionalAudioRegistrationKeepsItsService) {
  HAStream h = Open();
  ASSERT_EQ(board::InjectFault(audio::kNode, audio::kIoctl, EIO), 0);
  EXPECT_EQ(RegisterAdditional(h, 1), generalError);
  std::uintptr_t context = h->sharedContext;
  EXPECT_NE(context, 0u);
  EXPECT_EQ(FifosTaken(), 2);
  EXPECT_TRUE(TaskExists("tAdditionalAudioTask"));
  // The next registration reuses it.
  ASSERT_EQ(RegisterAdditional(h, 2), noError);
  EXPECT_EQ(h->sharedContext, context);
  EXPECT_EQ(audio::RaiseAdditional(h->streamId, 9, 0, kAnswerMs), rangeError);
  // The reused service carries the second registration's user word, not the one from the refused
  // attempt.
  EXPECT_EQ(seen.user, 2u);
  EXPECT_EQ(QVA_Close(h), noError);
  EXPECT_TRUE(WaitFor([&] { return FifosTaken() == 0; }));
}

// Both services keep their context in sharedContext, so whichever registers first keeps the other
// out until the stream closes. Both orders are tried.
TEST_F(AudioGatewayTest, DirectPesAndAdditionalAudioShareOneSlot) {
  HAStream h = Open();
  ASSERT_EQ(RegisterPes(h, Acquire, 1), noError);
  std::uintptr_t context = h->sharedContext;
  EXPECT_EQ(RegisterAdditional(h, 1), illegalOperationError);
  // The refused registration must neither replace the running service's context nor take FIFOs of
  // its own.
  EXPECT_EQ(h->sharedContext, context);
  EXPECT_EQ(FifosTaken(), 2);
  EXPECT_EQ(QVA_Close(h), noError);
  EXPECT_TRUE(WaitFor([&] { return FifosTaken() == 0; }));

  HAStream other = Open();
  ASSERT_EQ(RegisterAdditional(other, 1), noError);
  EXPECT_EQ(RegisterPes(other, Acquire, 1), illegalOperationError);
  EXPECT_EQ(QVA_Close(other), noError);
}

TEST_F(AudioGatewayTest, FifoShortageFailsTheRegistrationAndGivesTheIdsBack) {
  HAStream h = Open();
  // Leave exactly one id free: the first FIFO is taken, the second is not.
  std::vector<int> held;
  // Empties the pool: ids are taken until OS_GetFIFO no longer returns a positive one, and are
  // remembered for release at the end.
  for (int id; (id = OS_GetFIFO()) > 0;) held.push_back(id);
  ASSERT_FALSE(held.empty());
  DestroyFIFOId(held.back());
  held.pop_back();
  // Measured with one id free. Both registrations can take that id but must give it back, so the
  // number has to be the same afterwards.
  const int taken = FifosTaken();

  testing::internal::CaptureStdout();
  EXPECT_EQ(RegisterInfo(h, InfoProc, 1), generalError);
  // The same shortage is reported with a different code here than for get-info. That it also fails
  // at the second FIFO depends on the first registration having returned the free id.
  EXPECT_EQ(RegisterPes(h, Acquire, 1), outOfOSResourcesError);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("QVA_IOCTL_set_get_infoproc: FIFO creation failed\n: "), std::string::npos)
      << out;
  EXPECT_EQ(h->getInfoContext | h->sharedContext, 0u);
  EXPECT_EQ(FifosTaken(), taken);
  EXPECT_EQ(View(h).ioctls, 0u);  // nothing reached the driver
  // Hands back the ids the test itself took, so the pool is whole again.
  for (int id : held) DestroyFIFOId(id);
  EXPECT_EQ(QVA_Close(h), noError);
}

TEST_F(AudioGatewayTest, DirectPesServiceAnswersStcAndAcquisitionRequests) {
  HAStream h = Open(7);
  ASSERT_EQ(RegisterPes(h, Acquire, 0x77), noError);
  // The driver gets the address of the context's FIFO pair in userParam's place.
  audio::StreamView v = View(h);
  // The word is an address inside the library's context, readable here because library and test
  // share one process. The pair it points to must match what the driver noted.
  auto* pair = reinterpret_cast<const audio::FifoPair*>(v.last_param[audio::kPesUserWord]);
  EXPECT_EQ(pair->read, v.fifo[3].read);
  EXPECT_EQ(pair->write, v.fifo[3].write);

  // Sends one message and reads one reply of the same size; a short or missing reply fails the
  // byte count.
  auto exchange = [&](audio::DirectPesMessage m) {
    audio::DirectPesMessage reply{};
    EXPECT_EQ(audio::Exchange(h->streamId, audio::Service::kDirectPes, &m, sizeof m, &reply,
                              sizeof reply, kAnswerMs),
              static_cast<int>(sizeof reply));
    return reply;
  };

  audio::DirectPesMessage stc{};
  stc.kind = audio::kPesStc;
  stc.stc_argument = 10;
  audio::DirectPesMessage r = exchange(stc);
  EXPECT_EQ(r.result, noError);
  EXPECT_EQ(r.stc_out1, 11u);
  EXPECT_EQ(r.stc_out2, 12u);
  EXPECT_EQ(seen.task, "tAudioUserTask");
  EXPECT_EQ(seen.user, 0x77u);

  struct Case {
    const char* what;
    std::uint32_t flags;
    std::int32_t optional;
    // Decides whether the callback receives an output pointer; with 0 it gets null and the reply's
    // output stays 0.
    std::uint8_t may_fill;
    bool optional_given, output_given;
    // What the reply must hold. An optional word of 5 comes back as 6; -1 means there is none and
    // stays -1; with the no-data flag the callback sees the 5, but the reply has 0.
    std::uint32_t reply_optional, reply_output;
  } cases[] = {
      {"with data, optional word and output", 0, 5, 1, true, true, 6, 0xC0FFEE},
      {"no optional word", 0, -1, 0, false, false, static_cast<std::uint32_t>(-1), 0},
      {"no data: no copy of the optional word", audio::kPesNoData, 5, 0, true, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    audio::DirectPesMessage acq{};
    acq.id = 42;
    acq.kind = audio::kPesAcquire;
    acq.buffer = 0x100;
    acq.buffer_size = 64;
    acq.flags = c.flags;
    acq.optional = c.optional;
    acq.may_fill_output = c.may_fill;
    // Cleared before each exchange, so the count of 1 and the pointer flags belong to this message
    // alone.
    seen.Reset();
    r = exchange(acq);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.word, 42u);
    // The message carries an offset into board memory; the library adds qv_mem_offset before the
    // callback sees it as a pointer.
    EXPECT_EQ(seen.buffer, reinterpret_cast<void*>(qv_mem_offset + 0x100));
    EXPECT_EQ(seen.optional_given, c.optional_given);
    if (c.optional_given) {
      EXPECT_EQ(seen.optional, c.optional);
    }
    EXPECT_EQ(seen.output_given, c.output_given);
    // Half of the 64-byte buffer, as Acquire reports it.
    EXPECT_EQ(r.returned_size, 32u);
    EXPECT_EQ(static_cast<std::uint32_t>(r.optional), c.reply_optional);
    EXPECT_EQ(r.optional_output, c.reply_output);
    EXPECT_EQ(r.result, noError);
  }

  audio::DirectPesMessage end{};
  end.kind = audio::kPesEnd;
  end.optional = 9;
  // Both releases fail on purpose, as in the end-of-service test: releasing the ids would drain
  // the reply before it is read.
  ASSERT_EQ(board::InjectFault(board::transport::kNode, board::transport::kReleaseFifo, EIO, 2), 0);
  r = exchange(end);
  EXPECT_EQ(r.result, illegalOperationError);
  // The end reply carries the message's own optional word back unchanged.
  EXPECT_EQ(r.optional, 9);
  EXPECT_TRUE(WaitFor([&] { return !TaskExists("tAudioUserTask") && h->sharedContext == 0; }));
  EXPECT_EQ(QVA_Close(h), noError);
}

// A callback that claims more bytes than it was given room for has broken its contract, and the
// library stops instead of passing the size on. Here it claims 17 for a buffer of 16. The stream
// is opened inside the statement, so the whole exchange belongs to the process that dies.
TEST_F(AudioGatewayTest, AnAcquisitionLongerThanItsBufferStopsTheProcess) {
  EXPECT_LIB_DEATH(
      {
        HAStream h = nullptr;
        QVA_Open(&h, 0, 7, nullptr);
        RegisterPes(h, OversizedAcquire, 0);
        audio::DirectPesMessage m{};
        m.kind = audio::kPesAcquire;
        m.buffer_size = 16;
        audio::DirectPesMessage reply;
        audio::Exchange(h->streamId, audio::Service::kDirectPes, &m, sizeof m, &reply,
                        sizeof reply, kAnswerMs);
      },
      "Wrong returnedSize");
}

}  // namespace
