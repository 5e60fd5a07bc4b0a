// The receiving side of an upload on its own: data from one end of a socket
// pair into a file through the transfer buffers and the disk writers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "output.h"
#include "session.h"
#include "upload.h"
#include "xfer_client.h"

namespace {

constexpr std::size_t kBlock = 512 * 1024;

using Bytes = std::vector<std::uint8_t>;

Bytes Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class UploadReceiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/xferd-receive-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/up.bin";
    outputSetVerbosity(0);
  }
  void TearDown() override {
    outputSetVerbosity(1);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  void Existing(const Bytes& bytes) {
    std::ofstream(path_, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // Runs one upload: announced data bytes at offset, of which the peer sends
  // `sent` and then ends its side. Returns the status; log gets what the
  // upload logged.
  int Run(int openFlags, std::uint64_t offset, std::size_t announced, const Bytes& sent,
          std::string* log) {
    int sv[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    int fd = open(path_.c_str(), openFlags | O_DIRECT | O_LARGEFILE, 0644);
    EXPECT_GE(fd, 0);
    if (fd >= 0 && (openFlags & O_APPEND) == 0) {
      EXPECT_EQ(lseek(fd, static_cast<off_t>(offset), SEEK_SET), static_cast<off_t>(offset));
    }
    std::thread peer([&] {
      for (std::size_t at = 0; at < sent.size();) {
        ssize_t n = send(sv[1], sent.data() + at, std::min<std::size_t>(sent.size() - at, 1 << 20), MSG_NOSIGNAL);
        if (n <= 0) break;  // the receiver stopped and closed its end
        at += static_cast<std::size_t>(n);
      }
      shutdown(sv[1], SHUT_WR);
    });
    XferSession s;
    std::memset(static_cast<void*>(&s), 0, sizeof s);
    s.socket = sv[0];
    s.file = fd;
    ::testing::internal::CaptureStderr();
    int status = uploadReceive(&s, offset, announced + 8);
    *log = ::testing::internal::GetCapturedStderr();
    close(sv[0]);
    peer.join();
    close(sv[1]);
    if (fd >= 0) close(fd);
    return status;
  }
  std::string dir_, path_;
};

TEST_F(UploadReceiveTest, DataLandsWholeOrAsFarAsItCame) {
  struct Case {
    const char* what;
    std::size_t existing;  // bytes of a file already there
    std::uint64_t offset;
    std::size_t announced, sent;
  } cases[] = {
      {"nothing", 0, 0, 0, 0},
      {"one byte", 0, 0, 1, 1},
      {"one block", 0, 0, kBlock, kBlock},
      {"a block and a byte", 0, 0, kBlock + 1, kBlock + 1},
      {"every buffer once", 0, 0, 8 * kBlock, 8 * kBlock},
      {"every buffer and a byte", 0, 0, 8 * kBlock + 1, 8 * kBlock + 1},
      {"round the buffers several times", 0, 0, 37 * kBlock + 4097, 37 * kBlock + 4097},
      {"into the middle of a longer file", 3 * kBlock + 3, 5 * 8192, kBlock + 17, kBlock + 17},
      {"past the end of a shorter file", 10000, 4 * kBlock, 700000, 700000},
      {"cut in the first block", 0, 0, 3 * kBlock, 1000},
      {"cut at a block's end", 0, 0, 20 * kBlock, 8 * kBlock},
      {"cut after several blocks", 0, 0, 40 * kBlock, 11 * kBlock + 5},
      {"cut before any data", 0, 8192, 2 * kBlock, 0},
      {"cut in the middle of a longer file", 12 * kBlock, 8192, 8 * kBlock, kBlock + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unlink(path_.c_str());
    Bytes want = xfer::Pattern(c.existing, 1);
    if (c.existing > 0) Existing(want);
    const Bytes sent = xfer::Pattern(c.sent, static_cast<std::uint32_t>(c.sent));
    std::string log;
    int status = Run(O_WRONLY | O_CREAT, c.offset, c.announced, sent, &log);
    EXPECT_EQ(status, c.sent == c.announced ? 0 : -2);
    // What arrived is in the file, and the file is no longer than that.
    if (!sent.empty()) {
      want.resize(std::max<std::size_t>(want.size(), c.offset + sent.size()));
      std::copy(sent.begin(), sent.end(), want.begin() + static_cast<std::ptrdiff_t>(c.offset));
    }
    Bytes got = Contents(path_);
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
    EXPECT_NE(log.find("CmdFilePut: Successfully received " + std::to_string(c.sent + 8) + "/" +
                       std::to_string(c.announced + 8) + " bytes.\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("write failure"), std::string::npos) << log;
  }
}

TEST_F(UploadReceiveTest, AppendsLandInOrderAtTheEnd) {
  const Bytes start = xfer::Pattern(8192, 2);
  Existing(start);
  const Bytes sent = xfer::Pattern(9 * kBlock + 300, 3);
  std::string log;
  // The offset means nothing to an append.
  EXPECT_EQ(Run(O_WRONLY | O_APPEND, 0, sent.size(), sent, &log), 0) << log;
  Bytes want = start;
  want.insert(want.end(), sent.begin(), sent.end());
  EXPECT_TRUE(Contents(path_) == want);
}

// A write that fails stops the receiver at once, though the peer has more to
// send and keeps its end open; the failure is logged once for all writers.
TEST_F(UploadReceiveTest, AFailedWriteStopsTheUpload) {
  Existing({});
  const Bytes sent = xfer::Pattern(64 * kBlock, 4);
  std::string log;
  EXPECT_EQ(Run(O_RDONLY, 0, sent.size(), sent, &log), -2);
  EXPECT_EQ(Count(log, "_vrnCmdFilePutDiskThread: write failure (code 9)\n"), 1u) << log;
  EXPECT_EQ(Count(log, "write failure"), 1u) << log;
  EXPECT_EQ(log.find("Successfully received"), std::string::npos) << log;
  struct stat st;
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
}

}  // namespace
