// The video control task and its queue: senders, the start event served
// first, the dispatch of events without effect, the video user proc's
// answers, and start-up failures.
#include <gtest/gtest.h>

#include <cerrno>

#include "halyard/board/board.h"
#include "halyard/board/osal.h"
#include "menu_audio.h"
#include "settings_files.h"
#include "video_fixture.h"

namespace {

using videotest::Eventually;
using videotest::Printed;
using videotest::VideoControlTest;

// The word holds the input in its low eight bits and the option in the four bits above, so input
// 12 with option 15 gives 0x0C | 0xF00 = 0xF0C. The last case overflows both fields: 0x1FF and
// 0x1F are cut to 0xFF and 0xF, which is why the values read back are compared with masks.
TEST(VideoStartPara, InputAndOptionRoundTrip) {
  struct Case {
    std::uint32_t input, option, word;
  } cases[] = {{5, 0, 0x005}, {1, 3, 0x301}, {12, 15, 0xF0C}, {0x1FF, 0x1F, 0xFFF}};
  for (const Case& c : cases) {
    EXPECT_EQ(makeVideoStartPara(c.input, c.option), c.word);
    std::uint32_t input = 0, option = 0;
    parseVideoStartPara(c.word, &input, &option);
    EXPECT_EQ(input, c.input & 0xFF);
    EXPECT_EQ(option, c.option & 0xF);
  }
}

// With eventQ at 0 a sender hands back its own event code instead of 0. This relies on eventQ
// staying 0 in the test process itself; the scenarios that start video control do so in a child,
// so they cannot disturb it.
TEST(VideoSenders, PostNothingWhileVideoControlIsNotRunning) {
  ASSERT_EQ(eventQ, 0u);
  struct Case {
    std::uint32_t (*send)();
    std::uint32_t code;
  } cases[] = {
      {[] { return VideoStart(5, 0); }, 203},          {[] { return VideoStop(); }, 202},
      {[] { return VideoInfoUpdate(1); }, 205},        {[] { return VideoSetProgramIndex(2); }, 210},
      {[] { return VideoNextOutputFormat(); }, 211},   {[] { return VideoNextAspectRatio(1); }, 214},
      {[] { return VideoDisableOutput(); }, 215},      {[] { return VideoSetMultiContext(-1); }, 216},
      {[] { return VideoNewChannel(1); }, 218},        {[] { return VideoForceBitRate(-1); }, 219},
      {[] { return VideoFlip(); }, 221},               {[] { return PartialTransportToggle(1); }, 226},
  };
  for (const Case& c : cases) EXPECT_EQ(c.send(), c.code);
}

// Video control is not started here. The test makes the queue itself, so no task competes for the
// messages and each answer can be matched with what it posted.
TEST_F(VideoControlTest, UserProcAnswersAndPostsByEvent) {
  InPlayer([] {
    eventQ = OS_CreateMessageQueue("DecodeEventQ", 1, 10, sizeof(DecodeEventMessage));
    ASSERT_NE(eventQ, 0u);
    struct Case {
      VideoUserProcEvent event;
      QVVideoContext context;
      std::uint32_t answer;
      std::uint32_t posted;  // 0: nothing
    } cases[] = {
        {sequenceLevelUserData, 7, 0, 0}, {pictureLevelUserData, 7, 0, 0}, {majorChange, 7, 1, 206},
        {fatalVideoError, 7, 1, 207},     {videoFreezeEnd, 7, 0, 225},     {asyncVideoCreated, 7, 1, 208},
        {asyncVideoBufferError, 7, 1, 0}, {asyncVideoError, 7, 1, 209},    {closedCaptionData, 0, 1, 0},
        {closedCaptionData, 7, 0, 0},     {gopHeaderReceived, 7, 0, 0},
    };
    for (const Case& c : cases) {
      // The third argument, 42, has to come back as the message's param, which ties the message to
      // this very call.
      EXPECT_EQ(VideoUserProcAnswer(c.context, c.event, 42), c.answer) << c.event;
      DecodeEventMessage m{};
      std::uint32_t got = 0;
      // Receiving in each round also empties the queue, so a message from one case cannot be taken
      // for the next one's. A nonzero result means that none was waiting.
      std::uint32_t r = OS_ReceiveKernelMessage_NoWait(eventQ, &m, sizeof m, &got);
      if (c.posted == 0) {
        EXPECT_NE(r, 0u) << "event " << c.event << " posted " << m.code;
      } else {
        ASSERT_EQ(r, 0u) << c.event;
        EXPECT_EQ(m.code, c.posted);
        EXPECT_EQ(m.param, 42u);
        EXPECT_EQ(m.table, 0u);
      }
    }
    EXPECT_NE(Printed().find("Unexpected VideoUserProc event: 5\n"), std::string::npos);
    EXPECT_NE(Printed().find("Warning: MyVideoUserProc: Reallocating Channel buffer asyncVideoBufferError"),
              std::string::npos);
    // The information request is posted only when asked for or wanted.
    g_vrn_settings.showProgramInformation = 0;
    // The result is 0 whether or not a message was posted, so only the receive that follows tells
    // the two apart.
    EXPECT_EQ(VideoInfoUpdate(0), 0u);
    DecodeEventMessage m{};
    std::uint32_t got = 0;
    EXPECT_NE(OS_ReceiveKernelMessage_NoWait(eventQ, &m, sizeof m, &got), 0u);
    g_vrn_settings.showProgramInformation = 1;
    EXPECT_EQ(VideoInfoUpdate(0), 0u);
    ASSERT_EQ(OS_ReceiveKernelMessage_NoWait(eventQ, &m, sizeof m, &got), 0u);
    EXPECT_EQ(m.code, 205u);
    OS_DeleteMessageQueue(eventQ);
    eventQ = 0;
  });
}

TEST_F(VideoControlTest, StartEventServedFirstAndInertEventsConsumed) {
  InPlayer([] {
    inputSources[0] = 9;  // not accepted: the start changes nothing
    // Cleared so that the later change to 12 can only come from an accepted start.
    currentInput = 0;
    ASSERT_EQ(VideoInit(), noError);
    ASSERT_NE(VideoTaskID, 0u);
    for (std::uint32_t code : {213u, 217u, 222u, 225u, 223u}) EXPECT_EQ(sendDecodeEvent(code, 0), 0u);
    // A valid start after them is still served in order.
    VideoStart(12, 0);
    EXPECT_TRUE(Eventually([] { return currentInput == 12; }));
    EXPECT_EQ(patPsiCtl, nullptr);  // audio-only inputs start no PAT monitor
    // The refused start must not block the one queued behind it: currentInput goes from 12 to 8.
    VideoStart(9, 0);
    VideoStart(8, 0);
    EXPECT_TRUE(Eventually([] { return currentInput == 8; }));
    EXPECT_EQ(analogSource, 100);
    EXPECT_EQ(patPsiCtl, nullptr);
    VideoTerminate();
    EXPECT_EQ(eventQ, 0u);
    EXPECT_EQ(VideoTaskID, 0u);
    // InPlayer created this semaphore before video control started, yet VideoTerminate is expected
    // to leave it at 0 too.
    EXPECT_EQ(openaudsem, 0u);
    EXPECT_EQ(Printed().find("VideoControlTask didn't die"), std::string::npos);
    // Stopped: the senders post nothing again.
    EXPECT_EQ(VideoStop(), 202u);
  });
}

TEST_F(VideoControlTest, QueueCreationFailureEndsStartWithoutTask) {
  InPlayer([] {
    // Injected inside the body, after InPlayer has finished its own setup, so the fault meets the
    // queue creation in VideoInit. It is spent by that one failure, since the second VideoInit
    // below gets its queue.
    ASSERT_EQ(halyard::board::InjectFault("/dev/QVOsal", halyard::board::osal::kCreateMessageQueue, ENOMEM), 0);
    EXPECT_EQ(VideoInit(), outOfOSResourcesError);
    EXPECT_NE(Printed().find("OS_CreateMessageQueue failed"), std::string::npos);
    EXPECT_EQ(eventQ, 0u);
    EXPECT_EQ(VideoTaskID, 0u);
    VideoTerminate();  // nothing to do
    // A second start works.
    inputSources[0] = 12;
    EXPECT_EQ(VideoInit(), noError);
    EXPECT_TRUE(Eventually([] { return currentInput == 12; }));
    VideoTerminate();
  });
}

}  // namespace
