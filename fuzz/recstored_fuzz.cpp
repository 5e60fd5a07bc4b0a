// recstored's database files as the daemon meets them at start-up: opened,
// checked, repaired, walked, and appended to. First byte: bit 0 picks the
// payload database (else the record database), bit 1 re-signs the blocks
// the input supplies, so that mutation reaches past the digests; bits 2 to
// 5 choose the record database's operations.
//
// Payload database: the input is the whole file. A sound file must stay
// sound after an append, with the new chunk at the end of its chain.
// Record database: 32,768 slots are more than an input should carry, so
// the file is one the project's writer made, with the input's header block
// and up to 16 record blocks (each after a 16-bit slot number) put over it.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "block_sign.h"
#include "payload_db.h"
#include "record_db.h"
#include "support.h"

namespace {

using halyard::fuzz::Bytes;
using halyard::fuzz::Check;
using halyard::fuzz::Input;
using halyard::fuzz::Root;

std::uint32_t BE32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

void WriteFile(const std::string& path, const Bytes& b) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(b.data()),
                                                                 static_cast<std::streamsize>(b.size()));
}

// --- payload database ----------------------------------------------------------

// Signs the header and every chunk the chain reaches, fixing each chunk's
// data digest where its data lies in the file.
void ResignPayload(Bytes& f) {
  if (f.size() < kDbBlockSize) return;
  db_sign_block(f.data(), kPayloadHeaderSignatureOffset);
  std::uint32_t off = BE32(f.data() + 12);
  for (int n = 0; n < 64 && off != 0 && std::uint64_t{off} + kDbBlockSize <= f.size(); ++n) {
    std::uint8_t* block = f.data() + off;
    payload_chunk c;
    payload_chunk_decode(block, &c);
    if (c.length != 0 && std::uint64_t{c.data_offset} + c.length <= f.size())
      db_digest_field(f.data() + c.data_offset, c.length, block + kPayloadChunkDigestOffset);
    db_sign_block(block, kPayloadChunkSignatureOffset);
    off = c.next;
  }
}

// The chain from the header, each chunk's signature and data digest checked
// as a reader of the database does; the last chunk's number, 0 for none.
std::uint32_t Walk(payload_db* db, const payload_header& h, std::uint64_t fileSize, std::uint64_t most) {
  std::uint32_t off = h.first, last = 0;
  for (std::uint64_t n = 0; n < most && off != 0; ++n) {
    payload_chunk c;
    if (payload_db_read_chunk(db, &c, off) != 0) break;
    if (payload_db_checksig_chunk(&c) != 0) break;
    // The length is the file's word: no more is taken than the file holds.
    if (c.length != 0 && std::uint64_t{c.data_offset} + c.length <= fileSize) {
      Bytes data(c.length);
      if (payload_db_read_chunk_data(db, &c, data.data()) == 0) {
        std::uint8_t digest[kDbSignatureSize];
        db_digest_field(data.data(), data.size(), digest);
      }
    }
    last = c.number;
    off = c.next;
  }
  return last;
}

void Payload(Bytes file, bool resign) {
  if (resign) ResignPayload(file);
  const std::string path = Root() + "/data/payload.pdb";
  WriteFile(path, file);
  payload_db* db = payload_db_open(path.c_str());
  if (db == nullptr) return;
  const bool sound = payload_db_sanity_check(db) == 0 && payload_db_checksign_header(db) == 0;
  payload_header h;
  payload_header_decode(file.data(), &h);
  Walk(db, h, file.size(), 64);
  static const char kData[] = "a record's payload";
  payload_chunk* c = payload_db_create_chunk(db, 7, kData, sizeof kData);
  const std::uint32_t number = c != nullptr ? c->number : 0;
  payload_db_free_chunk(c);
  payload_db_close(db);
  if (!sound || c == nullptr) return;
  db = payload_db_open(path.c_str());
  Check(db != nullptr, "a sound payload database opens after an append");
  Check(payload_db_sanity_check(db) == 0 && payload_db_checksign_header(db) == 0,
        "a sound payload database stays sound after an append");
  const std::uint64_t size = std::filesystem::file_size(path);
  std::ifstream in(path, std::ios::binary);
  Bytes head(kDbBlockSize);
  in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
  payload_header_decode(head.data(), &h);
  // A sound chain has a chunk header and data for every link.
  Check(Walk(db, h, size, size / (kDbBlockSize + 1) + 1) == number, "an appended chunk ends the chain");
  payload_db_close(db);
}

