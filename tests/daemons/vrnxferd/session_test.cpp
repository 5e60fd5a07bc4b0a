// Login and every command of the protocol against the running daemon.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "xfer_client.h"
#include "xferd_fixture.h"

namespace xfer {
namespace {

// Drives a running daemon through fresh client connections and compares the status, data and log
// lines it answers with. SetUp writes the password file and starts the daemon before each test,
// and the tests then prepare files below Host("/data"), which a logged-in session sees as its
// root. Most tests log in with LoginLong, send one command, read its reply and expect the
// connection to close. A test that needs several commands therefore opens a new client for each.
class SessionTest : public XferdTest {
 protected:
  void SetUp() override {
    XferdTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // checked here before the daemon is started.
    if (IsSkipped() || HasFatalFailure()) return;
    // An entry whose name fills its 15 characters, for the fixed-width cases.
    WritePasswd(std::string(kAdmin) + ":" + HashFor(kAdmin, kAdminPassword) + "\n" +
                "abcdefghijklmno:" + HashFor("abcdefghijklmno", "twentycharacterslong") + "\n");
    // The password file is replaced first, so the daemon starts with the two entries the tests log
    // in with.
    StartDaemon();
  }
  // A session logged in as the 15-character user into /data.
  void LoginLong(Client& c) {
    ASSERT_TRUE(c.Connect(port_));
    // The login is sent without reading an answer, so a refusal surfaces in the next reply read,
    // as LoginRootMissingIsRefused shows.
    ASSERT_TRUE(c.SendLogin(kHashed, "abcdefghijklmno", HashFor("abcdefghijklmno", "twentycharacterslong")));
  }
};

TEST_F(SessionTest, LoginModes) {
  const std::string adminHash = HashFor(kAdmin, kAdminPassword);
  struct Case {
    const char* what;
    std::uint32_t mode;
    std::string user, secret;
    std::int32_t status;
  } cases[] = {
      {"clear text", kClear, kAdmin, kAdminPassword, 0},
      {"hash", kHashed, kAdmin, adminHash, 0},
      {"wrong password", kClear, kAdmin, "wrong", -1},
      {"wrong hash", kHashed, kAdmin, "adXXXXXXXXXXX", -1},
      {"hash with the password", kHashed, kAdmin, kAdminPassword, -1},
      {"unknown user", kClear, "nobody", kAdminPassword, -1},
      {"empty user", kClear, "", kAdminPassword, -4},  // no salt: crypt() refuses
      {"one-letter user", kClear, "a", kAdminPassword, -4},
      {"mode 2", 2, kAdmin, kAdminPassword, -4},
      // Fields that fill their width with no NUL: the name is compared on its
      // first 15 characters, the 20-byte password is taken whole.
      {"16-byte name", kClear, "abcdefghijklmnop", "twentycharacterslong", 0},
      // (DES reads 8 characters: the wrong one differs early.)
      {"20-byte password, wrong", kClear, "abcdefghijklmno", "Xwentycharacterslong", -1},
      {"16-byte name, 20-byte hash field", kHashed, "abcdefghijklmnop", std::string(20, 'z'), -1},
  };
  // Each login gets its own connection, because the session closes after LoginCheck whether the
  // login succeeded or not.
  for (const Case& c : cases) {
    Client client;
    ASSERT_TRUE(client.Connect(port_)) << c.what;
    Response r = client.LoginCheck(c.mode, c.user, c.secret);
    ASSERT_TRUE(r.ok) << c.what;
    EXPECT_EQ(r.status, c.status) << c.what;
    if (c.status == 0) {
      // Only an accepted login is required to carry data: two 32-bit words with fixed values.
      ASSERT_EQ(r.data.size(), 8u) << c.what;
      EXPECT_EQ(Word(r.data, 0), 0x00010002u);
      EXPECT_EQ(Word(r.data, 4), 0x00020000u);
    }
    EXPECT_TRUE(client.WaitClosed()) << c.what;
  }
  // The log says a login happened but never carries a password.
  std::string log = Log();
  EXPECT_NE(log.find("CmdAuth: OK.\n"), std::string::npos);
  EXPECT_NE(log.find("Client error: -1\n"), std::string::npos);
  EXPECT_EQ(log.find(kAdminPassword), std::string::npos);
  // This is the first 16 characters of the 20-character password, so a copy cut short in the log
  // is caught as well.
  EXPECT_EQ(log.find("twentycharacters"), std::string::npos);
}

TEST_F(SessionTest, LoginRootMissingIsRefused) {
  // The folder goes away after SetUp has started the daemon, so the missing root is met at login
  // and not at startup. rmdir succeeds only while the folder is empty.
  ASSERT_EQ(rmdir(Host("/data").c_str()), 0);
  Client c;
  LoginLong(c);
  // The session answers the login itself and ends: a command sent after the
  // login could meet a closed connection.
  Response r = c.Read(false);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.status, -99);
  EXPECT_TRUE(c.WaitClosed());
  // The client sees just -99; the log is where the failed chroot is named.
  EXPECT_NE(Log().find("vrnCmdAuth: Failed to chroot() in /data\n"), std::string::npos);
}

// Commands with a body they refuse, or in a state they refuse: one status each.
TEST_F(SessionTest, RefusedCommands) {
  struct Case {
    const char* what;
    bool open;  // open a file first
    std::uint32_t code;
    // The length announced in the header, which may differ from the size of body. The row with 15
    // bytes for crc sends none of them, so the refusal has to come from the announced length
    // alone.
    std::uint64_t len;
    // Bodies with NUL bytes are built with an explicit size, since a plain literal would end at
    // the first NUL. The row "put at 4096" holds the offset as eight big-endian bytes, 0x10
    // followed by 0x00 at the end.
    std::string body;
    std::int32_t status;
  } cases[] = {
      {"stat without file", false, kStat, 0, "", -4},
      {"stat with a body", true, kStat, 4, "", -4},
      {"disk space with a body", false, kDiskSpace, 1, "", -4},
      {"crc without file", false, kCrc, 16, "", -4},
      {"crc of 15 bytes", true, kCrc, 15, "", -4},
      {"put without file", false, kPut, 8, std::string(8, '\0'), -4},
      {"put at 4096", true, kPut, 8, std::string("\0\0\0\0\0\0\x10\0", 8), -5},
      {"put shorter than its offset", true, kPut, 4, "", -4},
      {"open of 7 bytes", false, kOpen, 7, "", -4},
      {"open of 4095 bytes", false, kOpen, 4095, "", -4},
      {"mkdir without path", false, kMkdir, 0, "", -4},
      {"mkdir of 4095 bytes", false, kMkdir, 4095, "", -4},
      {"remove of 4095 bytes", false, kRemove, 4095, "", -4},
      {"rename of 7 bytes", false, kRename, 7, "", -4},
      {"rename of 8190 bytes", false, kRename, 8190, "", -4},
      {"rename with the new name outside", false, kRename, 10, std::string("\0\0\0\x02\0\0\0\0ab", 10), -4},
      {"unknown command", false, 0x12345678, 0, "", -99},
      {"login after login", false, kAuth, 0, "", -99},
      {"open of a missing file", false, kOpen, 12, std::string(8, '\0') + "nope", -99},
      {"body shorter than announced", false, kMkdir, 10, "abc", -2},
  };
  // The rows with open set need this file; without it they would fail on the open instead of on
  // the command.
  WriteFile(Host("/data/f"), Pattern(100, 1));
  for (const Case& c : cases) {
    Client client;
    LoginLong(client);
    if (c.open) {
      ASSERT_TRUE(client.Open(0, 0, "f"));
    }
    ASSERT_TRUE(client.SendHeader(c.code, c.len)) << c.what;
    if (!c.body.empty()) {
      ASSERT_TRUE(client.Send(c.body)) << c.what;
    }
    // Ten bytes are announced and three sent. Closing the write side gives the daemon an end of
    // stream, so it need not wait for its receive time-out.
    if (c.status == -2) client.ShutdownWrite();
    Response r = client.Read(false);
    ASSERT_TRUE(r.ok) << c.what;
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_TRUE(client.WaitClosed()) << c.what;
  }
}

TEST_F(SessionTest, ShortHeaderEndsTheSession) {
  Client c;
  LoginLong(c);
  // The explicit count sends the trailing zeros too. The stream then ends inside the header, which
  // gives the same -2 as a body cut short.
  ASSERT_TRUE(c.Send("\xF0\x02\xFF\xFF\0\0\0\0", 8));
  c.ShutdownWrite();
  Response r = c.Read(false);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.status, -2);
}

