#include "payload_db.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "block_sign.h"
#include "db_file.h"
#include "halyard/bigendian.h"
#include "halyard/bytereader.h"

using halyard::PutBE32;

struct payload_db {
  int fd = -1;
  payload_header header{};
  // Where the next chunk links from, learnt by one walk and kept up to date
  // by every append: only this handle writes the file (it holds the lock),
  // so appends need not walk the chain again.
  bool tail_known = false;
  bool chain_broken = false;
  std::uint32_t tail_offset = 0;  // 0: the chain is empty
  std::uint32_t broken_at = 0;    // where the broken chain points
  payload_chunk tail{};
};

namespace {

constexpr std::uint32_t kHeaderSize = 256;

enum class ChainState { kEmpty, kLast, kCorrupt };

struct ChainWalk {
  ChainState state = ChainState::kEmpty;
  std::uint32_t last_offset = 0;  // last valid chunk header
  payload_chunk last{};
  std::uint32_t bad_offset = 0;
  const char* reason = "";
};

// Follows the chain from the file header. Each link must point past the end
// of the chunk before it and stay inside the file, so the walk ends on any
// file: a pointer back into the chain or past the end is corruption.
ChainWalk WalkChain(payload_db* db) {
  ChainWalk w;
  off_t size = db_file_size(db->fd);
  std::uint64_t off = db->header.first;
  std::uint64_t floor = kHeaderSize;
  while (off != 0) {
    w.bad_offset = static_cast<std::uint32_t>(off);
    w.state = ChainState::kCorrupt;
    if (off < floor) {
      w.reason = "link points back into the chain";
      return w;
    }
    if (size < 0 || off + kHeaderSize > static_cast<std::uint64_t>(size)) {
      w.reason = "link points past the end of the file";
      return w;
    }
    payload_chunk c;
    if (payload_db_read_chunk(db, &c, static_cast<std::uint32_t>(off)) != 0) {
      w.reason = "chunk header cannot be read";
      return w;
    }
    if (payload_db_checksig_chunk(&c) != 0) {
      w.reason = "bad chunk signature";
      return w;
    }
    std::uint64_t end = std::uint64_t{c.data_offset} + c.length;
    if (c.data_offset != off + kHeaderSize || c.length == 0 ||
        end > static_cast<std::uint64_t>(size)) {
      w.reason = "chunk data outside the file";
      return w;
    }
    w.state = ChainState::kLast;
    w.last_offset = static_cast<std::uint32_t>(off);
    w.last = c;
    floor = end;
    off = c.next;
  }
  return w;
}

void LearnTail(payload_db* db) {
  if (db->tail_known) return;
  ChainWalk w = WalkChain(db);
  db->tail_known = true;
  db->chain_broken = w.state == ChainState::kCorrupt;
  db->tail_offset = w.state == ChainState::kLast ? w.last_offset : 0;
  db->tail = w.last;
  db->broken_at = db->chain_broken ? w.bad_offset : 0;
}

int SignHeader(payload_header* h, std::uint8_t block[256]) {
  payload_header_encode(h, block);
  if (db_sign_block(block, kPayloadHeaderSignatureOffset) != 0) return -1;
  std::memcpy(h->signature, block + kPayloadHeaderSignatureOffset, 32);
  return 0;
}

int FlushHeader(payload_db* db) {
  std::uint8_t block[256];
  if (SignHeader(&db->header, block) != 0) return -1;
  return db_write_at(db->fd, block, sizeof block, 0);
}

// Signs the chunk header and writes it before its data.
int FlushChunk(payload_db* db, payload_chunk* c) {
  std::uint8_t block[256];
  payload_chunk_encode(c, block);
  if (db_sign_block(block, kPayloadChunkSignatureOffset) != 0) return -1;
  std::memcpy(c->signature, block + kPayloadChunkSignatureOffset, 32);
  return db_write_at(db->fd, block, sizeof block, off_t{c->data_offset} - kHeaderSize);
}

}  // namespace

void payload_header_encode(const payload_header* h, std::uint8_t out[256]) {
  std::memcpy(out, h->magic, 4);
  PutBE32(out + 4, h->version);
  PutBE32(out + 8, h->count);
  PutBE32(out + 12, h->first);
  std::memcpy(out + 16, h->signature, 32);
  std::memcpy(out + 48, h->tail, 208);
}

void payload_header_decode(const std::uint8_t in[256], payload_header* h) {
  halyard::ByteReader r(in, 256);
  r.bytes(h->magic, 4);
  h->version = r.be32();
  h->count = r.be32();
  h->first = r.be32();
  r.bytes(h->signature, 32);
  r.bytes(h->tail, 208);
}

void payload_chunk_encode(const payload_chunk* c, std::uint8_t out[256]) {
  std::memcpy(out, c->cookie, 8);
  PutBE32(out + 8, c->number);
  PutBE32(out + 12, c->type);
  PutBE32(out + 16, c->length);
  std::memcpy(out + 20, c->digest, 32);
  PutBE32(out + 52, c->data_offset);
  PutBE32(out + 56, c->next);
  std::memcpy(out + 60, c->signature, 32);
  std::memcpy(out + 92, c->tail, 164);
}

