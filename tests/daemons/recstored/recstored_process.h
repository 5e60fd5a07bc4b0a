// recstored as a real process in a scratch root: starting, stopping and
// killing it, posting to its queue, and reading the records it wrote.
#pragma once

#include <signal.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "halyard/hostroot.h"
#include "recstored_fixture.h"
#include "recstoredlib.h"

namespace rstest {

using namespace std::chrono_literals;

constexpr std::size_t kHeaderSig = 32;
constexpr std::size_t kRecordSig = 72;
constexpr std::size_t kChunkSig = 60;
constexpr auto kPatience = 120s;

inline std::size_t SlotAt(std::size_t n) { return 256 + 256 * n; }

inline bool Eventually(const std::function<bool()>& done, std::chrono::seconds limit = kPatience) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return done();
}

class Recstored : public ScratchRoot {
 protected:
  void TearDown() override {
    for (pid_t pid : running_) {
      // A daemon under strace is strace's child and outlives it.
      for (pid_t child : ChildrenOf(pid)) kill(child, SIGKILL);
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    int q = msgget(Key(), 0);
    if (q >= 0) msgctl(q, IPC_RMID, nullptr);
    ScratchRoot::TearDown();
  }

  static std::vector<pid_t> ChildrenOf(pid_t parent) {
    std::vector<pid_t> children;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
      std::ifstream stat(e.path() / "stat");
      std::string line;
      if (!std::getline(stat, line)) continue;
      // pid (comm) state ppid ...: the name may hold blanks and brackets.
      auto close = line.rfind(')');
      if (close == std::string::npos) continue;
      char state = 0;
      int ppid = 0;
      if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent)
        children.push_back(static_cast<pid_t>(std::atoi(line.c_str())));
    }
    return children;
  }

  key_t Key() const { return halyard::HostIpcKey(RECSTOREDLIB_QUEUE_KEY); }
  std::string LogPath() const { return Path("/daemon.log"); }
  std::string Log() const {
    Bytes b = ReadFile(LogPath());
    return std::string(b.begin(), b.end());
  }
  bool LogHas(const std::string& line) const { return Log().find(line) != std::string::npos; }

  pid_t Start(std::vector<std::string> args = {}) { return Spawn({}, std::move(args)); }

  // Starts the daemon under strace, killed (SIGKILL) as it enters its
  // `when`th call of `syscall`: a kill at exactly that point of its work.
  pid_t StartKilledAt(const std::string& syscall, int when) {
    return Spawn({"strace", "-qq", "-o", "/dev/null", "-e", "trace=" + syscall, "-e",
                  "inject=" + syscall + ":signal=SIGKILL:when=" + std::to_string(when)},
                 {});
  }

  // Posts a record message laid out by hand, as any client may: the event,
  // the payload's type and length and the payload in a 4096-byte text
  // whose remaining bytes are `rest`.
  void SendPartMessage(std::int32_t event, std::int32_t type, const Bytes& payload, std::uint8_t rest = 0) {
    struct {
      long mtype;
      std::uint8_t mtext[4096];
    } m;
    m.mtype = 66;
    std::memset(m.mtext, rest, sizeof m.mtext);
    std::int32_t len = static_cast<std::int32_t>(payload.size());
    std::memcpy(m.mtext, &event, 4);
    std::memcpy(m.mtext + 4, &type, 4);
    std::memcpy(m.mtext + 8, &len, 4);
    if (!payload.empty()) std::memcpy(m.mtext + 12, payload.data(), payload.size());
    int q = msgget(Key(), 0);
    ASSERT_GE(q, 0);
    ASSERT_EQ(msgsnd(q, &m, sizeof m.mtext, 0), 0) << std::strerror(errno);
  }

  // How many records of the ring (up to the last number) hold `event`.
  int CountEvents(std::uint32_t event) const {
    Bytes f = ReadFile(RecordPath());
    int n = 0;
    for (std::size_t slot = 0; slot < 32768 && SlotAt(slot) + 256 <= f.size(); ++slot) {
      Slot s = ReadSlot(f, slot);
      if (s.number != 0 && s.event == event) ++n;
    }
    return n;
  }

  // Messages waiting on the queue, 0 when there is none.
  std::size_t Waiting() const {
    msqid_ds ds{};
    return msgctl(msgget(Key(), 0), IPC_STAT, &ds) == 0 ? ds.msg_qnum : 0;
  }

  pid_t Spawn(std::vector<std::string> prefix, std::vector<std::string> args) {
    std::string prog = HALYARD_BIN_DIR "/recstored";
    std::vector<std::string> all = std::move(prefix);
    all.push_back(prog);
    for (std::string& a : args) all.push_back(std::move(a));
    pid_t pid = fork();
    if (pid == 0) {
      int fd = open(LogPath().c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      dup2(fd, 1);
      dup2(fd, 2);
      std::vector<char*> argv;
      for (std::string& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      std::fprintf(stderr, "can't run %s: %s\n", argv[0], std::strerror(errno));
      _exit(127);
    }
    running_.push_back(pid);
    return pid;
  }

  // Exit status, or nullopt when the process did not end in time.
  std::optional<int> WaitExit(pid_t pid, std::chrono::seconds limit = kPatience) {
    int status = 0;
    bool ended = Eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }, limit);
    if (!ended) return std::nullopt;
    std::erase(running_, pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  std::optional<int> Stop(pid_t pid) {
    kill(pid, SIGTERM);
    return WaitExit(pid);
  }

  // Waits until the queue is there; false at once when the daemon `pid`
  // (when given) ended instead.
  bool WaitQueue(pid_t pid = -1) {
    return Eventually([&] {
      siginfo_t info{};
      bool ended = pid > 0 && waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                   info.si_pid == pid;
      return ended || msgget(Key(), 0) >= 0;
    }) && msgget(Key(), 0) >= 0;
  }

  std::uint32_t LastNumber() const {
    Bytes h = ReadFile(RecordPath());
    return h.size() >= 256 ? BE32(h, 12) : 0;
  }
  bool WaitRecords(std::uint32_t n) {
    return Eventually([&] { return LastNumber() >= n; });
  }

  // Starts the daemon and waits until it serves its queue.
  pid_t StartServing(std::vector<std::string> args = {}) {
    pid_t pid = Start(std::move(args));
    EXPECT_TRUE(WaitQueue(pid)) << Log();
    return pid;
  }

  void Post(record_event ev, payload_data_type type, const void* data, std::size_t len) {
    recstoredlib* lib = recstoredlib_create();
    ASSERT_NE(lib, nullptr);
    ASSERT_EQ(recstoredlib_post(lib, &ev, type, data, len), 0);
    EXPECT_EQ(recstoredlib_get_last_error(lib), RECSTOREDLIB_NO_ERROR);
    recstoredlib_delete(lib);
  }

  // Sends a hand-made message text of the given size.
  void SendRaw(const Bytes& text) {
    int q = msgget(Key(), 0);
    ASSERT_GE(q, 0);
    std::vector<std::uint8_t> buf(sizeof(long) + text.size());
    long type = RECSTOREDLIB_QUEUE_MTYPE;
    std::memcpy(buf.data(), &type, sizeof type);
    if (!text.empty()) std::memcpy(buf.data() + sizeof type, text.data(), text.size());
    ASSERT_EQ(msgsnd(q, buf.data(), text.size(), 0), 0) << std::strerror(errno);
  }

  struct Slot {
    std::uint32_t number, time, cls, event, chunk;
    Bytes chunk_sig;
  };
  static Slot ReadSlot(const Bytes& f, std::size_t n) {
    std::size_t s = SlotAt(n);
    return {BE32(f, s), BE32(f, s + 4), BE32(f, s + 24), BE32(f, s + 28), BE32(f, s + 68),
            Field(f, s + 36, 32)};
  }

  // Checks one record against the chunk it names in the payload file.
  static void ExpectPayload(const Bytes& records, std::size_t slot, const Bytes& payloads,
                            std::uint32_t type, const Bytes& data) {
    SCOPED_TRACE(slot);
    Slot s = ReadSlot(records, slot);
    ASSERT_GE(s.chunk, 256u);
    ASSERT_LE(s.chunk + 256 + data.size(), payloads.size());
    EXPECT_EQ(std::string(payloads.begin() + s.chunk, payloads.begin() + s.chunk + 8), "BDBRBMBI");
    EXPECT_EQ(BE32(payloads, s.chunk + 12), type);
    EXPECT_EQ(BE32(payloads, s.chunk + 16), data.size());
    EXPECT_EQ(BE32(payloads, s.chunk + 52), s.chunk + 256);
    EXPECT_EQ(Field(payloads, s.chunk + 20, 32), DigestField(data.data(), data.size()));
    EXPECT_EQ(Field(payloads, s.chunk + 256, data.size()), data);
    EXPECT_TRUE(Signed(payloads, s.chunk, kChunkSig));
    // The record keeps the chunk header's signature as it was written, before
    // a later chunk linked from it.
    Bytes as_written = payloads;
    SetBE32(as_written, s.chunk + 56, 0);
    EXPECT_EQ(s.chunk_sig, ExpectedSignature(as_written, s.chunk, kChunkSig));
  }

  static Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

  std::vector<pid_t> running_;
};

}  // namespace rstest
