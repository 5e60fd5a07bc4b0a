// The SDI board as the player drives it: detection, register writes seen
// on the simulated board, the offset encodings, the genlock control step
// with its states and output clocks, the lock status and the VCXO centring.
#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <functional>
#include <string>

#include "display_unit.h"
#include "genlock.h"
#include "halyard/board/board.h"
#include "halyard/board/registry.h"
#include "halyard/board/sdi.h"
#include "halyard/board/video.h"
#include "halyard/testing/child_check.h"
#include "settings_fixture.h"
#include "sysinit.h"

using namespace settings_testing;
namespace sdi = halyard::board::sdi;
namespace registry = halyard::board::registry;

namespace {

// About 74.1758, which is 74.25 divided by 1.001. It is given as a bit pattern because the tests
// compare clocks for exact equality, where a differently rounded constant would fail.
const float k1001 = std::bit_cast<float>(0x42945A06u);

class GenlockTest : public SettingsTest {
 protected:
  // Genlock state lives in the process: each scenario runs in its own child
  // with the library brought up (the clock goes to the video driver).
  static int Scenario(const std::function<int()>& body) {
    // The body's return value comes back as the result, and 0 means that its checks held. The
    // tests compare that number in the parent process.
    return halyard::testing::RunInChild(
        [&] {
          Ravelin_Init();
          return body();
        },
        60);
  }
  static void SetPhase(std::uint32_t d, bool rateFlag) {
    // The 23-bit value is spread over three registers, highest bits first, and the top bit of
    // register 18 carries the rate flag. For example 119999 is 0x01D4BF, so with the flag set the
    // registers hold 0x81, 0xD4 and 0xBF.
    sdi::SetRegister(18, static_cast<std::uint8_t>(((d >> 16) & 0x7F) | (rateFlag ? 0x80 : 0)));
    sdi::SetRegister(19, static_cast<std::uint8_t>(d >> 8));
    sdi::SetRegister(20, static_cast<std::uint8_t>(d));
  }
};

TEST_F(GenlockTest, BoardIsDetectedAndInitialised) {
  EXPECT_TRUE(isHlysdiBoardInstalled());
  // The registers are filled with 0x77 first, so the zeros found after init_hlysdi must have been
  // written by it.
  for (std::uint8_t reg : {1, 2, 26, 27, 28}) sdi::SetRegister(reg, 0x77);
  sdi::ClearLogs();
  EXPECT_EQ(init_hlysdi(), 0);
  for (std::uint8_t reg : {1, 2, 26, 27, 28}) EXPECT_EQ(sdi::GetRegister(reg), 0) << int(reg);
  // Register 1 gets 255 then 0, each write its own transaction.
  const std::string log = sdi::SpiLog();
  // A write sends the register number with the top bit set, 0x81 for register 1, and then the
  // value. Without that bit the transaction is a read, as with 0x1d for register 29 in the next
  // test.
  const std::string first = "select 0\nwrite 0 0x81\nwrite 0 0xff\nunselect 0\nselect 0\nwrite 0 0x81\nwrite 0 0x00\n";
  EXPECT_EQ(log.rfind(first, 0), 0u) << log;
  EXPECT_NE(log.find("write 0 0x82\nwrite 0 0x00\n"), std::string::npos) << log;
}

TEST_F(GenlockTest, ReadsAreOneTransactionEach) {
  sdi::SetRegister(29, 0xA5);
  sdi::ClearLogs();
  EXPECT_EQ(Read_SDI_Board_Reg(29), 0xA5);
  EXPECT_EQ(sdi::SpiLog(), "select 0\nwrite 0 0x1d\nread 0 0xa5\nunselect 0\n");
}

// Uses a bare scratch root in place of the fixture, because the fixture would load the board whose
// absence is tested here.
TEST(GenlockNoBoard, NotInstalledWithoutTheSpiDriver) {
  halyard::testing::ScratchRoot root;
  SpiTerminate();
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(isHlysdiBoardInstalled());
  ::testing::internal::GetCapturedStdout();
  SpiTerminate();
}

// Offsets are sign and magnitude, not two's complement. The vertical one fits in register 26; the
// horizontal one is split into a high part with the sign (27) and a low byte (28). So -1375, with
// magnitude 0x055F, becomes 0x85 and 0x5F, and -256 becomes 0x81 and 0x00.
TEST_F(GenlockTest, OffsetEncodings) {
  struct Case {
    std::int32_t v, h;
    int r26, r27, r28;
  } cases[] = {
      {0, 0, 0x00, 0x00, 0x00},     {-5, -1, 0x85, 0x80, 0x01},   {5, 1, 0x05, 0x00, 0x01},
      {-1, 1375, 0x81, 0x05, 0x5F}, {3, -1375, 0x03, 0x85, 0x5F}, {-2, -256, 0x82, 0x81, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.v) + " " + std::to_string(c.h));
    set_genlock_v_offset(c.v);
    set_genlock_h_offset(c.h);
    EXPECT_EQ(sdi::GetRegister(26), c.r26);
    EXPECT_EQ(sdi::GetRegister(27), c.r27);
    EXPECT_EQ(sdi::GetRegister(28), c.r28);
  }
}

