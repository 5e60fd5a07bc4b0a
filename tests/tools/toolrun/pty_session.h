// Driving an interactive tool through a pseudo-terminal.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace halyard::test {

class PtySession {
 public:
  // Starts HALYARD_BIN_DIR/program on a new terminal, HALYARD_ROOT=root,
  // a dumb terminal and no readline init file.
  PtySession(const std::string& program, const std::vector<std::string>& args, const std::string& root);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Reads until the output since the last match holds `text` (line feeds
  // as "\n"); false after
  // timeout_ms or when the program's terminal closes first.
  bool WaitFor(const std::string& text, int timeout_ms = 10000);
  void Send(const std::string& bytes);
  // Types a line and its carriage return, as a user does.
  void Line(const std::string& text) { Send(text + "\r"); }
  // End of input at the start of a line (Ctrl-D).
  void Eof() { Send("\x04"); }
  // Reads to the end and returns the exit status (-1000 after the time limit).
  int Finish(int timeout_ms = 10000);

  // Everything the program wrote, with the terminal's "\r\n" made "\n".
  std::string Output() const;

 private:
  bool ReadSome(int timeout_ms);

  pid_t pid_ = -1;
  int master_ = -1;
  std::string raw_;
  std::size_t mark_ = 0;  // in Output()
  bool closed_ = false;
};

}  // namespace halyard::test
