// Request blocks of the graphics driver "/dev/QVGFX" for device memory, the
// reserved CPU window, the system-wide block and the trace switches. Shared
// by the library and the simulated driver. Address fields are pointer-sized
// on the host; the offsets of the board are checked on a 32-bit build.
#pragma once

#include <cstddef>
#include <cstdint>

#include "halyard/board/types.h"

extern "C" {

// Fixed mappings of every process.
#define QV_DEVICE_MEMORY_ADDRESS 0x40000000u
#define QV_RESERVED_WINDOW_ADDRESS 0x50000000u
#define QV_RESERVED_WINDOW_FILE_OFFSET 0x08000000u
#define QV_REGISTER_WINDOW_LENGTH 0x201000u
// Device memory offset 0 seen in the chip's uncached view.
#define QV_UNCACHED_BASE 0xA0000000u
#define QV_NUM_MEM_CONSTRAINTS 22

enum QVGfxRequest : uint32_t {
  QVGFX_GET_PHYS_MEMORY = 0,
  QVGFX_FREE_PHYS_MEMORY = 1,
  QVGFX_GET_MEMORY_SIZE = 2,
  QVGFX_FREE_CPU_MEMORY = 3,
  QVGFX_GET_MEMORY_POOLS = 4,
  QVGFX_MEMORY_COPY = 6,
  QVGFX_VARNHOLT = 7,
  QVGFX_RESERVED_ALLOC = 0x20000,
  QVGFX_RESERVED_FREE = 0x20001,
  QVGFX_RESERVED_SIZE = 0x20002,
  QVGFX_SYSINIT_GET = 0x60000,
  QVGFX_SYSINIT_SET = 0x60001,
  QVGFX_ERRSERV_GET = 0x60002,
  QVGFX_ERRSERV_SET = 0x60003,
  QVGFX_TRACE_SET = 0x60004,
  QVGFX_TRACE_STATUS = 0x60005,
};

enum QVDisplayUnit : uint32_t { displayUnit_main = 0, displayUnit_aux = 1, displayUnit_all = 2 };

struct GetQVPhysMemory_t {
  uint32_t requestedSize;
  uint8_t allocFromTop;  // take the block from the top of the pool
  uint8_t pad[3];
  uint32_t dispUnit;     // QVDisplayUnit: chooses the pool
  uint32_t useFlags;     // bit i selects placement limit i
  uint32_t offset;       // out: offset in the device memory mapping
  char tagString[256];
  uint32_t err;          // out: nonzero when there was no room
};
static_assert(sizeof(GetQVPhysMemory_t) == 280 && offsetof(GetQVPhysMemory_t, err) == 276);

struct FreeQVPhysMemory_t { uint32_t block; };
struct GetQVMemorySize_t { uint32_t qv_memory_length; };
struct FreeCPUMemory_t { halyard::board::Addr addr; };

struct memoryPool {
  uint32_t memoryPoolBottom, memoryPoolTop, memoryPoolThreshold;  // chip addresses
  uint32_t poolSize;  // 0 when the pool does not exist
  uint32_t numBlocks;
  uint32_t poolStartAddr, poolEndAddr;  // uncached view, end exclusive
};
static_assert(sizeof(memoryPool) == 28);

struct GetQVPhysMemoryPools_t {
  memoryPool mainMemPool, auxMemPool, aux2MemPool;
  halyard::board::Addr memConstraintArray;  // the caller's table of limits
  uint32_t numArrayMembers;
};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(GetQVPhysMemoryPools_t) == 92);
#endif

struct QVMemoryCopy_t {
  uint32_t result;  // out
  uint32_t first;   // destination offset
  uint32_t second;  // source offset
  uint32_t length;
};

struct QVvarnholt_t {
  uint32_t err, kalloced, command, param1, param2, param3, result, in_size;
  halyard::board::Addr input;
  uint32_t out_size;
  halyard::board::Addr output;
};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(QVvarnholt_t) == 44);
#endif

struct memalloc_t { uint32_t size, block, err; };
struct memfree_t { uint32_t block; };
struct GetCpuReservedMemorySize_t { uint32_t size; };

// The system-wide block the driver keeps between processes.
struct QVSysInitShareVariables_t {
  uint32_t QVSysInit_Sema4;        // kernel semaphore id, made by the driver
  uint32_t* QVSysInit_Counter;     // processes that brought the library up
  uint32_t aribTransactionQid[2];  // transaction queues of the plane composer
  uint8_t* UserPrintfTaskSpawned;  // the print relay runs somewhere
  uint32_t* uModuleLevelDebug;
  uint32_t* uPriorityLevelDebug;
  uint32_t* uMaxNestingLevel;
};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(QVSysInitShareVariables_t) == 32);
#endif

// The statistics service's block: six words (table, semaphore, cells),
// each pointer-sized on the host.
struct QVErrServSharedBlock_t { halyard::board::Addr words[6]; };

struct QVTraceSwitches_t { uint32_t module, priority, maxNesting, time; };

}  // extern "C"