TEST_F(SessionTest, SessionWordKeepsTheSession) {
  Client c;
  LoginLong(c);
  // Length 4 stores the word; another length reads nothing; both go on.
  ASSERT_TRUE(c.SendHeader(kSessionWord, 4) && c.Send("\0\0\0\x07", 4));
  ASSERT_TRUE(c.SendHeader(kSessionWord, 0));
  // Quit's status 0 is the evidence that both messages were accepted and that the stream is still
  // in step.
  Response r = c.Quit();
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(c.WaitClosed());
}

TEST_F(SessionTest, StatAnswersSizeAndTime) {
  WriteFile(Host("/data/f"), Pattern(12345, 2));
  struct stat st;
  ASSERT_EQ(stat(Host("/data/f").c_str(), &st), 0);
  Client c;
  LoginLong(c);
  // The leading slash refers to the session's root, so this opens the file written as
  // Host("/data/f").
  ASSERT_TRUE(c.Open(0, 0, "/f"));
  Response r = c.Stat();
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.status, 0);
  // The reply is an 8-byte size, a 4-byte modification time and a 4-byte word that must be zero.
  ASSERT_EQ(r.data.size(), 16u);
  EXPECT_EQ(Word64(r.data, 0), 12345u);
  EXPECT_EQ(Word(r.data, 8), static_cast<std::uint32_t>(st.st_mtime));
  EXPECT_EQ(Word(r.data, 12), 0u);
  EXPECT_TRUE(c.WaitClosed());
}

