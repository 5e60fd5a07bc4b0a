// hlycat joining two large sources against `cat a b > c` in the same run.
// Sources: synthetic video essence (frames of 300-500 KB, sizes not
// multiples of 16) with their index and information files, made once.
// HLYTOOLS_BENCH_MIB sets the size of each source (default 512).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Builds two large synthetic sources in a temporary directory, runs hlycat and cat over them as
// child processes and compares their throughput. The sources are made on the first call of Work,
// outside the manually reported times, and both benchmarks read the same files. RunChild supplies
// the wall time and system call count of a run, the benchmarks turn them into counters,
// RatioReporter picks the rates out of the finished runs, and main prints their quotient once both
// are known.
void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}
// Appends code, length and characters; the length includes the closing zero byte, so "a.m2v" is
// stored with length 6.
void Text(std::vector<std::uint8_t>& b, std::uint32_t code, const std::string& s) {
  Put32(b, code);
  Put32(b, static_cast<std::uint32_t>(s.size() + 1));
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
}
void U32(std::vector<std::uint8_t>& b, std::uint32_t code, std::uint32_t v) {
  Put32(b, code);
  Put32(b, 4);
  Put32(b, v);
}

void WriteAll(const std::string& path, const void* data, std::size_t n) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
  // One check covers both steps, since a failed open also leaves the stream in a failed state.
  if (!out) throw std::runtime_error("cannot write " + path);
}

struct Workspace {
  std::string dir;
  std::uint64_t source_bytes = 0;
  std::uint64_t frames = 0;

  Workspace() {
    const char* tmp = std::getenv("TMPDIR");
    std::string t = std::string(tmp != nullptr ? tmp : "/tmp") + "/hlycat-bench-XXXXXX";
    // mkdtemp replaces the X's inside t itself, so t holds the real directory name only after this
    // call.
    if (mkdtemp(t.data()) == nullptr) throw std::runtime_error("mkdtemp");
    dir = t;
    const char* mib = std::getenv("HLYTOOLS_BENCH_MIB");
    std::uint64_t size = std::uint64_t(mib != nullptr ? std::atoi(mib) : 512) << 20;
    for (const char* name : {"a", "b"}) MakeSource(name, size);
  }
  ~Workspace() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  void MakeSource(const std::string& name, std::uint64_t size) {
    std::string base = dir + "/" + name;
    int fd = open((base + ".m2v").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The index is a 512-byte head followed by six 32-bit words, 24 bytes, for each frame.
    std::vector<std::uint8_t> idx(512, 0);
    idx[0] = 0x28, idx[1] = 0x10, idx[2] = 0x42, idx[3] = 0x29, idx[7] = 1, idx[25] = 24;
    std::vector<char> frame(600 * 1024);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<char>(i * 13 + 7);
    std::uint64_t at = 0;
    std::uint32_t n = 0;
    while (at < size) {
      // Lengths vary with n but repeat from run to run: frame 0 has 307200 + 0 + 3 = 307203 bytes,
      // frame 1 has 307200 + 7919 + 3 = 315122. The largest possible is 512002, which stays inside
      // the 600 KiB buffer.
      auto len = static_cast<std::uint32_t>(300 * 1024 + (n * 7919u) % (200 * 1024) + 3);
      // Cuts the last frame short so that the essence is exactly size bytes, the amount later
      // added to source_bytes.
      if (at + len > size) len = static_cast<std::uint32_t>(size - at);
      if (write(fd, frame.data(), len) != static_cast<ssize_t>(len)) throw std::runtime_error("write");
      // The 64-bit offset goes in as two words, high half first.
      Put32(idx, static_cast<std::uint32_t>(at >> 32));
      Put32(idx, static_cast<std::uint32_t>(at));
      Put32(idx, n);
      Put32(idx, len);
      Put32(idx, 0);
      Put32(idx, 0);
      at += len;
      ++n;
    }
    close(fd);
    WriteAll(base + ".m2v.idx", idx.data(), idx.size());
    std::vector<std::uint8_t> info;
    Text(info, 0x12340000, name + ".m2v");
    Text(info, 0x12340001, name + ".aif");
    Text(info, 0x12340019, name + ".m2v.idx");
    U32(info, 0x1234000B, 1920);
    U32(info, 0x1234000C, 1080);
    // Frames are numbered from 0 in the index, so n - 1 is the number of the last one.
    U32(info, 0x12340014, n - 1);
    U32(info, 0x12340013, 0);
    Put32(info, 0x12340016);
    Put32(info, 0);
    WriteAll(base + ".hly", info.data(), info.size());
    source_bytes += size;
    frames += n;
  }
};

// The static is built on first use and destroyed at program exit, so the sources outlive both
// benchmarks and the directory goes away at the end.
Workspace& Work() {
  static Workspace w;
  return w;
}

struct ChildRun {
  double seconds;
  std::uint64_t syscalls;  // read and write calls, from /proc/<pid>/io
};

// Runs argv with stdout to `out` (or /dev/null); times it and counts its
// read and write system calls before the child is reaped.
ChildRun RunChild(std::vector<std::string> argv, const std::string& out) {
  // The pointers refer to the strings of argv, which is a by-value copy and so stays alive and
  // writable until the call returns. execv needs the closing null pointer.
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(out.empty() ? "/dev/null" : out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    execv(args[0], args.data());
    // Reached only when execv fails; the nonzero status then makes the parent throw.
    _exit(127);
  }
  siginfo_t info{};
  // WNOWAIT leaves the finished child as a zombie, which keeps its /proc entry readable. A plain
  // waitpid here would remove the counts before they are read.
  waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
  auto end = std::chrono::steady_clock::now();
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::uint64_t calls = 0;
  // The file holds pairs of a name and a number; the loop adds up the two call counts and ends
  // when no further name can be read.
  for (std::string key; io >> key;) {
    std::uint64_t v = 0;
    io >> v;
    if (key == "syscr:" || key == "syscw:") calls += v;
  }
  int status = 0;
  // Now the child is really reaped, and any end other than a normal exit with status 0 stops the
  // benchmark.
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(argv[0] + " failed");
  return {std::chrono::duration<double>(end - start).count(), calls};
}

// Filled by RatioReporter and read by main; zero means that no rate was reported for that tool.
double hlycat_rate = 0, cat_rate = 0;

void BM_Hlycat(benchmark::State& state) {
  Workspace& w = Work();
  std::uint64_t calls = 0;
  for (auto _ : state) {
    ChildRun r = RunChild({std::string(HALYARD_BIN_DIR) + "/hlycat", "-o", w.dir + "/out",
                           w.dir + "/a.hly", w.dir + "/b.hly"},
                          "");
    // With UseManualTime only this value counts, so the unlinks below and the reading of /proc
    // stay out of the result.
    state.SetIterationTime(r.seconds);
    calls = r.syscalls;
    // The outputs are removed so that the next run creates its files afresh.
    unlink((w.dir + "/out.m2v").c_str());
    unlink((w.dir + "/out.m2v.idx").c_str());
    unlink((w.dir + "/out.hly").c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * w.source_bytes));
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(state.iterations() * w.source_bytes) / 1e6,
                                              benchmark::Counter::kIsRate);
  // The calls are those of the last iteration alone, divided by the frames of both sources
  // together.
  state.counters["syscalls/frame"] = static_cast<double>(calls) / static_cast<double>(w.frames);
}