void payload_chunk_decode(const std::uint8_t in[256], payload_chunk* c) {
  halyard::ByteReader r(in, 256);
  r.bytes(c->cookie, 8);
  c->number = r.be32();
  c->type = r.be32();
  c->length = r.be32();
  r.bytes(c->digest, 32);
  c->data_offset = r.be32();
  c->next = r.be32();
  r.bytes(c->signature, 32);
  r.bytes(c->tail, 164);
}

payload_db* payload_db_create(const char* path) {
  return db_create_new<payload_db>(path, [](payload_db* db) {
    std::memcpy(db->header.magic, PAYLOAD_MAGIC, 4);
    db->header.version = PAYLOAD_VERSION;
    return FlushHeader(db);
  });
}

payload_db* payload_db_open(const char* path) { return db_open_existing<payload_db>(path, payload_header_decode); }

int payload_db_close(payload_db* db) {
  if (db == nullptr) return -1;
  int rc = db_close_reporting(db->fd, FlushHeader(db) == 0, "payload_db_close", "payload");
  delete db;
  return rc;
}

payload_chunk* payload_db_create_chunk(payload_db* db, std::uint32_t type, const void* data,
                                       std::uint32_t len) {
  if (db == nullptr || data == nullptr || len == 0) return nullptr;
  auto* c = static_cast<payload_chunk*>(std::calloc(1, sizeof(payload_chunk)));
  if (c == nullptr) return nullptr;
  std::memcpy(c->cookie, PAYLOAD_COOKIE, 8);
  c->type = type;
  c->length = len;
  if (db_digest_field(data, len, c->digest) != 0) {
    std::free(c);
    return nullptr;
  }
  c->number = ++db->header.count;
  // Walked before anything is written, so that the new chunk cannot be
  // mistaken for a link target of the old chain.
  LearnTail(db);

  // Always after the end of the file: a header that lost its first-chunk
  // link must not lead to chunks being overwritten.
  off_t size = db_file_size(db->fd);
  std::uint64_t data_offset = std::uint64_t(size < kHeaderSize ? kHeaderSize : size) + kHeaderSize;
  if (size < 0 || data_offset + len > 0xFFFFFFFFu) {
    std::free(c);
    return nullptr;
  }
  c->data_offset = static_cast<std::uint32_t>(data_offset);
  std::uint32_t chunk_offset = c->data_offset - kHeaderSize;

  // Data and header first, the link last: an interrupted append leaves an
  // unlinked chunk, never a link to a chunk that is not there.
  if (db_write_at(db->fd, data, len, c->data_offset) != 0 || FlushChunk(db, c) != 0) {
    std::free(c);
    return nullptr;
  }

  if (db->chain_broken) {
    std::fprintf(stderr, "%s(): Chunk chain is corrupt, chunk %u left unlinked at %u.\n",
                 "payload_db_create_chunk", c->number, chunk_offset);
    // A dangling link to the end of the file now finds this chunk.
    if (chunk_offset == db->broken_at) db->tail_known = false;
  } else if (db->tail_offset == 0) {
    db->header.first = chunk_offset;
  } else {
    payload_chunk prev = db->tail;
    prev.next = chunk_offset;
    if (FlushChunk(db, &prev) != 0) {
      db->tail_known = false;
      std::free(c);
      return nullptr;
    }
  }
  if (!db->chain_broken) {
    db->tail_offset = chunk_offset;
    db->tail = *c;
  }
  if (FlushHeader(db) != 0) {
    std::free(c);
    return nullptr;
  }
  return c;
}

void payload_db_free_chunk(payload_chunk* chunk) { std::free(chunk); }

int payload_db_sanity_check(payload_db* db) {
  if (db == nullptr) return -1;
  ChainWalk w = WalkChain(db);
  if (w.state != ChainState::kCorrupt) return 0;
  std::fprintf(stderr, "%s(): Corrupt chunk chain at offset %u (%s).\n", "payload_db_sanity_check",
               w.bad_offset, w.reason);
  return -1;
}

int payload_db_checksign_header(payload_db* db) {
  if (db == nullptr) return -1;
  std::uint8_t block[256];
  payload_header_encode(&db->header, block);
  return db_verify_block(block, kPayloadHeaderSignatureOffset);
}

int payload_db_checksig_chunk(const payload_chunk* chunk) {
  if (chunk == nullptr) return -1;
  std::uint8_t block[256];
  payload_chunk_encode(chunk, block);
  return db_verify_block(block, kPayloadChunkSignatureOffset);
}

int payload_db_read_chunk(payload_db* db, payload_chunk* buf, std::uint32_t offset) {
  if (db == nullptr || buf == nullptr) return -1;
  std::uint8_t block[256];
  if (db_read_at(db->fd, block, sizeof block, offset) != 0) return -1;
  payload_chunk_decode(block, buf);
  return 0;
}

int payload_db_read_chunk_data(payload_db* db, const payload_chunk* chunk, void* buf) {
  if (db == nullptr || chunk == nullptr || buf == nullptr || chunk->length == 0) return -1;
  return db_read_at(db->fd, buf, chunk->length, chunk->data_offset);
}

int payload_db_delete_chunk(payload_db* db, payload_chunk* chunk) {
  (void)db;
  (void)chunk;
  std::fprintf(stderr, "%s(): Not yet implemented.\n", "payload_db_delete_chunk");
  return -1;
}
