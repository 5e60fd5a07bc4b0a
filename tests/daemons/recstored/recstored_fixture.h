// Scratch roots, files as bytes and an independent check of the store's
// signature fields, shared by the record store's tests.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace rstest {

using Bytes = std::vector<std::uint8_t>;

inline std::uint32_t BE32(const Bytes& b, std::size_t off) {
  return (std::uint32_t{b.at(off)} << 24) | (std::uint32_t{b.at(off + 1)} << 16) |
         (std::uint32_t{b.at(off + 2)} << 8) | b.at(off + 3);
}
inline void SetBE32(Bytes& b, std::size_t off, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(off + i) = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

inline Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}
inline void WriteFile(const std::string& path, const Bytes& b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// The 32-byte field a block of 256 bytes at off must carry: SHA-1 of the
// block with the field zeroed, then 12 zero bytes.
inline Bytes ExpectedSignature(const Bytes& file, std::size_t block, std::size_t field) {
  Bytes b(file.begin() + block, file.begin() + block + 256);
  std::memset(b.data() + field, 0, 32);
  Bytes sig(32, 0);
  SHA1(b.data(), b.size(), sig.data());
  return sig;
}
inline Bytes Field(const Bytes& file, std::size_t off, std::size_t n) {
  return Bytes(file.begin() + off, file.begin() + off + n);
}
inline bool Signed(const Bytes& file, std::size_t block, std::size_t field) {
  return Field(file, block + field, 32) == ExpectedSignature(file, block, field);
}
inline void Resign(Bytes& file, std::size_t block, std::size_t field) {
  Bytes sig = ExpectedSignature(file, block, field);
  std::copy(sig.begin(), sig.end(), file.begin() + block + field);
}
inline Bytes DigestField(const void* data, std::size_t len) {
  Bytes d(32, 0);
  SHA1(static_cast<const unsigned char*>(data), len, d.data());
  return d;
}

// A scratch directory standing in for "/", with the store's directories.
class ScratchRoot : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/recstored-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    std::filesystem::create_directories(root_ + "/etc/varnholt/.recstored");
    std::filesystem::create_directories(root_ + "/varnholt/log");
    setenv("HALYARD_ROOT", root_.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  std::string Path(const std::string& rel) const { return root_ + rel; }
  std::string RecordPath() const { return Path("/etc/varnholt/.recstored/record_db"); }
  std::string PayloadPath() const { return Path("/etc/varnholt/.recstored/payload_db"); }

  std::string root_;
};

}  // namespace rstest