TEST_F(SessionTest, DiskSpaceOfDataInsideTheRoot) {
  {
    // The user's root is /data, so "/data" inside it is /data/data.
    Client c;
    LoginLong(c);
    Response r = c.DiskSpace();
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.status, -99);
  }
  // With the folder made under the user's root, the same request now succeeds for a new session.
  ASSERT_EQ(mkdir(Host("/data/data").c_str(), 0755), 0);
  Client c;
  LoginLong(c);
  Response r = c.DiskSpace();
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(r.data.size(), 16u);
  EXPECT_GT(Word64(r.data, 0), 0u);
  // Real disk figures vary between machines, so only their relation is checked: the first is above
  // zero and not below the second.
  EXPECT_GE(Word64(r.data, 0), Word64(r.data, 8));
}

TEST_F(SessionTest, CrcCoversTheBytesThatEndTheRange) {
  const auto data = Pattern(300000, 3);
  WriteFile(Host("/data/c"), data);
  struct Case {
    const char* what;
    std::uint64_t offset, count;
    // The answer covers the 65536 bytes that end at offset + count, clipped to the file. Offset
    // 1000 and count 99999 end at 100999, so the range starts at 35463. A range ending at 320000
    // starts at 254464 and has 45536 bytes left before the file ends at 300000.
    std::size_t from, len;  // the bytes the answer must cover
  } cases[] = {
      {"aligned end", 0, 131072, 65536, 65536},
      {"unaligned end", 1000, 99999, 1000 + 99999 - 65536, 65536},
      {"end of file", 0, 300000, 300000 - 65536, 65536},
      {"window past the end", 300000, 20000, 320000 - 65536, 300000 - (320000 - 65536)},
      {"window wholly past the end", 400000, 0, 0, 0},
  };
  for (const Case& k : cases) {
    Client c;
    LoginLong(c);
    ASSERT_TRUE(c.Open(0, 0, "c"));
    Response r = c.Crc(k.offset, k.count);
    ASSERT_TRUE(r.ok) << k.what;
    ASSERT_EQ(r.status, 0) << k.what;
    ASSERT_EQ(r.data.size(), 8u);
    // For the window wholly past the end, len is 0 and the expected value is the checksum of no
    // bytes.
    EXPECT_EQ(Word(r.data, 0), ReferenceCrc(data.data() + k.from, k.len)) << k.what;
    EXPECT_EQ(Word(r.data, 4), 0u);
  }
  // A window that would start before the file cannot be sought.
  Client c;
  LoginLong(c);
  ASSERT_TRUE(c.Open(0, 0, "c"));
  // The window would start at 1000 - 65536 = -64536, so the answer is -6 even though the file
  // holds the requested bytes.
  Response r = c.Crc(0, 1000);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.status, -6);
}

