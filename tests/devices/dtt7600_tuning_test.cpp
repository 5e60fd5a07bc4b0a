// Tuning the DTT7600 and the demodulator's channel operations against the
// board's models: the tuner's bytes for channels and frequencies, the
// receive mode, lock and signal quality.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "DTT7600Tuner.h"
#include "IicComm.h"
#include "OrenAdsp.h"
#include "Routines.h"
#include "tuner_module_fixture.h"

namespace {

using namespace tuner_testing;

// The player's settings as indexes: 62.5 kHz, take-over 94, charge pump
// 60, time constant 2.
constexpr unsigned kStep62 = 2, kAgc94 = 1, kPump60 = 0, kConstant2 = 1;

int TuneChannel(unsigned char channel, int bandFlag = 0) {
  return SetTunerDTT7600ATSC(0, &channel, kStep62, kAgc94, bandFlag, kPump60, kConstant2);
}

int TuneFrequency(unsigned kind, double mhz) {
  return SetTunerDTT7600ATSC(kind, &mhz, kStep62, kAgc94, 0, kPump60, kConstant2);
}

using TuningTest = TunerModuleTest;

TEST_F(TuningTest, ChannelsTuneToTheirDividerAndBand) {
  // N = (centre + 44) * 16, rounded; band bit 0 to 162 MHz, 1 to 455, 2 above.
  struct Case {
    int channel;
    Bytes bytes;
  };
  const Case cases[] = {
      {2, {0x06, 0x50, 0x8E, 0x09}},   // 57 MHz, N 1616
      {6, {0x08, 0x10, 0x8E, 0x09}},   // 85 MHz, N 2064
      {7, {0x0D, 0xD0, 0x8E, 0x0A}},   // 177 MHz, N 3536
      {13, {0x10, 0x10, 0x8E, 0x0A}},  // 213 MHz, N 4112
      {14, {0x20, 0x50, 0x8E, 0x0C}},  // 473 MHz, N 8272
      {69, {0x34, 0xF0, 0x8E, 0x0C}},  // 803 MHz, N 13552
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    i2c::ClearLog();
    ASSERT_EQ(TuneChannel(static_cast<unsigned char>(c.channel)), 0);
    std::vector<Bytes> w = TunerWrites();
    ASSERT_GE(w.size(), 2u);
    EXPECT_EQ(w[w.size() - 2], c.bytes);
    EXPECT_EQ(w.back(), (Bytes{0x9E, 0x40}));
  }
  tm::Tuner t;
  ASSERT_TRUE(tm::ReadTuner(&t));
  EXPECT_EQ(t.tunings, std::size(cases));
}

TEST_F(TuningTest, TuningGoesThroughTheDemodulatorInOrder) {
  ASSERT_EQ(TuneChannel(7), 0);
  std::vector<Message> t = Traffic();
  ASSERT_EQ(t.size(), 6u);
  EXPECT_EQ(DemodWrite(t[0]), (Bytes{0x04, 0x00}));
  EXPECT_EQ(DemodWrite(t[1]), (Bytes{0x00, 0x00}));
  EXPECT_EQ(t[2].address, 0xC2);
  EXPECT_EQ(t[2].data, (Bytes{0x0D, 0xD0, 0x8E, 0x0A}));
  EXPECT_EQ(t[3].address, 0xC2);
  EXPECT_EQ(t[3].data, (Bytes{0x9E, 0x40}));
  EXPECT_EQ(DemodWrite(t[4]), (Bytes{0x04, 0x00}));
  EXPECT_EQ(DemodWrite(t[5]), (Bytes{0x00, 0x80}));
}

TEST_F(TuningTest, FrequenciesAndSettingsSetTheirBits) {
  struct Case {
    const char* name;
    std::function<int()> tune;
    Bytes bytes;
    int auxiliary;
  };
  const Case cases[] = {
      {"162 MHz is low band", [] { return TuneFrequency(1, 162.0); }, {0x0C, 0xE0, 0x8E, 0x09}, 0x40},
      {"455 MHz is middle band", [] { return TuneFrequency(1, 455.0); }, {0x1F, 0x30, 0x8E, 0x0A}, 0x40},
      {"866 MHz is high band", [] { return TuneFrequency(1, 866.0); }, {0x38, 0xE0, 0x8E, 0x0C}, 0x40},
      {"54 MHz is low band", [] { return TuneFrequency(1, 54.0); }, {0x06, 0x20, 0x8E, 0x09}, 0x40},
      {"picture carrier of channel 2", [] { return TuneFrequency(2, 55.25); }, {0x06, 0x50, 0x8E, 0x09}, 0x40},
      {"band flag 1", [] { return TuneChannel(7, 1); }, {0x0D, 0xD0, 0x8E, 0x02}, 0x40},
      {"step 31.25",
       [] {
         unsigned char ch = 7;
         return SetTunerDTT7600ATSC(0, &ch, 0, kAgc94, 0, kPump60, kConstant2);
       },
       {0x0D, 0xD0, 0x8A, 0x0A}, 0x40},
      {"step 50",
       [] {
         unsigned char ch = 7;
         return SetTunerDTT7600ATSC(0, &ch, 1, kAgc94, 0, kPump60, kConstant2);
       },
       {0x0D, 0xD0, 0x88, 0x0A}, 0x40},
      {"step 166.7",
       [] {
         unsigned char ch = 7;
         return SetTunerDTT7600ATSC(0, &ch, 3, kAgc94, 0, kPump60, kConstant2);
       },
       {0x0D, 0xD0, 0x8C, 0x0A}, 0x40},
      {"charge pump 280",
       [] {
         unsigned char ch = 7;
         return SetTunerDTT7600ATSC(0, &ch, kStep62, kAgc94, 0, 1, kConstant2);
       },
       {0x0D, 0xD0, 0xCE, 0x0A}, 0x40},
      {"take-over 91, time constant 50",
       [] {
         unsigned char ch = 7;
         return SetTunerDTT7600ATSC(0, &ch, kStep62, 0, 0, kPump60, 0);
       },
       {0x0D, 0xD0, 0x8E, 0x0A}, 0xD0},
      {"take-over 106",
       [] {
         unsigned char ch = 7;
         return SetTunerDTT7600ATSC(0, &ch, kStep62, 5, 0, kPump60, kConstant2);
       },
       {0x0D, 0xD0, 0x8E, 0x0A}, 0x00},
      {"plain values",
       [] { return TunerDTT7600ATSCSendFreq(177.0, 62.5, 103, 0, 60, 2); },
       {0x0D, 0xD0, 0x8E, 0x0A}, 0x10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.tune(), 0);
    std::vector<Bytes> w = TunerWrites();
    ASSERT_GE(w.size(), 2u);
    EXPECT_EQ(w[w.size() - 2], c.bytes);
    EXPECT_EQ(w.back(), (Bytes{0x9E, c.auxiliary}));
  }
}

TEST_F(TuningTest, RejectedArgumentsSendNothing) {
  unsigned char ch7 = 7;
  struct Case {
    const char* name;
    std::function<int()> call;
    int result;
  };
  const Case cases[] = {
      {"channel 0", [] { return TuneChannel(0); }, 14},
      {"channel 1", [] { return TuneChannel(1); }, 14},
      {"channel 70", [] { return TuneChannel(70); }, 14},
      {"53.9 MHz", [] { return TuneFrequency(1, 53.9); }, 17},
      {"866.1 MHz", [] { return TuneFrequency(1, 866.1); }, 17},
      {"step index before take-over",
       [&] { return SetTunerDTT7600ATSC(0, &ch7, 4, 9, 0, 9, 9); }, 9},
      {"take-over index", [&] { return SetTunerDTT7600ATSC(0, &ch7, 0, 6, 0, 0, 0); }, 10},
      {"charge pump index", [&] { return SetTunerDTT7600ATSC(0, &ch7, 0, 0, 0, 2, 0); }, 11},
      {"time constant index", [&] { return SetTunerDTT7600ATSC(0, &ch7, 0, 0, 0, 0, 2); }, 12},
      {"kind", [&] { return SetTunerDTT7600ATSC(3, &ch7, 0, 0, 0, 0, 0); }, 13},
      {"no value", [] { return SetTunerDTT7600ATSC(1, nullptr, 0, 0, 0, 0, 0); }, 13},
      {"no such channel", [] { return TunerDTT7600ATSCSendCnannel(70, 62.5, 94, 0, 60, 2); }, 1},
      {"outside every band", [] { return TunerDTT7600ATSCSendFreq(900.0, 62.5, 94, 0, 60, 2); }, 6},
      {"charge pump", [] { return TunerDTT7600ATSCSendFreq(177.0, 62.5, 94, 0, 61, 2); }, 9},
      {"step 62.49", [] { return TunerDTT7600ATSCSendFreq(177.0, 62.49, 94, 0, 60, 2); }, 10},
      {"take-over 95", [] { return TunerDTT7600ATSCSendFreq(177.0, 62.5, 95, 0, 60, 2); }, 11},
      {"time constant 3", [] { return TunerDTT7600ATSCSendFreq(177.0, 62.5, 94, 0, 60, 3); }, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(), c.result);
  }
  EXPECT_TRUE(Traffic().empty());
}

TEST_F(TuningTest, DividerAndFrequencyEdges) {
  unsigned char d1 = 0xFF, d2 = 0xFF;
  EXPECT_EQ(TunerDTT7600ATSCSetN(979.8, d1, d2), 1);  // N 16381
  EXPECT_EQ(d1, 0x3F);
  EXPECT_EQ(d2, 0xFD);
  EXPECT_EQ(TunerDTT7600ATSCSetN(980.0, d1, d2), 0);  // N 16384
  EXPECT_EQ(TunerDTT7600ATSCSetN(-44.0, d1, d2), 0);  // N 0
  EXPECT_EQ(TunerDTT7600ATSCSetN(1e300, d1, d2), 0);
  EXPECT_EQ(d1, 0x3F);
  EXPECT_EQ(d2, 0xFD);
  unsigned char band = 0xF7;
  EXPECT_EQ(TunerDTT7600ATSCSetRFFreq(300.0, 1, band), 1);
  EXPECT_EQ(band, 0xF2);  // only the four low bits are the setter's
  EXPECT_EQ(TunerDTT7600ATSCSetRFFreq(-1.0, 0, band), 0);
  EXPECT_EQ(band, 0xF2);
  const std::pair<int, double> frequencies[] = {{2, 57}, {5, 79},   {6, 85},    {7, 177},
                                                {13, 213}, {14, 473}, {69, 803}, {1, -1},
                                                {70, -1}, {-3, -1}};
  for (auto [channel, mhz] : frequencies) EXPECT_EQ(TunerDTT7600ATSCGetFrequency(channel), mhz) << channel;
}

TEST_F(TuningTest, FailedWritesAreReported) {
  ASSERT_EQ(tm::SetTunerPresent(false), 0);
  EXPECT_EQ(TunerDTT7600ATSCSendCnannel(7, 62.5, 94, 0, 60, 2), 3);
  // The demodulator was readied, the tuner refused, nothing followed.
  std::vector<Message> t = Traffic();
  ASSERT_EQ(t.size(), 3u);
  EXPECT_TRUE(t[2].failed);
  EXPECT_EQ(t[2].address, 0xC2);
  EXPECT_EQ(TuneChannel(7), 16);

  ASSERT_EQ(tm::SetTunerPresent(true), 0);
  ASSERT_EQ(tm::SetDemodulatorPresent(false), 0);
  EXPECT_EQ(TunerDTT7600ATSCSendControlData(0, 0, 0x88, 0, 0), 4);
  EXPECT_FALSE(TunerDTT7600ATSCBeforeSendBytes());
  EXPECT_FALSE(TunerDTT7600ATSCAfterSendBytes());
  EXPECT_EQ(TuneChannel(7), 16);
  EXPECT_TRUE(TunerWrites().empty());

  // A demodulator that holds the bus: every step fails at once.
  ASSERT_EQ(tm::SetDemodulatorPresent(true), 0);
  ASSERT_EQ(tm::SetDemodulatorFault(tm::Fault::kBusTimeout), 0);
  EXPECT_EQ(TuneChannel(7), 16);
  EXPECT_EQ(ChannelChange(1, 0, 0, 0, 0), 1);
  EXPECT_EQ(ChannelChange(0, 0, 0, 0, 0), 1);
  EXPECT_TRUE(TunerWrites().empty());
}

TEST_F(TuningTest, ChannelChangeWritesTheReceiveMode) {
  struct Case {
    unsigned mode, first, second, third, fourth;
    int result;
    std::vector<Bytes> writes;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0, 0, {{0x02, 0x80}}},
      {1, 0, 0, 0, 0, 0, {{0x1C, 0x00, 0x06}, {0x02, 0x81}}},
      {1, 1, 1, 0, 1, 0, {{0x1C, 0x00, 0x06}, {0x02, 0xC1}}},
      {2, 1, 0, 1, 0, 0, {{0x1C, 0x01, 0x06}, {0x02, 0xC2}}},
      {2, 0, 0, 1, 0, 0, {{0x1C, 0x01, 0x06}, {0x02, 0x82}}},
      {3, 0, 0, 0, 0, 0, {{0x02, 0x87}}},
      {0, 1, 0, 0, 0, 8, {}},
      {3, 1, 0, 0, 0, 8, {}},
      {4, 0, 0, 0, 0, 4, {}},
      {1, 0, 2, 0, 0, 5, {}},
      {1, 0, 0, 2, 0, 6, {}},
      {1, 0, 0, 0, 2, 7, {}},
      {4, 1, 2, 2, 2, 4, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.mode << c.first << c.second << c.third << c.fourth);
    i2c::ClearLog();
    EXPECT_EQ(ChannelChange(c.mode, c.first, c.second, c.third, c.fourth), c.result);
    EXPECT_EQ(DemodWrites(), c.writes);
  }
  EXPECT_EQ(Demod().mode_byte, 0x87);

