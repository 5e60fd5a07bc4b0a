#include "genlock_task.h"

#include "genlock.h"
#include "display_unit.h"
#include "os_task.h"

extern "C" {

volatile int8_t bGLPresent = 0;
volatile int8_t bGLActive = 0;
volatile int8_t bGLAlive = 0;

void GenlockTask(uintptr_t) {
  while (bGLAlive == 1) {
    QVVideoDisplay* display = nullptr;
    DetailedVideoTiming* timing = nullptr;
    GetCurrentQVVideoInformation(0, &display, &timing);
    int rate = display != nullptr ? genlock(bGLActive, display->formats) : 1;
    if (rate <= 0) rate = 1;  // the routine never asks for 0; a stray answer must not divide by it
    OS_Delay(OS_GetTicksPerSecond() / static_cast<uint32_t>(rate));
  }
  OS_SelfDeleteTask();
}

void ToggleGenlock(void) { bGLActive = isGLactive() == 1 ? 0 : bGLPresent; }

void SetGenlock(int32_t on) { bGLActive = on != 0 ? bGLPresent : 0; }

int8_t isGLactive(void) { return bGLActive; }

}  // extern "C"
