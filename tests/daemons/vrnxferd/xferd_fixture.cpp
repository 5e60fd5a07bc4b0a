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

}  // namespace

unsigned long ListeningInode(int port) {
  for (const Listener& l : Listeners()) {
    if (l.port == port) return l.inode;
  }
  return 0;
}

int ListeningPortOf(pid_t pid) {
  std::error_code ec;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::error_code ec2;
    std::string link = std::filesystem::read_symlink(fd.path(), ec2).string();
    if (link.rfind("socket:[", 0) != 0) continue;
    unsigned long inode = std::stoul(link.substr(8));
    for (const Listener& l : Listeners()) {
      if (l.inode == inode) return l.port;
    }
  }
  return -1;
}

pid_t SocketOwner(unsigned long inode) {
  std::string want = "socket:[" + std::to_string(inode) + "]";
  for (const auto& proc : std::filesystem::directory_iterator("/proc")) {
    std::string name = proc.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator(proc.path() / "fd", ec)) {
      std::error_code ec2;
      if (std::filesystem::read_symlink(fd.path(), ec2).string() == want) return std::stoi(name);
    }
  }
  return -1;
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
    for (int waited = 0; waited < 10000; waited += 10) {
      if (ListeningInode(port) != 0) {
        pid_ = pid;
        port_ = port;
        return;
      }
      int st = 0;
      if (waitpid(pid, &st, WNOHANG) == pid) break;  // bind lost a race: try another port
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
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
