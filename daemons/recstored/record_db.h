// The record database: a header and a ring of 32,768 signed 256-byte
// records. Every slot always holds a record with a valid signature (fillers
// in unused slots). All integers in the file are big-endian; the structures
// below hold them in host order and are converted only at the file boundary.
#pragma once

#include <cstddef>
#include <cstdint>

#define RECORD_MAGIC ".RDB"
constexpr std::uint32_t RECORD_VERSION = 0x00010000;
constexpr std::uint32_t kRecordSize = 256;
constexpr std::int32_t kRecordSlots = 32768;
constexpr std::size_t kRecordHeaderSignatureOffset = 32;
constexpr std::size_t kRecordSignatureOffset = 72;

struct record_header {
  std::uint8_t magic[4];
  std::uint32_t version;
  std::uint32_t size;         // 256
  std::uint32_t last_number;  // number of the most recent record
  std::uint32_t next_slot;
  std::uint32_t wrap_count;
  std::uint8_t pad[8];
  std::uint8_t signature[32];
  std::uint8_t tail[192];
};

// Every byte of the slot has a field, so a filler's random bytes survive a
// decode and encode unchanged.
struct record_entry {
  std::uint32_t number;  // 0 in fillers
  std::uint32_t time;
  std::uint8_t reserved[16];
  std::uint32_t record_class;
  std::uint32_t event;
  std::uint32_t pad;
  std::uint8_t payload_signature[32];
  std::uint32_t payload_offset;
  std::uint8_t signature[32];
  std::uint8_t tail[152];
};

struct record_db;

void record_header_encode(const record_header* h, std::uint8_t out[256]);
void record_header_decode(const std::uint8_t in[256], record_header* h);
void record_entry_encode(const record_entry* r, std::uint8_t out[256]);
void record_entry_decode(const std::uint8_t in[256], record_entry* r);

record_db* record_db_create(const char* path);
record_db* record_db_open(const char* path);
// Writes the header back and closes; -1 when either fails (the handle is
// freed in every case).
int record_db_close(record_db* db);

int record_db_read_entry(record_db* db, record_entry* buf, std::int32_t n);
// Stores the record in the next slot, filling in its number and signature.
int record_db_write_entry(record_db* db, record_entry* record);
int record_db_checksig_header(record_db* db);
int record_db_checksig_record(record_db* db, const record_entry* record);
int record_db_sanity_check(record_db* db);
int record_db_repair(record_db* db);
int record_db_repair_header(record_db* db);
int record_db_repair_records(record_db* db);
std::int32_t record_db_get_last_entry_no(record_db* db);
std::int32_t record_db_get_first_entry_no(record_db* db);
// The in-memory header (the authority while the file is open).
const record_header* record_db_header(const record_db* db);
