// The shared state file, the driver table, loading and unloading the board.
#include "board_state.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <set>

#include "halyard/board/board.h"
#include "halyard/hostroot.h"

namespace halyard::board {
namespace detail {

namespace {

constexpr std::size_t kPage = 4096;
std::size_t AlignUp(std::size_t v) { return (v + kPage - 1) / kPage * kPage; }

std::mutex& MapMutex() {
  static std::mutex m;
  return m;
}
// A fork while another thread attaches would leave the mutex held for ever
// in the child, whose only thread is the one that forked: it starts with
// the mutex free. (No prepare handler: it would have to come after those of
// the locks held around Attach, and registration order is not known.)
const bool map_fork_safe = [] {
  pthread_atfork(nullptr, nullptr, [] { new (&MapMutex()) std::mutex(); });
  return true;
}();
Mapping*& Current() {
  static Mapping* current = nullptr;
  return current;
}
// Every mapping ever made stays reachable: descriptors may point at them.
std::vector<Mapping*>& AllMappings() {
  static auto* all = new std::vector<Mapping*>;  // never destroyed
  return *all;
}

std::atomic<std::uint32_t> generation{0};

// The header while Load runs its hooks, for CreateBoardFile.
Header* loading_header = nullptr;

std::string StatePath() { return BoardDir() + "/board.state"; }

void CopyName(char* dst, const char* src) {
  std::snprintf(dst, kNameLen, "%s", src != nullptr ? src : "");
}

}  // namespace

// Never destroyed: a task of the process may still open a node while the
// process exits (the print relay giving its FIFO id back, say).
std::vector<Driver>& Drivers() {
  static auto* drivers = new std::vector<Driver>;
  return *drivers;
}

const Driver* FindHandler(const char* node, std::uint32_t request, RequestFn* fn) {
  for (const Driver& d : Drivers()) {
    if (std::strcmp(d.node, node) != 0) continue;
    for (std::size_t i = 0; i < d.request_count; ++i) {
      if (d.requests[i].request == request) {
        *fn = d.requests[i].fn;
        return &d;
      }
    }
  }
  return nullptr;
}

const NodeHandler* NodeHandlers::Find(std::uint32_t request) const {
  auto it = std::lower_bound(by_request.begin(), by_request.end(), request,
                             [](const NodeHandler& h, std::uint32_t r) { return h.request < r; });
  return it != by_request.end() && it->request == request ? &*it : nullptr;
}

const NodeHandlers* HandlersOf(const std::string& node) {
  static std::mutex mutex;
  // Never destroyed, like the driver table.
  static auto* tables = new std::map<std::string, NodeHandlers>;
  std::lock_guard<std::mutex> g(mutex);
  if (auto it = tables->find(node); it != tables->end()) return &it->second;
  if (!NodeHasDriver(node)) return nullptr;
  NodeHandlers h;
  const std::vector<Driver>& drivers = Drivers();
  for (std::size_t i = 0; i < drivers.size(); ++i) {
    if (node != drivers[i].node) continue;
    for (std::size_t k = 0; k < drivers[i].request_count; ++k) {
      const std::uint32_t r = drivers[i].requests[k].request;
      bool seen = false;
      for (const NodeHandler& e : h.by_request) seen |= e.request == r;
      if (!seen) h.by_request.push_back({r, drivers[i].requests[k].fn, i});
    }
  }
  std::sort(h.by_request.begin(), h.by_request.end(),
            [](const NodeHandler& a, const NodeHandler& b) { return a.request < b.request; });
  return &tables->emplace(node, std::move(h)).first->second;
}

bool NodeHasDriver(const std::string& node) {
  for (const Driver& d : Drivers())
    if (node == d.node) return true;
  return false;
}

void* Mapping::StateOf(const char* driver_name) const {
  if (header == nullptr) return nullptr;
  for (std::uint32_t i = 0; i < header->driver_count && i < kMaxDrivers; ++i) {
    const DriverSlot& s = header->drivers[i];
    if (std::strncmp(s.name, driver_name, kNameLen) == 0) {
      if (s.size == 0) return nullptr;
      return reinterpret_cast<char*>(header) + s.offset;
    }
  }
  return nullptr;
}

Mapping* Attach() {
  std::lock_guard<std::mutex> g(MapMutex());
  std::string path = StatePath();
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return nullptr;
  Mapping* cur = Current();
  if (cur != nullptr && cur->path == path && cur->dev == st.st_dev && cur->ino == st.st_ino)
    return cur->live() ? cur : nullptr;
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return nullptr;
  // The file opened may be a newer one than the one looked at: its own
  // size is what may be mapped.
  if (::fstat(fd, &st) != 0 || static_cast<std::size_t>(st.st_size) < sizeof(Header)) {
    ::close(fd);
    return nullptr;
  }
  void* p = ::mmap(nullptr, st.st_size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  if (p == MAP_FAILED) return nullptr;
  auto* m = new Mapping;  // kept for the life of the process
  m->path = path;
  m->dev = st.st_dev;
  m->ino = st.st_ino;
  m->size = st.st_size;
  m->header = static_cast<Header*>(p);
  if (m->header->version != kVersion || m->header->total_size != m->size) {
    ::munmap(p, m->size);
    delete m;
    return nullptr;
  }
  for (const Driver& d : Drivers()) m->states.push_back(m->StateOf(d.name));
  Current() = m;
  AllMappings().push_back(m);
  generation.fetch_add(1, std::memory_order_acq_rel);
  return m->live() ? m : nullptr;
}

int TakeFault(Mapping* m, const char* node, std::uint32_t request) {
  Header* h = m->header;
  // Most requests meet no fault: a look without the board's lock tells, and
  // only a slot armed for this request is looked at again under it.
  bool armed = false;
  for (const FaultSlot& f : h->faults)
    armed |= __atomic_load_n(&f.remaining, __ATOMIC_ACQUIRE) != 0 &&
             __atomic_load_n(&f.request, __ATOMIC_RELAXED) == request;
  if (armed) {
    SharedLock lock(&h->lock);
    for (FaultSlot& f : h->faults) {
      if (f.remaining == 0 || f.request != request) continue;
      if (f.node[0] != '\0' && std::strncmp(f.node, node, kNameLen) != 0) continue;
      --f.remaining;
      ++h->faults_hit;
      return f.err;
    }
  }
  __atomic_fetch_add(&h->requests, 1, __ATOMIC_RELAXED);
  return 0;
}

}  // namespace detail

using namespace detail;

void RegisterDriver(const Driver& driver) { Drivers().push_back(driver); }

std::string BoardDir() { return HostPath("/dev"); }

std::string BoardFilePath(const std::string& name) { return BoardDir() + "/" + name; }

void* DriverState(const char* name) {
  Mapping* m = Attach();
  return m != nullptr ? m->StateOf(name) : nullptr;
}

bool IsLoaded() { return Attach() != nullptr; }

std::uint32_t BoardGeneration() { return generation.load(std::memory_order_acquire); }

namespace {

void Note(Header* h, const std::string& fixed_path) {
  if (h == nullptr || h->made_count >= kMaxMade || fixed_path.size() >= kMadePathLen) return;
  std::snprintf(h->made[h->made_count++], kMadePathLen, "%s", fixed_path.c_str());
}

// mkdir -p; the directories it made are appended to *made.
int MakeDirs(const std::string& fixed_path, std::vector<std::string>* made) {
  for (std::size_t pos = 1; pos <= fixed_path.size(); ++pos) {
    if (pos != fixed_path.size() && fixed_path[pos] != '/') continue;
    std::string part = fixed_path.substr(0, pos);
    if (::mkdir(HostPath(part).c_str(), 0777) == 0) made->push_back(part);
    else if (errno != EEXIST) return errno;
  }
  return 0;
}

// Removes what a load noted, newest first.
void RemoveMade(const Header* h) {
  for (std::uint32_t i = std::min<std::uint32_t>(h->made_count, kMaxMade); i-- > 0;) {
    std::string path = HostPath(std::string(h->made[i], strnlen(h->made[i], kMadePathLen)));
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) ::rmdir(path.c_str());  // only when empty
    else ::unlink(path.c_str());
  }
}

// The host's own "/" is no board's root: loading there would make (and
// unloading remove) names in the host's /dev.
bool RootIsHost() { return HostRoot().empty(); }

std::string Parent(const std::string& fixed_path) { return fixed_path.substr(0, fixed_path.rfind('/')); }

}  // namespace

void NoteMadeByLoad(const std::string& fixed_path) { Note(loading_header, fixed_path); }

int MakeDirectories(const std::string& fixed_path) {
  std::vector<std::string> made;
  int err = MakeDirs(fixed_path, &made);
  for (const std::string& d : made) NoteMadeByLoad(d);
  return err;
}

int MakeLastingDirectories(const std::string& fixed_path) {
  std::vector<std::string> made;
  return MakeDirs(fixed_path, &made);
}

int CreateBoardFile(const std::string& name, std::size_t size) {
  std::string path = BoardFilePath(name);
  // A new file, never the old one cut: a process may still map that one.
  ::unlink(path.c_str());
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  int rc = ::ftruncate(fd, static_cast<off_t>(size)) == 0 ? 0 : errno;
  ::close(fd);
  if (rc == 0) NoteMadeByLoad("/dev/" + name);
  return rc;
}

void* MapBoardFile(const std::string& name, void* addr, std::size_t length, int prot, int flags,
                   off_t offset) {
  int fd = ::open(BoardFilePath(name).c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return MAP_FAILED;
  void* p = ::mmap(addr, length, prot, flags, fd, offset);
  int err = errno;
  ::close(fd);
  errno = err;
  return p;
}

static std::string FifoPath(int id) { return "/dev/rtf" + std::to_string(id); }

int Load() {
  if (RootIsHost()) return Fail(EPERM);
  std::vector<std::string> made_dirs;
  if (int err = MakeDirs("/dev", &made_dirs)) return Fail(err);
  if (IsLoaded()) return Fail(EEXIST);

  // Lay the drivers' states out in name order after the header.
  std::vector<Driver> drivers = Drivers();
  std::sort(drivers.begin(), drivers.end(),
            [](const Driver& a, const Driver& b) { return std::strcmp(a.name, b.name) < 0; });
  if (drivers.size() > kMaxDrivers) return Fail(E2BIG);
  std::size_t offset = AlignUp(sizeof(Header));
  std::vector<std::size_t> offsets;
  for (const Driver& d : drivers) {
    offsets.push_back(offset);
    offset += AlignUp(d.state_size);
  }
  std::size_t total = offset;

  // Made whole under another name and renamed into place: a process that
  // still maps a state file of this root (a board whose load never
  // finished, one unloaded under it) keeps its own, and no process ever
  // maps one shorter than its header says. Its blocks are allocated now,
  // so that a full disk fails the load rather than a later request.
  std::string path = BoardDir() + "/board.state";
  std::string building = path + ".XXXXXX";
  int fd = ::mkostemp(building.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  if (int err = ::posix_fallocate(fd, 0, static_cast<off_t>(total)); err != 0 || ::fchmod(fd, 0666) != 0) {
    ::close(fd);
    ::unlink(building.c_str());
    return Fail(err != 0 ? err : errno);
  }
  void* p = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  if (p == MAP_FAILED) {
    int err = errno;
    ::unlink(building.c_str());
    return Fail(err);
  }
  auto* h = static_cast<Header*>(p);
  h->version = kVersion;
  h->total_size = total;
  InitSharedMutex(&h->lock);
  h->driver_count = static_cast<std::uint32_t>(drivers.size());
  for (std::size_t i = 0; i < drivers.size(); ++i) {
    CopyName(h->drivers[i].name, drivers[i].name);
    h->drivers[i].offset = offsets[i];
    h->drivers[i].size = drivers[i].state_size;
  }
  if (::rename(building.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::munmap(p, total);
    ::unlink(building.c_str());
    return Fail(err);
  }
  loading_header = h;
  for (const std::string& d : made_dirs) NoteMadeByLoad(d);
  NoteMadeByLoad("/dev/board.state");
  auto fail = [&](int err) {
    loading_header = nullptr;
    RemoveMade(h);
    ::munmap(p, total);
    return Fail(err);
  };

  if (LayOutRoot() != 0) return fail(errno);

  std::set<std::string> nodes;
  for (const Driver& d : drivers) nodes.insert(d.node);
  for (const std::string& n : nodes) {
    if (int err = MakeDirectories(Parent(n))) return fail(err);
    int nfd = ::open(HostPath(n).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (nfd < 0) return fail(errno);
    ::close(nfd);
    NoteMadeByLoad(n);
  }
  for (int i = 0; i < kFifoCount; ++i) {
    std::string f = HostPath(FifoPath(i));
    ::unlink(f.c_str());
    if (::mkfifo(f.c_str(), 0666) != 0) return fail(errno);
    NoteMadeByLoad(FifoPath(i));
  }

  for (std::size_t i = 0; i < drivers.size(); ++i) {
    if (drivers[i].load == nullptr) continue;
    void* state = drivers[i].state_size ? static_cast<char*>(p) + offsets[i] : nullptr;
    if (int err = drivers[i].load(state)) return fail(err);
  }
  loading_header = nullptr;
  __atomic_store_n(&h->magic, kMagic, __ATOMIC_RELEASE);
  ::msync(p, sizeof(Header), MS_SYNC);
  ::munmap(p, total);
  return 0;
}

int Unload() {
  if (RootIsHost()) return Fail(EPERM);
  Mapping* m = Attach();
  const Header* h = m != nullptr ? m->header : nullptr;
  void* stale = MAP_FAILED;
  std::size_t stale_size = 0;
  if (m != nullptr) {
    for (const Driver& d : Drivers()) {
      if (d.unload != nullptr) d.unload(m->StateOf(d.name));
    }
    __atomic_store_n(&m->header->magic, 0u, __ATOMIC_RELEASE);
  } else {
    // A board whose load never finished: its list of what it made.
    std::string path = BoardDir() + "/board.state";
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && ::fstat(fd, &st) == 0 && static_cast<std::size_t>(st.st_size) >= sizeof(Header)) {
      stale_size = sizeof(Header);
      stale = ::mmap(nullptr, stale_size, PROT_READ, MAP_SHARED, fd, 0);
      if (stale != MAP_FAILED && static_cast<const Header*>(stale)->version == kVersion)
        h = static_cast<const Header*>(stale);
    }
    if (fd >= 0) ::close(fd);
    if (h == nullptr && fd < 0) {
      if (stale != MAP_FAILED) ::munmap(stale, stale_size);
      return Fail(ENOENT);
    }
  }
  ResetAllFifos();
  if (h != nullptr) RemoveMade(h);
  ::unlink((BoardDir() + "/board.state").c_str());
  if (stale != MAP_FAILED) ::munmap(stale, stale_size);
  return 0;
}

std::string Status() {
  Mapping* m = Attach();
  std::string out;
  if (m == nullptr) {
    out = "board: not loaded (" + BoardDir() + ")\n";
    return out;
  }
  // What ended processes held goes back before it is shown.
  ReapDead(m);
  Header* h = m->header;
  out += "board: loaded (" + BoardDir() + ")\n";
  std::set<std::string> nodes;
  for (const Driver& d : Drivers()) nodes.insert(d.node);
  out += "nodes:";
  for (const std::string& n : nodes) out += " " + n;
  out += "\nfifos: /dev/rtf0 .. /dev/rtf" + std::to_string(kFifoCount - 1) + "\n";
  {
    SharedLock lock(&h->lock);
    out += "requests: " + std::to_string(h->requests) +
           ", injected failures: " + std::to_string(h->faults_hit) + "\n";
    for (const FaultSlot& f : h->faults) {
      if (f.remaining == 0) continue;
      char line[160];
      std::snprintf(line, sizeof line, "pending failure: %s 0x%05x errno %d (%s) x%u\n",
                    f.node[0] ? f.node : "*", f.request, f.err,
                    f.err == kFaultStop ? "stops the caller" : std::strerror(f.err), f.remaining);
      out += line;
    }
  }
  HolderStatus(m, out);
  std::vector<Driver> drivers = Drivers();
  std::sort(drivers.begin(), drivers.end(),
            [](const Driver& a, const Driver& b) { return std::strcmp(a.name, b.name) < 0; });
  for (const Driver& d : drivers) {
    if (d.status != nullptr) d.status(m->StateOf(d.name), out);
  }
  return out;
}

int InjectFault(const char* node, std::uint32_t request, int err, std::uint32_t count) {
  Mapping* m = Attach();
  if (m == nullptr) return Fail(ENOENT);
  if (err <= 0 || count == 0) return Fail(EINVAL);
  Header* h = m->header;
  SharedLock lock(&h->lock);
  for (FaultSlot& f : h->faults) {
    if (f.remaining != 0) continue;
    CopyName(f.node, node);
    f.request = request;
    f.err = err;
    f.remaining = count;
    return 0;
  }
  return Fail(ENOSPC);
}

void ClearFaults() {
  Mapping* m = Attach();
  if (m == nullptr) return;
  SharedLock lock(&m->header->lock);
  for (FaultSlot& f : m->header->faults) f.remaining = 0;
}

}  // namespace halyard::board