// Steps through the states: what each step prints, the clock it leaves,
// the poll rate it asks for.
TEST_F(GenlockTest, StepsThroughTheStates) {
  struct Step {
    bool active;
    std::uint32_t d;
    bool rateFlag;
    const char* printed;  // "" when nothing
    float clock;          // 1.0: left alone
    int rate;
  };
  // The steps depend on each other, so their order must stay. The output rate flag is false, so a
  // reading with a false flag can lock, at 3999 but not at 4000, and one with a true flag can
  // pseudo-lock, at 119999 but not at 120000. A held lock is judged by the previous reading: the
  // first 7000 follows 5999 and passes, the second follows 7000 and loses it.
  const Step steps[] = {
      {true, 3999, false, "GENLOCK_STATE_LOCKED\n", 74.25f, 1},
      {true, 5999, false, "", 1.0f, 1},    // previous 3999: the lock holds
      {true, 7000, false, "", 1.0f, 1},    // previous 5999: still held
      {true, 7000, false, "GENLOCK_STATE_NOT_LOCKED\n", 77.625f, 50},  // previous 7000: lost
      {true, 119999, true, "GENLOCK_STATE_PSEUDO_LOCKED\n", k1001, 50},
      {true, 119999, true, "", 1.0f, 50},
      {true, 120000, true, "GENLOCK_STATE_NOT_LOCKED\n", 77.625f, 50},
      {true, 4000, true, "GENLOCK_STATE_PSEUDO_LOCKED\n", k1001, 50},
      {true, 4000, false, "GENLOCK_STATE_NOT_LOCKED\n", 77.625f, 50},
      {false, 0, false, "", 74.25f, 1},
      {false, 0, false, "", 1.0f, 1},
  };
  int rc = Scenario([&] {
    VideoFormat format{};
    format.tweak1001 = false;
    for (const Step& s : steps) {
      SetPhase(s.d, s.rateFlag);
      // Sets the clock to a value no state uses, so that a step which leaves the clock alone can
      // be told from one that sets the same clock again.
      QVSetVideoClock(1.0f);
      ::testing::internal::CaptureStdout();
      int rate = genlock(s.active ? 1 : 0, &format);
      std::string printed = ::testing::internal::GetCapturedStdout();
      if (printed != s.printed || rate != s.rate || halyard::board::video::VideoClock() != s.clock) {
        std::fprintf(stderr, "step d=%u active=%d: printed \"%s\" rate %d clock %f\n", s.d, s.active,
                     printed.c_str(), rate, halyard::board::video::VideoClock());
        return 1;
      }
      CHILD_CHECK(sdi::GetRegister(25) == (s.active ? 1 : 0));
    }
    return 0;
  });
  EXPECT_EQ(rc, 0);
}

TEST_F(GenlockTest, ClocksAtTheThousandOneRate) {
  int rc = Scenario([&] {
    VideoFormat format{};
    format.tweak1001 = true;
    SetPhase(50000, false);  // rate flag differs from the output's: pseudo-locked
    CHILD_CHECK(genlock(1, &format) == 50);
    CHILD_CHECK(halyard::board::video::VideoClock() == 74.25f);
    // The rate flag now matches the output's, and 100 is low enough to lock. The locked clock is
    // the 1001 one here, while the pseudo-locked state above ran at 74.25, the reverse of the case
    // without tweak1001.
    SetPhase(100, true);
    CHILD_CHECK(genlock(1, &format) == 1);
    CHILD_CHECK(halyard::board::video::VideoClock() == k1001);
    // Switched off from the locked state: register 25 cleared, the output clock of the rate.
    sdi::ClearLogs();
    CHILD_CHECK(genlock(0, &format) == 1);
    CHILD_CHECK(sdi::GetRegister(25) == 0);
    CHILD_CHECK(sdi::SpiLog().find("write 0 0x99\nwrite 0 0x00\n") != std::string::npos);
    CHILD_CHECK(halyard::board::video::VideoClock() == k1001);

    // On again, then off while the board already reads 0: no write to register 25.
    SetPhase(100, true);
    genlock(1, &format);
    // Clears the register behind the library's back. The library must look at the board itself
    // before switching off, since its own state still says that genlock is on.
    sdi::SetRegister(25, 0);
    sdi::ClearLogs();
    genlock(0, &format);
    CHILD_CHECK(sdi::SpiLog().find("write 0 0x99") == std::string::npos);
    return 0;
  });
  EXPECT_EQ(rc, 0);
}

