// The start-up logo: the animation decoded once by the logo task into frame
// pixmaps, and its first frame kept as the display-list entry logoList.
#pragma once

#include <cstdint>

#include "displaylist.h"

extern "C" {

#define LOGO_MNG_PATH "/udma/mng/meridellogo.mng"

extern volatile int8_t bMNGReady;     // frames decoded
extern volatile int8_t mnglogofound;  // the file was opened and decoded
extern volatile uint32_t logoInitialized;
extern QVPixMap** LogoPixMaps;
extern DLE logoList;

void MNGDecodeTask(uintptr_t argument);  // body of "tMNGTask"
void DecodeMNG(void);
void LogoInit(void);
void LogoDestroy(void);

}  // extern "C"
