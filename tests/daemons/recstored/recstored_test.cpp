// recstored as a real process in a scratch root, fed through the real queue.
#include <atomic>
#include <thread>

#include "recstored_process.h"

using namespace rstest;
using namespace std::chrono_literals;

namespace {

// Also fixes the file layout the later tests build on: a record gets number 1 and slot 0 first,
// and a clean stop removes the queue as well as adding a PowerDown record.
TEST_F(Recstored, CleanStartCreatesBothDatabases) {
  auto before = static_cast<std::uint32_t>(time(nullptr));
  pid_t pid = StartServing();
  ASSERT_EQ(Stop(pid), 0);
  auto after = static_cast<std::uint32_t>(time(nullptr));
  EXPECT_TRUE(LogHas("recstoredapp_startup(): Create a new record DB.\n")) << Log();
  EXPECT_TRUE(LogHas("recstoredapp_startup(): Create a new payload DB.\n"));
  EXPECT_EQ(msgget(Key(), 0), -1) << "queue removed";

  Bytes f = ReadFile(RecordPath());
  // A 256-byte header and 32768 slots of 256 bytes: 256 + 8388608 = 8388864. The file has its full
  // size from the start and does not grow with the records.
  ASSERT_EQ(f.size(), 8388864u);
  EXPECT_EQ(std::string(f.begin(), f.begin() + 4), ".RDB");
  // Offset 12 holds the last record number and offset 16 the slot to be written next. They are
  // equal here only because numbers start at 1 and slots at 0. Offset 20 is 0 until the ring has
  // wrapped.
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
    // Chunk 0 means no payload. It can't be mistaken for a real chunk, since the first 256 bytes
    // of the payload database are its header.
    EXPECT_EQ(s.chunk, 0u);
    EXPECT_EQ(s.chunk_sig, Bytes(32, 0));
    EXPECT_EQ(Field(f, SlotAt(n) + 8, 16), Bytes(16, 0));
  }
  // Slots that never held a record are signed too, so a start can check the whole file without
  // knowing which slots are in use.
  for (std::size_t n = 0; n < 32768; ++n) ASSERT_TRUE(Signed(f, SlotAt(n), kRecordSig)) << n;

  Bytes p = ReadFile(PayloadPath());
  // Neither PowerUp nor PowerDown carries a payload, so the file is its header and nothing else.
  ASSERT_EQ(p.size(), 256u);
  EXPECT_EQ(std::string(p.begin(), p.begin() + 4), ".PDB");
  EXPECT_TRUE(Signed(p, 0, 16));
}

TEST_F(Recstored, StoresEventsOfEveryClassWithTheirPayloads) {
  pid_t pid = StartServing();
  Bytes binary(1000);
  // 7 is odd, so the pattern runs through all 256 byte values before it repeats. Zeros in the
  // middle would show up a payload handled as a C string.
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
  // PowerUp has already taken number 1, so the last of the seven posts gets number 8. The header
  // reads 9 once PowerDown is stored.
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
    // Post i lies one slot further on, behind PowerUp in slot 0, and its number is one more than
    // its slot: the first post is in slot 1 with number 2.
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
    // Chunks are numbered from 1 on their own count. Events without a payload use up a record
    // number but no chunk number, so the two counts drift apart.
    EXPECT_EQ(BE32(pay, chunk_at + 8), ++chunks);
    // Offset 56 links to the next chunk. The first one starts at 256 and holds 1000 bytes behind
    // its 256-byte head, so its link must read 256 + 256 + 1000 = 1512. The last chunk, which ends
    // at the end of the file, links to 0.
    std::uint32_t next = BE32(pay, chunk_at + 56);
    chunk_at += 256 + static_cast<std::uint32_t>(p.data->size());
    EXPECT_EQ(next, chunk_at == pay.size() ? 0u : chunk_at);
  }
  EXPECT_EQ(chunk_at, pay.size());
  // The payload header keeps the number of the last chunk at offset 8 and the position of the
  // first chunk at offset 12.
  EXPECT_EQ(BE32(pay, 8), chunks);
  EXPECT_EQ(BE32(pay, 12), 256u);
  EXPECT_TRUE(Signed(pay, 0, 16));
}

