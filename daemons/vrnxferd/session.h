// One connection of vrnxferd: the login block, then commands until one ends
// the session. Runs in the connection's own child process.
#pragma once

#include <netinet/in.h>
#include <sys/time.h>

#include <cstdint>

struct XferApp;

struct XferSession {
  std::int32_t authenticated;
  struct in_addr peer;
  std::int32_t socket;
  char path[4096];  // path of the last open command
  std::int32_t file;
  char user[16];
  std::uint32_t sessionWord;
  const struct timeval* timeout;
};

// Clears the session, sets socket and file to -1, points timeout at the
// application's time value.
void sessionInit(XferApp* app, XferSession* session);

// Runs the session; returns its last status (0 or a negative code).
int sessionMainLoop(XferSession* session);

// Sends the 16-byte status reply.
int sessionReply(XferSession* session, int status);

// Closes the session's file and socket where they are open.
void sessionCleanup(XferSession* session);

// What the socket wrappers are given as time-out (they take it and leave the
// limit to the socket options).
inline int sessionTimeout(const XferSession* s) {
  return s->timeout != nullptr ? static_cast<int>(s->timeout->tv_sec) : 0;
}
