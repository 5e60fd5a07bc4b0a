// Start-up and shutdown of halyardd: the library and the player's parts
// brought up in a fixed order, the main thread parked on the stop
// semaphore, and the orderly shutdown when that is given. The tuner
// module's DSP program is loaded by InitTuner (Routines.h).
#pragma once

#include <cstdint>

#include "os_kernel.h"

extern "C" {

extern OS_SEMAPHORE_ID stopSema4RVP;
extern volatile uint8_t demoInited;
extern OS_TASK_ID MNGTask;
extern OS_TASK_ID GLTask;

// The whole of main: returns a result of 3700 or more when start-up fails,
// otherwise ends the process with status 0 after the shutdown.
int RavelinPavaneMain(void);
int stop(void);
void rvp_stop_sig_handler(int signal);
int DemoGiveRVPStopSema4(void);
// 1 once the interrupt has come, also while start-up still holds it back:
// screens that wait on the user give up then.
std::uint8_t RVPStopRequested(void);

}  // extern "C"
