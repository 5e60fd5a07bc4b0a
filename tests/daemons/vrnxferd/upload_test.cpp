// Uploads through the two transfer buffers, checked byte for byte and by
// the server's own CRC answer.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// A short write by the disk writer (here: the file size limit cuts the
// second block) fails the upload instead of reporting success.
TEST_F(UploadTest, ShortWriteFailsTheUpload) {
  StopDaemon();
  StartDaemon({}, [] {
    rlimit lim{600000, 600000};
    setrlimit(RLIMIT_FSIZE, &lim);
  });
  EXPECT_EQ(Upload(port_, kUser, kUserPassword, "big", Pattern(524288 + 100000, 3)), -2);
  EXPECT_EQ(Upload(port_, kUser, kUserPassword, "small", Pattern(500000, 4)), 0);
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
