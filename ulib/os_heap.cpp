// Heap operations, the library's random generator and small OS helpers.
#include <cstdlib>
#include <cstring>

#include "os_kernel.h"

extern "C" {
OS_SEMAPHORE_ID QVInterruptSema4 = 0;
}

namespace {
std::uint32_t RandomState = 0;
volatile std::uint32_t BusyWaitAccumulator = 0;
}  // namespace

extern "C" {

void OS_Free(void* pointerAddress) {
  auto** p = static_cast<void**>(pointerAddress);
  if (p == nullptr || *p == nullptr) return;
  std::free(*p);
  *p = nullptr;
}

void* OS_Realloc(void* pointerAddress, std::size_t, std::size_t newSize) {
  auto** p = static_cast<void**>(pointerAddress);
  if (p == nullptr) return nullptr;
  void* block = std::realloc(*p, newSize);
  if (block == nullptr) return nullptr;
  *p = block;
  return block;
}

void srand(unsigned int seed) noexcept { RandomState = seed; }

int rand(void) noexcept {
  std::uint32_t r = (RandomState & 0xF0F0F0F0u) >> 7;
  RandomState = RandomState ^ r ^ 0x3A599563u;
  return static_cast<int>(r);
}

int OS_DisableInterrupts(void) {
  if (QVInterruptSema4 == 0) AssertPrint("Linux/ulib/QVLibrary", 1329, "NULL Sema4\n");
  OS_TakeSemaphore(QVInterruptSema4);
  return 0;
}

int OS_RestoreInterrupts(std::uint32_t) {
  if (QVInterruptSema4 == 0) AssertPrint("Linux/ulib/QVLibrary", 1336, "NULL Sema4\n");
  OS_GiveSemaphore(QVInterruptSema4);
  return 0;
}

int OS_AddressIsInCachedMemory(std::uintptr_t address) {
  return ((static_cast<std::uint32_t>(address) >> 29) & 7u) == 4u ? 1 : 0;
}

void BusyWaitLoop(std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) BusyWaitAccumulator = BusyWaitAccumulator + i;
}

void OS_Init(void) {}
void OS_Terminate(void) {}

}  // extern "C"
