// sdiflash as a real process: images made here, the flash file checked
// byte for byte.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "sdi_tool_fixture.h"

namespace sdi = halyard::board::sdi;

namespace halyard::testing {
namespace {

constexpr std::size_t kSector = 65536;
const std::string kUsage =
    " -h     (Display this help).\n"
    " -u file(Update FPGA with 'file').\n";
const std::string kStart = "Start to update FPGA Firmware.\n";
const std::string kDone = "FPGA Firmware Update done.\n";

std::string Erased(int sectors) {
  std::string s = "EPCS4 Device detected.\n";
  for (int i = 0; i < sectors; ++i) s += "EPCS4 Sector " + std::to_string(i) + " erased\n";
  return s;
}

struct ImageCase {
  const char* name;
  std::size_t size;
  std::string progress;
  int pages;
};

// The flash log line of the last page: its address and first five bytes,
// file bytes or the 0xFF padding.
std::string LastPageLine(const std::string& image) {
  std::size_t at = image.size() / 256 * 256;
  char b[64];
  std::snprintf(b, sizeof b, "0x02 %02zx %02zx %02zx", at >> 16, (at >> 8) & 0xFF, at & 0xFF);
  std::string line = b;
  for (std::size_t i = 0; i < 5; ++i) {
    unsigned v = at + i < image.size() ? static_cast<unsigned char>(image[at + i]) : 0xFF;
    std::snprintf(b, sizeof b, " %02x", v);
    line += b;
  }
  return line + " +251";
}

void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.name; }

class SdiflashImages : public SdiToolTest, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(SdiflashImages, WritesTheFileAndPadsTheLastPage) {
  const ImageCase& c = GetParam();
  FillFlash('\0');  // so that only erased and written bytes can read as the image
  const std::string image = Image(c.size, static_cast<std::uint32_t>(c.size));
  test::RunResult r = Run("sdiflash", {"-u", ImageFile(image)});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kStart + Erased(4) + c.progress + "EPCS4 Flashed.\n" + kDone);
  std::string flash = Flash();
  ASSERT_EQ(flash.size(), sdi::kFlashSize);
  EXPECT_TRUE(flash.substr(0, c.size) == image) << "image differs in the flash";
  EXPECT_EQ(flash.substr(c.size, 4 * kSector - c.size), std::string(4 * kSector - c.size, '\xff'));
  // Sectors 4 to 7 were not erased.
  EXPECT_EQ(flash.substr(4 * kSector), std::string(4 * kSector, '\0'));

  std::string log = sdi::FlashLog();
  EXPECT_EQ(CountLines(log, "0x02 "), c.pages);
  EXPECT_TRUE(HasLine(log, LastPageLine(image))) << log;
  for (int s = 0; s < 4; ++s) EXPECT_TRUE(HasLine(log, "0xd8 0" + std::to_string(s) + " 00 00"));
  EXPECT_EQ(CountLines(log, "0xd8"), 4);
  EXPECT_EQ(CountLines(log, "0xab ff ff ff out 1"), 1);
  // The host let go of the flash.
  for (std::uint32_t pin : {4u, 5u, 30u, 33u, 6u}) EXPECT_EQ(board::gpio::Pin(pin).direction, 0) << pin;
  EXPECT_EQ(board::gpio::Pin(33).level, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SdiflashImages,
    ::testing::Values(
        ImageCase{"kilobyte", 1024, "0/1 KBytes done.\n1/1 KBytes done.\n", 5},
        ImageCase{"empty", 0, "0/0 KBytes done.\n", 1},
        ImageCase{"partial_page", 300, "0/0 KBytes done.\n", 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SdiToolTest, SdiflashErasesEverySectorALargeImageNeeds) {
  FillFlash('\0');
  const std::size_t size = 4 * kSector + 300;
  const std::string image = Image(size, 3);
  test::RunResult r = Run("sdiflash", {"-u", ImageFile(image)}, 200);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find(Erased(5)), std::string::npos) << r.out;
  EXPECT_TRUE(HasLine(r.out, "256/256 KBytes done."));
  EXPECT_TRUE(HasLine(r.out, "EPCS4 Flashed."));
  std::string flash = Flash();
  EXPECT_TRUE(flash.substr(0, size) == image) << "image differs in the flash";
  EXPECT_EQ(flash.substr(size, 5 * kSector - size), std::string(5 * kSector - size, '\xff'));
  EXPECT_EQ(flash.substr(5 * kSector), std::string(3 * kSector, '\0'));
}

TEST_F(SdiToolTest, SdiflashReportsAFailedVerify) {
  std::string image = Image(300, 9);
  image.replace(0, 16, std::string(16, '\xff'));  // reads back right whether written or not
  image[16] = '\x12';
  ASSERT_EQ(sdi::SetFault(sdi::Fault::kStuckProgram, true), 0);
  test::RunResult r = Run("sdiflash", {"-u", ImageFile(image)});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kStart + Erased(4) + "0/0 KBytes done.\nEPCS4 Verify failed at 0x10.\n");
  EXPECT_EQ(Flash(), std::string(sdi::kFlashSize, '\xff'));
}

TEST_F(SdiToolTest, SdiflashLeavesTheFlashAloneWithoutADevice) {
  FillFlash('\x5a');
  ASSERT_EQ(sdi::SetFault(sdi::Fault::kAbsent, true), 0);
  test::RunResult r = Run("sdiflash", {"-u", ImageFile(Image(600))});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kStart + "No EPCS4 Device detected => ID = 0x0.\n");
  EXPECT_EQ(Flash(), std::string(sdi::kFlashSize, '\x5a'));
  EXPECT_EQ(sdi::FlashLog(), "");
}

