// The stand-in poster of record events against recstored, both as real
// processes, on a root as `qvboard load` lays it out: what recpost posts
// ends up as records (with their payloads) in the store's databases.
#include <signal.h>
#include <stdlib.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "halyard/board/board.h"
#include "halyard/hostroot.h"
#include "recstored_fixture.h"
#include "recstoredlib.h"
#include "toolrun.h"

namespace {

using halyard::test::RunTool;
using rstest::BE32;
using rstest::Bytes;

class RecpostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/recpost-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    setenv("HALYARD_ROOT", root_.c_str(), 1);
    ASSERT_EQ(halyard::board::LayOutRoot(), 0);
  }
  void TearDown() override {
    if (daemon_ > 0) {
      kill(daemon_, SIGKILL);
      waitpid(daemon_, nullptr, 0);
    }
    int q = msgget(halyard::HostIpcKey(RECSTOREDLIB_QUEUE_KEY), 0);
    if (q >= 0) msgctl(q, IPC_RMID, nullptr);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  // Starts recstored and waits until its queue takes messages.
  void StartDaemon() {
    daemon_ = fork();
    if (daemon_ == 0) {
      execl(HALYARD_BIN_DIR "/recstored", "recstored", static_cast<char*>(nullptr));
      _exit(127);
    }
    const key_t key = halyard::HostIpcKey(RECSTOREDLIB_QUEUE_KEY);
    for (int i = 0; i < 6000 && msgget(key, 0) < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(msgget(key, 0), 0) << "recstored made no queue";
  }
  // Stops it as an operator does, so that it records its power-down.
  void StopDaemon() {
    kill(daemon_, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(daemon_, &status, 0), daemon_);
    daemon_ = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  // Waits until the record database holds a record numbered n.
  bool WaitForRecord(std::uint32_t n) {
    for (int i = 0; i < 6000; ++i) {
      Bytes db = rstest::ReadFile(Db("record_db"));
      if (db.size() >= 256 && BE32(db, 12) >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  std::string Db(const char* name) const { return root_ + "/etc/varnholt/.recstored/" + name; }

  std::string root_;
  pid_t daemon_ = -1;
};

TEST_F(RecpostTest, PostedEventsBecomeRecordsWithTheirPayloads) {
  StartDaemon();
  const std::string file = root_ + "/payload.bin";
  rstest::WriteFile(file, Bytes{0, 1, 2, 0xFF});
  struct Post {
    std::vector<std::string> args;
    std::string out;
    std::uint32_t event, type;
    Bytes payload;
  } posts[] = {
      {{"Alert", "door open"}, "posted Alert (Operational), 9 payload bytes\n", 7, 1,
       Bytes{'d', 'o', 'o', 'r', ' ', 'o', 'p', 'e', 'n'}},
      {{"19"}, "posted PlayOK (Playback Management), 0 payload bytes\n", 19, 0, {}},
      {{"-f", file, "kdmcheck"}, "posted KDMCheck (Validations/Exceptions), 4 payload bytes\n", 27, 0,
       Bytes{0, 1, 2, 0xFF}},
  };
  for (const Post& p : posts) {
    auto r = RunTool("recpost", p.args, root_);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, p.out);
  }
  // PowerUp is record 1; the posts follow it.
  ASSERT_TRUE(WaitForRecord(1 + std::size(posts)));
  StopDaemon();

  const Bytes db = rstest::ReadFile(Db("record_db"));
  const Bytes payloads = rstest::ReadFile(Db("payload_db"));
  auto slot = [](std::size_t n) { return 256 + 256 * n; };
  EXPECT_EQ(BE32(db, slot(0) + 28), static_cast<std::uint32_t>(RECORD_EVENT_POWER_UP));
  for (std::size_t i = 0; i < std::size(posts); ++i) {
    const std::size_t s = slot(1 + i);
    EXPECT_EQ(BE32(db, s + 28), posts[i].event) << i;
    const std::uint32_t chunk = BE32(db, s + 68);
    if (posts[i].payload.empty()) {
      EXPECT_EQ(chunk, 0u) << i;
      continue;
    }
    ASSERT_GT(chunk, 0u) << i;
    EXPECT_EQ(BE32(payloads, chunk + 12), posts[i].type) << i;
    ASSERT_EQ(BE32(payloads, chunk + 16), posts[i].payload.size()) << i;
    EXPECT_EQ(rstest::Field(payloads, chunk + 256, posts[i].payload.size()), posts[i].payload) << i;
  }
  EXPECT_EQ(BE32(db, slot(1 + std::size(posts)) + 28), static_cast<std::uint32_t>(RECORD_EVENT_POWER_DOWN));
}

TEST_F(RecpostTest, RefusesWhatCannotBePosted) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string err;  // the first line
  } cases[] = {
      {"no daemon", {"Alert"}, 1, "recpost: no record store to post to (is recstored running?)"},
      {"unknown event", {"Bogus"}, 2, "recpost: unknown event 'Bogus' (recpost --list shows them)"},
      {"event out of range", {"31"}, 2, "recpost: unknown event '31' (recpost --list shows them)"},
      {"payload too long", {"Alert", std::string(4076, 'x')}, 2,
       "recpost: the payload has 4076 bytes, more than 4075"},
      {"missing file", {"-f", "/nonexistent/file", "Alert"}, 1, "recpost: /nonexistent/file: No such file or directory"},
      {"no arguments", {}, 2, "recpost: wrong arguments"},
  };
  for (const Case& c : cases) {
    auto r = RunTool("recpost", c.args, root_);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.err) << c.what;
  }
  // The largest payload goes through.
  StartDaemon();
  auto r = RunTool("recpost", {"Alert", std::string(4075, 'x')}, root_);
  EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
