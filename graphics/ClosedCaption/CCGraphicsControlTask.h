// The caption control task "tCCGfxControlTask": reads the caption event FIFO
// and decodes EIA-608 and CEA-708 captions into window operations.
#pragma once

#include <cstdint>

#include "cc_library.h"
#include "os_task.h"

extern "C" {

extern OS_TASK_ID tccTask;
extern uint32_t DebugCCT;

ErrCode InitCCGraphicsControl(uint32_t service);
ErrCode ReinitializeCCGraphicsControl(uint32_t service);
ErrCode TerminateCCGraphicsControl(void);
void OverrideCCGraphicsControlAttributes(CCAttributeSettings* settings);

}  // extern "C"

// One caption event as the control task handles it: the 608 caption memory
// and its modes, the 708 decoder, and the library's own events.
void CCGraphicsControlEvent(const CCMsg& m);
// The 608 caption memory and its modes as they are before the first
// caption, the windows left as they are: a caption source starting over.
void CCGraphicsControlRestart608();

// The 708 half of the decoder (CC708Decoder.cpp), run on the control task.
namespace cc708 {
void Reset();
void Command(uint32_t event, uint32_t service);
void Parameter(uint8_t byte, uint32_t index, uint32_t service);
void Text(uint8_t c, uint32_t service);
void Flush(uint32_t service);
void BackSpace(uint32_t service);
void ClearPending();
uint32_t CurrentWindow();
// Overrides of the pen values (from the user's settings).
void OverridePen(const CCAttributeSettings* s);
}  // namespace cc708
