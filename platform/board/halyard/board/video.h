// Request numbers, argument blocks and event records of the video driver
// "/dev/QVVideo", shared by libqvapi and the simulated driver, and the
// board-side calls that tests use to make the driver act. Address fields are
// pointer-sized on the host; context handles are the driver's 32-bit ids.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "halyard/board/types.h"
#include "halyard/board/video_records.h"

namespace halyard::board::video {

using halyard::board::Addr;

inline constexpr const char* kNode = "/dev/QVVideo";

enum VideoRequest : std::uint32_t {
  kSetQVVideoFromSettings = 0x00001,
  kCreateDirectPESQVVideoContext = 0x10000,
  kCreateDigitalQVVideoContext = 0x10001,
  kCreateAnalogQVVideoContext = 0x10002,
  kDeleteQVVideoContext = 0x10003,
  kDisplayAspectRatioMatchesContext = 0x10004,
  kGetVideoContextInformation = 0x10006,
  kChangeVideoContextPIDs = 0x10007,
  kSetVBVBufferModel = 0x10008,
  kVideoContextIsDirectPES = 0x1000D,
  kGetFirstQVVideoContext = 0x1000E,
  kGetNextQVVideoContext = 0x1000F,
  kxBreakForEachQVVideoContext = 0x10010,
  kGetVideoContextState = 0x10011,
  kGetVideoContextRunningState = 0x10012,
  kGetVideoContextPESDeviceState = 0x10013,
  kCountActiveQVVideoContexts = 0x10014,
  kCreateDerivedQVVideoContext = 0x10015,
  kCreateQVPlaceHolderContext = 0x10016,
  kVideoContextIsAnalog = 0x50000,
  kGetQVAnalogVideoInfo = 0x50001,
  kStartVideoContext = 0x60000,
  kStopVideoContext = 0x60001,
  kSingleStepVideoContext = 0x60002,
  kSetVideoTrickMode = 0x60003,
  kFlushVideoChannelBuffer = 0x60004,
  kResumeVideoContext = 0x60005,
  kGetTrickModeState = 0x60006,
  kGetAsyncQVVideoContextCreationError = 0x70034,
  kGetCurrentQVVideoInformation = 0x80002,
  kInitializeMainQVDisplay = 0x80003,
  kInitializeAuxQVDisplay = 0x80004,
  kDisableMainQVDisplay = 0x80005,
  kDisableAuxQVDisplay = 0x80006,
  kQVWaitForVBI = 0x80007,
  kQVWaitForVBIBottom = 0x80008,
  kQVWaitForVBIField = 0x80009,
  kGetQVDisplayBackgroundColor = 0x8000A,
  kSetQVDisplayBackgroundColor = 0x8000B,
  kSetQVDefaultLegacyVideoColorimetry = 0x8000C,
  kEnableQVDisplayAnalogOutputState = 0x8000D,
  kSetDisplayColorParameter = 0x8000E,
  kGetDisplayColorParameter = 0x8000F,
  kSetDPCFilterRegisters = 0x80010,
  kGetCurrentAuxVideoInformation = 0x80011,
  kSetQVDpcBlendMode = 0x80012,
  kGetBestVideoTimingForContext = 0x80014,
  kConfigureQVDigitalVideoPort = 0x80017,
  kSetQVDpcOverlayAntiFlickerFilter = 0x80018,
  kGetQVDpcOverlayAntiFlickerFilter = 0x80019,
  kARGBEnable = 0x8001A,
  kQVSetVideoClock = 0x8001B,
};

// --- Contexts (group 1, 5, 6 and 0x70034) ----------------------------------

struct CreateDigitalBlock {
  std::uint32_t unit;
  std::uint32_t transportUnit;
  std::uint16_t videoPid;
  std::uint16_t pcrPid;
  std::uint32_t d1, d2, d3;
  Addr userProc;
  std::uint32_t mask;
  std::uint32_t zero;
  std::uint32_t timeout;
  std::uint32_t w;
  std::int32_t fifoIn, fifoOut;
  std::uint32_t context;
  std::uint32_t result;
};

struct CreateAnalogBlock {
  std::uint32_t unit;
  std::uint32_t analogUnit;
  std::uint32_t a;
  Addr userProc;
  std::uint32_t mask;
  Addr userParam;
  std::int32_t fifoIn, fifoOut;
  std::uint32_t b;
  std::uint32_t context;
  std::uint32_t result;
};

struct CreateDerivedBlock {
  std::uint32_t a;
  std::uint32_t parent;
  Addr userProc;
  std::uint32_t mask;
  Addr userParam;
  std::uint32_t b;
  std::uint32_t context;
  std::int32_t fifoIn, fifoOut;
  std::uint32_t result;
};

struct CreatePlaceHolderBlock {
  std::uint32_t p[6];
  Addr userProc;
  std::uint32_t mask;
  Addr userParam;
  std::int32_t fifoIn, fifoOut;
  std::uint32_t q;
  std::uint32_t context;
  std::uint32_t result;
};

struct CreateDirectPESBlock {
  std::uint32_t unit;
  Addr acqProc;
  Addr pesProc;
  Addr userProc;
  std::uint32_t d, e;
  std::uint32_t mask;
  Addr userParam;
  std::uint32_t c, f;
  std::uint32_t context;
  std::int32_t pesIn, pesOut;
  std::int32_t acqIn, acqOut;
  std::int32_t asyncIn, asyncOut;
  std::uint32_t result;
  Addr pesTask;
  Addr asyncTask;
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(CreateDigitalBlock) == 60, "digital creation block is 15 words");
static_assert(sizeof(CreateAnalogBlock) == 44, "analog creation block is 11 words");
static_assert(sizeof(CreateDerivedBlock) == 40, "derived creation block is 10 words");
static_assert(sizeof(CreatePlaceHolderBlock) == 60, "place-holder creation block is 15 words");
static_assert(sizeof(CreateDirectPESBlock) == 80, "direct-PES creation block is 20 words");
#endif

struct ContextBlock {
  std::uint32_t context;
};
// {context, value}: the flag and state queries, the creation error.
struct ContextWordBlock {
  std::uint32_t context;
  std::uint32_t value;
};
struct TrickModeBlock {
  std::uint32_t context;
  std::uint32_t mode;
  std::uint32_t speed;
  std::uint8_t flags[2];
  std::uint8_t pad[2];
  std::uint32_t result;
};
struct ContextResultBlock {
  std::uint32_t context;
  std::uint32_t result;
};
struct AspectMatchBlock {
  std::uint32_t context;
  Addr display;
  std::uint32_t flag;
};
struct ContextInfoBlock {
  std::uint32_t context;
  std::uint32_t selector;
  Addr value;  // in: the text buffer for the buffer-model name
};
struct ChangePidsBlock {
  std::uint32_t context;
  std::uint16_t videoPid;
  std::uint16_t pcrPid;
  std::uint32_t mode;
  std::uint32_t result;
};
struct BufferModelBlock {
  std::uint32_t context;
  std::uint32_t model;
  std::uint32_t result;
};
struct AnalogInfoBlock {
  std::uint32_t context;
  std::uint32_t info[4];
  Addr timing;  // a DetailedVideoTiming the driver fills
  std::uint32_t result;
};
struct UnitBlock {
  std::uint32_t unit;
};
struct UnitValueBlock {
  std::uint32_t unit;
  std::uint32_t value;
};
struct NextContextBlock {
  std::uint32_t unit;
  std::uint32_t context;
  std::uint32_t next;
};
struct SettingsBlock {
  Addr settings;
  std::uint32_t result;
};

// Events of a context's asynchronous-event FIFO.
struct AsyncEventRecord {
  std::uint32_t context;
  std::uint32_t code;
};
static_assert(sizeof(AsyncEventRecord) == 8, "asynchronous events are 8 bytes");
inline constexpr std::uint32_t kKillVideoUserTask = 1000;

// Events of the PES FIFO; the answer is one word.
struct PesEventRecord {
  std::uint32_t a;
  std::uint32_t b;
  std::uint32_t stop;
};
static_assert(sizeof(PesEventRecord) == 12, "PES events are 12 bytes");

// Events of the acquisition FIFO, written back whole as the answer.
struct AcqEventRecord {
  std::uint32_t word0;
  Addr data;  // device address in, user address back
  std::uint32_t length;
  std::uint32_t result;
  std::int8_t flag;
  std::uint8_t pad[3];
  std::uint32_t returnValue;
};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(AcqEventRecord) == 24, "acquisition events are 24 bytes");
#endif