TEST_F(Recstored, VerboseLogNamesEachEvent) {
  // The line for each stored event is looked for in a daemon run with -v. Its text joins the class
  // name and the event name from the tables that RecstoredTexts checks.
  pid_t pid = StartServing({"-v"});
  Post(RECORD_EVENT_KDM_CHECK, PAYLOAD_DATA_TYPE_BINARY, nullptr, 0);
  ASSERT_TRUE(WaitRecords(2));
  ASSERT_EQ(Stop(pid), 0);
  EXPECT_TRUE(LogHas("] recstoredapp_main(): Record new event (class: 'Validations/Exceptions', "
                     "event: 'KDMCheck')\n"))
      << Log();
}

TEST_F(Recstored, ClientLibraryLimitsAndErrors) {
  // The library only opens a queue and never makes one, so a client started before the daemon gets
  // a null handle.
  EXPECT_EQ(recstoredlib_create(), nullptr) << "no daemon, no queue";
  pid_t pid = StartServing();
  recstoredlib* lib = recstoredlib_create();
  ASSERT_NE(lib, nullptr);
  // The limit is 4075 bytes, a little under the 4084 that a 4096-byte message text has left behind
  // its 12-byte head. One byte is tried on each side of it.
  Bytes big(4076, 1);
  record_event ev = RECORD_EVENT_ALERT;
  EXPECT_EQ(recstoredlib_post(lib, &ev, PAYLOAD_DATA_TYPE_BINARY, big.data(), 4075), 0);
  // Sets a value that the successful post before it would not leave, so that the check below can
  // tell an untouched error from one set anew.
  lib->last_error = RECSTOREDLIB_UNKNOWN;
  EXPECT_EQ(recstoredlib_post(lib, &ev, PAYLOAD_DATA_TYPE_BINARY, big.data(), 4076), -1);
  EXPECT_EQ(recstoredlib_get_last_error(lib), RECSTOREDLIB_UNKNOWN) << "left as it was";
  EXPECT_EQ(recstoredlib_post(lib, nullptr, PAYLOAD_DATA_TYPE_TEXT, nullptr, 0), -1);
  EXPECT_EQ(recstoredlib_get_last_error(lib), RECSTOREDLIB_INVALID_PARAMETERS);
  EXPECT_EQ(recstoredlib_post(nullptr, &ev, PAYLOAD_DATA_TYPE_TEXT, nullptr, 0), -1);
  // Without a handle there is nowhere to keep an error, so a null handle itself reads as invalid
  // parameters.
  EXPECT_EQ(recstoredlib_get_last_error(nullptr), RECSTOREDLIB_INVALID_PARAMETERS);
  ASSERT_TRUE(WaitRecords(2));
  ASSERT_EQ(Stop(pid), 0);
  // The queue is gone with the daemon: posting fails as "Can't post record".
  EXPECT_EQ(recstoredlib_post(lib, &ev, PAYLOAD_DATA_TYPE_BINARY, nullptr, 0), -1);
  EXPECT_EQ(recstoredlib_get_last_error(lib), RECSTOREDLIB_CANT_POST);
  recstoredlib_delete(lib);

  Bytes f = ReadFile(RecordPath());
  // PowerUp, the one accepted alert and PowerDown: the refused posts never reached the queue.
  EXPECT_EQ(BE32(f, 12), 3u);
  ExpectPayload(f, 1, ReadFile(PayloadPath()), 0, Bytes(4075, 1));
}

