// Group 7 of the graphics driver "/dev/QVGFX": the raw counters behind the
// statistics service (video, video contexts, audio, transport, interrupt
// units, graphics), their reset requests and the blocks. Shared by the
// library and the simulated driver; the group records are the driver's.
#pragma once

#include <cstdint>
#include <functional>

#include "halyard/board/types.h"

extern "C" {

enum QVGfxErrStatsRequest : uint32_t {
  QVGFX_GROUP_VIDEO_INFO = 0x70000,
  QVGFX_GROUP_CONTEXT_INFO = 0x70001,
  QVGFX_GROUP_AUDIO_INFO = 0x70002,
  QVGFX_GROUP_TRANSPORT_INFO = 0x70003,
  QVGFX_UNIT_INTERRUPT_COUNT = 0x70004,
  QVGFX_RESET_AUDIO_STATS = 0x70005,
  QVGFX_RESET_TRANSPORT_STATS = 0x70006,
  QVGFX_GROUP_GRAPHICS_INFO = 0x70009,
  QVGFX_RESET_GRAPHICS_STATS = 0x7000a,
  QVGFX_RESET_GLOBAL_STATS = 0x7000b,
  QVGFX_VIDEO_PID_INSTANCE = 0x7000c,
  QVGFX_VIDEO_CONTEXT_INSTANCE = 0x7000d,
  QVGFX_RESET_ISR_STATS = 0x7000e,
};

#define QV_STATS_TRANSPORT_INPUTS 7
#define QV_STATS_AUDIO_INPUTS 10
#define QV_STATS_CONTEXTS 10
#define QV_STATS_INTERRUPT_UNITS 27

struct GroupVideoInformation {
  uint32_t RetvideoInfoChroma;
  uint32_t RetvideoInfoAMR;
  float RetvideoInfoDestAspectRatio;
  uint32_t RetvideoInfoMPEG2;
  uint32_t RetvideoInfoMultiContext;
  uint32_t RetvideoInfoEnabled;
  uint32_t RetvideoInfoProgressive;
  uint32_t RetvideoInfoVLDErrorCount;
  uint32_t RetvideoInfoMCELateCount;
  uint32_t RetvideoInfoVPIPLateCount;
  uint32_t RetvideoInfoHPIPErrorCount;
  uint32_t RetvideoInfoLastMCELateCount;
  uint32_t RetvideoInfoLastVPIPLateCount;
  uint32_t RetvideoInfoIENGErrorCount;
  uint32_t RetvideoInfoGlobalOutputFrameCount;
  uint32_t RetvideoInfoFrameRepeatCount;
  uint32_t RetvideoInfoFrameSkipCount;
  uint32_t RetvideoInfoActualFrameSkipCount;
  uint32_t RetvideoInfoTooManyMacroBlocksCount;
  uint32_t RetvideoInfoTooFewMacroBlocksCount;
  uint32_t RetvideoInfoSkippedPictureHeaderCount;
  uint32_t RetvideoInfoLatePTSCount;
  uint32_t RetvideoInfoVideoBufferUnderflow;
  uint32_t RetvideoInfoVideoRedZoneBufferOverflow;
  uint32_t RetvideoInfoVideoBufferOverflow;
};
static_assert(sizeof(GroupVideoInformation) == 25 * 4);

struct GroupVideoContextInformation {
  uint32_t RetcontextInfoChannelSize[QV_STATS_CONTEXTS];
  uint32_t RetcontextInfoChannelRedZone[QV_STATS_CONTEXTS];
  uint32_t RetcontextInfoTicksPerFrame[QV_STATS_CONTEXTS];
  uint32_t RetcontextInfoChannelFullness[QV_STATS_CONTEXTS];
  uint32_t RetcontextInfoPhase[QV_STATS_CONTEXTS];
  uint32_t RetcontextInfoBufferModelString[QV_STATS_CONTEXTS];
  uint32_t RetcontextInfoPID[QV_STATS_CONTEXTS];
  uint32_t RetcontextInfoPCRPID[QV_STATS_CONTEXTS];
  uint32_t RetcontextInfoProgressive[QV_STATS_CONTEXTS];
  uint32_t RetcontextInfoChromaFormat[QV_STATS_CONTEXTS];
  uint32_t RetcontextInfoAMR[QV_STATS_CONTEXTS];
  uint32_t RetcontextInfoDisplayUnit[QV_STATS_CONTEXTS];
  uint32_t RetcontextInfoInputFrameCount[QV_STATS_CONTEXTS];
  uint32_t RetcontextInfoOutputFrameCount[QV_STATS_CONTEXTS];
  uint32_t RetcontextInfoTSD[QV_STATS_CONTEXTS];
  uint32_t RetcontextInfoType[QV_STATS_CONTEXTS];
  uint32_t RetcontextInfoTransportUnit[QV_STATS_CONTEXTS];
  uint32_t RetcontextInfoVerticalResolution[QV_STATS_CONTEXTS];
  uint32_t RetcontextInfoHorizontalResolution[QV_STATS_CONTEXTS];
  uint32_t RetcontextInfoVerticalResolutionExtn[QV_STATS_CONTEXTS];
  uint32_t RetcontextInfoHorizontalResolutionExtn[QV_STATS_CONTEXTS];
  uint32_t RetcontextInfoSrcAspectRatio[QV_STATS_CONTEXTS];
  uint32_t RetcontextInfoBitRate[QV_STATS_CONTEXTS];
  uint32_t RetcontextInfoPTS[QV_STATS_CONTEXTS];
  uint32_t RetcontextInfoNumPictureTypeError[QV_STATS_CONTEXTS];
  uint32_t RetcontextInfoNumPictureStructError[QV_STATS_CONTEXTS];
  uint32_t RetcontextInfoSequenceErrCode[QV_STATS_CONTEXTS];
  uint32_t RetcontextInfoDecodeDelay[QV_STATS_CONTEXTS];
  uint32_t RetcontextInfoNumFrameError[QV_STATS_CONTEXTS];
};
static_assert(sizeof(GroupVideoContextInformation) == 29 * 10 * 4);

struct GroupAudioInformation {
  uint32_t RetnumAudioErrors;
  uint32_t RetAudioEncodeFormat[QV_STATS_AUDIO_INPUTS];
  uint32_t RetAudioSamplingFrequency[QV_STATS_AUDIO_INPUTS];
  uint32_t RetNumAudioChannels[QV_STATS_AUDIO_INPUTS];
  uint32_t RetAudioBitRate[QV_STATS_AUDIO_INPUTS];
  uint32_t RetAudioPTS[QV_STATS_AUDIO_INPUTS];
  uint32_t RetNumAudioFrameSkipCount[QV_STATS_AUDIO_INPUTS];
  uint32_t RetNumAudioFrameRepeatCount[QV_STATS_AUDIO_INPUTS];
  uint32_t RetNumAudioBufferUnderFlow[QV_STATS_AUDIO_INPUTS];
  uint32_t RetNumAudioBufferOverFlow;
};

struct GroupTransportInformation {
  uint32_t RetnumPESErrorsPack[QV_STATS_TRANSPORT_INPUTS];
  uint32_t RetnumTSErrorPacketsPack[QV_STATS_TRANSPORT_INPUTS];
  uint32_t RetnumSectionCRCErrorsPack[QV_STATS_TRANSPORT_INPUTS];
  uint32_t RetnumPCRLatePack[QV_STATS_TRANSPORT_INPUTS];
  uint32_t RetnumPCRResetPack[QV_STATS_TRANSPORT_INPUTS];
  uint32_t RetnumPCRPacketsPack[QV_STATS_TRANSPORT_INPUTS];
  uint32_t RetnumSectionPacketsPack[QV_STATS_TRANSPORT_INPUTS];
  uint32_t RetnumSectionBytesPack[QV_STATS_TRANSPORT_INPUTS];
  uint32_t RetSyncLostErrorPack[QV_STATS_TRANSPORT_INPUTS];
  uint32_t RetSyncGainErrorPack[QV_STATS_TRANSPORT_INPUTS];
  uint32_t RetnumPESBufferOverflow;
  uint32_t RetPSISyncErrors[QV_STATS_TRANSPORT_INPUTS];
  uint32_t RetPSIMemoryErrors[QV_STATS_TRANSPORT_INPUTS];
  uint32_t RetPSISectionTooBigErrors[QV_STATS_TRANSPORT_INPUTS];
  uint32_t RetPSISectnOverflowErrors[QV_STATS_TRANSPORT_INPUTS];
  uint32_t RetContinuityErrors[QV_STATS_TRANSPORT_INPUTS];
  uint32_t RetDiscontinuityErrors[QV_STATS_TRANSPORT_INPUTS];
  uint32_t RetCurrSTC;
};

struct GroupIsrInformation {
  uint32_t RetisrInfoQVTOTALInterruptsPerSecond;
  uint32_t RetisrInfoQVADSPInterruptsPerSecond;
  uint32_t RetisrInfoQVAPUInterruptsPerSecond;
  uint32_t RetisrInfoQVBLTInterruptsPerSecond;
  uint32_t RetisrInfoQVDPCInterruptsPerSecond;
  uint32_t RetisrInfoQVEPCInterruptsPerSecond;
  uint32_t RetisrInfoQVHDCInterruptsPerSecond;
  uint32_t RetisrInfoQVHPIPInterruptsPerSecond;
  uint32_t RetisrInfoQVMCEInterruptsPerSecond;
  uint32_t RetisrInfoQVMCUInterruptsPerSecond;
  uint32_t RetisrInfoQVMIFInterruptsPerSecond;
  uint32_t RetisrInfoQVPCIDMAInterruptsPerSecond;
  uint32_t RetisrInfoQVPCIAInterruptsPerSecond;
  uint32_t RetisrInfoQVPCIBInterruptsPerSecond;
  uint32_t RetisrInfoQVPCICInterruptsPerSecond;
  uint32_t RetisrInfoQVPCIDInterruptsPerSecond;
  uint32_t RetisrInfoQVPCICoreInterruptsPerSecond;
  uint32_t RetisrInfoQVPCISerrInterruptsPerSecond;
  uint32_t RetisrInfoQVSIO0InterruptsPerSecond;
  uint32_t RetisrInfoQVSIO1InterruptsPerSecond;
  uint32_t RetisrInfoQVTEXInterruptsPerSecond;
  uint32_t RetisrInfoQVTRPInterruptsPerSecond;
  uint32_t RetisrInfoQVVPIPInterruptsPerSecond;
  uint32_t RetisrInfoQVVSCInterruptsPerSecond;
  uint32_t RetisrInfoQVVSC2InterruptsPerSecond;
  uint32_t RetisrInfoQVTimerInterruptsPerSecond;
  uint32_t RetisrInfoQVTimerNMIInterruptsPerSecond;
  uint32_t RetisrInfoQVSbrdgInterruptsPerSecond;
};
static_assert(sizeof(GroupIsrInformation) == 28 * 4);

struct GroupGraphicsInformation {
  uint32_t RetgraphicsInfoARIBPixmapReplaced;
};

// Blocks.
struct GroupVideoInfoBlock { uint32_t displayUnit; halyard::board::Addr record; };
struct GroupContextInfoBlock { uint32_t count; halyard::board::Addr record; };
struct GroupRecordBlock { halyard::board::Addr record; };
struct UnitInterruptCountBlock { uint32_t unit; uint8_t flag; uint8_t pad[3]; uint32_t count; };
struct VideoPIDInstanceBlock { uint32_t a, b, c, instance; };
struct VideoContextInstanceBlock { uint32_t a, instance; };

}  // extern "C"

namespace halyard::board::errstats {

// The driver's raw counters, as the chip and the other drivers would keep
// them. Seeded all zero at load: an idle decoder with no video context.
struct Counters {
  GroupVideoInformation video;
  uint32_t contexts;  // video contexts in use, 0 .. QV_STATS_CONTEXTS
  GroupVideoContextInformation context;
  GroupAudioInformation audio;
  GroupTransportInformation transport;
  uint32_t units[QV_STATS_INTERRUPT_UNITS];  // interrupt counts, ADSP first
  GroupGraphicsInformation graphics;
};

// Board-side access for tests and activity threads: runs `edit` on the
// counters under the driver's lock, in any process of the board. false when
// no board is loaded.
bool Update(const std::function<void(Counters&)>& edit);

// The statistics service published its shared block (request 0x60003 of the
// graphics driver): while it runs, the board keeps the "/stats" segment of
// a playout process with the decoders' totals, created in the publishing
// process and removed when it publishes the stopped (all-zero) block. A
// segment that exists already belongs to a playout process and is left be.
void ServicePublished(const Addr (&words)[6]);

}  // namespace halyard::board::errstats
