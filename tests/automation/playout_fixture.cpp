/*
 * Runs child processes for the tests: a playoutsim service that stays up, and programs that run to
 * their end with their output captured. Both are launched by Spawn with their output sent to files
 * in a scratch directory and are reaped without blocking. Start tries addresses through TryStart,
 * which waits for the service to write its ready file and takes the ports and terminal name from
 * it. pid_ is -1 whenever no child is held, and Stop relies on that to do nothing when called
 * again.
 */
#include "playout_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

extern char** environ;

namespace autotest {

namespace {

// The pointers lead into the strings of v, so v must outlive the result and stay unchanged. The
// closing null marks the end for posix_spawn.
std::vector<char*> CStrings(std::vector<std::string>& v) {
  std::vector<char*> out;
  for (std::string& s : v) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Takes both lists by value because it extends the environment and needs writable strings. argv[0]
// must be a path, as PATH is not searched. Returns the pid, or -1 when the launch failed.
int Spawn(std::vector<std::string> argv, std::vector<std::string> env, const std::string& out,
          const std::string& err) {
  // The caller's entries come first: getenv takes the first match.
  for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  auto a = CStrings(argv);
  auto e = CStrings(env);
  if (posix_spawn(&pid, a[0], &fa, nullptr, a.data(), e.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

// Waits for pid at most ms; returns the wait status, or -1 when still running.
int WaitFor(int pid, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    int st;
    // The child is asked before the clock, so one that has just ended is still reaped when the
    // time is up.
    if (waitpid(pid, &st, WNOHANG) == pid) return st;
    if (std::chrono::steady_clock::now() > end) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::string Field(const std::string& text, const std::string& key, int index) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    std::string k, a, b;
    l >> k >> a >> b;
    if (k == key) return index == 1 ? a : b;
  }
  return "";
}

std::atomic<unsigned> g_address_serial{0};

std::string FreshAddress() {
  static std::mt19937 rng(static_cast<unsigned>(getpid()) * 2654435761u ^
                          static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
  unsigned n = rng() ^ (g_address_serial++ << 20);
  // 127.1.0.1 .. 127.254.255.254: never 127.0.0.1, the service's own.
  return "127." + std::to_string(1 + (n >> 16) % 254) + "." + std::to_string((n >> 8) & 0xFF) + "." +
         std::to_string(1 + n % 254);
}

}  // namespace

std::string MakeScratchDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "autotest.XXXXXX").string();
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  // mkdtemp writes the final name over the X characters, hence the writable, zero-terminated copy.
  if (mkdtemp(buf.data()) == nullptr) return "";
  return buf.data();
}

void RemoveTree(const std::string& dir) {
  std::error_code ec;
  // The error code overload keeps a failed removal from throwing, which matters in the destructor.
  if (!dir.empty()) std::filesystem::remove_all(dir, ec);
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

Playout::~Playout() {
  // The process must be gone before its directory is removed, since it writes its logs there.
  Stop();
  RemoveTree(dir_);
}

bool Playout::Start(const std::vector<std::string>& args, const std::string& address,
                    bool fixed_udp_port) {
  if (dir_.empty()) dir_ = MakeScratchDir();
  for (int attempt = 0; attempt < 20; ++attempt) {
    std::string a = address.empty() ? FreshAddress() : address;
    if (TryStart(args, a, fixed_udp_port)) return true;
    // A given address gets a single attempt; trying again makes sense just for addresses picked
    // here.
    if (!address.empty()) break;
  }
  return false;
}

bool Playout::TryStart(const std::vector<std::string>& args, const std::string& address,
                       bool fixed_udp) {
  const std::string ready = dir_ + "/ready";
  // A ready file left by an earlier start would otherwise be taken for this one's.
  unlink(ready.c_str());
  std::vector<std::string> argv = {std::string(HALYARD_BIN_DIR) + "/playoutsim", "--address", address,
                                   "--udp-port", fixed_udp ? "32896" : "0", "--tcp-port", "0",
                                   "--ready", ready};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_ = Spawn(argv, {}, dir_ + "/sim.out", dir_ + "/sim.err");
  if (pid_ < 0) return false;
  // 1000 rounds of 5 ms allow about five seconds for the service to come up.
  for (int i = 0; i < 1000; ++i) {
    if (access(ready.c_str(), F_OK) == 0) {
      std::string text = ReadFile(ready);
      address_ = address;
      udp_port_ = Field(text, "udp", 2);
      tcp_port_ = Field(text, "tcp", 2);
      foreign_port_ = Field(text, "foreign", 2);
      pty_ = Field(text, "pty", 1);
      return true;
    }
    int st;
    if (waitpid(pid_, &st, WNOHANG) == pid_) {  // could not bind: address taken
      // The child is already reaped, so its pid is forgotten and Stop cannot signal a stranger
      // that got the same number.
      pid_ = -1;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  Stop();
  return false;
}

void Playout::Stop() {
  if (pid_ < 0) return;
  kill(pid_, SIGTERM);
  if (WaitFor(pid_, 3000) == -1) {
    kill(pid_, SIGKILL);
    WaitFor(pid_, 3000);
  }
  pid_ = -1;
}

std::string Playout::Log() const { return ReadFile(dir_ + "/sim.out"); }

RunResult Run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
              int timeout_ms) {
  RunResult r;
  std::string dir = MakeScratchDir();
  int pid = Spawn(argv, env, dir + "/out", dir + "/err");
  if (pid >= 0) {
    int st = WaitFor(pid, timeout_ms);
    // On timeout the status stays -1, as it does for a program that died from a signal or never
    // started.
    if (st == -1) {
      kill(pid, SIGKILL);
      WaitFor(pid, 3000);
    } else if (WIFEXITED(st)) {
      r.status = WEXITSTATUS(st);
    }
  }
  r.out = ReadFile(dir + "/out");
  r.err = ReadFile(dir + "/err");
  RemoveTree(dir);
  return r;
}

int QueuedDatagrams(int fd) {
  // With a peek offset each peek moves on to the next datagram.
  int offset = 0;
  if (setsockopt(fd, SOL_SOCKET, SO_PEEK_OFF, &offset, sizeof offset) != 0) return -1;
  static char buf[65536];
  int n = 0;
  while (n < 64 && recv(fd, buf, sizeof buf, MSG_PEEK | MSG_DONTWAIT) >= 0) ++n;
  // Switches the peek offset off again, so that later peeks start at the front of the queue.
  offset = -1;
  setsockopt(fd, SOL_SOCKET, SO_PEEK_OFF, &offset, sizeof offset);
  return n;
}

}  // namespace autotest
