#include "socket.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "halyard/fullio.h"

namespace {

[[noreturn]] void Fatal(const char* label) {
  int err = errno;
  std::perror(label);
  _exit(err);
}

}  // namespace

void socketInit() {}

int socketSocket(int family, int type, int protocol) {
  int s = socket(family, type, protocol);
  if (s < 0) Fatal("socket");
  return s;
}

int socketBind(int sock, const struct sockaddr* addr, socklen_t addrlen) {
  int r = bind(sock, addr, addrlen);
  if (r < 0) Fatal("bind");
  return r;
}

int socketListen(int sock, int backlog) {
  int r = listen(sock, backlog);
  if (r < 0) Fatal("listen");
  return r;
}

int socketSetSockOpt(int sock, int level, int name, const void* value, socklen_t len) {
  int r = setsockopt(sock, level, name, value, len);
  if (r < 0) Fatal("setsockopt");
  return r;
}

int socketAccept(int sock, struct sockaddr* addr, socklen_t* addrlen) {
  int r;
  do {
    r = accept(sock, addr, addrlen);
  } while (r < 0 && errno == EINTR);
  if (r < 0) Fatal("accept");
  return r;
}

ssize_t socketRead(int sock, void* buf, size_t len, int) { return recv(sock, buf, len, 0); }

ssize_t socketReadn(int sock, void* buf, size_t len, int) {
  auto* p = static_cast<char*>(buf);
  halyard::FullResult r =
      halyard::MoveFull(len, [&](std::size_t done, std::size_t left) { return recv(sock, p + done, left, 0); });
  return r.failed ? -1 : static_cast<ssize_t>(r.done);
}

ssize_t socketWrite(int sock, const void* buf, size_t len, int) {
  ssize_t n;
  do {
    n = send(sock, buf, len, 0);
  } while (n < 0 && errno == EINTR);
  return n;
}

ssize_t socketSendTo(int sock, const void* buf, size_t len, int flags, const struct sockaddr* to,
                     socklen_t tolen) {
  return sendto(sock, buf, len, flags, to, tolen);
}

ssize_t socketRecvFrom(int sock, void* buf, size_t len, int flags, struct sockaddr* from,
                       socklen_t* fromlen) {
  return recvfrom(sock, buf, len, flags, from, fromlen);
}

int socketShutdown(int sock, int how) { return shutdown(sock, how); }
