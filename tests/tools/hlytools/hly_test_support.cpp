/*
 * Encodes and decodes big-endian information and index files byte by byte, and runs the programs
 * under test as child processes. InfoBuilder and IndexBytes produce byte vectors that WriteFile
 * puts on disk; in the other direction ReadFile feeds ReadInfo and ReadIndex, which answer nullopt
 * for a layout they refuse. Put32 and Get32 hold the byte order for both formats, so 64-bit values
 * are handled as two words, high word first. RunTool stands apart from the formats: it forks,
 * collects both output streams under one deadline and then reaps the child.
 */
#include "hly_test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace hlytest {

namespace {

void Put32(Bytes& b, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}
std::uint32_t Get32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

// The size field is written as given and not checked against the value, so a test can build a
// record that claims 40 bytes and carries two.
InfoBuilder& InfoBuilder::RawSized(std::uint32_t code, std::uint32_t size, const Bytes& value) {
  Put32(out_, code);
  Put32(out_, size);
  out_.insert(out_.end(), value.begin(), value.end());
  return *this;
}
InfoBuilder& InfoBuilder::Raw(std::uint32_t code, const Bytes& value) {
  return RawSized(code, static_cast<std::uint32_t>(value.size()), value);
}
InfoBuilder& InfoBuilder::Text(std::uint32_t code, const std::string& s) {
  Bytes v(s.begin(), s.end());
  v.push_back(0);
  return Raw(code, v);
}
InfoBuilder& InfoBuilder::Byte(std::uint32_t code, std::uint8_t v) { return Raw(code, {v}); }
InfoBuilder& InfoBuilder::U32(std::uint32_t code, std::uint32_t v) {
  Bytes b;
  Put32(b, v);
  return Raw(code, b);
}
InfoBuilder& InfoBuilder::U64(std::uint32_t code, std::uint64_t v) {
  Bytes b;
  Put32(b, static_cast<std::uint32_t>(v >> 32));
  Put32(b, static_cast<std::uint32_t>(v));
  return Raw(code, b);
}
InfoBuilder& InfoBuilder::Pair(std::uint32_t code, std::uint32_t a, std::uint32_t b) {
  Bytes v;
  Put32(v, a);
  Put32(v, b);
  return Raw(code, v);
}
InfoBuilder& InfoBuilder::End() { return Raw(0x12340016, {}); }

std::optional<std::vector<InfoRecord>> ReadInfo(const std::string& path) {
  Bytes d = ReadFile(path);
  std::vector<InfoRecord> recs;
  std::size_t at = 0;
  // Fewer than 8 bytes left cannot hold a code and a size; the loop then ends and the file counts
  // as malformed, because no end record was met.
  while (at + 8 <= d.size()) {
    std::uint32_t code = Get32(&d[at]);
    std::uint32_t size = Get32(&d[at + 4]);
    at += 8;
    // Compares with the bytes that remain instead of adding to the position, so a huge size from
    // the file cannot carry the position past the end.
    if (size > d.size() - at) return std::nullopt;
    recs.push_back({code, Bytes(d.begin() + at, d.begin() + at + size)});
    at += size;
    // The end record must also be the last thing in the file; one byte after it gives nullopt.
    if (code == 0x12340016) return at == d.size() ? std::optional(recs) : std::nullopt;
  }
  return std::nullopt;
}

const InfoRecord* Find(const std::vector<InfoRecord>& recs, std::uint32_t code) {
  for (const InfoRecord& r : recs) {
    if (r.code == code) return &r;
  }
  return nullptr;
}

std::uint32_t ValueU32(const InfoRecord& r) {
  if (r.value.size() != 4) throw std::runtime_error("not a 32-bit record");
  return Get32(r.value.data());
}

std::string ValueText(const InfoRecord& r) {
  if (r.value.empty() || r.value.back() != 0) throw std::runtime_error("not a text record");
  return std::string(r.value.begin(), r.value.end() - 1);
}

// A 512-byte header, then 24 bytes for each entry: offset 8, frame 4, size 4, flags 4 and four
// zero bytes. Two entries make 512 + 48 = 560 bytes.
Bytes IndexBytes(const std::vector<Entry>& entries) {
  Bytes b(512, 0);
  b[0] = 0x28, b[1] = 0x10, b[2] = 0x42, b[3] = 0x29;
  b[7] = 1;
  b[25] = 24;
  for (const Entry& e : entries) {
    // The cast to unsigned comes before the shift, so a negative offset keeps its bit pattern: -16
    // is written as FFFFFFFF FFFFFFF0.
    Put32(b, static_cast<std::uint32_t>(static_cast<std::uint64_t>(e.offset) >> 32));
    Put32(b, static_cast<std::uint32_t>(e.offset));
    Put32(b, e.frame);
    Put32(b, static_cast<std::uint32_t>(e.size));
    b.insert(b.end(), e.flags, e.flags + 4);
    Put32(b, 0);
  }
  return b;
}

std::optional<std::vector<Entry>> ReadIndex(const std::string& path) {
  Bytes d = ReadFile(path);
  // The length test has to come first, since the two Get32 calls read the first 8 bytes.
  if (d.size() < 512 || Get32(d.data()) != 0x28104229 || Get32(&d[4]) != 1 ||
      (d.size() - 512) % 24 != 0) {
    return std::nullopt;
  }
  std::vector<Entry> out;
  for (std::size_t at = 512; at < d.size(); at += 24) {
    Entry e{};
    e.offset = static_cast<std::int64_t>(std::uint64_t{Get32(&d[at])} << 32 | Get32(&d[at + 4]));
    e.frame = Get32(&d[at + 8]);
    e.size = static_cast<std::int32_t>(Get32(&d[at + 12]));
    std::memcpy(e.flags, &d[at + 16], 4);
    out.push_back(e);
  }
  return out;
}

// Returns (start, length) pairs. With B3 at 0, B8 at 12, a picture at 20 and the next B8 at 100,
// the first pair is (0, 100). Bytes after the last picture go to that picture, bytes before the
// first header or picture to none.
std::vector<std::pair<std::size_t, std::size_t>> ScanPictures(const Bytes& es) {
  std::vector<std::size_t> starts;
  std::optional<std::size_t> header;  // first sequence/GOP header since the last picture
  for (std::size_t i = 0; i + 3 < es.size(); ++i) {
    if (es[i] != 0 || es[i + 1] != 0 || es[i + 2] != 1) continue;
    std::uint8_t code = es[i + 3];
    if ((code == 0xB3 || code == 0xB8) && !header) header = i;
    if (code == 0x00) {
      starts.push_back(header.value_or(i));
      header.reset();
    }
  }
  std::vector<std::pair<std::size_t, std::size_t>> frames;
  for (std::size_t k = 0; k < starts.size(); ++k) {
    std::size_t end = k + 1 < starts.size() ? starts[k + 1] : es.size();
    frames.emplace_back(starts[k], end - starts[k]);
  }
  return frames;
}

// A file that cannot be opened reads as empty, which ReadInfo and ReadIndex then turn into
// nullopt.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// Uses lstat, so a dangling symbolic link still counts as existing.
bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

ScratchDir::ScratchDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/hlytools-XXXXXX";
  // mkdtemp replaces the X characters in place, so the string holds the real directory name
  // afterwards.
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = templ;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

RunResult RunTool(const std::string& program, const std::vector<std::string>& args,
              const RunOptions& options) {
  std::string exe = std::string(HALYARD_BIN_DIR) + "/" + program;
  int out_pipe[2], err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe");
  }
  std::vector<char*> argv;
  argv.push_back(exe.data());
  // execv wants writable char pointers; this copy supplies them and must outlive the argv vector's
  // use.
  std::vector<std::string> copy = args;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // After this chdir a relative program path would be looked up from the new directory. _exit
    // leaves without flushing stdio buffers copied from the parent.
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(127);
    if (options.file_size_limit >= 0) {
      // A write past the limit then fails with EFBIG instead of killing.
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit rl {static_cast<rlim_t>(options.file_size_limit),
                        static_cast<rlim_t>(options.file_size_limit)};
      setrlimit(RLIMIT_FSIZE, &rl);
    }
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  // The parent must drop its write ends, or read would never see end of file and the loop would
  // run until the deadline.
  close(out_pipe[1]);
  close(err_pipe[1]);
  RunResult r;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_s);
  struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&r.out, &r.err};
  int open_fds = 2;
  bool timed_out = false;
  while (open_fds > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    // Both pipes are watched together, because a child blocked on one full pipe would never finish
    // the other. A time-out returns 0 and is recognised at the top of the loop.
    int n = poll(fds, 2, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) continue;
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      char buf[4096];
      ssize_t got = read(fds[k].fd, buf, sizeof buf);
      if (got > 0) {
        sinks[k]->append(buf, static_cast<std::size_t>(got));
      } else {
        close(fds[k].fd);
        // poll ignores negative descriptors, so a finished stream can stay in the array.
        fds[k].fd = -1;
        --open_fds;
      }
    }
  }
  // The kill precedes waitpid, which could otherwise block on a hung child.
  if (timed_out) kill(pid, SIGKILL);
  for (auto& f : fds) {
    if (f.fd >= 0) close(f.fd);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = !timed_out && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace hlytest
