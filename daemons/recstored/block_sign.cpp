#include "block_sign.h"

#include <openssl/evp.h>

#include <cstring>
#include <memory>

namespace {

const EVP_MD* Sha1() {
  // Fetched once: an implicit fetch on every digest costs a lookup each time.
  static EVP_MD* md = EVP_MD_fetch(nullptr, "SHA1", nullptr);
  return md;
}

// One digest context a thread, kept: a check of the whole store signs tens
// of thousands of blocks, and a context made per block is an allocation each.
EVP_MD_CTX* Context() {
  struct Free {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
  };
  thread_local std::unique_ptr<EVP_MD_CTX, Free> ctx(EVP_MD_CTX_new());
  return ctx.get();
}

}  // namespace

int db_sha1(const void* data, std::size_t len, std::uint8_t out[kSha1Size]) {
  const EVP_MD* md = Sha1();
  EVP_MD_CTX* ctx = Context();
  if (md == nullptr || ctx == nullptr) return -1;
  unsigned int n = 0;
  if (EVP_DigestInit_ex2(ctx, md, nullptr) != 1 || EVP_DigestUpdate(ctx, data, len) != 1 ||
      EVP_DigestFinal_ex(ctx, out, &n) != 1 || n != kSha1Size) {
    return -1;
  }
  return 0;
}

int db_digest_field(const void* data, std::size_t len, std::uint8_t out[kDbSignatureSize]) {
  std::memset(out, 0, kDbSignatureSize);
  return db_sha1(data, len, out);
}

int db_sign_block(std::uint8_t* block, std::size_t field_offset) {
  std::memset(block + field_offset, 0, kDbSignatureSize);
  std::uint8_t field[kDbSignatureSize];
  if (db_digest_field(block, kDbBlockSize, field) != 0) return -1;
  std::memcpy(block + field_offset, field, kDbSignatureSize);
  return 0;
}

int db_verify_block(std::uint8_t* block, std::size_t field_offset) {
  std::uint8_t stored[kDbSignatureSize];
  std::memcpy(stored, block + field_offset, kDbSignatureSize);
  int rc = db_sign_block(block, field_offset);
  bool same = rc == 0 && std::memcmp(stored, block + field_offset, kDbSignatureSize) == 0;
  std::memcpy(block + field_offset, stored, kDbSignatureSize);
  return same ? 0 : -1;
}
