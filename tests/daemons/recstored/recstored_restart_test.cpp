// recstored killed at the points of its work where a kill can cost a
// record or a database, then started again: clients that lay out their
// messages by hand, kills between storing an event and taking it off the
// queue, kills during the creation of the databases, and databases too
// short to be one.
#include <filesystem>
#include <fstream>
#include <set>

#include "recstored_process.h"

using namespace rstest;
using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t kPlayOk = RECORD_EVENT_PLAY_OK;
constexpr char kDropped[] = "recstoredapp_main(): Dropped an event stored before a restart.\n";

class RecstoredRestart : public Recstored {
 protected:
  // Waits until a restarted daemon has worked through what was waiting.
  bool Drained() {
    return Eventually([&] { return msgget(Key(), 0) >= 0 && Waiting() == 0 && LogHas("Took over"); });
  }

  // The sizes of the writes of a first start up to serving its queue, in order,
  // as strace saw them.
  std::vector<long> StartUpWrites(const std::string& log) {
    pid_t pid = Spawn({"strace", "-qq", "-o", log, "-e", "trace=pwrite64"}, {});
    EXPECT_TRUE(WaitQueue(pid));
    for (pid_t child : ChildrenOf(pid)) kill(child, SIGKILL);
    EXPECT_TRUE(WaitExit(pid).has_value());
    std::vector<long> sizes;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
      // pwrite64(fd, "bytes"..., size, offset) = result
      auto close = line.rfind(") = ");
      auto comma = line.rfind(", ", line.rfind(", ", close) - 1);
      if (line.rfind("pwrite64(", 0) == 0 && close != std::string::npos && comma != std::string::npos)
        sizes.push_back(std::atol(line.c_str() + comma + 2));
    }
    return sizes;
  }
};

// The message a client posts twice (and once more after the restart),
// exactly as the record message is laid out and equal each time.
struct Posted {
  const char* name;
  Bytes payload;
};

// Where the second daemon dies, given as its nth call of a system call:
// two equal messages wait when it starts, and each is peeked (2 receives)
// and taken off (1 receive); without a payload, storing one writes its
// record and then the record database's header.
struct KillPoint {
  const char* name;
  const char* syscall;  // nullptr: no second daemon
  int when;
  bool dropped;  // the next daemon finds a stored message still queued
};

void PrintTo(const KillPoint& k, std::ostream* os) { *os << k.name; }
void PrintTo(const Posted& p, std::ostream* os) { *os << p.name; }

class PartMessages : public RecstoredRestart,
                     public testing::WithParamInterface<std::tuple<KillPoint, Posted>> {};

TEST_P(PartMessages, EqualPostsAreStoredOnceEachAcrossKills) {
  const KillPoint& k = std::get<0>(GetParam());
  const Posted& p = std::get<1>(GetParam());
  const std::int32_t type = p.payload.empty() ? PAYLOAD_DATA_TYPE_BINARY : PAYLOAD_DATA_TYPE_TEXT;
  int posted = 0;
  auto post = [&] {
    SendPartMessage(kPlayOk, type, p.payload);
    ++posted;
  };

  pid_t first = StartServing();
  post();
  post();
  ASSERT_TRUE(WaitRecords(3)) << Log();
  kill(first, SIGKILL);
  ASSERT_EQ(WaitExit(first), 128 + SIGKILL);

  if (k.syscall != nullptr) {
    post();
    post();
    pid_t second = StartKilledAt(k.syscall, k.when);
    ASSERT_EQ(WaitExit(second), 128 + SIGKILL) << Log();
  }

  pid_t last = Start();
  ASSERT_TRUE(Drained()) << Log();
  post();
  ASSERT_TRUE(Eventually([&] { return Waiting() == 0; })) << Log();
  ASSERT_EQ(Stop(last), 0);

  EXPECT_EQ(CountEvents(kPlayOk), posted) << Log();
  EXPECT_EQ(LogHas(kDropped), k.dropped) << Log();
  if (p.payload.empty()) return;
  Bytes f = ReadFile(RecordPath()), pay = ReadFile(PayloadPath());
  for (std::size_t slot = 0; slot < 32768 && ReadSlot(f, slot).number != 0; ++slot)
    if (ReadSlot(f, slot).event == kPlayOk) ExpectPayload(f, slot, pay, PAYLOAD_DATA_TYPE_TEXT, p.payload);
}

