// The public audio interface (the AUDIO_ family): a stream opened on one
// input, routed to the PCM and IEC 958 outputs, its decoders and
// post-processing set up, played, paused and stopped, its information
// read and its callbacks installed. Every record starts with its Size in
// bytes, which the operation checks; the records travel to the audio
// driver, so their layout is fixed (pointer-sized address fields on the
// host, see the 32-bit checks at the end).
#pragma once

#include <cstddef>
#include <cstdint>

#include "audio_gateway.h"
#include "switch_pid_mode.h"

extern "C" {

// AUDIO_OpenStream follows up values 2 to 6 with a capture command from its route table. A new
// captured input needs an entry there as well.
enum AudioInput : std::uint32_t {
  AudioInput_TRANSPORT = 0, AudioInput_INTERNAL = 1, AudioInput_AV1 = 2, AudioInput_AV2 = 3,
  AudioInput_AV3 = 4, AudioInput_IECPCM = 5, AudioInput_IEC1 = 6, AudioInput_DIRECTPES = 7,
  AudioInput_DIRECTES = 8, AudioInput_TONE = 9,
};
// The fixed 32-bit base keeps the type at one word in each record that carries it.
enum AudioType : std::uint32_t {
  AudioType_UNKNOWN = 0, AudioType_PCM = 1, AudioType_AC3 = 2, AudioType_AAC = 3,
  AudioType_DTS = 4, AudioType_MPEG_1 = 5, AudioType_MPEG_2 = 6, AudioType_MPEG_4 = 7,
  AudioType_MPEG_L1 = 8, AudioType_MPEG_L2 = 9, AudioType_MPEG_L3 = 10, AudioType_AIFF = 11,
  AudioType_SineWave = 12, AudioType_DolbyE = 13, AudioType_SMPTE302 = 14,
};
// Apart from the default, the number is the sample width itself.
enum AUDIOPortSampleSize : std::uint32_t {
  PortSampleSize_DEFAULT = 0, PortSampleSize_16 = 16, PortSampleSize_18 = 18,
  PortSampleSize_20 = 20, PortSampleSize_24 = 24,
};
// Bits that can be combined: ports 0 and 2 together are 5. Records therefore hold them as a plain
// 32-bit integer and not as this enum.
enum AUDIOIEC61937Enable : std::uint32_t {
  IEC61937Enable_Disable = 0, IEC61937Enable_Port0 = 1, IEC61937Enable_Port1 = 2,
  IEC61937Enable_Port2 = 4, IEC61937Enable_BYPASS = 128,
};
// Signed because the default is -1, so a zeroed map selects QV_Left and not the default.
enum AUDIOChannelToPorts : std::int32_t {
  QV_Default = -1, QV_Left = 0, QV_Right = 1, QV_LeftSr = 2, QV_RightSr = 3, QV_Center = 4,
  QV_Lfe = 5,
};
// Signed for PortNULL. Numbered ports pair up as twice the port for L and one more for R, so
// Port1R is 3.
enum AUDIOPortsToIEC958 : std::int32_t {
  PortNULL = -1, Port0L = 0, Port0R = 1, Port1L = 2, Port1R = 3, Port2L = 4, Port2R = 5,
  PortTL = 6, PortTR = 7,
};
enum AudioProcessingUnit : std::uint32_t {
  AudioProcUnit_APU0 = 0, AudioProcUnit_External0 = 1, AudioProcUnit_External1 = 2,
};
// A mask of three bits, which is why the capture routing can hold the left and right masks in four
// bits each.
enum AUDIOInputPorts : std::uint32_t {
  AUDIOCapInputPort0 = 1, AUDIOCapInputPort1 = 2, AUDIOCapInputPort2 = 4,
};
// Tested bit by bit in AUDIO_OpenAnalogStream, so zero captures no channel.
enum AUDIOInputChannels : std::uint32_t {
  AUDIOCapLeftChannel = 1, AUDIOCapRightChannel = 2, AUDIOCapBothChannels = 3,
};
enum AUDIOInputDataFormat : std::uint32_t {
  AUDIOCapLeftJustified = 0, AUDIOCapRightJustified = 1, AUDIOCapI2SFormat = 2,
};
enum AUDIOInputCapturedOnEdge : std::uint32_t { AUDIOCapRisingEdge = 0, AUDIOCapFallingEdge = 1 };
// The first two values change the mute; MuteState asks for it and gets its answer in muteValue.
enum AUDIOMuteCtrl : std::uint32_t { MuteOff = 0, MuteOn = 1, MuteState = 2 };
enum AUDIOVolCtrl : std::uint32_t {
  SetVol = 0, GetVol = 1, GetMaxVol = 2, GetMinVol = 3, GetNormVol = 4, GetStepVol = 5,
};
enum AUDIOVolChannel : std::uint32_t {
  MasterVol = 0, LeftVol = 1, RightVol = 2, LeftSVol = 3, RightSVol = 4, CenterVol = 5,
  LfeVol = 6, LeftTVol = 7, RightTVol = 8,
};
// A 32-bit enum although the field using it is called isDirectPES, so it takes a whole word and
// not one byte.
enum AUDIODirectPESStreamType : std::uint32_t { ElemStream = 0, PESStream = 1 };
enum AUDIOAddChanToPort : std::uint32_t {
  ADDITIONAL_Port0L = 0, ADDITIONAL_Port0R = 1, ADDITIONAL_Port1L = 2, ADDITIONAL_Port1R = 3,
  ADDITIONAL_Port2L = 4, ADDITIONAL_Port2R = 5,
};
enum AUDIOToneType : std::uint32_t { AudioTone_Sine = 0 };
// AUDIO_OutputClkSrcMode treats values of 2 and above as master, so a new mode needs its range
// test widened.
enum OUTPUTClkSrcMode : std::uint32_t { OUTPUTClkSrcModeSlave = 0, OUTPUTClkSrcModeMaster = 1 };

typedef float AudioVolume;
// Signed, though the mixing code accepts just 0 to 100.
typedef std::int32_t AudioMixLevel;
// One byte wide. Records spell out the padding around it so that the next 32-bit field keeps its
// offset.
typedef std::uint8_t BOOLEAN;
typedef float FLOAT32;

// --- Ports and capture ------------------------------------------------------

struct AUDIOPortChanMap {
  // With the flag and its padding an entry takes 12 bytes, so the three in AUDIOPortsParam cover
  // offsets 16 to 51.
  AUDIOChannelToPorts L;
  AUDIOChannelToPorts R;
  BOOLEAN noVolumeCtrl;
  std::uint8_t pad[3];
};
struct AUDIOIECPortMap {
  AUDIOPortsToIEC958 L;
  AUDIOPortsToIEC958 R;
};
// Handed to the driver by address, so the driver sees this layout directly. It holds no pointers
// and is 80 bytes on 32-bit and 64-bit hosts alike.
struct AUDIOPortsParam {
  std::uint32_t Size;
  AUDIOPortSampleSize SampleWidth;
  std::uint32_t iec61937Enable;  // AUDIOIEC61937Enable bits
  BOOLEAN EnablePCMPorts;
  // Brings port2Channel to offset 16.
  std::uint8_t pad[3];
  AUDIOPortChanMap port2Channel[3];
  std::int32_t UseIAU[3];
  AUDIOIECPortMap iec958Map;
  // These four single-byte fields share the word at offset 72, which lets ProcessingUnit follow at
  // 76 with no padding.
  BOOLEAN iec958csb192bitMode;
  BOOLEAN iec958Cp_bit;
  std::uint8_t iec958CategoryCode;
  std::uint8_t iec958CopyGeneration;
  AudioProcessingUnit ProcessingUnit;
};
// Repeats the IEC part of AUDIOPortsParam, so those settings can be changed without supplying the
// port maps. The offsets differ from the larger record, so one cannot stand in for part of the
// other.
struct AUDIOIECPortsParam {
  std::uint32_t Size;
  std::uint32_t iec61937Enable;
  AUDIOIECPortMap iec958Map;
  BOOLEAN iec958csb192bitMode;
  BOOLEAN iec958Cp_bit;
  std::uint8_t iec958CategoryCode;
  std::uint8_t iec958CopyGeneration;
};
// One port mask serves both channels; different ports for left and right cannot be expressed here.
struct ANALOGAudioParam {
  std::uint32_t Size;
  std::uint32_t Ports;     // AUDIOInputPorts bits
  std::uint32_t Channels;  // AUDIOInputChannels bits
  AUDIOInputDataFormat Format;
  AUDIOInputCapturedOnEdge Edge;
};
// Has no channel mask: the chosen ports are captured on both sides.
struct IEC61937InputParam {
  std::uint32_t Size;
  std::uint32_t Ports;
  AUDIOInputDataFormat Format;
  AUDIOInputCapturedOnEdge Edge;
};
// Just the three delays reach the driver; Size serves the check alone.
struct SPKRDELAYParam {
  std::uint32_t Size;
  std::uint32_t delayPort[3];
};
struct AUDIOMuteParam {
  std::uint32_t Size;
  AUDIOMuteCtrl mute;
  // Filled in for MuteState and left alone by the on and off requests.
  std::uint32_t muteValue;
};
// VolumeCtrl decides whether VolumeValue is meant as input or as room for an answer. The operation
// does not check the value's range.
struct AUDIOVolumeParam {
  std::uint32_t Size;
  AUDIOVolCtrl VolumeCtrl;
  AudioVolume VolumeValue;
  AUDIOVolChannel Channel;
};

// --- Decoders -------------------------------------------------------------

enum AC3LFEChan : std::uint32_t { AC3LFEChan_DEFAULT = 0, AC3LFEChan_Yes = 1, AC3LFEChan_No = 2 };
// The values are plain codes and not channel counts: the one-channel layout is 2 and the first
// two-channel layout is 1.
enum AC3ChanConfig : std::uint32_t {
  AC3ChanConfig_DEFAULT = 0, AC3ChanConfig_2_0_LtRt = 1, AC3ChanConfig_1_0_C = 2,
  AC3ChanConfig_2_0_LoRo = 3, AC3ChanConfig_3_0_LCR = 4, AC3ChanConfig_2_1_LRl = 5,
  AC3ChanConfig_3_1_LCRl = 6, AC3ChanConfig_2_2_LRlr = 7, AC3ChanConfig_3_2_LCRlr = 8,
};
enum AC3DualMonoMode : std::uint32_t {
  AC3DualMonoMode_DEFAULT = 0, AC3DualMonoMode_Stereo = 1, AC3DualMonoMode_LeftMono = 2,
  AC3DualMonoMode_RightMono = 3, AC3DualMonoMode_MixedMono = 4,
};
enum AC3CompressMode : std::uint32_t {
  AC3CompressMode_DEFAULT = 0, AC3CompressMode_CustomAnalog = 1,
  AC3CompressMode_CustomDigital = 2, AC3CompressMode_LineLevel = 3, AC3CompressMode_RFMode = 4,
};
enum AC3SplitMono : std::uint32_t { AC3SplitMono_NoSplit = 0, AC3SplitMono_Split = 1 };
enum AC3MonoAtten : std::uint32_t { AC3MonoNoAtten = 0, AC3Mono3dbAtten = 1, AC3Mono6dbAtten = 2 };
// Ten words with no gaps. As the copy starts at word[1], dynRangeHighsCut at offset 24 goes to
// word[7].
struct DOLBYAC3Param {
  std::uint32_t Size;
  std::int32_t outNumChannels;
  AC3LFEChan outLfeChannel;
  AC3ChanConfig outChannelConfig;
  AC3DualMonoMode outDualMonoMode;
  AC3CompressMode outLineCompression;
  FLOAT32 dynRangeHighsCut;
  FLOAT32 dynRangeLowsBoost;
  AC3SplitMono ac3SplitMono;
  AC3MonoAtten Mono_DualMonoAtten;
};

// Numbered differently from the AC-3 layouts: 3_2_LCRlr is 2 here and 8 there, so a value must not
// be carried from one decoder's record to the other.
enum AACChanConfig : std::uint32_t {
  AACChanConfig_DEFAULT = 0, AACChanConfig_2_0_LtRt = 1, AACChanConfig_3_2_LCRlr = 2,
  AACChanConfig_3_2_LCRlr2 = 3,
};
enum AACDualMonoMode : std::uint32_t {
  AACDualMonoMode_DEFAULT = 0, AACDualMonoMode_Stereo = 1, AACDualMonoMode_LeftMono = 2,
  AACDualMonoMode_RightMono = 3, AACDualMonoMode_MixedMono = 4,
};
enum AACDownMixEquation : std::uint32_t { AACDownMix_Eq1 = 0, AACDownMix_Eq2 = 1 };
enum AACDownMixMult_A : std::uint32_t { AACDownMixMult_A1 = 0, AACDownMixMult_A2 = 1 };
enum AACMonoAtten : std::uint32_t { AACMonoNoAtten = 0, AACMono3dbAtten = 1, AACMono6dbAtten = 2 };
// Seven words with no gaps. Reordering fields keeps the size, and so passes the size checks, yet
// changes what the driver reads in each word.
struct AACParam {
  std::uint32_t Size;
  std::int32_t outNumChannels;
  AACChanConfig outChannelConfig;
  AACDualMonoMode outDualMonoMode;
  AACDownMixEquation aacDownmixEq;
  AACDownMixMult_A aacDownmixMult;
  AACMonoAtten Mono_DualMonoAtten;
};

enum MPEGDualMonoMode : std::uint32_t {
  MPEGDualMonoMode_DEFAULT = 0, MPEGDualMonoMode_Stereo = 1, MPEGDualMonoMode_Left = 2,
  MPEGDualMonoMode_Right = 3, MPEGDualMonoMode_Mixed = 4,
};
enum MPEGMonoAtten : std::uint32_t { MPEGMonoNoAtten = 0, MPEGMono3dbAtten = 1, MPEGMono6dbAtten = 2 };
// The shortest decoder record, with no channel layout to choose.
struct MPEGParam {
  std::uint32_t Size;
  MPEGDualMonoMode outDualMonoMode;
  MPEGMonoAtten Mono_DualMonoAtten;
};

enum DTSChanConfig : std::uint32_t {
  DTSChanConfig_DEFAULT = 0, DTSChanConfig_2_0_LtRt = 1, DTSChanConfig_3_2_LCRlr = 2,
};
enum DTSDualMonoMode : std::uint32_t {
  DTSDualMonoMode_DEFAULT = 0, DTSDualMonoMode_Stereo = 1, DTSDualMonoMode_Left = 2,
  DTSDualMonoMode_Right = 3, DTSDualMonoMode_Mixed = 4,
};
enum DTSMonoAtten : std::uint32_t { DTSMonoNoAtten = 0, DTSMono3dbAtten = 1, DTSMono6dbAtten = 2 };
enum DTSSplitMono : std::uint32_t { DTSSplitMono_NoSplit = 0, DTSSplitMono_Split = 1 };
// The attenuation comes before the split setting, the reverse of DOLBYAC3Param, so initialisers
// that rely on order cannot be shared.
struct DTSParam {
  std::uint32_t Size;
  DTSChanConfig outChannelConfig;
  DTSDualMonoMode outDualMonoMode;
  DTSMonoAtten attenuation;
  DTSSplitMono splitMono;
};

// A null pointer to this record asks AUDIO_setupTSD to close the TSD.
struct AUDIOTsdParam {
  std::uint32_t Size;
  std::uint32_t tsd;  // the transport-stream decoder unit
  // Two 16-bit fields in one word: pid at offset 8 and pcrPID at 10.
  std::uint16_t pid;
  std::uint16_t pcrPID;
  std::uint32_t tsdChannelSize;  // bytes
  AudioType audioTypeHint;
  SwitchPIDMode switchPIDMode;
  // The padding after the flag is copied to the driver with it, so it is best to zero the record
  // before filling it.
  BOOLEAN dssflag;
  std::uint8_t pad[3];
};

// The procs and userParam are as wide as a host pointer, so the size varies: 28 bytes on a 32-bit
// host and more on a 64-bit one. AUDIO_setupDirectPES therefore sends the fields one by one.
struct AUDIODirectPESParam {
  std::uint32_t Size;
  AudioType audioType;
  DirectSAcquisitionProc acquisitionProc;
  DirectSSTCProc stcProc;
  std::uint32_t maxBufSize;
  std::uintptr_t userParam;
  AUDIODirectPESStreamType isDirectPES;
};

// --- Post-processing ----------------------------------------------------------

enum PROLOGIC2_DimCtrl : std::uint32_t {
  // A scale from surround to center, with the neutral setting 3 in the middle of 0 to 6.
  PL2Dcs_MostSurround = 0, PL2Dcs_MostSurroundPlus1 = 1, PL2Dcs_MostSurroundPlus2 = 2,
  PL2Dcs_NeutralSetting = 3, PL2Dcs_MostCenterMinus2 = 4, PL2Dcs_MostCenterMinus1 = 5,
  PL2Dcs_MostCenter = 6,
};
enum PROLOGIC2_CenterSpreading : std::uint32_t {
  PL2Cs_NoCenterSpreading = 0, PL2Cs_20Pt8Degrees = 1, PL2Cs_28Pt0Degrees = 2,
  PL2Cs_36Pt0Degrees = 3, PL2Cs_54Pt0Degrees = 4, PL2Cs_62Pt0Degrees = 5,
  PL2Cs_69Pt2Degrees = 6, PL2Cs_PhantomCenter = 7,
};
enum PROLOGIC2_RightSurrPol : std::uint32_t { PL2_RSPolarityDisable = 0, PL2_RSPolarityEnable = 1 };
enum PROLOGIC2_PanoramaMode : std::uint32_t { PL2Pm_ModeDisable = 0, PL2Pm_ModeEnable = 1 };
enum PROLOGIC2_SurroundFilter : std::uint32_t {
  PL2_FilterDisable = 0, PL2_FilterEnable = 1, PL2_Emulation = 2,
};
// Enabled is 0 here, opposite to the neighbouring switches, so a zeroed record turns auto balance
// on.
enum PROLOGIC2_AutoBalance : std::uint32_t { PL2_ABEnable = 0, PL2_ABDisable = 1 };
// The disabled value lies outside the run of modes. Zero selects a mode, so switching off has to
// be asked for explicitly.
enum PROLOGIC2_DecodeMode : std::uint32_t {
  PL2Mode_Prologic_Simulation_Mode = 0, PL2Mode_Virtual_Compatible_Mode = 1,
  PL2Mode_Music_Mode = 2, PL2Mode_Movie_Standard_Mode = 3, PL2Mode_Matrix_Mode = 4,
  PL2Mode_Reserved_Mode_1 = 5, PL2Mode_Reserved_Mode_2 = 6, PL2Mode_Custom_Mode = 7,
  PL2Mode_Disable = 100,
};
// The values have gaps and no zero, so this field must be set. They equal the numbers of the same
// layouts in VSPEAKER_InChanConfig.
enum PROLOGIC2_ChanConfig : std::uint32_t {
  PL2ChanConfig_3_0_LCR = 3, PL2ChanConfig_2_2_LRlr = 6, PL2ChanConfig_3_2_LCRlr = 7,
};
enum PROLOGIC2_SampleRate : std::uint32_t { PL2_48KHZ = 0, PL2_44_1KHZ = 1, PL2_32KHZ = 2 };
// Eleven words, ending with the float scale in word[11]. The fields are forwarded without range
// checks.
struct PROLOGICParams {
  std::uint32_t Size;
  PROLOGIC2_DimCtrl PL2_DimCtrl;
  PROLOGIC2_CenterSpreading PL2_CenterSpreading;
  PROLOGIC2_RightSurrPol PL2_RightSurrPol;
  PROLOGIC2_PanoramaMode PL2_PanMode;
  PROLOGIC2_SurroundFilter PL2_SFEnable;
  PROLOGIC2_AutoBalance PL2_AutoBalance;
  PROLOGIC2_DecodeMode PL2_Mode;
  PROLOGIC2_ChanConfig PL2_ChanCfg;
  PROLOGIC2_SampleRate PL2_SampleRate;
  FLOAT32 PL2_PCMScale;
};

enum VSPEAKER_Enable : std::uint32_t { VSPKR_Disable = 0, VSPKR_Enable = 1 };
// AUDIO_setupVSpeakers tests for 8 and above, so a mode added at the end needs that limit raised.
enum VSPEAKER_SimulationMode : std::uint32_t {
  DHPStereoMixdown = 0, DHPReferenceRoom = 1, DHPLivelierRoom = 2, DHPLargerRoom = 3,
  DVSDownmixLoRo = 4, DVSDownmixLtRt = 5, DVSRefernceMode = 6, DVSWideMode = 7,
};
// The same layout has different numbers for output and input: 3_2_LCRlr is 5 here and 7 in the
// input enum, and 2_2_LRlr is 4 against 6.
enum VSPEAKER_OutChanConfig : std::uint32_t {
  VSPKR_OutChanConfig_2_0_LR = 2, VSPKR_OutChanConfig_3_0_LCR = 3,
  VSPKR_OutChanConfig_2_2_LRlr = 4, VSPKR_OutChanConfig_3_2_LCRlr = 5,
};
// Has no third rate, unlike PROLOGIC2_SampleRate, where 2 is valid; here that value is replaced by
// VSPKR_48KHZ.
enum VSPEAKER_SampleRate : std::uint32_t { VSPKR_48KHZ = 0, VSPKR_44_1KHZ = 1 };
enum VSPEAKER_InChanConfig : std::uint32_t {
  VSPKR_InChanConfig_2_0_LR = 2, VSPKR_InChanConfig_3_0_LCR = 3, VSPKR_InChanConfig_2_1_LRS = 4,
  VSPKR_InChanConfig_3_1_LCRS = 5, VSPKR_InChanConfig_2_2_LRlr = 6,
  VSPKR_InChanConfig_3_2_LCRlr = 7,
};
enum VSPEAKER_Subwoofer : std::uint32_t { VSPKR_Subwoofer_No = 0, VSPKR_Subwoofer_Yes = 1 };
// AUDIO_setupVSpeakers may rewrite these fields. In a zeroed record both channel layouts are out
// of range and get replaced.
struct VSPEAKERSParams {
  std::uint32_t Size;
  VSPEAKER_Enable vSpkr_Enable;
  VSPEAKER_SimulationMode vSpkr_Mode;
  VSPEAKER_OutChanConfig vSpkr_OutChanCfg;
  VSPEAKER_SampleRate vSpkr_SampleRate;
  VSPEAKER_InChanConfig vSpkr_InChanCfg;
  VSPEAKER_Subwoofer vSpkr_Subwoofer;
};

// Starts at 1, so a zeroed record holds none of the defined modes.
enum BASSConfigMode : std::uint32_t { BassConfigMode_1 = 1, BassConfigMode_2 = 2, BassConfigMode_3 = 3 };
// Padding gives both flags a word of their own, which puts BassOptionSubwoofer at offset 12.
struct BASSParams {
  std::uint32_t Size;
  BOOLEAN BassEnable;
  std::uint8_t pad1[3];
  BASSConfigMode BassConfigMode;
  BOOLEAN BassOptionSubwoofer;
  std::uint8_t pad2[3];
};

// --- Clips and tones ----------------------------------------------------------

struct AUDIOBufferParam {
  std::uint32_t Size;
  // This pointer makes the record larger on a 64-bit host, so its size must be taken with sizeof
  // and not written as 44.
  void* bufPtr;
  std::uint32_t bufSize;
  std::uint32_t bufFlags;
  std::uint32_t alignment;
  std::uint32_t startAddr;
  std::uint32_t endAddr;
  std::uint32_t readAddr;
  std::uint32_t writeAddr;
  std::uint32_t bufLevel;
  AudioType audioType;
};
struct AUDIOAddPortChanMap {
  AUDIOAddChanToPort L;
  AUDIOAddChanToPort R;
};
// The field order matches the word order AUDIO_SendAdditionalAudio uses, so a change here needs
// one there too.
struct AUDIOAdditionalParam {
  std::uint32_t Size;
  AUDIOPortSampleSize SampleWidth;
  AUDIOAddPortChanMap port2Channel;
  std::int32_t samplingRate;  // samples per second
  // Required. Just the address goes into the command, so the clip record must stay valid for as
  // long as the driver may use it.
  AUDIOBufferParam* audioClip;
  // Accepted from -73 to 24; anything beyond is replaced by 0.
  AudioVolume Volume;
  AudioMixLevel MixingLevel;
  // Required as well: a null callback is refused before any field is adjusted.
  AdditionalAudioCallback fCallback;
  std::uintptr_t userParam;
  std::uint32_t rampTime;
};
// The arrays have a fixed length of four whatever nFrequencies says, so the layout does not vary
// with the number of tones.
struct AUDIOToneParam {
  std::uint32_t Size;
  AUDIOToneType type;
  std::uint32_t nFrequencies;  // 1 to 4 used
  FLOAT32 Frequencies[4];
  FLOAT32 Phase[4];
  FLOAT32 Amplitude[4];
  std::uint32_t OnPeriod;
  std::uint32_t OffPeriod;
  // Four single bytes that fill the last word, at offset 68, without padding.
  std::uint8_t RameTime[4];
};

// --- Operations -----------------------------------------------------------

ErrCode AUDIO_OpenStream(HAStream* stream, AudioInput input, const AUDIOPortsParam* ports);
ErrCode AUDIO_OpenAnalogStream(HAStream* stream, const ANALOGAudioParam* analog,
                               const AUDIOPortsParam* ports);
// The record takes the place of an input number; the stream is always opened on AudioInput_IEC1.
ErrCode AUDIO_OpenIEC61937Stream(HAStream* stream, const IEC61937InputParam* input,
                                 const AUDIOPortsParam* ports);
// Stops a running stream itself, so a separate AUDIO_stop is not needed beforehand.
ErrCode AUDIO_CloseStream(HAStream stream);
ErrCode AUDIO_play(HAStream stream);
ErrCode AUDIO_pause(HAStream stream);
ErrCode AUDIO_stop(HAStream stream);
// The play state (0 stopped, 2 playing), or -1.
std::int32_t AUDIO_getPlayState(HAStream stream);

ErrCode AUDIO_mute(HAStream stream, AUDIOMuteParam* mute);
ErrCode AUDIO_volume(HAStream stream, AUDIOVolumeParam* volume);
// Size has to be set by the caller before the call.
ErrCode AUDIO_getInfo(HAStream stream, AUDIOInfoParam* info);
ErrCode AUDIO_setGetInfoProc(HAStream stream, GetInfoProc proc, std::uintptr_t userParam);
ErrCode AUDIO_setEventNotifier(HAStream stream, AudioEventNotifier notifier,
                               std::uintptr_t userParam, std::uint32_t eventMask);

ErrCode AUDIO_setPortsParams(HAStream stream, AUDIOPortsParam* ports);
ErrCode AUDIO_getPortsParams(HAStream stream, AUDIOPortsParam* ports);
ErrCode AUDIO_setIECPortsParams(HAStream stream, AUDIOIECPortsParam* ports);
ErrCode AUDIO_getIECPortsParams(HAStream stream, AUDIOIECPortsParam* ports);
// Takes a const record and copies the values out, so the record is not needed afterwards.
ErrCode AUDIO_setSpeakerDelay(HAStream stream, const SPKRDELAYParam* delay);
ErrCode AUDIO_setPTSDelay(HAStream stream, std::uint32_t delay, std::uint32_t iec61937Delay);
ErrCode AUDIO_SetAVSynchDriftWindow(HAStream stream, std::uint32_t windowSize);

ErrCode AUDIO_setupAC3(HAStream stream, const DOLBYAC3Param* ac3);
ErrCode AUDIO_setupAAC(HAStream stream, const AACParam* aac);
ErrCode AUDIO_setupMPEG(HAStream stream, const MPEGParam* mpeg);
ErrCode AUDIO_setupDTS(HAStream stream, const DTSParam* dts);
ErrCode AUDIO_setupTSD(HAStream stream, const AUDIOTsdParam* tsd);
ErrCode AUDIO_switchTSDParam(HAStream stream, std::uint16_t pid, std::uint16_t pcrPID,
                             AudioType audioType, SwitchPIDMode mode);
ErrCode AUDIO_setupProLogic(HAStream stream, const PROLOGICParams* prologic);
// May alter the record and then return parametersAdjustedWarning, which means the set-up was sent
// with other values.
ErrCode AUDIO_setupVSpeakers(HAStream stream, VSPEAKERSParams* speakers);
ErrCode AUDIO_setupBassRedir(HAStream stream, const BASSParams* bass);
ErrCode AUDIO_setupDirectPES(HAStream stream, const AUDIODirectPESParam* pes);
// May alter the record too, but without a warning code; compare the fields afterwards if the exact
// values matter.
ErrCode AUDIO_SendAdditionalAudio(HAStream stream, AUDIOAdditionalParam* additional);
ErrCode AUDIO_GenerateTone(HAStream stream, const AUDIOToneParam* tone);
ErrCode AUDIO_SoftMute(HAStream stream, BOOLEAN muteOn, std::uint32_t rampTime);
ErrCode AUDIO_OutputClkSrcMode(HAStream stream, OUTPUTClkSrcMode mode);

}  // extern "C"

