// spictl as a real process against the simulated SDI board.
#include <string>
#include <vector>

#include "sdi_tool_fixture.h"

namespace sdi = halyard::board::sdi;

namespace halyard::testing {
namespace {

const std::string kUsage =
    " -h     (Display this help).\n"
    " -w a b (Write a in register b).\n"
    " -r a   (read register a).\n"
    " -d     (read all registers).\n"
    " -u file(Update FPGA with 'file').\n";

// One row of the register table. The name becomes part of the test's name, so it must be unique
// and made of letters, digits and underscores. The preset and check values are ignored where their
// register is -1.
struct RegisterCase {
  const char* name;
  std::vector<std::string> args;
  int preset_reg, preset_value;  // -1: none
  std::string out;
  int check_reg, check_value;    // -1: none
};

// GoogleTest finds this by argument lookup and prints the row's name in place of a byte dump of
// the struct.
void PrintTo(const RegisterCase& c, std::ostream* os) { *os << c.name; }

class SpictlRegisters : public SdiToolTest, public ::testing::WithParamInterface<RegisterCase> {};

// Presets and results go through the simulator directly, so the tool's own printed line is never
// the sole evidence of what reached the register.
TEST_P(SpictlRegisters, CommandReachesTheFpga) {
  const RegisterCase& c = GetParam();
  if (c.preset_reg >= 0) {
    ASSERT_EQ(sdi::SetRegister(c.preset_reg, c.preset_value), 0);
  }
  test::RunResult r = Run("spictl", c.args);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, c.out);
  if (c.check_reg >= 0) {
    EXPECT_EQ(sdi::GetRegister(c.check_reg), c.check_value);
  }
}

// The printed line keeps the full number while the board sees its low byte. 300 is 0x12c and lands
// in register 0x2C; 263 is 0x107 and reads register 7; -3 prints as 0xfffffffd and is stored as
// 0xFD.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpictlRegisters,
    ::testing::Values(
        RegisterCase{"write", {"-w", "9", "165"}, -1, 0, "write 0xa5 in Reg. 0x9.\n", 9, 0xA5},
        // Only the low 8 bits go to the board; the line shows what was read.
        RegisterCase{"write_wraps", {"-w", "300", "5"}, -1, 0, "write 0x5 in Reg. 0x12c.\n", 0x2C, 5},
        RegisterCase{"write_sign_and_blanks", {"-w", " +7", "-3"}, -1, 0,
                     "write 0xfffffffd in Reg. 0x7.\n", 7, 0xFD},
        // "0x10" converts to 0: the version register, which keeps its value.
        RegisterCase{"write_hex_text", {"-w", "0x10", "1", "ignored"}, -1, 0, "write 0x1 in Reg. 0x0.\n",
                     0, sdi::kDefaultVersion},
        RegisterCase{"read", {"-r", "7"}, 7, 0x42, "Read 0x42 in Reg. 0x7.\n", -1, 0},
        RegisterCase{"read_wraps", {"-r", "263"}, 7, 0x42, "Read 0x42 in Reg. 0x107.\n", -1, 0},
        RegisterCase{"read_version", {"-r", "0"}, -1, 0, "Read 0x13 in Reg. 0x0.\n", -1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Address and data must travel within one select period. For register 3 a write sends 0x83, the
// number with the top bit set, then 90 as 0x5a. A read sends the plain 0x03 and then takes one
// byte in.
TEST_F(SdiToolTest, SpictlWriteIsOneSelectPeriod) {
  sdi::ClearLogs();
  test::RunResult r = Run("spictl", {"-w", "3", "90"});
  EXPECT_EQ(r.status, 0);
  std::string log = sdi::SpiLog();
  EXPECT_NE(log.find("select 0\nwrite 0 0x83\nwrite 0 0x5a\nunselect 0\n"), std::string::npos) << log;
  sdi::ClearLogs();
  r = Run("spictl", {"-r", "3"});
  EXPECT_EQ(r.out, "Read 0x5a in Reg. 0x3.\n");
  log = sdi::SpiLog();
  EXPECT_NE(log.find("select 0\nwrite 0 0x03\nread 0 0x5a\nunselect 0\n"), std::string::npos) << log;
}

TEST_F(SdiToolTest, SpictlDumpsThirtyTwoRegisters) {
  // 0x1F is the last register of the dump and 0x20 the first one past it, so an end that is off by
  // one in either direction changes the text.
  ASSERT_EQ(sdi::SetRegister(0x1F, 0xAB), 0);
  ASSERT_EQ(sdi::SetRegister(0x20, 0xCD), 0);  // beyond the dump
  ASSERT_EQ(sdi::SetRegister(5, 0x07), 0);
  test::RunResult r = Run("spictl", {"-d"});
  EXPECT_EQ(r.status, 0);
  std::string want;
  // The expected dump comes from the simulator's registers in the tool's format, with no zero
  // padding. The two literal lines checked below guard this expected text itself.
  for (int reg = 0; reg < 32; ++reg) {
    char line[64];
    std::snprintf(line, sizeof line, "0x%x\t=>\t0x%x.\n", reg, sdi::GetRegister(reg));
    want += line;
  }
  EXPECT_EQ(r.out, want);
  EXPECT_EQ(CountLines(r.out, "0x"), 32);
  EXPECT_TRUE(HasLine(r.out, "0x1f\t=>\t0xab."));
  EXPECT_TRUE(HasLine(r.out, "0x0\t=>\t0x13."));
}

// The register really holds 0x21, so 0xff can come just from the undriven line. The status stays
// 0, and the output is the same as for a register that holds 0xff.
TEST_F(SdiToolTest, SpictlWithoutABoardAnsweringReadsThePullUp) {
  ASSERT_EQ(sdi::SetRegister(3, 0x21), 0);
  ASSERT_EQ(sdi::SetFault(sdi::Fault::kAbsent, true), 0);
  test::RunResult r = Run("spictl", {"-r", "3"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Read 0xff in Reg. 0x3.\n");
}

// Without the SPI driver no access reaches the board: each command says so
// on its error stream, confirms nothing and fails.
TEST_F(SdiToolTest, SpictlWithoutTheSpiNodeFails) {
  // With the board unloaded the device node cannot be opened. Decimal 35 appears as 0x23 in the
  // messages. The dump names register 0x0 and makes as many open attempts as a single read, so it
  // gives up at the first failure.
  ASSERT_EQ(board::Unload(), 0);
  struct Case {
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {{"-r", "35"}, "spictl: cannot read register 0x23: No such file or directory\n"},
      {{"-w", "35", "1"}, "spictl: cannot write register 0x23: No such file or directory\n"},
      {{"-d"}, "spictl: cannot read register 0x0: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    test::RunResult r = Run("spictl", c.args);
    EXPECT_EQ(r.status, 1);
    // Every SPI call of the sequence tries to open the node again.
    EXPECT_EQ(CountLines(r.out, "SPI open : No such file or directory"), 6) << r.out;
    EXPECT_EQ(CountLines(r.out, "Reg."), 0) << r.out;
    EXPECT_EQ(CountLines(r.out, "=>"), 0) << r.out;
    EXPECT_EQ(r.err, c.err);
  }
  // Loads the board again so the fixture ends in the state it began with.
  ASSERT_EQ(board::Load(), 0);
}

// One row of command lines that end in a usage text or a complaint. As above, the name becomes
// part of the test's name.
struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  std::string out;
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class SpictlUsage : public SdiToolTest, public ::testing::WithParamInterface<UsageCase> {};

// 255 is how a status of -1 looks to the parent, which gets the low eight bits. Asking for help
// ends the same way. The empty log shows that arguments are checked before any access to the bus.
TEST_P(SpictlUsage, EndsWith255) {
  sdi::ClearLogs();
  test::RunResult r = Run("spictl", GetParam().args);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, GetParam().out);
  EXPECT_EQ(sdi::SpiLog(), "");  // nothing reached the bus
}

// A missing operand brings the complaint and the whole help, while an unknown option brings just a
// pointer to -h. The "-ww" row makes sure the option is compared as a whole, and "-h" wins even
// with an extra argument.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpictlUsage,
    ::testing::Values(
        UsageCase{"none", {}, "Not enough arguments.\n" + kUsage},
        UsageCase{"help", {"-h", "extra"}, kUsage},
        UsageCase{"unknown", {"-x"}, "Wrong Argument !\nType spictl -h for the help\n"},
        UsageCase{"prefix_is_not_a_match", {"-ww", "1", "2"},
                  "Wrong Argument !\nType spictl -h for the help\n"},
        UsageCase{"empty", {""}, "Wrong Argument !\nType spictl -h for the help\n"},
        UsageCase{"write_missing_value", {"-w", "1"}, "Not enough arguments.\n" + kUsage},
        UsageCase{"read_missing_register", {"-r"}, "Not enough arguments.\n" + kUsage}),
    [](const auto& info) { return std::string(info.param.name); });

// What an operator does with qvboard beside spictl.
TEST_F(SdiToolTest, QvboardDrivesTheSdiBoard) {
  // qvboard takes hexadecimal text as a number, unlike spictl, where "0x10" converts to 0.
  EXPECT_EQ(Run("qvboard", {"sdi", "set", "5", "0x21"}).status, 0);
  EXPECT_EQ(Run("spictl", {"-r", "5"}).out, "Read 0x21 in Reg. 0x5.\n");
  EXPECT_EQ(Run("qvboard", {"sdi", "get", "5"}).out, "0x21\n");
  test::RunResult log = Run("qvboard", {"sdi", "log", "spi"});
  EXPECT_TRUE(HasLine(log.out, "read 0 0x21")) << log.out;
  EXPECT_EQ(Run("qvboard", {"sdi", "log", "clear"}).status, 0);
  EXPECT_EQ(Run("qvboard", {"sdi", "log", "spi"}).out, "");
  // The fault hides the board without touching its registers: reads give 0xff while it is on, and
  // 0x21 is back once it is off.
  EXPECT_EQ(Run("qvboard", {"sdi", "fault", "absent", "on"}).status, 0);
  EXPECT_EQ(Run("spictl", {"-r", "5"}).out, "Read 0xff in Reg. 0x5.\n");
  EXPECT_EQ(Run("qvboard", {"sdi", "fault", "absent", "off"}).status, 0);
  EXPECT_EQ(Run("spictl", {"-r", "5"}).out, "Read 0x21 in Reg. 0x5.\n");
  EXPECT_EQ(Run("qvboard", {"gpio", "40", "1"}).status, 0);
  EXPECT_EQ(Run("qvboard", {"gpio", "40"}).out, "gpio 40: input, level 1\n");
  // The list sits just past the limits: register 128, value 256, gpio 64 and level 2 are refused,
  // as are a negative register and unknown words. A refusal gives status 1 and a message that
  // starts with the tool's name.
  const std::vector<std::vector<std::string>> bad = {
      {"sdi"}, {"sdi", "set", "128", "1"}, {"sdi", "set", "5", "256"}, {"sdi", "get", "-1"},
      {"sdi", "fault", "smoke", "on"}, {"sdi", "log", "i2c"}, {"gpio", "64"}, {"gpio", "3", "2"}};
  for (const auto& args : bad) {
    test::RunResult r = Run("qvboard", args);
    EXPECT_EQ(r.status, 1) << args[0] << " " << (args.size() > 1 ? args[1] : "");
    EXPECT_EQ(r.err.rfind("qvboard: ", 0), 0u) << r.err;
  }
  // The refused write of 256 to register 5 must leave no trace. Cut down to eight bits it would
  // have stored 0.
  EXPECT_EQ(sdi::GetRegister(5), 0x21);
}

TEST_F(SdiToolTest, SpictlUpdatesWithOneBulkErase) {
  // Starting from zeros makes the erase visible: programming cannot turn a 0 bit into a 1, so
  // neither the image nor the 0xff tail could appear without it.
  FillFlash('\0');
  const std::string image = Image(1024, 7);
  test::RunResult r = Run("spictl", {"-u", ImageFile(image)});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "Start to update FPGA Firmware.\n"
            "EPCS4 Device detected.\n"
            "EPCS4 Erased.\n"
            "0/1 KBytes done.\n"
            "1/1 KBytes done.\n"
            "EPCS4 Flashed.\n"
            "FPGA Firmware Update done.\n");
  std::string flash = Flash();
  ASSERT_EQ(flash.size(), sdi::kFlashSize);
  EXPECT_EQ(flash.substr(0, image.size()), image);
  // The bulk erase left the whole rest of the device erased.
  EXPECT_EQ(flash.substr(image.size()), std::string(sdi::kFlashSize - image.size(), '\xff'));
  std::string log = sdi::FlashLog();
  // The device is erased in one go, with no erase of single sectors.
  EXPECT_EQ(CountLines(log, "0xc7"), 1) << log;
  EXPECT_EQ(CountLines(log, "0xd8"), 0);
  EXPECT_EQ(CountLines(log, "0x02 "), 5);
  // No write enable around the silicon id in this variant.
  EXPECT_EQ(log.substr(0, log.find('\n')), "0xab ff ff ff out 1");
}

}  // namespace
}  // namespace halyard::testing
