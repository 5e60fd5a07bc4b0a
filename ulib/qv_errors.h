// Result codes of the library and its drivers, their texts, and the log
// and assertion routines.
#pragma once

#include <cstdint>

// name, value: the one list behind the enumeration and ErrorString.
#define QV_ERROR_CODES(X)                                                                      \
  X(noError, 0)                                                                                \
  X(generalWarning, 1700) X(parametersAdjustedWarning, 1701) X(importantChangeWarning, 1702)   \
  X(badFormatWarning, 1703) X(scrambledWarning, 1704) X(dataErrorWarning, 1705)                \
  X(synchronizationWarning, 1706) X(videoDataWarning, 1707) X(auxInitWarning, 1708)            \
  X(inconsistencyWarning, 1709) X(alreadyActiveWarning, 1710) X(pixmapOverlappingWarning, 1711) \
  X(outOfAUPoolObjectWarning, 1712) X(audioDataWarning, 1713) X(apuBufferUnderflowWarning, 1714) \
  X(infoNotAvailableWarning, 1715) X(aacCRCWarning, 3530) X(aacLFEWindowShapeWarning, 3531)    \
  X(generalError, 3700) X(outOfCPUMemoryError, 3701) X(outOfQVPhysMemoryError, 3702)           \
  X(outOfOSResourcesError, 3703) X(illegalOperationError, 3704) X(hardwareRestrictionError, 3705) \
  X(decodeTimeError, 3706) X(downscaleTimeError, 3707) X(tooManyContextsError, 3708)           \
  X(mpegProfileLevelError, 3709) X(enumerationCompleteError, 3710) X(notFoundError, 3711)      \
  X(badChecksumError, 3712) X(badFormatError, 3713) X(deviceNotRespondingError, 3714)          \
  X(deviceError, 3715) X(deviceBusyError, 3716) X(noMoreDOBsError, 3717) X(noAuxDMAError, 3718) \
  X(notActiveError, 3719) X(noMorePrefiltersError, 3720) X(noDataError, 3721)                  \
  X(timeoutError, 3722) X(protocolVersionUnsupportedError, 3723)                               \
  X(audioChanSizeTooSmallError, 3724) X(majorChangeError, 3725) X(userCancelError, 3726)       \
  X(alreadyActiveError, 3727) X(rangeError, 3728) X(scrambledError, 3729)                      \
  X(noMorePIDFilterEntriesError, 3730) X(queueFullError, 3731)                                 \
  X(adspManagerUndefMessageError, 7000) X(ac3InvalidFrameError, 7010)                          \
  X(ac3FirstBlockCRCError, 7011) X(ac3SecondBlockCRCError, 7012)                               \
  X(aacMoreThan6ChansError, 7030) X(aacMoreThan5SCEsError, 7031)                               \
  X(aacSCEMoreThan2PairsError, 7032) X(aac8OutputChansError, 7033) X(aacFrameSyncError, 7034)  \
  X(aacFrontSCEMoreThan3PairsError, 7035) X(aacSideSCEMoreThan3PairsError, 7036)               \
  X(aacNumChansLessThan2OnCPEError, 7037) X(aacBackSCEMoreThan3PairsError, 7038)               \
  X(aacBackSCEError, 7039) X(aacSCEMoreThan3PairsError, 7040) X(aacSCE3PairsError, 7041)       \
  X(aacNoID_ENDError, 7042) X(aacMoreThan2CPEsError, 7043) X(aacMoreThan2CCEsError, 7044)      \
  X(aacMoreThan1LFEError, 7045) X(aacMoreThan2DSEsError, 7046) X(aacMPEG_IDError, 7047)        \
  X(aacLayerError, 7048) X(aacProfileError, 7049) X(aacSamplingFreqError, 7050)                \
  X(aacPCEnotFirstError, 7051) X(aacLFEwinSequenceError, 7052)                                 \
  X(aacPredictorPresentError, 7053) X(aacTNSinLFEError, 7054) X(aacIndCouplingError, 7055)     \
  X(aacMSmaskPresentError, 7056) X(aacPulseDataError, 7057) X(aacPCEMoreThan1Error, 7058)      \
  X(aacNotUniqueTagError, 7059) X(aacChannelConfigError, 7060)                                 \
  X(aacInvalidCodeBookError, 7061) X(aacGainControlDataError, 7062) X(aacHufDataError, 7063)   \
  X(aacPCEprofileError, 7064) X(aacPCEsamplingError, 7065) X(aacPCEchanelementsError, 7066)    \
  X(aacInvalidLayerError, 7067) X(ppUndefinedFunctionError, 7140)                              \
  X(ppNotAvailableError, 7141) X(srcInvalidRatioError, 7150) X(dmInvalidArgumentError, 7160)   \
  X(bassInvalidStreamNoError, 7170) X(bassInvalidSamplingRateError, 7171)                      \
  X(bassInvalidMode, 7172) X(sockProxyGetSocketError, 7200) X(sockProxyMiscError, 7201)

#define QV_ERROR_ENUMERATOR(name, value) name = value,
enum ErrCode : std::uint32_t { QV_ERROR_CODES(QV_ERROR_ENUMERATOR) };
#undef QV_ERROR_ENUMERATOR

extern "C" {

// The enumerator's name, or "Unknown error". Static text.
const char* ErrorString(std::uint32_t code);

// Folds `code` into the running result *first: the first error, else the
// first warning, else 0. Returns 1 when `code` is an error (stop).
int PropagateError(std::uint32_t code, std::uint32_t* first);

// A plain formatted print on standard output (up to three arguments).
int LogPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Prints "ASSERT Failure at FILE line N: MESSAGE" and aborts.
[[noreturn]] void AssertPrint(const char* file, int line, const char* message);

}  // extern "C"

// A result below 3700 is success (0 or a warning).
inline bool QVSucceeded(std::uint32_t code) { return code < generalError; }