// Stops the build when a field change shifts the layout. The offsets add up as 16 + 3 * 12 = 52,
// 52 + 12 = 64, 64 + 8 = 72, and 76 + 4 = 80.
static_assert(sizeof(AUDIOPortsParam) == 80 && offsetof(AUDIOPortsParam, port2Channel) == 16 &&
              offsetof(AUDIOPortsParam, UseIAU) == 52 && offsetof(AUDIOPortsParam, iec958Map) == 64 &&
              offsetof(AUDIOPortsParam, iec958csb192bitMode) == 72 &&
              offsetof(AUDIOPortsParam, ProcessingUnit) == 76);
static_assert(sizeof(AUDIOIECPortsParam) == 20 && sizeof(ANALOGAudioParam) == 20 &&
              sizeof(IEC61937InputParam) == 16 && sizeof(SPKRDELAYParam) == 16 &&
              sizeof(AUDIOMuteParam) == 12 && sizeof(AUDIOVolumeParam) == 16);
// Equal sizes do not prove equal order; apart from the two AUDIOTsdParam offsets, just the totals
// are guarded here.
static_assert(sizeof(DOLBYAC3Param) == 40 && sizeof(AACParam) == 28 && sizeof(MPEGParam) == 12 &&
              sizeof(DTSParam) == 20 && sizeof(AUDIOTsdParam) == 28 &&
              offsetof(AUDIOTsdParam, pcrPID) == 10 && offsetof(AUDIOTsdParam, dssflag) == 24);
static_assert(sizeof(PROLOGICParams) == 44 && sizeof(VSPEAKERSParams) == 28 &&
              sizeof(BASSParams) == 16 && offsetof(BASSParams, BassOptionSubwoofer) == 12 &&
              sizeof(AUDIOToneParam) == 72 && offsetof(AUDIOToneParam, RameTime) == 68);
#if UINTPTR_MAX == 0xFFFFFFFFu
// Checked on 32-bit hosts alone, where pointers are 4 bytes. The hand-numbered words in
// AUDIO_setupDirectPES follow these offsets.
static_assert(sizeof(AUDIODirectPESParam) == 28 && offsetof(AUDIODirectPESParam, userParam) == 20);
// The offsets 32 and 40 correspond to word[9] and word[11] in AUDIO_SendAdditionalAudio.
static_assert(sizeof(AUDIOBufferParam) == 44 && sizeof(AUDIOAdditionalParam) == 44 &&
              offsetof(AUDIOAdditionalParam, fCallback) == 32 &&
              offsetof(AUDIOAdditionalParam, rampTime) == 40);
#endif
