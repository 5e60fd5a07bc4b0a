// The frame of vrnxferd: options, password file, listening socket, and the
// accept loop that hands each connection to a child process.
#pragma once

#include <sys/time.h>

#include <cstdint>

#include "session.h"

// Fixed paths, taken under HALYARD_ROOT.
inline constexpr const char* kXferPasswordFile = "/varnholt/etc/passwd";
inline constexpr const char* kXferDefaultLog = "/varnholt/log/vrnxferd.log";
inline constexpr const char* kXferAdminRoot = "/varnholt";
inline constexpr const char* kXferUserRoot = "/data";
inline constexpr const char* kXferAdminName = "admin";
inline constexpr int kXferDefaultPort = 8080;

struct XferApp {
  std::int32_t daemonize;
  XferSession session;
  std::int32_t port;
  int sock;
  struct timeval timeout;
  char logPath[4096];
};

void appInit(XferApp* app, int argc, char** argv);
void appStartup(XferApp* app);
[[noreturn]] void appMainLoop(XferApp* app);