// --- record database -----------------------------------------------------------

Bytes recordTemplate;
int recordFd = -1;  // the file the record database is opened from, kept as the template

off_t SlotOffset(std::int32_t slot) { return off_t{kRecordSize} * (slot + 1); }

void PutBlock(off_t at, const std::uint8_t* block) {
  Check(::pwrite(recordFd, block, kRecordSize, at) == static_cast<ssize_t>(kRecordSize), "a block is written");
}

void Record(Input& in, bool resign, std::uint8_t ops) {
  const std::string path = Root() + "/data/record.rdb";
  // Only the blocks the input gives are written over the template, and put
  // back afterwards with every block the operations may have changed.
  std::vector<off_t> touched = {0};
  std::uint8_t block[kRecordSize] = {};
  Bytes header = in.Take(kRecordSize);
  std::copy(recordTemplate.begin(), recordTemplate.begin() + kRecordSize, block);
  std::copy(header.begin(), header.end(), block);
  if (resign) db_sign_block(block, kRecordHeaderSignatureOffset);
  PutBlock(0, block);
  for (int k = 0; k < 16 && in.Left() > 2; ++k) {
    const std::int32_t slot = in.U16() % kRecordSlots;
    Bytes given = in.Take(kRecordSize);
    std::copy(recordTemplate.begin() + SlotOffset(slot), recordTemplate.begin() + SlotOffset(slot + 1), block);
    std::copy(given.begin(), given.end(), block);
    if (resign) db_sign_block(block, kRecordSignatureOffset);
    PutBlock(SlotOffset(slot), block);
    touched.push_back(SlotOffset(slot));
  }
  record_db* db = record_db_open(path.c_str());
  if (db != nullptr) {
    record_db_checksig_header(db);
    const record_header* h = record_db_header(db);
    record_entry e;
    record_db_read_entry(db, &e, static_cast<std::int32_t>(h->next_slot % kRecordSlots));
    if (ops & 0x1) record_db_sanity_check(db);
    if (ops & 0x2) {
      record_db_get_first_entry_no(db);
      record_db_get_last_entry_no(db);
    }
    if (ops & 0x4) {
      // The daemon's start: a database that fails the check is repaired, and
      // is sound afterwards.
      if (record_db_sanity_check(db) != 0 && record_db_repair(db) == 0)
        Check(record_db_sanity_check(db) == 0, "a repaired record database is sound");
    }
    if (ops & 0x8) {
      record_entry r{};
      r.time = 1;
      r.record_class = 2;
      r.event = 3;
      const std::uint32_t slot = h->next_slot;
      if (slot < static_cast<std::uint32_t>(kRecordSlots)) touched.push_back(SlotOffset(static_cast<std::int32_t>(slot)));
      if (record_db_write_entry(db, &r) == 0) {
        record_entry back;
        Check(record_db_read_entry(db, &back, static_cast<std::int32_t>(slot)) == 0 &&
                  record_db_checksig_record(db, &back) == 0 && back.number == r.number,
              "a written record reads back signed");
      }
    }
    record_db_close(db);
  }
  for (off_t at : touched) PutBlock(at, recordTemplate.data() + at);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string path = Root() + "/data/template.rdb";
  std::filesystem::create_directories(Root() + "/data");
  record_db* db = record_db_create(path.c_str());
  Check(db != nullptr && record_db_close(db) == 0, "the record database writer makes a file");
  std::ifstream in(path, std::ios::binary);
  recordTemplate.assign(std::istreambuf_iterator<char>(in), {});
  Check(recordTemplate.size() == kRecordSize * (kRecordSlots + 1), "a record database holds every slot");
  std::filesystem::copy_file(path, Root() + "/data/record.rdb");
  recordFd = ::open((Root() + "/data/record.rdb").c_str(), O_RDWR | O_CLOEXEC);
  Check(recordFd >= 0, "the record database file opens");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const std::uint8_t mode = in.U8();
  if (mode & 0x1)
    Payload(in.Rest(), (mode & 0x2) != 0);
  else
    Record(in, (mode & 0x2) != 0, static_cast<std::uint8_t>(mode >> 2));
  return 0;
}
