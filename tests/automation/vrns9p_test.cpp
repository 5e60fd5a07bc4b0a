// vrns9p as a real process against the playout stand-in. Each test serves on
// an address of its own with the service's fixed port; one runs in a network
// namespace of its own with no setting at all.
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "playout_fixture.h"

namespace {

using autotest::Playout;
using autotest::RunResult;

const std::string kVrns9p = std::string(HALYARD_BIN_DIR) + "/vrns9p";

RunResult Vrns9p(const Playout& sim, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {kVrns9p};
  argv.insert(argv.end(), args.begin(), args.end());
  return autotest::Run(argv, {"VRNS9P_SERVICE_ADDRESS=" + sim.address()});
}

// The N of text that is `head` + N + `tail` exactly, or -1.
long NumberBetween(const std::string& text, const std::string& head, const std::string& tail) {
  if (text.size() < head.size() + tail.size() + 1 || text.compare(0, head.size(), head) != 0 ||
      text.compare(text.size() - tail.size(), tail.size(), tail) != 0) {
    return -1;
  }
  std::string n = text.substr(head.size(), text.size() - head.size() - tail.size());
  if (n.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::stol(n);
}

// The milliseconds of the single line "-> Error in N ms.", or -1.
long ErrorMs(const std::string& out) { return NumberBetween(out, "-> Error in ", " ms.\n"); }

// An answered command: "-> " the command, "<- " the answer, " done in N ms.".
bool Answered(const std::string& out, const std::string& command, const std::string& answer) {
  return NumberBetween(out, "-> " + command + "\n<- " + answer + " done in ", " ms.\n") >= 0;
}

bool Accepted(const std::string& out) {
  return Answered(out, "0x20.0x01.0x21", "0x10.0x01.0x11 [ACK]");
}

TEST(Vrns9p, NoArgumentPrintsUsage) {
  RunResult r = autotest::Run({kVrns9p});
  EXPECT_EQ(r.out, "\nUsage : ./vrns9p.out <s9pcode>\n");
  EXPECT_EQ(r.status, 0);
}

TEST(Vrns9p, AcceptedCommandInEverySpelling) {
  Playout sim;
  ASSERT_TRUE(sim.Start({}));
  for (const char* arg : {"20.01", "2001", "20 01", "20.1", " 20.01 "}) {
    SCOPED_TRACE(arg);
    RunResult r = Vrns9p(sim, {arg, "ignored", "arguments"});
    EXPECT_TRUE(Accepted(r.out)) << r.out;
    EXPECT_EQ(r.status, 0);
  }
  EXPECT_NE(sim.Log().find("udp s9p 20 01 21"), std::string::npos);
}

TEST(Vrns9p, SenseAnswerPrintedWithoutAck) {
  Playout sim;
  ASSERT_TRUE(sim.Start({}));
  RunResult r = Vrns9p(sim, {"00.11"});
  EXPECT_TRUE(Answered(r.out, "0x00.0x11.0x11", "0x12.0x11.0xf0.0x80.0x93")) << r.out;
  EXPECT_EQ(r.status, 0);
}

TEST(Vrns9p, NoHexDigitPrintsNothing) {
  Playout sim;
  ASSERT_TRUE(sim.Start({}));
  RunResult r = Vrns9p(sim, {"xyz-"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(sim.Log().find("udp s9p"), std::string::npos);
}

// Commands that are no 9-pin frame never leave the client.
TEST(Vrns9p, InvalidCommandsFailInTheBuilder) {
  Playout sim;
  ASSERT_TRUE(sim.Start({}));
  const std::string eighteen = "20" + std::string(34, '0');        // 18 bytes, CMD-1 says 2
  const std::string thirty = "2f01" + std::string(56, '0');        // 30 bytes, cut to 25
  for (const std::string& arg : {std::string("20.01.00"), eighteen, thirty, std::string("2")}) {
    SCOPED_TRACE(arg);
    RunResult r = Vrns9p(sim, {arg});
    // Nothing is sent, so the time is near 0; a loaded machine may add a few ms.
    EXPECT_TRUE(std::regex_match(r.out, std::regex("s9p_misc: invalid arg\n-> Error in [0-9]+ ms\\.\n")))
        << r.out;
    EXPECT_EQ(r.status, 1);
  }
  EXPECT_EQ(sim.Log().find("udp s9p"), std::string::npos) << sim.Log();
}

struct FailureCase {
  const char* name;
  std::vector<std::string> sim_args;
  long min_ms;  // the error line's time is at least this
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class Vrns9pFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(Vrns9pFailure, PrintsTheErrorLineAndFails) {
  Playout sim;
  ASSERT_TRUE(sim.Start(GetParam().sim_args));
  RunResult r = Vrns9p(sim, {"20.01"});
  long ms = ErrorMs(r.out);
  EXPECT_GE(ms, 0) << r.out;
  EXPECT_GE(ms, GetParam().min_ms);
  EXPECT_LT(ms, 2000);
  EXPECT_EQ(r.status, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, Vrns9pFailure,
    ::testing::Values(FailureCase{"nak", {"--fault", "nak", "--nak", "0x01"}, 0},
                      FailureCase{"nak_checksum", {"--fault", "nak", "--nak", "0x04"}, 0},
                      FailureCase{"silent", {"--fault", "silent"}, 100},
                      FailureCase{"late", {"--fault", "late", "--delay", "400"}, 100},
                      FailureCase{"bad_checksum", {"--fault", "badsum"}, 0},
                      FailureCase{"count_zero", {"--fault", "badcount"}, 0},
                      FailureCase{"foreign", {"--fault", "foreign"}, 100}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Vrns9p, NoServiceTimesOutAfter100ms) {
  Playout sim;
  ASSERT_TRUE(sim.Start({}));
  sim.Stop();  // its address stays ours, nobody answers there
  RunResult r = Vrns9p(sim, {"20.01"});
  long ms = ErrorMs(r.out);
  EXPECT_GE(ms, 100);
  EXPECT_LT(ms, 1000);
  EXPECT_EQ(r.status, 1);
}

// A refusal from another port first: dropped, the service's own answer counts.
TEST(Vrns9p, AnswerFromAnotherAddressIsDropped) {
  Playout sim;
  ASSERT_TRUE(sim.Start({"--fault", "foreign-first"}));
  RunResult r = Vrns9p(sim, {"20.01"});
  EXPECT_TRUE(Accepted(r.out)) << r.out;
  EXPECT_EQ(r.status, 0);
}

TEST(Vrns9p, ConnectFailureEndsWith255) {
  // Also what the connect itself would take (300 as 44), and an empty value.
  for (const char* address : {"bogus", "1.2.3", "1.2.3.4.5", "300.1.1.1", ""}) {
    SCOPED_TRACE(address);
    RunResult r = autotest::Run({kVrns9p, "20.01"}, {std::string("VRNS9P_SERVICE_ADDRESS=") + address});
    EXPECT_EQ(r.out, std::string("Error: Failed to connect to ") + address + "\n");
    EXPECT_EQ(r.status, 255);
  }
}

bool LoopbackUp() {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return false;
  ifreq ifr{};
  std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
  bool ok = ioctl(fd, SIOCGIFFLAGS, &ifr) == 0;
  ifr.ifr_flags |= IFF_UP;
  ok = ok && ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
  close(fd);
  return ok;
}

// The fixed address and port as they stand, in a network namespace of our own.
TEST(Vrns9p, DefaultServiceAddressInOwnNetworkNamespace) {
  const std::string dir = autotest::MakeScratchDir();
  const std::string result = dir + "/result";
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (unshare(CLONE_NEWNET) != 0 || !LoopbackUp()) _exit(77);
    int code = 3;
    {
      Playout sim;
      if (sim.Start({}, "127.0.0.1")) {
        RunResult r = autotest::Run({kVrns9p, "20.01"});
        int fd = open(result.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
          ssize_t w = write(fd, r.out.data(), r.out.size());
          (void)w;
          close(fd);
        }
        code = r.status == 0 ? 0 : 4;
      }
    }
    _exit(code);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  ASSERT_TRUE(WIFEXITED(st));
  if (WEXITSTATUS(st) == 77) {
    autotest::RemoveTree(dir);
    GTEST_SKIP() << "no network namespace here";
  }
  EXPECT_EQ(WEXITSTATUS(st), 0);
  std::string out = autotest::ReadFile(result);
  EXPECT_TRUE(Accepted(out)) << out;
  autotest::RemoveTree(dir);
}

}  // namespace
