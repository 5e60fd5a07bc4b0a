// The OS driver behind "/dev/QVOsal": its request numbers and argument
// blocks (shared with libqvapi, like a kernel's user-space header), and the
// board-side services other drivers and tests use: raising interrupts, the
// kernel print relay, serving transaction queues, the DPC write log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "halyard/board/types.h"

namespace halyard::board::osal {

inline constexpr const char* kNode = "/dev/QVOsal";
inline constexpr const char* kDriverName = "osal";

enum Request : std::uint32_t {
  kCreateSemaphore = 0x00000,
  kDeleteSemaphore = 0x00001,
  kTakeSemaphore = 0x00002,
  kGiveSemaphore = 0x00003,
  kTakeSemaphoreWait = 0x00004,
  kTakeSemaphoreNoWait = 0x00005,
  kFindSemaphore = 0x00006,
  kListSemaphores = 0x00007,
  kFlushSemaphore = 0x00008,
  kSemaphoreName = 0x00009,
  kPhysicalAddress = 0x10000,
  kFlushDataCache = 0x10001,
  kInvalidateDataCache = 0x10002,
  kInstallInterrupt = 0x10003,
  kExternalPixelClocks = 0x10004,
  kSetExternalPixelClock = 0x10005,
  kSynchronizeToAnalogClock = 0x10006,
  kMemoryFreeStatistics = 0x10007,
  kPrintMemoryUsage = 0x10008,
  kPllClockSettings = 0x10009,
  kCallbackErrorStrategy = 0x1000a,
  kCpuCycleCount = 0x1000b,
  kCpuCycleFrequency = 0x1000c,
  kStartPrintRelay = 0x1000d,
  kStopPrintRelay = 0x1000e,
  kCreateMessageQueue = 0x20000,
  kDeleteMessageQueue = 0x20001,  // the id itself stands in the block address
  kSendMessage = 0x20002,
  kReceiveMessage = 0x20003,
  kFindMessageQueue = 0x20004,
  kMessageQueueName = 0x20005,
  kSysPll = 0x30000,
  kMifPll = 0x30001,
  kSysClockRate = 0x30002,
  kMifClockRate = 0x30003,
  kInterruptStatistics = 0x30004,
  kInterruptSemaphore = 0x30005,
  kDpcWrite = 0x30006,
  kDpcWriteBits = 0x30007,
  kDpcWriteBits2 = 0x30008,
  kInterruptVectorName = 0x30009,
  kCreateTransactionQueue = 0x40000,
  kSendTransaction = 0x40001,
  kSendTransactionNoResponse = 0x40002,
  kDeleteTransactionQueue = 0x40003,
};

// Shared enumerations.
enum SemType : std::uint32_t { kSemBinary = 1, kSemCounting = 2, kSemMutex = 3 };
enum MqPrio : std::uint8_t { kMqNormal = 0, kMqUrgent = 1 };
enum MqStatus : std::uint32_t { kMqFull = 0, kMqEmpty = 1, kMqPartial = 2, kMqDestroy = 3 };
enum ReceiveMode : std::uint32_t { kReceiveNoWait = 0, kReceiveTimeout = 1, kReceiveForever = 2 };

// The driver's results in the blocks' result words (result codes).
inline constexpr std::uint32_t kResultOk = 0;
inline constexpr std::uint32_t kResultNotTaken = 1700;     // generalWarning: time-out / unavailable
inline constexpr std::uint32_t kResultNotFound = 3711;     // notFoundError: no such id or name
inline constexpr std::uint32_t kResultOutOfResources = 3703;
inline constexpr std::uint32_t kResultDestroyed = 3719;    // notActiveError: deleted while waiting
inline constexpr std::uint32_t kResultNoData = 3721;       // noDataError: empty queue, no wait
inline constexpr std::uint32_t kResultTimeout = 3722;      // timeoutError: receive timed out
inline constexpr std::uint32_t kResultRange = 3728;        // rangeError: message too long
inline constexpr std::uint32_t kResultQueueFull = 3731;    // queueFullError
inline constexpr std::uint32_t kResultIllegal = 3704;      // illegalOperationError

// Limits of the simulated driver.
inline constexpr int kMaxSemaphores = 512;
inline constexpr int kMaxMessageQueues = 64;
inline constexpr std::size_t kQueueStorage = 128 * 1024;  // bytes per queue
inline constexpr int kMaxTransactionQueues = 16;
inline constexpr int kTransactionSlots = 8;
inline constexpr std::size_t kTransactionMax = 4096;  // request or response bytes
inline constexpr int kMaxVectors = 64;
inline constexpr std::size_t kRegisterWindow = 0x201000;

// --- Argument blocks (fields in the order and widths of the board; address
// fields are Addr, pointer-sized on the host) ---

struct CreateSemaphoreBlock {   // 0x00000
  char name[512];
  std::uint32_t option;
  std::uint32_t type;
  std::uint32_t initial;
  std::uint32_t id;  // out
};
struct IdBlock {                // 0x00001, 0x00003, 0x00008, 0x40003
  std::uint32_t id;
};
struct TakeSemaphoreBlock {     // 0x00002, 0x00004, 0x00005
  std::uint32_t id;
  std::uint32_t ticks;   // 0x00004 only
  std::uint32_t result;  // out
};
struct FindByNameBlock {        // 0x00006, 0x20004
  char name[512];
  std::uint32_t id;      // out
  std::uint32_t result;  // out
};
struct ListSemaphoresBlock {    // 0x00007
  std::uint32_t second;
  std::uint32_t first;
};
struct SemaphoreNameBlock {     // 0x00009
  char name[64];         // out
  std::uint32_t id;
  std::uint32_t result;  // out
};
struct PhysicalAddressBlock {   // 0x10000
  Addr address;
  std::uint32_t physical;  // out
};
struct CacheBlock {             // 0x10001, 0x10002
  Addr address;
  std::uint32_t length;
};
struct InstallInterruptBlock {  // 0x10003
  std::uint32_t vector;
  Addr handler;
  char name[64];
  std::uint32_t a;
  std::uint32_t b;
  std::int32_t fifo;  // 0 when no handler
};
struct PixelClocksBlock {       // 0x10004
  std::uint32_t count;  // out
  Addr table;           // float[10] the driver fills
};
struct FloatBlock {             // 0x10005, 0x30002, 0x30003
  float value;
};
struct WordResultBlock {        // 0x10006
  std::uint32_t word;
  std::uint32_t result;  // out
};
struct MemoryStatisticsBlock {  // 0x10007
  std::uint32_t pool;
  std::uint32_t stat[4];  // out
};
struct TwoWordsBlock {          // 0x10008, 0x1000a
  std::uint32_t first;
  std::uint32_t second;
};
inline constexpr std::size_t kPllRecordSize = 120;
struct PllSettingsBlock {       // 0x10009
  float reference1;
  float reference2;
  float settings[kPllRecordSize / 4];  // out
  std::uint32_t result;                // out
};
struct WordBlock {              // 0x1000b, 0x1000c, 0x1000d, 0x30000, 0x30001, 0x30004
  std::uint32_t value;
};
struct CreateQueueBlock {       // 0x20000
  std::uint32_t id;  // out
  char name[512];
  std::uint32_t option;
  std::uint32_t max_messages;
  std::uint32_t message_length;
};
struct SendMessageBlock {       // 0x20002
  std::uint32_t queue;
  Addr message;
  std::uint32_t length;
  std::uint8_t priority;  // MqPrio
  std::uint32_t result;   // out
};
struct ReceiveMessageBlock {    // 0x20003
  std::uint32_t queue;
  Addr buffer;
  std::uint32_t size;
  std::uint32_t received;  // out
  std::uint32_t mode;      // ReceiveMode
  std::uint32_t ticks;
  std::uint32_t result;    // out
};
struct QueueNameBlock {         // 0x20005
  std::uint32_t id;
  char name[64];         // out
  std::uint32_t result;  // out
};
struct InterruptSemaphoreBlock {  // 0x30005
  std::uint32_t vector;
  std::uint32_t semaphore;  // out
};
struct DpcWriteBlock {          // 0x30006
  std::uint32_t word[3];
};
struct DpcWriteBitsBlock {      // 0x30007
  std::uint32_t reg;
  std::uint32_t high;
  std::uint32_t low;
  std::uint32_t value;
  std::uint32_t mode;
};
struct DpcWriteBits2Block {     // 0x30008
  std::uint32_t word[9];
};
struct VectorNameBlock {        // 0x30009
  std::uint32_t vector;
  Addr buffer;  // char[64] the driver fills
};
struct CreateTransactionQueueBlock {  // 0x40000
  char name[32];
  std::uint32_t param[3];
  std::uint32_t id;  // out
};
struct SendTransactionBlock {   // 0x40001
  std::uint32_t queue;
  Addr request;
  std::uint32_t request_length;
  Addr response;
  std::uint32_t response_length;
  std::uint32_t result;  // out
};
struct SendTransactionNoResponseBlock {  // 0x40002
  std::uint32_t queue;
  Addr request;
  std::uint32_t request_length;
  std::uint32_t result;  // out
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(CreateSemaphoreBlock) == 528);
static_assert(offsetof(FindByNameBlock, result) == 516);
static_assert(offsetof(SemaphoreNameBlock, result) == 68);
static_assert(offsetof(InstallInterruptBlock, name) == 8);
static_assert(offsetof(InstallInterruptBlock, fifo) == 80);
static_assert(offsetof(PllSettingsBlock, settings) == 8);
static_assert(offsetof(PllSettingsBlock, result) == 128);
static_assert(offsetof(CreateQueueBlock, message_length) == 524);
static_assert(offsetof(SendMessageBlock, priority) == 12);
static_assert(offsetof(SendMessageBlock, result) == 16);
static_assert(offsetof(ReceiveMessageBlock, result) == 24);
static_assert(offsetof(QueueNameBlock, result) == 68);
static_assert(offsetof(CreateTransactionQueueBlock, id) == 44);
static_assert(offsetof(SendTransactionBlock, result) == 20);
static_assert(offsetof(SendTransactionNoResponseBlock, result) == 12);
#endif

// Fixed values of the simulated chip's clocks.
inline constexpr std::uint32_t kSysPllSetting = 0x00000C1Au;
inline constexpr std::uint32_t kMifPllSetting = 0x00000A16u;
inline constexpr float kSysClockHz = 162.0e6f;
inline constexpr float kMifClockHz = 133.0e6f;
inline constexpr float kCpuClockHz = 300.0e6f;  // fifth value of the PLL record
inline constexpr std::uint32_t kCycleFrequency = 150000000u;  // CPU clock / 2

// The names of the kernel objects the driver creates when it is loaded.
inline constexpr const char* kSystemSemaphoreName = "QVSysInit_Sema4";
inline constexpr const char* kAribQueueNames[2] = {"tAribPlaneQ0", "tAribPlaneQ1"};

// --- Board-side services (the calling process must see a loaded board) ---

// The waits in progress on a semaphore or a message queue, and the
// creations of it not yet deleted; -1 when there is no such object.
int SemaphoreWaiters(std::uint32_t id);
int SemaphoreOpens(std::uint32_t id);
int QueueWaiters(std::uint32_t id);

// Id of the system semaphore made at load (0 when not loaded).
std::uint32_t SystemSemaphore();
// Ids of the two ARIB plane composer transaction queues made at load.
void AribTransactionQueues(std::uint32_t out[2]);

// Raises interrupt `vector`: counts it, gives its interrupt semaphore and,
// when a deferred handler is installed, posts `word` (never 1, which ends
// the handler's task) to its FIFO. false when the vector is out of range.
bool RaiseInterrupt(std::uint32_t vector, std::uint32_t word = 0);
// The FIFO id installed for `vector` (0 when none).
int InterruptFifo(std::uint32_t vector);

// Sends a text through the kernel print relay: one record {big-endian
// 32-bit length, text}. false when no relay is running.
bool KernelPrint(const char* text, std::size_t length);
bool KernelPrint(const char* text);
// The relay's FIFO id (0 when none).
int PrintRelayFifo();

// Serves one transaction of queue `id`: waits at most timeout_ms (-1:
// forever) for a request, calls `serve` with it and a response buffer of
// kTransactionMax bytes, and hands the response and its result code back
// to the sender. Returns 0 when one was served, ETIMEDOUT, or ENOENT when
// the queue does not exist (or was deleted).
using TransactionServer = std::function<std::uint32_t(
    const void* request, std::size_t request_length, void* response, std::size_t* response_length)>;
int ServeTransaction(std::uint32_t id, const TransactionServer& serve, int timeout_ms);

// Makes the transaction queue named `queue_name` a kernel-served one: a
// send to it is served inside the sender's own request by `serve`, as a
// kernel driver serves it in the caller's context (no server task). For
// this process; board drivers register theirs at start-up.
void SetKernelTransactionServer(const char* queue_name, TransactionServer serve);

// The display processor register writes recorded so far (request number
// and its words), oldest first; the log keeps the last kDpcLogSize.
inline constexpr int kDpcLogSize = 64;
struct DpcWrite {
  std::uint32_t request;
  std::uint32_t word[9];
};
std::vector<DpcWrite> DpcWrites();

// The last pixel clock set (0 when none), the error strategies set.
float ExternalPixelClock();

}  // namespace halyard::board::osal
