#include "memory_library.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "graphics_library.h"
#include "halyard/hostroot.h"

extern "C" {
memoryPool mainMem{}, auxMem{}, aux2Mem{};
uint32_t memConstraints[QV_NUM_MEM_CONSTRAINTS] = {};
}

namespace {

constexpr std::size_t kReportMax = 16384;

// Copies the driver's memory report to standard output.
void PrintMemoryReport() {
  std::string path = halyard::HostPath("/proc/qv3/MemStat");
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) {
    std::printf("Open of proc file failed\n");
    return;
  }
  char* buf = static_cast<char*>(std::malloc(kReportMax));
  if (buf == nullptr) {
    std::printf("allocation  for read buffer failed\n");
    ::close(fd);
    return;
  }
  ssize_t n = ::read(fd, buf, kReportMax);
  if (n < 0) {
    std::printf("read from proc file failed\n: %s\n", std::strerror(errno));
  } else {
    std::fflush(stdout);  // keep the report after what was printed before it
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(1, buf + done, static_cast<std::size_t>(n - done));
      if (w <= 0) break;
      done += w;
    }
  }
  ::close(fd);
  std::free(buf);
}

uint32_t Uncached(const void* address) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address) - qv_mem_offset) + QV_UNCACHED_BASE;
}

}  // namespace

extern "C" {

int32_t GetQVMemorySize(void) {
  GetQVMemorySize_t b{};
  if (do_memory_ioctl(QVGFX_GET_MEMORY_SIZE, &b) != 0) {
    std::printf("GetQVMemorySize:memory ioctl failed\n: %s\n", std::strerror(errno));
    return -1;
  }
  return static_cast<int32_t>(b.qv_memory_length);
}

uint32_t GetCpuReservedMemorySize(void) {
  GetCpuReservedMemorySize_t b{};
  if (do_memory_ioctl(QVGFX_RESERVED_SIZE, &b) != 0) {
    std::printf("memalloc:memory ioctl failed\n: %s\n", std::strerror(errno));
    return 0;
  }
  return b.size;
}

void GetQVPhysMemoryPools(memoryPool* main, memoryPool* aux, memoryPool* aux2, uint32_t* limits,
                          uint32_t count) {
  GetQVPhysMemoryPools_t b{};
  b.memConstraintArray = reinterpret_cast<uintptr_t>(limits);
  b.numArrayMembers = count;
  if (do_memory_ioctl(QVGFX_GET_MEMORY_POOLS, &b) != 0) {
    std::printf("GetQVPhysMemoryPools:memory ioctl failed\n: %s\n", std::strerror(errno));
    return;
  }
  *main = b.mainMemPool;
  *aux = b.auxMemPool;
  *aux2 = b.aux2MemPool;
}

void* xGetQVPhysMemory(uint32_t requestedSize, uint8_t allocFromTop, uint32_t dispUnit,
                       uint32_t useFlags, const char* format, ...) {
  if (!GraphicsInit()) {
    std::printf("GetQVMemory: GraphicsInit() failed\n");
    return nullptr;
  }
  GetQVPhysMemory_t b{};
  b.requestedSize = requestedSize;
  b.allocFromTop = allocFromTop;
  b.dispUnit = dispUnit;
  b.useFlags = useFlags;
  if (format != nullptr) {
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(b.tagString, sizeof b.tagString, format, ap);  // cut at 255 characters
    va_end(ap);
  }
  if (do_memory_ioctl(QVGFX_GET_PHYS_MEMORY, &b) != 0) {
    std::printf("GetQVMemory:memory ioctl failed\n: %s\n", std::strerror(errno));
    return nullptr;
  }
  if (b.err != 0) {
    PrintMemoryReport();
    return nullptr;
  }
  return reinterpret_cast<void*>(qv_mem_offset + b.offset);
}

void FreeQVPhysMemory(void* address) {
  if (!GraphicsInit()) {
    std::printf("FreeQVPhysMemory: GraphicsInit() failed\n");
    return;
  }
  if (!AddressIsInQVPhysMemory(address, 0, nullptr)) return;
  FreeQVPhysMemory_t b{static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address) - qv_mem_offset)};
  if (do_memory_ioctl(QVGFX_FREE_PHYS_MEMORY, &b) != 0)
    std::printf("FreeQVPhysMemory:memory ioctl failed\n: %s\n", std::strerror(errno));
}

int AddressIsInQVPhysMemory(const void* address, int useFlags, uint32_t* pool) {
  if (!GraphicsInit()) AssertPrint("Linux/ulib/memory_library", 170, "AddressIsInQVMemory: GraphicsInit() failed\n");
  if (address == nullptr) return 0;
  // Addresses outside the mapping are not device memory, whatever their
  // low 32 bits say.
  auto a = reinterpret_cast<uintptr_t>(address);
  if (a < qv_mem_offset || a - qv_mem_offset >= QV_MEMORY_LENGTH) return 0;
  uint32_t k = Uncached(address);
  const memoryPool* pools[3] = {&mainMem, &auxMem, &aux2Mem};
  const memoryPool* hit = nullptr;
  for (int i = 0; i < 3 && hit == nullptr; ++i) {
    const memoryPool* p = pools[i];
    if (p->poolSize != 0 && p->poolStartAddr <= k && k < p->poolEndAddr) {
      hit = p;
      if (pool != nullptr) *pool = i == 0 ? 0 : 1;
    }
  }
  if (hit == nullptr) return 0;
  if (useFlags == 0) return 1;
  uint32_t limit = hit->poolEndAddr + 0x60000000u;
  for (int i = 0; i < QV_NUM_MEM_CONSTRAINTS; ++i)
    if ((static_cast<uint32_t>(useFlags) & (1u << i)) && memConstraints[i] < limit) limit = memConstraints[i];
  return (limit | QV_UNCACHED_BASE) >= k ? 1 : 0;
}

