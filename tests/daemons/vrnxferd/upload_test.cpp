// Uploads through the two transfer buffers, checked byte for byte and by
// the server's own CRC answer.
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "xfer_client.h"
#include "xferd_fixture.h"

namespace xfer {
namespace {

class UploadTest : public XferdTest {
 protected:
  void SetUp() override {
    XferdTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    StartDaemon({});
  }
  // The server's CRC of the 64 KiB that end at `end`.
  std::uint32_t ServerCrc(const std::string& path, std::uint64_t end) {
    Client c;
    EXPECT_TRUE(c.Connect(port_));
    c.SendLogin(kClear, kUser, kUserPassword);
    c.Open(0, 0, path);
    Response r = c.Crc(0, end);
    EXPECT_TRUE(r.ok && r.status == 0 && r.data.size() == 8);
    return r.data.size() == 8 ? Word(r.data, 0) : 0;
  }
  // The daemon's children: its running sessions.
  std::vector<pid_t> Sessions() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/children");
    std::vector<pid_t> out;
    for (pid_t p; in >> p;) out.push_back(p);
    return out;
  }
  // Waits until the file has at least `bytes`; false after 20 seconds.
  bool WaitForBytes(const std::string& path, std::size_t bytes) {
    for (int i = 0; i < 2000; ++i) {
      struct stat st;
      if (stat(path.c_str(), &st) == 0 && static_cast<std::size_t>(st.st_size) >= bytes) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // Starts an upload of `announced` data bytes on c and sends the first of them.
  void BeginUpload(Client& c, const std::string& name, std::size_t announced, const std::vector<std::uint8_t>& first) {
    ASSERT_TRUE(c.Connect(port_));
    ASSERT_TRUE(c.SendLogin(kClear, kUser, kUserPassword));
    ASSERT_TRUE(c.Open(kCreate | kWrite | kTrunc, 0644, name));
    ASSERT_TRUE(c.SendHeader(kPut, 8 + announced));
    ASSERT_TRUE(c.Send(std::string(8, '\0')));
    ASSERT_TRUE(c.Send(first.data(), first.size()));
  }
};

class UploadSizeTest : public UploadTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(UploadSizeTest, ArrivesWhole) {
  const std::size_t size = GetParam();
  const auto data = Pattern(size, static_cast<std::uint32_t>(size));
  ASSERT_EQ(Upload(port_, kUser, kUserPassword, "/up.bin", data), 0);
  std::string got = ReadFile(Host("/data/up.bin"));
  EXPECT_TRUE(SameBytes(data, got));
  if (size >= 65536) {
    EXPECT_EQ(ServerCrc("/up.bin", size), ReferenceCrc(data.data() + size - 65536, 65536));
  }
  // Without -v only the level-1 line of the upload reaches the log.
  std::string log = Log();
  EXPECT_NE(log.find(" 127.0.0.1 CmdFilePut /up.bin user1\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("CmdAuth: OK."), std::string::npos);
}

// Empty; exactly one buffer; one byte into the second; several MiB that
// wrap both buffers and end in a short block.
INSTANTIATE_TEST_SUITE_P(Sizes, UploadSizeTest,
                         ::testing::Values(0, 1, 524288, 524289, 5 * 1048576 + 12345));

TEST_F(UploadTest, AtAnOffsetIntoAnExistingFile) {
  auto base = Pattern(100000, 7);
  WriteFile(Host("/data/f"), base);
  auto patch = Pattern(30000, 8);
  Client c;
  ASSERT_TRUE(c.Connect(port_));
  ASSERT_TRUE(c.SendLogin(kClear, kUser, kUserPassword));
  ASSERT_TRUE(c.Open(kWrite, 0, "f"));
  Response r = c.Put(3 * 8192, patch);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.status, 0);
  std::copy(patch.begin(), patch.end(), base.begin() + 3 * 8192);
  std::string got = ReadFile(Host("/data/f"));
  EXPECT_TRUE(SameBytes(base, got));
}

TEST_F(UploadTest, DisconnectMidUploadKeepsWhatArrived) {
  const std::size_t sent = 700 * 1024;
  auto data = Pattern(sent, 9);
  {
    Client c;
    ASSERT_TRUE(c.Connect(port_));
    ASSERT_TRUE(c.SendLogin(kClear, kUser, kUserPassword));
    ASSERT_TRUE(c.Open(kCreate | kWrite | kTrunc, 0644, "cut"));
    ASSERT_TRUE(c.SendHeader(kPut, 8 + 4 * 1048576));
    ASSERT_TRUE(c.Send(std::string(8, '\0')));
    ASSERT_TRUE(c.Send(data.data(), data.size()));
    c.ShutdownWrite();
    Response r = c.Read(false);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.status, -2);
  }
  // The last, partial buffer is written too.
  std::string got = ReadFile(Host("/data/cut"));
  EXPECT_TRUE(SameBytes(data, got));
  // And the daemon goes on serving.
  EXPECT_EQ(Upload(port_, kUser, kUserPassword, "after", Pattern(10, 1)), 0);
}

// A short write by a disk writer (here: the file size limit cuts the
// second block) fails the upload instead of reporting success, and the log
// says why in the writer's own line; what the file keeps is the data's start.
TEST_F(UploadTest, ShortWriteFailsTheUpload) {
  StopDaemon();
  StartDaemon({"-v"}, [] {
    rlimit lim{600000, 600000};
    setrlimit(RLIMIT_FSIZE, &lim);
  });
  const auto data = Pattern(524288 + 100000, 3);
  EXPECT_EQ(Upload(port_, kUser, kUserPassword, "big", data), -2);
  std::string got = ReadFile(Host("/data/big"));
  EXPECT_TRUE(got.size() < data.size() && SameBytes({data.begin(), data.begin() + got.size()}, got)) << got.size();
  EXPECT_EQ(Upload(port_, kUser, kUserPassword, "small", Pattern(500000, 4)), 0);
  // One line for the failure, however many writers were on their way.
  std::string log = Log();
  const std::string line = "\n_vrnCmdFilePutDiskThread: write failure (code 27)\n";
  auto at = log.find(line);
  EXPECT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.find("_vrnCmdFilePutDiskThread: write failure", at + line.size()), std::string::npos) << log;
  EXPECT_NE(log.find("\nClient error: -2\n", at), std::string::npos) << log;
}

// More clients than the listen backlog of 5. The kernel may reset a
// connection it could not queue; the client then connects again, but every
// session that did start must have ended well: the log holds exactly one
// upload line per client and nothing else (no error, no sanitizer report).
TEST_F(UploadTest, ManyClientsAtOnce) {
  constexpr int kClients = 16;
  std::vector<std::vector<std::uint8_t>> data;
  for (int i = 0; i < kClients; ++i) data.push_back(Pattern(200000 + 8192 * i + i, 100 + i));
  std::vector<int> status(kClients, 1), attempts(kClients, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kClients; ++i) {
    threads.emplace_back([&, i] {
      status[i] = Upload(port_, kUser, kUserPassword, "m" + std::to_string(i), data[i], 0644, &attempts[i]);
    });
  }
  for (auto& t : threads) t.join();
  std::string log = Log();
  int again = 0;
  for (int i = 0; i < kClients; ++i) {
    EXPECT_EQ(status[i], 0) << i << " after " << attempts[i] << " connections\n" << log;
    std::string got = ReadFile(Host("/data/m" + std::to_string(i)));
    EXPECT_TRUE(SameBytes(data[i], got)) << i;
    std::string line = " 127.0.0.1 CmdFilePut m" + std::to_string(i) + " user1\n";
    auto at = log.find(line);
    EXPECT_NE(at, std::string::npos) << i << "\n" << log;
    EXPECT_EQ(log.find(line, at + 1), std::string::npos) << i << "\n" << log;
    again += attempts[i] - 1;
  }
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), kClients) << log;
  RecordProperty("connections_made_again", again);
}

