// The remote-control task "tDemoRemote": the player's only reader of the
// remote, keyboard and pointer; turns each key into one menu action, or
// into an event for the error-statistics screen while that is shown.
#pragma once

#include <cstdint>

#include "os_task.h"

extern "C" {

extern OS_TASK_ID remoteTaskID;
extern volatile uint8_t stopTask;
extern volatile uint32_t backgndColor;  // 0xFFFFFFFF: not a plain colour

OS_TASK_ID RemoteInit(void);
int RemoteTerminate(void);
void RemoteDebounce(uint32_t ticks);
void RemoteUpdateBackgroundColor(uint32_t colour);
void RemoteTask(uintptr_t argument);

}  // extern "C"