// Needs no daemon. The codes are the first and last event of each class and the values just
// outside the table, so a class border moved by one shows up here.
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
    // An event outside the table gives class -1, which the class table in turn names as invalid,
    // so the two calls can be chained without a check between them.
    EXPECT_STREQ(record_class_to_string(record_class_from_record_event(c.code)), c.cls) << c.code;
  }
  EXPECT_EQ(record_class_from_record_event(31), -1);
  EXPECT_STREQ(payload_data_type_to_string(0), "Binary");
  EXPECT_STREQ(payload_data_type_to_string(1), "Text");
  EXPECT_STREQ(payload_data_type_to_string(2), "*Invalid value*");
  const char* errors[] = {"No error", "Invalid parameters", "Out of memory", "Can't post record",
                          "Unknown", "*Invalid value*"};
  // Codes 0 to 4 are the library's errors. 5 is one past them and must give the text for an
  // invalid value.
  for (int i = 0; i < 6; ++i) EXPECT_STREQ(recstoredlib_error_to_string(i), errors[i]);
  EXPECT_STREQ(record_class_to_string(4), "*Invalid value*");
}

// Messages whose framing is wrong are logged and leave nothing behind.
TEST_F(Recstored, BadMessagesAreRejected) {
  pid_t pid = StartServing();
  // Lays out a message by hand: event, type and length in 4 bytes each, in the machine's byte
  // order, then the payload. The length written is independent of the bytes sent, which is how the
  // framing is made to disagree.
  auto Message = [](std::int32_t event, std::int32_t type, std::int32_t len, std::size_t payload) {
    Bytes t(12 + payload, 0x33);
    std::memcpy(t.data(), &event, 4);
    std::memcpy(t.data() + 4, &type, 4);
    std::memcpy(t.data() + 8, &len, 4);
    return t;
  };
  // Each case breaks one rule. A length of 4076 is within the 4084 bytes that came but over the
  // 4075 a payload may have, so it proves that the fixed limit is checked as well as the received
  // size.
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
  // Rejected messages use up no record number, so the sound one gets number 2. It was posted last,
  // so once it is stored the daemon has been through all the bad ones.
  ASSERT_TRUE(WaitRecords(2));
  ASSERT_EQ(Stop(pid), 0);

  for (const Case& c : cases) EXPECT_TRUE(LogHas(c.line)) << c.name << "\n" << Log();
  Bytes f = ReadFile(RecordPath());
  EXPECT_EQ(BE32(f, 12), 3u) << "PowerUp, the sound message, PowerDown";
  EXPECT_EQ(ReadSlot(f, 1).event, static_cast<std::uint32_t>(RECORD_EVENT_ALERT));
  Bytes pay = ReadFile(PayloadPath());
  // Header, one chunk head and the text of the sound message. A payload written before its message
  // was rejected would make the file longer.
  EXPECT_EQ(pay.size(), 256u + 256 + good.size()) << "one chunk only";
  ExpectPayload(f, 1, pay, 1, good);
}

