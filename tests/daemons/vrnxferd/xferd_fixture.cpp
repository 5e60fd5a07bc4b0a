#include "xferd_fixture.h"

#include <arpa/inet.h>
#include <crypt.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace xfer {

namespace {

int PickPort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = -1;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
    port = ntohs(a.sin_port);
  }
  close(s);
  return port;
}

std::vector<char*> Argv(const std::string& prog, const std::vector<std::string>& args) {
  std::vector<char*> v;
  v.push_back(const_cast<char*>(prog.c_str()));
  for (const auto& a : args) v.push_back(const_cast<char*>(a.c_str()));
  v.push_back(nullptr);
  return v;
}

// Waits for the child for at most ms; -1 if it still runs.
int WaitExit(pid_t pid, int ms) {
  for (int waited = 0; waited <= ms; waited += 10) {
    int st = 0;
    pid_t r = waitpid(pid, &st, WNOHANG);
    if (r == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : 1000 + WTERMSIG(st);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

}  // namespace

std::string HashFor(const std::string& user, const std::string& password) {
  const char* h = crypt(password.c_str(), user.substr(0, 2).c_str());
  return h != nullptr ? std::string(h) : std::string();
}

namespace {

struct Listener {
  int port;
  unsigned long inode;
};

// The TCP sockets in the listening state, from /proc/net/tcp.
std::vector<Listener> Listeners() {
  std::vector<Listener> out;
  std::ifstream in("/proc/net/tcp");
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string sl, local, remote, st, queues, timer, retr, uid, timeout;
    unsigned long inode = 0;
    f >> sl >> local >> remote >> st >> queues >> timer >> retr >> uid >> timeout >> inode;
    auto colon = local.find(':');
    if (colon == std::string::npos || st != "0A") continue;
    out.push_back({std::stoi(local.substr(colon + 1), nullptr, 16), inode});
  }
  return out;
}

// The names in a directory; processes and descriptors come and go while
// /proc is read, so a vanished entry just ends the list.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec), end;
  while (!ec && it != end) {
    out.push_back(it->path().filename().string());
    it.increment(ec);
  }
  return out;
}

std::string LinkOf(const std::string& path) {
  std::error_code ec;
  return std::filesystem::read_symlink(path, ec).string();
}

// True when the process is the daemon a -d start detached into: it runs
// our binary with our HALYARD_ROOT, in a session of its own that it does not
// lead (the process that called setsid() forked it and ended).
bool IsOurDetachedDaemon(pid_t pid, const std::string& root) {
  pid_t sid = getsid(pid);
  if (sid < 0 || sid == pid || sid == getsid(0)) return false;
  std::string proc = "/proc/" + std::to_string(pid);
  std::string exe = LinkOf(proc + "/exe");
  std::error_code ec;
  if (exe.empty() || !std::filesystem::equivalent(exe, std::string(HALYARD_BIN_DIR) + "/vrnxferd", ec)) return false;
  std::ifstream in(proc + "/environ", std::ios::binary);
  std::string want = "HALYARD_ROOT=" + root, var;
  while (std::getline(in, var, '\0')) {
    if (var == want) return true;
  }
  return false;
}

}  // namespace

int ListeningPortOf(pid_t pid) {
  std::string dir = "/proc/" + std::to_string(pid) + "/fd/";
  for (const std::string& fd : Entries(dir)) {
    std::string link = LinkOf(dir + fd);
    if (link.rfind("socket:[", 0) != 0) continue;
    unsigned long inode = std::stoul(link.substr(8));
    for (const Listener& l : Listeners()) {
      if (l.inode == inode) return l.port;
    }
  }
  return -1;
}

std::vector<pid_t> SocketHolders(unsigned long inode) {
  std::vector<pid_t> out;
  std::string want = "socket:[" + std::to_string(inode) + "]";
  for (const std::string& name : Entries("/proc")) {
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string dir = "/proc/" + name + "/fd/";
    for (const std::string& fd : Entries(dir)) {
      if (LinkOf(dir + fd) == want) {
        out.push_back(std::stoi(name));
        break;
      }
    }
  }
  return out;
}


