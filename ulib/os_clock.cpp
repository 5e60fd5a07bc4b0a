// Physical addresses, data cache, clocks, PLLs, counters and the other
// single-request operations of the OS driver.
#include "std_assert.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "halyard/board/osal.h"
#include "os_kernel.h"

namespace osal = halyard::board::osal;
using halyard::board::Addr;

// Device memory pools (bring-up): weak, so this layer links without them.
extern "C" int AddressIsInQVPhysMemory(const void* address, int useFlags, std::uint32_t* pool)
    __attribute__((weak));

namespace {

float ExternalPixelClockTable[10];

// A clock reading that fails means the driver is not there: fatal.
void ClockFailed(unsigned line, const char* function) {
  __assert_fail("doOsalIoctl(request, &block) == 0", "Linux/ulib/osal_library", line, function);
}

}  // namespace

extern "C" {

std::uint32_t OS_GetPhysicalAddress(const void* address) {
  osal::PhysicalAddressBlock b{reinterpret_cast<Addr>(address), 0};
  return doOsalIoctl(osal::kPhysicalAddress, &b) != 0 ? 0 : b.physical;
}

int OS_FlushDataCache(const void* address, std::uint32_t length) {
  osal::CacheBlock b{reinterpret_cast<Addr>(address), length};
  return doOsalIoctl(osal::kFlushDataCache, &b);
}

int OS_InvalidateDataCache(const void* address, std::uint32_t length) {
  osal::CacheBlock b{reinterpret_cast<Addr>(address), length};
  return doOsalIoctl(osal::kInvalidateDataCache, &b);
}

int OS_AddressIsInQVMemory(const void* address) {
  return AddressIsInQVPhysMemory != nullptr ? AddressIsInQVPhysMemory(address, 0, nullptr) : 0;
}

std::uint32_t GetSysPLL(void) {
  osal::WordBlock b{0};
  if (doOsalIoctl(osal::kSysPll, &b) != 0) ClockFailed(465, __func__);
  return b.value;
}

std::uint32_t GetMIFPLL(void) {
  osal::WordBlock b{0};
  if (doOsalIoctl(osal::kMifPll, &b) != 0) ClockFailed(475, __func__);
  return b.value;
}

float GetSysClockRate(void) {
  osal::FloatBlock b{0.0f};
  if (doOsalIoctl(osal::kSysClockRate, &b) != 0) ClockFailed(486, __func__);
  return b.value;
}

float GetMIFClockRate(void) {
  osal::FloatBlock b{0.0f};
  if (doOsalIoctl(osal::kMifClockRate, &b) != 0) ClockFailed(496, __func__);
  return b.value;
}

std::uint32_t GetPLLClkSettings(float reference1, float reference2, void* record) {
  osal::PllSettingsBlock b{};
  b.reference1 = reference1;
  b.reference2 = reference2;
  if (doOsalIoctl(osal::kPllClockSettings, &b) != 0) {
    std::printf("GetPLLClkSettings: ioctl failed\n");
    return generalError;
  }
  if (b.result >= generalError) {
    std::printf("GetPLLClkSettings returned %s\n", ErrorString(b.result));
    return b.result;
  }
  if (record != nullptr) std::memcpy(record, b.settings, osal::kPllRecordSize);
  return b.result;
}

int Ravelin_GetExternalPixelClockFrequencies(std::uint32_t* count, float** table) {
  osal::PixelClocksBlock b{0, reinterpret_cast<Addr>(ExternalPixelClockTable)};
  if (doOsalIoctl(osal::kExternalPixelClocks, &b) != 0) return -1;
  if (count != nullptr) *count = b.count;
  if (table != nullptr) *table = ExternalPixelClockTable;
  return static_cast<int>(b.count);
}

int Ravelin_SetExternalPixelClockFrequency(float frequency) {
  osal::FloatBlock b{frequency};
  return doOsalIoctl(osal::kSetExternalPixelClock, &b);
}

std::uint32_t Ravelin_SynchronizeToAnalogClock(std::uint32_t word) {
  osal::WordResultBlock b{word, 0};
  if (doOsalIoctl(osal::kSynchronizeToAnalogClock, &b) != 0) return generalError;
  return b.result;
}

void GetQVPhysFreeMemoryStatistics(std::uint32_t pool, std::uint32_t* a, std::uint32_t* b,
                                   std::uint32_t* c, std::uint32_t* d) {
  osal::MemoryStatisticsBlock blk{};
  blk.pool = pool;
  if (doOsalIoctl(osal::kMemoryFreeStatistics, &blk) != 0) {
    std::printf("GetQVPhysFreeMemoryStatistics: ioctl failed: %s\n", std::strerror(errno));
    return;
  }
  std::uint32_t* out[4] = {a, b, c, d};
  for (int i = 0; i < 4; ++i)
    if (out[i] != nullptr) *out[i] = blk.stat[i];
}

void PrintQVPhysMemoryUsageInformation(std::uint32_t a, std::uint32_t b) {
  osal::TwoWordsBlock blk{a, b};
  if (doOsalIoctl(osal::kPrintMemoryUsage, &blk) != 0)
    std::printf("PrintQVPhysMemoryUsageInformation: ioctl failed: %s\n", std::strerror(errno));
}

std::uint32_t OS_GetCPUCycleCount(void) {
  osal::WordBlock b{0};
  if (doOsalIoctl(osal::kCpuCycleCount, &b) != 0) {
    std::printf("OS_GetCPUCycleCount: ioctl failed\n");
    return generalError;
  }
  return b.value;
}

std::uint32_t OS_GetCPUCycleFrequency(void) {
  osal::WordBlock b{0};
  if (doOsalIoctl(osal::kCpuCycleFrequency, &b) != 0) {
    std::printf("OS_GetCPUCycleFrequency: ioctl failed\n");
    return generalError;
  }
  return b.value;
}

int SetErrorStrategyForCallback(std::uint32_t id, std::uint32_t strategy) {
  std::printf("LIB: id = %d, strategy=%d\n", static_cast<int>(id), static_cast<int>(strategy));
  osal::TwoWordsBlock b{id, strategy};
  int rc = doOsalIoctl(osal::kCallbackErrorStrategy, &b);
  if (rc != 0) std::printf("SetErrorStrategyForCallback: ioctl failed\n");
  return rc;
}

}  // extern "C"
