// Uploads through the two transfer buffers, checked byte for byte and by
// the server's own CRC answer.
#include <fcntl.h>
#include <sys/mman.h>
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

// Pages of the file that are in the page cache.
std::size_t ResidentPages(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || st.st_size == 0) {
    if (fd >= 0) close(fd);
    return 0;
  }
  auto size = static_cast<std::size_t>(st.st_size);
  void* map = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  close(fd);
  if (map == MAP_FAILED) return ~std::size_t{0};
  std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> in((size + page - 1) / page);
  std::size_t resident = ~std::size_t{0};
  if (mincore(map, size, in.data()) == 0) {
    resident = static_cast<std::size_t>(std::count_if(in.begin(), in.end(), [](unsigned char c) { return (c & 1) != 0; }));
  }
  munmap(map, size);
  return resident;
}

// Whatever way the blocks go to the disk, they land where the open flags
// and the offset say, and an upload leaves none of them in the page cache
// (the appliance's cache belongs to playback).
TEST_F(UploadTest, LandsInPlaceAndLeavesNothingInThePageCache) {
  struct Case {
    const char* name;
    std::uint32_t flags;
    std::size_t existing;  // bytes in the file before
    std::uint64_t offset;
    std::size_t size;
  };
  const Case cases[] = {
      {"new", kCreate | kWrite | kTrunc, 0, 0, 5 * 1048576 + 12345},
      {"whole-blocks", kCreate | kWrite | kTrunc, 0, 0, 40 * 524288},
      {"appended", kWrite | kAppend, 100000, 0, 3 * 524288 + 7},
      {"patched", kWrite, 2 * 1048576, 5 * 8192, 524288 + 100},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto want = Pattern(k.existing, 11);
    if (k.existing > 0) {
      // On the disk and out of the cache, so that only the upload counts.
      WriteFile(Host(std::string("/data/") + k.name), want);
      int fd = open(Host(std::string("/data/") + k.name).c_str(), O_RDONLY);
      ASSERT_GE(fd, 0);
      fsync(fd);
      posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
      close(fd);
    }
    auto data = Pattern(k.size, 12);
    Client c;
    ASSERT_TRUE(c.Connect(port_));
    ASSERT_TRUE(c.SendLogin(kClear, kUser, kUserPassword));
    ASSERT_TRUE(c.Open(k.flags, 0644, k.name));
    Response r = c.Put(k.offset, data);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.status, 0);
    std::size_t at = (k.flags & kAppend) != 0 ? want.size() : static_cast<std::size_t>(k.offset);
    if (want.size() < at + data.size()) want.resize(at + data.size());
    std::copy(data.begin(), data.end(), want.begin() + static_cast<std::ptrdiff_t>(at));
    std::string path = Host(std::string("/data/") + k.name);
    EXPECT_EQ(ResidentPages(path), 0u);
    EXPECT_TRUE(SameBytes(want, ReadFile(path)));
  }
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
