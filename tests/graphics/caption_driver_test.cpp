// The caption group of the graphics driver and the caption event FIFO: byte
// pairs of line 21 and 708 service blocks come out as caption events, the
// library's own messages travel the same FIFO, malformed data is dropped.
#include <gtest/gtest.h>

#include <cerrno>
#include <poll.h>
#include <vector>

#include "cc_library.h"
#include "graphics_fixture.h"
#include "halyard/board/board.h"
#include "halyard/board/captions.h"
#include "stdout_death.h"

#include <functional>
#include <string>

namespace {

namespace cap = halyard::board::captions;

std::string Printed(const std::function<void()>& body) {
  // Writes out earlier buffered text before stdout is redirected, so that it does not turn up in
  // the captured string.
  std::fflush(stdout);
  ::testing::internal::CaptureStdout();
  body();
  std::fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

// Puts odd parity in bit 7: 0x14 has two bits set and becomes 0x94, while 0x20 has one and stays
// 0x20. Bit 7 of the argument is ignored, so a byte that already has its parity comes back
// unchanged.
uint8_t Odd(uint8_t c) { return __builtin_popcount(c & 0x7F) % 2 == 1 ? (c & 0x7F) : (c | 0x80); }

class CaptionDriver : public halyard::testing::GraphicsTest {
 protected:
  // Brings the caption path up in order: initialise, register a service for context 0x77, create
  // the FIFO, then let the decoder send. The ASSERTs leave only Bind, so a test whose setup failed
  // still runs on.
  void Bind(ClosedCaptionType type, ServiceType service) {
    CCInitializeBlock init{1, 1, {}, 1, 0, 0};
    ASSERT_EQ(do_graphics_ioctl(QVGFX_CC_INITIALIZE, &init), 0);
    EXPECT_EQ(init.aribPlane, 1);  // the ARIB model is taken as asked
    CCRegisterBlock reg{type, service, 0x77, 0};
    ASSERT_EQ(do_graphics_ioctl(QVGFX_CC_REGISTER, &reg), 0);
    // The request can succeed while the driver refuses the registration, so the answer in the
    // record is checked apart from the return value.
    ASSERT_EQ(reg.result, 0u);
    id = CCCreateFifo(&fd);
    ASSERT_NE(id, 0);
    EnableDecoderSendEvents(1);
  }
  void TearDown() override {
    // Runs before the base class takes the graphics library down. An id of 0 means that Bind never
    // got as far as a FIFO.
    if (id != 0) CCDeleteFifo(id, &fd);
    GraphicsTest::TearDown();
  }
  // Every record waiting in the FIFO.
  std::vector<CCMsg> Drain() {
    std::vector<CCMsg> out;
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      // The FIFO counts as empty once nothing arrives for 50 ms. Each call therefore takes at
      // least that long unless a read fails, and an empty result means only that nothing came
      // within that time.
      if (::poll(&p, 1, 50) <= 0) return out;
      CCMsg m{};
      if (CCReceiveMessage(&m, fd) != noError) return out;
      out.push_back(m);
    }
  }
  int id = 0;
  int fd = -1;
};

struct PairCase {
  // The bytes are written without parity, which the loop adds. Control codes are told by the three
  // event fields and leave d1 and d2 at 0; text does the reverse.
  uint8_t b1, b2;
  uint32_t main, nonDisplay, display, channel;
  uint8_t d1, d2;
};

TEST_F(CaptionDriver, Line21PairsBecomeEvents) {
  Bind(native608CC, primaryLine21DataService1);
  const PairCase cases[] = {
      {0x14, 0x20, miscControlCode, primaryLine21Code, resumeCaptionLoading, channel1, 0, 0},
      {0x14, 0x2F, miscControlCode, primaryLine21Code, endOfCaption, channel1, 0, 0},
      {0x14, 0x2D, miscControlCode, primaryLine21Code, carriageReturn, channel1, 0, 0},
      {0x14, 0x26, miscControlCode, primaryLine21Code, rollUp3Rows, channel1, 0, 0},
      {0x17, 0x22, miscControlCode, primaryLine21Code, tabOffset2, channel1, 0, 0},
      {0x11, 0x40, preambleAddressCode, row1, whiteNoUnderline, channel1, 0, 0},
      {0x14, 0x70, preambleAddressCode, row15, whiteIndent0NoUnderline, channel1, 0, 0},
      {0x10, 0x4E, preambleAddressCode, row11, italicsNoUnderline, channel1, 0, 0},
      {0x15, 0x57, preambleAddressCode, row5, whiteIndent12Underline, channel1, 0, 0},
      {0x11, 0x2B, midRowControlCode, primaryLine21Code, yellowUnderline, channel1, 0, 0},
      {0x10, 0x2D, extendedCode, primaryLine21Code, bgMagentaSemiTransparent, channel1, 0, 0},
      {0x17, 0x2D, extendedCode, primaryLine21Code, bgTransparent, channel1, 0, 0},
      {0x17, 0x2F, extendedCode, primaryLine21Code, fgBlackUnderline, channel1, 0, 0},
      {'H', 'i', printableText, 0, 0, channel1, 'H', 'i'},
      {'*', 0x7E, printableText, 0, 0, channel1, 0xE1, 0xF1},  // line-21 accents
      {'A', 0x00, printableText, 0, 0, channel1, 'A', 0},
      {0x11, 0x37, printableText, 0, 0, channel1, 0x7F, 0},  // music note
  };
  for (const PairCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.b1) << " " << int(c.b2));
    ASSERT_GE(cap::Feed608(1, Odd(c.b1), Odd(c.b2)), 0);
    // Emptied after each pair, so one pair must give exactly one record. Neighbouring rows of the
    // table differ, since a control pair sent twice running could be taken for a repeat.
    std::vector<CCMsg> got = Drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].mainEvent, c.main);
    EXPECT_EQ(got[0].nonDisplayEvent, c.nonDisplay);
    EXPECT_EQ(got[0].displayEvent, c.display);
    EXPECT_EQ(got[0].channel, c.channel);
    EXPECT_EQ(got[0].data1, c.d1);
    EXPECT_EQ(got[0].data2, c.d2);
    EXPECT_EQ(got[0].serviceType, 64u);
  }
}

