#include "graphics_library.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "halyard/board/board.h"
#include "memory_library.h"

namespace board = halyard::board;

extern "C" {
int GraphicsInited = 0;
int Gfxfd = -1;
uintptr_t QV_IREG_BASE = 0;
uintptr_t qv_mem_offset = 0;
uint32_t qv_mem_length = 0;
uint32_t QV_MEMORY_LENGTH = 0;
uintptr_t Reserved_memory_offset = 0;
uint32_t Reserved_memory_size = 0;
}

namespace {

constexpr const char* kFile = "Linux/ulib/graphics_library";

void* MapFixed(uintptr_t addr, std::size_t length, int fd, off_t offset) {
  return board::Map(reinterpret_cast<void*>(addr), length, PROT_READ | PROT_WRITE,
                    MAP_SHARED | MAP_FIXED_NOREPLACE, fd, offset);
}

// Two threads bringing the gateway up at once would both map the fixed
// addresses (the second fails) and share one descriptor variable: the
// bring-up and the tear-down run under one lock per process.
pthread_mutex_t BringUpLock = PTHREAD_MUTEX_INITIALIZER;

// A fork while another thread brings the gateway up must not leave the
// child with a lock nobody will release.
const bool fork_safe = [] {
  pthread_atfork([] { pthread_mutex_lock(&BringUpLock); }, [] { pthread_mutex_unlock(&BringUpLock); },
                 [] { pthread_mutex_unlock(&BringUpLock); });
  return true;
}();

class BringUpGuard {
 public:
  BringUpGuard() {
    (void)fork_safe;
    pthread_mutex_lock(&BringUpLock);
  }
  ~BringUpGuard() { pthread_mutex_unlock(&BringUpLock); }
  BringUpGuard(const BringUpGuard&) = delete;
  BringUpGuard& operator=(const BringUpGuard&) = delete;
};

// GraphicsInited is read without the lock on the fast path.
std::atomic_ref<int> Inited() { return std::atomic_ref<int>(GraphicsInited); }

int BringUp() {
  Gfxfd = board::Open("/dev/QVGFX", O_RDWR);
  if (Gfxfd < 0) {
    std::printf("GraphicsInit: device open failed\n: %s\n", std::strerror(errno));
    return 0;
  }
  int32_t size = GetQVMemorySize();
  void* mem = size > 0 ? MapFixed(QV_DEVICE_MEMORY_ADDRESS, static_cast<uint32_t>(size), Gfxfd, 0)
                       : MAP_FAILED;
  if (mem == MAP_FAILED) {
    std::printf("GraphicsInit: mmap failed\n: %s\n", std::strerror(errno));
    board::Close(Gfxfd);
    Gfxfd = -1;
    return 0;
  }
  qv_mem_offset = reinterpret_cast<uintptr_t>(mem);
  qv_mem_length = static_cast<uint32_t>(size);
  QV_MEMORY_LENGTH = qv_mem_length;
  GetQVPhysMemoryPools(&mainMem, &auxMem, &aux2Mem, memConstraints, QV_NUM_MEM_CONSTRAINTS);
  if (QVRegMap() != 0) {
    std::printf("QVRegMap failed\n");
    board::Unmap(mem, qv_mem_length);
    qv_mem_offset = 0;
    board::Close(Gfxfd);
    Gfxfd = -1;
    return 0;
  }
  // The window stays mapped until the process ends, so a later bring-up
  // finds it in place; it is mapped again over itself, from the board as it
  // is now (the same memory, unless the drivers were loaded again).
  if (Reserved_memory_offset != 0) {
    void* again = board::Map(reinterpret_cast<void*>(Reserved_memory_offset), Reserved_memory_size,
                             PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, Gfxfd, QV_RESERVED_WINDOW_FILE_OFFSET);
    if (again == MAP_FAILED) std::printf("GraphicsInit: mmap failed\n: %s\n", std::strerror(errno));
  }
  if (Reserved_memory_offset == 0) {
    uint32_t wsize = GetCpuReservedMemorySize();
    void* win = wsize != 0 ? MapFixed(QV_RESERVED_WINDOW_ADDRESS, wsize, Gfxfd,
                                      QV_RESERVED_WINDOW_FILE_OFFSET)
                           : MAP_FAILED;
    if (win == MAP_FAILED) {
      std::printf("GraphicsInit: mmap failed\n: %s\n", std::strerror(errno));
      // Undo the other mappings too, so that a later call can map them again.
      board::Unmap(reinterpret_cast<void*>(QV_IREG_BASE), QV_REGISTER_WINDOW_LENGTH);
      QV_IREG_BASE = 0;
      OS_DeleteSemaphore(QVInterruptSema4);
      QVInterruptSema4 = 0;
      board::Unmap(mem, qv_mem_length);
      qv_mem_offset = 0;
      board::Close(Gfxfd);
      Gfxfd = -1;
      return 0;
    }
    Reserved_memory_offset = reinterpret_cast<uintptr_t>(win);
    Reserved_memory_size = wsize;
  }
  return 1;
}

// Forgets a gateway whose board went away under its descriptor `stale`
// (the drivers were unloaded, and maybe loaded again): its mappings of the
// old board's files go and the next GraphicsInit brings it up on the board
// as it is now. The old board's interrupt semaphore went with that board.
void ForgetBoard(int stale) {
  BringUpGuard guard;
  if (Gfxfd != stale || !Inited().load(std::memory_order_relaxed)) return;  // done by another thread
  if (QV_IREG_BASE != 0) board::Unmap(reinterpret_cast<void*>(QV_IREG_BASE), QV_REGISTER_WINDOW_LENGTH);
  QV_IREG_BASE = 0;
  QVInterruptSema4 = 0;
  if (qv_mem_offset != 0) board::Unmap(reinterpret_cast<void*>(qv_mem_offset), QV_MEMORY_LENGTH);
  qv_mem_offset = 0;
  board::Close(Gfxfd);
  Gfxfd = -1;
  Inited().store(0, std::memory_order_release);
}

// A request on the graphics node's descriptor; 0 or -1. A board that went
// away under it is left for the board as it is now, once.
int GraphicsRequest(uint32_t request, void* block) {
  const int fd = Gfxfd;
  if (board::Request(fd, request, block) >= 0) return 0;
  if (errno != ENODEV || fd < 0 || !Inited().load(std::memory_order_acquire)) return -1;
  ForgetBoard(fd);
  if (!GraphicsInit()) {
    errno = ENODEV;
    return -1;
  }
  return board::Request(Gfxfd, request, block) < 0 ? -1 : 0;
}

}  // namespace

