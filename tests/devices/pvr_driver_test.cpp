// The PVR module driver against the module's board model: tuning bytes,
// lock tests, the devices' register programming, input selection and the
// encoder's microcode download and commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QVPlatform.h"
#include "halyard/board/gpio.h"
#include "halyard/board/pvr_nim.h"
#include "halyard/board/sdi.h"
#include "i2c_library.h"
#include "pvr.h"
#include "tuner_module_fixture.h"

namespace {

using namespace tuner_testing;
namespace pvr = halyard::board::pvr_nim;
using Word = std::array<std::uint8_t, 4>;

// Tests call this again after each step and do not reuse an earlier view. It uses EXPECT because
// ASSERT cannot be used in a function that returns a value; on a failed read the test fails but
// still gets a view.
pvr::View Module() {
  pvr::View v;
  EXPECT_TRUE(pvr::Read(&v));
  return v;
}

// A module in bay 1, reset and with its buses switched in.
class PvrTest : public TunerModuleTest {
 protected:
  void SetUp() override {
    TunerModuleTest::SetUp();
    Printed([] {
      // The order matters: a reset switches the bay's buses off, so connecting has to come after
      // it or the module would answer nothing.
      ModuleResetBay1();
      ConnectNIMBay1();
    });
    // A fatal failure in SetUp keeps the test body from running, so no test works on a module that
    // is not switched in.
    ASSERT_TRUE(Module().connected);
    i2c::ClearLog();
  }
};

TEST_F(PvrTest, FrontEndDividerBytesAndBand) {
  struct Case {
    const char* name;
    std::int32_t offset, digital, khz;
    int n;
    std::uint8_t band;
  };
  // The dividers fit (khz + 45750) / 62.5 for analogue and (khz + 44000) / 62.5 for digital,
  // rounded to the nearest, with the offset added after. 55250 gives 101000 / 62.5 = 1616, and
  // 55282 gives 1616.512, so 1617. The band depends on the frequency alone: up to 149999 kHz is 1,
  // up to 445000 is 2, above that 4.
  const Case cases[] = {
      {"NTSC channel 2", 0, 0, 55250, 1616, 1},
      {"ATSC channel 30", 0, 1, 569000, 9808, 4},
      {"remainder 31 kHz rounds down", 0, 0, 55281, 1616, 1},
      {"remainder 32 kHz rounds up", 0, 0, 55282, 1617, 1},
      {"offset -1", -1, 0, 55250, 1615, 1},
      {"offset +3", 3, 1, 569000, 9811, 4},
      {"149999 kHz is band 1", 0, 0, 149999, 3132, 1},
      {"150000 kHz is band 2", 0, 0, 150000, 3132, 2},
      {"445000 kHz is band 2", 0, 0, 445000, 7852, 2},
      {"445001 kHz is band 4", 0, 0, 445001, 7852, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The count runs on over the cases, so each one is measured from where it started.
    std::uint32_t before = Module().front_end_write_count;
    int rc = -1;
    std::string out = Printed([&] { rc = TunerFE_PLLLock(c.offset, c.digital, c.khz); });
    EXPECT_EQ(rc, 0);
    char head[64];
    std::snprintf(head, sizeof head, "TunerFE: maincounter: %5i; ", c.n);
    EXPECT_EQ(out, std::string(head) + "TunerFE: PLL lock acquired during try #   1.\n");
    pvr::View v = Module();
    ASSERT_EQ(v.front_end_write_count, before + 2);
    // The divider is split into a high byte of seven bits and a low byte: 9808 is 0x2650, so 0x26
    // and 0x50.
    std::uint8_t hi = static_cast<std::uint8_t>((c.n >> 8) & 0x7F), lo = static_cast<std::uint8_t>(c.n);
    // Each tuning sends two words with the same divider. The band goes in the first one only, and
    // the second must come last.
    EXPECT_EQ(v.front_end_writes[v.front_end_writes.size() - 2], (Word{hi, lo, 0xC6, c.band}));
    EXPECT_EQ(v.front_end_writes.back(), (Word{hi, lo, 0xDE, 0xC0}));
  }
}

TEST_F(PvrTest, TuningNtscAndAtscChannels) {
  std::string out = Printed([] { EXPECT_EQ(TuneNTSC(2), 0); });
  pvr::View v = Module();
  ASSERT_EQ(v.front_end_writes.size(), 2u);
  EXPECT_EQ(v.front_end_writes[0], (Word{0x06, 0x50, 0xC6, 0x01}));
  EXPECT_EQ(v.front_end_writes[1], (Word{0x06, 0x50, 0xDE, 0xC0}));

  // The traffic examined below should be that of the ATSC channel only. The module's list of front
  // end words is not cleared by this, so the new channel starts at index 2.
  i2c::ClearLog();
  out = Printed([] { EXPECT_EQ(TuneATSC(30), 0); });
  v = Module();
  EXPECT_EQ(v.front_end_writes[2], (Word{0x26, 0x50, 0xC6, 0x04}));
  EXPECT_NE(out.find("TunerVSB: lock acquired during try #   1    (byte34 = 80).\n"), std::string::npos);
  // The front end's two words, then the demodulator's soft reset, then the lock reads.
  std::vector<Message> t = Traffic();
  // Only writes to the demodulator are kept, with the register number in front. Register 97 must
  // go to 0 and back to 0x7F, and 18 is written last.
  std::vector<Bytes> resets;
  for (const Message& m : t)
    if (!m.read && m.address == 0x141C) resets.push_back(DemodWrite(m));
  EXPECT_EQ(resets, (std::vector<Bytes>{{97, 0x00}, {97, 0x7F}, {18, 0x9E}}));
  // The last transfer is a read of register 34, the one the lock message prints, so the lock is
  // tested after the reset and not before.
  EXPECT_TRUE(t.back().read);
  EXPECT_EQ(t.back().subaddress, 34);

  // Scanning tunes 2 to 68 and ignores the results.
  out = Printed([] { EXPECT_EQ(ScanATSC(0), 0); });
  // A position of 0 means that the output starts with this text.
  EXPECT_EQ(out.find("ch2, "), 0u);
  EXPECT_NE(out.find("ch68, "), std::string::npos);
  EXPECT_EQ(out.find("ch69, "), std::string::npos);
}

TEST_F(PvrTest, ChannelsOutOfRangeSendNothing) {
  // 70 and 1 are the first values past either end. The channel is also an index into the frequency
  // table, so a negative one must be stopped before the look-up.
  const std::pair<int (*)(std::int32_t), std::int32_t> cases[] = {
      {TuneATSC, 70}, {TuneATSC, 1}, {TuneNTSC, 70}, {TuneNTSC, -1}};
  for (auto [tune, channel] : cases) {
    SCOPED_TRACE(channel);
    int rc = 0;
    std::string out = Printed([&] { rc = tune(channel); });
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(out, "TuneFE: channel " + std::to_string(channel) +
                       " is out of range (choose between 2 and 69)\n");
  }
  EXPECT_TRUE(Traffic().empty());
  // The table is indexed by the channel number itself and holds kHz, so it needs an entry at 69,
  // the highest channel accepted.
  EXPECT_EQ(NTSCFreqLookup[69], 801250);
  EXPECT_EQ(NTSCFreqLookup[7], 175250);
  EXPECT_EQ(NTSCFreqLookup[14], 471250);
}

TEST_F(PvrTest, LockFailuresAreReported) {
  ASSERT_EQ(pvr::SetPllLock(false), 0);
  int rc = 0;
  EXPECT_EQ(Printed([&] { rc = TunerFE_PLLLockIterations(3); }),
            "TunerFE: PLL lock not acquired after   3 tries.\n");
  // Failure returns the number of tries plus one: 4 after three tries, 1 after none. Success is 0,
  // so a caller allowing no tries still sees a failure.
  EXPECT_EQ(rc, 4);
  EXPECT_EQ(Printed([&] { rc = TunerFE_PLLLockIterations(0); }),
            "TunerFE: PLL lock not acquired after   0 tries.\n");
  EXPECT_EQ(rc, 1);
  // Analogue tuning does not look at the lock.
  Printed([&] { rc = TuneNTSC(5); });
  EXPECT_EQ(rc, 0);

  // The front end's lock is still off at this point, so both tests fail, but it is the
  // demodulator's message that is looked for.
  ASSERT_EQ(pvr::SetDemodulatorLock(false), 0);
  std::string out = Printed([&] { rc = TuneATSC(30); });
  EXPECT_EQ(rc, -1);
  EXPECT_NE(out.find("TunerVSB: lock not acquired after 100 tries (byte34 = 0).\n"), std::string::npos);

  // A module whose buses are not switched in answers nothing: no lock either.
  ASSERT_EQ(pvr::SetDemodulatorLock(true), 0);
  // The reset drives the bus switch low and nothing connects the bay again, so the module stays
  // off the bus for the rest of the test.
  Printed([] { RavelinG9_PVR_NIM_ModuleResetBay1(); });
  ASSERT_FALSE(Module().connected);
  out = Printed([&] { rc = TuneATSC(30); });
  EXPECT_EQ(rc, -1);
  EXPECT_NE(out.find("lock not acquired"), std::string::npos);
}

TEST_F(PvrTest, FrontEndAddressIsTheModulesWhileItIsSwitchedIn) {
  // The ATSC module's tuner shares bus address 0xC2 with the front end.
  const unsigned char word[4] = {1, 2, 3, 4};
  // The same write is made twice in this test; only the state of the bus switch decides which of
  // the two devices receives it.
  ASSERT_EQ(i2cWrite(0xC2, 0, 0, word, 4), 0);
  EXPECT_TRUE(TunerWrites().empty());
  EXPECT_EQ(Module().front_end_write_count, 1u);
  Printed([] { RavelinG9_PVR_NIM_ModuleResetBay1(); });  // bus switch off
  ASSERT_EQ(i2cWrite(0xC2, 0, 0, word, 4), 0);
  EXPECT_EQ(TunerWrites(), (std::vector<Bytes>{{1, 2, 3, 4}}));
  // The count is unchanged: the reset does not clear it, and the second write did not reach the
  // front end.
  EXPECT_EQ(Module().front_end_write_count, 1u);
}

TEST_F(PvrTest, DemodulatorProgrammingAndReadBack) {
  std::string out = Printed([] { TunerVSBProgram(); });
  pvr::View v = Module();
  // Pairs of register and the value programmed into it. The list serves twice, here for the
  // programming and further down to see that each one is overwritten with 0.
  const std::pair<int, int> programmed[] = {{17, 0x00}, {0, 0x23},  {1, 0xD1},  {18, 0xFE},
                                            {32, 0x52}, {33, 0x75}, {35, 0x45}, {36, 0xC9},
                                            {51, 0x7D}, {52, 0x9B}, {64, 0xFF}};
  for (auto [reg, value] : programmed) EXPECT_EQ(v.demodulator[reg], value) << reg;
  EXPECT_EQ(out.find("\nTunerVSBProgram\n---------------\n"), 0u);
  // The values are printed in hexadecimal, padded to three places, hence the spaces before a
  // single 0.
  EXPECT_NE(out.find("TunerVSB, Read 17 =   0 (should be 00)\n"), std::string::npos);
  EXPECT_NE(out.find("TunerVSB, Read  1 =  d1 (should be d1)\n"), std::string::npos);
  EXPECT_NE(out.find("TunerVSB, Read 64 =  ff (should be ff)\n---------------\n\n"), std::string::npos);

  out = Printed([] { TunerVSBGetStatus(); });
  EXPECT_NE(out.find("TunerVSB: address 34: 80\n"), std::string::npos);
  EXPECT_NE(out.find("TunerVSB: address 97: "), std::string::npos);

  // The bus check restores what it changed.
  out = Printed([] { CheckTunerVSB(); });
  // The check prints the value it finds next to the power-up value. It finds 23 here because
  // register 0 was programmed above, and that is not treated as an error.
  EXPECT_NE(out.find("TunerVSB:  23 (want 0x59 on powerup)\n\n"), std::string::npos);
  EXPECT_NE(out.find("TunerVSB:  ab (want 0xab)\n"), std::string::npos);
  // The check writes 0xab over register 0 and has to put back the 0x23 it found there.
  EXPECT_EQ(Module().demodulator[0], 0x23);

  Printed([] { TrashTunerVSB(); });
  v = Module();
  for (auto [reg, value] : programmed) EXPECT_EQ(v.demodulator[reg], 0) << reg;

  // Bring-up tunes channel 30, programs, then soft-resets over register 18.
  int rc = -1;
  out = Printed([&] { rc = InitATSC(); });
  EXPECT_EQ(rc, 0);
  // 9808 is the digital divider for 569000 kHz, channel 30.
  EXPECT_EQ(out.find("PVR: Initializing Tuner VSB IC\nTunerFE: maincounter:  9808; "), 0u);
  v = Module();
  // Programming leaves 0xFE in register 18 and the soft reset writes 0x9E. Seeing 0x9E shows that
  // the reset came last; the other order would leave 0xFE.
  EXPECT_EQ(v.demodulator[18], 0x9E);
  EXPECT_EQ(v.demodulator[97], 0x7F);
  EXPECT_EQ(v.demodulator[36], 0xC9);
}

TEST_F(PvrTest, AudioIfDemodulator) {
  Printed([] { EXPECT_EQ(InitAudioIF(), 0); });
  pvr::View v = Module();
  EXPECT_EQ(v.audio_control, (std::array<std::uint8_t, 2>{0x00, 0x00}));
  // The list is in the order of writing, and the loop below compares by position, so a changed
  // order fails as well as a changed value.
  const std::vector<std::pair<std::uint32_t, std::array<std::uint8_t, 2>>> expected = {
      {0x100030, {0x20, 0x03}}, {0x120008, {0x03, 0x20}}, {0x12000E, {0x24, 0x03}},
      {0x100020, {0x00, 0x20}}, {0x120000, {0x73, 0x00}}};
  // Fatal on purpose, because the loop indexes the registers by the expected list's length.
  ASSERT_EQ(v.audio_registers.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(v.audio_registers[i].subaddress, expected[i].first);
    EXPECT_EQ(v.audio_registers[i].value[0], expected[i].second[0]);
    EXPECT_EQ(v.audio_registers[i].value[1], expected[i].second[1]);
  }
  std::vector<Message> t = Traffic();
  // Two writes to the control part at 0x488, then one for each of the five registers at 0xC88.
  ASSERT_EQ(t.size(), 7u);
  EXPECT_EQ(t[0].address, 0x488);
  // The control word is set to 0x80, 0x00 and then cleared. The module's view holds only the final
  // zeros, so the first step can be seen only in the traffic.
  EXPECT_EQ(t[0].data, (Bytes{0x80, 0x00}));
  EXPECT_EQ(t[1].data, (Bytes{0x00, 0x00}));
  EXPECT_EQ(t[2].address, 0xC88);

  Printed([] { EXPECT_EQ(AudioIFTune(), 0); });
  // Index 3 is register 0x100020. Tuning turns its second byte from 0x20 into 0x60 and changes the
  // entry in place.
  EXPECT_EQ(Module().audio_registers[3].value[1], 0x60);

  std::string out = Printed([] { CheckAudioIF(); });
  EXPECT_NE(out.find("AudioIF, ID:    3748 (want 3748)\n\n"), std::string::npos);
  EXPECT_NE(out.find("AudioIF, Read  =  80 (want 80)\n\n"), std::string::npos);
  EXPECT_NE(out.find("AudioIF, Read  =   0 (want 0)\n"), std::string::npos);

  Printed([] { EXPECT_EQ(TrashAudioIF(), 0); });
  for (const pvr::AudioRegister& r : Module().audio_registers) {
    EXPECT_EQ(r.value[0], 0);
    EXPECT_EQ(r.value[1], 0);
  }
}

TEST_F(PvrTest, VideoDecoderAndInputSelection) {
  std::string out = Printed([] { InitVideoDec(); });
  pvr::View v = Module();
  EXPECT_EQ(v.video_decoder[0x04], 0x77);  // written twice, the last value stays
  EXPECT_EQ(v.video_decoder[0x31], 0xC0);
  EXPECT_EQ(v.video_decoder[0x0E], 0x00);
  EXPECT_EQ(v.video_decoder[0xDC], 0xEF);
  EXPECT_NE(out.find("VideoDec Mode: VIDEO_DEC_7183A_FINALSILICON.\n"), std::string::npos);
  EXPECT_NE(out.find("VideoDec: Addr0x00: 54.\n"), std::string::npos);

  struct Case {
    const char* name;
    std::int32_t (*select)();
    std::uint8_t input;
    std::uint32_t pin32, pin33;
  };
  // Each input needs both parts: the decoder's register 0 takes the input code, and the board's
  // pins 32 and 33, the select pins of bay 1, route the signal. A change to one without the other
  // would select the wrong source.
  const Case cases[] = {
      {"aux", PVR_SDSelectAuxIn, 0x5B, 1, 0},
      {"s-video", PVR_SDSelectSVideoIn, 0x56, 0, 0},
      {"yuv", PVR_SDSelectYUVIn, 0x5A, 0, 0},
      {"tuner", PVR_SDSelectTunerIn, 0x54, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.select(), 0);
    EXPECT_EQ(Module().video_decoder[0], c.input);
    EXPECT_EQ(halyard::board::gpio::Pin(32).latch, static_cast<int>(c.pin32));
    EXPECT_EQ(halyard::board::gpio::Pin(33).latch, static_cast<int>(c.pin33));
  }

  // A known value goes in first, so that the next two calls can be told apart: reacquire adds 0x40
  // and keeps the 0x01, giving 0x41, while reset replaces the whole register with 0x80.
  Printed([] { VideoDecProgram(0x0F, 0x01); });
  EXPECT_EQ(VideoDecReacquire(), 0);
  EXPECT_EQ(Module().video_decoder[0x0F], 0x41);
  EXPECT_EQ(VideoDecReset(), 0);
  EXPECT_EQ(Module().video_decoder[0x0F], 0x80);

  out = Printed([] { CheckVideoDec(); });
  EXPECT_NE(out.find("VideoDec, Read  =  12 (want 12)\n\n"), std::string::npos);
  // 0x54 is the tuner input, left by the last case of the loop above.
  EXPECT_EQ(Module().video_decoder[0], 0x54);  // restored

  out = Printed([] { VideoDecRegDump(); });
  // The dump prints each register number and its value in hexadecimal; f(80) is what the reset
  // left in register 0x0F.
  EXPECT_EQ(out.find("VideoDec: VideoDecRegDump\n 0(54) 1( 0)"), 0u);
  EXPECT_NE(out.find(" f(80)\n"), std::string::npos);

  Printed([] { EXPECT_EQ(TrashVideoDec(), 0); });
  EXPECT_EQ(Module().video_decoder[0x04], 0x00);
  EXPECT_EQ(Module().video_decoder[0xB4], 0x00);
}

TEST_F(PvrTest, SingleByteWritesNeverSendMoreThanTheByte) {
  // The value is wider than the byte asked for, so only its low part goes out: 0x1AB is sent as
  // 0xAB.
  EXPECT_EQ(i2cWriteDirect(0x1442, 1, 0x10, 0x1AB, 1), 0);
  EXPECT_EQ(Module().video_decoder[0x10], 0xAB);
  // A count of 2 is refused before anything reaches the bus, which the single logged transfer
  // below confirms.
  EXPECT_EQ(i2cWriteDirect(0x1442, 1, 0x10, 0x12, 2), -1);
  EXPECT_EQ(Module().video_decoder[0x10], 0xAB);
  EXPECT_EQ(Traffic().size(), 1u);
}

TEST_F(PvrTest, EncoderComesUpAndStartsEncoding) {
  int rc = -1;
  std::string out = Printed([&] { rc = InitEnc(); });
  EXPECT_EQ(rc, 0);
  pvr::View v = Module();
  // Register 1 is the encoder's state: 1 is STANDBY, from which START is accepted, and 3 is
  // ENCODING, from which STOP is.
  EXPECT_EQ(v.encoder[1], 3);  // ENCODING
  EXPECT_EQ(v.ucode_bytes, kUcodeLength + 3);  // the image and three 0xFF
  // The hash is that of the image alone, so the three closing bytes count in the length above but
  // not here.
  EXPECT_EQ(v.ucode_hash, pvr::Fnv1a(uCode, kUcodeLength));
  // The download control is back at 0 once the image is in. A download that fails leaves it at
  // 0x80, as the refusals test shows.
  EXPECT_EQ(v.encoder[32], 0);
  EXPECT_EQ(v.encoder[48], 1);
  EXPECT_EQ(v.encoder[62], 0);
  const std::pair<int, int> config[] = {{3, 0x83}, {4, 0x24}, {5, 0x90}, {7, 0x80},
                                        {8, 0x12}, {9, 0x0F}, {10, 0x51}, {11, 0x0B}};
  for (auto [reg, value] : config) EXPECT_EQ(v.encoder[reg], value) << reg;
  EXPECT_EQ(v.encoder[6], 0);
  EXPECT_EQ(v.encoder[40], 0x5B);
  EXPECT_EQ(v.encoder[41], 0xAD);
  // Each line is looked for on its own, so this does not check their order.
  for (const char* line : {"Enc: Ucode size: 93875 bytes.\n", "Enc: Download status 1 (lsb = 1 means download complete).\n",
                           "Enc: Encoder state = 1.\n", "Enc: Encoder ready for START command\n\n",
                           "Enc: Encoder state = 3 (poll count=1).\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line;

  // START is refused while encoding, STOP is not; then the reverse.
  out = Printed([&] { rc = EncStart(); });
  // A refused command returns 1 and leaves the state alone, which is why the STOP that follows
  // still finds the encoder in state 3.
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(out, "Enc: Encoder state = 3.\nEnc: Encoder not in STANDBY state.  START is not valid command.\n");
  out = Printed([&] { rc = EncStop(); });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(Module().encoder[1], 1);
  out = Printed([&] { rc = EncStop(); });
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(out, "Enc: Encoder state = 1.\nEnc: Encoder not in ENCODING state.  STOP is not valid command.\n");
}

TEST_F(PvrTest, EncoderRefusals) {
  struct Case {
    const char* name;
    pvr::EncoderFault fault;
    const char* message;
    int download_control;
  };
  // The last column is register 32 afterwards. It stays at 0x80 only if the download itself fails;
  // the other two faults strike after the download has finished and cleared it.
  const Case cases[] = {
      {"download never completes", pvr::EncoderFault::kDownloadFails, "Enc: ucode download failed.\n", 0x80},
      {"command register stays busy", pvr::EncoderFault::kCommandPending,
       "Enc: Command register not idle.  Not ready for new command.\n", 0},
      {"commands are ignored", pvr::EncoderFault::kCommandIgnored, "Enc: Encoder didn't enter STANDBY State.\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(pvr::SetEncoderFault(c.fault), 0);
    int rc = 0;
    std::string out = Printed([&] { rc = InitEnc(); });
    // All three give the same result, so the message is the only sign of which step failed.
    EXPECT_EQ(rc, 1);
    EXPECT_NE(out.find(c.message), std::string::npos);
    EXPECT_EQ(Module().encoder[32], c.download_control);
    EXPECT_NE(Module().encoder[1], 3);
  }
}

TEST_F(PvrTest, EncoderTransfersAreFramedAndChecked) {
  namespace sdi = halyard::board::sdi;
  Printed([] {
    EXPECT_EQ(SetupSPIIF(), 0);
    EXPECT_EQ(EncSPIMasterInit(), 0);
  });
  // The set-up makes its own transfers, which have to be dropped before the log is compared as a
  // whole.
  sdi::ClearLogs();
  // The command byte is made from the register number: 2 shifted left by two bits is 0x08 for a
  // write, and a read adds 2, giving 0x0a. Every transfer has its own select and unselect around
  // it.
  EXPECT_EQ(EncSPIWriteDirect(2, 0xAE), 0);
  std::uint8_t b = 0;
  EXPECT_EQ(EncSPIRead(2, &b), 0);
  EXPECT_EQ(b, 0xAE);
  EXPECT_EQ(sdi::SpiLog(),
            "select 0\nwrite 0 0x08\nwrite 0 0xae\nunselect 0\n"
            "select 0\nwrite 0 0x0a\nread 0 0xae\nunselect 0\n");

  const std::uint8_t two[2] = {1, 2};
  // 0x40 is the first address past the last register, and two bytes are more than a single write,
  // so both messages are printed by one call.
  std::string out = Printed([&] { EncSPIWriteBurst(0x40, two, 2); });
  EXPECT_EQ(out, "Enc: SPIWrite address 40 out of range (try 0x00 to 0x3F)\n."
                 "Enc: SPIWrite count 2 is a burst write, which is not supported in all cases.\n");
  std::uint8_t buffer[129] = {};
  // 129 is one above the limit and is printed in hexadecimal, as 81. The buffer has room for all
  // 129 bytes, so the call cannot run past it whatever it does after the messages.
  out = Printed([&] { EncSPIReadBurst(0x41, buffer, 129); });
  EXPECT_EQ(out, "Enc: SPIWrite address 41 out of range (try 0x00 to 0x3F)\n."
                 "Enc: SPIWrite count 81 out of range (try <=128)\n.");

  out = Printed([] { CheckEnc(); });
  EXPECT_NE(out.find("Enc: SPI Master initialized.\n"), std::string::npos);
  EXPECT_NE(out.find("Enc: read ae (original value)\n"), std::string::npos);
  EXPECT_NE(out.find("Enc: read back ae (want 0xae)\n"), std::string::npos);
  // The check writes its test value to register 2 and reads it back. The original value was also
  // 0xAE, from the write at the start of this test.
  EXPECT_EQ(Module().encoder[2], 0xAE);

  out = Printed([] { EncRegDump(); });
  EXPECT_EQ(out.find("Enc: EncRegDump\n 0( 0) 1( 0) 2(ae) 3( 0)"), 0u);
  // Sixteen registers go on a line, so the line breaks after f and the next starts at 10. The dump
  // ends with 3f, the highest address.
  EXPECT_NE(out.find(" f( 0)\n10( 0)"), std::string::npos);
  EXPECT_EQ(out.substr(out.size() - 8), "3f( 0)\n\n");
}

TEST_F(PvrTest, TrashLoopOverwritesEveryDevice) {
  // The devices are filled with non-zero values first; otherwise the zeros checked at the end
  // would prove nothing.
  Printed([] {
    TunerVSBProgram();
    InitVideoDec();
    InitAudioIF();
  });
  std::uint32_t writes = Module().front_end_write_count;
  Printed([] { loopTrash(0); });
  // A count of 0 makes no pass at all, so it writes nothing to the front end.
  EXPECT_EQ(Module().front_end_write_count, writes);
  Printed([] { loopTrash(2); });
  pvr::View v = Module();
  // Each pass sends one word to the front end, so two passes add two.
  EXPECT_EQ(v.front_end_write_count, writes + 2);
  EXPECT_EQ(v.front_end_writes.back(), (Word{0, 0, 0, 0}));
  // These held 0xD1, 0x77 and 0x20 after the set-up, one sample from each of the three devices.
  EXPECT_EQ(v.demodulator[1], 0);
  EXPECT_EQ(v.video_decoder[0x04], 0);
  EXPECT_EQ(v.audio_registers[0].value[0], 0);
}

}  // namespace
