#include "qv_errors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

struct Named {
  std::uint32_t value;
  const char* name;
};
// Every code with its number and text, written out rather than taken from
// the header's list, so that a wrong number or a wrong text shows.
const Named kAll[] = {
    {0, "noError"},
    {1700, "generalWarning"}, {1701, "parametersAdjustedWarning"}, {1702, "importantChangeWarning"},
    {1703, "badFormatWarning"}, {1704, "scrambledWarning"}, {1705, "dataErrorWarning"},
    {1706, "synchronizationWarning"}, {1707, "videoDataWarning"}, {1708, "auxInitWarning"},
    {1709, "inconsistencyWarning"}, {1710, "alreadyActiveWarning"},
    {1711, "pixmapOverlappingWarning"}, {1712, "outOfAUPoolObjectWarning"},
    {1713, "audioDataWarning"}, {1714, "apuBufferUnderflowWarning"},
    {1715, "infoNotAvailableWarning"}, {3530, "aacCRCWarning"}, {3531, "aacLFEWindowShapeWarning"},
    {3700, "generalError"}, {3701, "outOfCPUMemoryError"}, {3702, "outOfQVPhysMemoryError"},
    {3703, "outOfOSResourcesError"}, {3704, "illegalOperationError"},
    {3705, "hardwareRestrictionError"}, {3706, "decodeTimeError"}, {3707, "downscaleTimeError"},
    {3708, "tooManyContextsError"}, {3709, "mpegProfileLevelError"},
    {3710, "enumerationCompleteError"}, {3711, "notFoundError"}, {3712, "badChecksumError"},
    {3713, "badFormatError"}, {3714, "deviceNotRespondingError"}, {3715, "deviceError"},
    {3716, "deviceBusyError"}, {3717, "noMoreDOBsError"}, {3718, "noAuxDMAError"},
    {3719, "notActiveError"}, {3720, "noMorePrefiltersError"}, {3721, "noDataError"},
    {3722, "timeoutError"}, {3723, "protocolVersionUnsupportedError"},
    {3724, "audioChanSizeTooSmallError"}, {3725, "majorChangeError"}, {3726, "userCancelError"},
    {3727, "alreadyActiveError"}, {3728, "rangeError"}, {3729, "scrambledError"},
    {3730, "noMorePIDFilterEntriesError"}, {3731, "queueFullError"},
    {7000, "adspManagerUndefMessageError"}, {7010, "ac3InvalidFrameError"},
    {7011, "ac3FirstBlockCRCError"}, {7012, "ac3SecondBlockCRCError"},
    {7030, "aacMoreThan6ChansError"}, {7031, "aacMoreThan5SCEsError"},
    {7032, "aacSCEMoreThan2PairsError"}, {7033, "aac8OutputChansError"},
    {7034, "aacFrameSyncError"}, {7035, "aacFrontSCEMoreThan3PairsError"},
    {7036, "aacSideSCEMoreThan3PairsError"}, {7037, "aacNumChansLessThan2OnCPEError"},
    {7038, "aacBackSCEMoreThan3PairsError"}, {7039, "aacBackSCEError"},
    {7040, "aacSCEMoreThan3PairsError"}, {7041, "aacSCE3PairsError"}, {7042, "aacNoID_ENDError"},
    {7043, "aacMoreThan2CPEsError"}, {7044, "aacMoreThan2CCEsError"},
    {7045, "aacMoreThan1LFEError"}, {7046, "aacMoreThan2DSEsError"}, {7047, "aacMPEG_IDError"},
    {7048, "aacLayerError"}, {7049, "aacProfileError"}, {7050, "aacSamplingFreqError"},
    {7051, "aacPCEnotFirstError"}, {7052, "aacLFEwinSequenceError"},
    {7053, "aacPredictorPresentError"}, {7054, "aacTNSinLFEError"}, {7055, "aacIndCouplingError"},
    {7056, "aacMSmaskPresentError"}, {7057, "aacPulseDataError"}, {7058, "aacPCEMoreThan1Error"},
    {7059, "aacNotUniqueTagError"}, {7060, "aacChannelConfigError"},
    {7061, "aacInvalidCodeBookError"}, {7062, "aacGainControlDataError"}, {7063, "aacHufDataError"},
    {7064, "aacPCEprofileError"}, {7065, "aacPCEsamplingError"}, {7066, "aacPCEchanelementsError"},
    {7067, "aacInvalidLayerError"}, {7140, "ppUndefinedFunctionError"},
    {7141, "ppNotAvailableError"}, {7150, "srcInvalidRatioError"}, {7160, "dmInvalidArgumentError"},
    {7170, "bassInvalidStreamNoError"}, {7171, "bassInvalidSamplingRateError"},
    {7172, "bassInvalidMode"}, {7200, "sockProxyGetSocketError"}, {7201, "sockProxyMiscError"},
};

