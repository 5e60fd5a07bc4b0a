// The graphics device gateway: opening "/dev/QVGFX" with its fixed mappings
// (device memory, the reserved CPU window) and the register window of
// "/dev/QVOsal", the request gateway, the system-wide block and the trace
// switch requests.
#pragma once

#include <cstdint>

#include "halyard/board/gfx_blocks.h"
#include "qv_errors.h"
#include "os_kernel.h"

extern "C" {

// Process-local state of the device gateway.
extern int GraphicsInited;
extern int Gfxfd;
extern uintptr_t QV_IREG_BASE;       // register window
extern uintptr_t qv_mem_offset;      // address of the device memory mapping
extern uint32_t qv_mem_length;
extern uint32_t QV_MEMORY_LENGTH;
extern uintptr_t Reserved_memory_offset;  // address of the reserved window
extern uint32_t Reserved_memory_size;

int GraphicsInit(void);
void GraphicsTerminate(void);
int QVRegMap(void);
int do_graphics_ioctl(uint32_t request, void* block);
// Issues a memory request on the open node, without bringing it up.
int do_memory_ioctl(uint32_t request, void* block);

int QVSysInit_GetSharedVariables(QVSysInitShareVariables_t* block);
int QVSysInit_SetSharedVariables(QVSysInitShareVariables_t* block);

}  // extern "C"
