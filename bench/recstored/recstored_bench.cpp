// recstored against the bound of writing the same bytes with plain appends:
// records per second through the queue (10,000 records, 1 KiB payloads), and
// start-up with a full record database against reading that file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "halyard/bigendian.h"
#include "halyard/hostroot.h"
#include "payload_db.h"
#include "record_db.h"
#include "recstoredlib.h"

namespace {

// Times the recstored daemon and the databases under it next to plain file operations. Root makes
// a temporary tree and points HALYARD_ROOT at it, so it must exist before StartDaemon forks a
// child that inherits the variable. The parent watches the daemon from outside, polling for its
// message queue and for a number in the head of the record file. The payload benchmarks need no
// daemon and differ in whether the database is reopened before each append.
constexpr int kRecords = 10000;
constexpr std::size_t kPayload = 1024;

struct Root {
  std::string dir;
  Root() {
    char tmpl[] = "/tmp/recstored-bench-XXXXXX";
    dir = mkdtemp(tmpl);
    std::filesystem::create_directories(dir + "/etc/varnholt/.recstored");
    setenv("HALYARD_ROOT", dir.c_str(), 1);
  }
  ~Root() {
    // Without IPC_CREAT this only looks the queue up. A System V queue outlives the processes
    // using it, so it has to be removed explicitly.
    int q = msgget(halyard::HostIpcKey(RECSTOREDLIB_QUEUE_KEY), 0);
    if (q >= 0) msgctl(q, IPC_RMID, nullptr);
    std::filesystem::remove_all(dir);
  }
  std::string records() const { return dir + "/etc/varnholt/.recstored/record_db"; }
  std::string payloads() const { return dir + "/etc/varnholt/.recstored/payload_db"; }
};

// Reads the big-endian number at byte 12 of the file's first 256 bytes. A missing or shorter file
// gives 0, so callers can poll before the daemon has written it.
std::uint32_t LastNumber(const std::string& path) {
  std::uint8_t h[256];
  int fd = open(path.c_str(), O_RDONLY);
  ssize_t n = fd >= 0 ? pread(fd, h, sizeof h, 0) : -1;
  if (fd >= 0) close(fd);
  return n == 256 ? halyard::GetBE32(h + 12) : 0;
}

pid_t StartDaemon() {
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    execl(HALYARD_BIN_DIR "/recstored", "recstored", static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// Checks first and then sleeps 200 microseconds between checks, so a time that ends here can
// include about one sleep too much.
void WaitFor(const std::function<bool()>& done) {
  while (!done()) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

void StopDaemon(pid_t pid) {
  kill(pid, SIGTERM);
  // Waiting for the exit ensures the daemon no longer uses the tree when Root deletes it.
  waitpid(pid, nullptr, 0);
}

bool QueueUp() { return msgget(halyard::HostIpcKey(RECSTOREDLIB_QUEUE_KEY), 0) >= 0; }

void BM_QueueRecords(benchmark::State& state) {
  std::vector<std::uint8_t> payload(kPayload, 0xA5);
  for (auto _ : state) {
    state.PauseTiming();
    Root root;
    pid_t pid = StartDaemon();
    WaitFor(QueueUp);
    // The number must have reached 1 before posting starts; the target below builds on that, 1 +
    // 10000 = 10001.
    WaitFor([&] { return LastNumber(root.records()) >= 1; });
    recstoredlib* lib = recstoredlib_create();
    state.ResumeTiming();
    record_event ev = RECORD_EVENT_PLAY_OK;
    for (int i = 0; i < kRecords; ++i) {
      recstoredlib_post(lib, &ev, PAYLOAD_DATA_TYPE_BINARY, payload.data(), payload.size());
    }
    // The measurement runs until the number in the file covers all the posted records, not just
    // until the last post returns.
    WaitFor([&] { return LastNumber(root.records()) >= 1 + kRecords; });
    state.PauseTiming();
    recstoredlib_delete(lib);
    StopDaemon(pid);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
// Real time is needed because much of the work happens in the daemon, whose CPU time is not
// counted for this process.
BENCHMARK(BM_QueueRecords)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The bound: per record the chunk header and payload appended to one file
// and the record to another, without signing, headers or the queue.
void BM_PlainAppends(benchmark::State& state) {
  // Each record costs 256 + 1024 = 1280 bytes in one file and 256 in the other, 15,360,000 bytes
  // for the 10,000 records.
  std::vector<std::uint8_t> chunk(256 + kPayload, 0xA5), record(256, 0x5A);
  for (auto _ : state) {
    state.PauseTiming();
    Root root;
    int p = open(root.payloads().c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    int r = open(root.records().c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    state.ResumeTiming();
    for (int i = 0; i < kRecords; ++i) {
      benchmark::DoNotOptimize(write(p, chunk.data(), chunk.size()));
      benchmark::DoNotOptimize(write(r, record.data(), record.size()));
    }
    state.PauseTiming();
    close(p);
    close(r);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_PlainAppends)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A record database whose every slot holds a record, made once.
const std::vector<char>& FullRecordDb() {
  // The lambda runs once. Its Root deletes the file on return, so only the bytes in memory remain
  // for later callers.
  static std::vector<char> bytes = [] {
    Root root;
    record_db* db = record_db_create(root.records().c_str());
    for (int i = 0; i < 32768; ++i) {
      record_entry e{};
      e.event = RECORD_EVENT_PLAY_OK;
      e.record_class = RECORD_CLASS_PLAYBACK_MANAGEMENT;
      record_db_write_entry(db, &e);
    }
    record_db_close(db);
    // The file size with all slots filled: a 256-byte head and 32768 records of 256 bytes, 256 +
    // 8388608 = 8388864.
    std::vector<char> out(8388864);
    int fd = open(root.records().c_str(), O_RDONLY);
    benchmark::DoNotOptimize(pread(fd, out.data(), out.size(), 0));
    close(fd);
    return out;
  }();
  return bytes;
}

void Put(const std::string& path, const std::vector<char>& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  benchmark::DoNotOptimize(write(fd, bytes.data(), bytes.size()));
  close(fd);
}

void BM_StartupFullRecordDb(benchmark::State& state) {
  // Must come before the Root in the loop: the first call makes a Root of its own, which points
  // HALYARD_ROOT at a directory that is then deleted.
  const std::vector<char>& full = FullRecordDb();
  for (auto _ : state) {
    state.PauseTiming();
    Root root;
    // The full database has to be in place before the daemon starts, so that it is what the daemon
    // finds.
    Put(root.records(), full);
    state.ResumeTiming();
    pid_t pid = StartDaemon();
    // Start-up counts as finished as soon as the queue can be found.
    WaitFor(QueueUp);
    state.PauseTiming();
    StopDaemon(pid);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartupFullRecordDb)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The bound of start-up: reading the same file once.
void BM_ReadFullRecordDb(benchmark::State& state) {
  Root root;
  Put(root.records(), FullRecordDb());
  std::vector<char> buf(32768);
  for (auto _ : state) {
    int fd = open(root.records().c_str(), O_RDONLY);
    // 8388864 bytes in pieces of 32768 take 256 full reads, one of 256 bytes and a last one that
    // returns 0.
    while (read(fd, buf.data(), buf.size()) > 0) {
    }
    close(fd);
  }
}
BENCHMARK(BM_ReadFullRecordDb)->Unit(benchmark::kMillisecond)->UseRealTime();

// What one chain walk costs at 10,000 chunks: the first append after an open
// walks the chain; later appends of the same handle do not.
void BM_PayloadFirstAppendAt10000Chunks(benchmark::State& state) {
  Root root;
  std::vector<std::uint8_t> payload(kPayload, 1);
  payload_db* db = payload_db_create(root.payloads().c_str());
  for (int i = 0; i < kRecords; ++i) {
    // Only the append matters here, so the returned chunk is freed at once.
    payload_db_free_chunk(payload_db_create_chunk(db, 0, payload.data(), kPayload));
  }
  payload_db_close(db);
  for (auto _ : state) {
    // Reopening in each iteration makes every append the first of its handle. The file also gains
    // one chunk each time, so the chain starts at 10,000 and slowly grows.
    db = payload_db_open(root.payloads().c_str());
    payload_db_free_chunk(payload_db_create_chunk(db, 0, payload.data(), kPayload));
    payload_db_close(db);
  }
}
BENCHMARK(BM_PayloadFirstAppendAt10000Chunks)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PayloadLaterAppend(benchmark::State& state) {
  Root root;
  std::vector<std::uint8_t> payload(kPayload, 1);
  // One handle serves all iterations, so only the first append pays for the walk, and that on an
  // empty database.
  payload_db* db = payload_db_create(root.payloads().c_str());
  for (auto _ : state) {
    payload_db_free_chunk(payload_db_create_chunk(db, 0, payload.data(), kPayload));
  }
  payload_db_close(db);
}
BENCHMARK(BM_PayloadLaterAppend)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