TEST(ErrorString, EveryCodeHasItsNumberAndText) {
  ASSERT_EQ(std::size(kAll), 102u);
  std::set<std::uint32_t> values;
  for (const Named& n : kAll) {
    EXPECT_STREQ(ErrorString(n.value), n.name) << n.value;
    values.insert(n.value);
  }
  EXPECT_EQ(values.size(), 102u) << "values are distinct";
}

TEST(ErrorString, EnumeratorsHaveTheirNumbers) {
  EXPECT_EQ(noError, 0u);
  EXPECT_EQ(generalWarning, 1700u);
  EXPECT_EQ(scrambledWarning, 1704u);
  EXPECT_EQ(aacLFEWindowShapeWarning, 3531u);
  EXPECT_EQ(outOfQVPhysMemoryError, 3702u);
  EXPECT_EQ(notFoundError, 3711u);
  EXPECT_EQ(timeoutError, 3722u);
  EXPECT_EQ(queueFullError, 3731u);
  EXPECT_EQ(ac3InvalidFrameError, 7010u);
  EXPECT_EQ(sockProxyMiscError, 7201u);
}

TEST(ErrorString, GapsAreUnknown) {
  for (std::uint32_t v : {1u, 1699u, 1716u, 3529u, 3532u, 3699u, 3732u, 6999u, 7001u, 7013u,
                          7068u, 7202u, 0xFFFFFFFFu})
    EXPECT_STREQ(ErrorString(v), "Unknown error") << v;
}

TEST(PropagateError, KeepsFirstErrorElseFirstWarning) {
  struct Step {
    std::uint32_t code;
    int returns;
    std::uint32_t cell_after;
  } steps[] = {{0, 0, 0}, {1704, 0, 1704}, {1701, 0, 1704}, {3711, 1, 3711}};
  std::uint32_t cell = 0;
  for (const Step& s : steps) {
    EXPECT_EQ(PropagateError(s.code, &cell), s.returns) << s.code;
    EXPECT_EQ(cell, s.cell_after) << s.code;
  }
  cell = 0;
  EXPECT_EQ(PropagateError(3530, &cell), 0) << "an AAC warning is a warning";
  EXPECT_EQ(cell, 3530u);
  EXPECT_EQ(PropagateError(7010, &cell), 1) << "audio decoder errors are errors";
  EXPECT_FALSE(QVSucceeded(7010));
  EXPECT_TRUE(QVSucceeded(3531));
}

TEST(LogPrint, PrintsPlainly) {
  testing::internal::CaptureStdout();
  int n = LogPrint("Format Warning: %s %d\n", "x", 7);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Format Warning: x 7\n");
  EXPECT_EQ(n, 20);
}

TEST(AssertPrintDeathTest, PrintsFileLineMessageAndAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        std::setvbuf(stdout, nullptr, _IONBF, 0);
        dup2(2, 1);
        AssertPrint("Linux/ulib/graphics_library", 61, "Could not create sema4\n");
      },
      "ASSERT Failure at Linux/ulib/graphics_library line 61: Could not create sema4\n\n");
}

}  // namespace
