// What a simulated driver implements, and the services the board gives it.
// See README.md in this folder for how to add a driver.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "halyard/board/types.h"

namespace halyard::board {

// --- Holders ----------------------------------------------------------------
// The process that holds something the board handed out (a FIFO id, a block,
// a context, a semaphore it took). Every process that issues a request is
// recorded once, by process id and start time, so that a reused pid is a
// new holder. When a holder's process has ended, the board runs each
// driver's release hook for it, as a kernel driver's release handler runs
// when a process's last descriptor closes.
using Holder = std::uint32_t;
inline constexpr Holder kBoardHolder = 0;  // the board itself: never released

// One request as a driver sees it.
struct Call {
  const char* node;        // fixed path of the node, "/dev/QVOsal"
  std::uint32_t request;   // (group << 16) + index
  void* block;             // the caller's argument block (caller's address space)
  void* state;             // this driver's shared state (nullptr if it has none)
  int fd;                  // the caller's descriptor of the node
  Holder holder = kBoardHolder;  // the calling process
};

// A request handler returns >= 0 on success, or -1 with errno set, exactly
// like the system call; Fail() does both.
using RequestFn = int (*)(Call& call);
inline int Fail(int err) {
  errno = err;
  return -1;
}

struct RequestHandler {
  std::uint32_t request;
  RequestFn fn;
};

// The caller's argument block as a T, or nullptr with errno EFAULT when the
// caller passed none.
template <typename T>
T* BlockOf(Call& call) {
  if (call.block == nullptr) errno = EFAULT;
  return static_cast<T*>(call.block);
}

namespace detail {
template <typename Fn>
struct BlockParameter;
template <typename T>
struct BlockParameter<int (*)(Call&, T*)> {
  using type = T;
};
}  // namespace detail

// A handler of a request that has an argument block, `int Fn(Call&, T*)`,
// enters the table as {request, WithBlock<Fn>}: a call without a block is
// refused with EFAULT there, so Fn always gets one.
template <auto Fn>
int WithBlock(Call& call) {
  using T = typename detail::BlockParameter<decltype(Fn)>::type;
  if (call.block == nullptr) return Fail(EFAULT);
  return Fn(call, static_cast<T*>(call.block));
}

// A driver (or one component of a driver: several may share a node, each
// serving its own request numbers with its own state). Every member has a
// default, so a driver names only what it has.
struct Driver {
  const char* name = nullptr;  // unique, e.g. "osal", "transport.fifo"
  const char* node = nullptr;  // fixed path it serves, e.g. "/dev/QVTransport"
  std::size_t state_size = 0;  // bytes of shared state (zeroed before load); 0 for none
  // Runs once in `qvboard load`, after the state is zeroed: initialise the
  // process-shared mutexes and conditions (InitSharedMutex/InitSharedCond),
  // create files (CreateBoardFile). Returns 0, or an errno to fail the load.
  int (*load)(void* state) = nullptr;
  // Runs in `qvboard unload` before the files go: wake waiters.
  void (*unload)(void* state) = nullptr;
  // Appends the driver's lines to `qvboard status`.
  void (*status)(const void* state, std::string& out) = nullptr;
  const RequestHandler* requests = nullptr;
  std::size_t request_count = 0;
  // Optional: serves Map() on the node. Returns the address or MAP_FAILED
  // with errno. Map board files with MapBoardFile.
  void* (*map)(void* state, void* addr, std::size_t length, int prot, int flags, off_t offset) = nullptr;
  // Optional: serve Read() and Write() on the node (entries whose text the
  // driver renders, such as registry entries under /proc). `offset` is the
  // descriptor's position, which the seam moves by the result.
  ssize_t (*read)(void* state, void* buf, std::size_t count, off_t offset) = nullptr;
  ssize_t (*write)(void* state, const void* buf, std::size_t count, off_t offset) = nullptr;
  // Optional: gives back everything `holder` held, once its process has
  // ended. Runs once per holder, in whichever process found it dead, with no
  // lock of the board held; takes the driver's own lock. Hooks run by
  // ascending release_order (then name): what refers to FIFO ids or blocks
  // goes before the pools that hand them out.
  void (*release)(void* state, Holder holder) = nullptr;
  int release_order = 0;
};

// Release orders of the pools, which go last.
inline constexpr int kReleaseDeviceMemory = 90;
inline constexpr int kReleaseFifoIds = 100;

// Adds a driver to the table. Call it from a static registrar in the
// driver's own file (HALYARD_DRIVER below); the table is complete before
// main() runs because this library is a shared object.
void RegisterDriver(const Driver& driver);

namespace detail {
template <std::size_t N>
Driver WithRequests(Driver d, const RequestHandler (&table)[N]) {
  d.requests = table;
  d.request_count = N;
  return d;
}
inline Driver WithRequests(Driver d, std::nullptr_t) { return d; }
}  // namespace detail

// Registers a driver, written inside the driver's namespace after its table
// of requests (nullptr for none); the fields it has follow by name, in the
// order of Driver, and what it leaves out stays empty:
//   HALYARD_DRIVER(gfx_memory, kRequests, .name = "gfx.memory", .node = "/dev/QVGFX",
//                  .state_size = sizeof(State), .load = Load, .release = Release)
#define HALYARD_DRIVER(ident, table, ...)                                                  \
  namespace {                                                                              \
  const bool ident##_registered = [] {                                                     \
    ::halyard::board::RegisterDriver(                                                      \
        ::halyard::board::detail::WithRequests(::halyard::board::Driver{__VA_ARGS__}, table)); \
    return true;                                                                           \
  }();                                                                                     \
  }

