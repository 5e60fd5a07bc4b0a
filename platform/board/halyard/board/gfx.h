// Board-side view of the simulated graphics driver's memory and system part,
// for qvboard and tests.
#pragma once

#include <cstdint>
#include <string>

namespace halyard::board::gfx {

// Sizes of the simulated chip.
inline constexpr std::uint32_t kDeviceMemorySize = 0x03000000;  // 48 MiB
inline constexpr std::uint32_t kReservedWindowSize = 0x04000000;  // 64 MiB
// Pools in device memory: main, aux, aux2 (offsets, end exclusive).
inline constexpr std::uint32_t kMainPoolStart = 0x00000000, kMainPoolEnd = 0x02000000;
inline constexpr std::uint32_t kAuxPoolStart = 0x02000000, kAuxPoolEnd = 0x02C00000;
inline constexpr std::uint32_t kAux2PoolStart = 0x02C00000, kAux2PoolEnd = 0x03000000;
// The board file that holds device memory (mapped at 0x40000000).
inline constexpr const char* kDeviceMemoryFile = "qvgfx.mem";
// Device memory blocks are placed on this grain.
inline constexpr std::uint32_t kDeviceAlign = 256;
inline constexpr std::uint32_t kWindowAlign = 16;

// The file the driver keeps its memory report in: "/proc/qv3/MemStat".
inline constexpr const char* kMemStatPath = "/proc/qv3/MemStat";

// The placement limit selected by bit `i` of the use flags (a physical
// address, that is, a device memory offset).
std::uint32_t PlacementLimit(int i);

// From now on the system-wide block reports no system semaphore, as a
// driver loaded without one would. 0, or -1 when no board is loaded.
int DropSystemSemaphore();

// Statistics of pool 0 (main), 1 (aux) or 2 (aux2): free bytes, largest
// free block, bytes in use, blocks in use. false when no board or no pool.
bool PoolStatistics(std::uint32_t pool, std::uint32_t out[4]);
// The memory report as "/proc/qv3/MemStat" holds it ("" when no board).
std::string MemoryReport();

// Blocks in use: device memory and reserved window. -1 when no board.
int DeviceBlocksInUse();
int WindowBlocksInUse();

// The count of processes up, "QVSysInit_Counter", through the system-wide
// block; false while no process has made the cell.
bool ReadSystemCounter(std::uint32_t* value);
bool WriteSystemCounter(std::uint32_t value);
// Once the last process up has torn the system down (and freed its pools),
// nothing uses the records that ended processes left in the reserved
// window: they go. `caller` is the process that tore down.
void FreeRecordsOfEndedProcesses(std::uint32_t caller);
// After a process ended holding the system semaphore: when it had begun
// to free the system-wide cells, the block no longer names any of them,
// so that the next process sets the system up afresh.
void ForgetFreedSystemCells();
// The last process up ended without tearing the system down: nothing up
// uses the system-wide cells, the region pools or the window records of
// ended processes any more. The block forgets the cells, the pools'
// segment goes and so do the records, so that the next process sets the
// system up afresh.
void EndedWithNobodyUp();

// The System V key of the library's region pools' segment (before the
// root's mapping, halyard::HostIpcKey). Its records live in the reserved
// window: the segment goes with the board, and with the last process up.
inline constexpr int kRegionPoolShmKey = 0x2222;
void RemoveRegionPoolSegment();
// Clears the cell that says the print relay runs somewhere, so that the
// next process to bring the library up starts one.
bool ClearPrintRelayFlag();

}  // namespace halyard::board::gfx
