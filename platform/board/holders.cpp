// The processes that hold what the board hands out, and the reaper that
// gives back what a process held once it has ended.
//
// A holder is a process id together with the process's start time, read
// from /proc/PID/stat: a pid that the system reuses later is a different
// holder. A process is dead when its stat entry is gone, names another
// start time, or shows a zombie whose threads are all gone.
#include <fcntl.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "board_state.h"
#include "halyard/board/board.h"

namespace halyard::board {
namespace detail {

namespace {

// Set while this thread runs release hooks: a hook that opens a node or
// asks for a resource must not start a reap of its own.
thread_local bool reaping = false;

struct ProcessStat {
  char state = '?';
  long threads = 0;
  std::uint64_t start = 0;
  char comm[16] = {};
};

bool ReadStat(int pid, ProcessStat* out) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[1024];
  ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return false;
  buf[n] = '\0';
  // "pid (comm) state ppid ...": the name may hold blanks and parentheses.
  char* open = std::strchr(buf, '(');
  char* close = std::strrchr(buf, ')');
  if (open == nullptr || close == nullptr || close < open || close[1] != ' ') return false;
  std::size_t len = std::min<std::size_t>(close - open - 1, sizeof out->comm - 1);
  std::memcpy(out->comm, open + 1, len);
  out->comm[len] = '\0';
  // Fields after the name: 0 state, 17 num_threads, 19 starttime.
  char* p = close + 2;
  for (int field = 0; field <= 19 && *p != '\0'; ++field) {
    char* end = nullptr;
    if (field == 0) {
      out->state = *p;
    } else if (field == 17) {
      out->threads = std::strtol(p, &end, 10);
    } else if (field == 19) {
      out->start = std::strtoull(p, &end, 10);
      return true;
    }
    while (*p != '\0' && *p != ' ') ++p;
    while (*p == ' ') ++p;
  }
  return false;
}

// start 0: the start time could not be read when the holder was recorded.
bool ProcessAlive(int pid, std::uint64_t start) {
  if (pid <= 0) return false;
  ProcessStat s;
  if (!ReadStat(pid, &s)) return start == 0 && ::getpgid(pid) >= 0;
  if (start != 0 && s.start != start) return false;
  return !((s.state == 'Z' || s.state == 'X') && s.threads <= 1);
}

// This process's id without a system call per request: kept, and set
// again in the child of every fork.
std::atomic<int> own_pid{0};
const bool own_pid_follows_forks = [] {
  pthread_atfork(nullptr, nullptr, [] { own_pid.store(::getpid(), std::memory_order_relaxed); });
  return true;
}();
int OwnPid() {
  (void)own_pid_follows_forks;
  int pid = own_pid.load(std::memory_order_relaxed);
  if (pid == 0) {
    pid = ::getpid();
    own_pid.store(pid, std::memory_order_relaxed);
  }
  return pid;
}

// This process's start time, read once per process (forks read again).
struct Self {
  int pid = 0;
  ProcessStat stat;
};
Self& SelfStat() {
  static thread_local Self self;
  int pid = OwnPid();
  if (self.pid != pid) {
    self = Self{};
    self.pid = pid;
    ReadStat(pid, &self.stat);
  }
  return self;
}

int SlotIndex(Holder h) {
  int i = static_cast<int>(h & 0xFFFF) - 1;
  return i >= 0 && i < kMaxHolders ? i : -1;
}

std::int64_t NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

Holder Register(Mapping* m) {
  const Self& self = SelfStat();
  Header* h = m->header;
  SharedLock lock(&h->lock);
  int free_slot = -1;
  for (int i = 0; i < kMaxHolders; ++i) {
    HolderSlot& s = h->holders[i];
    if (s.id == 0) {
      if (free_slot < 0) free_slot = i;
      continue;
    }
    if (s.state == kHolderLive && s.pid == self.pid && s.start == self.stat.start) return s.id;
  }
  if (free_slot < 0) return kBoardHolder;
  h->holder_generation = (h->holder_generation + 1) & 0xFFFF;
  if (h->holder_generation == 0) h->holder_generation = 1;
  HolderSlot& s = h->holders[free_slot];
  s = HolderSlot{};
  s.id = (h->holder_generation << 16) | static_cast<std::uint32_t>(free_slot + 1);
  s.state = kHolderLive;
  s.pid = self.pid;
  s.start = self.stat.start;
  std::memcpy(s.comm, self.stat.comm, sizeof s.comm);
  return s.id;
}

// The drivers with a release hook, in the order the hooks run.
std::vector<const Driver*> ReleaseOrder() {
  std::vector<const Driver*> out;
  for (const Driver& d : Drivers())
    if (d.release != nullptr) out.push_back(&d);
  std::sort(out.begin(), out.end(), [](const Driver* a, const Driver* b) {
    if (a->release_order != b->release_order) return a->release_order < b->release_order;
    return std::strcmp(a->name, b->name) < 0;
  });
  return out;
}

}  // namespace

int ReapDead(Mapping* m) {
  if (reaping || m == nullptr || !m->live()) return 0;
  Header* h = m->header;
  std::vector<HolderSlot> slots;
  {
    SharedLock lock(&h->lock);
    for (const HolderSlot& s : h->holders)
      if (s.id != 0) slots.push_back(s);
  }
  const Self& self = SelfStat();
  int released = 0;
  for (const HolderSlot& seen : slots) {
    const bool dead = seen.state == kHolderLive ? !ProcessAlive(seen.pid, seen.start)
                                                : !ProcessAlive(seen.reaper_pid, seen.reaper_start);
    if (!dead) continue;
    const int i = SlotIndex(seen.id);
    {
      // Claim it, unless another process did since the look above.
      SharedLock lock(&h->lock);
      HolderSlot& s = h->holders[i];
      if (s.id != seen.id || s.state != seen.state || s.reaper_pid != seen.reaper_pid) continue;
      s.state = kHolderReaping;
      s.reaper_pid = self.pid;
      s.reaper_start = self.stat.start;
    }
    reaping = true;
    for (const Driver* d : ReleaseOrder()) d->release(m->StateOf(d->name), seen.id);
    reaping = false;
    {
      SharedLock lock(&h->lock);
      HolderSlot& s = h->holders[i];
      if (s.id == seen.id) {
        s = HolderSlot{};
        ++h->holders_released;
      }
    }
    ++released;
  }
  return released;
}

Holder HolderOf(Mapping* m) {
  const int pid = OwnPid();
  if (__atomic_load_n(&m->holder_pid, __ATOMIC_ACQUIRE) == pid) {
    Holder cached = __atomic_load_n(&m->holder, __ATOMIC_RELAXED);
    if (cached != kBoardHolder) return cached;
  }
  Holder h = Register(m);
  if (h == kBoardHolder && ReapDead(m) > 0) h = Register(m);
  if (h == kBoardHolder) return h;
  __atomic_store_n(&m->holder, h, __ATOMIC_RELAXED);
  __atomic_store_n(&m->holder_pid, pid, __ATOMIC_RELEASE);
  return h;
}

void ReapSoon(Mapping* m) {
  if (reaping) return;
  const std::int64_t now = NowMs();
  {
    SharedLock lock(&m->header->lock);
    if (now - m->header->last_reap_ms < 100) return;
    m->header->last_reap_ms = now;
  }
  ReapDead(m);
}

void CountNodeDescriptor(Mapping* m, int delta) {
  Holder me = HolderOf(m);
  int i = SlotIndex(me);
  if (i < 0) return;
  SharedLock lock(&m->header->lock);
  HolderSlot& s = m->header->holders[i];
  if (s.id == me && (delta > 0 || s.nodes > 0)) s.nodes += delta;
}

void HolderStatus(Mapping* m, std::string& out) {
  std::vector<HolderSlot> slots;
  std::uint64_t released;
  {
    SharedLock lock(&m->header->lock);
    for (const HolderSlot& s : m->header->holders)
      if (s.id != 0) slots.push_back(s);
    released = m->header->holders_released;
  }
  out += "processes: " + std::to_string(slots.size()) + ", " + std::to_string(released) +
         " ended and released\n";
  for (const HolderSlot& s : slots) {
    char line[160];
    std::snprintf(line, sizeof line, "  pid %d (%s): %u node descriptors%s\n", s.pid, s.comm, s.nodes,
                  s.state == kHolderReaping ? ", ended, being released" : "");
    out += line;
  }
}

}  // namespace detail

