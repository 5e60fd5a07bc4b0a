#include "daemonize.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

int daemonize(int nochdir, int noclose) {
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid > 0) _exit(0);
  if (setsid() < 0) return -1;
  if (signal(SIGHUP, SIG_IGN) == SIG_ERR) return -1;
  pid = fork();
  if (pid < 0) return -1;
  if (pid > 0) _exit(0);
  if (!nochdir && chdir("/") < 0) return -1;
  if (!noclose) {
    close(0);
    close(1);
    close(2);
    // /dev/null is the host's own, not a node of the board.
    (void)open("/dev/null", O_RDONLY);
    (void)open("/dev/null", O_RDWR);
    (void)open("/dev/null", O_RDWR);
  }
  return 0;
}

const char* _ctime(const time_t* t) {
  char* text = ctime(t);
  if (text == nullptr) return "";
  std::size_t n = std::strlen(text);
  if (n > 0 && text[n - 1] == '\n') text[n - 1] = '\0';
  return text;
}
