// Request numbers and argument blocks of the transport driver
// "/dev/QVTransport", shared by libqvapi and the simulated driver. Fields
// follow the driver interface in order with natural alignment; address
// fields are pointer-sized on the host and the board's byte offsets are
// checked on a 32-bit build. 64-bit values travel as two words, high first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "halyard/board/transport_fifo.h"
#include "halyard/board/types.h"

namespace halyard::board::transport {

using halyard::board::Addr;

// (group << 16) + index.
enum TransportRequest : std::uint32_t {
  // Group 0: demultiplexer and clocks.
  kSelectTransportInput = 0x00000,
  kGetTSD = 0x00001,
  kTsdStart = 0x00002,
  kTsdStop = 0x00003,
  kDeliberateError = 0x00004,
  kDevReadDMA = 0x00005,
  kDevDiscardDma = 0x00006,
  kSetPcrPid = 0x00007,
  kChainTSD = 0x00008,
  kUnChainTSD = 0x00009,
  kGetSTC = 0x0000a,
  kGetSTCDelta = 0x0000b,
  kSTCWait = 0x0000c,
  kSTCDelay = 0x0000d,
  kFindPID = 0x0000e,
  kReferencePCR = 0x0000f,
  kDeReferencePCR = 0x00010,
  kResetPCR = 0x00011,
  kDisablePcr = 0x00012,
  kDevActivate = 0x00013,
  kDevDeactivate = 0x00014,
  kDevStart = 0x00015,
  kDevStop = 0x00016,
  kDevStarted = 0x00017,
  kGetTSDPacketCountHash = 0x00018,
  kGetSTC32 = 0x00019,
  kGetSTC33 = 0x0001a,
  kGetSTCDelta33 = 0x0001b,
  kSetTSDDisplay = 0x0001c,
  kGetTSDDisplay = 0x0001d,
  kDisablePcrLock = 0x0001e,
  kGetSTC32_27 = 0x0001f,
  kGetSTC42_27 = 0x00020,
  kGetTransportUnit = 0x00021,
  // Group 1: PSI sections, filters, scrambling control.
  kMonitorPSIPid = 0x10000,
  kCancelPSIPidMonitor = 0x10001,
  kResetOneShotPSIFilter = 0x10002,
  kModifyPSIFilter = 0x10003,
  kGetSimpleTIDPSIFilter = 0x10004,
  kGetEmptyPSIFilter = 0x10005,
  kGetAnythingPSIFilter = 0x10006,
  kGetTIDPSIFilter = 0x10007,
  kGetExTIDPSIFilter = 0x10008,
  kGetExTIDFieldPSIFilter = 0x10009,
  kGetETTPSIFilter = 0x1000a,
  kGetActivePSIFilter = 0x1000b,
  kFreePSIData = 0x1000c,
  kGetLastReceivedSection = 0x1000d,
  kFreePSISection = 0x1000e,
  kMonitorTSC = 0x10011,
  kCancelTSCMonitor = 0x10012,
  kGetCurrentTSCBits = 0x10013,
  kSetVideoCleanTransition = 0x10014,
  kGetVideoCleanTransition = 0x10015,
  // Group 2: PES devices.
  kActivatePESDevice = 0x20000,
  kStartPESDevice = 0x20001,
  kStopPESDevice = 0x20002,
  kDeactivatePESDevice = 0x20003,
  kWaitForPES = 0x20004,
  kGetPESPointers = 0x20005,
  kGetPESErrorCount = 0x20006,
  kPrintPESHeader = 0x20007,
  kGetIndependentPESPointers = 0x20008,
  kGetIndependentPESPacketPointers = 0x20009,
  kGetIndependentPESData = 0x2000a,
  kChangePESPIDs = 0x2000b,
  kSetPESArrivalProc = 0x2000c,
  // Group 3: disk streamer.
  kStreamTransportFromDisk = 0x30000,
  kCancelDiskStream = 0x30001,
  kDiskStreamerPause = 0x30002,
  kDiskStreamerResume = 0x30003,
  kDiskStreamerGetInfo = 0x30004,
  kDiskStreamerSeek = 0x30005,
  // Group 4: ports, unit connections, playback.
  kConfigureTransportPort = 0x40000,
  kConnectTransportUnits = 0x40001,
  kTSPacketSize = 0x40003,
  kGetTransportPortConfiguration = 0x40004,
  kEnableTransportPlayback = 0x40005,
  kSetTransportPlaybackBitrate = 0x40006,
  kConfigureTransportPlaybackIRQs = 0x40007,
  kConfigureTransportPlayback = 0x40008,
  kTransportStreamChanged = 0x40011,
  kGetTransportUnitConnection = 0x40012,
  kEnableTransportBadPacketFilter = 0x40013,
  kSetPIDFilterBypass = 0x40014,
};

// Transport units (QVTransportUnit).
enum : std::uint32_t {
  TU_noUnit = 0, TU_T0 = 100, TU_T1 = 101, TU_T2 = 102, TU_T3 = 103,
  TU_T0a = 104, TU_T0b = 105, TU_T1a = 106, TU_T1b = 107, TU_T2a = 108, TU_T2b = 109,
  TU_T3a = 110, TU_T3b = 111, TU_TSD0 = 112, TU_TSD1 = 113, TU_TSD2 = 114, TU_TSD3 = 115,
  TU_PBCK = 116,
};
// Transport stream types (TransportStreamType) the packet size depends on.
enum : std::uint32_t {
  TS_none = 0, TS_MPEG = 200, TS_PARTIAL_MPEG = 201, TS_PARTIAL_ANNOTATED_MPEG = 202,
  TS_ISDBS = 203, TS_DSS = 204, TS_PARTIAL_DSS = 205, TS_PARTIAL_ANNOTATED_DSS = 206,
};

// --- group 0 ----------------------------------------------------------------
struct SelectInputBlock { std::uint32_t input; };
struct GetTsdBlock { std::uint32_t unit; std::uint32_t tsd; };
struct TsdStartBlock { std::uint32_t tsd; std::uint16_t param; };
struct TsdBlock { std::uint32_t tsd; };
struct DeliberateErrorBlock { std::uint32_t tsd; std::uint16_t packets; };
struct DevReadDmaBlock {
  std::uint32_t dev; std::uint32_t a; Addr bufPtr; std::uint32_t b; std::uint32_t c;
  std::uint8_t d; std::uint8_t e; std::uint32_t result;
};
struct DevDiscardDmaBlock { std::uint32_t dev; std::uint32_t a, b, c; };
struct SetPcrPidBlock { std::uint32_t tsd; std::uint32_t pid; std::uint32_t result; };
struct ChainTsdBlock { std::uint32_t first; std::uint32_t second; };
struct StcBlock { std::uint32_t stc; };
struct StcDeltaBlock { std::uint32_t dev; std::uint32_t delta; };
struct StcWaitBlock { std::uint32_t value; };  // an STC (12) or 90 kHz ticks (13)
struct FindPidBlock { std::uint32_t tsd; std::uint32_t pid; std::uint8_t kind; std::uint32_t answer; };
struct ReferencePcrBlock { std::uint32_t tsd; std::uint32_t pid; std::uint32_t pcr; std::uint32_t result; };
struct DevBlock { std::uint32_t dev; };
struct DevActivateBlock {
  std::uint32_t dev; std::uint32_t tsd; std::uint16_t pid; Addr mainQueueAddr;
  std::uint32_t a, b, c, d, e; std::uint8_t f; std::uint32_t result;
};
struct DevDeactivateBlock { std::uint32_t dev; std::uint32_t a; };
struct DevStartedBlock { std::uint32_t dev; std::uint8_t started; };
struct PacketCountBlock { std::uint32_t tsd; std::uint16_t count; };
struct Value32Block { std::uint32_t handle; std::uint32_t value; };
struct Value64Block { std::uint32_t handle; std::uint32_t reserved; std::uint32_t high, low; };
struct SetTsdDisplayBlock { std::uint32_t tsd; std::uint32_t display; std::uint32_t result; };
struct GetTsdDisplayBlock { std::uint32_t tsd; std::uint32_t display; };
struct TransportUnitBlock { std::uint32_t unit; std::uint32_t out; };

// --- group 4 ----------------------------------------------------------------
struct ConfigurePortBlock {
  std::uint32_t port; std::uint8_t a; std::uint8_t b; std::uint32_t streamType;
  std::uint32_t clock; std::uint32_t sync; std::uint8_t c; std::uint32_t d;
  std::uint32_t clock2; std::uint32_t e; std::uint32_t result;
};
struct ConnectUnitsBlock { std::uint32_t from; std::uint32_t to; std::uint32_t result; };
struct PacketSizeBlock { std::uint32_t unit; std::uint32_t size; };
struct PortConfigBlock {
  std::uint32_t port; std::uint8_t a; std::uint32_t b; std::uint8_t c; std::uint32_t d;
  std::uint32_t e; std::uint8_t f; std::uint32_t g; std::uint32_t result;
};
struct OnBlock { std::uint8_t on; };
struct RateBlock { std::uint32_t rate; std::uint32_t result; };
struct PlaybackIrqsBlock {
  std::uint32_t address1; char text1[256]; std::uint32_t a1, b1;
  std::uint32_t address2; char text2[256]; std::uint32_t a2, b2;
  std::uint32_t result;
};
struct ConfigurePlaybackBlock { std::uint32_t a, b, c, d, e, f; std::uint8_t g; std::uint32_t result; };
struct UnitBlock { std::uint32_t unit; };
struct UnitConnectionBlock { std::uint32_t from; std::uint32_t to; std::uint32_t result; };
struct OnResultBlock { std::uint8_t on; std::uint32_t result; };
struct PidFilterBypassBlock { std::uint8_t a, b, c, d; std::uint32_t result; };

// --- group 1: PSI -----------------------------------------------------------
struct PSIFilterByte { std::uint8_t value, matchMask, noMatchMask, filler; };
struct PSIFilter {
  std::int32_t index;          // the driver's filter index
  Addr next;                   // next filter of a chain
  Addr psiCtl;                 // the monitor it belongs to, once attached
  Addr reserved1;
  std::uint8_t reserved2;
  Addr tid_ext;                // list of table-id extensions (u16)
  std::uint8_t noOfTidExts;
  Addr kernPSIFilter;          // the driver's copy
  std::int32_t numEntries;     // 0 to 16
  PSIFilterByte entries[16];
};
struct PSIDataArray {
  Addr psiCtl;                 // the monitor (driver handle)
  std::uint16_t pid;
  std::int32_t numSections;
  std::int32_t maxSections;
  Addr kernPSIDataArray;       // the array's driver value
  Addr sectPtr[1];             // maxSections entries
};
inline constexpr std::size_t PSIDataArrayBytes(std::size_t maxSections) {
  return offsetof(PSIDataArray, sectPtr) + maxSections * sizeof(Addr);
}
// One event on a monitor's FIFO.
struct PSIEventRecord { std::uint32_t word0, code, word2, data; };

struct FilterSimpleTidBlock { Addr filter; std::uint8_t tid; std::uint32_t result; };
struct FilterEmptyBlock { std::uint32_t value; Addr filter; std::uint32_t result; };
struct FilterAnythingBlock { Addr filter; std::uint32_t result; };
struct FilterTidBlock { Addr filter; std::uint8_t tid; std::uint8_t flag; std::uint32_t result; };
struct FilterExTidBlock {
  Addr filter; std::uint8_t tid; std::uint16_t tidExtension; std::uint8_t flag; std::uint32_t result;
};
struct FilterExTidFieldBlock {
  Addr filter; std::uint8_t tid; std::uint16_t tidExtension; std::uint32_t field;
  std::uint8_t flag; std::uint32_t result;
};
struct FilterEttBlock {
  Addr filter; std::uint8_t tid; std::uint32_t etmId; std::uint8_t flag; std::uint32_t result;
};
struct ActiveFilterBlock { Addr kernPsiCtrl; Addr filter; };
struct ModifyFilterBlock { Addr filter; Addr kernPSIFilter; std::uint8_t flag; };
struct MonitorPsiBlock {
  std::uint32_t tsd; std::uint32_t pid; std::uint32_t mode; std::uint32_t updateMode;
  Addr filter; Addr kernPSIFilter; std::uint16_t maxData; std::uint32_t maxSections;
  Addr kernPsiCtrl;            // out
  std::int32_t fifoId;
  Addr fifoRecord;             // {FIFO id u32, byte 0} on the caller's stack
};
struct MonitorHandleBlock { Addr kernPsiCtrl; };
struct DataRefBlock { std::uint32_t ref; };  // driver value of an array or section
struct LastSectionBlock {
  std::uint32_t ref; std::uint8_t flag; std::uint32_t info1; std::uint32_t info2;
  std::uint32_t section; std::uint32_t result;
};
struct MonitorTscBlock { std::uint32_t tsd; std::uint32_t pid; Addr handle; std::int32_t fifoId; };
struct TscHandleBlock { Addr handle; };
struct TscBitsBlock { Addr handle; std::uint8_t bits; };
struct CleanTransitionBlock { Addr kernPsiCtrl; std::uint8_t on; };
struct TscEventRecord { std::uint32_t word0, code, word2; };

// --- group 2: PES -----------------------------------------------------------
struct ActivatePesBlock {
  std::uint32_t tsd; std::uint16_t pid; std::uint16_t pid2; std::uint32_t a; std::uint32_t b;
  std::uint8_t c; std::uint32_t info; std::uint32_t device; std::uint32_t result;
};
struct PesDeviceBlock { std::uint32_t device; };
struct WaitPesBlock { std::uint32_t device; std::uint32_t timeout; std::uint32_t result; };
struct PesPointersBlock {
  std::uint32_t device; std::uint32_t a; std::uint8_t b; std::uint32_t c, d, e, f;
  std::uint8_t g; std::uint8_t h; std::uint32_t i, j, k, l, m; std::uint32_t result;
};
struct PesErrorCountBlock { std::uint32_t count; };
struct IndependentPesBlock {
  std::uint32_t device; std::uint8_t a; std::uint32_t b, c, d; std::uint8_t e; std::uint8_t f;
  std::uint32_t g, h, i, j; std::uint32_t result;
};
struct IndependentPesDataBlock {
  std::uint32_t device; std::uint32_t a; std::uint32_t zero; std::uint32_t b; std::uint32_t result;
};
struct ChangePesPidsBlock {
  std::uint32_t device; std::uint16_t pid; std::uint16_t pid2; std::uint32_t a; std::uint32_t result;
};
struct PesArrivalBlock {
  std::uint32_t result; std::int32_t fifoId; std::uint32_t second; std::uint32_t device;
  Addr proc; std::uint32_t arrivalHandle; std::uint32_t command;
};
// Arrival set-up commands and the words on the arrival FIFO.
enum : std::uint32_t {
  kArrivalNone = 100, kArrivalChange = 101, kArrivalStart = 102, kArrivalRemove = 103,
};
enum : std::uint32_t { kArrivalEndTask = 100, kArrivalIgnore = 103, kArrivalPes = 1 };

// --- group 3: disk streamer ------------------------------------------------
inline constexpr std::size_t kStreamPathBytes = 128;
struct DiskStreamerStatus {
  char fileName[128];          // the file being streamed
  std::uint32_t active;        // non-zero while a file streams
  // The driver's own fields.
  std::uint32_t position;      // next packet of the file
  std::uint32_t totalPackets;
  std::uint32_t packetsSentHigh, packetsSentLow;
  std::uint32_t syncLosses;
  std::uint32_t runs;          // streams started since load
  std::uint32_t reserved;
  std::uint8_t paced;          // 1: paced by the PCR, 0: as fast as possible
  std::uint8_t paused;
  std::uint8_t pad[6];
};
static_assert(sizeof(DiskStreamerStatus) == 168 && offsetof(DiskStreamerStatus, paused) == 161);
struct StreamFromDiskBlock { char path[kStreamPathBytes]; std::uint8_t flag; std::uint32_t result; };
struct StreamerInfoBlock { DiskStreamerStatus status; std::uint32_t result; };
struct SeekBlock { std::uint32_t position; };  // a packet number of the file
// The flag of StreamTransportFromDisk: bit 0 paces by the PCR.
inline constexpr std::uint8_t kStreamPaced = 0x01;

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(DevReadDmaBlock, result) == 24);
static_assert(offsetof(DevActivateBlock, result) == 40 && offsetof(DevActivateBlock, f) == 36);
static_assert(sizeof(PSIFilter) == 100 && offsetof(PSIFilter, entries) == 36);
static_assert(offsetof(PSIDataArray, sectPtr) == 20);
static_assert(offsetof(MonitorPsiBlock, fifoRecord) == 40 && offsetof(MonitorPsiBlock, maxSections) == 28);
static_assert(offsetof(FilterExTidFieldBlock, result) == 16);
static_assert(offsetof(MonitorTscBlock, fifoId) == 12);
static_assert(offsetof(PesArrivalBlock, command) == 24);
#endif
static_assert(offsetof(ConfigurePortBlock, result) == 36);
static_assert(offsetof(PortConfigBlock, result) == 32);
static_assert(offsetof(PlaybackIrqsBlock, result) == 536 && offsetof(PlaybackIrqsBlock, a2) == 528);
static_assert(offsetof(ConfigurePlaybackBlock, result) == 28);
static_assert(offsetof(Value64Block, high) == 8);
static_assert(offsetof(ActivatePesBlock, result) == 28);
static_assert(offsetof(PesPointersBlock, result) == 52 && offsetof(PesPointersBlock, h) == 29);
static_assert(offsetof(IndependentPesBlock, result) == 40 && offsetof(IndependentPesBlock, f) == 21);
static_assert(offsetof(StreamFromDiskBlock, result) == 132);
static_assert(offsetof(StreamerInfoBlock, result) == 168);
static_assert(offsetof(LastSectionBlock, result) == 20);

}  // namespace halyard::board::transport
