// The chip audio wrapper (the QVAudio_ family): one stream kept by the
// library, so the calls take no handle; the last AC-3 settings applied
// again whenever the stream is re-opened or started; and a direct-PES
// feeder whose procs take a shorter argument list. Built on the AUDIO_
// family.
#pragma once

#include <cstdint>

#include "audio_stream.h"

extern "C" {

// The wrapper's records are 32-bit words; the positions each call reads
// are given beside it.
// AC-3 settings: 1 output channels, 3 LFE channel, 4 channel configuration,
// 5 dual-mono mode, 6 line compression, 7 highs cut and 8 lows boost
// (FLOAT32 bits).
struct QVAudioAC3Settings {
  std::uint32_t word[17];
};
// Port settings: 2 sample width, 5 PCM output count (> 0 enables the PCM
// ports), 6 IEC 61937 enable bits, 7 + 3k and 8 + 3k the left and right
// sources of output port k, 16 and 17 the IEC 958 left and right sources.
struct QVAudioPortSettings {
  std::uint32_t word[18];
};
// Information: words 1 to 10 of AUDIOInfoParam (audioInput to subChannel).
struct QVAudioInfo {
  std::uint32_t word[11];
};
static_assert(sizeof(QVAudioAC3Settings) == 68);

// The client's direct-PES procs.
typedef ErrCode (*QVAudioAcquisitionProc)(std::uint32_t identifier, void* buffer,
                                          std::uint32_t bufferSize, std::uint32_t* returnedSize,
                                          std::uint32_t flags, std::uintptr_t userParam);
typedef ErrCode (*QVAudioStcProc)(std::uint32_t argument, std::uint32_t* output1,
                                  std::uintptr_t userParam);

extern HAStream g_stream;
extern BOOLEAN g_ac3ParamSet;
extern QVAudioAC3Settings g_AC3Param;
extern QVAudioAcquisitionProc QV20acquisitionProc;
extern QVAudioStcProc QV20stcProc;

void QVAudio_muteOn(void);
void QVAudio_muteOff(void);
std::uint32_t QVAudio_muteState(void);
void QVAudio_volumeBounds(FLOAT32* lowest, FLOAT32* normal, FLOAT32* highest, FLOAT32* step);
void QVAudio_volumeGet(FLOAT32* level);
void QVAudio_volumeSet(FLOAT32 level);
ErrCode QVAudio_getInfo(QVAudioInfo* info);
ErrCode QVAudio_play(void);
ErrCode QVAudio_pause(void);
ErrCode QVAudio_stop(void);
ErrCode QVAudio_setInput(AudioInput input);
ErrCode QVAudio_setupPorts(const QVAudioPortSettings* ports);
ErrCode QVAudio_setupAC3(const QVAudioAC3Settings* ac3);
ErrCode QVAudio_setupTSD(const AUDIOTsdParam* tsd);
ErrCode QVAudio_setupTSDParams(std::uint32_t tsd, std::uint16_t pid, std::uint16_t pcrPID,
                               std::uint32_t tsdChannelSize, AudioType audioTypeHint,
                               BOOLEAN dssflag);
ErrCode QVAudio_SwitchTSDParams(std::uint32_t tsd, std::uint16_t pid, std::uint16_t pcrPID,
                                std::uint32_t tsdChannelSize, AudioType audioTypeHint,
                                SwitchPIDMode switchPIDMode);
ErrCode QVAudio_playClip(void);
ErrCode QVAudio_setupDirectPES(AudioType audioType, QVAudioAcquisitionProc acquisitionProc,
                               QVAudioStcProc stcProc, std::uint32_t maxBufSize,
                               std::uintptr_t userParam);

// The adapters handed to the driver by QVAudio_setupDirectPES.
ErrCode newAcquisitionProc(std::uint32_t identifier, void* buffer, std::uint32_t bufferSize,
                           std::uint32_t* returnedSize, std::uint32_t flags,
                           std::uintptr_t userParam, std::int32_t* optional,
                           std::uint32_t* optionalOutput);
ErrCode newStcProc(std::uint32_t argument, std::uint32_t* output1, std::uint32_t* output2,
                   std::uintptr_t userParam);

}  // extern "C"
