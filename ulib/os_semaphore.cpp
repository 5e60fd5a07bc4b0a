// Kernel semaphores.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "halyard/board/osal.h"
#include "os_kernel.h"

namespace osal = halyard::board::osal;

namespace {

void PutName(char* field, std::size_t size, const char* name) {
  std::memset(field, 0, size);
  if (name != nullptr) std::strncpy(field, name, size - 1);
}

OS_SEMAPHORE_ID Create(const char* name, std::uint32_t option, std::uint32_t type,
                       std::uint32_t initial) {
  osal::CreateSemaphoreBlock b{};
  PutName(b.name, sizeof b.name, name);
  b.option = option;
  b.type = type;
  b.initial = initial;
  if (doOsalIoctl(osal::kCreateSemaphore, &b) != 0) return 0;
  return b.id;
}

}  // namespace

extern "C" {

OS_SEMAPHORE_ID OS_CreateBinarySemaphore(const char* name, std::uint32_t option,
                                         std::uint32_t initial) {
  return Create(name, option, SEM_BINARY, (initial & 0xFF) != 0 ? 1 : 0);
}

OS_SEMAPHORE_ID OS_CreateCountingSemaphore(const char* name, std::uint32_t option,
                                           std::uint32_t count) {
  return Create(name, option, SEM_COUNTING, count);
}

OS_SEMAPHORE_ID OS_CreateMutexSemaphore(const char* name) { return Create(name, 0, SEM_MUTEX, 0); }

int OS_DeleteSemaphore(OS_SEMAPHORE_ID id) {
  osal::IdBlock b{id};
  return doOsalIoctl(osal::kDeleteSemaphore, &b);
}

int OS_TakeSemaphore(OS_SEMAPHORE_ID id) {
  osal::TakeSemaphoreBlock b{id, 0, 0};
  if (doOsalIoctl(osal::kTakeSemaphore, &b) != 0) return -1;
  if (b.result < generalError) return 0;
  std::printf("OS_TakeSemaphore: returned %d %s\n", static_cast<int>(b.result),
              ErrorString(b.result));
  return static_cast<int>(b.result);
}

int OS_TakeSemaphore_Wait(OS_SEMAPHORE_ID id, std::uint32_t ticks) {
  osal::TakeSemaphoreBlock b{id, ticks, 0};
  if (doOsalIoctl(osal::kTakeSemaphoreWait, &b) != 0) return -11;
  if (b.result >= generalError)
    std::printf("OS_TakeSemaphore: returned %d %s\n", static_cast<int>(b.result),
                ErrorString(b.result));
  return static_cast<int>(b.result);
}

int OS_TakeSemaphore_NoWait(OS_SEMAPHORE_ID id) {
  osal::TakeSemaphoreBlock b{id, 0, 0};
  if (doOsalIoctl(osal::kTakeSemaphoreNoWait, &b) != 0) return -11;
  if (b.result >= generalError)
    std::printf("OS_TakeSemaphore_NoWait: returned %s\n", ErrorString(b.result));
  return static_cast<int>(b.result);
}

int OS_GiveSemaphore(OS_SEMAPHORE_ID id) {
  osal::IdBlock b{id};
  return doOsalIoctl(osal::kGiveSemaphore, &b) != 0 ? -1 : 0;
}

std::uint32_t OS_FindSemaphoreByName(const char* name, OS_SEMAPHORE_ID* id) {
  osal::FindByNameBlock b{};
  PutName(b.name, sizeof b.name, name);
  if (doOsalIoctl(osal::kFindSemaphore, &b) != 0) return generalError;
  if (id != nullptr) *id = b.id;
  return b.result;
}

std::uint32_t OS_FindSemaphoreName(char* buffer, OS_SEMAPHORE_ID id) {
  osal::SemaphoreNameBlock b{};
  b.id = id;
  if (doOsalIoctl(osal::kSemaphoreName, &b) != 0) {
    std::printf("OS_FindSemaphoreName: ioctl error\n");
    return generalError;
  }
  if (buffer != nullptr) std::memcpy(buffer, b.name, sizeof b.name);
  return b.result;
}

void OS_ListSemaphores(std::uint32_t first, std::uint32_t second) {
  osal::ListSemaphoresBlock b{second, first};
  if (doOsalIoctl(osal::kListSemaphores, &b) != 0) std::printf("OS_ListSemaphores failed \n");
}

void OS_FlushSemaphore(OS_SEMAPHORE_ID id) {
  osal::IdBlock b{id};
  if (doOsalIoctl(osal::kFlushSemaphore, &b) != 0) std::printf("OS_FlushSemaphore failed \n");
}

}  // extern "C"

int halyard::ulib::GiveLock(OS_SEMAPHORE_ID id) {
  for (int i = 0; i < 100; ++i) {
    if (OS_GiveSemaphore(id) == 0) return 0;
    ::usleep(10000);
  }
  return -1;
}