TEST_F(CaptionDriver, MalformedAndForeignLine21DataIsDropped) {
  Bind(native608CC, primaryLine21DataService1);
  cap::Status before{};
  ASSERT_TRUE(cap::GetStatus(&before));
  // 0x14 goes in raw: its two set bits make even parity, which is the error wanted here.
  cap::Feed608(1, 0x14, Odd(0x20));        // control code with a parity error
  cap::Feed608(1, Odd(0x01), Odd(0x03));   // extended data services
  cap::Feed608(1, Odd(0x14), Odd(0x22));   // reserved misc code
  cap::Feed608(1, Odd(0x14), Odd(0x05));   // second byte below 0x20
  cap::Feed608(1, 0x80, 0x80);             // padding
  cap::Feed608(2, Odd(0x14), Odd(0x20));   // field 2 is CC3/CC4
  cap::Feed608(1, Odd(0x1C), Odd(0x20));   // channel 2 (CC2)
  EXPECT_TRUE(Drain().empty());
  cap::Status after{};
  ASSERT_TRUE(cap::GetStatus(&after));
  // Seven pairs went in and none gave an event, yet only four count as dropped. Data that is
  // merely not for this decoder can be passed over without being counted.
  EXPECT_EQ(after.dropped - before.dropped, 4u);
  // A character with a parity error shows as a solid block.
  cap::Feed608(1, Odd(0x14), Odd(0x20));  // channel 1 again
  // Throws away what the channel change queued, so the next Drain holds only the characters.
  // Without that change the text would still belong to channel 2, which the last pair above
  // selected.
  Drain();
  // Flips only the parity bit: 'A' goes out as 0x41 instead of 0xC1. The bad byte is replaced on
  // its own, and the good 'B' beside it survives.
  cap::Feed608(1, Odd('A') ^ 0x80, Odd('B'));
  std::vector<CCMsg> got = Drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].data1, 0x90);
  EXPECT_EQ(got[0].data2, 'B');
}

TEST_F(CaptionDriver, DoubledSpecialCharacterIsOneCharacter) {
  Bind(native608CC, primaryLine21DataService1);
  cap::Feed608(1, Odd(0x11), Odd(0x34));
  cap::Feed608(1, Odd(0x11), Odd(0x34));
  cap::Feed608(1, Odd(0x11), Odd(0x34));
  std::vector<CCMsg> got = Drain();
  // The second pair is taken as the routine repeat of the first and ignored; the third starts
  // afresh. Three pairs thus give two characters.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].data1, 0x99);  // trade mark
  // An extended character takes back the standard one before it, with a
  // doubled backspace that acts once.
  cap::Feed608(1, Odd(0x13), Odd(0x30));
  got = Drain();
  // Both backspaces travel as records of their own, followed by the character. Treating the two as
  // one is left to whoever reads the FIFO.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].displayEvent, backspace);
  EXPECT_EQ(got[1].displayEvent, backspace);
  EXPECT_EQ(got[2].data1, 0xC4);
}