TEST_F(Recstored, OversizedMessageIsCutNotFatal) {
  pid_t pid = StartServing();
  // The head is valid and asks for 20 bytes, which lie well inside the part that survives the cut.
  // The excess is dropped and the event is stored as if it had been sent alone.
  std::int32_t fields[3] = {RECORD_EVENT_ALERT, PAYLOAD_DATA_TYPE_BINARY, 20};
  Bytes text(6000, 0x77);
  std::memcpy(text.data(), fields, sizeof fields);
  SendRaw(text);
  // By default msgrcv fails with E2BIG on a text longer than the room given and leaves it queued,
  // where it would hold up everything behind it. This second event proves that the queue moves on.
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
  // One flipped bit inside a record that was in use, and below one changed byte in a slot that
  // never held a record: both must be found by the signature check.
  f[SlotAt(1) + 30] ^= 0x10;          // the PowerDown record
  f[SlotAt(500) + kRecordSig + 20] = 1;  // a filler's signature tail
  WriteFile(RecordPath(), f);

  pid_t pid = StartServing();
  ASSERT_EQ(Stop(pid), 0);
  // The numbers in the repair lines are slots counted from 0, not record numbers: "Record 1" is
  // the slot that held record number 2.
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
  // Slot 0 was sound and keeps its record. Number 0 marks a filler, so record 2 is gone for good,
  // and its number is not given out again. The repair logs its LogFail before the PowerUp of the
  // same start.
  EXPECT_EQ(ReadSlot(f, 0).number, 1u);
  EXPECT_EQ(ReadSlot(f, 1).number, 0u);
  for (const Want& w : want) {
    EXPECT_EQ(ReadSlot(f, w.slot).number, w.number) << w.slot;
    EXPECT_EQ(ReadSlot(f, w.slot).event, w.event) << w.slot;
  }
  // The last record went into slot 4, so slot 5 is next.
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
  // The first chunk is at 256 and its text is 13 bytes, so the second is at 525. The link is set
  // to 1525, beyond the end of the file.
  std::size_t second = 256 + 256 + one.size();
  SetBE32(pay, 256 + 56, static_cast<std::uint32_t>(second + 1000));  // link into nowhere
  WriteFile(PayloadPath(), pay);

  pid = StartServing();
  // An untrusted payload database is no reason to refuse service: the daemon starts, records the
  // fact and stops with status 0.
  ASSERT_EQ(Stop(pid), 0);
  EXPECT_TRUE(LogHas("recstoredapp_startup(): WARNING: Payload DB corrupted ! Try to recover.\n"));
  EXPECT_TRUE(LogHas("recstoredapp_startup(): Payload DB is not trusted.\n")) << Log();
  Bytes f = ReadFile(RecordPath());
  // PowerUp, two alerts, PowerDown, then PowerUp, LogFail, PowerDown.
  EXPECT_EQ(BE32(f, 12), 7u);
  // Here LogFail follows PowerUp, in slots 5 and 4, unlike the repair of the record database,
  // which logs it first.
  EXPECT_EQ(ReadSlot(f, 5).event, static_cast<std::uint32_t>(RECORD_EVENT_LOG_FAIL));
  Bytes after = ReadFile(PayloadPath());
  ExpectPayload(f, 5, after, 1, Text("Payload DB corrupted ! Payload DB is not trusted."));
  // The old chunks are kept byte for byte, the wrong link included, and the new chunk goes behind
  // them. Only the header may differ, so the comparison starts at 256.
  EXPECT_TRUE(std::equal(pay.begin() + 256, pay.end(), after.begin() + 256));
}

TEST_F(Recstored, SecondInstanceIsRefusedWithoutTouchingTheDatabases) {
  pid_t first = StartServing();
  // Queue and PowerUp record do not appear at the same moment. Without this wait the copies below
  // could be taken before PowerUp is written, and the comparison would blame the second instance
  // for the change.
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
  // PowerUp, TimeAdjust and PowerDown, all from the first instance: the refused one left no record
  // of its try.
  EXPECT_EQ(LastNumber(), 3u);
}

