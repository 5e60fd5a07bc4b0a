// recstored as a real process in a scratch root, fed through the real queue.
#include <signal.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "halyard/hostroot.h"
#include "recstored_fixture.h"
#include "recstoredlib.h"

using namespace rstest;
using namespace std::chrono_literals;

namespace {

constexpr std::size_t kHeaderSig = 32;
constexpr std::size_t kRecordSig = 72;
constexpr std::size_t kChunkSig = 60;
constexpr auto kPatience = 120s;

std::size_t SlotAt(std::size_t n) { return 256 + 256 * n; }

bool Eventually(const std::function<bool()>& done, std::chrono::seconds limit = kPatience) {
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
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    int q = msgget(Key(), 0);
    if (q >= 0) msgctl(q, IPC_RMID, nullptr);
    ScratchRoot::TearDown();
  }

  key_t Key() const { return halyard::HostIpcKey(RECSTOREDLIB_QUEUE_KEY); }
  std::string LogPath() const { return Path("/daemon.log"); }
  std::string Log() const {
    Bytes b = ReadFile(LogPath());
    return std::string(b.begin(), b.end());
  }
  bool LogHas(const std::string& line) const { return Log().find(line) != std::string::npos; }

  pid_t Start(std::vector<std::string> args = {}) {
    pid_t pid = fork();
    if (pid == 0) {
      int fd = open(LogPath().c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      dup2(fd, 1);
      dup2(fd, 2);
      std::vector<char*> argv;
      std::string prog = HALYARD_BIN_DIR "/recstored";
      argv.push_back(prog.data());
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(prog.c_str(), argv.data());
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

  bool WaitQueue() {
    return Eventually([&] { return msgget(Key(), 0) >= 0; });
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
    EXPECT_TRUE(WaitQueue()) << Log();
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

TEST_F(Recstored, CleanStartCreatesBothDatabases) {
  auto before = static_cast<std::uint32_t>(time(nullptr));
  pid_t pid = StartServing();
  ASSERT_EQ(Stop(pid), 0);
  auto after = static_cast<std::uint32_t>(time(nullptr));
  EXPECT_TRUE(LogHas("recstoredapp_startup(): Create a new record DB.\n")) << Log();
  EXPECT_TRUE(LogHas("recstoredapp_startup(): Create a new payload DB.\n"));
  EXPECT_EQ(msgget(Key(), 0), -1) << "queue removed";

  Bytes f = ReadFile(RecordPath());
  ASSERT_EQ(f.size(), 8388864u);
  EXPECT_EQ(std::string(f.begin(), f.begin() + 4), ".RDB");
  EXPECT_EQ(BE32(f, 12), 2u);
  EXPECT_EQ(BE32(f, 16), 2u);
  EXPECT_EQ(BE32(f, 20), 0u);
  EXPECT_TRUE(Signed(f, 0, kHeaderSig));
  struct Want {
    std::uint32_t number, event;
  } want[] = {{1, RECORD_EVENT_POWER_UP}, {2, RECORD_EVENT_POWER_DOWN}};
  for (std::size_t n = 0; n < 2; ++n) {
    Slot s = ReadSlot(f, n);
    EXPECT_EQ(s.number, want[n].number);
    EXPECT_EQ(s.event, want[n].event);
    EXPECT_EQ(s.cls, 0u);
    EXPECT_GE(s.time, before);
    EXPECT_LE(s.time, after);
    EXPECT_EQ(s.chunk, 0u);
    EXPECT_EQ(s.chunk_sig, Bytes(32, 0));
    EXPECT_EQ(Field(f, SlotAt(n) + 8, 16), Bytes(16, 0));
  }
  for (std::size_t n = 0; n < 32768; ++n) ASSERT_TRUE(Signed(f, SlotAt(n), kRecordSig)) << n;

  Bytes p = ReadFile(PayloadPath());
  ASSERT_EQ(p.size(), 256u);
  EXPECT_EQ(std::string(p.begin(), p.begin() + 4), ".PDB");
  EXPECT_TRUE(Signed(p, 0, 16));
}

TEST_F(Recstored, StoresEventsOfEveryClassWithTheirPayloads) {
  pid_t pid = StartServing();
  Bytes binary(1000);
  for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<std::uint8_t>(i * 7);
  Bytes text = Text("Playback of suite 12 started.");
  Bytes full(RECSTOREDLIB_MAX_PAYLOAD, 0x5A);
  struct Posted {
    record_event event;
    std::uint32_t cls;
    payload_data_type type;
    const Bytes* data;
  } posted[] = {
      {RECORD_EVENT_CODE_EVENT, 0, PAYLOAD_DATA_TYPE_BINARY, &binary},
      {RECORD_EVENT_LOG_REQUEST, 1, PAYLOAD_DATA_TYPE_TEXT, &text},
      {RECORD_EVENT_LOG_ACKNOWLEDGE, 1, PAYLOAD_DATA_TYPE_BINARY, nullptr},
      {RECORD_EVENT_PREP_SUITE, 2, PAYLOAD_DATA_TYPE_TEXT, &text},
      {RECORD_EVENT_NO_FM_MARK, 2, PAYLOAD_DATA_TYPE_BINARY, &full},
      {RECORD_EVENT_CONTENT_CHECK, 3, PAYLOAD_DATA_TYPE_BINARY, &binary},
      {RECORD_EVENT_INTEG_CHECK, 3, PAYLOAD_DATA_TYPE_TEXT, nullptr},
  };
  for (const Posted& p : posted) {
    Post(p.event, p.type, p.data ? p.data->data() : nullptr, p.data ? p.data->size() : 0);
  }
  ASSERT_TRUE(WaitRecords(1 + std::size(posted)));
  ASSERT_EQ(Stop(pid), 0);

  Bytes f = ReadFile(RecordPath());
  Bytes pay = ReadFile(PayloadPath());
  EXPECT_EQ(BE32(f, 12), 2u + std::size(posted));
  EXPECT_TRUE(Signed(f, 0, kHeaderSig));
  std::uint32_t chunk_at = 256;  // chunks follow each other in posting order
  std::uint32_t chunks = 0;
  for (std::size_t i = 0; i < std::size(posted); ++i) {
    const Posted& p = posted[i];
    Slot s = ReadSlot(f, i + 1);
    EXPECT_EQ(s.number, i + 2);
    EXPECT_EQ(s.cls, p.cls);
    EXPECT_EQ(s.event, static_cast<std::uint32_t>(p.event));
    EXPECT_TRUE(Signed(f, SlotAt(i + 1), kRecordSig));
    if (p.data == nullptr) {
      EXPECT_EQ(s.chunk, 0u);
      EXPECT_EQ(s.chunk_sig, Bytes(32, 0));
      continue;
    }
    EXPECT_EQ(s.chunk, chunk_at);
    ExpectPayload(f, i + 1, pay, p.type, *p.data);
    EXPECT_EQ(BE32(pay, chunk_at + 8), ++chunks);
    std::uint32_t next = BE32(pay, chunk_at + 56);
    chunk_at += 256 + static_cast<std::uint32_t>(p.data->size());
    EXPECT_EQ(next, chunk_at == pay.size() ? 0u : chunk_at);
  }
  EXPECT_EQ(chunk_at, pay.size());
  EXPECT_EQ(BE32(pay, 8), chunks);
  EXPECT_EQ(BE32(pay, 12), 256u);
  EXPECT_TRUE(Signed(pay, 0, 16));
}

TEST_F(Recstored, VerboseLogNamesEachEvent) {
  pid_t pid = StartServing({"-v"});
  Post(RECORD_EVENT_KDM_CHECK, PAYLOAD_DATA_TYPE_BINARY, nullptr, 0);
  ASSERT_TRUE(WaitRecords(2));
  ASSERT_EQ(Stop(pid), 0);
  EXPECT_TRUE(LogHas("] recstoredapp_main(): Record new event (class: 'Validations/Exceptions', "
                     "event: 'KDMCheck')\n"))
      << Log();
}

TEST_F(Recstored, ClientLibraryLimitsAndErrors) {
  EXPECT_EQ(recstoredlib_create(), nullptr) << "no daemon, no queue";
  pid_t pid = StartServing();
  recstoredlib* lib = recstoredlib_create();
  ASSERT_NE(lib, nullptr);
  Bytes big(4076, 1);
  record_event ev = RECORD_EVENT_ALERT;
  EXPECT_EQ(recstoredlib_post(lib, &ev, PAYLOAD_DATA_TYPE_BINARY, big.data(), 4075), 0);
  lib->last_error = RECSTOREDLIB_UNKNOWN;
  EXPECT_EQ(recstoredlib_post(lib, &ev, PAYLOAD_DATA_TYPE_BINARY, big.data(), 4076), -1);
  EXPECT_EQ(recstoredlib_get_last_error(lib), RECSTOREDLIB_UNKNOWN) << "left as it was";
  EXPECT_EQ(recstoredlib_post(lib, nullptr, PAYLOAD_DATA_TYPE_TEXT, nullptr, 0), -1);
  EXPECT_EQ(recstoredlib_get_last_error(lib), RECSTOREDLIB_INVALID_PARAMETERS);
  EXPECT_EQ(recstoredlib_post(nullptr, &ev, PAYLOAD_DATA_TYPE_TEXT, nullptr, 0), -1);
  EXPECT_EQ(recstoredlib_get_last_error(nullptr), RECSTOREDLIB_INVALID_PARAMETERS);
  ASSERT_TRUE(WaitRecords(2));
  ASSERT_EQ(Stop(pid), 0);
  // The queue is gone with the daemon: posting fails as "Can't post record".
  EXPECT_EQ(recstoredlib_post(lib, &ev, PAYLOAD_DATA_TYPE_BINARY, nullptr, 0), -1);
  EXPECT_EQ(recstoredlib_get_last_error(lib), RECSTOREDLIB_CANT_POST);
  recstoredlib_delete(lib);

  Bytes f = ReadFile(RecordPath());
  EXPECT_EQ(BE32(f, 12), 3u);
  ExpectPayload(f, 1, ReadFile(PayloadPath()), 0, Bytes(4075, 1));
}

TEST(RecstoredTexts, TablesAndClasses) {
  struct Case {
    int code;
    const char *event, *cls;
  } cases[] = {{0, "PowerDown", "Operational"},         {12, "CodeEvent", "Operational"},
               {13, "LogRequest", "Messages/Management"}, {16, "LogAcknowledge", "Messages/Management"},
               {17, "PrepSuite", "Playback Management"}, {23, "NoFMMark", "Playback Management"},
               {24, "ContentCheck", "Validations/Exceptions"},
               {30, "IntegCheck", "Validations/Exceptions"},
               {31, "*Invalid value*", "*Invalid value*"}, {-1, "*Invalid value*", "*Invalid value*"}};
  for (const Case& c : cases) {
    EXPECT_STREQ(record_event_to_string(c.code), c.event) << c.code;
    EXPECT_STREQ(record_class_to_string(record_class_from_record_event(c.code)), c.cls) << c.code;
  }
  EXPECT_EQ(record_class_from_record_event(31), -1);
  EXPECT_STREQ(payload_data_type_to_string(0), "Binary");
  EXPECT_STREQ(payload_data_type_to_string(1), "Text");
  EXPECT_STREQ(payload_data_type_to_string(2), "*Invalid value*");
  const char* errors[] = {"No error", "Invalid parameters", "Out of memory", "Can't post record",
                          "Unknown", "*Invalid value*"};
  for (int i = 0; i < 6; ++i) EXPECT_STREQ(recstoredlib_error_to_string(i), errors[i]);
  EXPECT_STREQ(record_class_to_string(4), "*Invalid value*");
}

// Messages whose framing is wrong are logged and leave nothing behind.
TEST_F(Recstored, BadMessagesAreRejected) {
  pid_t pid = StartServing();
  auto Message = [](std::int32_t event, std::int32_t type, std::int32_t len, std::size_t payload) {
    Bytes t(12 + payload, 0x33);
    std::memcpy(t.data(), &event, 4);
    std::memcpy(t.data() + 4, &type, 4);
    std::memcpy(t.data() + 8, &len, 4);
    return t;
  };
  struct Case {
    const char* name;
    Bytes text;
    const char* line;
  } cases[] = {
      {"empty", Bytes{}, "recstoredapp_main(): Received a short message (0 bytes).\n"},
      {"short", Bytes(8, 0), "recstoredapp_main(): Received a short message (8 bytes).\n"},
      {"length beyond what came", Message(7, 0, 100, 50),
       "recstoredapp_main(): Received an invalid payload length (100, 50 bytes of payload).\n"},
      {"length beyond the room", Message(7, 0, 4076, 4084),
       "recstoredapp_main(): Received an invalid payload length (4076, 4084 bytes of payload).\n"},
      {"negative length", Message(7, 1, -1, 10),
       "recstoredapp_main(): Received an invalid payload length (-1, 10 bytes of payload).\n"},
      {"event past the table", Message(31, 0, 10, 10),
       "recstoredapp_generate_record_long(): Received an invalid record event (31).\n"},
      {"negative event", Message(-1, 1, 0, 0),
       "recstoredapp_generate_record_long(): Received an invalid record event (-1).\n"},
      {"data type 2", Message(7, 2, 4, 4),
       "recstoredapp_main(): Received an invalid payload data type (2).\n"},
      {"data type -1", Message(7, -1, 0, 0),
       "recstoredapp_main(): Received an invalid payload data type (-1).\n"},
  };
  for (const Case& c : cases) SendRaw(c.text);
  // A sound message after them is stored: the daemon kept going.
  Bytes good = Text("still here");
  Post(RECORD_EVENT_ALERT, PAYLOAD_DATA_TYPE_TEXT, good.data(), good.size());
  ASSERT_TRUE(WaitRecords(2));
  ASSERT_EQ(Stop(pid), 0);

  for (const Case& c : cases) EXPECT_TRUE(LogHas(c.line)) << c.name << "\n" << Log();
  Bytes f = ReadFile(RecordPath());
  EXPECT_EQ(BE32(f, 12), 3u) << "PowerUp, the sound message, PowerDown";
  EXPECT_EQ(ReadSlot(f, 1).event, static_cast<std::uint32_t>(RECORD_EVENT_ALERT));
  Bytes pay = ReadFile(PayloadPath());
  EXPECT_EQ(pay.size(), 256u + 256 + good.size()) << "one chunk only";
  ExpectPayload(f, 1, pay, 1, good);
}

TEST_F(Recstored, OversizedMessageIsCutNotFatal) {
  pid_t pid = StartServing();
  std::int32_t fields[3] = {RECORD_EVENT_ALERT, PAYLOAD_DATA_TYPE_BINARY, 20};
  Bytes text(6000, 0x77);
  std::memcpy(text.data(), fields, sizeof fields);
  SendRaw(text);
  Post(RECORD_EVENT_MAINT_END, PAYLOAD_DATA_TYPE_BINARY, nullptr, 0);
  ASSERT_TRUE(WaitRecords(3));
  ASSERT_EQ(Stop(pid), 0);
  Bytes f = ReadFile(RecordPath());
  ExpectPayload(f, 1, ReadFile(PayloadPath()), 0, Bytes(20, 0x77));
  EXPECT_EQ(ReadSlot(f, 2).event, static_cast<std::uint32_t>(RECORD_EVENT_MAINT_END));
}

TEST_F(Recstored, CorruptedSlotIsRepairedAndLogged) {
  ASSERT_EQ(Stop(StartServing()), 0);
  Bytes f = ReadFile(RecordPath());
  f[SlotAt(1) + 30] ^= 0x10;          // the PowerDown record
  f[SlotAt(500) + kRecordSig + 20] = 1;  // a filler's signature tail
  WriteFile(RecordPath(), f);

  pid_t pid = StartServing();
  ASSERT_EQ(Stop(pid), 0);
  for (const char* line : {"recstoredapp_startup(): WARNING: Record DB corrupted ! Try to recover.\n",
                           "record_db_repair_records(): Record 1 repaired.\n",
                           "record_db_repair_records(): Record 500 repaired.\n",
                           "recstoredapp_startup(): Successfully recover from a corrupted DB.\n"}) {
    EXPECT_TRUE(LogHas(line)) << line << Log();
  }
  f = ReadFile(RecordPath());
  // Slot 1 lost its record to a filler; the header was sound, so numbering
  // and slots go on from it.
  struct Want {
    std::size_t slot;
    std::uint32_t number, event;
  } want[] = {{2, 3, RECORD_EVENT_LOG_FAIL},
              {3, 4, RECORD_EVENT_POWER_UP},
              {4, 5, RECORD_EVENT_POWER_DOWN}};
  EXPECT_EQ(ReadSlot(f, 0).number, 1u);
  EXPECT_EQ(ReadSlot(f, 1).number, 0u);
  for (const Want& w : want) {
    EXPECT_EQ(ReadSlot(f, w.slot).number, w.number) << w.slot;
    EXPECT_EQ(ReadSlot(f, w.slot).event, w.event) << w.slot;
  }
  EXPECT_EQ(BE32(f, 16), 5u);
  for (std::size_t n = 0; n < 32768; ++n) ASSERT_TRUE(Signed(f, SlotAt(n), kRecordSig)) << n;
}

TEST_F(Recstored, CorruptPayloadChainIsReportedAndRecorded) {
  pid_t pid = StartServing();
  Bytes one = Text("first payload"), two = Text("second payload");
  Post(RECORD_EVENT_ALERT, PAYLOAD_DATA_TYPE_TEXT, one.data(), one.size());
  Post(RECORD_EVENT_ALERT, PAYLOAD_DATA_TYPE_TEXT, two.data(), two.size());
  ASSERT_TRUE(WaitRecords(3));
  ASSERT_EQ(Stop(pid), 0);
  Bytes pay = ReadFile(PayloadPath());
  std::size_t second = 256 + 256 + one.size();
  SetBE32(pay, 256 + 56, static_cast<std::uint32_t>(second + 1000));  // link into nowhere
  WriteFile(PayloadPath(), pay);

  pid = StartServing();
  ASSERT_EQ(Stop(pid), 0);
  EXPECT_TRUE(LogHas("recstoredapp_startup(): WARNING: Payload DB corrupted ! Try to recover.\n"));
  EXPECT_TRUE(LogHas("recstoredapp_startup(): Payload DB is not trusted.\n")) << Log();
  Bytes f = ReadFile(RecordPath());
  // PowerUp, two alerts, PowerDown, then PowerUp, LogFail, PowerDown.
  EXPECT_EQ(BE32(f, 12), 7u);
  EXPECT_EQ(ReadSlot(f, 5).event, static_cast<std::uint32_t>(RECORD_EVENT_LOG_FAIL));
  Bytes after = ReadFile(PayloadPath());
  ExpectPayload(f, 5, after, 1, Text("Payload DB corrupted ! Payload DB is not trusted."));
  EXPECT_TRUE(std::equal(pay.begin() + 256, pay.end(), after.begin() + 256));
}

TEST_F(Recstored, SecondInstanceIsRefusedWithoutTouchingTheDatabases) {
  pid_t first = StartServing();
  ASSERT_TRUE(WaitRecords(1));
  Bytes records = ReadFile(RecordPath());
  Bytes payloads = ReadFile(PayloadPath());

  pid_t second = Start();
  EXPECT_EQ(WaitExit(second), 1);
  EXPECT_TRUE(LogHas("recstoredapp_startup(): FATAL: The record DB is in use by another recstored.\n"))
      << Log();
  EXPECT_EQ(ReadFile(RecordPath()), records);
  EXPECT_EQ(ReadFile(PayloadPath()), payloads);

  // The first still owns its queue and serves it.
  Post(RECORD_EVENT_TIME_ADJUST, PAYLOAD_DATA_TYPE_BINARY, nullptr, 0);
  ASSERT_TRUE(WaitRecords(2));
  ASSERT_EQ(Stop(first), 0);
  EXPECT_EQ(LastNumber(), 3u);
}

TEST_F(Recstored, RestartAfterAKillTakesOverTheQueue) {
  pid_t first = StartServing();
  ASSERT_TRUE(WaitRecords(1));
  kill(first, SIGKILL);
  ASSERT_EQ(WaitExit(first), 128 + SIGKILL);
  ASSERT_GE(msgget(Key(), 0), 0) << "the dead instance left its queue";
  Bytes note = Text("posted while no daemon ran");
  Post(RECORD_EVENT_MAINT_BEGIN, PAYLOAD_DATA_TYPE_TEXT, note.data(), note.size());

  pid_t second = Start();
  ASSERT_TRUE(WaitRecords(3)) << Log();
  ASSERT_EQ(Stop(second), 0);
  EXPECT_TRUE(LogHas("recstoredapp_startup(): Took over the message queue left by a previous "
                     "instance.\n"))
      << Log();
  Bytes f = ReadFile(RecordPath());
  std::uint32_t events[] = {RECORD_EVENT_POWER_UP, RECORD_EVENT_POWER_UP, RECORD_EVENT_MAINT_BEGIN,
                            RECORD_EVENT_POWER_DOWN};
  for (std::size_t n = 0; n < std::size(events); ++n) EXPECT_EQ(ReadSlot(f, n).event, events[n]);
  ExpectPayload(f, 2, ReadFile(PayloadPath()), 1, note);
  EXPECT_EQ(msgget(Key(), 0), -1);
}

// Killed again and again while clients keep posting: every event a post
// handed to the queue is stored exactly once, also the one a daemon was
// storing when it was killed.
TEST_F(Recstored, KillsDuringAStreamOfPostsLoseAndDoubleNothing) {
  constexpr int kPosts = 3000, kKills = 6;
  pid_t pid = StartServing();
  std::atomic<int> posted{0};
  std::thread poster([&] {
    recstoredlib* lib = recstoredlib_create();
    ASSERT_NE(lib, nullptr);
    record_event ev = RECORD_EVENT_ALERT;
    for (int i = 0; i < kPosts; ++i) {
      std::string text = "event " + std::to_string(i);
      ASSERT_EQ(recstoredlib_post(lib, &ev, PAYLOAD_DATA_TYPE_TEXT, text.data(), text.size()), 0);
      posted = i + 1;
    }
    recstoredlib_delete(lib);
  });
  auto takeovers = [&] {
    const std::string log = Log(), line = "Took over the message queue";
    int n = 0;
    for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
  };
  auto waiting = [&] {
    msqid_ds ds{};
    return msgctl(msgget(Key(), 0), IPC_STAT, &ds) == 0 ? ds.msg_qnum : 0;
  };
  for (int k = 0; k < kKills; ++k) {
    // Kill while the daemon works through a backlog: it is then always in
    // the middle of an event it has read.
    kill(pid, SIGSTOP);
    ASSERT_TRUE(Eventually([&] { return waiting() >= 50 || posted == kPosts; })) << Log();
    const auto backlog = waiting();
    kill(pid, SIGCONT);
    ASSERT_TRUE(Eventually([&] { return waiting() < backlog || backlog == 0; })) << Log();
    kill(pid, SIGKILL);
    ASSERT_EQ(WaitExit(pid), 128 + SIGKILL);
    pid = Start();
    ASSERT_TRUE(Eventually([&] { return takeovers() == k + 1; })) << Log();
  }
  poster.join();
  // A message leaves the queue once its record is written.
  ASSERT_TRUE(Eventually([&] { return waiting() == 0; }, 60s)) << Log();
  ASSERT_EQ(Stop(pid), 0);

  Bytes f = ReadFile(RecordPath()), payloads = ReadFile(PayloadPath());
  const std::uint32_t last = BE32(f, 12);
  std::vector<int> times(kPosts, 0);
  for (std::uint32_t n = 0; n < last; ++n) {
    Slot slot = ReadSlot(f, n);
    if (slot.event != RECORD_EVENT_ALERT) continue;
    ASSERT_LE(slot.chunk + 256, payloads.size());
    std::uint32_t len = BE32(payloads, slot.chunk + 16);
    ASSERT_LE(slot.chunk + 256 + len, payloads.size());
    std::string text(payloads.begin() + slot.chunk + 256, payloads.begin() + slot.chunk + 256 + len);
    ASSERT_EQ(text.rfind("event ", 0), 0u) << text;
    ++times.at(std::stoul(text.substr(6)));
  }
  for (int i = 0; i < kPosts; ++i) EXPECT_EQ(times[i], 1) << "event " << i;
}

// Killed after storing an event but before taking it off the queue, the
// daemon finds it again at the head: the next one knows it and stores it
// once. A new post with the same contents is a new event.
TEST_F(Recstored, EventStoredBeforeAKillIsNotStoredAgain) {
  pid_t first = StartServing();
  Bytes note = Text("stored once");
  Post(RECORD_EVENT_ALERT, PAYLOAD_DATA_TYPE_TEXT, note.data(), note.size());
  ASSERT_TRUE(WaitRecords(2));
  kill(first, SIGKILL);
  ASSERT_EQ(WaitExit(first), 128 + SIGKILL);
  // The message as it stood on the queue, put back where it was.
  Bytes pending = ReadFile(Path("/etc/varnholt/.recstored/pending_event"));
  ASSERT_GE(pending.size(), 12u);
  ASSERT_EQ(std::string(pending.begin(), pending.begin() + 4), "RPEV");
  EXPECT_EQ(BE32(pending, 4), 1u);  // stored after the PowerUp record
  SendRaw(Bytes(pending.begin() + 12, pending.begin() + 12 + BE32(pending, 8)));

  pid_t second = Start();
  ASSERT_TRUE(Eventually([&] { return LogHas("recstoredapp_main(): Dropped an event stored before a restart.\n"); }))
      << Log();
  Post(RECORD_EVENT_ALERT, PAYLOAD_DATA_TYPE_TEXT, note.data(), note.size());
  ASSERT_TRUE(WaitRecords(4));
  ASSERT_EQ(Stop(second), 0);
  Bytes f = ReadFile(RecordPath());
  std::uint32_t events[] = {RECORD_EVENT_POWER_UP, RECORD_EVENT_ALERT, RECORD_EVENT_POWER_UP, RECORD_EVENT_ALERT,
                            RECORD_EVENT_POWER_DOWN};
  EXPECT_EQ(LastNumber(), std::size(events));
  for (std::size_t n = 0; n < std::size(events); ++n) EXPECT_EQ(ReadSlot(f, n).event, events[n]) << n;
  ExpectPayload(f, 3, ReadFile(PayloadPath()), 1, note);
}

// A queue under the key that this daemon would not have made is not taken.
TEST_F(Recstored, ForeignQueueFailsTheStart) {
  int q = msgget(Key(), IPC_CREAT | IPC_EXCL | 0666);
  ASSERT_GE(q, 0);
  pid_t pid = Start();
  EXPECT_EQ(WaitExit(pid), 1);
  EXPECT_TRUE(LogHas("recstoredapp_startup(): Failed to create the message queue (File exists).\n"))
      << Log();
  EXPECT_GE(msgget(Key(), 0), 0) << "not removed";
  Bytes f = ReadFile(RecordPath());
  std::uint32_t events[] = {RECORD_EVENT_POWER_UP, RECORD_EVENT_FAILURE_DETECT,
                            RECORD_EVENT_POWER_DOWN};
  for (std::size_t n = 0; n < std::size(events); ++n) EXPECT_EQ(ReadSlot(f, n).event, events[n]);
  ExpectPayload(f, 1, ReadFile(PayloadPath()), 1, Text("Failed to create the message queue."));
}

TEST_F(Recstored, FailuresGiveNonZeroStatus) {
  std::filesystem::remove_all(Path("/etc/varnholt"));
  pid_t pid = Start();
  EXPECT_EQ(WaitExit(pid), 1);
  EXPECT_TRUE(LogHas("recstoredapp_startup(): FATAL: Can't create a new record DB. (" + RecordPath() +
                     ": No such file or directory)\n"))
      << Log();

  pid = Start({"-x"});
  EXPECT_EQ(WaitExit(pid), 1);
  EXPECT_TRUE(LogHas("\nrecstored [OPTIONS]\nOPTIONS:\n\t-v: verbose output\n\t-d: daemonize the "
                     "application\n\n"));
}

TEST_F(Recstored, QueueRemovedUnderTheDaemonEndsItWithFailure) {
  pid_t pid = StartServing();
  ASSERT_EQ(msgctl(msgget(Key(), 0), IPC_RMID, nullptr), 0);
  EXPECT_EQ(WaitExit(pid), 1);
  EXPECT_TRUE(LogHas("recstoredapp_main(): FATAL: Can't read from message queue.\n")) << Log();
  Bytes f = ReadFile(RecordPath());
  EXPECT_EQ(ReadSlot(f, 1).event, static_cast<std::uint32_t>(RECORD_EVENT_FAILURE_DETECT));
}

TEST_F(Recstored, DetachedDaemonLogsToItsFile) {
  pid_t launcher = Start({"-d", "-v"});
  EXPECT_EQ(WaitExit(launcher), 0);
  ASSERT_TRUE(WaitQueue());
  Post(RECORD_EVENT_START_SUITE, PAYLOAD_DATA_TYPE_BINARY, nullptr, 0);
  ASSERT_TRUE(WaitRecords(2));
  // The detached daemon is no child of ours: it is found as the queue's reader.
  struct msqid_ds ds;
  ASSERT_EQ(msgctl(msgget(Key(), 0), IPC_STAT, &ds), 0);
  pid_t daemon = ds.msg_lrpid;
  ASSERT_GT(daemon, 0);
  ASSERT_EQ(kill(daemon, SIGTERM), 0);
  EXPECT_TRUE(WaitRecords(3));
  EXPECT_TRUE(Eventually([&] { return kill(daemon, 0) != 0; }));
  Bytes log = ReadFile(Path("/varnholt/log/recstored.log"));
  std::string text(log.begin(), log.end());
  EXPECT_NE(text.find("recstoredapp_main(): Record new event (class: 'Operational', event: "
                      "'StartSuite')\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(std::filesystem::status(Path("/varnholt/log/recstored.log")).permissions() &
                std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(Recstored, FullRingWrapsAround) {
  pid_t pid = StartServing();
  recstoredlib* lib = recstoredlib_create();
  ASSERT_NE(lib, nullptr);
  for (std::int32_t i = 0; i < 32768; ++i) {
    record_event ev = static_cast<record_event>(i % RECORD_EVENT_COUNT);
    ASSERT_EQ(recstoredlib_post(lib, &ev, PAYLOAD_DATA_TYPE_BINARY, nullptr, 0), 0) << i;
  }
  recstoredlib_delete(lib);
  ASSERT_TRUE(WaitRecords(32769));
  ASSERT_EQ(Stop(pid), 0);
  Bytes f = ReadFile(RecordPath());
  EXPECT_EQ(BE32(f, 12), 32770u);
  EXPECT_EQ(BE32(f, 16), 2u);
  EXPECT_EQ(BE32(f, 20), 1u);
  EXPECT_EQ(ReadSlot(f, 32767).number, 32768u);
  EXPECT_EQ(ReadSlot(f, 0).number, 32769u);
  EXPECT_EQ(ReadSlot(f, 1).event, static_cast<std::uint32_t>(RECORD_EVENT_POWER_DOWN));
  EXPECT_EQ(ReadSlot(f, 2).number, 3u) << "the oldest left";
  EXPECT_TRUE(Signed(f, 0, kHeaderSig));
}

}  // namespace