TEST_F(SdiToolTest, SdiflashWithoutTheGpioNodeEndsAtTheDeviceCheck) {
  std::string file = ImageFile(Image(600));
  ASSERT_EQ(board::Unload(), 0);
  test::RunResult r = Run("sdiflash", {"-u", file}, 30);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(HasLine(r.out, "GPIO open : No such file or directory")) << r.out;
  // A failed read counts as a high line: the id reads as all ones.
  EXPECT_TRUE(HasLine(r.out, "No EPCS4 Device detected => ID = 0xff.")) << r.out;
  EXPECT_EQ(r.out.find(kDone), std::string::npos);
  ASSERT_EQ(board::Load(), 0);
}

struct RefusedCase {
  const char* name;
  std::vector<std::string> args;  // "@dir", "@big": made by the test
  std::string out;
  int status;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class SdiflashRefuses : public SdiToolTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(SdiflashRefuses, WithoutTouchingTheFlash) {
  const RefusedCase& c = GetParam();
  FillFlash('\x33');
  std::vector<std::string> args = c.args;
  for (std::string& a : args) {
    if (a == "@dir") {
      a = root().Host("/images");
      ASSERT_EQ(::mkdir(a.c_str(), 0755), 0);
    } else if (a == "@big") {
      a = ImageFile(Image(sdi::kFlashSize + 1), "big.rbf");
    } else if (a == "@missing") {
      a = root().Host("/no/such.rbf");
    }
  }
  test::RunResult r = Run("sdiflash", args);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(sdi::FlashLog(), "");
  EXPECT_EQ(Flash(), std::string(sdi::kFlashSize, '\x33'));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SdiflashRefuses,
    ::testing::Values(
        RefusedCase{"no_file_name", {"-u"}, kStart + "Bad File Name.\n", 1},
        RefusedCase{"missing_file", {"-u", "@missing"}, kStart + "Bad File Name.\n", 1},
        RefusedCase{"directory", {"-u", "@dir"}, kStart + "Bad File Name.\n", 1},
        RefusedCase{"larger_than_the_flash", {"-u", "@big"},
                    kStart + "File larger than the EPCS4 (524288 bytes).\n", 1},
        RefusedCase{"no_argument", {}, "Not enough arguments.\n" + kUsage, 255},
        RefusedCase{"help", {"-h"}, kUsage, 255},
        RefusedCase{"register_option", {"-w", "1", "2"}, "Wrong Argument !\nType spictl -h for the help\n",
                    255},
        RefusedCase{"unknown", {"-update", "x"}, "Wrong Argument !\nType spictl -h for the help\n", 255}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace halyard::testing
