#include "record_db.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <new>
#include <vector>

#include "block_sign.h"
#include "db_file.h"
#include "halyard/bigendian.h"
#include "halyard/bytereader.h"

using halyard::PutBE32;

struct record_db {
  int fd = -1;
  record_header header{};
};

namespace {

// Slots are read and written this many at a time by the whole-ring passes.
constexpr std::int32_t kBatchSlots = 128;

off_t SlotOffset(std::int32_t slot) { return off_t{kRecordSize} + off_t{kRecordSize} * slot; }

int SignHeader(record_header* h, std::uint8_t block[256]) {
  record_header_encode(h, block);
  if (db_sign_block(block, kRecordHeaderSignatureOffset) != 0) return -1;
  std::memcpy(h->signature, block + kRecordHeaderSignatureOffset, 32);
  return 0;
}

int FlushHeader(record_db* db) {
  std::uint8_t block[256];
  if (SignHeader(&db->header, block) != 0) return -1;
  return db_write_at(db->fd, block, sizeof block, 0);
}

// A header counts as sound when it verifies and says what a header says; a
// next slot outside the ring would send the next record outside it.
bool HeaderSound(record_db* db) {
  const record_header& h = db->header;
  return record_db_checksig_header(db) == 0 && std::memcmp(h.magic, RECORD_MAGIC, 4) == 0 &&
         h.version == RECORD_VERSION && h.size == kRecordSize &&
         h.next_slot < static_cast<std::uint32_t>(kRecordSlots);
}

void MakeFiller(std::uint8_t block[256]) {
  std::memset(block, 0, 256);
  std::srand(static_cast<unsigned>(std::time(nullptr) ^ std::time(nullptr)));
  for (int i = 0; i < 256; ++i) {
    block[i] = static_cast<std::uint8_t>(std::rand() ^ std::rand());
  }
  PutBE32(block, 0);
  db_sign_block(block, kRecordSignatureOffset);
}

// Calls fn(slot, bytes, ok) for every slot in order; ok is false for a slot
// that cannot be read or does not verify. fn returns false to stop.
void ForEachSlot(record_db* db, const std::function<bool(std::int32_t, std::uint8_t*, bool)>& fn) {
  std::vector<std::uint8_t> batch(kBatchSlots * kRecordSize);
  for (std::int32_t first = 0; first < kRecordSlots; first += kBatchSlots) {
    off_t base = SlotOffset(first);
    ssize_t got = 0;
    while (got < static_cast<ssize_t>(batch.size())) {
      ssize_t n = pread(db->fd, batch.data() + got, batch.size() - got, base + got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += n;
    }
    for (std::int32_t i = 0; i < kBatchSlots; ++i) {
      std::uint8_t* slot = batch.data() + i * kRecordSize;
      bool readable = (i + 1) * static_cast<ssize_t>(kRecordSize) <= got;
      bool ok = readable && db_verify_block(slot, kRecordSignatureOffset) == 0;
      if (!fn(first + i, slot, ok)) return;
    }
  }
}

}  // namespace

void record_header_encode(const record_header* h, std::uint8_t out[256]) {
  std::memcpy(out, h->magic, 4);
  PutBE32(out + 4, h->version);
  PutBE32(out + 8, h->size);
  PutBE32(out + 12, h->last_number);
  PutBE32(out + 16, h->next_slot);
  PutBE32(out + 20, h->wrap_count);
  std::memcpy(out + 24, h->pad, 8);
  std::memcpy(out + 32, h->signature, 32);
  std::memcpy(out + 64, h->tail, 192);
}

void record_header_decode(const std::uint8_t in[256], record_header* h) {
  halyard::ByteReader r(in, 256);
  r.bytes(h->magic, 4);
  h->version = r.be32();
  h->size = r.be32();
  h->last_number = r.be32();
  h->next_slot = r.be32();
  h->wrap_count = r.be32();
  r.bytes(h->pad, 8);
  r.bytes(h->signature, 32);
  r.bytes(h->tail, 192);
}

void record_entry_encode(const record_entry* e, std::uint8_t out[256]) {
  PutBE32(out, e->number);
  PutBE32(out + 4, e->time);
  std::memcpy(out + 8, e->reserved, 16);
  PutBE32(out + 24, e->record_class);
  PutBE32(out + 28, e->event);
  PutBE32(out + 32, e->pad);
  std::memcpy(out + 36, e->payload_signature, 32);
  PutBE32(out + 68, e->payload_offset);
  std::memcpy(out + 72, e->signature, 32);
  std::memcpy(out + 104, e->tail, 152);
}

void record_entry_decode(const std::uint8_t in[256], record_entry* e) {
  halyard::ByteReader r(in, 256);
  e->number = r.be32();
  e->time = r.be32();
  r.bytes(e->reserved, 16);
  e->record_class = r.be32();
  e->event = r.be32();
  e->pad = r.be32();
  r.bytes(e->payload_signature, 32);
  e->payload_offset = r.be32();
  r.bytes(e->signature, 32);
  r.bytes(e->tail, 152);
}

record_db* record_db_create(const char* path) {
  return db_create_new<record_db>(path, [](record_db* db) {
    std::memcpy(db->header.magic, RECORD_MAGIC, 4);
    db->header.version = RECORD_VERSION;
    db->header.size = kRecordSize;
    if (FlushHeader(db) != 0) return -1;
    std::vector<std::uint8_t> batch(kBatchSlots * kRecordSize);
    for (std::int32_t first = 0; first < kRecordSlots; first += kBatchSlots) {
      for (std::int32_t i = 0; i < kBatchSlots; ++i) MakeFiller(batch.data() + i * kRecordSize);
      if (db_write_at(db->fd, batch.data(), batch.size(), SlotOffset(first)) != 0) return -1;
    }
    return 0;
  });
}

record_db* record_db_open(const char* path) { return db_open_existing<record_db>(path, record_header_decode); }

int record_db_close(record_db* db) {
  if (db == nullptr) return -1;
  int rc = db_close_reporting(db->fd, FlushHeader(db) == 0, "record_db_close", "record");
  delete db;
  return rc;
}

int record_db_read_entry(record_db* db, record_entry* buf, std::int32_t n) {
  if (db == nullptr || buf == nullptr || n < 0 || n >= kRecordSlots) return -1;
  std::uint8_t block[256];
  if (db_read_at(db->fd, block, sizeof block, SlotOffset(n)) != 0) return -1;
  record_entry_decode(block, buf);
  return 0;
}

int record_db_write_entry(record_db* db, record_entry* record) {
  if (db == nullptr || record == nullptr) return -1;
  record_header& h = db->header;
  if (h.next_slot >= static_cast<std::uint32_t>(kRecordSlots)) return -1;
  auto slot = static_cast<std::int32_t>(h.next_slot);
  if (++h.next_slot == static_cast<std::uint32_t>(kRecordSlots)) {
    h.next_slot = 0;
    ++h.wrap_count;
  }
  record->number = ++h.last_number;
  std::uint8_t block[256];
  record_entry_encode(record, block);
  if (db_sign_block(block, kRecordSignatureOffset) != 0) return -1;
  std::memcpy(record->signature, block + kRecordSignatureOffset, 32);
  if (db_write_at(db->fd, block, sizeof block, SlotOffset(slot)) != 0) return -1;
  return FlushHeader(db);
}

int record_db_checksig_header(record_db* db) {
  if (db == nullptr) return -1;
  std::uint8_t block[256];
  record_header_encode(&db->header, block);
  return db_verify_block(block, kRecordHeaderSignatureOffset);
}

int record_db_checksig_record(record_db* db, const record_entry* record) {
  if (db == nullptr || record == nullptr) return -1;
  std::uint8_t block[256];
  record_entry_encode(record, block);
  return db_verify_block(block, kRecordSignatureOffset);
}

int record_db_sanity_check(record_db* db) {
  if (db == nullptr || !HeaderSound(db)) return -1;
  bool all = true;
  ForEachSlot(db, [&](std::int32_t, std::uint8_t*, bool ok) { return all = ok; });
  return all ? 0 : -1;
}

int record_db_repair(record_db* db) {
  if (record_db_repair_header(db) != 0) return -1;
  return record_db_repair_records(db);
}

int record_db_repair_header(record_db* db) {
  if (db == nullptr) return -1;
  if (HeaderSound(db)) return 0;
  record_header& h = db->header;
  std::memcpy(h.magic, RECORD_MAGIC, 4);
  h.version = RECORD_VERSION;
  h.size = kRecordSize;
  std::memset(h.pad, 0, sizeof h.pad);
  std::memset(h.tail, 0, sizeof h.tail);
  std::int32_t slot = record_db_get_last_entry_no(db);
  if (slot < 0) {
    h.last_number = 0;
    h.next_slot = 0;
  } else {
    record_entry last;
    if (record_db_read_entry(db, &last, slot) != 0) return -1;
    // Slot 0 is named also when no record has a number, valid or not.
    h.last_number = record_db_checksig_record(db, &last) == 0 ? last.number : 0;
    h.next_slot = static_cast<std::uint32_t>(slot) + 1;
    if (h.next_slot == static_cast<std::uint32_t>(kRecordSlots)) {
      h.next_slot = 0;
      h.wrap_count = h.wrap_count > 65535 ? 1 : h.wrap_count + 1;
    }
  }
  return FlushHeader(db);
}

int record_db_repair_records(record_db* db) {
  if (db == nullptr) return -1;
  int rc = 0;
  ForEachSlot(db, [&](std::int32_t slot, std::uint8_t*, bool ok) {
    if (ok) return true;
    std::uint8_t filler[256];
    MakeFiller(filler);
    if (db_write_at(db->fd, filler, sizeof filler, SlotOffset(slot)) != 0) {
      std::fprintf(stderr, "%s(): Failed to repair record entry %d.\n", "record_db_repair_records",
                   slot);
      rc = -1;
      return false;
    }
    std::fprintf(stderr, "%s(): Record %d repaired.\n", "record_db_repair_records", slot);
    return true;
  });
  return rc;
}

std::int32_t record_db_get_last_entry_no(record_db* db) {
  if (db == nullptr) return -1;
  bool any = false;
  std::uint32_t best = 0;
  std::int32_t best_slot = 0;
  ForEachSlot(db, [&](std::int32_t slot, std::uint8_t* bytes, bool ok) {
    if (!ok) return true;
    any = true;
    std::uint32_t number = halyard::GetBE32(bytes);
    if (number > best) {
      best = number;
      best_slot = slot;
    }
    return true;
  });
  return any ? best_slot : -1;
}

// The oldest record is the valid one with the lowest number above 0; when
// only fillers are valid, the first valid slot.
std::int32_t record_db_get_first_entry_no(record_db* db) {
  if (db == nullptr) return -1;
  std::int32_t first_valid = -1;
  std::int32_t oldest_slot = -1;
  std::uint32_t oldest = 0;
  ForEachSlot(db, [&](std::int32_t slot, std::uint8_t* bytes, bool ok) {
    if (!ok) return true;
    if (first_valid < 0) first_valid = slot;
    std::uint32_t number = halyard::GetBE32(bytes);
    if (number > 0 && (oldest_slot < 0 || number < oldest)) {
      oldest = number;
      oldest_slot = slot;
    }
    return true;
  });
  return oldest_slot >= 0 ? oldest_slot : first_valid;
}

const record_header* record_db_header(const record_db* db) {
  return db == nullptr ? nullptr : &db->header;
}
