// The simulated graphics driver "/dev/QVGFX", memory and system part: device
// memory in three pools with placement limits and tagged blocks, the memory
// report, the reserved CPU window and its allocator, the copy and maker
// command requests, and group 6 (the system-wide block with the system
// semaphore, the statistics block, the trace switches). All bookkeeping is in
// the board state, so a block allocated by one process may be freed by another.
#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <cstring>
#include <string>

#include "halyard/board/board.h"
#include "halyard/board/driver.h"
#include "halyard/board/gfx_errstats.h"
#include "halyard/board/gfx.h"
#include "halyard/board/gfx_blocks.h"
#include "halyard/board/osal.h"
#include "halyard/hostroot.h"

namespace halyard::board::gfx {
namespace {

constexpr const char* kDriverName = "gfx.memory";
constexpr const char* kNode = "/dev/QVGFX";
constexpr const char* kMemFile = kDeviceMemoryFile;
constexpr const char* kWindowFile = "qvgfx.window";
constexpr int kMaxDevBlocks = 2048;
constexpr int kMaxWinBlocks = 32768;
// Result codes written into blocks.
constexpr std::uint32_t kIllegalOperation = 3704;
constexpr std::uint32_t kOutOfQVPhysMemory = 3702;
constexpr std::uint32_t kOutOfCPUMemory = 3701;

struct DevBlock {
  std::uint32_t offset, size;
  std::uint32_t pool;
  Holder holder;
  char tag[256];
};
// Reserved window records are shared: another process may use and free
// them (the region pools hand nodes of one process's chunks to all), so
// they stay when their holder ends, until no process is up any more: the
// last one tore the system down, or ended too.
struct WinBlock {
  std::uint32_t offset, size;
  Holder holder;
};

struct State {
  pthread_mutex_t lock;
  std::uint32_t dev_count;
  DevBlock dev[kMaxDevBlocks];  // sorted by offset
  std::uint32_t win_count;
  WinBlock win[kMaxWinBlocks];  // sorted by offset
  QVSysInitShareVariables_t sys;
  bool sys_sema_dropped;
  QVErrServSharedBlock_t errserv;
  Holder errserv_holder;  // the sampler that published the statistics block
  QVTraceSwitches_t trace;
  std::uint64_t dev_refusals;
  std::uint64_t win_released;  // records of ended processes freed at a tear-down
};

struct PoolRange {
  const char* name;
  std::uint32_t start, end;
};
constexpr PoolRange kPools[3] = {{"main", kMainPoolStart, kMainPoolEnd},
                                 {"aux", kAuxPoolStart, kAuxPoolEnd},
                                 {"aux2", kAux2PoolStart, kAux2PoolEnd}};

// Placement limits: which bit means what is this driver's choice. The bits
// of the library's graphics masks (0x88001 and 0x88021 for pixels, 0xA0001
// for colour tables, 0x21 from the top) are asked with either display unit,
// so they reach the top of device memory: a lower limit would shut every
// auxiliary pool out of those masks. A few other bits keep a block low.
constexpr std::uint32_t kAll = kDeviceMemorySize - 1;
constexpr std::uint32_t kLimits[QV_NUM_MEM_CONSTRAINTS] = {
    kAll, kAll, kAll, kAll, 0x01FFFFFF, kAll, kAll, kAll, kAll, kAll, kAll,
    kAll, kAll, kAll, kAll, kAll,       kAll, kAll, kAll, kAll, kAll, 0x007FFFFF};
static_assert(kAuxPoolStart > 0x01FFFFFF && kAux2PoolStart > 0x01FFFFFF,
              "the low limits lie in the main pool");

State* S(Call& c) { return static_cast<State*>(c.state); }

std::uint32_t AlignUp(std::uint64_t v, std::uint32_t a) {
  return static_cast<std::uint32_t>((v + a - 1) / a * a);
}

// First fit (or last fit from the top) of `size` bytes inside [lo, hi)
// among the sorted blocks. Returns false when there is no room.
template <typename Block>
bool FindGap(const Block* blocks, std::uint32_t count, std::uint32_t lo, std::uint32_t hi,
             std::uint32_t size, std::uint32_t align, bool from_top, std::uint32_t* out) {
  if (hi <= lo || size == 0 || size > hi - lo) return false;
  // Gap k lies between block k-1 and block k (k = 0..count).
  auto gap = [&](std::uint32_t k, std::uint64_t* gs, std::uint64_t* ge) {
    *gs = k == 0 ? 0 : static_cast<std::uint64_t>(blocks[k - 1].offset) + blocks[k - 1].size;
    *ge = k == count ? UINT64_MAX : blocks[k].offset;
    *gs = std::max<std::uint64_t>(*gs, lo);
    *ge = std::min<std::uint64_t>(*ge, hi);
  };
  for (std::uint32_t i = 0; i <= count; ++i) {
    std::uint32_t k = from_top ? count - i : i;
    std::uint64_t gs, ge;
    gap(k, &gs, &ge);
    if (ge <= gs) continue;
    if (from_top) {
      if (ge - gs < size) continue;
      std::uint64_t at = (ge - size) / align * align;
      if (at >= gs) {
        *out = static_cast<std::uint32_t>(at);
        return true;
      }
    } else {
      std::uint64_t at = AlignUp(gs, align);
      if (at + size <= ge) {
        *out = static_cast<std::uint32_t>(at);
        return true;
      }
    }
  }
  return false;
}

template <typename Block>
std::uint32_t InsertSorted(Block* blocks, std::uint32_t* count, const Block& b) {
  std::uint32_t i = 0;
  while (i < *count && blocks[i].offset < b.offset) ++i;
  std::memmove(&blocks[i + 1], &blocks[i], (*count - i) * sizeof(Block));
  blocks[i] = b;
  *count += 1;
  return i;
}

template <typename Block>
bool RemoveAt(Block* blocks, std::uint32_t* count, std::uint32_t offset) {
  for (std::uint32_t i = 0; i < *count; ++i) {
    if (blocks[i].offset == offset) {
      std::memmove(&blocks[i], &blocks[i + 1], (*count - i - 1) * sizeof(Block));
      *count -= 1;
      return true;
    }
  }
  return false;
}

// The memory report, rewritten on every change so that a reader finds it
// current. Written aside and renamed, so a reader never sees half a report.
std::string ReportText(const State* s) {
  std::string text = "QV physical memory usage\n";
  char line[400];
  for (int p = 0; p < 3; ++p) {
    std::uint32_t used = 0, n = 0;
    for (std::uint32_t i = 0; i < s->dev_count; ++i)
      if (s->dev[i].pool == static_cast<std::uint32_t>(p)) used += s->dev[i].size, ++n;
    std::uint32_t size = kPools[p].end - kPools[p].start;
    std::snprintf(line, sizeof line,
                  "pool %-4s 0x%08X-0x%08X size 0x%08X used 0x%08X free 0x%08X blocks %u\n",
                  kPools[p].name, QV_UNCACHED_BASE + kPools[p].start, QV_UNCACHED_BASE + kPools[p].end,
                  size, used, size - used, n);
    text += line;
  }
  for (std::uint32_t i = 0; i < s->dev_count; ++i) {
    const DevBlock& b = s->dev[i];
    std::snprintf(line, sizeof line, "  0x%08X 0x%08X %-4s %s\n", QV_UNCACHED_BASE + b.offset, b.size,
                  kPools[b.pool].name, b.tag);
    text += line;
  }
  return text;
}

void WriteReport(const State* s) {
  std::string dir = HostPath("/proc/qv3");
  std::string text = ReportText(s);
  ::mkdir(HostPath("/proc").c_str(), 0755);
  ::mkdir(dir.c_str(), 0755);
  std::string path = HostPath(kMemStatPath);
  std::string tmp = path + ".tmp" + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  ssize_t w = ::write(fd, text.data(), text.size());
  ::close(fd);
  if (w == static_cast<ssize_t>(text.size())) ::rename(tmp.c_str(), path.c_str());
  else ::unlink(tmp.c_str());
}

// --- device memory ---------------------------------------------------------

// Places a block for `b` (lock held); false when there is no room.
bool Place(State* s, GetQVPhysMemory_t* b, Holder holder) {
  const PoolRange& pool = kPools[b->dispUnit];
  std::uint64_t hi = pool.end;
  for (int i = 0; i < QV_NUM_MEM_CONSTRAINTS; ++i)
    if (b->useFlags & (1u << i)) hi = std::min<std::uint64_t>(hi, static_cast<std::uint64_t>(kLimits[i]) + 1);
  std::uint32_t size = AlignUp(b->requestedSize, kDeviceAlign);
  std::uint32_t at = 0;
  if (s->dev_count >= static_cast<std::uint32_t>(kMaxDevBlocks) ||
      !FindGap(s->dev, s->dev_count, pool.start, static_cast<std::uint32_t>(hi), size, kDeviceAlign,
               b->allocFromTop != 0, &at))
    return false;
  DevBlock nb{};
  nb.offset = at;
  nb.size = size;
  nb.pool = b->dispUnit;
  nb.holder = holder;
  std::memcpy(nb.tag, b->tagString, sizeof nb.tag);
  nb.tag[sizeof nb.tag - 1] = '\0';
  InsertSorted(s->dev, &s->dev_count, nb);
  b->offset = at;
  return true;
}

int GetPhysMemory(Call& c, GetQVPhysMemory_t* b) {
  State* s = S(c);
  b->err = 0;
  b->offset = 0;
  if (b->dispUnit > displayUnit_all || b->requestedSize == 0) {
    b->err = kIllegalOperation;
    return 0;
  }
  bool placed;
  {
    SharedLock g(&s->lock);
    placed = Place(s, b, c.holder);
  }
  // No room: what ended processes held comes back first.
  if (!placed && ReapDeadHolders() > 0) {
    SharedLock g(&s->lock);
    placed = Place(s, b, c.holder);
  }
  SharedLock g(&s->lock);
  if (!placed) {
    b->err = kOutOfQVPhysMemory;
    s->dev_refusals += 1;
  }
  WriteReport(s);
  return 0;
}

int FreePhysMemory(Call& c, FreeQVPhysMemory_t* b) {
  State* s = S(c);
  SharedLock g(&s->lock);
  if (!RemoveAt(s->dev, &s->dev_count, b->block)) return Fail(EINVAL);
  WriteReport(s);
  return 0;
}

int GetMemorySize(Call&, GetQVMemorySize_t* b) {
  b->qv_memory_length = kDeviceMemorySize;
  return 0;
}

int FreeCPUMemory(Call&) {
  // This driver hands out no kernel CPU memory, so nothing can be freed.
  return Fail(EINVAL);
}

int GetPools(Call& c, GetQVPhysMemoryPools_t* b) {
  State* s = S(c);
  SharedLock g(&s->lock);
  memoryPool* out[3] = {&b->mainMemPool, &b->auxMemPool, &b->aux2MemPool};
  for (int p = 0; p < 3; ++p) {
    memoryPool& m = *out[p];
    m = memoryPool{};
    m.memoryPoolBottom = QV_UNCACHED_BASE + kPools[p].start;
    m.memoryPoolTop = QV_UNCACHED_BASE + kPools[p].end;
    m.memoryPoolThreshold = m.memoryPoolTop;
    m.poolSize = kPools[p].end - kPools[p].start;
    for (std::uint32_t i = 0; i < s->dev_count; ++i)
      if (s->dev[i].pool == static_cast<std::uint32_t>(p)) m.numBlocks += 1;
    m.poolStartAddr = m.memoryPoolBottom;
    m.poolEndAddr = m.memoryPoolTop;
  }
  if (b->memConstraintArray != 0) {
    auto* limits = reinterpret_cast<std::uint32_t*>(b->memConstraintArray);
    std::uint32_t n = std::min<std::uint32_t>(b->numArrayMembers, QV_NUM_MEM_CONSTRAINTS);
    for (std::uint32_t i = 0; i < n; ++i) limits[i] = kLimits[i];
  }
  return 0;
}

int MemoryCopy(Call&, QVMemoryCopy_t* b) {
  auto in = [](std::uint64_t off, std::uint64_t len) { return off + len <= kDeviceMemorySize; };
  if (!in(b->first, b->length) || !in(b->second, b->length)) {
    b->result = kIllegalOperation;
    return 0;
  }
  int fd = ::open(BoardFilePath(kMemFile).c_str(), O_RDWR);
  if (fd < 0) return Fail(ENODEV);
  void* p = ::mmap(nullptr, kDeviceMemorySize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  if (p == MAP_FAILED) return Fail(ENOMEM);
  auto* base = static_cast<std::uint8_t*>(p);
  std::memmove(base + b->first, base + b->second, b->length);
  ::munmap(p, kDeviceMemorySize);
  b->result = 0;
  return 0;
}

int Varnholt(Call&, QVvarnholt_t* b) {
  // No maker command is served by this board.
  b->err = kIllegalOperation;
  return 0;
}

// --- reserved CPU window ----------------------------------------------------

int ReservedAlloc(Call& c, memalloc_t* b) {
  State* s = S(c);
  SharedLock g(&s->lock);
  b->block = 0;
  b->err = 0;
  std::uint32_t size = AlignUp(b->size == 0 ? 1 : b->size, kWindowAlign);
  std::uint32_t at = 0;
  if (s->win_count >= static_cast<std::uint32_t>(kMaxWinBlocks) ||
      !FindGap(s->win, s->win_count, 0, kReservedWindowSize, size, kWindowAlign, false, &at)) {
    b->err = kOutOfCPUMemory;
    return 0;
  }
  InsertSorted(s->win, &s->win_count, WinBlock{at, size, c.holder});
  b->block = at;
  return 0;
}

int ReservedFree(Call& c, memfree_t* b) {
  State* s = S(c);
  SharedLock g(&s->lock);
  if (!RemoveAt(s->win, &s->win_count, b->block)) return Fail(EINVAL);
  return 0;
}

int ReservedSize(Call&, GetCpuReservedMemorySize_t* b) {
  b->size = kReservedWindowSize;
  return 0;
}

// --- group 6 ------------------------------------------------------------------

int SysInitGet(Call& c, QVSysInitShareVariables_t* b) {
  State* s = S(c);
  SharedLock g(&s->lock);
  // The system semaphore and the composer's queues are the OS driver's,
  // made when the board was loaded.
  s->sys.QVSysInit_Sema4 = s->sys_sema_dropped ? 0 : osal::SystemSemaphore();
  osal::AribTransactionQueues(s->sys.aribTransactionQid);
  *b = s->sys;
  return 0;
}

// After the last process up tore the system down, nothing uses the
// records that ended processes left in the window any more.
void FreeRecordsOfEnded(State* s, Holder caller) {
  std::map<Holder, bool> alive;
  std::uint32_t kept = 0;
  for (std::uint32_t i = 0; i < s->win_count; ++i) {
    const WinBlock& w = s->win[i];
    bool keep = w.holder == kBoardHolder || w.holder == caller;
    if (!keep) {
      auto it = alive.find(w.holder);
      if (it == alive.end()) it = alive.emplace(w.holder, HolderAlive(w.holder)).first;
      keep = it->second;
    }
    if (keep) s->win[kept++] = w;
    else ++s->win_released;
  }
  s->win_count = kept;
}

int SysInitSet(Call& c, QVSysInitShareVariables_t* b) {
  State* s = S(c);
  SharedLock g(&s->lock);
  std::uint32_t sema = s->sys.QVSysInit_Sema4;
  std::uint32_t queues[2] = {s->sys.aribTransactionQid[0], s->sys.aribTransactionQid[1]};
  s->sys = *b;
  s->sys.QVSysInit_Sema4 = sema;  // the semaphore and queues are the drivers'
  s->sys.aribTransactionQid[0] = queues[0];
  s->sys.aribTransactionQid[1] = queues[1];
  return 0;
}

int ErrServGet(Call& c, QVErrServSharedBlock_t* b) {
  State* s = S(c);
  SharedLock g(&s->lock);
  *b = s->errserv;
  return 0;
}

int ErrServSet(Call& c, QVErrServSharedBlock_t* b) {
  State* s = S(c);
  QVErrServSharedBlock_t block = *b;
  {
    SharedLock g(&s->lock);
    s->errserv = block;
    s->errserv_holder = c.holder;
  }
  errstats::ServicePublished(block.words);
  return 0;
}

// Writes a switch cell through the window file, so that it works in a
// process that has not mapped the window.
bool WriteCell(const std::uint32_t* cell, std::uint32_t value) {
  auto a = reinterpret_cast<std::uintptr_t>(cell);
  if (a < QV_RESERVED_WINDOW_ADDRESS || a + 4 > QV_RESERVED_WINDOW_ADDRESS + kReservedWindowSize)
    return false;
  int fd = ::open(BoardFilePath(kWindowFile).c_str(), O_RDWR);
  if (fd < 0) return false;
  bool ok = ::pwrite(fd, &value, 4, static_cast<off_t>(a - QV_RESERVED_WINDOW_ADDRESS)) == 4;
  ::close(fd);
  return ok;
}

int TraceSet(Call& c, QVTraceSwitches_t* b) {
  State* s = S(c);
  SharedLock g(&s->lock);
  s->trace = *b;
  // Before the first bring-up there are no cells yet: the request is kept
  // and fails, as the switches have nowhere to go.
  if (s->sys.uModuleLevelDebug == nullptr || s->sys.uPriorityLevelDebug == nullptr ||
      s->sys.uMaxNestingLevel == nullptr)
    return Fail(ENXIO);
  bool ok = WriteCell(s->sys.uModuleLevelDebug, s->trace.module) &&
            WriteCell(s->sys.uPriorityLevelDebug, s->trace.priority) &&
            WriteCell(s->sys.uMaxNestingLevel, s->trace.maxNesting);
  return ok ? 0 : Fail(EFAULT);
}

std::uint32_t ReadCell(const std::uint32_t* cell) {
  auto a = reinterpret_cast<std::uintptr_t>(cell);
  std::uint32_t v = 0;
  if (a < QV_RESERVED_WINDOW_ADDRESS || a + 4 > QV_RESERVED_WINDOW_ADDRESS + kReservedWindowSize)
    return 0;
  int fd = ::open(BoardFilePath(kWindowFile).c_str(), O_RDONLY);
  if (fd < 0) return 0;
  if (::pread(fd, &v, 4, static_cast<off_t>(a - QV_RESERVED_WINDOW_ADDRESS)) != 4) v = 0;
  ::close(fd);
  return v;
}

int TraceStatus(Call& c) {
  State* s = S(c);
  SharedLock g(&s->lock);
  std::printf("qvtracestatus: module 0x%x priority 0x%x max nesting %d time %u\n",
              ReadCell(s->sys.uModuleLevelDebug), ReadCell(s->sys.uPriorityLevelDebug),
              static_cast<int>(ReadCell(s->sys.uMaxNestingLevel)), s->trace.time);
  std::fflush(stdout);
  return 0;
}

// --- driver frame -------------------------------------------------------------

int Load(void* state) {
  auto* s = static_cast<State*>(state);
  InitSharedMutex(&s->lock);
  if (int e = CreateBoardFile(kMemFile, kDeviceMemorySize)) return e;
  if (int e = CreateBoardFile(kWindowFile, kReservedWindowSize)) return e;
  if (int e = MakeDirectories("/proc/qv3")) return e;
  WriteReport(s);
  NoteMadeByLoad(kMemStatPath);
  return 0;
}

void Unload(void*) {
  ::unlink(HostPath(kMemStatPath).c_str());
  RemoveRegionPoolSegment();
}

// An ended process's device memory goes back; a statistics service it ran
// is no longer running. Its window records stay (see WinBlock).
void Release(void* state, Holder holder) {
  auto* s = static_cast<State*>(state);
  if (s == nullptr) return;
  SharedLock g(&s->lock);
  std::uint32_t kept = 0;
  for (std::uint32_t i = 0; i < s->dev_count; ++i)
    if (s->dev[i].holder != holder) s->dev[kept++] = s->dev[i];
  const bool changed = kept != s->dev_count;
  s->dev_count = kept;
  if (s->errserv_holder == holder) {
    s->errserv = QVErrServSharedBlock_t{};
    s->errserv_holder = kBoardHolder;
  }
  if (changed) WriteReport(s);
}

void StatusLines(const void* state, std::string& out) {
  auto* s = const_cast<State*>(static_cast<const State*>(state));
  struct Held {
    std::uint32_t dev_blocks = 0, dev_bytes = 0, win_blocks = 0, win_bytes = 0;
  };
  std::map<Holder, Held> by_holder;
  char line[200];
  {
    SharedLock g(&s->lock);
    std::snprintf(line, sizeof line,
                  "gfx: device memory 0x%08X bytes, %u blocks, %llu refused; window 0x%08X bytes, %u "
                  "blocks; system semaphore %u\n",
                  kDeviceMemorySize, s->dev_count, static_cast<unsigned long long>(s->dev_refusals),
                  kReservedWindowSize, s->win_count, s->sys.QVSysInit_Sema4);
    for (std::uint32_t i = 0; i < s->dev_count; ++i) {
      Held& h = by_holder[s->dev[i].holder];
      h.dev_blocks += 1;
      h.dev_bytes += s->dev[i].size;
    }
    for (std::uint32_t i = 0; i < s->win_count; ++i) {
      Held& h = by_holder[s->win[i].holder];
      h.win_blocks += 1;
      h.win_bytes += s->win[i].size;
    }
  }
  out += line;
  for (const auto& [holder, h] : by_holder) {
    std::snprintf(line, sizeof line, "  memory of %s: device %u blocks 0x%08X bytes, window %u blocks 0x%08X bytes\n",
                  HolderLabel(holder).c_str(), h.dev_blocks, h.dev_bytes, h.win_blocks, h.win_bytes);
    out += line;
  }
}

void* MapNode(void*, void* addr, std::size_t length, int prot, int flags, off_t offset) {
  if (offset == 0 && length <= kDeviceMemorySize)
    return MapBoardFile(kMemFile, addr, length, prot, flags, 0);
  if (offset == QV_RESERVED_WINDOW_FILE_OFFSET && length <= kReservedWindowSize)
    return MapBoardFile(kWindowFile, addr, length, prot, flags, 0);
  errno = EINVAL;
  return MAP_FAILED;
}

constexpr RequestHandler kRequests[] = {
    {QVGFX_GET_PHYS_MEMORY, WithBlock<GetPhysMemory>},   {QVGFX_FREE_PHYS_MEMORY, WithBlock<FreePhysMemory>},
    {QVGFX_GET_MEMORY_SIZE, WithBlock<GetMemorySize>},   {QVGFX_FREE_CPU_MEMORY, FreeCPUMemory},
    {QVGFX_GET_MEMORY_POOLS, WithBlock<GetPools>},       {QVGFX_MEMORY_COPY, WithBlock<MemoryCopy>},
    {QVGFX_VARNHOLT, WithBlock<Varnholt>},               {QVGFX_RESERVED_ALLOC, WithBlock<ReservedAlloc>},
    {QVGFX_RESERVED_FREE, WithBlock<ReservedFree>},      {QVGFX_RESERVED_SIZE, WithBlock<ReservedSize>},
    {QVGFX_SYSINIT_GET, WithBlock<SysInitGet>},          {QVGFX_SYSINIT_SET, WithBlock<SysInitSet>},
    {QVGFX_ERRSERV_GET, WithBlock<ErrServGet>},          {QVGFX_ERRSERV_SET, WithBlock<ErrServSet>},
    {QVGFX_TRACE_SET, WithBlock<TraceSet>},              {QVGFX_TRACE_STATUS, TraceStatus},
};

}  // namespace

std::uint32_t PlacementLimit(int i) {
  return i >= 0 && i < QV_NUM_MEM_CONSTRAINTS ? kLimits[i] : kDeviceMemorySize - 1;
}

int DropSystemSemaphore() {
  auto* s = DriverStateAs<State>(kDriverName);
  if (s == nullptr) return -1;
  SharedLock g(&s->lock);
  s->sys.QVSysInit_Sema4 = 0;
  s->sys_sema_dropped = true;
  return 0;
}

bool PoolStatistics(std::uint32_t pool, std::uint32_t out[4]) {
  auto* s = DriverStateAs<State>(kDriverName);
  if (s == nullptr || pool > 2) return false;
  SharedLock g(&s->lock);
  std::uint32_t used = 0, blocks = 0, largest = 0;
  std::uint32_t at = kPools[pool].start;
  for (std::uint32_t i = 0; i < s->dev_count; ++i) {
    const DevBlock& b = s->dev[i];
    if (b.pool != pool) continue;
    used += b.size;
    blocks += 1;
    largest = std::max(largest, b.offset - at);
    at = b.offset + b.size;
  }
  largest = std::max(largest, kPools[pool].end - at);
  out[0] = kPools[pool].end - kPools[pool].start - used;
  out[1] = largest;
  out[2] = used;
  out[3] = blocks;
  return true;
}

std::string MemoryReport() {
  auto* s = DriverStateAs<State>(kDriverName);
  if (s == nullptr) return {};
  SharedLock g(&s->lock);
  return ReportText(s);
}

int DeviceBlocksInUse() {
  auto* s = DriverStateAs<State>(kDriverName);
  if (s == nullptr) return -1;
  SharedLock g(&s->lock);
  return static_cast<int>(s->dev_count);
}

bool ReadSystemCounter(std::uint32_t* value) {
  auto* s = DriverStateAs<State>(kDriverName);
  if (s == nullptr) return false;
  SharedLock g(&s->lock);
  if (s->sys.QVSysInit_Counter == nullptr) return false;
  *value = ReadCell(s->sys.QVSysInit_Counter);
  return true;
}

bool WriteSystemCounter(std::uint32_t value) {
  auto* s = DriverStateAs<State>(kDriverName);
  if (s == nullptr) return false;
  SharedLock g(&s->lock);
  return s->sys.QVSysInit_Counter != nullptr && WriteCell(s->sys.QVSysInit_Counter, value);
}

void FreeRecordsOfEndedProcesses(std::uint32_t caller) {
  auto* s = DriverStateAs<State>(kDriverName);
  if (s == nullptr) return;
  SharedLock g(&s->lock);
  FreeRecordsOfEnded(s, caller);
}

void ForgetFreedSystemCells() {
  auto* s = DriverStateAs<State>(kDriverName);
  if (s == nullptr) return;
  SharedLock g(&s->lock);
  QVSysInitShareVariables_t& v = s->sys;
  void* cells[] = {v.QVSysInit_Counter, v.UserPrintfTaskSpawned, v.uModuleLevelDebug, v.uPriorityLevelDebug,
                   v.uMaxNestingLevel};
  auto allocated = [s](const void* p) {
    auto a = reinterpret_cast<std::uintptr_t>(p);
    if (a < QV_RESERVED_WINDOW_ADDRESS || a >= QV_RESERVED_WINDOW_ADDRESS + kReservedWindowSize) return false;
    const auto offset = static_cast<std::uint32_t>(a - QV_RESERVED_WINDOW_ADDRESS);
    for (std::uint32_t i = 0; i < s->win_count; ++i)
      if (s->win[i].offset == offset) return true;
    return false;
  };
  bool freed = false;
  for (void* c : cells) freed |= c != nullptr && !allocated(c);
  if (!freed) return;
  for (void* c : cells) {
    if (c == nullptr || !allocated(c)) continue;
    RemoveAt(s->win, &s->win_count, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(c) - QV_RESERVED_WINDOW_ADDRESS));
  }
  v.QVSysInit_Counter = nullptr;
  v.UserPrintfTaskSpawned = nullptr;
  v.uModuleLevelDebug = v.uPriorityLevelDebug = v.uMaxNestingLevel = nullptr;
}

void RemoveRegionPoolSegment() {
  int id = ::shmget(HostIpcKey(kRegionPoolShmKey), 0, 0);
  if (id >= 0) ::shmctl(id, IPC_RMID, nullptr);
}

void EndedWithNobodyUp() {
  auto* s = DriverStateAs<State>(kDriverName);
  if (s == nullptr) return;
  RemoveRegionPoolSegment();
  SharedLock g(&s->lock);
  QVSysInitShareVariables_t& v = s->sys;
  v.QVSysInit_Counter = nullptr;
  v.UserPrintfTaskSpawned = nullptr;
  v.uModuleLevelDebug = v.uPriorityLevelDebug = v.uMaxNestingLevel = nullptr;
  FreeRecordsOfEnded(s, kBoardHolder);
}

bool ClearPrintRelayFlag() {
  auto* s = DriverStateAs<State>(kDriverName);
  if (s == nullptr) return false;
  SharedLock g(&s->lock);
  auto a = reinterpret_cast<std::uintptr_t>(s->sys.UserPrintfTaskSpawned);
  if (a < QV_RESERVED_WINDOW_ADDRESS || a >= QV_RESERVED_WINDOW_ADDRESS + kReservedWindowSize) return false;
  int fd = ::open(BoardFilePath(kWindowFile).c_str(), O_RDWR);
  if (fd < 0) return false;
  const std::uint8_t zero = 0;
  bool ok = ::pwrite(fd, &zero, 1, static_cast<off_t>(a - QV_RESERVED_WINDOW_ADDRESS)) == 1;
  ::close(fd);
  return ok;
}

int WindowBlocksInUse() {
  auto* s = DriverStateAs<State>(kDriverName);
  if (s == nullptr) return -1;
  SharedLock g(&s->lock);
  return static_cast<int>(s->win_count);
}

HALYARD_DRIVER(gfx_memory, kRequests,
               .name = "gfx.memory", .node = "/dev/QVGFX", .state_size = sizeof(State), .load = Load,
               .unload = Unload, .status = StatusLines, .map = MapNode, .release = Release,
               .release_order = kReleaseDeviceMemory)

}  // namespace halyard::board::gfx