void XferdTest::SetUp() {
  if (geteuid() != 0) GTEST_SKIP() << "vrnxferd changes its root per session: the tests need root";
  char tmpl[] = "/tmp/xferd-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  root_ = tmpl;
  for (const char* d : {"/varnholt", "/varnholt/etc", "/varnholt/log", "/data"}) {
    ASSERT_EQ(mkdir(Host(d).c_str(), 0755), 0) << d;
  }
  WritePasswd(std::string(kAdmin) + ":" + HashFor(kAdmin, kAdminPassword) + "\n" + kUser + ":" +
              HashFor(kUser, kUserPassword) + "\n");
}

void XferdTest::TearDown() {
  StopDaemon();
  if (!root_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
}

void XferdTest::WritePasswd(const std::string& text) {
  std::string path = Host("/varnholt/etc/passwd");
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
}

pid_t XferdTest::Spawn(const std::vector<std::string>& args, const std::function<void()>& inChild,
                       const std::string& outName, const std::string& errName) {
  std::string prog = std::string(HALYARD_BIN_DIR) + "/vrnxferd";
  auto argv = Argv(prog, args);
  std::string out = Host(outName), err = Host(errName);
  pid_t pid = fork();
  if (pid == 0) {
    setenv("HALYARD_ROOT", root_.c_str(), 1);
    int null = open("/dev/null", O_RDONLY);
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    dup2(null, 0);
    dup2(o, 1);
    dup2(e, 2);
    if (inChild) inChild();
    execv(prog.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

void XferdTest::StartDaemon(std::vector<std::string> args, std::function<void()> inChild) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    int port = PickPort();
    ASSERT_GT(port, 0);
    std::vector<std::string> full = args;
    full.push_back("-n");
    full.push_back(std::to_string(port));
    pid_t pid = Spawn(full, inChild);
    ASSERT_GE(pid, 0);
    // Some socket listening on the port is not enough: another process may
    // have taken the port between the pick and the daemon's bind. It must be
    // the daemon just started or, with -d, the process it detached into
    // (whose starter has ended well by then).
    bool detaching = std::find(args.begin(), args.end(), "-d") != args.end();
    bool ended = false;
    for (int waited = 0; waited < 10000; waited += 10) {
      int st = 0;
      if (!ended && waitpid(pid, &st, WNOHANG) == pid) {
        ended = true;
        if (!detaching || !WIFEXITED(st) || WEXITSTATUS(st) != 0) break;  // bind lost a race: another port
      }
      pid_t owner = -1;
      for (const Listener& l : Listeners()) {
        if (l.port != port) continue;
        for (pid_t p : SocketHolders(l.inode)) {
          if (detaching ? ended && IsOurDetachedDaemon(p, root_) : p == pid) owner = p;
        }
      }
      if (owner > 0) {
        pid_ = owner;
        port_ = port;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  FAIL() << "vrnxferd did not start: " << ReadFile(Host("/daemon.out"));
}

void XferdTest::StopDaemon() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  // A detached daemon is not our child: wait until it is gone.
  if (waitpid(pid_, nullptr, 0) < 0) {
    for (int i = 0; i < 500 && kill(pid_, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
}

RunResult XferdTest::Run(const std::vector<std::string>& args, int seconds) {
  unlink(Host("/run.out").c_str());
  unlink(Host("/run.err").c_str());
  pid_t pid = Spawn(args, {}, "/run.out", "/run.err");
  RunResult r;
  r.status = WaitExit(pid, seconds * 1000);
  if (r.status < 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  r.out = ReadFile(Host("/run.out"));
  r.err = ReadFile(Host("/run.err"));
  return r;
}

std::string XferdTest::Log() const { return ReadFile(Host("/varnholt/log/vrnxferd.log")); }

std::string XferdTest::ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void XferdTest::WriteFile(const std::string& path, const std::vector<std::uint8_t>& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

}  // namespace xfer
