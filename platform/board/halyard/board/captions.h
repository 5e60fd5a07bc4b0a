// Group 9 of the graphics driver "/dev/QVGFX": caption decoding. The driver
// turns the caption bytes of the picture user data (EIA-608 byte pairs of
// line 21, CEA-708 service blocks) into caption event records and writes
// them into the real-time FIFO the library binds. Shared by the library and
// the simulated driver.
#pragma once

#include <cstddef>
#include <cstdint>

#include "halyard/board/types.h"

extern "C" {

// The caption vocabulary, numbered consecutively. illegalCode also stands
// for "no code" in the decoder's memories of the last code seen.
enum CCEvent : uint32_t {
  reserved = 0, xdsControlCode, xdsData, null, endofText, backSpace, formFeed, carriageReturn, hcr,
  printableText, extended1, p16,
  setWindow0, setWindow1, setWindow2, setWindow3, setWindow4, setWindow5, setWindow6, setWindow7,
  defineWindow0, defineWindow1, defineWindow2, defineWindow3, defineWindow4, defineWindow5, defineWindow6,
  defineWindow7,
  deleteWindows, displayWindows, hideWindows, clearWindows, toggleWindows, setWindowAttributes,
  setPenAttributes, setPenColor, setPenLocation, delay, delayCancel, reset, commandParameters, ccLogo,
  undecoded608Data, miscControlCode, midRowControlCode, preambleAddressCode, extendedCode,
  primaryLine21Code, secondaryLine21Code,
  resumeCaptionLoading, backspace, deleteToEOR, rollUp2Rows, rollUp3Rows, rollUp4Rows, flashOn,
  resumeDirectCaptioning, textRestart, resumeTextDisplay, eraseDisplayedMemory, eraseNonDisplayedMemory,
  endOfCaption, tabOffset1, tabOffset2, tabOffset3,
  whiteNoUnderline, whiteUnderline, greenNoUnderline, greenUnderline, blueNoUnderline, blueUnderline,
  cyanNoUnderline, cyanUnderline, redNoUnderline, redUnderline, yellowNoUnderline, yellowUnderline,
  magentaNoUnderline, magentaUnderline, italicsNoUnderline, italicsUnderline,
  whiteIndent0NoUnderline, whiteIndent0Underline, whiteIndent4NoUnderline, whiteIndent4Underline,
  whiteIndent8NoUnderline, whiteIndent8Underline, whiteIndent12NoUnderline, whiteIndent12Underline,
  whiteIndent16NoUnderline, whiteIndent16Underline, whiteIndent20NoUnderline, whiteIndent20Underline,
  whiteIndent24NoUnderline, whiteIndent24Underline, whiteIndent28NoUnderline, whiteIndent28Underline,
  row1, row2, row3, row4, row5, row6, row7, row8, row9, row10, row11, row12, row13, row14, row15,
  ignoreCode,
  bgWhiteOpaque, bgWhiteSemiTransparent, bgGreenOpaque, bgGreenSemiTransparent, bgBlueOpaque,
  bgBlueSemiTransparent, bgCyanOpaque, bgCyanSemiTransparent, bgRedOpaque, bgRedSemiTransparent,
  bgYellowOpaque, bgYellowSemiTransparent, bgMagentaOpaque, bgMagentaSemiTransparent, bgBlackOpaque,
  bgBlackSemiTransparent, bgTransparent, fgBlack, fgBlackUnderline,
  standardNormalFont, standardDoubleFont, privateFirstSet, privateSecondSet, chineseStandardSet,
  koreanStandardSet, registeredSet, ntscParse, serviceParse, decoderDelayEnd,
  updateDisplay, clearAndUpdateDisplay, CCTaskDelete, CCReinitialize, CCReinitDone, additional608Data,
  lumaPamData, seqErrorReset, nonRealTimeVideoData, illegalCode,
};
static_assert(row1 == 97 && ignoreCode == 112 && updateDisplay == 142 && illegalCode == 151);

enum ServiceType : uint32_t {
  invalidService = 0,
  primaryCaptionService = 1,
  secondaryLanguageService1 = 2,
  secondaryLanguageService2 = 3,
  secondaryLanguageService3 = 4,
  secondaryLanguageService4 = 5,
  secondaryLanguageService5 = 6,
  primaryLine21DataService1 = 64,
  primaryLine21DataService2 = 65,
  secondaryLine21DataService1 = 66,
  secondaryLine21DataService2 = 67,
  reservedService = 1000,
};

enum ClosedCaptionType : uint32_t {
  invalidCC = 0, native608CC = 1, native708CC = 2, transcoded608CC = 3, lastInvalidCC = 4,
};

enum CCDataChannel : uint32_t { illegalChannel = 0, channel1 = 1, channel2 = 2 };

// One caption event: 28 bytes in the host's byte order.
struct CCMsg {
  uint32_t mainEvent;        // CCEvent
  uint32_t nonDisplayEvent;  // 608: code channel class, or the row of a preamble code
  uint32_t displayEvent;     // 608: the specific code
  uint32_t channel;          // CCDataChannel
  uint8_t data1;             // character, or a command's parameter byte
  uint8_t data2;             // second character of a 608 pair, 0 when absent
  uint8_t pad[2];
  uint32_t paramCount;       // 1-based position of data1 among the command's parameters
  uint32_t serviceType;      // ServiceType
};
static_assert(sizeof(CCMsg) == 28 && offsetof(CCMsg, paramCount) == 20 && offsetof(CCMsg, serviceType) == 24);

enum QVGfxCaptionRequest : uint32_t {
  QVGFX_CC_GET_SERVICE_TYPE = 0x90000,
  QVGFX_CC_GET_CAPTION_TYPE = 0x90001,
  QVGFX_CC_INITIALIZE = 0x90002,
  QVGFX_CC_REGISTER = 0x90003,
  QVGFX_CC_TERMINATE = 0x90004,
  QVGFX_CC_LIBRARY_STATUS = 0x90005,
  QVGFX_CC_UPDATE_CONTEXT = 0x90006,
  QVGFX_CC_UPDATE_LINE_EVENT = 0x90007,
  QVGFX_CC_SEND_MESSAGE = 0x90008,
  QVGFX_CC_SEND_URGENT_MESSAGE = 0x90009,
  QVGFX_CC_CREATE_FIFO = 0x9000a,
  QVGFX_CC_DELETE_FIFO = 0x9000b,
  QVGFX_CC_FLUSH = 0x9000c,
  QVGFX_CC_TERMINATE_ON_ERROR = 0x9000d,
  QVGFX_CC_ENABLE_EVENTS = 0x9000e,
  QVGFX_CC_UNREGISTER = 0x9000f,
};

struct CCServiceTypeBlock { uint32_t serviceType; };
struct CCCaptionTypeBlock { uint32_t context; uint32_t ccType; };
struct CCInitializeBlock {
  uint8_t buildGraphics;
  uint8_t aribPlane;
  uint8_t pad[2];
  uint32_t level;
  uint32_t displayUnit;
  uint32_t result;
};
static_assert(sizeof(CCInitializeBlock) == 16);
struct CCRegisterBlock { uint32_t ccType; uint32_t serviceType; uint32_t context; uint32_t result; };
struct CCTerminateBlock { uint32_t argument; uint32_t result; };
struct CCLibraryStatusBlock { uint32_t state; uint32_t aspect; };
struct CCContextBlock { uint32_t analog; uint32_t digital; uint32_t line21; };
struct CCLineEventBlock { uint32_t serviceType; };
struct CCMessageBlock { CCMsg msg; uint32_t result; };
struct CCFifoBlock { uint32_t fifoId; };
struct CCEnableBlock { uint32_t enable; };
struct CCUnregisterBlock { uint32_t context; uint32_t result; };

// Status aspects of QVGFX_CC_LIBRARY_STATUS.
#define CC_STATUS_GRAPHICS_LIBRARY 101
#define CC_STATUS_DISPLAY_SWITCH 102

}  // extern "C"

