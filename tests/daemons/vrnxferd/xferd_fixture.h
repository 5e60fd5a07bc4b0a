// A scratch root with the daemon's fixed folders and password file, and
// vrnxferd running in it as a real process on an ephemeral loopback port.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace xfer {

inline constexpr const char* kAdmin = "admin";
inline constexpr const char* kAdminPassword = "secret";
inline constexpr const char* kUser = "user1";
inline constexpr const char* kUserPassword = "hunter2";

// crypt() of password with the protocol's salt: the name's first two characters.
std::string HashFor(const std::string& user, const std::string& password);

struct RunResult {
  int status = -1;  // exit status, or -1 when killed / timed out
  std::string out, err;
};

class XferdTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the daemon with args (a port option is added) and waits until it
  // listens there itself; with -d, pid_ is the detached daemon. inChild runs
  // in the forked child before exec.
  void StartDaemon(std::vector<std::string> args = {"-v"}, std::function<void()> inChild = {});
  void StopDaemon();
  // Starts vrnxferd with exactly these arguments; standard output and error
  // go to files of those names in the root.
  pid_t Spawn(const std::vector<std::string>& args, const std::function<void()>& inChild = {},
              const std::string& outName = "/daemon.out", const std::string& errName = "/daemon.out");
  // Runs vrnxferd to its end with the given arguments in this root.
  RunResult Run(const std::vector<std::string>& args, int seconds = 10);

  void WritePasswd(const std::string& text);
  std::string Log() const;
  std::string Host(const std::string& path) const { return root_ + path; }
  static std::string ReadFile(const std::string& path);
  static void WriteFile(const std::string& path, const std::vector<std::uint8_t>& data);

  std::string root_;
  int port_ = -1;
  pid_t pid_ = -1;
};

// The TCP port the process listens on, or -1.
int ListeningPortOf(pid_t pid);
// The processes holding a descriptor on that socket.
std::vector<pid_t> SocketHolders(unsigned long inode);

}  // namespace xfer
