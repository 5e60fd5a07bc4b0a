// Operations of the neighbouring modules (menus, video control, settings,
// SDI board, tuner driver) that the start-up, the remote-control task and
// the information screen call, declared here until each module's own
// header is merged; core_pending.cpp holds weak stand-ins for the ones not
// merged yet.
#pragma once

#include <cstdint>

#include "displaylist.h"
#include "audio_gateway.h"
#include "halyard/board/audio.h"
#include "video_context.h"
#include "video_display.h"

extern "C" {

// Menus.
int UIInit(void* aac, void* ac3, void* mpg, void* pl2, void* bass, int32_t* inputSources, int32_t* srcTypes);
int UITerminate(void);
void UINumberButton(int32_t digit);
void UIGuide(void);
void UITVOrVCR(void);
void UIRewind(void);
void UIStop(void);
void UIWarningTVMode(void);
void UIChannelDown(void);
void UIChannelPrevious(void);
void UIVolumeDown(int32_t);
void UIVolumeUp(int32_t);
void UIExit(void);
void UIInfo(void);
void UIHelp(void);
void UIWarningCableMode(void);
void UIMenu(void);
void UIWarningPCMode(void);
void UIPlay(void);
void UILock(void);
void UIPower(void);
void UIFastForward(void);
void UIChannelUp(void);
void UIMute(void);
void UIMouseMenu(void);
void SelectChannel(void);
void UIInternelSound(int32_t key);
void UIGetAudioInfo(AUDIOInfoParam* out);
void UIGetPPMode(int32_t* proLogic, int32_t* bass, int32_t* fullChannels);
void FreeErrServPixmap(void);
extern DL* dlMainMenu;
extern uint8_t demoHide;
extern uint8_t uiMenuDisplay;
extern uint8_t uiLockDisplay;
extern uint8_t bErrorServiceInited;
extern HAStream hAudioStream;

// Video control.
int VideoInit(void);
void VideoTerminate(void);
uint32_t VideoMove(uint32_t* event);
void VideoBackgroundChange(uint32_t colour, uint8_t force);
void GetAuxTimingAndDisplayInfo(uint32_t* aux, DetailedVideoTiming** timing, QVVideoDisplay** display);
int32_t VideoGetCurrentProgramIndex(void);
struct PSIPChannelSummary {
  uint16_t transport_stream_id;
  uint8_t num_channels;
  uint16_t short_name[10][7];
  uint16_t major_channel_number[10];
  uint16_t minor_channel_number[10];
  uint16_t program_number[10];
  uint16_t source_id[10];
  uint8_t num_elements[10];
  uint16_t pcr_pid[10];
  uint8_t stream_type[10][5];
  uint32_t elementary_pid[10][5];
};
PSIPChannelSummary* GetPSIPResult(void);

// Settings and the SDI board.
int RVPConfigurationInit(void);
int handleInitOfUI(void);
int isHlysdiBoardInstalled(void);
int init_hlysdi(void);
int isGenlocked(void);
int genlock(int8_t active, const VideoFormat* formats);

// Tuner module.
int SendCascadeCodeOrData(const uint8_t* image, int kind, uint32_t length);
int ReadHostRegisterValue(int reg, uint16_t* value);
int SendCascadeRunFlag(void);

}  // extern "C"