// The shared state of a driver by name in this process's mapping of the
// board, or nullptr when the board is not loaded or has no such driver.
// For board-side code (activity threads, qvboard verbs, tests) that acts on
// a driver's state outside a request.
void* DriverState(const char* name);
template <typename T>
T* DriverStateAs(const char* name) {
  return static_cast<T*>(DriverState(name));
}

// --- Holders, driver side ---------------------------------------------------

// The calling process as a holder (recorded on first use); kBoardHolder when
// no board is loaded or the table of holders is full.
Holder CallerHolder();
// False once the holder's process has ended (kBoardHolder is always alive).
bool HolderAlive(Holder holder);
// The holder's process id, 0 when unknown.
int HolderPid(Holder holder);
// "pid 1234 (halyardd)", for status lines.
std::string HolderLabel(Holder holder);
// Runs the release hooks for every holder whose process has ended; returns
// how many holders were released. Call it when a request finds a resource
// used up or held by another holder, with no lock of the board held.
int ReapDeadHolders();
// The process ids of the living holders (what still runs on the board).
std::vector<int> LivingHolderPids();

// --- Process-shared robust synchronisation inside the state ---------------
// Mutexes recover from an owner that died (EOWNERDEAD is made consistent).
// Conditions are a futex word kept in the pthread_cond_t's storage, not
// glibc condition variables: a process that ends (or is killed) while one
// of its threads waits leaves nothing behind, where a glibc condition
// variable keeps the dead waiter counted and the next broadcast then waits
// for it for ever, holding the driver's mutex. Waits use CLOCK_MONOTONIC;
// callers wait in a loop on their own predicate (wake-ups may be spurious).
void InitSharedMutex(pthread_mutex_t* m);
void InitSharedCond(pthread_cond_t* c);
void LockShared(pthread_mutex_t* m);
inline void UnlockShared(pthread_mutex_t* m) { pthread_mutex_unlock(m); }

class SharedLock {
 public:
  explicit SharedLock(pthread_mutex_t* m) : m_(m) { LockShared(m_); }
  ~SharedLock() { UnlockShared(m_); }
  SharedLock(const SharedLock&) = delete;
  SharedLock& operator=(const SharedLock&) = delete;
  pthread_mutex_t* mutex() const { return m_; }

 private:
  pthread_mutex_t* m_;
};

// A handler's opening: the driver's state (a T with a `lock` member), locked
// until the handler returns. It stands where a T* would.
template <typename T>
class LockedState {
 public:
  explicit LockedState(Call& c) : st_(static_cast<T*>(c.state)), lock_(&st_->lock) {}
  T* operator->() const { return st_; }
  operator T*() const { return st_; }

 private:
  T* st_;
  SharedLock lock_;
};

// Absolute CLOCK_MONOTONIC deadline `ticks` OS ticks (10 ms) from now.
timespec DeadlineAfterTicks(std::uint32_t ticks);
timespec DeadlineAfterMs(std::int64_t ms);
// Waits on `c` (locked by `lock`); false when the deadline passed.
// Pass deadline nullptr to wait without limit.
bool WaitShared(pthread_cond_t* c, SharedLock& lock, const timespec* deadline);
// Wakes every waiter of `c` (call it with the condition's mutex held).
void BroadcastShared(pthread_cond_t* c);

// A request on a descriptor of `node` that board-side code keeps in *fd:
// opened on first use, and once more when its board went away under it
// (ENODEV: the board was unloaded and loaded again).
int RequestKept(int* fd, const char* node, std::uint32_t request, void* block);

// --- Board files ----------------------------------------------------------

// Host path of a file of the board: $HALYARD_ROOT/dev/<name>.
std::string BoardFilePath(const std::string& name);
// Creates (or truncates to) a board file of `size` bytes (sparse) during
// load; Unload removes it. 0 or an errno.
int CreateBoardFile(const std::string& name, std::size_t size);

// Unload removes exactly what load made: a load hook that makes a file or
// a directory under the root notes it here (a fixed path, "/proc/ksyms").
// Unload removes the noted paths newest first, a directory only when it is
// empty. Outside a load, noting does nothing.
void NoteMadeByLoad(const std::string& fixed_path);
// mkdir -p of a fixed path under the root; notes each directory it made.
// 0 or an errno.
int MakeDirectories(const std::string& fixed_path);
// The same for what outlives the board (the appliance's disk): notes nothing,
// so unload leaves it.
int MakeLastingDirectories(const std::string& fixed_path);
// Maps a board file shared. MAP_FAILED with errno on failure.
void* MapBoardFile(const std::string& name, void* addr, std::size_t length, int prot, int flags,
                   off_t offset);

// --- rtf FIFOs, driver side -----------------------------------------------
// The driver end of FIFO `id`. Writes never block: data waits in the FIFO
// until the user task reads it, as in the kernel's rtf buffers.
// Returns the bytes written, or -1 with errno (EAGAIN when the FIFO is full,
// EINVAL for a bad id, ENOENT when the board is not loaded). Records of at
// most 4096 bytes are written whole.
ssize_t FifoPush(int id, const void* data, std::size_t length);
// Reads what the user task wrote into FIFO `id` (answer FIFOs). Waits at
// most timeout_ms (-1: forever). Returns the bytes read, 0 on time-out, -1.
ssize_t FifoPull(int id, void* data, std::size_t length, int timeout_ms);
// Discards anything left in FIFO `id` and closes this process's driver end.
void FifoReset(int id);

}  // namespace halyard::board