TEST_F(Recstored, RestartAfterAKillTakesOverTheQueue) {
  pid_t first = StartServing();
  ASSERT_TRUE(WaitRecords(1));
  // SIGKILL can't be caught, so there is no PowerDown record and no removal of the queue. A System
  // V queue outlives its processes, and posts can go on with no daemon running.
  kill(first, SIGKILL);
  ASSERT_EQ(WaitExit(first), 128 + SIGKILL);
  ASSERT_GE(msgget(Key(), 0), 0) << "the dead instance left its queue";
  Bytes note = Text("posted while no daemon ran");
  Post(RECORD_EVENT_MAINT_BEGIN, PAYLOAD_DATA_TYPE_TEXT, note.data(), note.size());

  pid_t second = Start();
  // PowerUp of each daemon, then the event posted between them. The new daemon records its own
  // start before it works through the queue it took over.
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
  // Written by the posting thread and read by the main one, which has to know when no more posts
  // will come.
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
  // Counts the lines instead of looking for one, since the log runs on across restarts and the
  // line of an earlier takeover would pass for the new one.
  auto takeovers = [&] {
    const std::string log = Log(), line = "Took over the message queue";
    int n = 0;
    for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
  };
  auto waiting = [&] { return Waiting(); };
  // No further post fits: each holds a whole message text.
  auto full = [&] {
    msqid_ds ds{};
    // With texts of 4096 bytes and a queue of 16384, three waiting messages give 4 * 4096 = 16384
    // and another fits. Four give 20480, and the queue is full.
    return msgctl(msgget(Key(), 0), IPC_STAT, &ds) == 0 &&
           (ds.msg_qnum + 1) * RECSTOREDLIB_QUEUE_MSIZE > ds.msg_qbytes;
  };
  for (int k = 0; k < kKills; ++k) {
    // Kill while the daemon works through a backlog: it is then always in
    // the middle of an event it has read.
    kill(pid, SIGSTOP);
    ASSERT_TRUE(Eventually([&] { return full() || posted == kPosts; })) << Log();
    const auto backlog = waiting();
    kill(pid, SIGCONT);
    // A falling count shows that the daemon has resumed and taken a message off. A backlog of 0
    // can't fall, so that case is let through.
    ASSERT_TRUE(Eventually([&] { return waiting() < backlog || backlog == 0; })) << Log();
    kill(pid, SIGKILL);
    ASSERT_EQ(WaitExit(pid), 128 + SIGKILL);
    pid = Start();
    // Each round must wait for its own takeover, or the next SIGSTOP could hit a daemon that is
    // still starting.
    ASSERT_TRUE(Eventually([&] { return takeovers() == k + 1; })) << Log();
  }
  poster.join();
  // A message leaves the queue once its record is written.
  ASSERT_TRUE(Eventually([&] { return waiting() == 0; }, 60s)) << Log();
  ASSERT_EQ(Stop(pid), 0);

  Bytes f = ReadFile(RecordPath()), payloads = ReadFile(PayloadPath());
  // 3000 events, 7 PowerUps and one PowerDown are far fewer than 32768 slots. The ring has not
  // wrapped, so the slots from 0 up to the last number hold all the records.
  const std::uint32_t last = BE32(f, 12);
  std::vector<int> times(kPosts, 0);
  for (std::uint32_t n = 0; n < last; ++n) {
    Slot slot = ReadSlot(f, n);
    if (slot.event != RECORD_EVENT_ALERT) continue;
    ASSERT_LE(slot.chunk + 256, payloads.size());
    // The payload length is at offset 16 of the chunk head. Head and text are each checked against
    // the file size before they are read.
    std::uint32_t len = BE32(payloads, slot.chunk + 16);
    ASSERT_LE(slot.chunk + 256 + len, payloads.size());
    std::string text(payloads.begin() + slot.chunk + 256, payloads.begin() + slot.chunk + 256 + len);
    ASSERT_EQ(text.rfind("event ", 0), 0u) << text;
    ++times.at(std::stoul(text.substr(6)));
  }
  // 0 would be a lost event, 2 one stored by both the killed daemon and its successor.
  for (int i = 0; i < kPosts; ++i) EXPECT_EQ(times[i], 1) << "event " << i;
}

