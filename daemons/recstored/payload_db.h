// The payload database: an append-only file of signed chunks, each a 256-byte
// chunk header followed by its data, chained from the file header in creation
// order. All integers in the file are big-endian; the structures below hold
// them in host order and are converted only at the file boundary.
#pragma once

#include <cstddef>
#include <cstdint>

#define PAYLOAD_MAGIC ".PDB"
#define PAYLOAD_COOKIE "BDBRBMBI"
constexpr std::uint32_t PAYLOAD_VERSION = 0x00010000;

constexpr std::size_t kPayloadHeaderSignatureOffset = 16;
constexpr std::size_t kPayloadChunkDigestOffset = 20;
constexpr std::size_t kPayloadChunkSignatureOffset = 60;

struct payload_header {
  std::uint8_t magic[4];
  std::uint32_t version;
  std::uint32_t count;  // number of the most recent chunk
  std::uint32_t first;  // offset of the first chunk header, 0 when none
  std::uint8_t signature[32];
  std::uint8_t tail[208];
};

struct payload_chunk {
  std::uint8_t cookie[8];
  std::uint32_t number;
  std::uint32_t type;
  std::uint32_t length;
  std::uint8_t digest[32];  // SHA-1 of the data, 12 zero bytes
  std::uint32_t data_offset;
  std::uint32_t next;  // offset of the next chunk header, 0 for the last
  std::uint8_t signature[32];
  std::uint8_t tail[164];
};

struct payload_db;

// The file's 256-byte blocks and their host-order forms.
void payload_header_encode(const payload_header* h, std::uint8_t out[256]);
void payload_header_decode(const std::uint8_t in[256], payload_header* h);
void payload_chunk_encode(const payload_chunk* c, std::uint8_t out[256]);
void payload_chunk_decode(const std::uint8_t in[256], payload_chunk* c);

payload_db* payload_db_create(const char* path);
payload_db* payload_db_open(const char* path);
// Writes the header back and closes; -1 when either fails (the handle is
// freed in every case).
int payload_db_close(payload_db* db);

// Appends a chunk; returns its header (free() it) or null. When the chain is
// corrupt the chunk is stored but left unlinked, so the damage stays visible
// and nothing before it is cut off.
payload_chunk* payload_db_create_chunk(payload_db* db, std::uint32_t type, const void* data,
                                       std::uint32_t len);
void payload_db_free_chunk(payload_chunk* chunk);

// 0 when the whole chain can be read and every chunk header verifies and
// links forward inside the file.
int payload_db_sanity_check(payload_db* db);
int payload_db_checksign_header(payload_db* db);
int payload_db_checksig_chunk(const payload_chunk* chunk);
int payload_db_read_chunk(payload_db* db, payload_chunk* buf, std::uint32_t offset);
// Reads chunk->length bytes into buf (which must hold them).
int payload_db_read_chunk_data(payload_db* db, const payload_chunk* chunk, void* buf);
int payload_db_delete_chunk(payload_db* db, payload_chunk* chunk);