// --- Display units (group 8) -------------------------------------------------

struct InitMainBlock {
  Addr display;
  Addr timing;
  std::uint32_t background;
  std::uint32_t force;
  std::uint32_t apply;
  std::uint32_t result;
};
struct InitAuxBlock {
  Addr display;
  Addr timing;
  std::uint32_t aux;
  std::uint32_t apply;
  std::uint32_t result;
};
struct CurrentInfoBlock {
  std::uint32_t unit;
  Addr display;  // in: the library's record; out: 0 when the unit shows nothing
  std::uint32_t timingIndex;
};
struct AuxInfoBlock {
  std::uint32_t word;
  std::uint32_t flag;
};
struct BestTimingBlock {
  Addr display;
  std::uint32_t context;
  std::uint32_t word;
  std::uint32_t index;
  std::uint32_t result;
};
struct ColorimetryBlock {
  std::uint32_t w1, w2, w3;
};
struct OutputStateBlock {
  std::uint32_t unit;
  std::uint32_t state;
  std::uint32_t result;
};
struct SetColorParamBlock {
  std::uint32_t unit;
  std::uint32_t parameter;
  float value;
  std::uint8_t flag;
  std::uint32_t result;
};
struct GetColorParamBlock {
  std::uint32_t unit;
  std::uint32_t parameter;
  float value;
};
struct DpcFilterBlock {
  std::uint32_t unit;
  Addr filter;
  std::uint32_t result;
};
struct WordBlock {
  std::uint32_t word;
};
struct TwoWordBlock {
  std::uint32_t w1, w2;
};
struct SetAntiFlickerBlock {
  std::uint8_t b[5];
  std::uint8_t pad[3];
  std::uint32_t w;
  std::uint32_t result;
};
struct GetAntiFlickerBlock {
  std::uint8_t b[6];
  std::uint8_t pad[2];
  std::uint32_t w;
};
struct ClockBlock {
  float frequency;
};

