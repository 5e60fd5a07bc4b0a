// The player's one audio stream (its handle, the lock that guards it, the
// port settings it is opened with), the five decoder parameter records the
// operator tunes, the last audio information the library reported, and the
// "Audio Settings" menus. The video control task opens the stream with
// UIOpenAudioStream and applies the records with
// UISetUpAudioStreamParameters while it holds openaudsem.
#pragma once

#include <cstdint>

#include "audio_stream.h"
#include "os_kernel.h"

extern "C" {

// The player's audio stream, 0 when none is open. Every use holds openaudsem.
extern HAStream hAudioStream;
// Binary semaphore "openaudevent", created by UIInit.
extern OS_SEMAPHORE_ID openaudsem;
extern AUDIOPortsParam pParam;
extern std::uint8_t portInitialized;
extern AUDIOInfoParam newAudioInfo;
extern DOLBYAC3Param ac3Param;
extern AACParam aacParam;
extern MPEGParam mpgParam;
extern PROLOGICParams pl2Params;
extern BASSParams bassParam;
extern std::int32_t mousekey;
extern std::uint8_t playclip;
extern std::uint8_t playClipTask;
extern OS_SEMAPHORE_ID event_resp;

// Takes and gives openaudsem (waits without limit).
void UIAudioLock(void);
void UIAudioUnlock(void);

ErrCode UIOpenAudioStream(std::uint32_t input, std::uint32_t ignored);
void UISetUpAudioStreamParameters(std::uint32_t audioType);
ErrCode audioInfoCallback(AUDIOInfoParam* info, std::uintptr_t userParam);
void UIGetAudioInfo(AUDIOInfoParam* out);
void UIGetPPMode(std::int32_t* proLogic, std::int32_t* bass, std::int32_t* fullChannels);
ErrCode UIVolumeBound(float* min, float* normal, float* max, float* step);
ErrCode UISetAudioInputMode(std::int32_t mode);
void UIInternelSound(std::int32_t key);
void UIInternelSoundTask(void);
ErrCode IAudioCallback(std::uint32_t argument, std::uintptr_t userParam);

void SelectAudioParams(void);
void UISetDownMixStereo(void);
ErrCode UISetAC3DownMixStereo(void);
ErrCode UISetAACDownMixStereo(void);
void UISetDualMonoStream(void);
void UISetIECOutputMode(void);
void UISetBassRedirection(void);
void UISetSampleWidth(void);
void UISetMultipleAudioStream(void);
ErrCode UISetAC3DualMonoPORTSParams(std::uint32_t mode);
ErrCode UISetAACDualMonoPORTSParams(std::uint32_t mode);
ErrCode UISetMPGDualMonoPORTSParams(std::uint32_t mode);
ErrCode UISwitchIECOutPutModes(std::uint32_t mode);
ErrCode UISwitchIECOutPutModes_NoLock(std::uint32_t mode);
ErrCode UIcallSampleWidthChange(std::uint32_t choice);
ErrCode UIcallBassChange(std::uint32_t choice);
void UISetIECSelectPair(void);
void UISetPrologic(void);
ErrCode UIcallPL2Change(std::uint32_t choice);
void UISetVirtualization(void);

// Copies the five records the settings supplied (menu start-up).
void UISetAudioRecords(const AACParam* aac, const DOLBYAC3Param* ac3, const MPEGParam* mpg,
                       const PROLOGICParams* pl2, const BASSParams* bass);

}  // extern "C"