extern "C" {

int do_memory_ioctl(uint32_t request, void* block) { return GraphicsRequest(request, block); }

int QVRegMap(void) {
  int fd = board::Open("/dev/QVOsal", O_RDWR);
  if (fd < 0) {
    std::printf("QVRegMap: open failed\n: %s\n", std::strerror(errno));
    return -2;
  }
  void* p = board::Map(nullptr, QV_REGISTER_WINDOW_LENGTH, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    // The descriptor stays open, as on the board.
    std::printf("QVRegMap: mmap failed\n: %s\n", std::strerror(errno));
    return -12;
  }
  QV_IREG_BASE = reinterpret_cast<uintptr_t>(p);
  QVInterruptSema4 = OS_CreateBinarySemaphore("InterruptSema4", 1, 1);
  if (QVInterruptSema4 == 0) AssertPrint(kFile, 61, "Could not create sema4\n");
  board::Close(fd);
  return 0;
}

int GraphicsInit(void) {
  if (Inited().load(std::memory_order_acquire)) return 1;
  BringUpGuard guard;
  if (Inited().load(std::memory_order_relaxed)) return 1;  // another thread brought it up
  if (!BringUp()) return 0;
  Inited().store(1, std::memory_order_release);
  return 1;
}

void GraphicsTerminate(void) {
  BringUpGuard guard;
  if (QV_IREG_BASE != 0) board::Unmap(reinterpret_cast<void*>(QV_IREG_BASE), QV_REGISTER_WINDOW_LENGTH);
  QV_IREG_BASE = 0;
  if (QVInterruptSema4 != 0) OS_DeleteSemaphore(QVInterruptSema4);
  QVInterruptSema4 = 0;
  if (qv_mem_offset != 0) board::Unmap(reinterpret_cast<void*>(qv_mem_offset), QV_MEMORY_LENGTH);
  qv_mem_offset = 0;
  if (Gfxfd >= 0) board::Close(Gfxfd);
  Gfxfd = -1;
  Inited().store(0, std::memory_order_release);
}

int do_graphics_ioctl(uint32_t request, void* block) {
  if (!GraphicsInit()) return -1;
  return GraphicsRequest(request, block);
}

int QVSysInit_GetSharedVariables(QVSysInitShareVariables_t* block) {
  if (do_graphics_ioctl(QVGFX_SYSINIT_GET, block) != 0)
    AssertPrint(kFile, 960, "QVSysInit_GetSharedVariables: ioctl failed\n");
  return 0;
}

int QVSysInit_SetSharedVariables(QVSysInitShareVariables_t* block) {
  if (do_graphics_ioctl(QVGFX_SYSINIT_SET, block) != 0)
    AssertPrint(kFile, 949, "QVSysInit_SetSharedVariables: ioctl failed\n");
  return 0;
}

}  // extern "C"