// --- Board side ----------------------------------------------------------------

inline constexpr int kMaxContexts = 16;
inline constexpr int kMaxUnitTimings = 16;

// Posts event `code` to the asynchronous FIFO of `context`: 0, or -1 when
// the context is unknown or has no user task.
int PostContextEvent(std::uint32_t context, std::uint32_t code);
// Hands a PES event to the context's PES task and waits for its answer
// (the procedure's PESProcReturn): 0, or -1 (no task, time-out).
int FeedPes(std::uint32_t context, std::uint32_t a, std::uint32_t b, std::uint32_t* answer, int timeout_ms);
// Hands a data block at a device address to the acquisition task and waits
// for the record it writes back.
int Acquire(std::uint32_t context, Addr device_address, std::uint32_t length, std::int8_t flag,
            AcqEventRecord* answer, int timeout_ms);
// The driver result the next creation reports (a warning or an error), once.
void SetNextCreationResult(std::uint32_t result);
int ContextCount();
// The output pixel clock last set (MHz), 0 before any; -1 without a board.
float VideoClock();
// What a display unit shows: its active picture, the display's aspect
// ratio, the background colour (YCbCr, 0x00YYCbCr) and the aux setting.
struct UnitOutput {
  bool active;
  std::uint32_t width, height;
  float aspectRatio;
  bool progressive;
  std::uint32_t background;
  std::uint32_t aux;
};
// false without a board or for a unit other than 0 and 1.
bool Output(std::uint32_t unit, UnitOutput* out);
// Handles of the contexts the driver holds, in slot order.
std::vector<std::uint32_t> Contexts();
// The picture a context is placed for before its stream brings a
// sequence header: the largest one it decodes.
inline constexpr std::uint32_t kPictureWidth = 1920;
inline constexpr std::uint32_t kPictureHeight = 1080;

}  // namespace halyard::board::video
