// The information screen: a banner, the logo and a box of 22 lines about
// the input, channel, audio and video, redrawn on every information change
// and kept installed by the demo graphics task "tDemoGraphics" for 30
// seconds of system time clock after it was last started.
#pragma once

#include <cstdint>

#include "displaylist.h"
#include "video_context.h"
#include "video_display.h"

extern "C" {

extern volatile uint8_t bDemoInitialized;
extern volatile uint8_t bTaskAlive;
extern volatile uint8_t bTaskRunning;
extern volatile uint8_t bDemoVisible;

// The video control task passes the context (0 while it is not open), the
// current display and timing, the input number and the aspect-ratio
// adjustment; the trailing words are not read.
void DemoNewInfo(QVVideoContext context, QVVideoDisplay* display, DetailedVideoTiming* timing, int32_t input,
                 int32_t adjustment, uint32_t = 0, uint32_t = 0, uint32_t = 0, uint32_t = 0, uint32_t = 0,
                 uint32_t = 0);
void DemoInfoHasChanged(void);
void DemoInitialize(void);
void DemoStart(void);
void DemoStop(void);
// Ends the task and frees the screen for good: information that arrives
// afterwards (the video control task ends later in the shutdown) is ignored.
int DemoTerminate(void);
int DemoVisible(void);
int DemoInvisible(void);
uint8_t DemoIsVisible(void);
void DemoResetInfoState(void);
void DemoInfoFillControlParameters(void);
void DemoInfoFillDisplayListEntry(void);
const char* chromaFormatString(int32_t format);
int drawInfo(void);
void DemoTask(uintptr_t argument);
void DemoStep(void);

}  // extern "C"

// The information screen's two display lists (the menus have a list of
// their own named dl); shutdown frees their records.
namespace infoscreen {
extern DL* dl;
extern DL* dl2;
}  // namespace infoscreen
