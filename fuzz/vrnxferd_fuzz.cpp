// vrnxferd's messages on a session: the input is what a client sends on
// its connection (then it closes its side), served by the session loop of
// the daemon. First byte: bit 0 set serves a session that has logged in
// (as a user, with the session's paths under the scratch root: the process
// may write nowhere else), clear starts at the login block against a
// password table that no login matches; bit 1 set instead reads the input
// as a password file and looks its names up.
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "app.h"
#include "auth.h"
#include "session.h"
#include "support.h"

using halyard::fuzz::Check;

namespace {
XferApp app{};
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  halyard::fuzz::QuietStdout();
  const std::string data = halyard::fuzz::Root() + "/data";
  std::filesystem::create_directories(data);
  // Confined before the change of directory: libFuzzer's own directory stays
  // writable (scripts/fuzz gives it absolute paths).
  halyard::fuzz::ConfineWrites();
  Check(::chdir(data.c_str()) == 0, "the session's directory");
  app.timeout.tv_sec = 1;
  authParse("", 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  halyard::fuzz::Input in(data, size);
  const std::uint8_t mode = in.U8();
  const halyard::fuzz::Bytes wire = in.Rest();
  if (mode & 0x2) {
    AuthUser saved[kAuthUserCount];
    std::memcpy(saved, _authUsers, sizeof saved);
    authParse(reinterpret_cast<const char*>(wire.data()), wire.size());
    for (const AuthUser& u : _authUsers) {
      Check(::strnlen(u.name, sizeof u.name) < sizeof u.name && ::strnlen(u.hash, sizeof u.hash) < sizeof u.hash,
            "password table entries end inside their fields");
      authCmp(u.name, u.hash);
    }
    authCmp("admin", "abcdefghijklm");
    // Back to the table that no login matches.
    std::memcpy(_authUsers, saved, sizeof saved);
    return 0;
  }
  int sv[2];
  Check(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) == 0, "a connection");
  const int big = 1 << 20;
  ::setsockopt(sv[0], SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
  ::setsockopt(sv[1], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
  ::setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
  std::size_t sent = 0;
  while (sent < wire.size()) {
    ssize_t n = ::write(sv[0], wire.data() + sent, wire.size() - sent);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  ::shutdown(sv[0], SHUT_WR);
  XferSession s;
  sessionInit(&app, &s);
  s.socket = sv[1];
  if (mode & 0x1) {
    s.authenticated = 1;
    std::strcpy(s.user, "guest");
  }
  sessionMainLoop(&s);
  sessionCleanup(&s);
  ::close(sv[0]);
  return 0;
}
