// Library bring-up and shutdown in each process, with the system-wide block
// that the first process sets up and the last one tears down.
#pragma once

#include <cstdint>

#include "halyard/board/gfx_blocks.h"
#include "os_kernel.h"

extern "C" {

extern QVSysInitShareVariables_t QVSysInitShare_struct;
extern uint32_t aribTransactionQid[2];
extern uint8_t QVSys_Inited;
extern int VideoDeviceHandle;
extern uint32_t idt_cpu_freq;

void Ravelin_Init(void);
void Ravelin_Terminate(void);
const char* QVSysVersion(void);

}  // extern "C"
