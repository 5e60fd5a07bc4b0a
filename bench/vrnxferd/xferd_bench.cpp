// Upload throughput of vrnxferd over loopback: the daemon and the transfer
// client (xferclient put of a file) against cat of the same file into the
// same folder followed by fsync (the daemon syncs an upload before it
// answers). Each run moves XFERD_BENCH_MIB MiB (default 256) from a source
// file in the page cache; the upload's bytes are compared with the source
// after each run, and between runs the file is removed and the file system
// synced, all outside the timing.
//
//   vrnxferd_bench --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <crypt.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "ratio_main.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kTarget = 0.9;
constexpr const char* kUser = "user1";
constexpr const char* kPassword = "pw";

std::size_t Bytes() {
  const char* mib = std::getenv("XFERD_BENCH_MIB");
  return static_cast<std::size_t>(mib != nullptr ? std::atol(mib) : 256) << 20;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Seconds of each repetition of the two sides; a failed run voids the row.
std::vector<double> gPeerSeconds, gOurSeconds;
bool gFailed = false;

// Runs a program to its end; its exit status, or -1. out, when given,
// becomes its standard output. Spawned without copying this process's
// memory, which holds the test data.
int RunProgram(const std::vector<std::string>& args, const std::string& out = "") {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.empty() ? "/dev/null" : out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid = -1;
  int r = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int st = 0;
  if (r != 0 || waitpid(pid, &st, 0) != pid) return -1;
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// A scratch root with the daemon's folders, an account, a source file on
// the disk and the daemon listening on a loopback port.
struct World {
  std::string root;
  std::string source;
  std::vector<char> data;
  pid_t daemon = -1;
  int port = -1;

  World() {
    char tmpl[] = "/tmp/xferd-bench-XXXXXX";
    root = mkdtemp(tmpl);
    for (const char* d : {"/varnholt", "/varnholt/etc", "/varnholt/log", "/data", "/src"}) {
      mkdir((root + d).c_str(), 0755);
    }
    std::ofstream(root + "/varnholt/etc/passwd") << kUser << ":" << crypt(kPassword, "us") << "\n";
    data.resize(Bytes());
    std::uint32_t x = 2463534242u;
    for (char& c : data) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      c = static_cast<char>(x);
    }
    source = root + "/src/source.bin";
    std::ofstream(source, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
    // The source's writeback must not land in the first timed run.
    Settle("");
    Start();
  }
  ~World() {
    if (daemon > 0) {
      kill(daemon, SIGKILL);
      waitpid(daemon, nullptr, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  // Outside the timing: removes what a run wrote and syncs the file system,
  // so that no run pays for the one before.
  void Settle(const std::string& path) const {
    if (!path.empty()) unlink(path.c_str());
    int fd = open((root + "/data").c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
      syncfs(fd);
      close(fd);
    }
  }
  bool Same(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> got((std::istreambuf_iterator<char>(in)), {});
    return got == data;
  }
  void Start() {
    // A port the kernel just gave out and took back.
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    port = ntohs(a.sin_port);
    std::string prog = std::string(HALYARD_BIN_DIR) + "/vrnxferd";
    std::string portText = std::to_string(port);
    daemon = fork();
    if (daemon == 0) {
      setenv("HALYARD_ROOT", root.c_str(), 1);
      execl(prog.c_str(), prog.c_str(), "-n", portText.c_str(), nullptr);
      _exit(127);
    }
    // Ready once a client gets its version answer.
    for (int i = 0; i < 500; ++i) {
      if (Client({"version"}) == 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  int Client(const std::vector<std::string>& command) const {
    std::vector<std::string> args = {std::string(HALYARD_BIN_DIR) + "/xferclient", "-n", std::to_string(port),
                                     kUser, kPassword};
    args.insert(args.end(), command.begin(), command.end());
    return RunProgram(args);
  }
};

World& TheWorld() {
  static World w;
  return w;
}

void Report(benchmark::State& state, double seconds, std::vector<double>* all) {
  state.SetIterationTime(seconds);
  state.counters["MB/s"] = static_cast<double>(Bytes()) / seconds / 1e6;
  all->push_back(seconds);
}

void BM_CatAndFsync(benchmark::State& state) {
  World& w = TheWorld();
  std::string dst = w.root + "/data/cat.bin";
  for (auto _ : state) {
    auto t0 = Clock::now();
    int status = RunProgram({"/bin/cat", w.source}, dst);
    int fd = open(dst.c_str(), O_WRONLY);
    bool synced = fd >= 0 && fsync(fd) == 0;
    if (fd >= 0) close(fd);
    double seconds = Seconds(Clock::now() - t0);
    state.PauseTiming();
    if (status != 0 || !synced) {
      state.SkipWithError("cat + fsync failed");
      gFailed = true;
    }
    Report(state, seconds, &gPeerSeconds);
    w.Settle(dst);
    state.ResumeTiming();
  }
}

void BM_XferclientPut(benchmark::State& state) {
  World& w = TheWorld();
  std::string dst = w.root + "/data/up.bin";
  for (auto _ : state) {
    auto t0 = Clock::now();
    int status = w.Client({"put", w.source, "/up.bin"});
    double seconds = Seconds(Clock::now() - t0);
    state.PauseTiming();
    const char* error = status != 0 ? "upload failed" : !w.Same(dst) ? "the upload's bytes differ from the source" : nullptr;
    if (error != nullptr) {
      state.SkipWithError(error);
      gFailed = true;
    }
    Report(state, seconds, &gOurSeconds);
    w.Settle(dst);
    state.ResumeTiming();
  }
}

}  // namespace

BENCHMARK(BM_CatAndFsync)->Name("vrnxferd upload/cat + fsync")->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_XferclientPut)->Name("vrnxferd upload/xferclient put")->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();

namespace {

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  std::size_t n = v.size();
  return n % 2 != 0 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The row: cat + fsync's time over the upload's (medians), the spread of
// the repetitions' ratios, the target and whether it is met.
void PrintRow() {
  std::size_t n = std::min(gOurSeconds.size(), gPeerSeconds.size());
  if (n == 0) return;
  if (gFailed) {
    std::printf("ratio %-40s failed (see above)\n", "vrnxferd upload");
    return;
  }
  std::vector<double> each;
  for (std::size_t i = 0; i < n; ++i) each.push_back(gPeerSeconds[i] / gOurSeconds[i]);
  auto [lo, hi] = std::minmax_element(each.begin(), each.end());
  double ratio = Median(gPeerSeconds) / Median(gOurSeconds);
  std::printf("ratio %-40s %6.2f  (spread %.2f-%.2f, target >= %.2f %s, %s)\n", "vrnxferd upload", ratio, *lo, *hi,
              kTarget, ratio >= kTarget ? "met" : "BELOW", halyard::bench::BuildNote().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  halyard::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintRow();
  std::fflush(stdout);
  benchmark::Shutdown();
  return 0;
}
