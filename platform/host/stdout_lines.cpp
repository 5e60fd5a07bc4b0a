// Every program's standard output is line-buffered, whatever it is: a log
// piped to a file then ends with the last whole line when the program is
// stopped, not in the middle of one. Linked into each program (not into
// the libraries), before any output.
#include <cstdio>

namespace {

__attribute__((constructor(101))) void LineBufferStdout() {
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
}

}  // namespace
