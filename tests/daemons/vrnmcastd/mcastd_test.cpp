// vrnmcastd as a real process. Datagrams are received inside a network
// namespace that the test makes, with multicast routed over its loopback.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "halyard/testing/wait_until.h"
#include "halyard/version.h"

namespace {

// Runs the built vrnmcastd binary as a child process and judges it by its datagrams, its output
// and its exit status. The network tests go through InNamespace, which forks, enters a new network
// namespace and runs the test body there. That body starts the daemon with Start and passes its
// verdict back as an exit code plus a message, because a gtest assertion failing in a forked child
// would not reach the parent. The option test needs no namespace and forks the program directly.
constexpr int kSkip = 77;

std::string Program() { return std::string(HALYARD_BIN_DIR) + "/vrnmcastd"; }

// The argv pointers refer to the strings in prog and args, so both must stay alive until the fork
// has copied them. The caller owns the returned pid and has to kill and reap it.
pid_t Start(const std::vector<std::string>& args, const std::string& out) {
  std::string prog = Program();
  std::vector<char*> argv{prog.data()};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(o, 1);
    // Both streams share one open file and so one offset, which keeps errors and normal output
    // from overwriting each other.
    dup2(o, 2);
    execv(prog.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A scratch folder for the daemon's output, removed at the end of the test.
struct Scratch {
  Scratch() {
    char tmpl[] = "/tmp/mcastd-XXXXXX";
    // When mkdtemp fails, path stays empty and the destructor removes nothing.
    if (mkdtemp(tmpl) != nullptr) path = tmpl;
  }
  ~Scratch() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

// Runs body in a child inside a fresh network namespace. The child reports
// a message through a pipe and exits 0 (pass), kSkip, or anything else.
struct Outcome {
  int code;
  std::string message;
};

// With configure false the namespace keeps its loopback down, as a new one starts. A failed
// unshare or ip command becomes kSkip rather than a failure, since both depend on the rights and
// tools of the machine.
Outcome InNamespace(bool configure, const std::function<int(std::string*)>& body) {
  int fds[2];
  if (pipe(fds) != 0) return {1, "pipe"};
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::string msg;
    int code = 0;
    if (unshare(CLONE_NEWNET) != 0) {
      msg = std::string("no network namespace: ") + std::strerror(errno);
      code = kSkip;
    } else if (configure &&
               std::system("ip link set lo up && ip link set lo multicast on && "
                           "ip route add 224.0.0.0/4 dev lo") != 0) {
      msg = "cannot route multicast over the namespace's loopback";
      code = kSkip;
    } else {
      code = body(&msg);
    }
    (void)!write(fds[1], msg.data(), msg.size());
    // _exit skips destructors and exit handlers, so the child cannot remove the Scratch folder
    // that the parent still uses.
    _exit(code);
  }
  // The parent must drop its own write end, or the read loop below would never see end of file.
  close(fds[1]);
  std::string msg;
  char buf[512];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) msg.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int st = 0;
  // Reaping comes after the pipe is drained; a child blocked on a full pipe could otherwise never
  // exit.
  waitpid(pid, &st, 0);
  // A child ended by a signal has no exit status and counts as failure code 1.
  return {WIFEXITED(st) ? WEXITSTATUS(st) : 1, msg};
}

// A member of the group on the loopback, bound to the port.
int Member(const char* group, int port) {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  int one = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  // The socket is bound to the wildcard address because the datagrams are addressed to the group,
  // not to the loopback's own address.
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
  ip_mreq m{};
  inet_pton(AF_INET, group, &m.imr_multiaddr);
  m.imr_interface.s_addr = htonl(INADDR_LOOPBACK);
  if (setsockopt(s, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) != 0) return -1;
  return s;
}

// Receives one datagram within ms; its length, or -1.
ssize_t Receive(int s, std::vector<unsigned char>* data, int ms) {
  pollfd p{s, POLLIN, 0};
  if (poll(&p, 1, ms) != 1) return -1;
  // The buffer exceeds the expected 1024 bytes, so a datagram of 1500 bytes is reported with its
  // real length instead of being cut to a passing size.
  data->assign(4096, 0xEE);
  ssize_t n = recv(s, data->data(), data->size(), 0);
  if (n >= 0) data->resize(static_cast<std::size_t>(n));
  return n;
}

// An empty result means the datagram is right; otherwise the string names the first difference
// found.
std::string CheckDatagram(const std::vector<unsigned char>& d) {
  if (d.size() != 1024) return "length " + std::to_string(d.size());
  std::string text(HALYARD_VERSION_FULL);
  if (std::memcmp(d.data(), text.data(), text.size()) != 0) return "text differs";
  // All bytes after the text must be zero: with a 20-character version, bytes 20 to 1023 are
  // checked.
  for (std::size_t i = text.size(); i < d.size(); ++i) {
    if (d[i] != 0) return "byte " + std::to_string(i) + " is not zero";
  }
  return "";
}

TEST(Vrnmcastd, SendsTheVersionToTheGroup) {
  struct Case {
    std::vector<std::string> args;
    const char* group;
    int port;
    bool second;  // also wait for the next datagram, 5 s later
  } cases[] = {
      {{}, "224.1.1.50", 8181, true},
      {{"-a", "224.1.1.77", "-n", "9000"}, "224.1.1.77", 9000, false},
  };
  Scratch scratch;
  const std::string& dir = scratch.path;
  for (const Case& c : cases) {
    Outcome o = InNamespace(true, [&](std::string* msg) {
      // The socket joins before the daemon starts, so the first datagram is queued even if it is
      // sent at once.
      int s = Member(c.group, c.port);
      if (s < 0) {
        *msg = "cannot join the group on the loopback";
        return kSkip;
      }
      pid_t pid = Start(c.args, dir + "/out");
      std::vector<unsigned char> d;
      auto start = std::chrono::steady_clock::now();
      int code = 0;
      if (Receive(s, &d, 6000) < 0) {
        *msg = "no datagram within 6 s: " + ReadText(dir + "/out");
        code = 1;
      } else if (!(*msg = CheckDatagram(d)).empty()) {
        code = 1;
      } else if (c.second) {
        if (Receive(s, &d, 7000) < 0) {
          *msg = "no second datagram";
          code = 1;
        } else {
          auto gap = std::chrono::steady_clock::now() - start;
          // The clock starts right after the fork, so the gap includes the wait for the first
          // datagram. The limit of 4500 ms leaves half a second of slack below the 5 s interval.
          if (gap < std::chrono::milliseconds(4500)) {
            *msg = "second datagram too early";
            code = 1;
          }
        }
      }
      // The daemon inherited the write end of the result pipe. Left alive, it would keep the
      // parent's read loop in InNamespace waiting after this child has exited.
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return code;
    });
    // GTEST_SKIP returns from the test, so the remaining cases are not tried either.
    if (o.code == kSkip) GTEST_SKIP() << o.message;
    EXPECT_EQ(o.code, 0) << c.group << ": " << o.message;
  }
}

TEST(Vrnmcastd, ReportsSendErrorsInTheForeground) {
  Scratch scratch;
  const std::string& dir = scratch.path;
  // A namespace whose loopback is down has no route to the group.
  Outcome o = InNamespace(false, [&](std::string* msg) {
    pid_t pid = Start({}, dir + "/out");
    halyard::testing::WaitUntil([&] { return ReadText(dir + "/out").rfind("sendto: ", 0) == 0; });
    int st = 0;
    // WNOHANG yields 0 only while the daemon is still running, so this has to be asked before the
    // kill. A send error must be reported without ending the process.
    bool running = waitpid(pid, &st, WNOHANG) == 0;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    *msg = ReadText(dir + "/out");
    return running && msg->rfind("sendto: ", 0) == 0 ? 0 : 1;
  });
  if (o.code == kSkip) GTEST_SKIP() << o.message;
  EXPECT_EQ(o.code, 0) << o.message;
}

TEST(Vrnmcastd, Options) {
  const std::string usage =
      "USAGE:  vrnmcastd.out [OPTIONS]\n\t-d        : daemonize application\n\t-n <port> : set the server port "
      "(default \"8181\")\n\t-a <addr> : IPv4 multicast address (default \"224.1.1.50\")\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {{"-x"}, 0, usage},
      {{"-n"}, 0, usage},
      {{"-a"}, 0, usage},
      {{"-a", "224.1.1"}, 255, "-a: Invalid address\n"},
      {{"-a", "example"}, 255, "-a: Invalid address\n"},
  };
  Scratch scratch;
  const std::string& dir = scratch.path;
  for (const Case& c : cases) {
    std::string out = dir + "/stdout";
    std::string prog = Program();
    std::vector<char*> argv{prog.data()};
    for (const auto& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int null = open("/dev/null", O_WRONLY);
      dup2(o, 1);
      // Error output is discarded here, so the exact comparison below covers standard output
      // alone.
      dup2(null, 2);
      execv(prog.c_str(), argv.data());
      _exit(127);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFEXITED(st));
    // A failed execv would give 127, which no case expects, so a missing binary cannot pass.
    EXPECT_EQ(WEXITSTATUS(st), c.status) << c.args[0];
    EXPECT_EQ(ReadText(out), c.out) << c.args[0];
  }
}

}  // namespace
