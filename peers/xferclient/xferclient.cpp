// xferclient: the far side of vrnxferd, a file transfer client as one on
// the network would be. Logs in and runs one command of the protocol; the
// daemon ends the session after it.
#include <crypt.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "halyard/xfer/client.h"

namespace {

constexpr const char* kUsage =
    "usage: xferclient [-a ADDRESS] [-n PORT] [-m 0|1] USER PASSWORD COMMAND [ARGUMENTS]\n"
    "Logs in to vrnxferd and runs one command; the daemon ends the session after it.\n"
    "  -a ADDRESS  the daemon's IPv4 address (default 127.0.0.1)\n"
    "  -n PORT     the daemon's port (default 8080)\n"
    "  -m 0|1      log in with the password itself (0, default) or its crypt() hash (1)\n"
    "Commands (REMOTE and PATH are paths in the session's root: /varnholt for the\n"
    "user admin, /data for every other user):\n"
    "  version                    the protocol version\n"
    "  put LOCAL REMOTE [OFFSET]  upload the file LOCAL into REMOTE at OFFSET, a multiple\n"
    "                             of 8192 (0, the default, makes REMOTE anew)\n"
    "  stat REMOTE                size and modification time of REMOTE\n"
    "  df                         total and available bytes of the session's /data\n"
    "  crc REMOTE OFFSET COUNT    CRC-32 of the 65536 bytes of REMOTE ending at OFFSET+COUNT\n"
    "  word VALUE                 set the session word, then quit\n"
    "  mkdir PATH | rm PATH | mv FROM TO\n"
    "  quit                       log in and quit\n";

int UsageError(const char* what) {
  std::fprintf(stderr, "xferclient: %s\n%s", what, kUsage);
  return 2;
}

bool ParseNumber(const char* text, unsigned long long max, unsigned long long* out) {
  if (text[0] == '\0' || text[0] == '-') return false;
  char* end = nullptr;
  errno = 0;
  *out = std::strtoull(text, &end, 0);
  return errno == 0 && *end == '\0' && *out <= max;
}

// A reply that is not a success: says what came back, exit status 1.
int Failed(const xfer::Response& r) {
  if (!r.ok) {
    std::fprintf(stderr, "xferclient: no answer (the connection closed or timed out)\n");
  } else {
    std::fprintf(stderr, "xferclient: status %d (%s)\n", r.status, xfer::StatusText(r.status));
  }
  return 1;
}

// An answer with at least `size` data bytes, or the failure printed.
bool Answered(const xfer::Response& r, std::size_t size, int* status) {
  if (r.ok && r.status == 0 && r.data.size() >= size) return true;
  *status = r.ok && r.status == 0 ? (std::fprintf(stderr, "xferclient: short answer\n"), 1) : Failed(r);
  return false;
}

// mkdir, rm and mv answer the call's errno.
int ErrnoAnswer(const char* what, const xfer::Response& r) {
  int status = 0;
  if (!Answered(r, 4, &status)) return status;
  const int err = static_cast<std::int32_t>(xfer::Word(r.data, 0));
  std::printf("%s: %d (%s)\n", what, err, err == 0 ? "done" : std::strerror(err));
  return err == 0 ? 0 : 1;
}

int Put(xfer::Client& c, const std::string& local, const std::string& remote, std::uint64_t offset) {
  int fd = ::open(local.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fprintf(stderr, "xferclient: %s: %s\n", local.c_str(), fd < 0 ? std::strerror(errno) : "not a file");
    if (fd >= 0) ::close(fd);
    return 1;
  }
  std::uint32_t flags = xfer::kCreate | xfer::kWrite;
  if (offset == 0) flags |= xfer::kTrunc;
  xfer::Response r;
  if (c.Open(flags, 0644, remote)) {
    r = c.PutFile(offset, fd, static_cast<std::uint64_t>(st.st_size));
  }
  ::close(fd);
  if (!r.ok || r.status != 0) return Failed(r);
  std::printf("put %s: %lld bytes at offset %llu\n", remote.c_str(), static_cast<long long>(st.st_size),
              static_cast<unsigned long long>(offset));
  return 0;
}

// A command line that can be sent: a known command with its arguments;
// "" or what is wrong with it.
std::string Check(const std::vector<std::string>& a) {
  struct Shape {
    const char* name;
    std::size_t least, most;
  };
  constexpr Shape kShapes[] = {{"version", 0, 0}, {"put", 2, 3}, {"stat", 1, 1}, {"df", 0, 0},
                               {"crc", 3, 3},     {"word", 1, 1}, {"quit", 0, 0}, {"mkdir", 1, 1},
                               {"rm", 1, 1},      {"mv", 2, 2}};
  unsigned long long n;
  for (const Shape& shape : kShapes) {
    if (a[0] != shape.name) continue;
    if (a.size() - 1 < shape.least || a.size() - 1 > shape.most) return a[0] + ": wrong number of arguments";
    if (a[0] == "put" && a.size() == 4 && !ParseNumber(a[3].c_str(), ~0ull, &n)) return "put: bad OFFSET";
    if (a[0] == "crc" && (!ParseNumber(a[2].c_str(), ~0ull, &n) || !ParseNumber(a[3].c_str(), ~0ull, &n)))
      return "crc: bad OFFSET or COUNT";
    if (a[0] == "word" && !ParseNumber(a[1].c_str(), 0xFFFFFFFFull, &n)) return "word: bad VALUE";
    return "";
  }
  return "unknown command " + a[0];
}

// Runs a command line that passed Check.
int Run(xfer::Client& c, const std::vector<std::string>& a) {
  const std::string& command = a[0];
  unsigned long long n1 = 0, n2 = 0;
  int status = 0;
  if (command == "version") {
    xfer::Response r = c.SendHeader(xfer::kVersion, 0) ? c.Read(true) : xfer::Response{};
    if (!Answered(r, 8, &status)) return status;
    std::printf("version 0x%08X 0x%08X\n", xfer::Word(r.data, 0), xfer::Word(r.data, 4));
    return 0;
  }
  if (command == "put") {
    if (a.size() == 4) ParseNumber(a[3].c_str(), ~0ull, &n1);
    return Put(c, a[1], a[2], n1);
  }
  if (command == "stat") {
    xfer::Response r = c.Open(0, 0, a[1]) ? c.Stat() : xfer::Response{};
    if (!Answered(r, 12, &status)) return status;
    const std::time_t when = static_cast<std::time_t>(xfer::Word(r.data, 8));
    char text[64] = "";
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", std::localtime(&when));
    std::printf("size %llu\nmodified %s\n", static_cast<unsigned long long>(xfer::Word64(r.data, 0)), text);
    return 0;
  }
  if (command == "df") {
    xfer::Response r = c.DiskSpace();
    if (!Answered(r, 16, &status)) return status;
    std::printf("total %llu\navailable %llu\n", static_cast<unsigned long long>(xfer::Word64(r.data, 0)),
                static_cast<unsigned long long>(xfer::Word64(r.data, 8)));
    return 0;
  }
  if (command == "crc") {
    ParseNumber(a[2].c_str(), ~0ull, &n1);
    ParseNumber(a[3].c_str(), ~0ull, &n2);
    xfer::Response r = c.Open(0, 0, a[1]) ? c.Crc(n1, n2) : xfer::Response{};
    if (!Answered(r, 4, &status)) return status;
    std::printf("crc 0x%08X\n", xfer::Word(r.data, 0));
    return 0;
  }
  if (command == "word") {
    ParseNumber(a[1].c_str(), 0xFFFFFFFFull, &n1);
    xfer::Response r = c.SessionWord(static_cast<std::uint32_t>(n1)) ? c.Quit() : xfer::Response{};
    return r.ok && r.status == 0 ? 0 : Failed(r);
  }
  if (command == "quit") {
    xfer::Response r = c.Quit();
    return r.ok && r.status == 0 ? 0 : Failed(r);
  }
  if (command == "mkdir") return ErrnoAnswer("mkdir", c.PathCommand(xfer::kMkdir, a[1]));
  if (command == "rm") return ErrnoAnswer("rm", c.PathCommand(xfer::kRemove, a[1]));
  return ErrnoAnswer("mv", c.Rename(a[1], a[2]));
}

}  // namespace

