// What depends on the board rather than the chip: the default display,
// timing, auxiliary video setting, forced colour space, background colour
// and media root; and the two tuner-module bays: their reset sequences,
// which bay's I2C and SPI buses are switched on, and the analogue input
// selection of the active bay.
#pragma once

#include <cstdint>

#include "display_unit.h"
#include "video_display.h"

extern "C" {

// 255 when no bay is active, else 1 or 2.
extern std::uint8_t ravelinActiveNIMBay;

QVVideoDisplay* Ravelin_DefaultQVVideoDisplay(void);
ForceColorSpace Ravelin_DefaultForce(void);
DetailedVideoTiming* Ravelin_DefaultQVDetailedVideoTiming(void);
AuxVideoSetting Ravelin_DefaultQVAuxVideoSetting(void);
std::uint32_t Ravelin_DefaultbackgroundColor(void);
const char* Ravelin_getRootDir(void);

// An uncalibrated busy wait pacing the pin changes.
void RavelinG9_SleepMicroSec(std::int32_t n);

int RavelinG9_PVR_NIM_ModuleResetBay1(void);
int RavelinG9_PVR_NIM_ModuleResetBay2(void);
int RavelinG9_PVR_NIM_ConnectNIMBay1(void);
int RavelinG9_PVR_NIM_ConnectNIMBay2(void);
int RavelinG9_PVR_NIM_Disconnect(void);

void RavelinG9_PVR_NIM_PVR_SDSelectAuxIn(void);
void RavelinG9_PVR_NIM_PVR_SDSelectSVideoIn(void);
void RavelinG9_PVR_NIM_PVR_SDSelectYUVIn(void);
void RavelinG9_PVR_NIM_PVR_SDSelectTunerIn(void);

}  // extern "C"
