// The SDI register layer and the EPCS operations in process, against the
// simulated SDI board.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "EPCS_flash.h"
#include "gpio_library.h"
#include "halyard/testing/wait_until.h"
#include "halyard/board/board.h"
#include "halyard/board/driver.h"
#include "halyard/board/gpio.h"
#include "halyard/board/sdi.h"
#include "halyard/board/spi.h"
#include "halyard/testing/board_fixture.h"
#include "hlysdi.h"
#include "os_kernel.h"
#include "spi_library.h"
#include "toolrun.h"

namespace board = halyard::board;
namespace sdi = halyard::board::sdi;

namespace {

// The library under test keeps its state in globals such as gpioFd and hlysdi_activated, which
// outlive a single test. The fixture resets them on both sides of the simulated board's life, so
// no test works with a descriptor opened on an earlier board.
class HlySdiTest : public halyard::testing::BoardTest {
 protected:
  void SetUp() override {
    Forget();
    BoardTest::SetUp();
  }
  void TearDown() override {
    Forget();
    BoardTest::TearDown();
  }
  // The value -1 marks the descriptor as closed, so a second call does not close a number that may
  // by then belong to another file.
  static void Forget() {
    if (gpioFd >= 0) board::Close(gpioFd);
    gpioFd = -1;
    SpiTerminate();
    OsalTerminate();
    hlysdi_activated = 0;
  }
  // Runs the detection and returns what it printed, since init_hlysdi reports its finding on
  // standard output.
  static std::string Detect() {
    ::testing::internal::CaptureStdout();
    init_hlysdi();
    return ::testing::internal::GetCapturedStdout();
  }
  // The host holds the flash's lines, as the update does.
  static void HoldFlash() {
    for (std::uint32_t pin : {4u, 5u, 30u, 33u, 6u}) qv_GPIOConfig(pin, 1);
    qv_GPIOConfig(32, 0);
    qv_SetGPIO(5);
    qv_SetGPIO(6);
    qv_SetGPIO(33);
  }
};

// Each direction pairs the library with direct access to the simulator. A mistake made alike in
// the library's write and read would cancel out in a plain round trip.
TEST_F(HlySdiTest, RegistersRoundTrip) {
  Write_SDI_Board_Reg(0x03, 0x5A);
  EXPECT_EQ(sdi::GetRegister(3), 0x5A);
  EXPECT_EQ(Read_SDI_Board_Reg(0x03), 0x5A);
  sdi::SetRegister(0x10, 0x99);
  EXPECT_EQ(Read_SDI_Board_Reg(0x10), 0x99);
}

TEST_F(HlySdiTest, DetectionFindsTheBoardAndRestoresTheScratchCell) {
  // Detection uses register 7 as its scratch cell. The preset 0x5C differs from the probe value
  // 0x42, so finding it again proves that it was put back.
  ASSERT_EQ(sdi::SetRegister(7, 0x5C), 0);
  sdi::ClearLogs();
  EXPECT_EQ(Detect(), "HlySdi version 13\n");
  EXPECT_EQ(hlysdi_activated, 1);
  EXPECT_EQ(sdi::GetRegister(7), 0x5C);
  EXPECT_EQ(sdi::GetRegister(1), 0x00);
  std::string log = sdi::SpiLog();
  // A write sends the register number with the top bit set, then the value: 0x81 is register 1,
  // 0x87 is register 7.
  EXPECT_NE(log.find("write 0 0x81\nwrite 0 0xff\n"), std::string::npos);
  EXPECT_NE(log.find("write 0 0x87\nwrite 0 0x42\n"), std::string::npos);
  destroy_hlysdi();
  EXPECT_EQ(hlysdi_activated, 0);
}

// Here the old content equals the probe value, so the register alone cannot show whether the probe
// ran. The log has to prove the write.
TEST_F(HlySdiTest, DetectionWithTheProbeValueAlreadyThere) {
  ASSERT_EQ(sdi::SetRegister(7, 0x42), 0);
  sdi::ClearLogs();
  EXPECT_EQ(Detect(), "HlySdi version 13\n");
  EXPECT_EQ(sdi::GetRegister(7), 0x42);
  EXPECT_NE(sdi::SpiLog().find("write 0 0x87\nwrite 0 0x42\n"), std::string::npos);
}

TEST_F(HlySdiTest, DetectionWithoutABoardDeactivates) {
  ASSERT_EQ(sdi::SetFault(sdi::Fault::kAbsent, true), 0);
  EXPECT_EQ(Detect(), "Failure to detect hlysdi board - features deactivated\n");
  EXPECT_EQ(hlysdi_activated, 0);
}

// The failure is noted for the access it hit, and forgotten by the next.
TEST_F(HlySdiTest, FailedSpiReadLeavesTheAddressByte) {
  ASSERT_EQ(board::InjectFault(board::spi::kNode, board::spi::kRead, EIO, 1), 0);
  // The failed read hands back the address byte 0x23, which looks like ordinary data. Just
  // hlysdi_access_errno tells the two apart, and it must be read before the next access resets it.
  EXPECT_EQ(Read_SDI_Board_Reg(0x23), 0x23);
  EXPECT_EQ(hlysdi_access_errno, EIO);
  Read_SDI_Board_Reg(0x23);
  EXPECT_EQ(hlysdi_access_errno, 0);
  ASSERT_EQ(board::InjectFault(board::spi::kNode, board::spi::kWrite, EIO, 2), 0);
  Write_SDI_Board_Reg(0x23, 1);
  EXPECT_EQ(hlysdi_access_errno, EIO);
}

TEST_F(HlySdiTest, SiliconIdOnlyWhileTheHostHoldsTheFlash) {
  EXPECT_EQ(EPCS_Check_Silicon_ID(), 0x00);  // the FPGA holds the lines
  HoldFlash();
  EXPECT_EQ(EPCS_Check_Silicon_ID(), sdi::kSiliconId);
}

TEST_F(HlySdiTest, StatusRegisterWriteAndRead) {
  HoldFlash();
  EPCS_Write_Status_Reg(0x0C);
  EXPECT_EQ(EPCS_Read_Status_Reg(), 0x0C);
  EPCS_Check_Status_Reg();  // not busy: returns
}

TEST_F(HlySdiTest, SingleBytesTravelLeastSignificantBitFirst) {
  // 0x01 and 0x80 are mirror images, so a wrong bit order turns one into the other. 0x5A reads the
  // same both ways and would not show it. The file is checked as well as the read back, because
  // two reversals would cancel out.
  const std::uint8_t values[] = {0x01, 0x80, 0x5A, 0x00};
  std::uint32_t address = 0x1234;
  for (std::uint8_t v : values) {
    Write_Flash_Byte(address, v);
    std::string flash = halyard::test::ReadFile(board::BoardFilePath(sdi::kFlashFile));
    EXPECT_EQ(static_cast<std::uint8_t>(flash[address]), v);
    EXPECT_EQ(Read_Flash_Byte(address), v);
    // Every value gets a fresh address, as programming flash can clear bits but not set them.
    ++address;
  }
  EXPECT_TRUE(sdi::FlashLog().find("0x02 00 12 34 01\n") != std::string::npos) << sdi::FlashLog();
}

TEST_F(HlySdiTest, FlashIgnoresInstructionsWhileAnEraseRuns) {
  HoldFlash();
  // 0x06 goes out as an instruction of its own, closed by setting pin 5, ahead of the four erase
  // bytes. The sector erase test expects the same order in the log.
  EPCS_Send_Command(0x06);
  qv_SetGPIO(5);
  for (std::uint8_t b : {0xD8, 0x00, 0x00, 0x00}) EPCS_Send_Command(b);
  qv_SetGPIO(5);  // starts the erase; no wait
  EXPECT_EQ(EPCS_Read_Status_Reg() & 0x01, 0x01);
  Write_Flash_Byte(0x10, 0x00);
  // The byte still reads as erased: the write during the erase was dropped and logged as busy.
  EXPECT_EQ(Read_Flash_Byte(0x10), 0xFF);
  EXPECT_NE(sdi::FlashLog().find("0x02 00 00 10 00 busy\n"), std::string::npos) << sdi::FlashLog();
  // The byte calls work the flash lines themselves, as the single byte test shows, so the host
  // takes the lines again before it polls the status.
  HoldFlash();
  EXPECT_TRUE(halyard::testing::WaitUntil([] { return (EPCS_Read_Status_Reg() & 0x01) == 0; }, 20000, 50))
      << "the erase ends";
  Write_Flash_Byte(0x10, 0x00);
  EXPECT_EQ(Read_Flash_Byte(0x10), 0x00);
}

// The sector number travels as the top byte of the three-byte address, so sector 2 starts at
// 0x020000. Afterwards the lines must be let go, or the FPGA could not use them.
TEST_F(HlySdiTest, SectorEraseSendsTheSectorNumber) {
  EPCS_Erase_Sector(2);
  std::string log = sdi::FlashLog();
  EXPECT_NE(log.find("0x06\n0xd8 02 00 00\n"), std::string::npos) << log;
  // Released afterwards.
  EXPECT_EQ(board::gpio::Pin(33).level, 0);
  EXPECT_EQ(board::gpio::Pin(6).direction, 0);
}

}  // namespace