int main(int argc, char** argv) {
  std::string address = "127.0.0.1";
  unsigned long long port = 8080, mode = xfer::kClear;
  int opt;
  while ((opt = getopt(argc, argv, "+a:n:m:h")) != -1) {
    switch (opt) {
      case 'a': address = optarg; break;
      case 'n':
        if (!ParseNumber(optarg, 65535, &port)) return UsageError("-n: bad port");
        break;
      case 'm':
        if (!ParseNumber(optarg, 1, &mode)) return UsageError("-m: the mode is 0 or 1");
        break;
      case 'h': std::fputs(kUsage, stdout); return 0;
      default: return UsageError("unknown option");
    }
  }
  if (argc - optind < 3) return UsageError("USER, PASSWORD and COMMAND are needed");
  const std::string user = argv[optind], password = argv[optind + 1];
  const std::vector<std::string> command(argv + optind + 2, argv + argc);
  const std::string wrong = Check(command);
  if (!wrong.empty()) return UsageError(wrong.c_str());

  std::string secret = password;
  if (mode == xfer::kHashed) {
    // The daemon's salt: the user name's first two characters.
    const char* hash = crypt(password.c_str(), user.substr(0, 2).c_str());
    if (hash == nullptr || hash[0] == '*') {
      std::fprintf(stderr, "xferclient: crypt() cannot hash with the salt '%s'\n", user.substr(0, 2).c_str());
      return 2;
    }
    secret = hash;
  }
  xfer::Client c;
  if (!c.Connect(static_cast<int>(port), address)) {
    std::fprintf(stderr, "xferclient: cannot connect to %s:%llu: %s\n", address.c_str(), port,
                 std::strerror(errno));
    return 2;
  }
  if (!c.SendLogin(static_cast<std::uint32_t>(mode), user, secret)) {
    std::fprintf(stderr, "xferclient: the daemon closed the connection\n");
    return 1;
  }
  return Run(c, command);
}