// A name with a line feed cannot forge a log line: client text is logged
// with its control characters escaped, and ordinary text as it is.
TEST_F(UploadTest, ClientTextIsEscapedInTheLog) {
  StopDaemon();
  const std::string user = "ev\til";
  WritePasswd(user + ":" + HashFor(user, kUserPassword) + "\n");
  StartDaemon({});
  const std::string forged = "Thu Jan  1 00:00:00 2026 10.9.9.9 CmdFilePut firmware.bin admin operator";
  ASSERT_EQ(Upload(port_, user, kUserPassword, "up.bin\n" + forged, Pattern(100, 1)), 0);
  // Without -v the upload is the log's one line.
  std::string log = Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_NE(log.find(" 127.0.0.1 CmdFilePut up.bin\\x0A" + forged + " ev\\x09il\n"), std::string::npos) << log;

  // With -v the open is logged too, escaped the same way.
  StopDaemon();
  StartDaemon({"-v"});
  ASSERT_EQ(Upload(port_, user, kUserPassword, "x\r\x1b[2Jy", Pattern(100, 2)), 0);
  log = Log();
  EXPECT_NE(log.find("\nCmdFileOpen: x\\x0D\\x1B[2Jy (flags: 0x2A, mode: 644)\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" CmdFilePut x\\x0D\\x1B[2Jy ev\\x09il\n"), std::string::npos) << log;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_NE(line.rfind("Thu Jan  1", 0), 0u) << line;
    EXPECT_EQ(line.find_first_of("\r\t\x1b"), std::string::npos) << line;
  }
}

// A disk too small for the upload refuses it before any data is written, as
// a failed write: the space it could have taken stays free for the next.
TEST_F(UploadTest, AFullDiskRefusesTheUpload) {
  StopDaemon();
  const std::string data = Host("/data");
  // A 2 MiB file system as /data, seen by the daemon alone.
  StartDaemon({"-v"}, [data] {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", data.c_str(), "tmpfs", 0, "size=2m") != 0) {
      _exit(120);
    }
  });
  const std::string inside = "/proc/" + std::to_string(pid_) + "/root" + data;
  EXPECT_EQ(Upload(port_, kUser, kUserPassword, "big", Pattern(3 * 1048576, 1)), -2);
  std::string log = Log();
  EXPECT_NE(log.find("\n_vrnCmdFilePutDiskThread: write failure (code 28)\nClient error: -2\n"), std::string::npos)
      << log;
  const auto fits = Pattern(1536 * 1024, 2);
  EXPECT_EQ(Upload(port_, kUser, kUserPassword, "fits", fits), 0) << Log();
  EXPECT_TRUE(SameBytes(fits, ReadFile(inside + "/fits")));
}

// A session killed in the middle of an upload answers nothing, and every
// upload answered before it is whole; the daemon goes on serving.
TEST_F(UploadTest, AKilledSessionLeavesAnsweredUploadsWhole) {
  const auto before = Pattern(3 * 1048576 + 5, 1);
  ASSERT_EQ(Upload(port_, kUser, kUserPassword, "before", before), 0);
  Client c;
  BeginUpload(c, "killed", 64 * 1048576, Pattern(8 * 1048576, 2));
  ASSERT_TRUE(WaitForBytes(Host("/data/killed"), 1048576));
  // The session of the first upload may still be on its way out: it goes too.
  std::vector<pid_t> sessions = Sessions();
  ASSERT_FALSE(sessions.empty());
  for (pid_t p : sessions) kill(p, SIGKILL);
  Response r = c.Read(false);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(SameBytes(before, ReadFile(Host("/data/before"))));
  const auto after = Pattern(2 * 1048576, 3);
  EXPECT_EQ(Upload(port_, kUser, kUserPassword, "after", after), 0);
  EXPECT_TRUE(SameBytes(after, ReadFile(Host("/data/after"))));
}

// The daemon killed while a session uploads: the session finishes on its
// own and answers only once the whole upload is in the file.
TEST_F(UploadTest, AKilledDaemonLetsItsUploadFinish) {
  const auto data = Pattern(16 * 1048576 + 3, 4);
  const std::vector<std::uint8_t> first(data.begin(), data.begin() + 4 * 1048576);
  Client c;
  BeginUpload(c, "orphan", data.size(), first);
  ASSERT_TRUE(WaitForBytes(Host("/data/orphan"), 1048576));
  StopDaemon();
  ASSERT_TRUE(c.Send(data.data() + first.size(), data.size() - first.size()));
  Response r = c.Read(false);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(SameBytes(data, ReadFile(Host("/data/orphan"))));
}

// Two sessions upload two parts of one file. The one that fails while the
// other has finished cuts nothing of the other's part, nor does it while it
// still grows the file.
TEST_F(UploadTest, AFailedPartLeavesTheOtherPartWhole) {
  constexpr std::size_t kPart = 8 * 1048576;
  const auto first = Pattern(kPart, 1), second = Pattern(kPart, 2);
  Client a;
  ASSERT_TRUE(a.Connect(port_));
  ASSERT_TRUE(a.SendLogin(kClear, kUser, kUserPassword));
  ASSERT_TRUE(a.Open(kCreate | kWrite, 0644, "parts"));
  ASSERT_TRUE(a.SendHeader(kPut, 8 + kPart));
  ASSERT_TRUE(a.Send(std::string(8, '\0')));
  ASSERT_TRUE(a.Send(first.data(), 1048576));
  ASSERT_TRUE(WaitForBytes(Host("/data/parts"), 1048576));

  Client b;
  ASSERT_TRUE(b.Connect(port_));
  ASSERT_TRUE(b.SendLogin(kClear, kUser, kUserPassword));
  ASSERT_TRUE(b.Open(kWrite, 0, "parts"));
  Response rb = b.Put(kPart, second);
  ASSERT_TRUE(rb.ok);
  ASSERT_EQ(rb.status, 0);

  // The first part goes on past its next growth of the file, then breaks off.
  ASSERT_TRUE(a.Send(first.data() + 1048576, 5 * 1048576));
  a.ShutdownWrite();
  Response ra = a.Read(false);
  ASSERT_TRUE(ra.ok);
  EXPECT_EQ(ra.status, -2);

  std::string got = ReadFile(Host("/data/parts"));
  ASSERT_EQ(got.size(), 2 * kPart);
  EXPECT_TRUE(SameBytes(second, got.substr(kPart)));
  EXPECT_TRUE(SameBytes({first.begin(), first.begin() + 6 * 1048576}, got.substr(0, 6 * 1048576)));
}

// Whatever a session writes as the password file, it stays private.
TEST_F(UploadTest, PasswordFileStaysPrivate) {
  std::string text = std::string(kAdmin) + ":" + HashFor(kAdmin, "newpass") + "\n";
  std::vector<std::uint8_t> data(text.begin(), text.end());
  ASSERT_EQ(chmod(Host("/varnholt/etc/passwd").c_str(), 0644), 0);
  ASSERT_EQ(Upload(port_, kAdmin, kAdminPassword, "/etc/passwd", data, 0644), 0);
  struct stat st;
  ASSERT_EQ(stat(Host("/varnholt/etc/passwd").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);
  EXPECT_EQ(ReadFile(Host("/varnholt/etc/passwd")), text);

  // Put in place by a rename.
  ASSERT_EQ(Upload(port_, kAdmin, kAdminPassword, "/etc/new", data, 0666), 0);
  Client c;
  ASSERT_TRUE(c.Connect(port_));
  ASSERT_TRUE(c.SendLogin(kClear, kAdmin, kAdminPassword));
  Response r = c.Rename("/etc/new", "/etc/passwd");
  ASSERT_TRUE(r.ok && r.status == 0);
  EXPECT_EQ(Word(r.data, 0), 0u);
  ASSERT_EQ(stat(Host("/varnholt/etc/passwd").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);
}

}  // namespace
}  // namespace xfer
