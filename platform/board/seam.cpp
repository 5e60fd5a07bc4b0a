// The device seam: open, request, map, read, write, close.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

#include "board_state.h"
#include "halyard/board/board.h"
#include "halyard/hostroot.h"

namespace halyard::board {

using namespace detail;

namespace {

struct NodeFd {
  std::string node;  // fixed path
  Mapping* mapping;
  const NodeHandlers* handlers;  // the requests the node answers
};

std::mutex fd_mutex;
// Never destroyed, like the driver table: tasks may use it while the
// process exits.
std::unordered_map<int, NodeFd>& FdTable() {
  static auto* table = new std::unordered_map<int, NodeFd>;
  return *table;
}

// A fork while another thread holds the table lock must not leave the
// child with a lock nobody will release.
const bool fork_safe = [] {
  pthread_atfork([] { fd_mutex.lock(); }, [] { fd_mutex.unlock(); }, [] { fd_mutex.unlock(); });
  return true;
}();

bool IsFifoPath(const char* path) {
  int id;
  char tail;
  return std::sscanf(path, "/dev/rtf%d%c", &id, &tail) == 1 && id >= 0;
}

bool Lookup(int fd, NodeFd* out) {
  std::lock_guard<std::mutex> g(fd_mutex);
  auto it = FdTable().find(fd);
  if (it == FdTable().end()) return false;
  *out = it->second;
  return true;
}

}  // namespace

int Open(const char* path, int flags) {
  if (path == nullptr) return Fail(EFAULT);
  (void)fork_safe;
  if (IsFifoPath(path)) {
    Mapping* m = Attach();
    if (m == nullptr) return Fail(ENOENT);
    if (int err = TakeFault(m, path, kFaultOpen)) return Fail(err);
    int keep = flags & (O_NONBLOCK | O_CLOEXEC);
    return ::open(HostPath(path).c_str(), O_RDWR | keep);
  }
  const NodeHandlers* handlers = HandlersOf(path);
  if (handlers == nullptr) {
    // Not a node of the board: a missing driver.
    return Fail(ENOENT);
  }
  Mapping* m = Attach();
  if (m == nullptr) return Fail(ENOENT);
  if (int err = TakeFault(m, path, kFaultOpen)) return Fail(err);
  // A process that opens a node is about to ask for something: what ended
  // processes held goes back first.
  ReapSoon(m);
  int fd = ::open(HostPath(path).c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return -1;
  CountNodeDescriptor(m, 1);
  std::lock_guard<std::mutex> g(fd_mutex);
  FdTable()[fd] = NodeFd{path, m, handlers};
  return fd;
}

int Request(int fd, unsigned long request, void* block) {
  NodeFd n;
  if (!Lookup(fd, &n)) {
    // A FIFO or another open file takes no requests, like ioctl on a pipe.
    return Fail(::fcntl(fd, F_GETFD) >= 0 ? ENOTTY : EBADF);
  }
  if (!n.mapping->live()) return Fail(ENODEV);
  auto number = static_cast<std::uint32_t>(request);
  if (int err = TakeFault(n.mapping, n.node.c_str(), number)) {
    if (err != kFaultStop) return Fail(err);
    ::raise(SIGSTOP);
  }
  const NodeHandler* h = n.handlers->Find(number);
  if (h == nullptr) return Fail(ENOTTY);
  const Driver& d = Drivers()[h->driver];
  void* state = h->driver < n.mapping->states.size() ? n.mapping->states[h->driver] : n.mapping->StateOf(d.name);
  Call call{d.node, number, block, state, fd, HolderOf(n.mapping)};
  return h->fn(call);
}

void* Map(void* addr, std::size_t length, int prot, int flags, int fd, off_t offset) {
  NodeFd n;
  if (!Lookup(fd, &n)) {
    errno = ::fcntl(fd, F_GETFD) >= 0 ? ENODEV : EBADF;
    return MAP_FAILED;
  }
  if (!n.mapping->live()) {
    errno = ENODEV;
    return MAP_FAILED;
  }
  if (int err = TakeFault(n.mapping, n.node.c_str(), kFaultMap)) {
    errno = err;
    return MAP_FAILED;
  }
  for (const Driver& d : Drivers()) {
    if (n.node == d.node && d.map != nullptr)
      return d.map(n.mapping->StateOf(d.name), addr, length, prot, flags, offset);
  }
  errno = ENODEV;
  return MAP_FAILED;
}

int Unmap(void* addr, std::size_t length) { return ::munmap(addr, length); }

namespace {

// The component of an open node that serves its reads and writes, if any.
const Driver* NodeIo(int fd, NodeFd* n, bool write) {
  if (!Lookup(fd, n)) return nullptr;
  for (const Driver& d : Drivers()) {
    if (n->node == d.node && (write ? d.write != nullptr : d.read != nullptr)) return &d;
  }
  return nullptr;
}

template <typename Fn>
ssize_t ServeIo(int fd, const NodeFd& n, Fn fn) {
  if (!n.mapping->live()) return Fail(ENODEV);
  off_t offset = ::lseek(fd, 0, SEEK_CUR);
  if (offset < 0) return -1;
  ssize_t r = fn(offset);
  if (r > 0) ::lseek(fd, offset + r, SEEK_SET);
  return r;
}

}  // namespace

ssize_t Read(int fd, void* buf, std::size_t count) {
  NodeFd n;
  if (const Driver* d = NodeIo(fd, &n, false)) {
    return ServeIo(fd, n, [&](off_t off) { return d->read(n.mapping->StateOf(d->name), buf, count, off); });
  }
  return ::read(fd, buf, count);
}

ssize_t Write(int fd, const void* buf, std::size_t count) {
  NodeFd n;
  if (const Driver* d = NodeIo(fd, &n, true)) {
    return ServeIo(fd, n, [&](off_t off) { return d->write(n.mapping->StateOf(d->name), buf, count, off); });
  }
  return ::write(fd, buf, count);
}

namespace {
// A child of a fork starts with it free (see board_state.cpp).
std::mutex kept_mutex;
const bool kept_fork_safe = [] {
  pthread_atfork(nullptr, nullptr, [] { new (&kept_mutex) std::mutex; });
  return true;
}();
}  // namespace

int RequestKept(int* fd, const char* node, std::uint32_t request, void* block) {
  (void)kept_fork_safe;
  int kept;
  {
    std::lock_guard<std::mutex> g(kept_mutex);
    if (*fd < 0) *fd = Open(node, O_RDWR);
    kept = *fd;
  }
  if (kept < 0) return -1;
  int r = Request(kept, request, block);
  if (r >= 0 || errno != ENODEV) return r;
  {
    std::lock_guard<std::mutex> g(kept_mutex);
    if (*fd == kept) {
      Close(kept);
      *fd = Open(node, O_RDWR);
    }
    kept = *fd;
  }
  return kept < 0 ? Fail(ENODEV) : Request(kept, request, block);
}

int Close(int fd) {
  Mapping* node_of = nullptr;
  {
    std::lock_guard<std::mutex> g(fd_mutex);
    auto it = FdTable().find(fd);
    if (it != FdTable().end()) {
      node_of = it->second.mapping;
      FdTable().erase(it);
    }
  }
  if (node_of != nullptr && node_of->live()) CountNodeDescriptor(node_of, -1);
  return ::close(fd);
}

}  // namespace halyard::board
