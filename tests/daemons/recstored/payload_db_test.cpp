#include <cerrno>
#include <functional>
#include <string>

#include "payload_db.h"
#include "record_db.h"
#include "recstored_fixture.h"

using namespace rstest;

namespace {

constexpr std::size_t kChunkSig = 60;
constexpr std::size_t kHeaderSig = 16;

class PayloadDb : public ScratchRoot {
 protected:
  std::string path() const { return PayloadPath(); }

  // Three chunks of 10, 300 and 1 bytes: headers at 256, 522 and 1078.
  void MakeThree() {
    payload_db* db = payload_db_create(path().c_str());
    ASSERT_NE(db, nullptr);
    for (std::uint32_t len : {10u, 300u, 1u}) {
      Bytes data(len, static_cast<std::uint8_t>(len));
      payload_chunk* c = payload_db_create_chunk(db, len % 2, data.data(), len);
      ASSERT_NE(c, nullptr);
      payload_db_free_chunk(c);
    }
    ASSERT_EQ(payload_db_close(db), 0);
  }
};

TEST_F(PayloadDb, NewFileIsOneSignedHeader) {
  payload_db* db = payload_db_create(path().c_str());
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(payload_db_sanity_check(db), 0);
  EXPECT_EQ(payload_db_checksign_header(db), 0);
  ASSERT_EQ(payload_db_close(db), 0);
  Bytes f = ReadFile(path());
  ASSERT_EQ(f.size(), 256u);
  EXPECT_EQ(std::string(f.begin(), f.begin() + 4), ".PDB");
  EXPECT_EQ(BE32(f, 4), 0x00010000u);
  EXPECT_EQ(BE32(f, 8), 0u);
  EXPECT_EQ(BE32(f, 12), 0u);
  EXPECT_TRUE(Signed(f, 0, kHeaderSig));
  for (std::size_t i = 48; i < 256; ++i) ASSERT_EQ(f[i], 0) << i;
  EXPECT_EQ((std::filesystem::status(path()).permissions() & std::filesystem::perms::all),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(PayloadDb, ChunksAreLaidOutAndChained) {
  MakeThree();
  Bytes f = ReadFile(path());
  struct Want {
    std::uint32_t header, len, type, next;
  } want[] = {{256, 10, 0, 522}, {522, 300, 0, 1078}, {1078, 1, 1, 0}};
  ASSERT_EQ(f.size(), 1078u + 256 + 1);
  EXPECT_EQ(BE32(f, 8), 3u);
  EXPECT_EQ(BE32(f, 12), 256u);
  EXPECT_TRUE(Signed(f, 0, kHeaderSig));
  std::uint32_t number = 1;
  for (const Want& w : want) {
    SCOPED_TRACE(w.header);
    EXPECT_EQ(std::string(f.begin() + w.header, f.begin() + w.header + 8), "BDBRBMBI");
    EXPECT_EQ(BE32(f, w.header + 8), number++);
    EXPECT_EQ(BE32(f, w.header + 12), w.type);
    EXPECT_EQ(BE32(f, w.header + 16), w.len);
    Bytes data(f.begin() + w.header + 256, f.begin() + w.header + 256 + w.len);
    EXPECT_EQ(data, Bytes(w.len, static_cast<std::uint8_t>(w.len)));
    EXPECT_EQ(Field(f, w.header + 20, 32), DigestField(data.data(), data.size()));
    EXPECT_EQ(BE32(f, w.header + 52), w.header + 256);
    EXPECT_EQ(BE32(f, w.header + 56), w.next);
    EXPECT_TRUE(Signed(f, w.header, kChunkSig));
    for (std::size_t i = 92; i < 256; ++i) ASSERT_EQ(f[w.header + i], 0) << i;
  }

  // Read back through the interface, and a reopened file continues the chain.
  payload_db* db = payload_db_open(path().c_str());
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(payload_db_sanity_check(db), 0);
  payload_chunk c;
  ASSERT_EQ(payload_db_read_chunk(db, &c, 522), 0);
  EXPECT_EQ(payload_db_checksig_chunk(&c), 0);
  Bytes data(c.length);
  ASSERT_EQ(payload_db_read_chunk_data(db, &c, data.data()), 0);
  EXPECT_EQ(data, Bytes(300, 44));
  const char text[] = "fourth";
  payload_chunk* fourth = payload_db_create_chunk(db, 1, text, 6);
  ASSERT_NE(fourth, nullptr);
  EXPECT_EQ(fourth->number, 4u);
  EXPECT_EQ(fourth->data_offset, 1078u + 256 + 1 + 256);
  payload_db_free_chunk(fourth);
  EXPECT_EQ(payload_db_read_chunk_data(db, &c, nullptr), -1);
  ASSERT_EQ(payload_db_close(db), 0);
  f = ReadFile(path());
  EXPECT_EQ(BE32(f, 1078 + 56), 1078u + 256 + 1);
  EXPECT_TRUE(Signed(f, 1078, kChunkSig));
}

TEST_F(PayloadDb, RefusesWhatItMustRefuse) {
  WriteFile(path(), Bytes(100, 7));
  EXPECT_EQ(payload_db_create(path().c_str()), nullptr);
  EXPECT_EQ(ReadFile(path()), Bytes(100, 7));
  EXPECT_EQ(payload_db_open(path().c_str()), nullptr) << "shorter than a header";
  EXPECT_EQ(payload_db_open(Path("/missing").c_str()), nullptr);
  EXPECT_EQ(payload_db_close(nullptr), -1);
  EXPECT_EQ(payload_db_sanity_check(nullptr), -1);
  EXPECT_EQ(payload_db_create_chunk(nullptr, 0, "x", 1), nullptr);

  std::filesystem::remove(path());
  payload_db* db = payload_db_create(path().c_str());
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(payload_db_create_chunk(db, 0, "x", 0), nullptr) << "empty payload";
  testing::internal::CaptureStderr();
  EXPECT_EQ(payload_db_delete_chunk(db, nullptr), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "payload_db_delete_chunk(): Not yet implemented.\n");
  EXPECT_EQ(payload_db_close(db), 0);
}

TEST_F(PayloadDb, SignatureWithNonZeroTailNeverVerifies) {
  MakeThree();
  payload_db* db = payload_db_open(path().c_str());
  ASSERT_NE(db, nullptr);
  payload_chunk c;
  ASSERT_EQ(payload_db_read_chunk(db, &c, 256), 0);
  ASSERT_EQ(payload_db_checksig_chunk(&c), 0);
  c.signature[31] = 1;
  EXPECT_EQ(payload_db_checksig_chunk(&c), -1);
  EXPECT_EQ(c.signature[31], 1) << "the stored field is put back";
  payload_db_close(db);
}

TEST_F(PayloadDb, OnlyOneHandleAtATime) {
  payload_db* first = payload_db_create(path().c_str());
  ASSERT_NE(first, nullptr);
  errno = 0;
  EXPECT_EQ(payload_db_open(path().c_str()), nullptr);
  EXPECT_EQ(errno, EWOULDBLOCK);
  ASSERT_EQ(payload_db_close(first), 0);
  payload_db* again = payload_db_open(path().c_str());
  EXPECT_NE(again, nullptr);
  payload_db_close(again);
}

// Write and close failures come back as failures, with their messages.
TEST(DbWriteFailures, AreReported) {
  payload_db* p = payload_db_open("/dev/full");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(payload_db_create_chunk(p, 0, "abc", 3), nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(payload_db_close(p), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "payload_db_close(): Can't flush payload header on disk.\n");

  record_db* r = record_db_open("/dev/full");
  ASSERT_NE(r, nullptr);
  record_entry e{};
  EXPECT_EQ(record_db_write_entry(r, &e), -1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(record_db_close(r), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "record_db_close(): Can't flush record header on disk.\n");
}

// Damaged chains: the walk ends, the damage is reported, and an append
// neither cuts off nor rewrites anything already in the file.
struct ChainDamage {
  const char* name;
  std::function<void(Bytes&)> damage;
  // A link to just past the end, left by an append cut short, is whole
  // again once the next chunk lands there.
  bool heals = false;
};

void PrintTo(const ChainDamage& c, std::ostream* os) { *os << c.name; }

class PayloadChainDamage : public PayloadDb, public testing::WithParamInterface<ChainDamage> {};

TEST_P(PayloadChainDamage, IsReportedAndNeverUnlinksWhatCameBefore) {
  MakeThree();
  Bytes f = ReadFile(path());
  GetParam().damage(f);
  WriteFile(path(), f);

  payload_db* db = payload_db_open(path().c_str());
  ASSERT_NE(db, nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(payload_db_sanity_check(db), -1);
  std::string report = testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("payload_db_sanity_check(): Corrupt chunk chain at offset"),
            std::string::npos)
      << report;

  testing::internal::CaptureStderr();
  const char text[] = "after the damage";
  payload_chunk* c = payload_db_create_chunk(db, 1, text, sizeof text - 1);
  testing::internal::GetCapturedStderr();
  ASSERT_NE(c, nullptr);
  std::uint32_t at = c->data_offset - 256;
  EXPECT_GE(at, f.size());
  payload_db_free_chunk(c);
  testing::internal::CaptureStderr();
  EXPECT_EQ(payload_db_sanity_check(db), GetParam().heals ? 0 : -1);
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(payload_db_close(db), 0);

  Bytes after = ReadFile(path());
  ASSERT_GE(after.size(), f.size());
  EXPECT_EQ(BE32(after, 12), BE32(f, 12)) << "first link kept";
  EXPECT_TRUE(std::equal(f.begin() + 256, f.end(), after.begin() + 256)) << "chunks untouched";
  EXPECT_EQ(Field(after, at + 256, sizeof text - 1), Bytes(text, text + sizeof text - 1));
  EXPECT_TRUE(Signed(after, at, kChunkSig));
}

void Relink(Bytes& f, std::size_t chunk, std::uint32_t next) {
  SetBE32(f, chunk + 56, next);
  Resign(f, chunk, kChunkSig);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PayloadChainDamage,
    testing::Values(
        ChainDamage{"NextPastEnd", [](Bytes& f) { Relink(f, 522, 0x7FFFFF00u); }},
        ChainDamage{"NextJustPastEnd",
                    [](Bytes& f) { Relink(f, 1078, static_cast<std::uint32_t>(f.size())); },
                    true},
        ChainDamage{"LoopToFirst", [](Bytes& f) { Relink(f, 1078, 256); }},
        ChainDamage{"LoopToItself", [](Bytes& f) { Relink(f, 522, 522); }},
        ChainDamage{"BackIntoData", [](Bytes& f) { Relink(f, 522, 300); }},
        ChainDamage{"FlippedHeaderByte", [](Bytes& f) { f[522 + 100] ^= 0x01; }},
        ChainDamage{"FirstChunkBadSignature", [](Bytes& f) { f[256 + 8] ^= 0x80; }},
        ChainDamage{"SignatureTailNotZero", [](Bytes& f) { f[256 + kChunkSig + 31] = 1; }},
        ChainDamage{"FirstLinkPastEnd",
                    [](Bytes& f) {
                      SetBE32(f, 12, 0x00100000u);
                      Resign(f, 0, kHeaderSig);
                    }},
        ChainDamage{"TruncatedLastHeader", [](Bytes& f) { f.resize(1078 + 100); }},
        ChainDamage{"LengthPastEnd",
                    [](Bytes& f) {
                      SetBE32(f, 1078 + 16, 5000);
                      Resign(f, 1078, kChunkSig);
                    }}),
    [](const testing::TestParamInfo<ChainDamage>& info) { return info.param.name; });

}  // namespace