// Killed after storing an event but before taking it off the queue, the
// daemon finds it again at the head: the next one knows it and stores it
// once. A new post with the same contents is a new event.
TEST_F(Recstored, EventStoredBeforeAKillIsNotStoredAgain) {
  pid_t first = StartServing();
  ASSERT_TRUE(WaitRecords(1));
  kill(first, SIGKILL);
  ASSERT_EQ(WaitExit(first), 128 + SIGKILL);
  Bytes note = Text("stored once");
  Post(RECORD_EVENT_ALERT, PAYLOAD_DATA_TYPE_TEXT, note.data(), note.size());
  // Peeked (2 receives) and stored, killed as it takes the message off.
  ASSERT_EQ(WaitExit(StartKilledAt("msgrcv", 3)), 128 + SIGKILL);
  // The event is in the database and in the queue at once, the state the next start has to
  // recognise.
  ASSERT_EQ(Waiting(), 1u);

  pid_t second = Start();
  ASSERT_TRUE(Eventually([&] { return LogHas("recstoredapp_main(): Dropped an event stored before a restart.\n"); }))
      << Log();
  Post(RECORD_EVENT_ALERT, PAYLOAD_DATA_TYPE_TEXT, note.data(), note.size());
  // Three PowerUps and two alerts. The equal post was made only after the leftover had been
  // dropped, so it can't be taken for it.
  ASSERT_TRUE(WaitRecords(5));
  ASSERT_EQ(Stop(second), 0);
  Bytes f = ReadFile(RecordPath());
  std::uint32_t events[] = {RECORD_EVENT_POWER_UP, RECORD_EVENT_POWER_UP, RECORD_EVENT_ALERT,
                            RECORD_EVENT_POWER_UP, RECORD_EVENT_ALERT,    RECORD_EVENT_POWER_DOWN};
  EXPECT_EQ(LastNumber(), std::size(events));
  for (std::size_t n = 0; n < std::size(events); ++n) EXPECT_EQ(ReadSlot(f, n).event, events[n]) << n;
  ExpectPayload(f, 2, ReadFile(PayloadPath()), 1, note);
  // The second alert has its own record and payload, though its contents match the first.
  ExpectPayload(f, 4, ReadFile(PayloadPath()), 1, note);
}

// A queue under the key that this daemon would not have made is not taken.
TEST_F(Recstored, ForeignQueueFailsTheStart) {
  // IPC_EXCL makes the call fail if the key is already in use, so the queue that must survive
  // below is the one made here.
  int q = msgget(Key(), IPC_CREAT | IPC_EXCL | 0666);
  ASSERT_GE(q, 0);
  pid_t pid = Start();
  EXPECT_EQ(WaitExit(pid), 1);
  EXPECT_TRUE(LogHas("recstoredapp_startup(): Failed to create the message queue (File exists).\n"))
      << Log();
  EXPECT_GE(msgget(Key(), 0), 0) << "not removed";
  Bytes f = ReadFile(RecordPath());
  // The databases are opened before the queue, so even this failed start is on record: PowerUp,
  // the failure with its reason, and PowerDown, though the exit status is 1.
  std::uint32_t events[] = {RECORD_EVENT_POWER_UP, RECORD_EVENT_FAILURE_DETECT,
                            RECORD_EVENT_POWER_DOWN};
  for (std::size_t n = 0; n < std::size(events); ++n) EXPECT_EQ(ReadSlot(f, n).event, events[n]);
  ExpectPayload(f, 1, ReadFile(PayloadPath()), 1, Text("Failed to create the message queue."));
}

TEST_F(Recstored, FailuresGiveNonZeroStatus) {
  std::filesystem::remove_all(Path("/etc/varnholt"));
  pid_t pid = Start();
  EXPECT_EQ(WaitExit(pid), 1);
  EXPECT_TRUE(LogHas("recstoredapp_startup(): FATAL: Can't create a new record DB.\n")) << Log();

  pid = Start({"-x"});
  EXPECT_EQ(WaitExit(pid), 1);
  EXPECT_TRUE(LogHas("\nrecstored [OPTIONS]\nOPTIONS:\n\t-v: verbose output\n\t-d: daemonize the "
                     "application\n\n"));
}

