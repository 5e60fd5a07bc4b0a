// Device memory: the driver's three pools with their placement limits, the
// allocation of tagged blocks, the address tests, the copy request and the
// maker's command channel; and the reserved CPU window, whose records every
// process shares.
#pragma once

#include <cstdint>

#include "halyard/board/gfx_blocks.h"
#include "qv_errors.h"

extern "C" {

extern memoryPool mainMem, auxMem, aux2Mem;
extern uint32_t memConstraints[QV_NUM_MEM_CONSTRAINTS];

void* xGetQVPhysMemory(uint32_t requestedSize, uint8_t allocFromTop, uint32_t dispUnit,
                       uint32_t useFlags, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
void FreeQVPhysMemory(void* address);
int AddressIsInQVPhysMemory(const void* address, int useFlags, uint32_t* pool);
void GetQVPhysMemoryPools(memoryPool* main, memoryPool* aux, memoryPool* aux2, uint32_t* limits,
                          uint32_t count);
int32_t GetQVMemorySize(void);
uint32_t GetCpuReservedMemorySize(void);
void FreeCPUMemory(void* address);
ErrCode QVMemoryCopy(void* first, void* second, uint32_t length);
void* OS_GraphicsMalloc(uint32_t size);
void* OS_GraphicsCalloc(uint32_t count, uint32_t size);
void OS_GraphicsFree(void* address);
ErrCode QVvarnholt(uint32_t command, uint32_t param1, uint32_t param2, uint32_t param3,
                   uintptr_t* result, void* input, uint32_t in_size, void* output,
                   uint32_t* out_size);

// True when the address lies in this process's mapping of the reserved window.
bool AddressIsInReservedWindow(const void* address);

}  // extern "C"