TEST_F(CaptionDriver, ServiceBlocksBecomeCommandsAndParameters) {
  Bind(native708CC, primaryCaptionService);
  // 0x98 takes the six bytes after it, and 0x10 0x25 together make one character. 0x82 has no
  // parameter byte in the block, yet its event is still followed by a commandParameters record.
  const uint8_t block[] = {0x98, 1, 2, 3, 4, 5, 6, 'A', 0x10, 0x25, 0x0D, 0x82, 0x8E, 0xE9, 0x92, 7};
  cap::Feed708(1, block, sizeof block);
  std::vector<CCMsg> got = Drain();
  std::vector<uint32_t> events;
  for (const CCMsg& m : got) events.push_back(m.mainEvent);
  const std::vector<uint32_t> want = {defineWindow0, commandParameters, commandParameters, commandParameters,
                                      commandParameters, commandParameters, commandParameters, printableText,
                                      printableText, carriageReturn, setWindow2, commandParameters, delayCancel,
                                      printableText};
  // An ASSERT, because the checks below index into got and rely on this exact order.
  ASSERT_EQ(events, want);  // the pen location at the end lacks a byte: dropped
  for (int i = 1; i <= 6; ++i) {
    EXPECT_EQ(got[i].data1, i);
    // Parameters arrive one to a record and are numbered from 1, so a reader can tell which byte
    // of the command it holds.
    EXPECT_EQ(got[i].paramCount, uint32_t(i));
  }
  EXPECT_EQ(got[8].data1, 0x85);  // ellipsis
  EXPECT_EQ(got[13].data1, 0xE9);
  for (const CCMsg& m : got) EXPECT_EQ(m.serviceType, 1u);
  // Another service's blocks are not this decoder's.
  EXPECT_EQ(cap::Feed708(2, block, sizeof block), 0);
}

TEST_F(CaptionDriver, UrgentMessagesGoFirstAndFlushKeepsThem) {
  Bind(native708CC, primaryCaptionService);
  const uint8_t text[] = {'a', 'b'};
  cap::Feed708(1, text, sizeof text);
  CCMsg urgent{};
  urgent.mainEvent = CCReinitialize;
  EXPECT_EQ(CCSendUrgentMessage(&urgent), noError);
  CCMsg normal{};
  normal.mainEvent = CCTaskDelete;
  EXPECT_EQ(CCSendMessage(&normal), noError);
  cap::Feed708(1, text, sizeof text);
  // Decoder text now lies on both sides of the two messages. The flush has to pick records by
  // kind, not by position, to leave just those two.
  CCFlushMessageQueue();
  std::vector<CCMsg> got = Drain();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].mainEvent, CCReinitialize);
  EXPECT_EQ(got[1].mainEvent, CCTaskDelete);
}

TEST_F(CaptionDriver, RequestFailuresAreReported) {
  Bind(native708CC, primaryCaptionService);
  EXPECT_EQ(GetCurrentServiceType(), 1u);
  uint32_t type = 0;
  // The result is the context given in Bind; the caption type comes back through the pointer.
  EXPECT_EQ(GetClosedCaptionType(&type), 0x77u);
  EXPECT_EQ(type, native708CC);
  ASSERT_EQ(halyard::board::InjectFault("/dev/QVGFX", QVGFX_CC_GET_SERVICE_TYPE, EIO), 0);
  // 3700 is the answer when the request fails. The value is checked inside the body while Printed
  // collects the message.
  EXPECT_EQ(Printed([] { EXPECT_EQ(GetCurrentServiceType(), 3700u); }),
            "GetCurrentServiceType: ioctl failed\n: Input/output error\n");
  ASSERT_EQ(halyard::board::InjectFault("/dev/QVGFX", QVGFX_CC_REGISTER, EIO), 0);
  EXPECT_EQ(RegisterCCDecodeForContext(native708CC, primaryCaptionService, 0x77), generalError);
  EXPECT_EQ(UnregisterCCDecodeForContext(0x78), inconsistencyWarning);
  // Succeeds because the failed registration just above left the one made by Bind in place. 0x78
  // was never registered, so it earns only a warning.
  EXPECT_EQ(UnregisterCCDecodeForContext(0x77), noError);
}

}  // namespace