void BM_Cat(benchmark::State& state) {
  Workspace& w = Work();
  std::uint64_t calls = 0;
  for (auto _ : state) {
    ChildRun r = RunChild({"/bin/cat", w.dir + "/a.m2v", w.dir + "/b.m2v"}, w.dir + "/c.m2v");
    state.SetIterationTime(r.seconds);
    calls = r.syscalls;
    unlink((w.dir + "/c.m2v").c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * w.source_bytes));
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(state.iterations() * w.source_bytes) / 1e6,
                                              benchmark::Counter::kIsRate);
  state.counters["syscalls/frame"] = static_cast<double>(calls) / static_cast<double>(w.frames);
}

BENCHMARK(BM_Cat)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Hlycat)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Keeps the two rates to print their ratio after the run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      // Skips aggregate rows such as means, so the rates come from actual runs.
      if (r.run_type != Run::RT_Iteration) continue;
      auto it = r.counters.find("MB/s");
      if (it == r.counters.end()) continue;
      // rfind with position 0 tests for a prefix; an exact match would fail because the reported
      // name carries suffixes such as the iteration count.
      if (r.benchmark_name().rfind("BM_Hlycat", 0) == 0) hlycat_rate = it->second;
      if (r.benchmark_name().rfind("BM_Cat", 0) == 0) cat_rate = it->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // When a filter leaves out one of the two benchmarks its rate stays 0, and no ratio is printed.
  if (hlycat_rate > 0 && cat_rate > 0) {
    // Both sources have the same size and the same run of frame lengths, so half the total is the
    // count of each.
    std::printf("hlycat / cat throughput: %.3f (frames per source: %llu)\n", hlycat_rate / cat_rate,
                static_cast<unsigned long long>(Work().frames / 2));
  }
  benchmark::Shutdown();
  return 0;
}
