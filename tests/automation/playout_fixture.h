// Test helpers for the automation client: a scratch directory, a playoutsim
// process with its addresses, and running a program with captured output.
#pragma once

#include <string>
#include <vector>

namespace autotest {

std::string MakeScratchDir();
void RemoveTree(const std::string& dir);
std::string ReadFile(const std::string& path);

// Datagrams waiting on socket `fd`, read without taking them (-1 when the
// socket cannot tell).
int QueuedDatagrams(int fd);

// One playoutsim process; stopped (SIGTERM, then SIGKILL) by the destructor.
class Playout {
 public:
  Playout() = default;
  ~Playout();
  Playout(const Playout&) = delete;
  Playout& operator=(const Playout&) = delete;

  // Starts the stand-in with `args` (beyond its addresses) and waits until it
  // serves. address "" picks a fresh 127.x.y.z of its own with the service's
  // fixed UDP port, so parallel tests never meet; other ports are ephemeral.
  bool Start(const std::vector<std::string>& args, const std::string& address = "",
             bool fixed_udp_port = true);
  void Stop();

  const std::string& address() const { return address_; }
  std::string udp_port() const { return udp_port_; }
  std::string tcp_port() const { return tcp_port_; }
  std::string foreign_port() const { return foreign_port_; }
  const std::string& pty() const { return pty_; }
  // What the stand-in logged so far (one line per request).
  std::string Log() const;
  const std::string& dir() const { return dir_; }

 private:
  bool TryStart(const std::vector<std::string>& args, const std::string& address, bool fixed_udp);

  int pid_ = -1;
  std::string dir_;
  std::string address_, udp_port_, tcp_port_, foreign_port_, pty_;
};

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or -1 when killed
};

// Runs a program (path, then arguments) with extra environment entries
// "K=V"; killed after timeout_ms.
RunResult Run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
              int timeout_ms = 10000);

}  // namespace autotest
