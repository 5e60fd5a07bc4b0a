// Partial transport, live recording (group 0, 34 to 49) and program-stream
// capture (group 5) of the transport driver "/dev/QVTransport": request
// numbers, argument blocks and event records shared by libqvapi and the
// simulated driver, and the board-side view for tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "halyard/board/types.h"

namespace halyard::board::transport {

using halyard::board::Addr;

enum PvrRequest : std::uint32_t {
  kRecordStreamLiveInit = 0x00022,
  kRecordStreamLiveDeactivate = 0x00023,
  kRecordStreamLiveStart = 0x00024,
  kRecordStreamLiveStop = 0x00025,
  kPartialIncludePID = 0x00026,
  kPartialExcludePID = 0x00027,
  kPartialStartReplacePAT = 0x00028,
  kPartialStartReplacePMT = 0x00029,
  kPartialStartReplaceEIT_SIT = 0x0002a,
  kPartialStopReplacePAT = 0x0002b,
  kPartialStopReplacePMT = 0x0002c,
  kPartialStopReplaceEIT_SIT = 0x0002d,
  kPartialInsertDIT = 0x0002e,
  kPartialInsertSIT = 0x0002f,
  kPartialStartInsertPMT = 0x00030,
  kPartialStopInsertPMT = 0x00031,
  kCaptureCreate = 0x50000,
  kCaptureUpdatePointers = 0x50001,
  kCaptureDelete = 0x50002,
  kCaptureStart = 0x50003,
  kCaptureStop = 0x50004,
  kCaptureIncludePES = 0x50005,
  kCaptureExcludePES = 0x50006,
  kCaptureTakeLock = 0x50007,
  kCaptureGiveLock = 0x50008,
};

// --- partial transport and live recording -----------------------------------
inline constexpr std::size_t kSectionField = 1024;

struct RecordLiveInitBlock {
  std::uint32_t tsd; std::uint32_t a, b, c, d; std::uint32_t result;
};
struct TsdFlagBlock { std::uint32_t tsd; std::uint8_t flag; };
struct TsdPidResultBlock { std::uint32_t tsd; std::uint16_t pid; std::uint32_t result; };
struct TsdPidBlock { std::uint32_t tsd; std::uint16_t pid; };
struct TsdKeyBlock { std::uint32_t tsd; std::uint16_t key; };
// Replace PAT / PMT / SIT and insert PMT; `key` is not written for PAT and SIT.
struct TableBlock {
  std::uint32_t tsd; std::uint16_t key; std::uint8_t section[kSectionField];
  std::uint32_t length; std::uint32_t interval; std::uint32_t result;
};
struct InsertDitBlock { std::uint32_t tsd; std::uint8_t flag; std::uint32_t result; };
struct InsertSitBlock {
  std::uint32_t tsd; std::uint8_t section[kSectionField]; std::uint32_t length; std::uint32_t result;
};
static_assert(offsetof(TableBlock, section) == 6 && offsetof(TableBlock, length) == 1032 &&
              offsetof(TableBlock, interval) == 1036 && offsetof(TableBlock, result) == 1040);
static_assert(offsetof(InsertSitBlock, length) == 1028 && offsetof(InsertSitBlock, result) == 1032);
static_assert(offsetof(TsdPidResultBlock, result) == 8 && offsetof(RecordLiveInitBlock, result) == 20);

// What the simulated unit does with the words the library passes through:
// - the PMT key is the PID the PMT travels on (the replaced PID, or the PID
//   of an inserted PMT);
// - intervals count 90 kHz ticks of the system time clock; a table goes out
//   with the first packet after it was started and then once per interval;
// - the SIT goes out on PID 0x1F, the DIT on PID 0x1E (its transition_flag
//   is the flag of the insert request);
// - RecordStreamLive_Start with flag bit 0 set begins a new output (the
//   output file is emptied), else the output continues; the words of
//   RecordStreamLive_Init and the flag of RecordStreamLive_Stop are kept only.
// A section whose length field disagrees with its length, or whose CRC_32 is
// wrong, is refused with badFormatError (3713).
inline constexpr std::uint16_t kSitPid = 0x001F;
inline constexpr std::uint16_t kDitPid = 0x001E;

// --- program-stream capture -------------------------------------------------
inline constexpr std::uint32_t kCaptureRingSize = 0x200000;
// The driver writes whole packs of 2048 bytes (pack header, PES packets of
// one stream, padding), so every stretch it hands on is a multiple of 512.
inline constexpr std::uint32_t kPackSize = 2048;

struct CaptureCreateBlock {
  Addr ring; std::int32_t writeFifo; std::int32_t errorFifo; std::uint32_t unused;
  std::uint32_t writeLock; std::uint32_t deleteLock; std::uint32_t ringBase; std::uint32_t device;
  std::uint32_t result;
};
struct CaptureUpdateBlock {
  Addr readPosition; std::uint32_t unused; std::uint32_t bytes; std::uint32_t device; std::uint32_t one;
};
struct CaptureDeleteBlock { std::uint32_t device; std::uint32_t unused; std::int32_t errorFifo; std::uint32_t result; };
struct CaptureDeviceBlock { std::uint32_t device; std::uint32_t unused; std::uint32_t result; };
struct CaptureStopBlock { std::uint32_t device; std::uint32_t flag; std::uint32_t result; };
struct CaptureIncludeBlock { std::uint32_t device; std::uint32_t a, b, c, d; std::uint32_t result; };
struct CaptureExcludeBlock { std::uint32_t device; std::uint32_t a; std::uint32_t result; };
struct CaptureTakeLockBlock { std::uint32_t lock; std::uint32_t timeout; };
struct CaptureGiveLockBlock { std::uint32_t lock; };
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(CaptureCreateBlock, writeLock) == 16 && offsetof(CaptureCreateBlock, result) == 32);
static_assert(offsetof(CaptureUpdateBlock, bytes) == 8 && offsetof(CaptureUpdateBlock, one) == 16);
#endif
static_assert(offsetof(CaptureDeleteBlock, result) == 12 && offsetof(CaptureIncludeBlock, result) == 20);

// Include PES: a the TSD handle, b the PID; c and d are kept only. Exclude
// PES: a the PID. Stop: flag 0 packs what was gathered of each stream's
// current PES packet first; any other flag drops it. Take lock: the timeout
// counts tenths of a second, 0xFFFFFFFF waits without limit.
inline constexpr std::uint32_t kCaptureWaitForever = 0xFFFFFFFFu;

// Write FIFO record: code, a word not used, the driver's write position.
struct CaptureWriteEvent { std::uint32_t code, unused, writePosition; };
// Error FIFO record: code, value.
struct CaptureErrorEvent { std::uint32_t code, value; };
enum : std::uint32_t { kCaptureEventData = 0, kCaptureEventError = 0, kCaptureEventEnd = 2 };
// Values of error events.
enum : std::uint32_t {
  kCaptureRingFull = 1,       // a pack was dropped: the ring had no room
  kCaptureContinuity = 2,     // a packet of a captured PID was lost
  kCaptureBadPes = 3,         // a PES packet without a start code was dropped
  kCaptureTooLarge = 4,       // a PES packet beyond the gathering limit was dropped
};

// Board-side view for tests: the system path of TSD n's partial output (a
// file of the board, emptied at load, removed at unload).
std::string PartialOutputPath(int tsd);
// Capture devices of this process, and packs written since load.
int ActiveCaptureDevices();

}  // namespace halyard::board::transport
