// The statistics service: the sampler process and the readers.
#include "QVErrServ.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "graphics_errstats.h"
#include "memory_library.h"
#include "os_kernel.h"
#include "qv_errors.h"

extern "C" {
QVErrServSharedBlock_t ErrorServiceShare_struct{};
// Attach overwrites this and the pointers below from the block's words, so they are only as
// current as the last Attach in this process.
uint32_t ErrorService_Sema4 = 0;
ErrorStatisticsRecord* ErrorService_Counter = nullptr;
uint8_t* g_needToReset = nullptr;
float* g_errFilter = nullptr;
float* g_errSamplingInterval = nullptr;
uint8_t* g_bErrServiceStop = nullptr;
}

namespace {

enum Kind : char { KIND_R = 'R', KIND_A = 'A', KIND_F = 'F' };
enum Names : uint8_t { NAMES_NONE, NAMES_TRPIN, NAMES_AUDIN, NAMES_CTXT };

// The table macro pastes one short group token onto GTYPE_ and GNUM_, which yields both the struct
// for offsetof and the number Counter switches on. The two lists must therefore agree token by
// token.
#define GTYPE_TRP GroupTransportInformation
#define GTYPE_CTX GroupVideoContextInformation
#define GTYPE_VID GroupVideoInformation
#define GTYPE_AUD GroupAudioInformation
#define GTYPE_ISR GroupIsrInformation
#define GNUM_TRP QVStatsGroup_Transport
#define GNUM_CTX QVStatsGroup_VideoContext
#define GNUM_VID QVStatsGroup_Video
#define GNUM_AUD QVStatsGroup_Audio
#define GNUM_ISR QVStatsGroup_Interrupts

// The constant part of a record: the same in every process.
struct Description {
  uint32_t id;
  const char* longName;
  const char* shortName;
  const char* wholeName;
  char kind;  // 0 for a reserved identifier
  uint32_t group;
  std::size_t offset;  // of the raw counter in the group record
  uint8_t instances;   // 0: one per video context
  uint8_t names;
};

#define QV_STATS_DESCRIPTION(id, ident, lng, sht, kind, g, field, inst, whole, nm) \
  {id, lng, sht, whole, KIND_##kind, GNUM_##g, offsetof(GTYPE_##g, field), inst, NAMES_##nm},
#define QV_STATS_RESERVED_DESCRIPTION(id) {id, "", "", "", 0, 0, 0, 0, NAMES_NONE},
constexpr Description kTable[] = {
    QV_ERROR_STATISTICS(QV_STATS_DESCRIPTION, QV_STATS_RESERVED_DESCRIPTION)};
#undef QV_STATS_DESCRIPTION
#undef QV_STATS_RESERVED_DESCRIPTION
static_assert(std::size(kTable) == QV_STATS_COUNT);

// Lookups take identifier - QV_STATS_FIRST as the index without searching: 6094 gives 94, the last
// of 95 rows. A gap in the identifiers therefore needs a reserved row, or this check fails the
// build.
constexpr bool IdsInOrder() {
  for (uint32_t i = 0; i < QV_STATS_COUNT; ++i)
    if (kTable[i].id != QV_STATS_FIRST + i) return false;
  return true;
}
static_assert(IdsInOrder());

// The order must match TransportInput, which maps units 112..115 to rows 0..3 and 100..102 to rows
// 4..6.
const char kTransportInputs[QV_STATS_TRANSPORT_INPUTS][12] = {"TSD 0", "TSD 1", "TSD 2", "TSD 3",
                                                              "PrtT0", "PrtT1", "PrtT2"};
const char kAudioInputs[QV_STATS_AUDIO_INPUTS][12] = {"TRANS", "INTRN", "AV1",  "AV2",  "AV3",
                                                      "IEPCM", "IEC1",  "DPES", "DTES", "TONE"};
const char kContextPrefix[] = "Ctxt";
// One buffer for the whole process: a context name handed out by QVStatisticsInfo lasts until the
// next one is formatted.
char contextName[32];

// The sampler's group snapshots.
struct Snapshot {
  GroupTransportInformation transport;
  GroupVideoContextInformation context;
  GroupVideoInformation video;
  GroupAudioInformation audio;
  GroupIsrInformation isr;
  GroupGraphicsInformation graphics;
  uint32_t contexts;
};
// Ordinary process memory, not shared. The current and previous pointers stored in the table lead
// here, so they have meaning in the sampler alone; readers take the values array.
Snapshot current{}, previous{};

// Returns the address of instance 0; the getters index on from there, so a counter with several
// instances must be a contiguous uint32_t array in its group struct.
uint32_t* Counter(Snapshot& s, const Description& d) {
  char* base = nullptr;
  switch (d.group) {
    case QVStatsGroup_Transport: base = reinterpret_cast<char*>(&s.transport); break;
    case QVStatsGroup_VideoContext: base = reinterpret_cast<char*>(&s.context); break;
    case QVStatsGroup_Video: base = reinterpret_cast<char*>(&s.video); break;
    case QVStatsGroup_Audio: base = reinterpret_cast<char*>(&s.audio); break;
    default: base = reinterpret_cast<char*>(&s.isr); break;
  }
  return reinterpret_cast<uint32_t*>(base + d.offset);
}

// Addresses from the block are used as they stand, with no translation per process.
template <typename T>
T* Cell(halyard::board::Addr a) { return reinterpret_cast<T*>(a); }

// Copies the block from the kernel; running when the table, the semaphore
// and the reset, filter and interval cells are all there.
bool Attach() {
  // The word order here must match Publish. An empty block gives null pointers and semaphore 0,
  // which is how "not running" looks. The stop cell is not part of the test, so its users check it
  // for null themselves.
  ErrorService_SharedGetValue(&ErrorServiceShare_struct);
  const halyard::board::Addr* w = ErrorServiceShare_struct.words;
  ErrorService_Sema4 = static_cast<uint32_t>(w[0]);
  ErrorService_Counter = Cell<ErrorStatisticsRecord>(w[1]);
  g_needToReset = Cell<uint8_t>(w[2]);
  g_errFilter = Cell<float>(w[3]);
  g_errSamplingInterval = Cell<float>(w[4]);
  g_bErrServiceStop = Cell<uint8_t>(w[5]);
  return ErrorService_Counter != nullptr && ErrorService_Sema4 != 0 && g_needToReset != nullptr &&
         g_errFilter != nullptr && g_errSamplingInterval != nullptr;
}

void Publish(uint32_t sema, ErrorStatisticsRecord* table, uint8_t* reset, float* filter, float* interval,
             uint8_t* stop) {
  QVErrServSharedBlock_t b{};
  b.words[0] = sema;
  b.words[1] = reinterpret_cast<halyard::board::Addr>(table);
  b.words[2] = reinterpret_cast<halyard::board::Addr>(reset);
  b.words[3] = reinterpret_cast<halyard::board::Addr>(filter);
  b.words[4] = reinterpret_cast<halyard::board::Addr>(interval);
  b.words[5] = reinterpret_cast<halyard::board::Addr>(stop);
  ErrorService_SharedSetValue(&b);
}

// Takes the mutex of a running service. The block is read again under it:
// a sampler that stops publishes the empty block before it gives the mutex,
// so a reader never walks a table that is being freed.
bool LockService() {
  if (!Attach()) return false;
  // Kept aside because the second Attach overwrites ErrorService_Sema4, possibly with 0, and the
  // mutex taken here must still be given back. On success the caller holds the mutex and gives it
  // through ErrorService_Sema4.
  uint32_t sema = ErrorService_Sema4;
  if (OS_TakeSemaphore(sema) != 0) return false;
  if (!Attach()) {
    OS_GiveSemaphore(sema);
    return false;
  }
  return true;
}

// Takes no mutex, so true is just a snapshot; callers that touch the cells still go through
// LockService afterwards.
bool Running(bool complain) {
  if (Attach()) return true;
  if (complain) std::printf("Error Service Task is not Running\n");
  return false;
}

bool ValidId(uint32_t id) { return id >= QV_STATS_FIRST && id <= QV_STATS_LAST; }

// Instance numbers of transport statistics may name a transport unit.
int TransportInput(int32_t instance) {
  // Plain indexes pass through, unit 113 becomes 1 and unit 101 becomes 5. The -1 for anything
  // else makes QVStatistics answer enumerationCompleteError.
  if (instance >= 0 && instance <= 6) return instance;
  if (instance >= 112 && instance <= 115) return instance - 112;
  if (instance >= 100 && instance <= 102) return instance - 100 + 4;
  return -1;
}

// Called by all three getters before they read. Zeroing both snapshots makes the current
// difference 0 and lets the next pass count from zero. It clears one instance, so the reset flag
// has to stay up until the whole table has been walked.
void ClearCounters(int i, uint32_t* cur, uint32_t* prev) {
  if ((g_needToReset != nullptr && *g_needToReset) || (g_bErrServiceStop != nullptr && *g_bErrServiceStop)) {
    cur[i] = 0;
    prev[i] = 0;
  }
}

ErrorStatisticsGetter GetterOf(char kind) {
  switch (kind) {
    case KIND_R: return GetErrorStatisticsValues;
    case KIND_A: return GetErrorStatisticsAbsoluteValues;
    case KIND_F: return GetErrorStatisticsFloatValues;
    default: return nullptr;
  }
}

// --- the sampler --------------------------------------------------------------

// The stop cell as this sampler knows it; the signal handler only stores
// into it (a driver request is not safe in a handler).
volatile uint8_t* volatile signalStopCell = nullptr;

void OnSignal(int) {
  // The pointer is null until Init has the cell and again once Shutdown is about to free it.
  if (signalStopCell != nullptr) *signalStopCell = 1;
}

// Owns the mutex and the shared cells. Init, Sample and Shutdown all run with the mutex held, and
// Shutdown also follows a failed Init, so it must cope with any member still null.
struct Sampler {
  uint32_t sema = 0;
  ErrorStatisticsRecord* table = nullptr;
  uint8_t* reset = nullptr;
  float* filter = nullptr;
  float* interval = nullptr;
  uint8_t* stop = nullptr;
  // Set once the block is out, so that Shutdown after a failed Init leaves the shared block alone.
  bool published = false;

  bool Init();
  void Sample();
  void Shutdown();
};

// A negative value prints as the unsigned number it converts to.
void PrintValue(const char* head, float v) {
  // Going through int64_t keeps the conversion defined, as a negative float cast straight to
  // unsigned is not: -1.0 prints as 0xffffffff.
  if (v < 0.0f) std::printf("%s0x%x\n", head, static_cast<unsigned>(static_cast<int64_t>(v)));
  else std::printf("%s%f\n", head, v);
}

void AllocationError() { std::printf("ErrorServiceTask: Memory allocation error\n"); }

bool Sampler::Init() {
  table = static_cast<ErrorStatisticsRecord*>(OS_GraphicsCalloc(QV_STATS_COUNT, sizeof(ErrorStatisticsRecord)));
  reset = static_cast<uint8_t*>(OS_GraphicsMalloc(1));
  filter = static_cast<float*>(OS_GraphicsMalloc(4));
  interval = static_cast<float*>(OS_GraphicsMalloc(4));
  stop = static_cast<uint8_t*>(OS_GraphicsMalloc(1));
  // Nothing is freed on failure here or below; ErrorServiceTask calls Shutdown in either case, and
  // that releases whatever was obtained.
  if (table == nullptr || reset == nullptr || filter == nullptr || interval == nullptr || stop == nullptr) {
    AllocationError();
    return false;
  }
  *reset = 0;
  *filter = 0.0f;
  *interval = 0.2f;
  *stop = 0;
  // ClearCounters reads these globals, which the failed Attach before Init left null in this
  // process.
  g_needToReset = reset;
  g_bErrServiceStop = stop;
  signalStopCell = stop;
  for (uint32_t i = 0; i < QV_STATS_COUNT; ++i) {
    const Description& d = kTable[i];
    ErrorStatisticsRecord& r = table[i];
    r = ErrorStatisticsRecord{};
    r.instances = 1;
    if (d.kind != 0) {
      r.absolute = d.kind != KIND_R;
      r.getter = GetterOf(d.kind);
      r.instances = d.instances;
      // A 0 in the table means the count is not known yet. Such a row gets no array here; Sample
      // allocates one when contexts appear.
      r.perContext = d.instances == 0;
      r.perTransportInput = d.names == NAMES_TRPIN;
      r.group = d.group;
      r.current = Counter(current, d);
      r.previous = Counter(previous, d);
      r.instanceNames = d.names == NAMES_CTXT    ? static_cast<const void*>(kContextPrefix)
                        : d.names == NAMES_TRPIN ? static_cast<const void*>(kTransportInputs)
                        : d.names == NAMES_AUDIN ? static_cast<const void*>(kAudioInputs)
                                                 : nullptr;
    } else {
      r.instances = 0;
    }
    r.longName = d.longName;
    r.shortName = d.shortName;
    r.wholeName = d.wholeName;
    if (r.instances > 0) {
      r.values = static_cast<float*>(OS_GraphicsCalloc(r.instances, sizeof(float)));
      if (r.values == nullptr) {
        AllocationError();
        return false;
      }
    }
    if (r.getter == nullptr || r.values == nullptr) r.status = noDataError;
  }
  // Must come last: from here on other processes see a running service, and QVStatisticsInfo reads
  // the records without the mutex.
  Publish(sema, table, reset, filter, interval, stop);
  published = true;
  return true;
}

// Needs the mutex held, because it rewrites and may free the value arrays that QVStatistics reads
// under it. All groups are fetched first, so the rows of one pass share one set of snapshots.
void Sampler::Sample() {
  GetGroupVideoInformation(displayUnit_all, &current.video);
  GetGroupAudioInformation(&current.audio);
  GetGroupTransportInformation(&current.transport);
  GetGroupVideoContextInformation(&current.contexts, &current.context);
  GetGroupGraphicsInformation(&current.graphics);
  GetGroupIsrInformation(&current.isr);
  // The stop cell is tested per row, so a stop request also cuts a pass short.
  for (uint32_t k = 0; k < QV_STATS_COUNT && !*stop; ++k) {
    ErrorStatisticsRecord& r = table[k];
    if (r.getter == nullptr) continue;
    if (r.perContext) {
      uint32_t n = current.contexts > QV_STATS_CONTEXTS ? QV_STATS_CONTEXTS : current.contexts;
      // Going from 2 contexts to 4 brings a new zeroed array, so smoothed rates start afresh.
      // Going from 4 to 1 keeps the array and just lowers the count.
      if (n > r.instances || (n > 0 && r.values == nullptr)) {
        auto* grown = static_cast<float*>(OS_GraphicsCalloc(n, sizeof(float)));
        if (grown == nullptr) {
          AllocationError();
          *stop = 1;
          // The raised stop cell also ends the loop in ErrorServiceTask, which then shuts the
          // service down.
          break;
        }
        if (r.values != nullptr) OS_GraphicsFree(r.values);
        r.values = grown;
      }
      r.instances = static_cast<uint8_t>(n);
    }
    if (r.values == nullptr) continue;
    double f = *filter;
    double iv = *interval;
    for (int i = 0; i < r.instances; ++i) {
      // A rate is old * f + (increment / interval) * (1 - f). With an old value of 30, an
      // increment of 10, an interval of 0.2 s and a filter of 0.5, that is 15 + 25 = 40. Filter 0
      // shows the newest rate, 1 freezes the old one. The interval is the configured one, not a
      // measured time.
      float v = r.getter(i, r.current, r.previous);
      if (r.absolute) r.values[i] = v;
      else r.values[i] = static_cast<float>(static_cast<double>(r.values[i]) * f + (v / iv) * (1.0 - f));
    }
  }
  // Lowered after the loop so that all getters of the pass saw it. ResetAllErrorServiceSelectors
  // raises it under the same mutex, so a request cannot slip in during the pass and be lost.
  if (*reset == 1) *reset = 0;
}

void Sampler::Shutdown() {
  // The empty block goes out first, so no reader takes up the table again.
  if (published) Publish(0, nullptr, nullptr, nullptr, nullptr, nullptr);
  // After an Init that failed part way, the rows it did not reach must read as null here, which
  // relies on the table having been allocated zeroed.
  if (table != nullptr) {
    for (uint32_t i = 0; i < QV_STATS_COUNT; ++i)
      if (table[i].values != nullptr) OS_GraphicsFree(table[i].values);
  }
  // Done before the stop cell is freed, or a late signal would store into released memory.
  signalStopCell = nullptr;
  // Gives the mutex the caller took. A reader waiting for it in LockService then finds the empty
  // block and backs out.
  OS_GiveSemaphore(sema);
  OS_DeleteSemaphore(sema);
  for (void* p : {static_cast<void*>(reset), static_cast<void*>(filter), static_cast<void*>(interval),
                  static_cast<void*>(stop), static_cast<void*>(table)})
    if (p != nullptr) OS_GraphicsFree(p);
}

}  // namespace

extern "C" {

// Moves previous up to current, so it may run once per instance and pass; a second call would
// return 0. Across a wrap, previous 0xFFFFFFFE and current 3 give 5.
float GetErrorStatisticsValues(int instance, uint32_t* cur, uint32_t* prev) {
  ClearCounters(instance, cur, prev);
  uint32_t increment = cur[instance] - prev[instance];  // a wrapped counter still counts right
  prev[instance] = cur[instance];
  return static_cast<float>(increment);
}

// Leaves previous as it is, since no difference is taken. A float holds whole counts exactly up to
// 16777216; larger ones are rounded.
float GetErrorStatisticsAbsoluteValues(int instance, uint32_t* cur, uint32_t* prev) {
  ClearCounters(instance, cur, prev);
  return static_cast<float>(cur[instance]);
}

float GetErrorStatisticsFloatValues(int instance, uint32_t* cur, uint32_t* prev) {
  ClearCounters(instance, cur, prev);
  float v;
  // The counter cell holds the bits of a float, not a number to convert: 0x3F800000 reads as 1.0,
  // and a cleared cell as 0.0.
  std::memcpy(&v, &cur[instance], sizeof v);
  return v;
}

void ErrorServiceTask(void) {
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  // The first signal asks for an orderly stop; the handler is then removed, so a repeat of the
  // same signal takes its default action and ends the process.
  sa.sa_flags = SA_RESETHAND;
  sigemptyset(&sa.sa_mask);
  // A process forked from a task inherits that task's mask, and the player
  // blocks every signal in its tasks: these three must reach the handler.
  sigset_t handled;
  sigemptyset(&handled);
  for (int s : {SIGHUP, SIGINT, SIGTERM}) {
    sigaction(s, &sa, nullptr);
    sigaddset(&handled, s);
  }
  pthread_sigmask(SIG_UNBLOCK, &handled, nullptr);
  if (Attach()) return;
  Sampler sm;
  sm.sema = OS_CreateMutexSemaphore("ErrorServiceSema4");
  if (sm.sema == 0) return;
  OS_TakeSemaphore(sm.sema);
  // Two starts close together fork two samplers: the one that finds the
  // other's block under the mutex leaves.
  if (Attach()) {
    // Leaves without Shutdown, which would delete the mutex and not merely give it.
    OS_GiveSemaphore(sm.sema);
    return;
  }
  bool ok = sm.Init();
  OS_GiveSemaphore(sm.sema);
  // ok is tested first because after a failed Init the stop pointer may be null.
  while (ok && !*sm.stop) {
    // Waits without the mutex so readers get their turn. At 1000 ticks per second, the starting
    // interval of 0.2 s gives 200 ticks. A changed interval takes effect from the next wait.
    OS_Delay(static_cast<uint32_t>(OS_GetTicksPerSecond() * static_cast<double>(*sm.interval)));
    OS_TakeSemaphore(sm.sema);
    sm.Sample();
    OS_GiveSemaphore(sm.sema);
  }
  // Shutdown expects the mutex held and releases it itself.
  OS_TakeSemaphore(sm.sema);
  sm.Shutdown();
}

uint32_t StartStopErrorServices(uint8_t start) {
  bool running = Attach();
  if (!start) {
    if (!running) {
      std::printf("Error Services is Not running\n");
      return notActiveError;
    }
    // This just raises the stop cell. The sampler may still be in its delay when noError is
    // returned, so a start right afterwards can find the service still running.
    StopErrorServiceTask();
    return noError;
  }
  if (running) {
    std::printf("Error Services is already running!\n");
    return alreadyActiveError;
  }
  // The child inherits a copy of the stdio buffers and flushes it before it exits; text pending on
  // a file stream would otherwise come out twice.
  std::fflush(nullptr);
  // For the parent, noError means that the fork worked. The child can still fail in Init, which
  // IsErrorServicesRunning would show.
  pid_t pid = ::fork();
  if (pid < 0) {
    std::printf("Creation of process failed\n");
    return outOfOSResourcesError;
  }
  if (pid == 0) {
    sched_param p{};
    p.sched_priority = sched_get_priority_min(SCHED_OTHER);
    // The child inherits the caller's scheduling; this puts the sampler on the ordinary
    // time-sharing policy even when a real-time task started it.
    sched_setscheduler(0, SCHED_OTHER, &p);
    ::setsid();
    [[maybe_unused]] int cwd = ::chdir("/");  // "/" is always there
    ::umask(0);
    // The standard descriptors go to /dev/null rather than stay closed, so
    // that no file the sampler opens later takes their numbers and gets
    // its prints.
    int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd) {
      if (null >= 0) ::dup2(null, fd);
      else ::close(fd);
    }
    // If open returned 0, 1 or 2, that descriptor is itself one of the standard three and has to
    // stay open.
    if (null > 2) ::close(null);
    ErrorServiceTask();
    // _exit runs no exit handlers or static destructors, which belong to the parent's program, and
    // flushes no streams, hence the explicit flush.
    std::fflush(nullptr);
    ::_exit(0);
  }
  return noError;
}

int IsErrorServicesRunning(void) { return Attach() ? 1 : 0; }

// Takes no mutex: it stores one byte that the sampler polls. 1 means the request was made, not
// that the sampler has ended.
int StopErrorServiceTask(void) {
  if (!Running(true)) return 0;
  if (g_bErrServiceStop != nullptr) *g_bErrServiceStop = 1;
  return 1;
}

void ResetAllErrorServiceSelectors(void) {
  if (!Running(true) || !LockService()) return;
  *g_needToReset = 1;
  // Runs under the same mutex as the flag, so no sampling pass can fall between the two.
  ResetGlobalErrorStatistics();
  OS_GiveSemaphore(ErrorService_Sema4);
}

void SetErrorFilter(float filter) {
  if (!Running(true) || !LockService()) return;
  if (!(filter >= 0.0f)) filter = 0.0f;  // NaN too: it would stick in every rate
  // The filter is the weight of the old value, so it has to lie in 0..1; 1.5 becomes 1.
  if (filter > 1.0f) filter = 1.0f;
  *g_errFilter = filter;
  OS_GiveSemaphore(ErrorService_Sema4);
}

void SetErrorServiceSamplingInterval(uint32_t milliseconds) {
  if (!Running(true) || !LockService()) return;
  // 250 gives 0.25 s, 1 to 99 are raised to 0.1 s, and 0 leaves the interval alone. The floor also
  // keeps the divisor in Sample away from zero.
  if (milliseconds >= 100) *g_errSamplingInterval = static_cast<float>(milliseconds / 1000.0);
  else if (milliseconds >= 1) *g_errSamplingInterval = 0.1f;
  OS_GiveSemaphore(ErrorService_Sema4);
}

uint32_t QVStatistics(uint32_t identifier, int32_t instance, float* value) {
  *value = 0.0f;
  // The identifier is checked first, as it becomes an index below. When LockService returns false
  // it holds nothing, so returning here is right; from here on, all paths must reach the give at
  // the end.
  if (!ValidId(identifier) || !LockService()) return notFoundError;
  const ErrorStatisticsRecord& r = ErrorService_Counter[identifier - QV_STATS_FIRST];
  uint32_t result = noError;
  // Covers reserved identifiers and per-context statistics while there are no contexts.
  if (r.instances == 0) {
    result = notFoundError;
  } else if (r.values == nullptr) {
    result = r.status;
  } else if (instance == -1) {
    // -1 asks for the sum over all instances.
    for (int i = 0; i < r.instances; ++i) *value += r.values[i];
  } else {
    int i = r.perTransportInput ? TransportInput(instance) : instance;
    if (i >= 0 && i < r.instances) *value = r.values[i];
    else result = enumerationCompleteError;
  }
  OS_GiveSemaphore(ErrorService_Sema4);
  return result;
}

uint32_t QVStatisticsInfo(uint32_t identifier, int32_t instance, int32_t* maxInstance, const char** text) {
  *maxInstance = 0;
  *text = "";
  // Works without the mutex, as it reads nothing from the shared record but the instance count.
  // Even the fixed names need a running service, because Attach is tested first.
  if (!Attach() || !ValidId(identifier)) return notFoundError;
  uint32_t index = identifier - QV_STATS_FIRST;
  const Description& d = kTable[index];
  // maxInstance is the highest index, not a count: 7 instances give 6, and none give -1.
  int n = ErrorService_Counter[index].instances;
  *maxInstance = n - 1;
  // Names come from this process's own table: the addresses in the shared
  // record are those of the sampler's copy of the library.
  switch (instance) {
    case -3: *text = d.longName; return noError;
    case -2: *text = d.shortName; return noError;
    case -1: *text = d.wholeName; return noError;
    default: break;
  }
  if (instance < 0 || instance >= n) return enumerationCompleteError;
  switch (d.names) {
    case NAMES_CTXT:
      std::snprintf(contextName, sizeof contextName, "%s %d", kContextPrefix, instance);
      *text = contextName;
      break;
    case NAMES_TRPIN:
      // The count comes from the shared record while the name array has a fixed size, so the index
      // is checked against both; beyond the array the text stays empty.
      if (instance < QV_STATS_TRANSPORT_INPUTS) *text = kTransportInputs[instance];
      break;
    case NAMES_AUDIN:
      if (instance < QV_STATS_AUDIO_INPUTS) *text = kAudioInputs[instance];
      break;
    default: break;
  }
  return noError;
}

// The range includes reserved identifiers: 6094 - 6000 + 1 = 95.
uint32_t GetErrorServiceFirstStatistic(void) { return QV_STATS_FIRST; }
uint32_t GetErrorServiceLastStatistic(void) { return QV_STATS_LAST; }
uint32_t GetErrorServiceNumStatistics(void) { return QV_STATS_COUNT; }

void PrintErrorDesc(uint32_t identifier, int32_t instance) {
  int32_t max = 0;
  const char* text = "";
  uint32_t r = QVStatisticsInfo(identifier, instance, &max, &text);
  std::printf("%d %s\n\n", max, r == noError ? text : ErrorString(r));
}

void PrintErrorInsStatisticsInfo(int32_t instance) {
  for (uint32_t id = QV_STATS_FIRST; id <= QV_STATS_LAST; ++id) {
    int32_t max = 0;
    const char* name = "";
    // -2 fetches the short name, whatever instance the caller asked for; that instance goes to
    // QVStatistics below, so -1 lists totals.
    QVStatisticsInfo(id, -2, &max, &name);
    float v = 0.0f;
    uint32_t r = QVStatistics(id, instance, &v);
    if (r == noError) std::printf("%-11s:%f\n", name, v);
    else std::printf("%-11s:%s\n", name, ErrorString(r));
  }
}

void DumpErrorStatistics(void) {
  for (uint32_t id = QV_STATS_FIRST; id <= QV_STATS_LAST; ++id) {
    int32_t max = 0;
    const char* name = "";
    uint32_t r = QVStatisticsInfo(id, -2, &max, &name);
    std::printf("%s:\t", name);
    if (r >= generalError) {
      std::printf("%-11s:%s\n", name, ErrorString(r));
      continue;
    }
    // With a single instance the sum that -1 asks for is that instance's value. A reserved
    // identifier has max -1 and also lands here, printing the preset 0.
    if (max <= 0) {
      float v = 0.0f;
      QVStatistics(id, -1, &v);
      PrintValue("", v);
      continue;
    }
    std::printf("\n");
    // Plain indexes suit transport statistics too, since TransportInput passes 0..6 through
    // unchanged.
    for (int32_t i = 0; i <= max; ++i) {
      float v = 0.0f;
      QVStatistics(id, i, &v);
      int32_t m = 0;
      const char* inst = "";
      QVStatisticsInfo(id, i, &m, &inst);
      char head[64];
      std::snprintf(head, sizeof head, "\t%s:\t", inst);
      PrintValue(head, v);
    }
  }
}

// Prints the raw record the caller supplies and does not consult the service table, so it needs no
// running sampler. The first counter is printed once, the others per transport input.
void DumpTransportInformation(const GroupTransportInformation* t) {
  std::printf("RetnumPESBufferOverflow = %d \n", static_cast<int>(t->RetnumPESBufferOverflow));
  for (int i = 0; i < QV_STATS_TRANSPORT_INPUTS; ++i) {
    std::printf("RetnumPESErrorsPack = %d \n", static_cast<int>(t->RetnumPESErrorsPack[i]));
    std::printf("RetnumTSErrorPacketsPack = %d \n", static_cast<int>(t->RetnumTSErrorPacketsPack[i]));
    std::printf("RetnumSectionCRCErrorsPack = %d \n", static_cast<int>(t->RetnumSectionCRCErrorsPack[i]));
    std::printf("RetnumPCRLatePack = %d \n", static_cast<int>(t->RetnumPCRLatePack[i]));
    std::printf("RetnumPCRResetPack = %d \n", static_cast<int>(t->RetnumPCRResetPack[i]));
    std::printf("RetnumPCRPacketsPack = %d \n", static_cast<int>(t->RetnumPCRPacketsPack[i]));
    std::printf("RetnumSectionPacketsPack = %d \n", static_cast<int>(t->RetnumSectionPacketsPack[i]));
    std::printf("RetnumSectionBytesPack = %d \n", static_cast<int>(t->RetnumSectionBytesPack[i]));
  }
}

}  // extern "C"
