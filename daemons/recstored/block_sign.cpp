#include "block_sign.h"

#include <openssl/evp.h>

#include <cstring>

namespace {

const EVP_MD* Sha1() {
  // Fetched once: an implicit fetch on every digest costs a lookup each time.
  static EVP_MD* md = EVP_MD_fetch(nullptr, "SHA1", nullptr);
  return md;
}

}  // namespace

int db_sha1(const void* data, std::size_t len, std::uint8_t out[kSha1Size]) {
  const EVP_MD* md = Sha1();
  if (md == nullptr) return -1;
  unsigned int n = 0;
  if (EVP_Digest(data, len, out, &n, md, nullptr) != 1 || n != kSha1Size) return -1;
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