INSTANTIATE_TEST_SUITE_P(
    Kills, PartMessages,
    testing::Combine(testing::Values(KillPoint{"WhileIdle", nullptr, 0, false},
                                     KillPoint{"BeforeTheFirstIsPeeked", "msgrcv", 2, false},
                                     KillPoint{"FirstStoredNotTakenOff", "msgrcv", 3, true},
                                     KillPoint{"FirstTakenOff", "msgrcv", 4, false},
                                     KillPoint{"SecondStoredNotTakenOff", "msgrcv", 6, true},
                                     KillPoint{"BothTakenOff", "msgrcv", 7, false},
                                     KillPoint{"BeforeTheFirstRecord", "pwrite64", 3, false},
                                     KillPoint{"FirstRecordWithoutItsHeader", "pwrite64", 4, false}),
                     testing::Values(Posted{"NoPayload", {}}, Posted{"TextPayload", Bytes{'s', 'u', 'i', 't', 'e', ' ', '1', '2'}})),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// The bytes behind the payload carry nothing: messages that differ only
// there are one event each, and one killed daemon's message is told from
// the next by its record, not by them.
TEST_F(RecstoredRestart, BytesBehindThePayloadAreNotSignificant) {
  pid_t first = StartServing();
  ASSERT_TRUE(WaitRecords(1));
  kill(first, SIGKILL);
  ASSERT_EQ(WaitExit(first), 128 + SIGKILL);
  SendPartMessage(kPlayOk, PAYLOAD_DATA_TYPE_BINARY, {}, 0x00);
  SendPartMessage(kPlayOk, PAYLOAD_DATA_TYPE_BINARY, {}, 0xEE);
  ASSERT_EQ(WaitExit(StartKilledAt("msgrcv", 3)), 128 + SIGKILL);
  pid_t last = Start();
  ASSERT_TRUE(Drained()) << Log();
  ASSERT_EQ(Stop(last), 0);
  EXPECT_EQ(CountEvents(kPlayOk), 2) << Log();
}

// The library's post is the record message itself: type 66 and a 4096-byte
// text holding event, type, length and payload, zeros behind.
TEST_F(RecstoredRestart, LibraryPostsTheRecordMessage) {
  int q = msgget(Key(), IPC_CREAT | IPC_EXCL | 0600);
  ASSERT_GE(q, 0);
  recstoredlib* lib = recstoredlib_create();
  ASSERT_NE(lib, nullptr);
  struct Case {
    record_event event;
    payload_data_type type;
    Bytes payload;
  } cases[] = {{RECORD_EVENT_PLAY_OK, PAYLOAD_DATA_TYPE_BINARY, {}},
               {RECORD_EVENT_KEY_USAGE, PAYLOAD_DATA_TYPE_TEXT, Bytes{'k', 'e', 'y'}},
               {RECORD_EVENT_ALERT, PAYLOAD_DATA_TYPE_BINARY, Bytes(RECSTOREDLIB_MAX_PAYLOAD, 0xFF)}};
  for (const Case& c : cases) {
    ASSERT_EQ(recstoredlib_post(lib, &c.event, c.type, c.payload.empty() ? nullptr : c.payload.data(),
                                c.payload.size()),
              0);
    struct {
      long mtype;
      std::uint8_t mtext[8192];
    } m;
    ssize_t n = msgrcv(q, &m, sizeof m.mtext, 0, IPC_NOWAIT);
    ASSERT_EQ(n, 4096) << c.event;
    EXPECT_EQ(m.mtype, 66);
    std::int32_t fields[3];
    std::memcpy(fields, m.mtext, sizeof fields);
    EXPECT_EQ(fields[0], c.event);
    EXPECT_EQ(fields[1], c.type);
    EXPECT_EQ(fields[2], static_cast<std::int32_t>(c.payload.size()));
    EXPECT_EQ(Bytes(m.mtext + 12, m.mtext + 12 + c.payload.size()), c.payload);
    EXPECT_EQ(Bytes(m.mtext + 12 + c.payload.size(), m.mtext + 4096), Bytes(4084 - c.payload.size(), 0));
  }
  recstoredlib_delete(lib);
}

// Each line of a failed start as it reads, and the reason on a line of its
// own after it.
TEST_F(RecstoredRestart, StartUpFailuresKeepTheirLinesAndGiveTheReasonAfter) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string line, reason;
  } cases[] = {
      {"no record folder", [&] { std::filesystem::remove_all(Path("/etc/varnholt")); },
       "] recstoredapp_startup(): FATAL: Can't create a new record DB.\n",
       "] recstoredapp_startup(): " + RecordPath() + ": No such file or directory\n"},
      {"payload path is a folder", [&] { std::filesystem::create_directories(PayloadPath()); },
       "] recstoredapp_startup(): FATAL: Can't create a new payload DB.\n",
       "] recstoredapp_startup(): " + PayloadPath() + ": File exists\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(LogPath());
    std::filesystem::remove_all(Path("/etc/varnholt"));
    std::filesystem::create_directories(Path("/etc/varnholt/.recstored"));
    c.arrange();
    EXPECT_EQ(WaitExit(Start()), 1);
    const std::string log = Log();
    auto at = log.find(c.line);
    ASSERT_NE(at, std::string::npos) << log;
    // The next line is the reason, behind its own time stamp.
    const auto next = at + c.line.size();
    const std::string line = log.substr(next, log.find('\n', next) + 1 - next);
    EXPECT_EQ(line.substr(0, 1), "[") << log;
    EXPECT_NE(line.find(c.reason), std::string::npos) << log;
  }
}