TEST_F(GenlockTest, LockStatusOnlyWhenLocked) {
  int rc = Scenario([&] {
    VideoFormat format{};
    // The top bit of register 29 stays set through the first three checks, so a result of 0 there
    // can come only from the genlock state. At the end 0x7F clears just that bit while the state
    // is still locked.
    sdi::SetRegister(29, 0x80);
    CHILD_CHECK(isGenlocked() == 0);  // off
    SetPhase(200000, false);
    genlock(1, &format);
    CHILD_CHECK(isGenlocked() == 0);  // not locked
    SetPhase(50000, true);
    genlock(1, &format);
    CHILD_CHECK(isGenlocked() == 0);  // pseudo-locked
    SetPhase(10, false);
    genlock(1, &format);
    CHILD_CHECK(isGenlocked() == 1);
    sdi::SetRegister(29, 0x7F);
    CHILD_CHECK(isGenlocked() == 0);
    return 0;
  });
  EXPECT_EQ(rc, 0);
}

TEST_F(GenlockTest, VcxoIsCentredWhileGenlocking) {
  int rc = Scenario([&] {
    VideoFormat format{};
    CHILD_CHECK(vcxo_centered());
    registry::SetVcxo(30000);
    CHILD_CHECK(!vcxo_centered());
    SetPhase(10, false);
    genlock(1, &format);
    // The centre is 32768. The second genlock call finds the value already centred and must not
    // write it again, so the write count stays at 1.
    CHILD_CHECK(registry::GetVcxo() == 32768);
    CHILD_CHECK(registry::VcxoWrites() == 1);
    genlock(1, &format);
    CHILD_CHECK(registry::VcxoWrites() == 1);
    // Off again: the PCR lock is restarted once.
    ::testing::internal::CaptureStdout();
    genlock(0, &format);
    genlock(0, &format);
    std::string printed = ::testing::internal::GetCapturedStdout();
    // The message is the visible trace of the restart. Two calls with genlock off print it once,
    // so the restart belongs to the change from on to off and not to being off.
    CHILD_CHECK(printed == "MasterProgram or Tsd is NULL\n");
    return 0;
  });
  EXPECT_EQ(rc, 0);
}

TEST_F(GenlockTest, MissingRegistryEntryCountsAsCentred) {
  registry::SetVcxo(1234);
  ASSERT_EQ(::unlink(halyard::HostPath(registry::kVcxoNode).c_str()), 0);
  // A missing entry is reported as centred, so a caller that waits for centring is not held up,
  // and center_vcxo must not record a write.
  EXPECT_TRUE(vcxo_centered());
  center_vcxo();
  EXPECT_EQ(registry::VcxoWrites(), 0);
}

TEST_F(GenlockTest, RegistryEntryText) {
  int fd = halyard::board::Open(registry::kVcxoNode, O_RDWR);
  ASSERT_GE(fd, 0);
  char text[64] = {};
  // The text is 39 characters long including the newline, and the next read returns 0 as the end
  // of the file. Writes take a plain decimal number.
  ASSERT_EQ(halyard::board::Read(fd, text, sizeof text - 1), 39);
  EXPECT_STREQ(text, "TSD_CON_VCXO: VCXO control word: 32768\n");
  EXPECT_EQ(halyard::board::Read(fd, text, sizeof text), 0);
  EXPECT_EQ(halyard::board::Write(fd, "4096", 4), 4);
  EXPECT_EQ(halyard::board::Write(fd, "x", 1), -1);
  EXPECT_EQ(halyard::board::Write(fd, "70000", 5), -1);
  halyard::board::Close(fd);
  // The value is still 4096, so the two refused writes, a letter and 70000, which does not fit in
  // 16 bits, changed nothing.
  EXPECT_EQ(registry::GetVcxo(), 4096);
  EXPECT_FALSE(vcxo_centered());
}

}  // namespace
