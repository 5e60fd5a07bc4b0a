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

// True once the task was asked to end or the player to stop: a screen that
// waits for keys is left then.
bool RemoteStopping(void);
// Waits for a key without limit, as kbdGetEvent(-1, event) would, but in
// tenths of a second: KBD_NO_KEY once RemoteStopping(). A failing receiver
// gives generalError, as kbdGetEvent does.
int RemoteWaitKey(uint32_t event[3]);

}  // extern "C"
