// The genlock task "tGLTask", which calls the genlock routine at the rate
// that routine asks for, and the genlock switch of the menus and settings.
#pragma once

#include <cstdint>

extern "C" {

extern volatile int8_t bGLPresent;  // the SDI board answered at start-up
extern volatile int8_t bGLActive;   // genlock switched on (0 or bGLPresent)
extern volatile int8_t bGLAlive;    // the genlock task keeps looping

void GenlockTask(uintptr_t argument);
void ToggleGenlock(void);
void SetGenlock(int32_t on);
int8_t isGLactive(void);

}  // extern "C"
