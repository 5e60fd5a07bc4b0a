// Operations of the neighbouring modules whose headers cannot be included
// beside video.h (menu_audio.h and saveconfiguration.h bring the audio
// stream's enumerations, which clash with the video and MPEG ones, and
// UtilErrorService.h clashes with menus.h), declared here as their owners
// declare them.
#pragma once

#include <cstdint>

#include "audio_gateway.h"
#include "halyard/board/audio.h"
#include "qv_errors.h"

extern "C" {

// menu_audio.h
extern HAStream hAudioStream;
void UIGetAudioInfo(AUDIOInfoParam* out);
void UIGetPPMode(std::int32_t* proLogic, std::int32_t* bass, std::int32_t* fullChannels);
void UIInternelSound(std::int32_t key);
// audio_stream.h
ErrCode AUDIO_stop(HAStream stream);
ErrCode AUDIO_CloseStream(HAStream stream);
// saveconfiguration.h
ErrCode RVPConfigurationInit(void);
// UtilErrorService.h
void UtilErrServHandler(std::uint32_t event);

}  // extern "C"
