#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "daemonize.h"
#include "socket.h"
#include "socket_in64.h"

TEST(SocketIn64, SwapsToNetworkOrder) {
  std::uint64_t v = 0x0102030405060708ull;
  std::uint64_t n = hton64(v);
  unsigned char bytes[8];
  std::memcpy(bytes, &n, 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(bytes[i], i + 1) << i;
  EXPECT_EQ(ntoh64(n), v);
}

TEST(SocketReadn, ReturnsWhatArrivedBeforeClose) {
  struct Case {
    size_t sent;
    size_t asked;
    ssize_t want;
  } cases[] = {{0, 16, 0}, {5, 16, 5}, {16, 16, 16}, {20, 16, 16}};
  for (const Case& c : cases) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    char out[32];
    std::memset(out, 'x', sizeof out);
    for (size_t i = 0; i < c.sent; ++i) ASSERT_EQ(socketWrite(sv[1], out + i, 1, 0), 1);
    close(sv[1]);
    char in[32];
    EXPECT_EQ(socketReadn(sv[0], in, c.asked, 0), c.want) << c.sent;
    close(sv[0]);
  }
}

TEST(SocketWrappers, SetUpFailureExitsWithErrno) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    socketListen(-1, 1);  // EBADF
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), EBADF);
}

TEST(Ctime, DropsTheNewline) {
  time_t t = 0;
  const char* text = _ctime(&t);
  ASSERT_GT(std::strlen(text), 0u);
  EXPECT_EQ(std::strchr(text, '\n'), nullptr);
}

TEST(Daemonize, KeepsDescriptorsWithNoclose) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], 1);
    if (daemonize(1, 1) != 0) _exit(3);
    // The grandchild still writes into the pipe through descriptor 1.
    (void)!write(1, "ok", 2);
    _exit(0);
  }
  close(fds[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  char buf[8] = {};
  ssize_t n = read(fds[0], buf, sizeof buf);
  close(fds[0]);
  EXPECT_EQ(n, 2);
  EXPECT_STREQ(buf, "ok");
}
