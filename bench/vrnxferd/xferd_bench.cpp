// Upload throughput of vrnxferd over loopback, in the same run as its
// bounds: cat of the same file into the same folder (with fsync: the disk),
// the daemon's own way of writing (512 KiB direct writes, the last block
// through the page cache, fsync) and a page-cache writer with write-behind,
// both from memory, and a plain socket copy (recv into a file, and recv
// alone). Each moves XFERD_BENCH_MIB MiB (default 1024) and ends with its
// data synced (the daemon syncs an upload before it answers); between runs
// the file is removed and the file system synced, outside the timing. CPU
// seconds are the receiving side's.
//
//   vrnxferd_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <algorithm>
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <crypt.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ratio_main.h"
#include "xfer_client.h"

namespace {

using Clock = std::chrono::steady_clock;

std::size_t Bytes() {
  const char* mib = std::getenv("XFERD_BENCH_MIB");
  return static_cast<std::size_t>(mib != nullptr ? std::atol(mib) : 1024) << 20;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct Result {
  double mbps = 0;
  double cpuPerGiB = 0;
};
Result gCat, gSocketFile, gSocketNull;
// Seconds of each repetition, for the bounds' lines.
std::vector<double> gCatSeconds, gDirectSeconds, gWriteBehindSeconds;

// A TCP socket bound to an ephemeral loopback port; *a receives the address.
int BoundLoopback(sockaddr_in* a) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  *a = sockaddr_in{};
  a->sin_family = AF_INET;
  a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof *a;
  bind(s, reinterpret_cast<sockaddr*>(a), sizeof *a);
  getsockname(s, reinterpret_cast<sockaddr*>(a), &len);
  return s;
}

// One scratch root with the daemon's folders and a source file on disk.
struct World {
  std::string root;
  std::string source;
  std::vector<std::uint8_t> data;
  pid_t daemon = -1;
  int port = -1;
  bool verbose = false;

