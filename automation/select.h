// Time-limited readiness waits on one descriptor.
#pragma once

// > 0 when fd is ready to read (selectin) or write (selectout), 0 when the
// time ran out, < 0 on an error; ms < 0 waits without limit. An interruption
// by a signal is retried while time remains.
int selectin(int fd, int ms);
int selectout(int fd, int ms);