// A database file shorter than its header cannot hold anything: it is taken
// as not there and made anew, and the daemon goes on. From a full header on,
// a file is a damaged database and repaired.
struct ShortFile {
  const char* name;
  bool record;  // else the payload database
  std::size_t size;
};

void PrintTo(const ShortFile& c, std::ostream* os) { *os << c.name; }

class ShortDatabase : public RecstoredRestart, public testing::WithParamInterface<ShortFile> {};

TEST_P(ShortDatabase, IsMadeAnew) {
  const ShortFile& c = GetParam();
  if (!c.record) {
    ASSERT_EQ(Stop(StartServing()), 0);
  }
  const std::string path = c.record ? RecordPath() : PayloadPath();
  WriteFile(path, Bytes(c.size, 0x5C));

  pid_t pid = StartServing();
  Bytes text = Text("after the rebuild");
  Post(RECORD_EVENT_ALERT, PAYLOAD_DATA_TYPE_TEXT, text.data(), text.size());
  ASSERT_TRUE(Eventually([&] { return Waiting() == 0 && LastNumber() >= (c.record ? 2u : 4u); })) << Log();
  ASSERT_EQ(Stop(pid), 0) << Log();

  const char* what = c.record ? "record" : "payload";
  if (c.size < 256) {
    EXPECT_TRUE(LogHas("] recstoredapp_startup(): WARNING: The " + std::string(what) + " DB is shorter than its header (" +
                       std::to_string(c.size) + " bytes), taken as not there.\n"))
        << Log();
    EXPECT_TRUE(LogHas("] recstoredapp_startup(): Create a new " + std::string(what) + " DB.\n")) << Log();
  } else {
    EXPECT_TRUE(LogHas("] recstoredapp_startup(): WARNING: Record DB corrupted ! Try to recover.\n")) << Log();
    EXPECT_TRUE(LogHas("] recstoredapp_startup(): Successfully recover from a corrupted DB.\n")) << Log();
  }
  Bytes f = ReadFile(RecordPath()), pay = ReadFile(PayloadPath());
  ASSERT_EQ(f.size(), 8388864u);
  EXPECT_TRUE(Signed(f, 0, kHeaderSig));
  ASSERT_GE(pay.size(), 256u);
  EXPECT_EQ(std::string(pay.begin(), pay.begin() + 4), ".PDB");
  EXPECT_TRUE(Signed(pay, 0, 16));
  std::size_t alert = c.record ? 1 : 3;
  if (c.size >= 256) alert = 2;  // behind the LogFail of the repair
  EXPECT_EQ(ReadSlot(f, alert).event, static_cast<std::uint32_t>(RECORD_EVENT_ALERT)) << Log();
  ExpectPayload(f, alert, pay, PAYLOAD_DATA_TYPE_TEXT, text);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ShortDatabase,
                         testing::Values(ShortFile{"Record0", true, 0}, ShortFile{"Record10", true, 10},
                                         ShortFile{"Record255", true, 255}, ShortFile{"Payload0", false, 0},
                                         ShortFile{"Payload10", false, 10}, ShortFile{"Payload255", false, 255},
                                         ShortFile{"RecordHeaderOnly", true, 256}),
                         [](const auto& info) { return std::string(info.param.name); });

