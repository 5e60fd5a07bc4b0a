// The PVR tuner module's driver: the tuner front end and its PLL, the
// 8-VSB demodulator, the audio IF demodulator and the video decoder on I2C,
// the A/V encoder on SPI. Brings each device up with fixed programming,
// tunes NTSC and ATSC channels, selects the analogue input, downloads the
// encoder's microcode and starts and stops encoding; plus bench routines
// that check, dump and overwrite the devices' registers. Everything
// reports on standard output. The bay's buses must be connected first.
#pragma once

#include <cstdint>

extern "C" {

inline constexpr std::int32_t kNTSCChannels = 70;
inline constexpr std::uint32_t kUcodeLength = 93875;

extern const std::int32_t NTSCFreqLookup[kNTSCChannels];  // picture carriers in kHz
extern std::uint8_t uCode[kUcodeLength];                  // encoder microcode image
extern std::uint8_t encBitRate;                           // encoder register 5, 0x90 at load

// Bays.
std::int32_t ModuleResetBay1(void);
std::int32_t ModuleResetBay2(void);
std::int32_t ModuleReset(void);
std::int32_t ConnectNIMBay1(void);
std::int32_t ConnectNIMBay2(void);
std::int32_t Disconnect(void);

// Input selection: the bay's select pins, then the video decoder's input.
std::int32_t PVR_SDSelectAuxIn(void);
std::int32_t PVR_SDSelectSVideoIn(void);
std::int32_t PVR_SDSelectYUVIn(void);
std::int32_t PVR_SDSelectTunerIn(void);

// Bus helpers.
std::int32_t SleepMicroSec(std::int32_t microseconds);
std::int32_t i2cWriteDirect(std::uint32_t addressWord, std::uint32_t mode, std::uint32_t subaddress,
                            std::uint32_t value, std::uint32_t count);
std::int32_t SetupSPIIF(void);
std::int32_t EncSPIMasterInit(void);
std::int32_t EncSPISelectSlave(void);
std::int32_t EncSPIUnSelectSlave(void);
std::int32_t EncSPIWriteDirect(std::uint32_t reg, std::uint32_t value);
std::int32_t EncSPIWrite(std::uint32_t reg, const std::uint8_t* value);
std::int32_t EncSPIWriteBurst(std::uint32_t reg, const std::uint8_t* data, std::uint32_t count);
std::int32_t EncSPIReadBurst(std::uint32_t reg, std::uint8_t* buffer, std::uint32_t count);
std::int32_t EncSPIRead(std::uint32_t reg, std::uint8_t* buffer);

// Tuning.
std::int32_t TunerFE_PLLLock(std::int32_t offset, std::int32_t digital, std::int32_t frequencyKHz);
std::int32_t TunerFE_PLLLockIterations(std::int32_t tries);
std::int32_t TuneNTSC(std::int32_t channel);
std::int32_t TuneNTSCWithOffset(std::int32_t channel, std::int32_t offset);
std::int32_t TuneATSC(std::int32_t channel);
std::int32_t TuneATSCWithOffset(std::int32_t channel, std::int32_t offset);
std::int32_t ScanATSC(std::int32_t offset);

// 8-VSB demodulator.
std::int32_t TunerVSBSoftReset(void);
std::int32_t TunerVSBProgram(void);
std::int32_t TunerVSBRegReadBack(void);
std::int32_t TunerVSBGetStatus(void);
std::int32_t InitATSC(void);

// Audio IF demodulator.
std::int32_t InitAudioIF(void);
std::int32_t AudioIFTune(void);
std::int32_t TrashAudioIF(void);

// Video decoder.
std::int32_t VideoDec7183AFinalSiliconProgramming(void);
std::int32_t InitVideoDec(void);
std::int32_t VideoDecReset(void);
std::int32_t VideoDecReacquire(void);
std::int32_t VideoDecProgram(std::int32_t reg, std::int32_t value);
std::int32_t VideoDecRegDump(void);
std::int32_t TrashVideoDec(void);

// Encoder.
std::int32_t EncCmdRegChk(void);
std::int32_t EncLoadUcode(void);
std::int32_t InitEnc(void);
std::int32_t EncStart(void);
std::int32_t EncStop(void);
std::int32_t EncRegDump(void);

// Bench checks and overwrites.
std::int32_t CheckTunerFE(void);
std::int32_t CheckTunerVSB(void);
std::int32_t CheckAudioIF(void);
std::int32_t CheckVideoDec(void);
std::int32_t CheckEnc(void);
std::int32_t TrashTunerFE(void);
std::int32_t TrashTunerVSB(void);
void loopTrash(std::int32_t count);

}  // extern "C"