void FreeCPUMemory(void* address) {
  FreeCPUMemory_t b{reinterpret_cast<uintptr_t>(address)};
  if (do_memory_ioctl(QVGFX_FREE_CPU_MEMORY, &b) != 0)
    std::printf("FreeCPUMemory :memory ioctl failed\n: %s\n", std::strerror(errno));
}

ErrCode QVMemoryCopy(void* first, void* second, uint32_t length) {
  if (first == nullptr || second == nullptr) return illegalOperationError;
  if (!GraphicsInit()) return generalError;
  QVMemoryCopy_t b{};
  b.first = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(first) - qv_mem_offset);
  b.second = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(second) - qv_mem_offset);
  b.length = length;
  if (do_memory_ioctl(QVGFX_MEMORY_COPY, &b) != 0) {
    std::printf("QVMemoryCopy : ioctl failed\n: %s\n", std::strerror(errno));
    return generalError;
  }
  if (b.result >= generalError) std::printf(" QVMemoryCopy: returned error %s \n", ErrorString(b.result));
  return static_cast<ErrCode>(b.result);
}

void* OS_GraphicsMalloc(uint32_t size) {
  if (!GraphicsInit()) {
    std::printf("OS_GraphicsMalloc: GraphicsInit() failed\n");
    return nullptr;
  }
  memalloc_t b{size, 0, 0};
  if (do_memory_ioctl(QVGFX_RESERVED_ALLOC, &b) != 0) {
    std::printf("memalloc:memory  ioctl failed\n: %s\n", std::strerror(errno));
    return nullptr;
  }
  if (b.err != 0) return nullptr;
  return reinterpret_cast<void*>(Reserved_memory_offset + b.block);
}

void* OS_GraphicsCalloc(uint32_t count, uint32_t size) {
  if (!GraphicsInit()) {
    std::printf("OS_GraphicsCalloc: GraphicsInit() failed\n");
    return nullptr;
  }
  uint64_t total = static_cast<uint64_t>(count) * size;
  if (total > UINT32_MAX) return nullptr;  // the product would wrap
  memalloc_t b{static_cast<uint32_t>(total), 0, 0};
  if (do_memory_ioctl(QVGFX_RESERVED_ALLOC, &b) != 0) {
    std::printf("memalloc:memory  ioctl failed\n: %s\n", std::strerror(errno));
    return nullptr;
  }
  if (b.err != 0) return nullptr;
  void* p = reinterpret_cast<void*>(Reserved_memory_offset + b.block);
  std::memset(p, 0, static_cast<std::size_t>(total));
  return p;
}

bool AddressIsInReservedWindow(const void* address) {
  auto a = reinterpret_cast<uintptr_t>(address);
  return Reserved_memory_offset != 0 && a >= Reserved_memory_offset &&
         a < Reserved_memory_offset + Reserved_memory_size;
}

void OS_GraphicsFree(void* address) {
  if (!GraphicsInit()) return;
  if (!AddressIsInReservedWindow(address)) return;
  memfree_t b{static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address) - Reserved_memory_offset)};
  if (do_memory_ioctl(QVGFX_RESERVED_FREE, &b) != 0)
    std::printf("memfree:memory  ioctl failed\n: %s\n", std::strerror(errno));
}

ErrCode QVvarnholt(uint32_t command, uint32_t param1, uint32_t param2, uint32_t param3,
                   uintptr_t* result, void* input, uint32_t in_size, void* output,
                   uint32_t* out_size) {
  if (command == 18) {
    if (result != nullptr) *result = qv_mem_offset;
    return noError;
  }
  if (!GraphicsInit()) return generalError;
  QVvarnholt_t b{};
  b.command = command;
  b.param1 = param1;
  b.param2 = param2;
  b.param3 = param3;
  b.input = reinterpret_cast<uintptr_t>(input);
  b.in_size = in_size;
  b.output = reinterpret_cast<uintptr_t>(output);
  b.out_size = out_size != nullptr ? *out_size : 0;
  if (do_memory_ioctl(QVGFX_VARNHOLT, &b) != 0) {
    std::printf("QVvarnholt : ioctl failed\n: %s\n", std::strerror(errno));
    return generalError;
  }
  if (b.err >= generalError) std::printf(" QVvarnholt: returned error %s \n", ErrorString(b.err));
  if (result != nullptr) *result = b.result;
  if (out_size != nullptr) *out_size = b.out_size;
  return static_cast<ErrCode>(b.err);
}

}  // extern "C"

