#include <cerrno>
#include <functional>
#include <string>

#include "record_db.h"
#include "recstored_fixture.h"

using namespace rstest;

namespace {

constexpr std::size_t kHeaderSig = 32;
constexpr std::size_t kRecordSig = 72;
constexpr std::size_t kFileSize = 8388864;

std::size_t SlotAt(std::size_t n) { return 256 + 256 * n; }

// One database per test case is enough: creating one writes 8 MiB.
class RecordDb : public ScratchRoot {
 protected:
  std::string path() const { return RecordPath(); }

  record_db* Create() {
    record_db* db = record_db_create(path().c_str());
    EXPECT_NE(db, nullptr);
    return db;
  }

  static record_entry Event(std::uint32_t cls, std::uint32_t event, std::uint32_t time) {
    record_entry e{};
    e.record_class = cls;
    e.event = event;
    e.time = time;
    return e;
  }
};

TEST_F(RecordDb, NewDatabaseIsSignedFillers) {
  record_db* db = Create();
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(record_db_sanity_check(db), 0);
  EXPECT_EQ(record_db_get_last_entry_no(db), 0);
  EXPECT_EQ(record_db_get_first_entry_no(db), 0);
  ASSERT_EQ(record_db_close(db), 0);

  Bytes f = ReadFile(path());
  ASSERT_EQ(f.size(), kFileSize);
  EXPECT_EQ(std::string(f.begin(), f.begin() + 4), ".RDB");
  EXPECT_EQ(BE32(f, 4), 0x00010000u);
  EXPECT_EQ(BE32(f, 8), 256u);
  EXPECT_EQ(BE32(f, 12), 0u);
  EXPECT_EQ(BE32(f, 16), 0u);
  EXPECT_EQ(BE32(f, 20), 0u);
  EXPECT_TRUE(Signed(f, 0, kHeaderSig));
  for (std::size_t i : {24, 28}) EXPECT_EQ(BE32(f, i), 0u);
  for (std::size_t i = 64; i < 256; ++i) ASSERT_EQ(f[i], 0) << i;
  for (std::size_t n = 0; n < 32768; ++n) {
    ASSERT_EQ(BE32(f, SlotAt(n)), 0u) << n;
    ASSERT_TRUE(Signed(f, SlotAt(n), kRecordSig)) << n;
  }
  EXPECT_EQ(record_db_create(path().c_str()), nullptr) << "exists";
}

TEST_F(RecordDb, RecordsAreNumberedSignedAndWrapTheRing) {
  record_db* db = Create();
  ASSERT_NE(db, nullptr);
  record_entry e = Event(2, 19, 1700000000);
  std::memset(e.payload_signature, 0xAB, 20);
  e.payload_offset = 256;
  ASSERT_EQ(record_db_write_entry(db, &e), 0);
  EXPECT_EQ(e.number, 1u);
  EXPECT_EQ(record_db_checksig_record(db, &e), 0);
  record_entry back;
  ASSERT_EQ(record_db_read_entry(db, &back, 0), 0);
  EXPECT_EQ(std::memcmp(&back, &e, sizeof e), 0);
  EXPECT_EQ(record_db_read_entry(db, &back, 32768), -1);
  EXPECT_EQ(record_db_read_entry(db, &back, -1), -1);

  Bytes f = ReadFile(path());
  EXPECT_EQ(BE32(f, 12), 1u);
  EXPECT_EQ(BE32(f, 16), 1u);
  EXPECT_TRUE(Signed(f, 0, kHeaderSig));
  std::size_t s = SlotAt(0);
  EXPECT_EQ(BE32(f, s), 1u);
  EXPECT_EQ(BE32(f, s + 4), 1700000000u);
  EXPECT_EQ(BE32(f, s + 24), 2u);
  EXPECT_EQ(BE32(f, s + 28), 19u);
  EXPECT_EQ(f[s + 36], 0xAB);
  EXPECT_EQ(f[s + 56], 0);
  EXPECT_EQ(BE32(f, s + 68), 256u);
  EXPECT_TRUE(Signed(f, s, kRecordSig));

  for (std::uint32_t i = 2; i <= 32768; ++i) {
    record_entry r = Event(0, 1, i);
    ASSERT_EQ(record_db_write_entry(db, &r), 0) << i;
  }
  ASSERT_EQ(record_db_read_entry(db, &back, 32767), 0);
  EXPECT_EQ(back.number, 32768u);
  EXPECT_EQ(record_db_header(db)->next_slot, 0u);
  EXPECT_EQ(record_db_header(db)->wrap_count, 1u);
  record_entry r = Event(0, 0, 1);
  ASSERT_EQ(record_db_write_entry(db, &r), 0);
  ASSERT_EQ(record_db_read_entry(db, &back, 0), 0);
  EXPECT_EQ(back.number, 32769u);
  EXPECT_EQ(record_db_get_last_entry_no(db), 0);
  EXPECT_EQ(record_db_get_first_entry_no(db), 1);
  EXPECT_EQ(record_db_sanity_check(db), 0);
  ASSERT_EQ(record_db_close(db), 0);
  f = ReadFile(path());
  EXPECT_EQ(BE32(f, 12), 32769u);
  EXPECT_EQ(BE32(f, 16), 1u);
  EXPECT_EQ(BE32(f, 20), 1u);
}

TEST_F(RecordDb, OnlyOneHandleAtATime) {
  record_db* db = Create();
  ASSERT_NE(db, nullptr);
  errno = 0;
  EXPECT_EQ(record_db_open(path().c_str()), nullptr);
  EXPECT_EQ(errno, EWOULDBLOCK);
  ASSERT_EQ(record_db_close(db), 0);
  db = record_db_open(path().c_str());
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(record_db_close(db), 0);
}

// A damaged file fails its check; the repair restores a sound header and
// puts fillers into the bad slots, naming each.
struct RecordDamage {
  const char* name;
  int records;  // written before the damage
  std::function<void(Bytes&)> damage;
  std::vector<int> repaired;
  std::uint32_t next_slot, last_number;
};

void PrintTo(const RecordDamage& c, std::ostream* os) { *os << c.name; }

class RecordDbDamage : public RecordDb, public testing::WithParamInterface<RecordDamage> {};

TEST_P(RecordDbDamage, IsRepaired) {
  const RecordDamage& c = GetParam();
  record_db* db = Create();
  ASSERT_NE(db, nullptr);
  for (int i = 0; i < c.records; ++i) {
    record_entry e = Event(0, 7, 100 + i);
    ASSERT_EQ(record_db_write_entry(db, &e), 0);
  }
  ASSERT_EQ(record_db_close(db), 0);
  Bytes f = ReadFile(path());
  c.damage(f);
  WriteFile(path(), f);

  db = record_db_open(path().c_str());
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(record_db_sanity_check(db), -1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(record_db_repair(db), 0);
  std::string log = testing::internal::GetCapturedStderr();
  std::string want;
  for (int slot : c.repaired) {
    want += "record_db_repair_records(): Record " + std::to_string(slot) + " repaired.\n";
  }
  EXPECT_EQ(log, want);
  EXPECT_EQ(record_db_sanity_check(db), 0);
  EXPECT_EQ(record_db_header(db)->next_slot, c.next_slot);
  EXPECT_EQ(record_db_header(db)->last_number, c.last_number);
  for (int slot : c.repaired) {
    record_entry e;
    ASSERT_EQ(record_db_read_entry(db, &e, slot), 0);
    EXPECT_EQ(e.number, 0u) << "a filler";
  }
  ASSERT_EQ(record_db_close(db), 0);
  Bytes after = ReadFile(path());
  ASSERT_EQ(after.size(), kFileSize);
  EXPECT_EQ(std::string(after.begin(), after.begin() + 4), ".RDB");
  EXPECT_TRUE(Signed(after, 0, kHeaderSig));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordDbDamage,
    testing::Values(
        RecordDamage{"FlippedRecordByte", 5, [](Bytes& f) { f[SlotAt(3) + 200] ^= 1; }, {3}, 5, 5},
        RecordDamage{"SignatureTailNotZero", 0,
                     [](Bytes& f) { f[SlotAt(7) + kRecordSig + 25] = 9; }, {7}, 0, 0},
        RecordDamage{"BadHeaderOnlyFillers", 0, [](Bytes& f) { f[13] ^= 0x40; }, {}, 1, 0},
        RecordDamage{"BadHeaderAfterRecords", 5, [](Bytes& f) { f[0] = 'X'; }, {}, 5, 5},
        RecordDamage{"HeaderAndSlotBad", 3,
                     [](Bytes& f) {
                       f[40] ^= 1;
                       f[SlotAt(2) + 5] ^= 1;
                     },
                     {2}, 2, 2},
        RecordDamage{"NextSlotOutsideRing", 2,
                     [](Bytes& f) {
                       SetBE32(f, 16, 40000);
                       Resign(f, 0, kHeaderSig);
                     },
                     {}, 2, 2},
        RecordDamage{"Truncated", 0, [](Bytes& f) { f.resize(kFileSize - 3 * 256 + 10); },
                     {32765, 32766, 32767}, 0, 0}),
    [](const testing::TestParamInfo<RecordDamage>& info) { return info.param.name; });

}  // namespace
