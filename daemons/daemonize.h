#pragma once

#include <ctime>

// Detaches from the terminal: fork, setsid, ignore SIGHUP, fork again; unless
// nochdir, change to "/"; unless noclose, put /dev/null on descriptors 0 to 2.
// Returns 0 in the grandchild, -1 on failure (the parents end with _exit(0)).
int daemonize(int nochdir, int noclose);

// ctime() of *t without its trailing newline (the C library's static buffer).
const char* _ctime(const time_t* t);
