/*
 * Runs the real vrnbootconf program against a file that plays the disk at /dev/hda inside a
 * scratch root. Each test builds a disk image byte by byte, puts it in place, runs the tool and
 * checks exit status and output; where the disk matters, the whole image is read back and
 * compared. Accepted updates are compared with an image derived from the one before, so bytes that
 * should have stayed untouched are checked as strictly as the new text. Refusals must leave the
 * image identical.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "toolrun.h"

namespace halyard {
namespace {

using test::ReadFile;
using test::RunResult;
using test::RunTool;
using test::ScratchRoot;
using test::WriteFile;

constexpr std::size_t kOffset = 512;
constexpr std::size_t kBlock = 5120;
constexpr std::size_t kHeader = 13;
// 5120 - 13 - 1 = 5106 bytes of text, the last block byte being kept for the terminating zero.
constexpr std::size_t kMaxText = kBlock - kHeader - 1;

// Mixes the forms a value can take: quoted, bare, with inner and trailing blanks, and, in the last
// entry, separated from its name by a tab.
const std::string kEntries =
    "set bootimage \"/boot/vmlinux.img\"\n"
    "set bootdev hda1\n"
    "set bootargs console=ttyS0,115200 root=/dev/hda2 \n"  // trailing blank is part of the value
    "set serverip \"192.168.1.10\"\n"
    "set localip \"192.168.1.50\"\n"
    "set netmask \"255.255.255.0\"\n"
    "set auto 1\n"
    "set timeout\t3\n";
// The same entries as the tool writes them back: one blank after the name.
const std::string kWritten = kEntries.substr(0, kEntries.size() - 3) + " 3\n";
// Text after the entries, which a rewrite must carry over unchanged. The first line is no entry
// and ends the list, so the indented set line below it is not taken as one.
const std::string kRemaining = "boot\n# rack 4, operator notes\n  set not-an-entry x\n";

// A disk image: a boot sector, the block (header, text, zero, old bytes) and
// more disk after it.
std::string Image(const std::string& text) {
  std::string image;
  // A varying pattern, so that a write landing in the boot sector or shifting it shows up in the
  // comparison.
  for (std::size_t i = 0; i < kOffset; ++i) image += static_cast<char>(i * 7 + 1);
  // The filler is not zero, so clearing or overwriting bytes behind the text is visible, the last
  // byte of the block included.
  std::string block(kBlock, '\xAA');
  const char header[kHeader] = {'V', 'R', 'N', 0, 1, 2, 0, '\xFF', 'E', 'N', 'V', 0, 9};
  // The length is passed because the header contains zero bytes, at which a plain C string would
  // stop.
  block.replace(0, kHeader, header, kHeader);
  block.replace(kHeader, text.size(), text);
  if (kHeader + text.size() < kBlock) block[kHeader + text.size()] = '\0';
  image += block;
  image += std::string(1024, '\x55');
  return image;
}

// What a rewrite leaves: the new text and its zero over the old block, the
// last block byte cleared as every read clears it, the rest as it was.
std::string Rewritten(const std::string& before, const std::string& text) {
  std::string image = before;
  // Replaces as many bytes as the new text has, so the image keeps its size. When the text got
  // shorter, the tail of the old one stays behind the new zero.
  image.replace(kOffset + kHeader, text.size(), text);
  // With a text of 5106 bytes this is offset 512 + 13 + 5106 = 5631, the same byte the next line
  // clears.
  image[kOffset + kHeader + text.size()] = '\0';
  image[kOffset + kBlock - 1] = '\0';
  return image;
}

// Disk images are compared by their first differing byte, not printed whole.
::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  std::size_t i = 0;
  while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) ++i;
  // Shows at most 40 bytes from the difference on. If one string is just the start of the other,
  // the shorter one shows as empty.
  auto around = [i](const std::string& s) {
    std::string out;
    for (std::size_t k = i; k < s.size() && k < i + 40; ++k) {
      char c = s[k];
      if (c >= 32 && c < 127) {
        out += c;
      } else {
        char hex[8];
        // Without the cast, a negative char would be widened with its sign and print as FFFFFFAA
        // instead of AA.
        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
        out += hex;
      }
    }
    return out;
  };
  return ::testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size()
                                       << ", first difference at offset " << i << ": actual \""
                                       << around(actual) << "\" expected \"" << around(expected) << "\"";
}

// GoogleTest makes a new fixture object for each test, so every test starts with an empty root and
// no disk until it calls Put.
class VrnbootconfTest : public ::testing::Test {
 protected:
  std::string Disk() const { return root_.Path("/dev/hda"); }
  void Put(const std::string& image) { WriteFile(Disk(), image); }
  RunResult Run(const std::vector<std::string>& args) { return RunTool("vrnbootconf", args, root_.path()); }
  ScratchRoot root_;
};

// A name without an entry still gets its line, as gatewayip does here, with nothing after the
// colon. Quotes and the trailing blank of bootargs are shown as stored, while the tab before the
// timeout value is not part of it.
TEST_F(VrnbootconfTest, ShowsTheNamedEntriesAsStored) {
  Put(Image(kEntries + kRemaining));
  RunResult r = Run({});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "bootimage:\"/boot/vmlinux.img\"\n"
            "bootdev:hda1\n"
            "bootargs:console=ttyS0,115200 root=/dev/hda2 \n"
            "serverip:\"192.168.1.10\"\n"
            "localip:\"192.168.1.50\"\n"
            "gatewayip:\n"
            "netmask:\"255.255.255.0\"\n"
            "auto:1\n"
            "timeout:3\n");
}

// The three updates run on the same disk, and each expected image is built from the previous one,
// because leftovers of older text stay in the block. ASSERT stops the test at a failed run, since
// later steps would compare against a state never reached.
TEST_F(VrnbootconfTest, UpdatesKeepOrderQuotingAndRemainingText) {
  const std::string before = Image(kEntries + kRemaining);
  Put(before);

  RunResult r = Run({"--update-network", "10.0.0.5/255.255.240.0"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "");
  // Starts from kWritten because the first update already rewrites all entries, turning the tab
  // after timeout into a blank.
  std::string text = kWritten;
  // The new address is four characters shorter, so the zero moves four bytes forward and the last
  // three bytes of the old text remain behind it, followed by the old zero.
  text.replace(text.find("\"192.168.1.50\""), 14, "\"10.0.0.5\"");
  text.replace(text.find("\"255.255.255.0\""), 15, "\"255.255.240.0\"");
  const std::string after_network = Rewritten(before, text + kRemaining);
  EXPECT_TRUE(SameBytes(ReadFile(Disk()), after_network));

  // No gateway yet: appended after the last entry, before the remaining text.
  r = Run({"--update-gateway", "10.0.0.1"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  text += "set gatewayip \"10.0.0.1\"\n";
  const std::string after_gateway = Rewritten(after_network, text + kRemaining);
  EXPECT_TRUE(SameBytes(ReadFile(Disk()), after_gateway));

  // A second gateway replaces the value in place.
  r = Run({"--update-gateway", "10.0.0.254"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  text.replace(text.find("\"10.0.0.1\""), 10, "\"10.0.0.254\"");
  EXPECT_TRUE(SameBytes(ReadFile(Disk()), Rewritten(after_gateway, text + kRemaining)));

  r = Run({});
  EXPECT_EQ(r.status, 0);
  // The gateway was stored last but is listed between localip and netmask: the listing follows its
  // own fixed order, not the order in the block.
  EXPECT_NE(r.out.find("localip:\"10.0.0.5\"\ngatewayip:\"10.0.0.254\"\nnetmask:\"255.255.240.0\"\n"),
            std::string::npos)
      << r.out;
}

// The environment has no entries at all, only remaining text, so the new entry must go in front of
// it.
TEST_F(VrnbootconfTest, EmptyEnvironmentGetsItsFirstEntry) {
  const std::string before = Image(kRemaining);
  Put(before);
  RunResult r = Run({"--update-gateway", "192.168.0.1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(SameBytes(ReadFile(Disk()), Rewritten(before, "set gatewayip \"192.168.0.1\"\n" + kRemaining)));
}

TEST_F(VrnbootconfTest, TextMayFillTheBlockToItsLastByte) {
  const std::string added = "set gatewayip \"10.0.0.1\"\n";
  // Remaining text sized so that the new text ends right before the last byte.
  const std::string fits = kEntries + std::string(kMaxText - kEntries.size() - added.size(), 'x');
  // The added line has 25 bytes, so fits has 5106 - 25 = 5081. After the update the text ends at
  // block byte 5118 and its zero takes byte 5119, the last one.
  const std::string before = Image(fits);
  Put(before);
  RunResult r = Run({"--update-gateway", "10.0.0.1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(SameBytes(ReadFile(Disk()), Rewritten(before, kWritten + added + fits.substr(kEntries.size()))));

  // One byte more and it is refused.
  const std::string over = fits + "x";
  Put(Image(over));
  r = Run({"--update-gateway", "10.0.0.1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ERROR: boot environment does not fit its block of 5120 bytes\n");
  // Image leaves filler in the last block byte, so this also checks that the clearing done on
  // reading is not written back when the update is refused.
  EXPECT_TRUE(SameBytes(ReadFile(Disk()), Image(over)));
}

// Bad arguments are reported on standard output with the whole argument repeated, bad environments
// on standard error; both exit with 1. A missing mask counts as an invalid ip entry, not an
// invalid netmask. The environment cases pass a valid gateway, so only the text on the disk can
// cause the refusal.
TEST_F(VrnbootconfTest, RefusalsLeaveTheDiskAsItWas) {
  struct Case {
    const char* label;
    std::string text;  // environment on the disk
    std::vector<std::string> args;
    std::string out, err;
  };
  const std::string good = kEntries + kRemaining;
  const std::string net = "--update-network", gw = "--update-gateway";
  const Case cases[] = {
      {"octet over 255", good, {net, "300.1.2.3/255.255.0.0"}, "Invalid ip entry: 300.1.2.3/255.255.0.0\n", ""},
      {"no mask", good, {net, "10.0.0.5"}, "Invalid ip entry: 10.0.0.5\n", ""},
      {"not an address", good, {net, "abc/255.0.0.0"}, "Invalid ip entry: abc/255.0.0.0\n", ""},
      {"three octets", good, {net, "10.0.5/255.0.0.0"}, "Invalid ip entry: 10.0.5/255.0.0.0\n", ""},
      {"all ones", good, {net, "10.0.0.5/255.255.255.255"}, "Invalid netmask entry: 10.0.0.5/255.255.255.255\n", ""},
      {"gap", good, {net, "10.0.0.5/255.0.255.0"}, "Invalid netmask entry: 10.0.0.5/255.0.255.0\n", ""},
      {"not contiguous", good, {net, "10.0.0.5/255.128.128.0"}, "Invalid netmask entry: 10.0.0.5/255.128.128.0\n", ""},
      {"five octets", good, {net, "10.0.0.5/10.0.0.1.7"}, "Invalid netmask entry: 10.0.0.5/10.0.0.1.7\n", ""},
      {"short mask", good, {net, "10.0.0.5/1.2.3"}, "Invalid netmask entry: 10.0.0.5/1.2.3\n", ""},
      {"mask octet over 255", good, {net, "10.0.0.5/256.0.0.0"}, "Invalid netmask entry: 10.0.0.5/256.0.0.0\n", ""},
      {"gateway five octets", good, {gw, "10.0.0.1.7"}, "Invalid gateway entry: 10.0.0.1.7\n", ""},
      {"gateway three octets", good, {gw, "1.2.3"}, "Invalid gateway entry: 1.2.3\n", ""},
      {"gateway octet", good, {gw, "10.0.0.256"}, "Invalid gateway entry: 10.0.0.256\n", ""},
      {"gateway empty", good, {gw, ""}, "Invalid gateway entry: \n", ""},
      {"gateway blank", good, {gw, " 10.0.0.1"}, "Invalid gateway entry:  10.0.0.1\n", ""},
      {"set without value", "set bootdev hda1\nset orphan\nset auto 1\n" + kRemaining, {gw, "10.0.0.1"}, "",
       "ERROR: boot environment entry orphan has no value\n"},
      {"set without value at the end", "set bootdev hda1\nset orphan", {gw, "10.0.0.1"}, "",
       "ERROR: boot environment entry orphan has no value\n"},
      {"name of 32", "set " + std::string(32, 'n') + " 1\n", {gw, "10.0.0.1"}, "",
       "ERROR: boot environment entry name " + std::string(32, 'n') + " is longer than 31 characters\n"},
      {"value of 256", "set bootargs " + std::string(256, 'v') + "\n", {gw, "10.0.0.1"}, "",
       "ERROR: boot environment value of bootargs is longer than 255 characters\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string before = Image(c.text);
    // Every case gets a fresh image, so a case that wrongly writes cannot disturb the next one.
    Put(before);
    RunResult r = Run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_TRUE(SameBytes(ReadFile(Disk()), before));
  }
}

// The accepted side of the limits: 31 characters for a name and 255 for a value, where the refusal
// cases use 32 and 256. The name is not one the listing knows, yet the entry is kept and the
// gateway goes after it.
TEST_F(VrnbootconfTest, LongestNameAndValueAreWritten) {
  const std::string text = "set " + std::string(31, 'n') + " " + std::string(255, 'v') + "\n";
  const std::string before = Image(text);
  Put(before);
  RunResult r = Run({"--update-gateway", "10.0.0.1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(SameBytes(ReadFile(Disk()), Rewritten(before, text + "set gatewayip \"10.0.0.1\"\n")));
}

// A command line the tool does not accept prints the usage and still exits with 0. Option names
// are case-sensitive, and an extra argument after a valid update prevents the update as well.
TEST_F(VrnbootconfTest, OtherCommandLinesPrintUsage) {
  const std::string usage =
      "Usage: vrnbootconf.out  [--update-network A.B.C.D/a.b.c.d] [--update-gateway A.B.C.D]\n";
  const std::vector<std::vector<std::string>> lines = {
      {"--update-network"}, {"--update-gateway"}, {"--show"}, {"--update-dns", "1.2.3.4"},
      {"--update-gateway", "10.0.0.1", "extra"}, {"--UPDATE-GATEWAY", "10.0.0.1"},
  };
  const std::string before = Image(kEntries + kRemaining);
  // Written once for all command lines, as none of them may change it.
  Put(before);
  for (const auto& args : lines) {
    SCOPED_TRACE(args[0]);
    RunResult r = Run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, usage);
    EXPECT_TRUE(SameBytes(ReadFile(Disk()), before));
  }
}

TEST_F(VrnbootconfTest, DeviceFailures) {
  // The node by its system name, as on the appliance, whatever the root.
  const std::string missing = "ERROR: The device node /dev/hda does not exist\n";
  // No Put came before, so the root has no dev/hda. The message must name the fixed path, not the
  // host path under the scratch root.
  RunResult r = Run({});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, missing);
  r = Run({"--update-gateway", "10.0.0.1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, missing);

  // A disk that ends inside the block.
  const std::string short_disk = Image(kEntries).substr(0, kOffset + 100);
  // The file has 512 + 100 = 612 bytes, so the block's header is complete but its text is cut off.
  // The short read must be reported as an error and nothing written.
  Put(short_disk);
  r = Run({"--update-gateway", "10.0.0.1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error reading device: Input/output error\n");
  EXPECT_TRUE(SameBytes(ReadFile(Disk()), short_disk));
}

}  // namespace
}  // namespace halyard
