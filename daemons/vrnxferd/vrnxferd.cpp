#include <arpa/inet.h>
#include <fcntl.h>
#include <getopt.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "app.h"
#include "auth.h"
#include "daemonize.h"
#include "halyard/hostroot.h"
#include "output.h"
#include "port_option.h"
#include "socket.h"

namespace {

void printUsage() {
  std::printf(
      "USAGE: vrnxferd.out [OPTIONS]\n\t-v            : verbose mode\n\t-d            : daemonize "
      "application\n\t-l <filename> : set the log file destination (default \"%s\")\n\t-n <port>     : "
      "set the server port (default \"%d\")\n",
      kXferDefaultLog, kXferDefaultPort);
}

void onSignalSIGCHLD(int signo) {
  if (signo != SIGCHLD) return;
  int saved = errno;
  int status;
  while (waitpid(-1, &status, WNOHANG) > 0) {
  }
  errno = saved;
}

using Handler = void (*)(int);

Handler _signal(int signo, Handler handler) {
  struct sigaction act = {}, old = {};
  act.sa_handler = handler;
  sigemptyset(&act.sa_mask);
  act.sa_flags = 0;  // no SA_RESTART: SIGCHLD interrupts accept, which is repeated
  if (sigaction(signo, &act, &old) < 0) return reinterpret_cast<Handler>(-1);
  return old.sa_handler;
}

// Set-up failures that the socket wrappers do not cover end the same way.
[[noreturn]] void Fatal(const char* label) {
  int err = errno;
  std::perror(label);
  _exit(err);
}

}  // namespace

void appInit(XferApp* app, int argc, char** argv) {
  std::memset(static_cast<void*>(app), 0, sizeof *app);
  app->port = kXferDefaultPort;
  app->sock = -1;
  app->timeout.tv_sec = 30;
  app->timeout.tv_usec = 0;
  halyard::HostPathBuf(app->logPath, sizeof app->logPath, kXferDefaultLog);
  if (_signal(SIGCHLD, onSignalSIGCHLD) == reinterpret_cast<Handler>(-1)) Fatal("_signal");
  // A file size limit makes an upload's write fail (EFBIG) instead of
  // ending its session without an answer.
  signal(SIGXFSZ, SIG_IGN);

  int opt;
  while ((opt = getopt(argc, argv, "vdl:n:")) != -1) {
    switch (opt) {
      case 'v':
        outputSetVerbosity(0);
        break;
      case 'd':
        app->daemonize = 1;
        break;
      case 'l':
        // A path the user chose is taken as given, cut to the buffer.
        std::snprintf(app->logPath, sizeof app->logPath, "%s", optarg);
        break;
      case 'n':
        if (!ParsePortOption(optarg, &app->port)) {
          printUsage();
          std::exit(0);
        }
        break;
      default:
        printUsage();
        std::exit(0);
    }
  }

  // Load the time zone now: a session changes its root and would no longer
  // find it, and its log lines carry local time.
  tzset();

  std::string passwd = halyard::HostPath(kXferPasswordFile);
  if (authInit(passwd.c_str()) != 0) {
    std::printf("authInit: An error occurs while processing password file \"%s\".\n", passwd.c_str());
    std::exit(-1);
  }
}

void appStartup(XferApp* app) {
  socketInit();
  app->sock = socketSocket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  addr.sin_port = htons(static_cast<std::uint16_t>(app->port & 0xFFFF));
  // Ended sessions leave their connections in TIME-WAIT on this port; a
  // restart must not wait for them to expire.
  int reuse = 1;
  socketSetSockOpt(app->sock, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  socketBind(app->sock, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr);
  // The send buffer is small: the daemon only sends replies. The receive
  // buffer is left to the kernel, which grows it with the connection's
  // speed: a fixed 32 KiB one holds an upload to a fraction of the disk.
  int size = 32768;
  socketSetSockOpt(app->sock, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  socketListen(app->sock, 5);

  // Opened before detaching so that a relative -l path means what the user
  // meant; a log that cannot be opened must not leave descriptor 2 free for
  // a client's socket to take.
  int log = open(app->logPath, O_WRONLY | O_CREAT | O_APPEND | O_LARGEFILE | O_CLOEXEC, 0600);
  if (log < 0) {
    std::fprintf(stderr, "vrnxferd: cannot open log file \"%s\": %s\n", app->logPath, std::strerror(errno));
  }
  if (app->daemonize) (void)daemonize(0, 0);
  if (log < 0) log = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (log >= 0 && log != 2) {
    dup2(log, 2);
    close(log);
  }
  // Descriptor 2 is inherited by every session child.
  fcntl(2, F_SETFD, 0);
}

void appMainLoop(XferApp* app) {
  for (;;) {
    XferSession* s = &app->session;
    sessionInit(app, s);
    struct sockaddr_in peer = {};
    socklen_t peerLen = sizeof peer;
    int c = accept(app->sock, reinterpret_cast<struct sockaddr*>(&peer), &peerLen);
    if (c < 0) {
      if (errno == EINTR) continue;
      // One bad connection (or a full descriptor table) never ends the daemon:
      // it says why, as the socket wrappers do, and goes on.
      int err = errno;
      std::perror("accept");
      if (err == EMFILE || err == ENFILE || err == ENOBUFS || err == ENOMEM) usleep(100 * 1000);
      continue;
    }
    s->socket = c;
    s->peer = peer.sin_addr;
    if (setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &app->timeout, sizeof app->timeout) < 0 ||
        setsockopt(c, SOL_SOCKET, SO_SNDTIMEO, &app->timeout, sizeof app->timeout) < 0) {
      std::perror("setsockopt");
      close(c);
      continue;
    }
    pid_t pid = fork();
    if (pid < 0) {
      outputWrite(0, "ERROR: Failed to spawn child process.\n");
      close(c);
      continue;
    }
    if (pid == 0) {
      close(app->sock);
      int status = sessionMainLoop(s);
      sessionCleanup(s);
      _exit(status);
    }
    close(c);
  }
}

int main(int argc, char** argv) {
  static XferApp app;
  appInit(&app, argc, argv);
  appStartup(&app);
  appMainLoop(&app);
}
