/*
 * Checks the full-transfer helpers in two ways: a scripted step function drives MoveFull through
 * short, interrupted, ended and failed transfers without a file, and a temporary file exercises
 * the descriptor helpers. The second test keeps one descriptor and its file offset from step to
 * step, so its order matters.
 */
#include "halyard/fullio.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

// One step of a scripted transfer: the count it moves, or -1 with an errno.
struct Step {
  ssize_t moved;
  int error;
};

halyard::FullResult Scripted(std::size_t n, const std::vector<Step>& steps, std::vector<std::size_t>* asked) {
  std::size_t next = 0;
  // When the script runs out, a step moves 0, which MoveFull takes as the end of data, so a call
  // too many shows up in `asked` instead of reading past `steps`.
  return halyard::MoveFull(n, [&](std::size_t done, std::size_t left) -> ssize_t {
    asked->push_back(done);
    const Step s = next < steps.size() ? steps[next++] : Step{0, 0};
    EXPECT_LE(s.moved, static_cast<ssize_t>(left));
    if (s.moved < 0) errno = s.error;
    return s.moved;
  });
}

}  // namespace

TEST(FullIo, RetriesInterruptedAndShortStepsUntilDoneEndOrError) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::size_t done;
    bool failed;
    // An EINTR step adds nothing: after 4 bytes and an interruption the next step starts at 4
    // again, giving {0, 4, 4}.
    std::vector<std::size_t> asked;  // `done` at each step
  } cases[] = {
      {"one step", {{10, 0}}, 10, false, {0}},
      {"short steps", {{3, 0}, {3, 0}, {4, 0}}, 10, false, {0, 3, 6}},
      {"interrupted", {{4, 0}, {-1, EINTR}, {6, 0}}, 10, false, {0, 4, 4}},
      {"end of data", {{4, 0}, {0, 0}}, 4, false, {0, 4}},
      {"error after data", {{4, 0}, {-1, EIO}}, 4, true, {0, 4}},
      {"error at once", {{-1, EBADF}}, 0, true, {0}},
  };
  for (const Case& c : cases) {
    std::vector<std::size_t> asked;
    halyard::FullResult r = Scripted(10, c.steps, &asked);
    EXPECT_EQ(r.done, c.done) << c.what;
    EXPECT_EQ(r.failed, c.failed) << c.what;
    EXPECT_EQ(asked, c.asked) << c.what;
  }
}

TEST(FullIo, FileHelpersMoveWholeBuffersAndReportTheEnd) {
  char path[] = "/tmp/fullio_test.XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // The open descriptor keeps the unlinked file usable, and no name stays in /tmp if an assertion
  // ends the test early.
  unlink(path);
  std::vector<std::uint8_t> data(200000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
  ASSERT_TRUE(halyard::WriteFull(fd, data.data(), data.size()));
  ASSERT_TRUE(halyard::PwriteFull(fd, "abc", 3, 10));
  data[10] = 'a', data[11] = 'b', data[12] = 'c';
  std::uint8_t head[16];
  ASSERT_EQ(halyard::PreadFull(fd, head, sizeof head, 0), 16);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(head + 10), 3), "abc");
  // Past the end: fewer bytes, no error.
  EXPECT_EQ(halyard::PreadFull(fd, head, sizeof head, static_cast<off_t>(data.size()) - 5), 5);
  ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
  std::vector<std::uint8_t> back;
  EXPECT_FALSE(halyard::ReadAll(fd, back, data.size() - 1));  // over the limit
  // The refused read may have moved the offset, so rewind before reading again.
  ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
  ASSERT_TRUE(halyard::ReadAll(fd, back, data.size()));
  EXPECT_EQ(back, data);
  // Closed before the last checks, which need a descriptor that fails with EBADF.
  close(fd);
  EXPECT_EQ(halyard::ReadFull(fd, head, sizeof head), -1);
  EXPECT_FALSE(halyard::WriteFull(fd, head, sizeof head));
  EXPECT_EQ(errno, EBADF);
}