namespace halyard::board::captions {

// Board-side: the caption data of the decoded pictures, as the chip's user
// data carries it. Nothing is posted unless a FIFO is bound, events are
// enabled and the data belongs to the registered service. Malformed codes
// are dropped as a decoder would drop them; data beyond a block is never
// read. Return the number of events posted, or -1 when no board is loaded.
//
// One EIA-608 byte pair of line 21 (parity bits included); field 1 carries
// CC1/CC2 (services 64, 65), field 2 CC3/CC4 (66, 67).
int Feed608(int field, std::uint8_t byte1, std::uint8_t byte2);
// One CEA-708 service block's data for `service` (1 to 63).
int Feed708(std::uint32_t service, const std::uint8_t* data, std::size_t length);

// What the driver holds, for tests and qvboard status.
struct Status {
  bool initialized;
  bool enabled;
  int fifo;                  // bound FIFO id, 0 for none
  std::uint32_t ccType;      // registered caption type
  std::uint32_t serviceType; // registered service
  std::uint32_t context;     // registered video context
  std::uint32_t libraryReady;   // aspect 101
  std::uint32_t displaySwitch;  // aspect 102
  std::uint32_t lineEvent;      // last line-event service
  std::uint32_t analog, digital, line21;
  std::uint32_t posted;      // events posted since load
  std::uint32_t dropped;     // malformed or unwanted codes dropped
};
bool GetStatus(Status* out);

}  // namespace halyard::board::captions