TEST_F(SessionTest, MkdirRemoveRenameAnswerErrno) {
  // The steps build on each other and must keep their order: d is created, refused a second time,
  // renamed to e, and e is removed.
  struct Step {
    const char* what;
    std::uint32_t code;
    std::string a, b;
    std::int32_t err;
  } steps[] = {
      {"mkdir", kMkdir, "d", "", 0},
      {"mkdir again", kMkdir, "d", "", EEXIST},
      {"mkdir under a missing folder", kMkdir, "x/y", "", ENOENT},
      {"rename", kRename, "d", "e", 0},
      {"rename a missing name", kRename, "d", "f", ENOENT},
      {"remove the folder", kRemove, "e", "", 0},
      {"remove it again", kRemove, "e", "", ENOENT},
  };
  for (const Step& s : steps) {
    Client c;
    LoginLong(c);
    Response r = s.code == kRename ? c.Rename(s.a, s.b) : c.PathCommand(s.code, s.a);
    ASSERT_TRUE(r.ok) << s.what;
    // The status is 0 even when the operation failed; the errno travels in the first data word, so
    // a caller must look at both.
    ASSERT_EQ(r.status, 0) << s.what;
    ASSERT_EQ(r.data.size(), 8u) << s.what;
    EXPECT_EQ(static_cast<std::int32_t>(Word(r.data, 0)), s.err) << s.what;
    EXPECT_TRUE(c.WaitClosed()) << s.what;
  }
  struct stat st;
  EXPECT_NE(stat(Host("/data/e").c_str(), &st), 0);
}

TEST_F(SessionTest, CreatedFilesGetOnlyPermissionBits) {
  Client c;
  LoginLong(c);
  // 07755 asks for the set-user-ID, set-group-ID and sticky bits on top of 0755.
  ASSERT_TRUE(c.Open(kCreate | kWrite, 07755, "setid"));
  // Quit's reply shows that the open before it has been handled, so the file can be examined from
  // here on.
  Response r = c.Quit();
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.status, 0);
  struct stat st;
  ASSERT_EQ(stat(Host("/data/setid").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07000, 0u);
  // The exact permission bits are not compared; it is enough that the owner keeps at least one.
  EXPECT_NE(st.st_mode & 0700, 0u);
  // The log shows the mode as the client asked for it, including the bits that the file did not
  // get.
  EXPECT_NE(Log().find("CmdFileOpen: setid (flags: 0xA, mode: 7755)\n"), std::string::npos);
}

// Quit is valid directly after the login, with no file open.
TEST_F(SessionTest, QuitAnswersZero) {
  Client c;
  LoginLong(c);
  Response r = c.Quit();
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(c.WaitClosed());
}

}  // namespace
}  // namespace xfer
