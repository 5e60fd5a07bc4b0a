// The daemon's frame: options, log file, detaching, confinement of a session
// to its login root, and clients that misbehave.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "halyard/testing/wait_until.h"
#include "xfer_client.h"
#include "xferd_fixture.h"

namespace xfer {
namespace {

const char kUsage[] =
    "USAGE: vrnxferd.out [OPTIONS]\n\t-v            : verbose mode\n\t-d            : daemonize application\n"
    "\t-l <filename> : set the log file destination (default \"/varnholt/log/vrnxferd.log\")\n"
    "\t-n <port>     : set the server port (default \"8080\")\n";

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

using DaemonTest = XferdTest;

TEST_F(DaemonTest, UsageOnBadOptions) {
  for (auto args : std::vector<std::vector<std::string>>{{"-x"}, {"-n"}, {"-l"}, {"-n", "80x"}, {"-n", "70000"}}) {
    RunResult r = Run(args);
    EXPECT_EQ(r.status, 0) << args[0];
    EXPECT_EQ(r.out, kUsage) << args[0];
  }
}

TEST_F(DaemonTest, MissingPasswordFileEndsWith255) {
  ASSERT_EQ(unlink(Host("/varnholt/etc/passwd").c_str()), 0);
  RunResult r = Run({"-n", "0"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "authInit: An error occurs while processing password file \"" + Host("/varnholt/etc/passwd") +
                       "\".\n");
}

TEST_F(DaemonTest, PortZeroAndOwnLogFile) {
  std::string log = Host("/own.log");
  pid_ = Spawn({"-l", log, "-n", "0"});
  int port = -1;
  for (int i = 0; i < 1000 && port < 0; ++i) {
    port = ListeningPortOf(pid_);
    if (port < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GT(port, 0);
  ASSERT_EQ(Upload(port, kUser, kUserPassword, "x", Pattern(100, 1)), 0);
  EXPECT_NE(ReadFile(log).find(" 127.0.0.1 CmdFilePut x user1\n"), std::string::npos);
  struct stat st;
  ASSERT_EQ(stat(log.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(Exists(Host("/varnholt/log/vrnxferd.log")));
}

TEST_F(DaemonTest, DetachesAndServes) {
  // The started process ends with 0 and leaves a daemon in a session of its
  // own listening on the port.
  StartDaemon({"-d"});
  ASSERT_GT(pid_, 0);
  EXPECT_NE(getsid(pid_), getsid(0));
  EXPECT_EQ(Upload(port_, kUser, kUserPassword, "d", Pattern(1000, 2)), 0);
  EXPECT_EQ(ReadFile(Host("/data/d")).size(), 1000u);
  // Detached, it still logs into the log file.
  EXPECT_NE(Log().find("CmdFilePut d user1\n"), std::string::npos);
}

// A session sees only its login root: "..", absolute paths and symlinks
// planted inside the root all stay inside it.
TEST_F(DaemonTest, SessionsStayInsideTheirRoot) {
  StartDaemon();
  WriteFile(Host("/outside"), Pattern(10, 1));
  WriteFile(Host("/data/inside"), Pattern(10, 2));
  ASSERT_EQ(symlink(root_.c_str(), Host("/data/hostroot").c_str()), 0);
  ASSERT_EQ(symlink("../..", Host("/data/up").c_str()), 0);
  ASSERT_EQ(symlink("/varnholt/etc/passwd", Host("/data/pw").c_str()), 0);
  struct Step {
    const char* what;
    std::uint32_t code;
    std::string a, b;
  } steps[] = {
      {"mkdir through ..", kMkdir, "../../escape", ""},
      {"mkdir absolute", kMkdir, "/abs", ""},
      {"mkdir through a symlink to the host root", kMkdir, "hostroot/varnholt/evil", ""},
      {"mkdir through a symlink upwards", kMkdir, "up/up/sneaky", ""},
      {"remove a file outside", kRemove, "../outside", ""},
      {"remove the password file", kRemove, "../varnholt/etc/passwd", ""},
      {"rename outside", kRename, "inside", "../../moved"},
      {"rename the password file in", kRename, "../varnholt/etc/passwd", "stolen"},
      {"remove through a symlink to the password file", kRemove, "pw/", ""},
  };
  for (const Step& s : steps) {
    Client c;
    ASSERT_TRUE(c.Connect(port_));
    ASSERT_TRUE(c.SendLogin(kClear, kUser, kUserPassword));
    Response r = s.code == kRename ? c.Rename(s.a, s.b) : c.PathCommand(s.code, s.a);
    ASSERT_TRUE(r.ok) << s.what;
    EXPECT_EQ(r.status, 0) << s.what;
  }
  {
    // Opening for write through the host-root symlink finds nothing.
    Client c;
    ASSERT_TRUE(c.Connect(port_));
    ASSERT_TRUE(c.SendLogin(kClear, kUser, kUserPassword));
    ASSERT_TRUE(c.Open(kCreate | kWrite, 0644, "hostroot/outside"));
    Response r = c.Stat();
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.status, -99);
  }
  // Everything landed inside /data, nothing outside changed.
  for (const char* p : {"/data/escape", "/data/abs", "/data/sneaky", "/data/moved"}) EXPECT_TRUE(Exists(Host(p))) << p;
  for (const char* p : {"/escape", "/abs", "/varnholt/evil", "/sneaky", "/moved", "/data/stolen"}) {
    EXPECT_FALSE(Exists(Host(p))) << p;
  }
  EXPECT_TRUE(Exists(Host("/outside")));
  EXPECT_EQ(ReadFile(Host("/outside")).size(), 10u);
  EXPECT_TRUE(Exists(Host("/varnholt/etc/passwd")));
}

TEST_F(DaemonTest, ShortLoginBlockAndStalledClient) {
  StartDaemon();
  {
    Client c;
    ASSERT_TRUE(c.Connect(port_));
    ASSERT_TRUE(c.Send(std::string(30, 'x')));
    c.ShutdownWrite();
    Response r = c.Read(false);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.status, -2);
  }
  // A client that sends nothing is cut off by the 30-second receive
  // time-out; the daemon serves others meanwhile.
  Client stalled;
  ASSERT_TRUE(stalled.Connect(port_));
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Upload(port_, kUser, kUserPassword, "meanwhile", Pattern(5000, 1)), 0);
  Response r = stalled.Read(false);
  auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.status, -2);
  EXPECT_GE(waited, std::chrono::seconds(29));
  EXPECT_TRUE(stalled.WaitClosed());
  EXPECT_EQ(Upload(port_, kUser, kUserPassword, "after", Pattern(5000, 2)), 0);
}

TEST_F(DaemonTest, StalledUploadTimesOut) {
  StartDaemon();
  Client c;
  ASSERT_TRUE(c.Connect(port_));
  ASSERT_TRUE(c.SendLogin(kClear, kUser, kUserPassword));
  ASSERT_TRUE(c.Open(kCreate | kWrite, 0644, "slow"));
  ASSERT_TRUE(c.SendHeader(kPut, 8 + 1000000));
  ASSERT_TRUE(c.Send(std::string(8, '\0')));
  auto data = Pattern(1000, 5);
  ASSERT_TRUE(c.Send(data.data(), data.size()));
  Response r = c.Read(false);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.status, -2);
  EXPECT_TRUE(c.WaitClosed());
  EXPECT_EQ(Upload(port_, kUser, kUserPassword, "after", Pattern(5000, 2)), 0);
}

// A session the daemon ends leaves its side of the connection in TIME-WAIT
// on the daemon's port; a daemon started again right after a kill still
// binds that port at once.
TEST_F(DaemonTest, RestartAfterAKillBindsThePortAtOnce) {
  StartDaemon({"-v"});
  {
    Client c;
    ASSERT_TRUE(c.Connect(port_));
    ASSERT_TRUE(c.LoginCheck(kClear, kUser, kUserPassword).ok);
    EXPECT_TRUE(c.WaitClosed());
  }
  const int port = port_;
  StopDaemon();
  pid_ = Spawn({"-v", "-n", std::to_string(port)}, {}, "/restart.out", "/restart.out");
  bool listening = false;
  for (int i = 0; i < 500 && !listening; ++i) {
    listening = ListeningPortOf(pid_) == port;
    if (!listening) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(listening) << ReadFile(Host("/restart.out"));
  EXPECT_EQ(Upload(port, kUser, kUserPassword, "again", Pattern(100, 3)), 0);
}

// A failed accept (here: no descriptor left) is logged and the daemon goes
// on; once descriptors are free again the waiting client is served.
TEST_F(DaemonTest, FailedAcceptDoesNotEndTheDaemon) {
  StartDaemon({});
  // The limit at the lowest free descriptor leaves accept() none to take.
  std::set<int> open;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/fd")) {
    open.insert(std::stoi(fd.path().filename().string()));
  }
  int lowestFree = 0;
  while (open.count(lowestFree) != 0) ++lowestFree;
  rlimit tight{static_cast<rlim_t>(lowestFree), 0}, old{};
  ASSERT_EQ(prlimit(pid_, RLIMIT_NOFILE, nullptr, &old), 0);
  tight.rlim_max = old.rlim_max;
  ASSERT_EQ(prlimit(pid_, RLIMIT_NOFILE, &tight, nullptr), 0);

  Client c;
  ASSERT_TRUE(c.Connect(port_));  // completes in the kernel's backlog
  EXPECT_TRUE(halyard::testing::WaitUntil(
      [&] { return Log().find("accept: Too many open files\n") != std::string::npos; }));
  EXPECT_EQ(waitpid(pid_, nullptr, WNOHANG), 0) << "the daemon ended";

  ASSERT_EQ(prlimit(pid_, RLIMIT_NOFILE, &old, nullptr), 0);
  ASSERT_TRUE(c.SendLogin(kClear, kUser, kUserPassword));
  ASSERT_TRUE(c.Open(kCreate | kWrite, 0644, "late"));
  Response r = c.Put(0, Pattern(4000, 1));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.status, 0);
}

}  // namespace
}  // namespace xfer