  World() {
    char tmpl[] = "/tmp/xferd-bench-XXXXXX";
    root = mkdtemp(tmpl);
    for (const char* d : {"/varnholt", "/varnholt/etc", "/varnholt/log", "/data", "/src"}) {
      mkdir((root + d).c_str(), 0755);
    }
    std::ofstream(root + "/varnholt/etc/passwd") << "user1:" << crypt("pw", "us") << "\n";
    data = xfer::Pattern(Bytes(), 1);
    source = root + "/src/source.bin";
    std::ofstream(source, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                  static_cast<std::streamsize>(data.size()));
    // The source's writeback must not land in the first timed run.
    Settle(source, false);
  }
  // Outside the timing: removes what a run wrote (unless keep) and syncs
  // the file system, so that no run pays for the one before.
  void Settle(const std::string& path, bool remove = true) const {
    if (remove) unlink(path.c_str());
    int fd = open((root + "/data").c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
      syncfs(fd);
      close(fd);
    }
  }
  ~World() {
    Stop();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  void Start(bool withVerbose) {
    Stop();
    verbose = withVerbose;
    sockaddr_in a{};
    close(BoundLoopback(&a));
    port = ntohs(a.sin_port);
    std::string prog = std::string(HALYARD_BIN_DIR) + "/vrnxferd";
    std::string portText = std::to_string(port);
    daemon = fork();
    if (daemon == 0) {
      setenv("HALYARD_ROOT", root.c_str(), 1);
      if (withVerbose) {
        execl(prog.c_str(), prog.c_str(), "-v", "-n", portText.c_str(), nullptr);
      } else {
        execl(prog.c_str(), prog.c_str(), "-n", portText.c_str(), nullptr);
      }
      _exit(127);
    }
    xfer::Client probe;
    for (int i = 0; i < 500 && !probe.Connect(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  void Stop() {
    if (daemon > 0) {
      kill(daemon, SIGKILL);
      waitpid(daemon, nullptr, 0);
    }
    daemon = -1;
  }
  // CPU seconds of the daemon's ended children (the sessions).
  double ChildCpu() const {
    std::ifstream in("/proc/" + std::to_string(daemon) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    std::istringstream f(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    // Fields after the command name: state is field 3; cutime and cstime are 16 and 17.
    for (int i = 3; i <= 17 && f >> field; ++i) {
      if (i >= 16) ticks += std::stod(field);
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
};

World& TheWorld() {
  static World w;
  return w;
}

void Report(benchmark::State& state, double seconds, double cpu, Result* out) {
  double bytes = static_cast<double>(Bytes());
  Result r{bytes / seconds / 1e6, cpu / (bytes / (1u << 30))};
  state.SetIterationTime(seconds);
  state.counters["MB/s"] = r.mbps;
  state.counters["cpu_s_per_GiB"] = r.cpuPerGiB;
  if (out != nullptr) *out = r;
}

double RusageCpu(const rusage& u) {
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_CatIntoSameFolder(benchmark::State& state) {
  World& w = TheWorld();
  std::string dst = w.root + "/data/cat.bin";
  for (auto _ : state) {
    auto t0 = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
      int fd = open(dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 1);
      execl("/bin/cat", "cat", w.source.c_str(), nullptr);
      _exit(127);
    }
    int st = 0;
    rusage u{};
    wait4(pid, &st, 0, &u);
    int fd = open(dst.c_str(), O_WRONLY);
    fsync(fd);
    close(fd);
    double seconds = Seconds(Clock::now() - t0);
    Report(state, seconds, RusageCpu(u), &gCat);
    gCatSeconds.push_back(seconds);
    w.Settle(dst);
  }
}

// Writers from memory into the same folder, 512 KiB at a time through an
// aligned buffer (the copy the daemon makes from the socket), then fsync.
// Direct: each block waits for the disk, the last one goes through the page
// cache. Write-behind: through the page cache, each block's writeback is
// started at once and the page cache dropped four blocks behind.
void LocalWrites(benchmark::State& state, bool direct, std::vector<double>* seconds) {
  World& w = TheWorld();
  std::string dst = w.root + "/data/writes.bin";
  constexpr std::size_t kBlock = 512 * 1024;
  static std::vector<unsigned char> storage(kBlock + 4096);
  auto* buf = reinterpret_cast<unsigned char*>(
      (reinterpret_cast<std::uintptr_t>(storage.data()) + 4095) & ~std::uintptr_t{4095});
  for (auto _ : state) {
    rusage u0{}, u1{};
    getrusage(RUSAGE_THREAD, &u0);
    auto t0 = Clock::now();
    int fd = open(dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC | (direct ? O_DIRECT : 0), 0644);
    bool ok = fd >= 0;
    for (std::size_t off = 0; ok && off < w.data.size(); off += kBlock) {
      std::size_t n = std::min(kBlock, w.data.size() - off);
      std::memcpy(buf, w.data.data() + off, n);
      if (direct && off + kBlock >= w.data.size()) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_DIRECT);
      ok = write(fd, buf, n) == static_cast<ssize_t>(n);
      if (!direct) {
        sync_file_range(fd, static_cast<off_t>(off), static_cast<off_t>(n), SYNC_FILE_RANGE_WRITE);
        if (off >= 4 * kBlock) {
          auto back = static_cast<off_t>(off - 4 * kBlock);
          sync_file_range(fd, back, kBlock,
                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
          posix_fadvise(fd, back, kBlock, POSIX_FADV_DONTNEED);
        }
      }
    }
    ok = ok && fsync(fd) == 0;
    if (fd >= 0) close(fd);
    double s = Seconds(Clock::now() - t0);
    getrusage(RUSAGE_THREAD, &u1);
    if (!ok) state.SkipWithError("local writes failed");
    Report(state, s, RusageCpu(u1) - RusageCpu(u0), nullptr);
    if (gCat.mbps > 0) state.counters["vs_cat"] = state.counters["MB/s"] / gCat.mbps;
    seconds->push_back(s);
    w.Settle(dst);
  }
}

void BM_DirectWrites(benchmark::State& state) { LocalWrites(state, true, &gDirectSeconds); }
void BM_WriteBehind(benchmark::State& state) { LocalWrites(state, false, &gWriteBehindSeconds); }

// A minimal receiver: accept, recv 32 KiB at a time, write to a file (or
// nowhere), fsync; the sender sends from memory.
void SocketCopy(benchmark::State& state, bool toFile, Result* out) {
  World& w = TheWorld();
  std::string dst = w.root + "/data/socket.bin";
  for (auto _ : state) {
    sockaddr_in a{};
    int ls = BoundLoopback(&a);
    listen(ls, 1);
    double cpu = 0;
    std::thread receiver([&] {
      int c = accept(ls, nullptr, nullptr);
      rusage u0{}, u1{};
      getrusage(RUSAGE_THREAD, &u0);
      int fd = toFile ? open(dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644) : -1;
      static char buf[32768];
      ssize_t n;
      while ((n = recv(c, buf, sizeof buf, 0)) > 0) {
        if (fd >= 0 && write(fd, buf, static_cast<std::size_t>(n)) != n) break;
      }
      if (fd >= 0) {
        fsync(fd);
        close(fd);
      }
      getrusage(RUSAGE_THREAD, &u1);
      cpu = RusageCpu(u1) - RusageCpu(u0);
      close(c);
    });
    auto t0 = Clock::now();
    int s = socket(AF_INET, SOCK_STREAM, 0);
    connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    for (std::size_t off = 0; off < w.data.size();) {
      ssize_t n = send(s, w.data.data() + off, std::min<std::size_t>(w.data.size() - off, 1 << 20), MSG_NOSIGNAL);
      if (n <= 0) break;
      off += static_cast<std::size_t>(n);
    }
    close(s);
    receiver.join();
    Report(state, Seconds(Clock::now() - t0), cpu, out);
    close(ls);
    w.Settle(dst);
  }
}

void BM_SocketCopyToFile(benchmark::State& state) { SocketCopy(state, true, &gSocketFile); }
void BM_SocketCopyToNothing(benchmark::State& state) { SocketCopy(state, false, &gSocketNull); }

void Upload(benchmark::State& state, bool verbose) {
  World& w = TheWorld();
  w.Start(verbose);
  for (auto _ : state) {
    double cpu0 = w.ChildCpu();
    auto t0 = Clock::now();
    int status = xfer::Upload(w.port, "user1", "pw", "/up.bin", w.data);
    double seconds = Seconds(Clock::now() - t0);
    // The session's CPU time counts once the daemon has reaped it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (status != 0) state.SkipWithError("upload failed");
    Report(state, seconds, w.ChildCpu() - cpu0, nullptr);
    double mbps = state.counters["MB/s"];
    if (gCat.mbps > 0) state.counters["vs_cat"] = mbps / gCat.mbps;
    if (gSocketFile.mbps > 0) state.counters["vs_socket_file"] = mbps / gSocketFile.mbps;
    if (gSocketNull.mbps > 0) state.counters["vs_socket_null"] = mbps / gSocketNull.mbps;
    if (verbose) {
      // With -v every poll of a buffer that is not ready is logged.
      std::ifstream log(w.root + "/varnholt/log/vrnxferd.log");
      std::string line;
      double recvWaits = 0, diskWaits = 0;
      while (std::getline(log, line)) {
        if (line.rfind("vrnCmdFilePut: Waiting", 0) == 0) ++recvWaits;
        if (line.rfind("_vrnCmdFilePutDiskThread: Waiting", 0) == 0) ++diskWaits;
      }
      state.counters["receiver_yields"] = recvWaits;
      state.counters["writer_yields"] = diskWaits;
      std::ofstream(w.root + "/varnholt/log/vrnxferd.log", std::ios::trunc);
    }
    w.Settle(w.root + "/data/up.bin");
  }
  w.Stop();
}

void BM_XferdUpload(benchmark::State& state) { Upload(state, false); }
void BM_XferdUploadVerbose(benchmark::State& state) { Upload(state, true); }

}  // namespace

// The upload's row: the daemon against cat + fsync of the same file into
// the same folder.
// Repetitions come from the command line (scripts/bench: HALYARD_BENCH_REPS).
BENCHMARK(BM_CatIntoSameFolder)->Name("vrnxferd upload/peer")->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_DirectWrites)->Name("vrnxferd upload/bound: direct writes")->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_WriteBehind)->Name("vrnxferd upload/bound: write-behind")->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_SocketCopyToFile)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_SocketCopyToNothing)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_XferdUpload)->Name("vrnxferd upload/ours")->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_XferdUploadVerbose)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond)->UseManualTime();

const int targets = [] {
  halyard::bench::Targets()["vrnxferd upload"] = 0.8;
  return 0;
}();

namespace {

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  std::size_t n = v.size();
  return n % 2 != 0 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// What the upload's two ways of writing reach on this disk without a
// network, in the ratio's terms: cat + fsync over the writer's time.
void PrintBound(const char* name, const std::vector<double>& writer) {
  if (writer.empty() || gCatSeconds.empty()) return;
  std::vector<double> each;
  for (std::size_t i = 0; i < std::min(writer.size(), gCatSeconds.size()); ++i)
    each.push_back(gCatSeconds[i] / writer[i]);
  auto [lo, hi] = std::minmax_element(each.begin(), each.end());
  std::printf("ratio %-40s %6.2f  (spread %.2f-%.2f, a bound, no target)\n", name,
              Median(gCatSeconds) / Median(writer), *lo, *hi);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  halyard::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  PrintBound("vrnxferd upload bound: direct writes", gDirectSeconds);
  PrintBound("vrnxferd upload bound: write-behind", gWriteBehindSeconds);
  std::fflush(stdout);
  benchmark::Shutdown();
  return 0;
}