// Killed at the writes of a first start in turn, the daemon leaves each
// database whole or not at all, and the next start succeeds. The slots of
// the record database go out in equal batches: one in 16 of them is enough.
TEST_F(RecstoredRestart, KillAtEachWriteOfTheCreationLeavesNoHalfMadeDatabase) {
  const std::string dir = Path("/etc/varnholt/.recstored");
  const std::vector<long> writes = StartUpWrites(Path("/writes.log"));
  ASSERT_GE(writes.size(), 4u) << "a header, the slots, the first record, the payload header";
  auto state = [&] {
    std::string s;
    for (const auto& e : std::filesystem::directory_iterator(dir)) s += e.path().filename().string() + " ";
    return s;
  };
  auto whole = [&](std::string* why) {
    if (std::filesystem::exists(RecordPath())) {
      Bytes f = ReadFile(RecordPath());
      if (f.size() != 8388864u || !Signed(f, 0, kHeaderSig)) *why = "record DB of " + std::to_string(f.size()) + " bytes";
    }
    if (std::filesystem::exists(PayloadPath())) {
      Bytes p = ReadFile(PayloadPath());
      if (p.size() < 256 || !Signed(p, 0, 16)) *why = "payload DB of " + std::to_string(p.size()) + " bytes";
    }
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      std::string name = e.path().filename().string();
      if (name != "record_db" && name != "payload_db" && name != "pending_event") *why = "left " + name;
    }
    return why->empty();
  };
  std::set<std::string> restarted;
  int kills = 0;
  for (std::size_t n = 0; n < writes.size(); ++n) {
    const bool batch = writes[n] > 256;
    const bool last_batch = batch && (n + 1 == writes.size() || writes[n + 1] <= 256);
    if (batch && n % 16 != 0 && !last_batch) continue;
    const int when = static_cast<int>(n) + 1;
    SCOPED_TRACE(when);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    pid_t pid = StartKilledAt("pwrite64", when);
    ASSERT_EQ(WaitExit(pid), 128 + SIGKILL) << Log();
    ++kills;
    int q = msgget(Key(), 0);
    if (q >= 0) msgctl(q, IPC_RMID, nullptr);
    std::string why;
    ASSERT_TRUE(whole(&why)) << why;
    // One start from each state the kills leave.
    if (!restarted.insert(state()).second) continue;
    pid_t next = StartServing();
    ASSERT_EQ(Stop(next), 0) << Log();
    q = msgget(Key(), 0);
    if (q >= 0) msgctl(q, IPC_RMID, nullptr);
  }
  EXPECT_GE(kills, 20);
  // Nothing made; the record database alone (the last write of a start is
  // the payload database's header).
  EXPECT_EQ(restarted.size(), 2u);
}

}  // namespace