using namespace detail;

Holder CallerHolder() {
  Mapping* m = Attach();
  return m != nullptr ? HolderOf(m) : kBoardHolder;
}

// Asking makes the caller no holder: a process that only looks (qvboard
// status reaping an ended one) holds nothing.
bool HolderAlive(Holder holder) {
  if (holder == kBoardHolder) return true;
  Mapping* m = Attach();
  if (m == nullptr) return false;
  const int i = SlotIndex(holder);
  if (i < 0) return false;
  HolderSlot s;
  {
    SharedLock lock(&m->header->lock);
    s = m->header->holders[i];
  }
  if (s.id != holder || s.state != kHolderLive) return false;
  const Self& self = SelfStat();
  if (s.pid == self.pid && s.start == self.stat.start) return true;
  return ProcessAlive(s.pid, s.start);
}

int HolderPid(Holder holder) {
  Mapping* m = Attach();
  const int i = SlotIndex(holder);
  if (m == nullptr || i < 0) return 0;
  SharedLock lock(&m->header->lock);
  const HolderSlot& s = m->header->holders[i];
  return s.id == holder ? s.pid : 0;
}

std::string HolderLabel(Holder holder) {
  if (holder == kBoardHolder) return "board";
  Mapping* m = Attach();
  const int i = SlotIndex(holder);
  HolderSlot s{};
  if (m != nullptr && i >= 0) {
    SharedLock lock(&m->header->lock);
    s = m->header->holders[i];
  }
  if (s.id != holder) return "ended process";
  return "pid " + std::to_string(s.pid) + " (" + s.comm + ")";
}

int ReapDeadHolders() { return ReapDead(Attach()); }

std::vector<int> LivingHolderPids() {
  std::vector<int> out;
  Mapping* m = Attach();
  if (m == nullptr) return out;
  std::vector<HolderSlot> slots;
  {
    SharedLock lock(&m->header->lock);
    for (const HolderSlot& s : m->header->holders)
      if (s.id != 0 && s.state == kHolderLive) slots.push_back(s);
  }
  for (const HolderSlot& s : slots)
    if (ProcessAlive(s.pid, s.start)) out.push_back(s.pid);
  return out;
}

}  // namespace halyard::board