  ASSERT_EQ(tm::SetDemodulatorPresent(false), 0);
  EXPECT_EQ(ChannelChange(1, 0, 0, 0, 0), 1);
  EXPECT_EQ(ChannelChange(3, 0, 0, 0, 0), 1);
}

TEST_F(TuningTest, LockFollowsTheTuningAsThePlayerDoesIt) {
  std::uint32_t status = 99;
  EXPECT_EQ(IsLocked(&status), 0);
  EXPECT_EQ(status, 0u);

  ASSERT_EQ(InitTuner(), 0);
  ASSERT_EQ(TuneChannel(7), 0);
  EXPECT_EQ(IsLocked(&status), 0);  // no receive mode yet
  ASSERT_EQ(ChannelChange(1, 0, 0, 0, 0), 0);
  EXPECT_EQ(IsLocked(&status), 1);
  EXPECT_EQ(status, 0u);
  EXPECT_TRUE(Demod().locked);

  // The board's tool switches the lock from outside.
  std::string out;
  ASSERT_EQ(halyard::testing::RunProgram("qvboard", "tuner lock off", &out), 0) << out;
  EXPECT_EQ(IsLocked(&status), 0);
  ASSERT_EQ(halyard::testing::RunProgram("qvboard", "tuner", &out), 0) << out;
  EXPECT_NE(out.find("DSP running, loader 0x0003"), std::string::npos) << out;
  EXPECT_NE(out.find("receive mode 129, not locked, 1 tuning(s)\ntuner: 0D D0 8E 0A\ntuner: 9E 40\n"),
            std::string::npos)
      << out;
  EXPECT_NE(halyard::testing::RunProgram("qvboard", "tuner lock maybe", &out), 0);
  ASSERT_EQ(tm::SetLock(tm::Lock::kAuto), 0);
  ASSERT_EQ(TuneChannel(14), 0);  // retuned: lost until the mode follows
  EXPECT_EQ(IsLocked(&status), 0);

  ASSERT_EQ(tm::SetDemodulatorPresent(false), 0);
  EXPECT_EQ(IsLocked(&status), -1);
  EXPECT_EQ(status, 2u);
}

