// The password table, the protocol's CRC and the transfer buffers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "auth.h"
#include "buffer.h"
#include "crc32.h"

namespace {

struct PasswdCase {
  const char* what;
  std::string text;
  // Logins as (name, hash) that must match, and that must not.
  std::vector<std::pair<std::string, std::string>> good, bad;
};

TEST(AuthTable, PasswordFileCases) {
  const std::string longName(40, 'n');
  const std::string longHash = "abcdefghijklmnopqrstuvwxyz";
  PasswdCase cases[] = {
      {"empty file", "", {}, {{"", ""}, {"admin", "adF1BEU7zm2Iw"}}},
      {"one entry", "admin:adF1BEU7zm2Iw\n", {{"admin", "adF1BEU7zm2Iw"}}, {{"admin", "adF1BEU7zm2Ix"}, {"admi", "adF1BEU7zm2Iw"}}},
      {"no final newline", "admin:adF1BEU7zm2Iw", {{"admin", "adF1BEU7zm2Iw"}}, {}},
      {"lines without a colon are skipped",
       "# users\nnothing here\nadmin:adF1BEU7zm2Iw\n\nuser1:usXXXXXXXXXXX\n",
       {{"admin", "adF1BEU7zm2Iw"}, {"user1", "usXXXXXXXXXXX"}},
       {{"# users", ""}, {"nothing here", ""}}},
      {"only the first two entries count", "a1:h1\na2:h2\na3:h3\n", {{"a1", "h1"}, {"a2", "h2"}}, {{"a3", "h3"}}},
      {"long names and hashes are cut", longName + ":" + longHash + "\n",
       // 15 characters of the name, 13 of the hash; the login's own text is
       // compared on the same widths.
       {{longName.substr(0, 15), longHash.substr(0, 13)}, {longName.substr(0, 16), longHash}},
       {{longName.substr(0, 14), longHash.substr(0, 13)}, {longName.substr(0, 15), longHash.substr(0, 12)}}},
      {"an empty name or hash never matches", ":h1\nuser:\n", {}, {{"", "h1"}, {"user", ""}}},
      {"rest of the line after 13 characters is ignored", "u:1234567890123:extra\n",
       {{"u", "1234567890123"}, {"u", "1234567890123:extra"}}, {{"u", "123456789012"}}},
  };
  for (const PasswdCase& c : cases) {
    authParse(c.text.data(), c.text.size());
    for (const auto& [name, hash] : c.good) EXPECT_EQ(authCmp(name.c_str(), hash.c_str()), 0) << c.what << ": " << name;
    for (const auto& [name, hash] : c.bad) EXPECT_EQ(authCmp(name.c_str(), hash.c_str()), -1) << c.what << ": " << name;
  }
}

TEST(AuthTable, InitReadsAFileAndFailsOnAMissingOne) {
  char dir[] = "/tmp/xferd-auth-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/passwd";
  EXPECT_EQ(authInit(path.c_str()), -1);
  int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  std::string text = "admin:adF1BEU7zm2Iw\n";
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  // An entry that starts after the first 64 KiB is never read.
  std::string filler(65536 - text.size(), '#');
  std::string late = "user1:usXXXXXXXXXXX\n";
  ASSERT_EQ(write(fd, filler.data(), filler.size()), static_cast<ssize_t>(filler.size()));
  ASSERT_EQ(write(fd, late.data(), late.size()), static_cast<ssize_t>(late.size()));
  close(fd);
  EXPECT_EQ(authInit(path.c_str()), 0);
  EXPECT_EQ(authCmp("admin", "adF1BEU7zm2Iw"), 0);
  EXPECT_EQ(authCmp("user1", "usXXXXXXXXXXX"), -1);
  EXPECT_EQ(authInit(dir), -1);  // a folder cannot be read
  unlink(path.c_str());
  rmdir(dir);
}

TEST(Crc32, KnownValues) {
  struct Case {
    std::string data;
    std::uint32_t crc;
  } cases[] = {
      {"abc", 0x359A672Fu},
      {"", 0xFFFFFFFFu},
      {std::string(1, '\0'), 0xFFFFFFFFu},
  };
  for (const Case& c : cases) EXPECT_EQ(crc32(c.data.data(), c.data.size(), 0), c.crc) << c.data;
}

TEST(TransferBuffers, InitAlignsEveryWindowInsideItsStorage) {
  // Records at every 8-byte misalignment against a page.
  static TransferBuffer pool[4];
  ASSERT_EQ(bufferInit(pool, 4), 0);
  for (auto& b : pool) {
    EXPECT_TRUE(bufferCheck(&b));
    EXPECT_EQ(b.len, 0);
    EXPECT_EQ(b.state, BUFFER_FREE);
    EXPECT_LT(b.data - b.storage, static_cast<std::ptrdiff_t>(kTransferBufferAlign));
  }
  pool[0].len = static_cast<std::int32_t>(kTransferBufferCapacity) + 1;
  EXPECT_FALSE(bufferCheck(&pool[0]));
  pool[0].len = 0;
  pool[0].state = 4;
  EXPECT_FALSE(bufferCheck(&pool[0]));
  bufferDestroy(pool, 4);
  ASSERT_EQ(bufferInit(_buffers, kTransferBufferCount), 0);
  EXPECT_TRUE(bufferCheck(&_buffers[0]) && bufferCheck(&_buffers[1]));
  bufferDestroy(_buffers, kTransferBufferCount);
}

TEST(TransferBuffers, ABrokenBufferStopsTheDaemonAtItsChange) {
  static TransferBuffer b;
  ASSERT_EQ(bufferInit(&b, 1), 0);
  bufferSelfCheck(&b, "a sound buffer");  // returns
  b.len = -1;
  EXPECT_DEATH(bufferSelfCheck(&b, "a filled buffer"), "transfer buffer broken at a filled buffer: state 0, len -1");
  b.len = 0;
  bufferDestroy(&b, 1);
}

}  // namespace
