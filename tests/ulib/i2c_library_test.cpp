// The I2C front end against the simulated bus: transfers to the front
// panel's module, to an address nobody answers, and failed requests; the
// node is never left open.
#include "i2c_library.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "halyard/board/board.h"
#include "halyard/board/i2c.h"
#include "halyard/board/lcd_module.h"
#include "halyard/testing/board_fixture.h"

namespace i2c = halyard::board::i2c;
namespace lcd = halyard::board::lcd;
namespace board = halyard::board;
using halyard::testing::RunProgram;

namespace {

int OpenDescriptors() {
  int n = 0;
  DIR* d = ::opendir("/proc/self/fd");
  while (d != nullptr && ::readdir(d) != nullptr) ++n;
  if (d != nullptr) ::closedir(d);
  return n;
}

std::string Printed(const std::function<void()>& call) {
  std::fflush(stdout);
  ::testing::internal::CaptureStdout();
  call();
  std::fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

std::string Line(int row) {
  lcd::Screen s;
  EXPECT_TRUE(lcd::ReadScreen(&s));
  return s.line[row];
}

using I2cTest = halyard::testing::BoardTest;

TEST_F(I2cTest, WriteReachesTheModuleAndTheLog) {
  int fds = OpenDescriptors();
  EXPECT_EQ(i2cWrite(0x50, 0, 0, "Hello", 5), 0);
  EXPECT_EQ(Line(0).substr(0, 6), "Hello ");
  std::vector<i2c::LogEntry> log = i2c::Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_FALSE(log[0].read);
  EXPECT_EQ(log[0].address, 0x50);
  EXPECT_EQ(log[0].count, 5u);
  EXPECT_EQ(std::memcmp(log[0].data, "Hello", 5), 0);
  EXPECT_EQ(log[0].error, 0);
  EXPECT_EQ(OpenDescriptors(), fds);
}

TEST_F(I2cTest, TheAddressWordKeepsItsLow16Bits) {
  EXPECT_EQ(i2cWrite(0x10050, 1, 0x100030, "x", 1), 0);
  std::vector<i2c::LogEntry> log = i2c::Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].address, 0x0050);
  EXPECT_EQ(log[0].mode, 1u);
  EXPECT_EQ(log[0].subaddress, 0x100030u);
  EXPECT_EQ(Line(0)[0], 'x');
}

TEST_F(I2cTest, ReadGivesTheKeypadBytesThenZero) {
  ASSERT_EQ(lcd::PressButton('A'), 0);
  ASSERT_EQ(lcd::PressButton('g'), 0);
  unsigned char b[3] = {0xEE, 0xEE, 0xEE};
  EXPECT_EQ(i2cRead(0x50, 0, 0, b, 3), 0);
  EXPECT_EQ(b[0], 'A');
  EXPECT_EQ(b[1], 'g');
  EXPECT_EQ(b[2], 0);
  EXPECT_EQ(i2cRead(0x50, 0, 0, b, 1), 0);
  EXPECT_EQ(b[0], 0);
}

TEST_F(I2cTest, NoDeviceAtTheAddressFailsAndClosesTheNode) {
  int fds = OpenDescriptors();
  unsigned char b[2] = {0x5A, 0x5A};
  EXPECT_EQ(i2cRead(0x62, 0, 0, b, 2), -1);
  EXPECT_EQ(i2cWrite(0x43C, 1, 0x10, b, 2), -1);
  EXPECT_EQ(b[0], 0x5A);
  EXPECT_EQ(OpenDescriptors(), fds);
  std::vector<i2c::LogEntry> log = i2c::Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].error, ENXIO);
  EXPECT_EQ(log[1].address, 0x43C);
  // An unplugged module does not answer either.
  ASSERT_EQ(lcd::SetAddress(0), 0);
  EXPECT_EQ(i2cWrite(0x50, 0, 0, "x", 1), -1);
}

TEST_F(I2cTest, FailedOpenAndFailedRequest) {
  int fds = OpenDescriptors();
  ASSERT_EQ(board::InjectFault(i2c::kNode, board::kFaultOpen, EACCES), 0);
  int result = 0;
  std::string out = Printed([&] { result = i2cWrite(0x50, 0, 0, "x", 1); });
  EXPECT_EQ(result, -1);
  EXPECT_EQ(out, "I2C open : Permission denied\n");

  ASSERT_EQ(board::InjectFault(i2c::kNode, i2c::kRead, EIO), 0);
  unsigned char b = 0;
  out = Printed([&] { result = i2cRead(0x50, 0, 0, &b, 1); });
  EXPECT_EQ(result, -1);
  EXPECT_EQ(out, "");  // the request's failure is the caller's to report
  EXPECT_EQ(OpenDescriptors(), fds);
  EXPECT_EQ(Line(0)[0], ' ');
}

TEST_F(I2cTest, BadBlocksAreRefused) {
  EXPECT_EQ(i2cWrite(0x50, 0, 0, nullptr, 4), -1);
  EXPECT_EQ(errno, EFAULT);
  static unsigned char big[i2c::kMaxTransfer + 1];
  EXPECT_EQ(i2cWrite(0x50, 0, 0, big, sizeof big), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(i2cWrite(0x50, 0, 0, nullptr, 0), 0);
}

TEST_F(I2cTest, QvboardPrintsTheLog) {
  ASSERT_EQ(i2cWrite(0x50, 0, 0, "AB", 2), 0);
  ASSERT_EQ(i2cRead(0x62, 0, 0, nullptr, 0), -1);
  std::string out;
  ASSERT_EQ(RunProgram("qvboard", "log i2c", &out), 0) << out;
  EXPECT_NE(out.find("write 0x0050 mode 0 sub 0x0 count 2: 41 42"), std::string::npos) << out;
  EXPECT_NE(out.find("read  0x0062 mode 0 sub 0x0 count 0 failed: No such device or address"),
            std::string::npos)
      << out;
  EXPECT_NE(RunProgram("qvboard", "log spy", &out), 0);
}

}  // namespace