// Told to stop with posts waiting, the daemon stores them before its queue
// goes: a clean stop loses nothing either.
TEST_F(Recstored, StopStoresWhatIsWaiting) {
  pid_t pid = StartServing();
  ASSERT_TRUE(WaitRecords(1));
  kill(pid, SIGSTOP);
  const std::string texts[] = {"one", "two", "three"};
  for (const std::string& t : texts) Post(RECORD_EVENT_MAINT_BEGIN, PAYLOAD_DATA_TYPE_TEXT, t.data(), t.size());
  ASSERT_EQ(Waiting(), std::size(texts));
  // SIGTERM stays pending while the process is stopped. When SIGCONT lets it run, the stop request
  // and the three posts are both already there.
  kill(pid, SIGTERM);
  kill(pid, SIGCONT);
  ASSERT_EQ(WaitExit(pid), 0) << Log();
  Bytes f = ReadFile(RecordPath()), pay = ReadFile(PayloadPath());
  ASSERT_EQ(LastNumber(), 2 + std::size(texts)) << Log();
  for (std::size_t i = 0; i < std::size(texts); ++i) ExpectPayload(f, 1 + i, pay, 1, Text(texts[i]));
  // PowerDown comes behind the waiting events, so the queue was emptied before the stop was
  // recorded.
  EXPECT_EQ(ReadSlot(f, 1 + std::size(texts)).event, static_cast<std::uint32_t>(RECORD_EVENT_POWER_DOWN));
}

TEST_F(Recstored, QueueRemovedUnderTheDaemonEndsItWithFailure) {
  pid_t pid = StartServing();
  // Removing a queue wakes a reader blocked in msgrcv with an error, so the daemon notices at once
  // and needs no further message.
  ASSERT_EQ(msgctl(msgget(Key(), 0), IPC_RMID, nullptr), 0);
  EXPECT_EQ(WaitExit(pid), 1);
  EXPECT_TRUE(LogHas("recstoredapp_main(): FATAL: Can't read from message queue.\n")) << Log();
  Bytes f = ReadFile(RecordPath());
  EXPECT_EQ(ReadSlot(f, 1).event, static_cast<std::uint32_t>(RECORD_EVENT_FAILURE_DETECT));
}

TEST_F(Recstored, DetachedDaemonLogsToItsFile) {
  // With -d the process started here returns 0 while the daemon runs on in another one, so its
  // exit says nothing about the daemon's.
  pid_t launcher = Start({"-d", "-v"});
  EXPECT_EQ(WaitExit(launcher), 0);
  ASSERT_TRUE(WaitQueue());
  Post(RECORD_EVENT_START_SUITE, PAYLOAD_DATA_TYPE_BINARY, nullptr, 0);
  ASSERT_TRUE(WaitRecords(2));
  // The detached daemon is no child of ours: it is found as the queue's reader.
  struct msqid_ds ds;
  // msg_lrpid is the process that last received from the queue and is 0 until one has. The event
  // stored above makes sure that it is set.
  ASSERT_EQ(msgctl(msgget(Key(), 0), IPC_STAT, &ds), 0);
  pid_t daemon = ds.msg_lrpid;
  ASSERT_GT(daemon, 0);
  ASSERT_EQ(kill(daemon, SIGTERM), 0);
  EXPECT_TRUE(WaitRecords(3));
  // Signal 0 delivers nothing and only tests whether the process exists. The daemon is not a
  // child, so it can't be waited for.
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
    // Cycles through every valid event code, without payloads.
    record_event ev = static_cast<record_event>(i % RECORD_EVENT_COUNT);
    ASSERT_EQ(recstoredlib_post(lib, &ev, PAYLOAD_DATA_TYPE_BINARY, nullptr, 0), 0) << i;
  }
  recstoredlib_delete(lib);
  ASSERT_TRUE(WaitRecords(32769));
  ASSERT_EQ(Stop(pid), 0);
  Bytes f = ReadFile(RecordPath());
  // PowerUp, 32768 events and PowerDown make 32770 records, two more than there are slots. Record
  // n goes to slot (n - 1) % 32768, so 32769 lands in slot 0 and 32770 in slot 1, over records 1
  // and 2.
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