TEST_F(TuningTest, SignalQualityIsReadAsTheBoardSetsIt) {
  struct Case {
    const char* name;
    std::uint16_t r0, r2, r3;
    unsigned mode;
    double snr;
    std::uint32_t status;
  };
  const Case cases[] = {
      {"full scale word", 0x0000, 0, 65535, 0, -6.749, 0},
      {"word 4096", 0x0000, 0, 4096, 0, 17.333, 0},
      {"low byte 6 changes the constant", 0x0106, 0, 4096, 0, 17.281, 0},
      {"mode 1 reads register 2", 0x0000, 4096, 1, 1, 17.333, 0},
      {"mode 1 with bit 12: 3 dB less", 0x1000, 4096, 1, 1, 14.333, 0},
      {"bit 12 means nothing in mode 0", 0x1000, 1, 4096, 0, 17.333, 0},
      {"word 0", 0x0000, 0, 0, 0, 0.0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(tm::SetTransmitRegister(0, c.r0), 0);
    ASSERT_EQ(tm::SetTransmitRegister(2, c.r2), 0);
    ASSERT_EQ(tm::SetTransmitRegister(3, c.r3), 0);
    std::uint32_t status = 99;
    EXPECT_NEAR(GetSnr(c.mode, &status), c.snr, 0.001);
    EXPECT_EQ(status, c.status);
  }
  i2c::ClearLog();
  std::uint32_t status = 0;
  EXPECT_EQ(GetSnr(2, &status), 0.0);
  EXPECT_EQ(status, 1u);
  EXPECT_TRUE(Traffic().empty());

  const std::pair<std::uint16_t, double> rates[] = {{0x1264, 100 / 12935.0}, {0x0000, 0.0},
                                                     {0xFFFF, 255 / 12935.0}};
  for (auto [r1, per] : rates) {
    ASSERT_EQ(tm::SetTransmitRegister(1, r1), 0);
    status = 99;
    EXPECT_DOUBLE_EQ(GetPer(&status), per) << r1;
    EXPECT_EQ(status, 0u);
  }
  EXPECT_NEAR(100 / 12935.0, 0.00773, 0.00001);

  ASSERT_EQ(tm::SetDemodulatorPresent(false), 0);
  EXPECT_EQ(GetSnr(0, &status), 0.0);
  EXPECT_EQ(status, 2u);
  EXPECT_EQ(GetPer(&status), 0.0);
  EXPECT_EQ(status, 2u);
}

}  // namespace
