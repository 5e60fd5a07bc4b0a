// The unkeyed signatures of the record store: a 256-byte block carries a
// 32-byte field holding the SHA-1 digest of the block (computed while the
// field is zero) followed by 12 zero bytes. They detect accidental damage,
// not tampering: anyone can recompute them.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t kDbBlockSize = 256;
constexpr std::size_t kDbSignatureSize = 32;
constexpr std::size_t kSha1Size = 20;

// SHA-1 of len bytes into out[20]; 0 or -1 (digest engine failure).
int db_sha1(const void* data, std::size_t len, std::uint8_t out[kSha1Size]);

// The 32-byte digest field (20 digest bytes, 12 zeros) of len bytes.
int db_digest_field(const void* data, std::size_t len, std::uint8_t out[kDbSignatureSize]);

// Signs block[256] in place; field_offset is where its 32-byte field starts.
int db_sign_block(std::uint8_t* block, std::size_t field_offset);

// 0 when the stored field equals the block's signature; the block is left as
// it was either way.
int db_verify_block(std::uint8_t* block, std::size_t field_offset);
