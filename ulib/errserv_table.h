// The statistics service's table: identifier, enumerator, long name, short
// name, kind (R rate per second, A absolute, F float word), group (TRP
// transport, CTX video context, VID video, AUD audio, ISR interrupts), the
// raw counter's field in the group record, instances (0: one per video
// context), the name of the sum over all instances, and the instance names
// (TRPIN transport inputs, AUDIN audio inputs, CTXT "Ctxt" and a number).
// R_ marks a reserved identifier.
#pragma once

// The includer supplies two macros, X with ten arguments and R_ with one, and each row expands
// through one of them. Kinds, groups, field names and instance sets are bare tokens, so X must
// paste them, stringize them or find them declared. The rows run from 6000 to 6094 without a gap,
// R_ holding the places of 6056 to 6058; an array built from all 95 rows can therefore be indexed
// by identifier minus 6000, so 6059 is entry 59. Keep new rows in order, and end every row except
// the last with a backslash.
#define QV_ERROR_STATISTICS(X, R_) \
  X(6000, QVStats_AudioErrorsPerSecond, "GetNumAudioErrors", "AudErrs/sec", R, AUD, RetnumAudioErrors, 1, " ", NONE) \
  X(6001, QVStats_PESErrorsPerSecond, "PESErrorsPerSecond", "PESErr/sec", R, TRP, RetnumPESErrorsPack, 7, "All TSD's and Ports", TRPIN) \
  X(6002, QVStats_TSErrorPacketsPerSecond, "TSErrorPacketsPerSecond", "TSErrs/sec", R, TRP, RetnumTSErrorPacketsPack, 7, "All TSD's and Ports", TRPIN) \
  X(6003, QVStats_SectionCRCErrorsPerSecond, "SectionCRCErrorsPerSecond", "CRCErr/sec", R, TRP, RetnumSectionCRCErrorsPack, 7, "All TSD's and Ports", TRPIN) \
  X(6004, QVStats_PESBufferOverflowPerSecond, "PESBufferOverflowPerSecond", "PESOflw/sec", R, TRP, RetnumPESBufferOverflow, 1, " ", NONE) \
  X(6005, QVStats_VideoChannelBufferUnderflowPerSecond, "VideoChannelBufferUnderflowPerSecond", "VdoUflw/sec", R, VID, RetvideoInfoVideoBufferUnderflow, 1, " ", NONE) \
  X(6006, QVStats_VLDErrorsPerSecond, "VLDErrorsPerSecond", "VLDErrs/s", R, VID, RetvideoInfoVLDErrorCount, 1, " ", NONE) \
  X(6007, QVStats_InputFrameCount, "NumberOfInputFramesOfContext", "I/PframeCnt", A, CTX, RetcontextInfoInputFrameCount, 0, "All Context's", CTXT) \
  X(6008, QVStats_OutputFrameCount, "NumberOfOutputFramesOfContext", "O/PframeCnt", A, CTX, RetcontextInfoOutputFrameCount, 0, "All Context's", CTXT) \
  X(6009, QVStats_GlobalOutputFrameCount, "GlobalOutputFrameCount", "TotFrameCnt", A, VID, RetvideoInfoGlobalOutputFrameCount, 1, " ", NONE) \
  X(6010, QVStats_FrameSkipCount, "FrameSkipCount", "FrameSkip", A, VID, RetvideoInfoFrameSkipCount, 1, " ", NONE) \
  X(6011, QVStats_ActualFrameSkipCount, "ActualFrameSkipCount", "ActualSkip", A, VID, RetvideoInfoActualFrameSkipCount, 1, " ", NONE) \
  X(6012, QVStats_FrameRepeatCount, "FrameRepeatCount", "FrameRepeat", A, VID, RetvideoInfoFrameRepeatCount, 1, " ", NONE) \
  X(6013, QVStats_TooManyMacroBlocksCountPerSecond, "NumberOfTooManyMacroBlocksEvent", "TooManyMB/s", R, VID, RetvideoInfoTooManyMacroBlocksCount, 1, " ", NONE) \
  X(6014, QVStats_TooFewMacroBlocksCountPerSecond, "NumberOfTooFewMacroBlocksEvent", "TooFewMB/s", R, VID, RetvideoInfoTooFewMacroBlocksCount, 1, " ", NONE) \
  X(6015, QVStats_SkippedPictureHeaderCountPerSecond, "NumberOfSkippedPictureHeaders", "SkpPicHdr/s", R, VID, RetvideoInfoSkippedPictureHeaderCount, 1, " ", NONE) \
  X(6016, QVStats_LatePTSCountPerSecond, "NumberOfLateArrivalsOfPTS", "PTSLate/sec", R, VID, RetvideoInfoLatePTSCount, 1, " ", NONE) \
  X(6017, QVStats_PCRLateCountPerSecond, "NumberOfLateArrivalsOfPCR", "PCRLate/sec", R, TRP, RetnumPCRLatePack, 7, " ", TRPIN) \
  X(6018, QVStats_PCRResetCountPerSecond, "NumberOfPCRResets", "ResetPCR/s", R, TRP, RetnumPCRResetPack, 7, " ", TRPIN) \
  X(6019, QVStats_STC, "STC Value", "stc", A, TRP, RetCurrSTC, 1, "", NONE) \
  X(6020, QVStats_PSISyncErrorPerSecond, " PSI Sync Errors Per Second", "psiSyncErr/s", R, TRP, RetPSISyncErrors, 7, "All TSD's and Ports", TRPIN) \
  X(6021, QVStats_PSIMemoryErrorPerSecond, "PSI Memory Errors", "psiMemErr/s", R, TRP, RetPSIMemoryErrors, 7, "All TSD's and Ports", TRPIN) \
  X(6022, QVStats_PSISectionTooBigErrorPerSecond, "PSI Section Too Big Errors", "psiSec1Big/s", R, TRP, RetPSISectionTooBigErrors, 7, "All TSD's and Ports", TRPIN) \
  X(6023, QVStats_PSISectionOverFlowErrorPerSecond, "PSI Section OverFlow Error", "psiSecOflw/s", R, TRP, RetPSISectnOverflowErrors, 7, "All TSD's and Ports", TRPIN) \
  X(6024, QVStats_ContinuityCounterErrorPerSecond, "Continuity Counter Error", "contCtrErrs/s", R, TRP, RetContinuityErrors, 7, "All TSD's and Ports", TRPIN) \
  X(6025, QVStats_DiscontinuityErrorPerSecond, "Discontinuity Error", "discErr/s", R, TRP, RetDiscontinuityErrors, 7, "All TSD's and Ports", TRPIN) \
  X(6026, QVStats_VideoPID, "VideoPID", "VideoPID", A, CTX, RetcontextInfoPID, 0, " ", CTXT) \
  X(6027, QVStats_VideoContextType, "VideoContextType", "VidCtxtType", A, CTX, RetcontextInfoType, 0, " ", CTXT) \
  X(6028, QVStats_ContextTransportUnit, "ContextTransportUnit", "CtxtTrptUt", A, CTX, RetcontextInfoTransportUnit, 0, " ", CTXT) \
  X(6029, QVStats_VideoRedZonePerSecond, "VideoRedZonePerSecond", "VidRedZ/Sec", R, VID, RetvideoInfoVideoRedZoneBufferOverflow, 1, " ", NONE) \
  X(6030, QVStats_VideoBufferOverflowPerSecond, "VideoBufferOverflowPerSecond", "VidBufOvr/Sec", R, VID, RetvideoInfoVideoBufferOverflow, 1, " ", NONE) \
  X(6031, QVStats_VideoVerticalResolution, "VideoVerticalResolution", "VidVertSize", A, CTX, RetcontextInfoVerticalResolution, 0, " ", CTXT) \
  X(6032, QVStats_VideoVerticalResolutionExtension, "VideoVerticalResolutionExtn", "VidVertSizeXtn", A, CTX, RetcontextInfoVerticalResolutionExtn, 0, " ", CTXT) \
  X(6033, QVStats_VideoHorizontalResolution, "VideoHorizontalResolution", "VidHorzSize", A, CTX, RetcontextInfoHorizontalResolution, 0, " ", CTXT) \
  X(6034, QVStats_VideoHorizontalResolutionExtension, "VideoHorizontalResolutionExtn", "VidHorzSizeXtn", A, CTX, RetcontextInfoHorizontalResolutionExtn, 0, " ", CTXT) \
  X(6035, QVStats_VideoProgressiveOrInterlaced, "VideoProgressiveOrInterlaced", "VidProg/Inter", A, CTX, RetcontextInfoProgressive, 0, " ", CTXT) \
  X(6036, QVStats_VideoSourceAspectRatio, "VideoSourceAspectRatio", "VidSrcAspRatio", A, CTX, RetcontextInfoSrcAspectRatio, 0, " ", CTXT) \
  X(6037, QVStats_VideoDestinationAspectRatio, "VideoDestinationAspectRatio", "VidDstAspRatio", F, VID, RetvideoInfoDestAspectRatio, 1, " ", NONE) \
  X(6038, QVStats_VideoBitRate, "VideoBitRate", "VideoBitRate", A, CTX, RetcontextInfoBitRate, 0, " ", CTXT) \
  X(6039, QVStats_VideoPTS, "VideoPresentationTimeStamp", "VideoPTS", A, CTX, RetcontextInfoPTS, 0, " ", CTXT) \
  X(6040, QVStats_NumVideoFrameErrorPerSecond, "NumVideoFrameError", "VidFrmErrors", A, CTX, RetcontextInfoNumFrameError, 0, " ", CTXT) \
  X(6041, QVStats_NumVideoDecodeDelay, "NumVideoDecodeDelay", "VidDecodeDly", A, CTX, RetcontextInfoDecodeDelay, 0, " ", CTXT) \
  X(6042, QVStats_VideoSequenceErrorCode, "VideoSequenceErrorCode", "VidSeqErr", A, CTX, RetcontextInfoSequenceErrCode, 0, " ", CTXT) \
  X(6043, QVStats_NumVideoPictureTypeError, "NumVideoPictureTypeError", "PictTypeErr", A, CTX, RetcontextInfoNumPictureTypeError, 0, " ", CTXT) \
  X(6044, QVStats_NumVideoPictureStructureError, "NumVideoPictureStructureError", "PictStructErr", A, CTX, RetcontextInfoNumPictureStructError, 0, " ", CTXT) \
  X(6045, QVStats_MCELateCountPerSecond, "MCELateCountPerSecond", "MCELate/sec", R, VID, RetvideoInfoMCELateCount, 1, " ", NONE) \
  X(6046, QVStats_VPIPLateCountPerSecond, "VPIPLateCountPerSecond", "VPIPLat/sec", R, VID, RetvideoInfoVPIPLateCount, 1, " ", NONE) \
  X(6047, QVStats_AudioEncodeFormat, "AudioEncodeFormat", "AudEncFmt", A, AUD, RetAudioEncodeFormat, 10, " ", AUDIN) \
  X(6048, QVStats_AudioSamplingFrequency, "AudioSamplingFrequency", "AudSampFreq", A, AUD, RetAudioSamplingFrequency, 10, " ", AUDIN) \
  X(6049, QVStats_NumAudioChannels, "NumAudioChannels", "NumAudChn", A, AUD, RetNumAudioChannels, 10, " ", AUDIN) \
  X(6050, QVStats_AudioBitRate, "AudioBitRate", "AudBitRate", A, AUD, RetAudioBitRate, 10, " ", AUDIN) \
  X(6051, QVStats_AudioPTS, "AudioPTS", "AudPTS", A, AUD, RetAudioPTS, 10, " ", AUDIN) \
  X(6052, QVStats_NumAudioFrameSkipCount, "NumAudioFramesSkipCount", "AudFrmsSkipCnt", A, AUD, RetNumAudioFrameSkipCount, 10, " ", AUDIN) \
  X(6053, QVStats_NumAudioFrameRepeatCount, "NumAudioFramesRepeatCount", "AudFrmsRptCnt", A, AUD, RetNumAudioFrameRepeatCount, 10, " ", AUDIN) \
  X(6054, QVStats_NumAudioBufferUnderFlowPerSecond, "NumAudioBufferUnderFlowPerSecond", "AudBufUFlw/s", R, AUD, RetNumAudioBufferUnderFlow, 10, " ", AUDIN) \
  X(6055, QVStats_NumAudioBufferOverFlowPerSecond, "NumAudioBufferOverFlowPerSecond", "AudBufOvrFlw/s", R, AUD, RetNumAudioBufferOverFlow, 1, " ", NONE) \
  R_(6056) \
  R_(6057) \
  R_(6058) \
  X(6059, QVStats_PCRPacketsPerSecond, "PCRPacketsPerSecond", "PCRPack/s", R, TRP, RetnumPCRPacketsPack, 7, "All TSD's and Ports", TRPIN) \
  X(6060, QVStats_SectionPacketsPerSecond, "SectionPacketsPerSecond", "SecPack/s", R, TRP, RetnumSectionPacketsPack, 7, "All TSD's and Ports", TRPIN) \
  X(6061, QVStats_SectionBytesPerSecond, "SectionBytesPerSecond", "Secbyte/s", R, TRP, RetnumSectionBytesPack, 7, "All TSD's and Ports", TRPIN) \
  X(6062, QVStats_PortSyncLostErrorsPerSecond, "PortSyncLostErrorsPerSecond", "SynLost/s", R, TRP, RetSyncLostErrorPack, 7, "All TSD's and Ports", TRPIN) \
  X(6063, QVStats_PortSyncGainErrorsPerSecond, "PortSyncGainErrorsPerSecond", "SynGain/s", R, TRP, RetSyncGainErrorPack, 7, "All TSD's and Ports", TRPIN) \
  X(6064, QVStats_IENGErrorsPerSecond, "IENGErrorsPerSecond", "IENGErr/s", R, VID, RetvideoInfoIENGErrorCount, 1, " ", TRPIN) \
  X(6065, QVStats_LastMCELateCount, "LastMCELateCount", "LstMCETick", A, VID, RetvideoInfoLastMCELateCount, 1, " ", NONE) \
  X(6066, QVStats_LastVPIPLateCount, "LastVPIPLateCount", "LstVPIPTick", A, VID, RetvideoInfoLastVPIPLateCount, 1, " ", NONE) \
  X(6067, QVStats_QVTOTALInterruptsPerSecond, "QVTOTALInterruptsPerSecond", "TOTAL/sec", R, ISR, RetisrInfoQVTOTALInterruptsPerSecond, 1, "", NONE) \
  X(6068, QVStats_QVADSPInterruptsPerSecond, "QVADSPInterruptsPerSecond", "ADSP/sec", R, ISR, RetisrInfoQVADSPInterruptsPerSecond, 1, "", NONE) \
  X(6069, QVStats_QVAPUInterruptsPerSecond, "QVAPUInterruptsPerSecond", "APU/sec", R, ISR, RetisrInfoQVAPUInterruptsPerSecond, 1, "", NONE) \
  X(6070, QVStats_QVBLTInterruptsPerSecond, "QVBLTInterruptsPerSecond", "BLT/sec", R, ISR, RetisrInfoQVBLTInterruptsPerSecond, 1, "", NONE) \
  X(6071, QVStats_QVDPCInterruptsPerSecond, "QVDPCInterruptsPerSecond", "DPC/sec", R, ISR, RetisrInfoQVDPCInterruptsPerSecond, 1, "", NONE) \
  X(6072, QVStats_QVEPCInterruptsPerSecond, "QVEPCInterruptsPerSecond", "EPC/sec", R, ISR, RetisrInfoQVEPCInterruptsPerSecond, 1, "", NONE) \
  X(6073, QVStats_QVHDCInterruptsPerSecond, "QVHDCInterruptsPerSecond", "HDC/sec", R, ISR, RetisrInfoQVHDCInterruptsPerSecond, 1, "", NONE) \
  X(6074, QVStats_QVHPIPInterruptsPerSecond, "QVHPIPInterruptsPerSecond", "HPIP/sec", R, ISR, RetisrInfoQVHPIPInterruptsPerSecond, 1, "", NONE) \
  X(6075, QVStats_QVMCEInterruptsPerSecond, "QVMCEInterruptsPerSecond", "MCE/sec", R, ISR, RetisrInfoQVMCEInterruptsPerSecond, 1, "", NONE) \
  X(6076, QVStats_QVMCUInterruptsPerSecond, "QVMCUInterruptsPerSecond", "MCU/sec", R, ISR, RetisrInfoQVMCUInterruptsPerSecond, 1, "", NONE) \
  X(6077, QVStats_QVMIFInterruptsPerSecond, "QVMIFInterruptsPerSecond", "MIF/sec", R, ISR, RetisrInfoQVMIFInterruptsPerSecond, 1, "", NONE) \
  X(6078, QVStats_QVPCIDMAInterruptsPerSecond, "QVPCIDMAInterruptsPerSecond", "PCIDMA/sec", R, ISR, RetisrInfoQVPCIDMAInterruptsPerSecond, 1, "", NONE) \
  X(6079, QVStats_QVPCIAInterruptsPerSecond, "QVPCIAInterruptsPerSecond", "PCIA/sec", R, ISR, RetisrInfoQVPCIAInterruptsPerSecond, 1, "", NONE) \
  X(6080, QVStats_QVPCIBInterruptsPerSecond, "QVPCIBInterruptsPerSecond", "PCIB/sec", R, ISR, RetisrInfoQVPCIBInterruptsPerSecond, 1, "", NONE) \
  X(6081, QVStats_QVPCICInterruptsPerSecond, "QVPCICInterruptsPerSecond", "PCIC/sec", R, ISR, RetisrInfoQVPCICInterruptsPerSecond, 1, "", NONE) \
  X(6082, QVStats_QVPCIDInterruptsPerSecond, "QVPCIDInterruptsPerSecond", "PCID/sec", R, ISR, RetisrInfoQVPCIDInterruptsPerSecond, 1, "", NONE) \
  X(6083, QVStats_QVPCICoreInterruptsPerSecond, "QVPCICoreInterruptsPerSecond", "PCICore/sec", R, ISR, RetisrInfoQVPCICoreInterruptsPerSecond, 1, "", NONE) \
  X(6084, QVStats_QVPCISerrInterruptsPerSecond, "QVPCISerrInterruptsPerSecond", "PCISerr/sec", R, ISR, RetisrInfoQVPCISerrInterruptsPerSecond, 1, "", NONE) \
  X(6085, QVStats_QVSIO0InterruptsPerSecond, "QVSIO0InterruptsPerSecond", "SIO0/sec", R, ISR, RetisrInfoQVSIO0InterruptsPerSecond, 1, "", NONE) \
  X(6086, QVStats_QVSIO1InterruptsPerSecond, "QVSIO1InterruptsPerSecond", "SIO1/sec", R, ISR, RetisrInfoQVSIO1InterruptsPerSecond, 1, "", NONE) \
  X(6087, QVStats_QVTEXInterruptsPerSecond, "QVTEXInterruptsPerSecond", "TEX/sec", R, ISR, RetisrInfoQVTEXInterruptsPerSecond, 1, "", NONE) \
  X(6088, QVStats_QVTRPInterruptsPerSecond, "QVTRPInterruptsPerSecond", "TRP/sec", R, ISR, RetisrInfoQVTRPInterruptsPerSecond, 1, "", NONE) \
  X(6089, QVStats_QVVPIPInterruptsPerSecond, "QVVPIPInterruptsPerSecond", "VPIP/sec", R, ISR, RetisrInfoQVVPIPInterruptsPerSecond, 1, "", NONE) \
  X(6090, QVStats_QVVSCInterruptsPerSecond, "QVVSCInterruptsPerSecond", "VSC/sec", R, ISR, RetisrInfoQVVSCInterruptsPerSecond, 1, "", NONE) \
  X(6091, QVStats_QVVSC2InterruptsPerSecond, "QVVSC2InterruptsPerSecond", "VSC2/sec", R, ISR, RetisrInfoQVVSC2InterruptsPerSecond, 1, "", NONE) \
  X(6092, QVStats_QVTimerInterruptsPerSecond, "QVTimerInterruptsPerSecond", "Timer/sec", R, ISR, RetisrInfoQVTimerInterruptsPerSecond, 1, "", NONE) \
  X(6093, QVStats_QVTimerNMIInterruptsPerSecond, "QVTimerNMIInterruptsPerSecond", "TimerNMI/sec", R, ISR, RetisrInfoQVTimerNMIInterruptsPerSecond, 1, "", NONE) \
  X(6094, QVStats_QVSbrdgInterruptsPerSecond, "QVSbrdgInterruptsPerSecond", "Sbrdg/sec", R, ISR, RetisrInfoQVSbrdgInterruptsPerSecond, 1, "", NONE)
